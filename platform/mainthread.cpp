/*
 * Hands work to the thread that owns the application object, queued or waited for; while no
 * application object exists, any thread passes as that thread.
 */
#include "platform/mainthread.h"

#include <QCoreApplication>
#include <QThread>

namespace pl {

bool isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void performOnMainThread(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void performOnMainThreadAndWait(const std::function<void()>& fn)
{
    // Waiting on this thread's own queue would never end.
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

}  // namespace pl
