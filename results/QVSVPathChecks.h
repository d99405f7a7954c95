#pragma once
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QObject>

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

// Checks on workers whether found items are still where they were recorded, for the window's thread,
// which never asks the file system: it shows the recorded path meanwhile. A check follows an item that
// moved and says once when one is gone. A batch whose call to the file system has not returned within
// its budget is given up: its volume is left alone until the stuck call returns, and its items keep their
// recorded paths. One per process, on the window's thread.
class QVSVPathChecks : public QObject {
    Q_OBJECT
public:
    static constexpr int kBudgetMs = 2000;

    static QVSVPathChecks& shared();

    // Window's thread: the item is checked again soon (once at a time per item: asked for while its
    // check runs, it is checked once more after that one, which may have looked before a change).
    void want(const QVSVFoundItemPtr& item);
    // No check is wanted or running: every item asked for has been looked at since it was asked for.
    bool atRest() const { return wanted_.empty() && pending_.empty(); }

signals:
    // The recorded paths of these items changed (moved, renamed, or found gone): their rows are drawn again.
    void pathsChanged(const QList<QVSVFoundItemId>& ids);

private:
    struct Batch;
    QVSVPathChecks() = default;
    void startBatch();
    void watch(const std::shared_ptr<Batch>& batch);
    void release(const QVSVFoundItemPtr& item);  // its check is over (or given up)
    void giveUp(const std::shared_ptr<Batch>& batch);
    void finished(const std::shared_ptr<Batch>& batch);
    void report(Batch& batch);

    QVSVFoundItemList wanted_;  // held until the next turn of the event loop
    std::unordered_set<const QVSVFoundItem*> pending_;
    std::unordered_set<const QVSVFoundItem*> queued_;  // those of wanted_
    // Pending items asked for again while their check ran.
    std::unordered_set<const QVSVFoundItem*> again_;
    // Devices a check is stuck on, with the number of calls stuck there.
    std::unordered_map<dev_t, int> silentDevices_;
    bool batchQueued_ = false;
};
