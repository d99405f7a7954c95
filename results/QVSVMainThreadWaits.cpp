/*
 * Passes a worker's function to the main thread as a queued call and blocks the worker until that
 * call has run or close wakes it. One mutex guards closed_ and each call's done flag.
 */
#include "results/QVSVMainThreadWaits.h"

#include "platform/mainthread.h"

#include <QCoreApplication>

struct QVSVMainThreadWaits::Call {
    bool done = false;
};

QVSVMainThreadWaits::QVSVMainThreadWaits() : context_(std::make_unique<QObject>())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        context_->moveToThread(app->thread());
}

QVSVMainThreadWaits::~QVSVMainThreadWaits()
{
    close();
}

bool QVSVMainThreadWaits::runAndWait(const std::function<void()>& fn)
{
    if (pl::isMainThread()) {
        if (isClosed())
            return false;
        fn();
        return true;
    }
    // Shared, because close can release the waiting worker while the queued lambda still holds the
    // call.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return false;
    }
    QMetaObject::invokeMethod(context_.get(), [this, call, fn] {
        {
            std::lock_guard guard(lock_);
            if (closed_)
                return;
        }
        // Runs with the lock released, so fn may itself use isClosed or close without deadlocking.
        fn();
        {
            std::lock_guard guard(lock_);
            call->done = true;
        }
        changed_.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return call->done || closed_; });
    return call->done;
}

void QVSVMainThreadWaits::close()
{
    {
        std::lock_guard guard(lock_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool QVSVMainThreadWaits::isClosed() const
{
    std::lock_guard guard(lock_);
    return closed_;
}
