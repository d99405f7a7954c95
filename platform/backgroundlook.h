#pragma once
#include <QCoreApplication>
#include <QPointer>

#include <thread>
#include <utility>

namespace pl {

// Runs look on a worker of its own and hands what it found to take(*owner, found) on the main thread,
// unless owner has gone by then. A look at a volume that does not answer holds only its worker, which
// is let go, never joined.
template <typename Owner, typename Look, typename Take>
void lookOffMainThread(Owner* owner, Look look, Take take)
{
    std::thread([kept = QPointer<Owner>(owner), look = std::move(look), take = std::move(take)] {
        const auto found = look();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [kept, found, take] {
                    if (kept)
                        take(*kept, found);
                },
                Qt::QueuedConnection);
    }).detach();
}

}  // namespace pl
