/*
 * Runs one folder walk at a time on a worker thread and hands the outcome back through a queued
 * call. The worker looks in the cache first, walks the folder only if the id is unknown, and
 * stores a completed total. The stop flag doubles as the measurement's identity: the queued call
 * compares its own pointer with wasStopped_ and emits only when the two match.
 */
#include "results/QVSVDrawerFolderSize.h"

#include "core/files/QVFolderWalks.h"
#include "platform/fileref.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// Answers the walk's question through the measurement's own flag.
class StopProbe : public QObject {
    Q_OBJECT
public:
    explicit StopProbe(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    Q_INVOKABLE bool wasStopped() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

QVSVDrawerFolderSize::QVSVDrawerFolderSize(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QVSVDrawerFolderSize::Entry>();
}

QVSVDrawerFolderSize::~QVSVDrawerFolderSize()
{
    stop();
    join();
}

void QVSVDrawerFolderSize::join()
{
    if (worker_.joinable())
        worker_.join();
}

void QVSVDrawerFolderSize::stop()
{
    if (wasStopped_)
        wasStopped_->store(true);
}

void QVSVDrawerFolderSize::cancel()
{
    // The walk keeps its share of the flag and sees the stop there. Once the member lets go of it,
    // the pending report's pointer no longer matches and the report is dropped.
    stop();
    wasStopped_.reset();
}

bool QVSVDrawerFolderSize::isCached(QVSVFoundItemId id) const
{
    std::lock_guard guard(cacheLock_);
    return foldersSizeDict.contains(id);
}

void QVSVDrawerFolderSize::start(QVSVFoundItemId id, const QString& nativePath)
{
    stop();
    // The old worker must be joined before worker_ is assigned below: assigning to a std::thread
    // that is still joinable terminates the program.
    join();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    wasStopped_ = flag;
    // Set before the worker runs, so that the progress timer cannot miss a walk.
    searching_ = true;
    QPointer<QVSVDrawerFolderSize> self(this);
    worker_ = std::thread([this, self, id, nativePath, flag] {
        Entry entry;
        bool found = false;
        {
            std::lock_guard guard(cacheLock_);
            if (auto it = foldersSizeDict.constFind(id); it != foldersSizeDict.cend()) {
                entry = *it;
                found = true;
            }
        }
        bool wasStopped = false;
        if (!found) {
            StopProbe probe(flag);
            ItemCountInfo counts;
            const ItemSizeInfo sizes = QVFolderWalks().iterateFolderForSizeWithDelegateItemsFoundIncrementCount(
                pl::makeFSRef(nativePath), &probe, &counts, true);
            wasStopped = flag->load();
            // A stopped walk may have counted only part of the folder, so its totals stay out of
            // the cache.
            if (!wasStopped) {
                entry = {sizes.dataForkSize + sizes.resourceForkSize, int(counts.folderCount), int(counts.fileCount)};
                std::lock_guard guard(cacheLock_);
                foldersSizeDict.insert(id, entry);
            }
        }
        searching_ = false;
        QMetaObject::invokeMethod(this, [self, flag, id, entry, wasStopped] {
            // A measurement superseded by another reports nothing.
            if (!self || self->wasStopped_ != flag)
                return;
            if (wasStopped)
                emit self->stopped(id);
            else
                emit self->measured(id, entry);
        }, Qt::QueuedConnection);
    });
}

#include "QVSVDrawerFolderSize.moc"
