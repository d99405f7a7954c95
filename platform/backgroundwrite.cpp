#include "platform/backgroundwrite.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

namespace pl {

void writeOffMainThread(QObject* context, std::function<bool(QString* error)> write,
                        std::function<void(const WriteOutcome&)> done)
{
    // Detached: a write stuck in the kernel must not hold Quit; the context is looked at only on the
    // main thread.
    std::thread([guard = QPointer<QObject>(context), write = std::move(write), done = std::move(done)]() mutable {
        WriteOutcome outcome;
        outcome.written = write(&outcome.error);
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [guard, done = std::move(done), outcome] {
                if (guard)
                    done(outcome);
            }, Qt::QueuedConnection);
    }).detach();
}

}  // namespace pl
