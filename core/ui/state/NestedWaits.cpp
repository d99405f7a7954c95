/*
 * Counts the waits now turning the event loop and parks objects to be deleted until the outermost
 * scope ends, which then posts their deletion.
 */
#include "core/ui/state/NestedWaits.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

namespace {

int gActiveWaits = 0;

QList<QPointer<QObject>>& pendingDeletions()
{
    static QList<QPointer<QObject>>& pending = *new QList<QPointer<QObject>>;
    return pending;
}

}  // namespace

NestedWaitScope::NestedWaitScope()
{
    ++gActiveWaits;
}

NestedWaitScope::~NestedWaitScope()
{
    if (--gActiveWaits > 0)
        return;
    // Posted from here, the deletions run once control is back in the loop below the waits.
    const QList<QPointer<QObject>> pending = std::exchange(pendingDeletions(), {});
    for (const QPointer<QObject>& object : pending) {
        if (object)
            object->deleteLater();
    }
}

bool NestedWaitScope::anyActive()
{
    return gActiveWaits > 0;
}

void deleteAfterNestedWaits(QObject* object)
{
    if (!object)
        return;
    if (gActiveWaits == 0)
        object->deleteLater();
    else
        pendingDeletions().append(object);
}
