/*
 * Maps windows to their activity delegates in one table shared by the whole process. Entries leave
 * it from either side, when the window or the delegate is destroyed, so a lookup does not meet a
 * dangling pointer. WindowIsActive goes from a view to its window, then to the delegate found for
 * it.
 */
#include "core/ui/views/QVWindowActivityDelegate.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

namespace {

QHash<const QWidget*, QVWindowActivityDelegate*>& delegates()
{
    // Never deleted, so widgets and delegates destroyed late during program exit can still reach
    // it.
    static QHash<const QWidget*, QVWindowActivityDelegate*>& table = *new QHash<const QWidget*, QVWindowActivityDelegate*>;
    return table;
}

}  // namespace

QVWindowActivityDelegate::~QVWindowActivityDelegate()
{
    // One delegate may serve several windows, so the whole table is searched.
    auto& table = delegates();
    for (auto it = table.begin(); it != table.end();) {
        if (it.value() == this)
            it = table.erase(it);
        else
            ++it;
    }
}

void QVWindowActivityDelegate::setDelegateForWindow(QWidget* window, QVWindowActivityDelegate* delegate)
{
    if (!window)
        return;
    auto& table = delegates();
    if (!delegate) {
        table.remove(window);
        return;
    }
    // Replacing an existing entry must not add a second connection.
    if (!table.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { delegates().remove(window); });
    table.insert(window, delegate);
}

QVWindowActivityDelegate* QVWindowActivityDelegate::delegateForWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    if (QVWindowActivityDelegate* delegate = delegates().value(window))
        return delegate;
    return dynamic_cast<QVWindowActivityDelegate*>(const_cast<QWidget*>(window));
}

bool WindowIsActive(const QWidget* view)
{
    if (!view)
        return false;
    const QVWindowActivityDelegate* delegate = QVWindowActivityDelegate::delegateForWindow(view->window());
    return delegate && delegate->windowIsActive();
}

bool ChangesWindowActivity(const QEvent* event)
{
    const QEvent::Type type = event->type();
    return type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::ActivationChange;
}
