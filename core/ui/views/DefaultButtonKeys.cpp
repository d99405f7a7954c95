/*
 * Filters the key presses that arrive at one window and turns a plain Return or Enter into a click
 * on a push button: the focused one if it qualifies, otherwise the default one.
 */
#include "core/ui/views/DefaultButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

DefaultButtonKeys::DefaultButtonKeys(QWidget* window, QPushButton* defaultButton)
    : QObject(window), window_(window), defaultButton_(defaultButton)
{
    if (defaultButton)
        defaultButton->setDefault(true);
    window->installEventFilter(this);
}

bool DefaultButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches the window only when the control that had it let it go.
    if (watched != window_ || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plainReturn = key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier;
    // Qt marks the Enter of the number pad with KeypadModifier, so that modifier alone still
    // counts as a plain press.
    const bool enter = key->key() == Qt::Key_Enter
        && (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier);
    if (!plainReturn && !enter)
        return false;
    QPushButton* button = defaultButton_;
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused && focused->window() == window_ && focused->isEnabled() && !focused->menu())
        button = focused;
    if (!button || !button->isVisible())
        return false;
    // A disabled button is not clicked but still uses up the key, so the window does not see it.
    if (button->isEnabled())
        button->click();
    return true;
}
