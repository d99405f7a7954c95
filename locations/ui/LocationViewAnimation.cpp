/*
 * Moves and fades a set of views together on one clock that runs from 0 to 1. start draws the
 * first state and lets the clock drive apply; the run ends when the clock does or through
 * stopAndFinish, and both draw the end state before emitting finished. running_ tells late
 * callbacks that the run is over.
 */
#include "locations/ui/LocationViewAnimation.h"

#include "core/ui/views/NSView_extension.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QVariantAnimation>

namespace {
int gDefaultDuration = NSView_extension::kDefaultAnimationDuration;

QRect interpolated(const QRect& a, const QRect& b, qreal t)
{
    // Rounds to the nearest pixel: from 10 to 21 at 0.5 gives 15.5, so 16.
    auto mix = [t](int x, int y) { return int(qRound(x + (y - x) * t)); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}
}  // namespace

int LocationViewAnimation::defaultDuration()
{
    return gDefaultDuration;
}

void LocationViewAnimation::setDefaultDurationForTesting(int milliseconds)
{
    gDefaultDuration = milliseconds;
}

bool LocationViewAnimation::shiftKeyDown()
{
    // Asks for the keys held at this moment, not those of the last event handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

int LocationViewAnimation::durationForShift(bool shift)
{
    return shift ? slowDuration() : defaultDuration();
}

LocationViewAnimation::LocationViewAnimation(QList<ViewAnimationEntry> entries, int duration, Curve curve, QObject* parent)
    : QObject(parent), entries_(std::move(entries)), duration_(duration), curve_(curve)
{
}

LocationViewAnimation::~LocationViewAnimation()
{
    if (group_)
        group_->stop();
}

void LocationViewAnimation::apply(float progress)
{
    qreal t = progress;
    if (curve_ == Curve::EaseInOut) {
        QEasingCurve ease(QEasingCurve::InOutCubic);
        // Easing shapes the frames only; fades follow the plain progress. At 0.25 a frame has gone
        // 0.0625 of its way while a fade is a quarter done.
        t = ease.valueForProgress(progress);
    }
    for (const ViewAnimationEntry& entry : std::as_const(entries_)) {
        QWidget* view = entry.target;
        if (!view)
            continue;
        if (entry.effect == ViewAnimationEntry::Effect::None) {
            SetViewFrame(view, interpolated(entry.startFrame, entry.endFrame, t));
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(view);
            view->setGraphicsEffect(effect);
        }
        const bool fadeIn = entry.effect == ViewAnimationEntry::Effect::FadeIn;
        effect->setOpacity(fadeIn ? progress : 1.0 - progress);
        if (fadeIn && progress > 0)
            view->setVisible(true);
        if (progress >= 1.0f) {
            // This deletes the effect, so it must not be touched afterwards.
            view->setGraphicsEffect(nullptr);  // drawn plainly again
            view->setVisible(fadeIn);
        }
    }
}

void LocationViewAnimation::start()
{
    running_ = true;
    // Without a mark step the next mark lies beyond 1, so the loop below never emits one.
    nextMark_ = markStep_ > 0 ? markStep_ : 2.0f;
    apply(0);
    auto* group = new QParallelAnimationGroup(this);
    auto* clock = new QVariantAnimation(group);
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
    clock->setDuration(qMax(1, duration_));
    connect(clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!running_)
            return;
        const float progress = value.toFloat();
        apply(progress);
        // One tick can pass several marks: with a step of 0.25, a jump from 0.2 to 0.6 emits 0.25
        // and 0.5. The small tolerance keeps float rounding from losing the mark at 1.
        while (progress >= nextMark_ - 1e-6f && nextMark_ <= 1.0f + 1e-6f) {
            const float mark = nextMark_;
            nextMark_ += markStep_;
            emit progressMarkReached(mark);
        }
    });
    group->addAnimation(clock);
    connect(group, &QAbstractAnimation::finished, this, [this] {
        if (!running_)
            return;
        apply(1.0f);
        running_ = false;
        emit finished();
    });
    group_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void LocationViewAnimation::stopAndFinish()
{
    if (!running_)
        return;
    // The clock is stopped before the end state is drawn, so no later tick can draw an
    // intermediate step over it.
    if (group_)
        group_->stop();
    apply(1.0f);
    running_ = false;
    emit finished();
}
