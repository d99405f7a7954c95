#pragma once
#include "results/QVSVFoundItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// Measures the folders of a result list on a worker thread. It works on a snapshot of the list taken
// when it starts, keyed by the items' ids, so a sort or a removal meanwhile changes nothing it measures;
// each size goes back to the item found by its id (an item gone by then is skipped). One job at a time.
class QVSVFolderSizeJob : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QVSVFoundItemId id = kNoFoundItemId;
        QString nativePath;  // empty for an entry that is no plain folder: counted, not measured
    };
    struct Result {
        int examined = 0;
        bool stopped = false;
        QHash<QVSVFoundItemId, quint64> sizes;
    };
    using Measure = std::function<quint64(const QString& nativePath)>;
    // Hands a measured size to the item with that id; must be safe on the worker thread.
    using Apply = std::function<void(QVSVFoundItemId id, quint64 size)>;

    QVSVFolderSizeJob(Measure measure, Apply apply, QObject* parent = nullptr);
    ~QVSVFolderSizeJob() override;  // stops the job and waits for it

    // false when a job already runs.
    bool start(QList<Entry> entries, int foldersCount);
    // The job ends after the entry it is on.
    void stop() { stopRequested_ = true; }
    bool isRunning() const { return running_.load(); }
    bool wasStopped() const { return stopRequested_.load(); }
    void waitForJob();
    int calculatedFolders() const { return calculated_.load(); }
    int foldersCount() const { return foldersCount_.load(); }
    // The sizes measured so far, by item id.
    QHash<QVSVFoundItemId, quint64> sizes() const;

signals:
    // At most ten a second, on the main thread.
    void progress(int calculatedFolders, int foldersCount);
    // Exactly once per job, on the main thread.
    void finished(const QVSVFolderSizeJob::Result& result);

private:
    void run(QList<Entry> entries);

    Measure measure_;
    Apply apply_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> calculated_{0};
    std::atomic<int> foldersCount_{0};
    mutable std::mutex sizesLock_;
    QHash<QVSVFoundItemId, quint64> sizes_;
};
