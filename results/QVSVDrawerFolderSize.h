#pragma once
#include "results/QVSVFoundItem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// The drawer's measurement of one shown folder on a worker thread, with a cache of what was measured
// for the drawer's life. Each measurement has its own stop flag: a new one stops the one before and
// waits for it, so a superseded walk never reports.
class QVSVDrawerFolderSize : public QObject {
    Q_OBJECT
public:
    struct Entry {
        quint64 size = 0;
        int folders = 0;
        int files = 0;
    };

    explicit QVSVDrawerFolderSize(QObject* parent = nullptr);
    ~QVSVDrawerFolderSize() override;  // stops a running walk and waits for it

    // Measures the folder at nativePath for the item with that id; the cached entry is reported at once
    // (queued) without a walk.
    void start(QVSVFoundItemId id, const QString& nativePath);
    // Stops the running walk; it reports `stopped`.
    void stop();
    // Stops the running walk without a report: another item is shown now.
    void cancel();
    bool isSearching() const { return searching_.load(); }
    bool isCached(QVSVFoundItemId id) const;

signals:
    // On the main thread, for the measurement last started.
    void measured(QVSVFoundItemId id, const QVSVDrawerFolderSize::Entry& entry);
    void stopped(QVSVFoundItemId id);

private:
    void join();

    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> wasStopped_;
    std::atomic<bool> searching_{false};
    mutable std::mutex cacheLock_;
    QHash<QVSVFoundItemId, Entry> foldersSizeDict;
};
Q_DECLARE_METATYPE(QVSVDrawerFolderSize::Entry)
