#pragma once
#include <QList>
#include <QToolButton>
#include <QPointer>
#include <QWidget>

#include <functional>


// The two mode buttons of the search window's toolbar: basic (tag 14) and advanced (tag 15). Each click
// goes to the window's mode switch, which keeps exactly one of them on.
class QVSVModeToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBasicModeTag = 14;
    static constexpr int kAdvancedModeTag = 15;
    using ToggleModeAction = std::function<void(QAbstractButton* sender)>;

    struct ButtonDescription {
        QString image, imageAlt;
        int x = 0;
        int tag = 0;
        QString toolTip;
    };

    // frame: the toolbar item's frame; toggleModeAction: the mode switch of the search window.
    QVSVModeToolbarView(const QRect& frame, ToggleModeAction toggleModeAction, QWidget* parent = nullptr);

    QToolButton* btnWithDict(const ButtonDescription& description);
    void setEnabled(bool enabled);
    bool currActiveState() const { return currActiveState_; }
    QList<QAbstractButton*> btnsArray() const;
    QToolButton* baseModeBtn() const { return baseModeBtn_; }
    QToolButton* advancedModeBtn() const { return advancedModeBtn_; }

private:
    ToggleModeAction toggleModeAction_;
    QPointer<QToolButton> baseModeBtn_, advancedModeBtn_;
    bool currActiveState_ = true;
};
