#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <memory>
#include <utility>

// A worker's share of an object that lives on the window's thread (its timers and notifiers belong to
// that thread). The worker may be the last to let it go, when the window closed meanwhile: its share is
// then handed back to the window's thread, where the object is destroyed.
template <class T>
class WindowThreadHold {
public:
    explicit WindowThreadHold(std::shared_ptr<T> held) : held_(std::move(held)) {}
    WindowThreadHold(const WindowThreadHold&) = default;
    WindowThreadHold(WindowThreadHold&&) noexcept = default;
    WindowThreadHold& operator=(const WindowThreadHold&) = delete;
    WindowThreadHold& operator=(WindowThreadHold&&) = delete;
    ~WindowThreadHold()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (held_ && app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, [handedBack = std::move(held_)] {}, Qt::QueuedConnection);
    }

    T& operator*() const { return *held_; }
    T* operator->() const { return held_.get(); }

private:
    std::shared_ptr<T> held_;
};
