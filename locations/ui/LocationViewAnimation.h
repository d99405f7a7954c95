#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QParallelAnimationGroup;

// One entry of a view animation: a view moved from one frame to another (frames as SetViewFrame
// takes them), or faded in or out.
struct ViewAnimationEntry {
    enum class Effect { None, FadeIn, FadeOut };
    QPointer<QWidget> target;
    QRect startFrame;
    QRect endFrame;
    Effect effect = Effect::None;

    static ViewAnimationEntry move(QWidget* view, const QRect& from, const QRect& to)
    {
        return {view, from, to, Effect::None};
    }
    static ViewAnimationEntry fade(QWidget* view, Effect effect) { return {view, {}, {}, effect}; }
};

// Runs a list of entries together, reports progress marks and its end. Not blocking: it advances
// while the main event loop turns.
class LocationViewAnimation : public QObject {
    Q_OBJECT
public:
    enum class Curve { Linear, EaseInOut };

    // The platform's default duration (ms) and the slow one while Shift is held when an animation is set up.
    static int defaultDuration();
    static int slowDuration() { return 10000; }
    // Tests make every animation end at once.
    static void setDefaultDurationForTesting(int milliseconds);
    // Default or slow, by the Shift key of the moment.
    static int durationForShift(bool shiftKeyDown);
    static bool shiftKeyDown();

    LocationViewAnimation(QList<ViewAnimationEntry> entries, int duration, Curve curve, QObject* parent = nullptr);
    ~LocationViewAnimation() override;

    // Progress marks every step (0 < step <= 1); each mark is reported once.
    void setProgressMarkStep(float step) { markStep_ = step; }
    void start();
    void stopAndFinish();
    bool isRunning() const { return running_; }
    int duration() const { return duration_; }

signals:
    void progressMarkReached(float progress);
    void finished();

private:
    void apply(float progress);

    QList<ViewAnimationEntry> entries_;
    int duration_ = 0;
    Curve curve_ = Curve::Linear;
    float markStep_ = 0;
    float nextMark_ = 0;
    bool running_ = false;
    QPointer<QParallelAnimationGroup> group_;
};
