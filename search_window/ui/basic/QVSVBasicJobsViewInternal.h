#pragma once
// What the files of QVSVBasicJobsView share; nothing outside the basic-mode jobs view uses it.
#include "core/ui/state/NestedWaits.h"
#include "core/ui/views/ConnectToggled.h"

#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace basic_jobs_view_internal {

inline constexpr char kTagProperty[] = "tag";

// The collections' triangles: one opening closes others, and a collection that leaves closes its own.
inline const ToggleFlag& trianglesFlag()
{
    static const ToggleFlag& flag = *new ToggleFlag(MakeToggleFlag());
    return flag;
}
inline constexpr float kRowGap = 5;

inline int tagOf(const QObject* object) { return object ? object->property(kTagProperty).toInt() : 0; }

// Runs the main loop until done answers true, or until owner, which done reads, is gone; answers whether
// owner is still there.
[[nodiscard]] inline bool spinUntil(const QObject* owner, const std::function<bool()>& done)
{
    if (done())
        return true;
    const NestedWaitScope scope;
    const QPointer<const QObject> alive(owner);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!alive || done())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return bool(alive);
}

// An opacity effect for a fade; a title's shadow is given back when the fade ends.
inline QGraphicsOpacityEffect* fadeEffectOf(QWidget* view, qreal startOpacity)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(startOpacity);
    view->setGraphicsEffect(effect);
    return effect;
}

}  // namespace basic_jobs_view_internal
