#pragma once
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The "perform on the main thread and wait" of one owner's workers, which the owner can call off: once
// closed, every call that waits (and every later one) returns at once without running, so the owner may
// join its workers on the main thread without waiting on a worker that waits on it.
class QVSVMainThreadWaits {
public:
    QVSVMainThreadWaits();
    ~QVSVMainThreadWaits();  // closes
    QVSVMainThreadWaits(const QVSVMainThreadWaits&) = delete;
    QVSVMainThreadWaits& operator=(const QVSVMainThreadWaits&) = delete;

    // Runs fn on the main thread and returns when it has run (at once on the main thread); false, with
    // fn not run, when the waits are closed.
    bool runAndWait(const std::function<void()>& fn);
    // Main thread.
    void close();
    bool isClosed() const;

private:
    struct Call;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::unique_ptr<QObject> context_;  // receiver of the queued calls, on the main thread
};
