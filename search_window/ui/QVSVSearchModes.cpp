/*
 * Switches a search window between its basic and advanced views and remembers the choice. A click
 * or menu item goes through toggleModeAction(), which asks basicModeChosenByToggle() for the
 * wanted mode, stores it and calls showSearchMode(). That builds the missing part, then either
 * swaps the views at once or waits for a running cross-fade and starts a new one. The mode, the
 * stacked page and the modeChanged signal change at the start of a fade, and the finished handler
 * only settles the views. modeAnimation_ is non-null just while a fade is pending or running.
 */
#include "search_window/ui/QVSVSearchModes.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "platform/strings.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedWidget>

namespace {
constexpr int kDefaultDurationMs = 500;
constexpr int kSlowDurationMs = 10000;

// One entry of the cross-fade: the view is shown at the start of a fade in, hidden at the end of a
// fade out.
struct Fade {
    // Guarded, since a view may be destroyed while its fade runs; the finished handler skips it
    // then.
    QPointer<QWidget> view;
    bool in = true;
};

// The view owns the effect, while the animation has no parent until the caller adds it to a group.
QPropertyAnimation* fadeAnimation(QWidget* view, bool in, int duration)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    // Set before show(), or a view fading in would flash at full opacity first.
    effect->setOpacity(in ? 0.0 : 1.0);
    view->setGraphicsEffect(effect);
    if (in)
        view->show();
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(duration);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(in ? 0.0 : 1.0);
    fade->setEndValue(in ? 1.0 : 0.0);
    return fade;
}
}  // namespace

std::optional<bool> basicModeChosenByToggle(ModeToggleSender sender, bool senderIsOn, bool baseButtonOn,
                                            bool advancedButtonOn)
{
    switch (sender) {
    // senderIsOn is the state after the click: the button of the mode already shown has just gone
    // off, so nothing is chosen.
    case ModeToggleSender::BasicButton: return senderIsOn ? std::optional<bool>(true) : std::nullopt;
    case ModeToggleSender::AdvancedButton: return senderIsOn ? std::optional<bool>(false) : std::nullopt;
    // A menu item goes by the opposite button: Basic is a real switch only while Advanced is on.
    case ModeToggleSender::BasicMenuItem: return advancedButtonOn ? std::optional<bool>(true) : std::nullopt;
    case ModeToggleSender::AdvancedMenuItem: return baseButtonOn ? std::optional<bool>(false) : std::nullopt;
    }
    return std::nullopt;
}

QVSVSearchModes::QVSVSearchModes(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts))
{
    // toggleModeAction() calls this without a test, so a replacement must not be empty.
    beep = [] { QApplication::beep(); };
}

void QVSVSearchModes::initializeMode()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariant stored = prefs ? prefs->objectForKey(kIsBasicSearchKey) : QVariant();
    showSearchMode(!stored.isValid() || stored.toBool(), false);
}

void QVSVSearchModes::showSearchMode(bool basic, bool animate)
{
    // Built before the view is brought forward, and only when both callbacks are given and the
    // part is not there yet.
    if (basic && parts_.basicPartBuilt && !parts_.basicPartBuilt() && parts_.buildBasicPart)
        parts_.buildBasicPart();
    if (!basic && parts_.advancedPartBuilt && !parts_.advancedPartBuilt() && parts_.buildAdvancedPart)
        parts_.buildAdvancedPart();
    QWidget* show = basic ? parts_.basicView : parts_.advancedView;
    QWidget* hide = basic ? parts_.advancedView : parts_.basicView;
    if (parts_.titleModeFld)
        parts_.titleModeFld->setMode(basic ? QVTitleTextFieldBlack::kBasicMode : QVTitleTextFieldBlack::kAdvancedMode);
    if (!animate || !animated_) {
        isBasicMode_ = basic;
        if (parts_.titleModeFld)
            parts_.titleModeFld->setVisible(basic);
        if (parts_.modesView && show)
            parts_.modesView->setCurrentWidget(show);
        emit modeChanged(basic);
        return;
    }
    // Two fades at once would replace each other's opacity effects on the same views.
    waitUntilAnimationIsTerminated();
    animateSwitchModeView(show, hide, basic);
}

void QVSVSearchModes::animateSwitchModeView(QWidget* show, QWidget* hide, bool basic)
{
    (void)hide;
    isBasicMode_ = basic;
    if (parts_.modesView && show)
        parts_.modesView->setCurrentWidget(show);
    if (parts_.titleModeFld)
        parts_.titleModeFld->setVisible(basic);
    // modeAnimation_ is not set yet, so a listener that asks modeIsAnimating() gets false here.
    emit modeChanged(basic);
    QList<Fade> fades;
    // The part that comes in fades in over the place of the one that leaves.
    if (show)
        fades.append({show, true});
    if (parts_.isStrategyVisible && parts_.isStrategyVisible()) {
        auto fadeIfChanging = [&fades](QWidget* view, bool in) {
            // Skips views already in their end state: a hidden button fades in, but one already
            // shown is left alone.
            if (view && view->isHidden() == in)
                fades.append({view, in});
        };
        fadeIfChanging(parts_.strategyNavView, !basic);
        for (const QPointer<QWidget>& button : parts_.searchButtons)
            fadeIfChanging(button, basic);
    }
    if (fades.isEmpty())
        return;
    const int duration = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? kSlowDurationMs
                                                                                      : kDefaultDurationMs;
    auto* crossFade = new QParallelAnimationGroup(this);
    for (const Fade& fade : fades)
        crossFade->addAnimation(fadeAnimation(fade.view, fade.in, duration));
    modeAnimation_ = crossFade;
    connect(crossFade, &QAbstractAnimation::finished, this, [this, crossFade, fades] {
        for (const Fade& fade : fades) {
            if (!fade.view)
                continue;
            // Removing the effect deletes it and lets the view paint normally again.
            fade.view->setGraphicsEffect(nullptr);
            fade.view->setVisible(fade.in);
        }
        // The group is still emitting its signal, so it cannot be deleted directly.
        crossFade->deleteLater();
        modeAnimation_ = nullptr;
    });
    crossFade->start();
}

void QVSVSearchModes::waitUntilAnimationIsTerminated()
{
    const NestedWaitScope scope;
    const QPointer<QVSVSearchModes> self(this);
    // The events handled in this loop drive the animation but may also destroy this object, so
    // self is tested before any member.
    while (self && modeAnimation_ && modeAnimation_->state() == QAbstractAnimation::Running) {
        // Quit waits for no cross-fade (one slowed by Shift lasts seconds): the views take their places now.
        if (ApplicationTerminatedNow()) {
            finishAnimation();
            return;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

void QVSVSearchModes::finishAnimation()
{
    // A local guard is needed because the finished handler sets modeAnimation_ to null during
    // setCurrentTime().
    const QPointer<QAbstractAnimation> running = modeAnimation_;
    if (!running || running->state() != QAbstractAnimation::Running)
        return;
    // Run to its end so that the finished handler puts each view where it belongs.
    running->setCurrentTime(running->totalDuration());
    if (running && running->state() != QAbstractAnimation::Stopped)
        running->stop();
}

void QVSVSearchModes::toggleModeAction(ModeToggleSender sender, bool senderIsOn, bool baseButtonOn,
                                       bool advancedButtonOn)
{
    const std::optional<bool> basic = basicModeChosenByToggle(sender, senderIsOn, baseButtonOn, advancedButtonOn);
    // Also refuses a choice equal to the current mode, whatever the buttons claimed.
    if (!basic || *basic == isBasicMode_) {
        beep();
        return;
    }
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        // Stored before the switch, which may process events while it waits: a window opened then
        // reads the new choice.
        prefs->setObject(*basic, kIsBasicSearchKey);
        prefs->saveDefaults();
    }
    showSearchMode(*basic, true);
}
