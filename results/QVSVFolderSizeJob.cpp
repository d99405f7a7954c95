/*
 * Measures a snapshot of folders one after another on a worker thread, giving each size both to
 * the apply callback and to a locked table. Counters and flags are atomic, so other threads can
 * read them during the run. Progress and the final result are posted as queued calls to the job's
 * own thread.
 */
#include "results/QVSVFolderSizeJob.h"

#include <QMetaObject>

#include <chrono>

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}

QVSVFolderSizeJob::QVSVFolderSizeJob(Measure measure, Apply apply, QObject* parent)
    : QObject(parent), measure_(std::move(measure)), apply_(std::move(apply))
{
}

QVSVFolderSizeJob::~QVSVFolderSizeJob()
{
    stop();
    if (worker_.joinable())
        worker_.join();
}

bool QVSVFolderSizeJob::start(QList<Entry> entries, int foldersCount)
{
    if (running_.load())
        return false;
    // A finished worker stays joinable until joined, and std::thread cannot be assigned over a
    // joinable one.
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard guard(sizesLock_);
        sizes_.clear();
    }
    stopRequested_ = false;
    calculated_ = 0;
    foldersCount_ = foldersCount;
    running_ = true;
    worker_ = std::thread([this, entries = std::move(entries)]() mutable { run(std::move(entries)); });
    return true;
}

// Waits for the worker only. isRunning() stays true until the queued result is delivered by the
// event loop.
void QVSVFolderSizeJob::waitForJob()
{
    if (worker_.joinable())
        worker_.join();
}

QHash<QVSVFoundItemId, quint64> QVSVFolderSizeJob::sizes() const
{
    std::lock_guard guard(sizesLock_);
    return sizes_;
}

void QVSVFolderSizeJob::run(QList<Entry> entries)
{
    // Set one interval back, so that the first entry is reported without delay.
    auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
    for (const Entry& entry : entries) {
        if (stopRequested_.load())
            break;
        if (!entry.nativePath.isEmpty()) {
            const quint64 size = measure_ ? measure_(entry.nativePath) : 0;
            {
                std::lock_guard guard(sizesLock_);
                sizes_.insert(entry.id, size);
            }
            if (apply_)
                apply_(entry.id, size);
        }
        // Entries with an empty path count too, so the number keeps pace with the list.
        ++calculated_;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= kProgressInterval) {
            lastReport = now;
            // The numbers are copied now, so a late delivery still shows the values of this
            // moment.
            QMetaObject::invokeMethod(this, [this, done = calculated_.load(), total = foldersCount_.load()] {
                emit progress(done, total);
            }, Qt::QueuedConnection);
        }
    }
    Result result;
    result.examined = calculated_.load();
    result.stopped = stopRequested_.load();
    result.sizes = sizes();
    // The job counts as running until its one result is handed over on the main thread.
    QMetaObject::invokeMethod(this, [this, result] {
        running_ = false;
        emit finished(result);
    }, Qt::QueuedConnection);
}
