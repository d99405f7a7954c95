#pragma once
#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

// Only a dialog has a default button of its own; a main window gets one here. Return and Enter that no
// control of the window took (a check box, a radio button, a one-line field, a list pass them on; a text
// view that writes a new line keeps them) press the default button, when it is shown and enabled, as in a
// dialog; a push button that has the focus is pressed itself, as an automatic default is in a dialog. The
// button is drawn as the default.
class DefaultButtonKeys final : public QObject {
public:
    DefaultButtonKeys(QWidget* window, QPushButton* defaultButton);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QPushButton> defaultButton_;
};
