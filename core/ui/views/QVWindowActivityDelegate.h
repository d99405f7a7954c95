#pragma once

class QWidget;

// What a window's delegate answers the drawing views that change with the window's activity: the
// search window, the result window and the smart-basket editor implement it.
class QVWindowActivityDelegate {
public:
    virtual ~QVWindowActivityDelegate();

    // true while the delegate's window (or, for search windows, any search window) is the key window.
    virtual bool windowIsActive() const = 0;

    // The delegate of a window: the one set here, else the window itself when it implements this
    // interface, else none. The entry goes when the window or the delegate is destroyed.
    static void setDelegateForWindow(QWidget* window, QVWindowActivityDelegate* delegate);
    static QVWindowActivityDelegate* delegateForWindow(const QWidget* window);
};

class QEvent;

// The answer of the delegate of view's window; false when the window has no such delegate.
bool WindowIsActive(const QWidget* view);
// Whether a view hears of its window's activity changing through this event: a window gets the
// activation change itself, the views inside it only the activate and deactivate events it passes on.
bool ChangesWindowActivity(const QEvent* event);
