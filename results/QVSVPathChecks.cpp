#include "results/QVSVPathChecks.h"

#include "results/QVSVContentReader.h"

#include "platform/fileaccess.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>

struct QVSVPathChecks::Batch {
    std::vector<QVSVFoundItemPtr> items;
    std::atomic<size_t> current{0};  // the item being checked; items.size() once all were
    std::atomic<bool> started{false};
    std::atomic<bool> abandoned{false};
    std::atomic<std::uint64_t> looks{0};  // the file-system calls the check began
    size_t watched = SIZE_MAX;  // window's thread only, as the five below: the item seen at the last look
    std::uint64_t watchedLooks = 0;
    bool gaveUp = false;
    size_t stuckIndex = 0;
    dev_t stuckDevice = 0;
    std::mutex lock;
    QList<QVSVFoundItemId> changed;  // under lock
    QVSVGoneItemsOfOnePass gone;
};

QVSVPathChecks& QVSVPathChecks::shared()
{
    // Never deleted: a check stuck on a dead volume may still run when the application quits.
    static QVSVPathChecks* checks = new QVSVPathChecks;
    return *checks;
}

void QVSVPathChecks::want(const QVSVFoundItemPtr& item)
{
    if (!item || silentDevices_.count(item->recordedDevice()) != 0)
        return;
    if (queued_.count(item.get()) != 0)
        return;  // its check has not started yet
    if (pending_.count(item.get()) != 0) {
        again_.insert(item.get());
        return;
    }
    pending_.insert(item.get());
    queued_.insert(item.get());
    wanted_.push_back(item);
    // The rows drawn in one pass are checked by one worker together.
    if (!batchQueued_) {
        batchQueued_ = true;
        QMetaObject::invokeMethod(this, &QVSVPathChecks::startBatch, Qt::QueuedConnection);
    }
}

void QVSVPathChecks::startBatch()
{
    batchQueued_ = false;
    auto batch = std::make_shared<Batch>();
    batch->items = std::exchange(wanted_, {});
    queued_.clear();
    if (batch->items.empty())
        return;
    windowFileReaders().start([this, batch] {
        batch->started = true;
        const pl::CountFileAccesses counting(batch->looks);
        {
            const QVSVGoneItemsOfOnePass::OnThisThread gathering(batch->gone);
            for (size_t i = 0; i < batch->items.size() && !batch->abandoned.load(); ++i) {
                batch->current = i;
                QVSVFoundItem& item = *batch->items[i];
                const QString before = item.recordedPath();
                if (item.checkedPath() != before) {
                    std::lock_guard guard(batch->lock);
                    batch->changed.append(item.id());
                }
            }
        }
        batch->gone.tell();
        batch->current = batch->items.size();
        QMetaObject::invokeMethod(this, [this, batch] { finished(batch); }, Qt::QueuedConnection);
    });
    watch(batch);
}

void QVSVPathChecks::watch(const std::shared_ptr<Batch>& batch)
{
    // The budget is for one call: a batch waiting for a free reader, one going through many items of a
    // slow volume, or one looking through a folder's neighbourhood for a moved item, is not stuck.
    QTimer::singleShot(kBudgetMs, this, [this, batch] {
        const size_t now = batch->current.load();
        if (now >= batch->items.size())
            return;
        const std::uint64_t looks = batch->looks.load();
        if (!batch->started.load() || now != batch->watched || looks != batch->watchedLooks) {
            batch->watched = batch->started.load() ? now : SIZE_MAX;
            batch->watchedLooks = looks;
            watch(batch);
            return;
        }
        giveUp(batch);
    });
}

void QVSVPathChecks::release(const QVSVFoundItemPtr& item)
{
    pending_.erase(item.get());
    if (again_.erase(item.get()) != 0)
        want(item);
}

void QVSVPathChecks::giveUp(const std::shared_ptr<Batch>& batch)
{
    batch->abandoned = true;
    const size_t stuck = batch->current.load();
    if (stuck >= batch->items.size())
        return;  // it ended just now
    batch->gaveUp = true;
    batch->stuckIndex = stuck;
    batch->stuckDevice = batch->items[stuck]->recordedDevice();
    ++silentDevices_[batch->stuckDevice];
    // The others may be checked again; the stuck one stays pending until its call returns.
    for (size_t i = 0; i < batch->items.size(); ++i)
        if (i != stuck)
            release(batch->items[i]);
    // The items found gone before the stuck one are not held back by it.
    batch->gone.tell();
    report(*batch);
}

void QVSVPathChecks::finished(const std::shared_ptr<Batch>& batch)
{
    if (batch->gaveUp) {
        if (const auto silent = silentDevices_.find(batch->stuckDevice); silent != silentDevices_.end() && --silent->second <= 0)
            silentDevices_.erase(silent);
        release(batch->items[batch->stuckIndex]);
    } else {
        for (const QVSVFoundItemPtr& item : batch->items)
            release(item);
    }
    report(*batch);
}

void QVSVPathChecks::report(Batch& batch)
{
    QList<QVSVFoundItemId> changed;
    {
        std::lock_guard guard(batch.lock);
        changed.swap(batch.changed);
    }
    if (!changed.isEmpty())
        emit pathsChanged(changed);
}
