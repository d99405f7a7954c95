#pragma once
#include "core/ui/views/QVTitleTextField.h"
#include <QAbstractAnimation>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <optional>


inline const QString kIsBasicSearchKey = QStringLiteral("Is basic search");

// Who asked for a mode switch.
enum class ModeToggleSender { BasicButton, AdvancedButton, BasicMenuItem, AdvancedMenuItem };

// The mode a switch asks for, or nullopt when it asks for the mode already shown (a beep, and a clicked
// mode button is set on again). senderIsOn: a mode button's state after the click.
std::optional<bool> basicModeChosenByToggle(ModeToggleSender sender, bool senderIsOn, bool baseButtonOn,
                                            bool advancedButtonOn);

// The two modes of a search window in one place: each part is built when it is first shown, and a switch
// by the user cross-fades them (ten seconds while Shift is held) and is kept in "Is basic search".
class QVSVSearchModes : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QPointer<QStackedWidget> modesView;
        QPointer<QWidget> basicView;
        QPointer<QWidget> advancedView;
        QPointer<QVTitleTextFieldBlack> titleModeFld;
        std::function<void()> buildBasicPart;
        std::function<void()> buildAdvancedPart;
        std::function<bool()> basicPartBuilt;
        std::function<bool()> advancedPartBuilt;
        // While the strategy assistant is shown, a switch also fades its navigation bar (in for the
        // advanced mode) and the Search and Reset buttons (in for the basic mode).
        QPointer<QWidget> strategyNavView;
        QList<QPointer<QWidget>> searchButtons;
        std::function<bool()> isStrategyVisible;
    };

    explicit QVSVSearchModes(Parts parts, QObject* parent = nullptr);

    // Shows the mode of "Is basic search" (basic when unset) without animation.
    void initializeMode();
    void showSearchMode(bool basic, bool animate);
    // A mode button or menu item: beeps for the mode already shown; otherwise stores the choice and switches.
    void toggleModeAction(ModeToggleSender sender, bool senderIsOn, bool baseButtonOn, bool advancedButtonOn);

    bool isBasicMode() const { return isBasicMode_; }
    bool modeIsAnimating() const { return modeAnimation_ != nullptr; }
    // The running cross-fade, else null.
    QAbstractAnimation* modeAnimation() const { return modeAnimation_; }
    void waitUntilAnimationIsTerminated();
    void finishAnimation();
    void setAnimated(bool animated) { animated_ = animated; }

    std::function<void()> beep;

signals:
    void modeChanged(bool basic);

private:
    void animateSwitchModeView(QWidget* show, QWidget* hide, bool basic);

    Parts parts_;
    bool isBasicMode_ = true;
    bool animated_ = true;
    QPointer<QAbstractAnimation> modeAnimation_;
};
