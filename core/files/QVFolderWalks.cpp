/*
 * Adds up the fork sizes of everything below a folder by recursing through directory readers. One
 * walk counts each item and can be ended by an atomic flag; the other polls a delegate object and
 * counts files and folders apart. Both start from openFolder, read entries in batches and enter
 * only subfolders on the same device. A stop or a read error returns the sum reached so far, with
 * nothing to mark it as partial. The counters belong to the caller and are shared by the whole
 * recursion.
 */
#include "core/files/QVFolderWalks.h"
#include "core/files/StoppableFolderSize.h"
#include "platform/paths.h"

#include "core/files/QVFileReferences.h"
#include "platform/catalog.h"
#include "platform/volumetraits.h"

#include <QFile>
#include <QMetaMethod>
#include <QObject>
#include <QVariant>

#include <limits>
#include <vector>

namespace {

constexpr quint32 kCountingFields = pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;
// The Finder information is added because isPackageEntry needs the bundle flag; the plain walk
// makes no package test.
constexpr quint32 kStoppableFields = kCountingFields | pl::kFSCatInfoFinderInfo;

void addSaturating(quint64& sum, quint64 value)
{
    // Compares with the room left before adding, so the sum cannot wrap: with 5 left below the
    // maximum, adding 10 gives the maximum itself.
    sum = value > std::numeric_limits<quint64>::max() - sum ? std::numeric_limits<quint64>::max() : sum + value;
}

void addSizes(ItemSizeInfo& sum, const ItemSizeInfo& more)
{
    addSaturating(sum.resourceForkSize, more.resourceForkSize);
    addSaturating(sum.dataForkSize, more.dataForkSize);
}

void addFile(ItemSizeInfo& sum, const pl::CatalogInfo& info)
{
    addSaturating(sum.resourceForkSize, info.rsrcLogicalSize);
    addSaturating(sum.dataForkSize, info.dataLogicalSize);
}

// A folder that is another file system's mount point is counted, not entered.
bool opensBelow(pl::DirectoryReader& sub, const pl::DirectoryReader& folder, const pl::DirectoryReader::Entry& e)
{
    // The device is compared before opening, so a mount point is not even opened. A folder that
    // fails to open adds no size, and the walk goes on with its neighbours.
    return e.info.volume == folder.device() && sub.openAt(folder, e.name) == pl::kNoErr;
}

ItemSizeInfo countingWalk(pl::DirectoryReader& folder, qint64* counter, const std::atomic<bool>* stop)
{
    ItemSizeInfo sum;
    // Each level needs its own batch, because the caller's loop is still going through its entries
    // while the recursion reads.
    std::vector<pl::DirectoryReader::Entry> batch;
    batch.reserve(QVFolderWalks::kBulkCount);
    for (;;) {
        // Relaxed order is enough, since the flag guards no other data; seeing it late costs only
        // some more reading.
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const int status = folder.readBulk(QVFolderWalks::kBulkCount, kCountingFields, &batch);
        // The end-of-folder status is let through here because the batch that comes with it may
        // still hold entries; the loop ends only after they are added.
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            break;
        for (const auto& e : batch) {
            ++*counter;
            if (e.info.isDirectory()) {
                pl::DirectoryReader sub;
                if (opensBelow(sub, folder, e))
                    addSizes(sum, countingWalk(sub, counter, stop));
            } else {
                addFile(sum, e.info);
            }
        }
        if (status != pl::kNoErr)
            break;
    }
    return sum;
}

ItemSizeInfo stoppableWalk(pl::DirectoryReader& folder, QObject* delegate, ItemCountInfo* counts,
                           bool incrementCount)
{
    ItemSizeInfo sum;
    std::vector<pl::DirectoryReader::Entry> batch;
    batch.reserve(QVFolderWalks::kBulkCount);
    for (;;) {
        if (QVFolderWalks::delegateWasStopped(delegate))
            return sum;
        const int status = folder.readBulk(QVFolderWalks::kBulkCount, kStoppableFields, &batch);
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            break;
        for (const auto& e : batch) {
            if (QVFolderWalks::delegateWasStopped(delegate))
                return sum;
            if (e.info.isDirectory()) {
                // Whether the package is an application makes no difference to the counts, hence
                // the null pointer.
                const bool package = QVFileReferences::isPackageEntry(pl::decodeNativePath(e.name), e.info, nullptr);
                if (incrementCount)
                    ++(package ? counts->fileCount : counts->folderCount);
                pl::DirectoryReader sub;
                // A package's content is still measured, but counting is switched off for all
                // levels below it. A package holding ten files adds 1 to fileCount and the sizes
                // of all ten.
                if (opensBelow(sub, folder, e))
                    addSizes(sum, stoppableWalk(sub, delegate, counts, incrementCount && !package));
            } else {
                if (incrementCount)
                    ++counts->fileCount;
                addFile(sum, e.info);
            }
            // A stop inside a subfolder only ends that level, and each level above asks again for
            // itself. The delegate must therefore keep answering true until the whole walk has
            // returned.
            if (QVFolderWalks::delegateWasStopped(delegate))
                return sum;
        }
        if (status != pl::kNoErr)
            break;
    }
    return sum;
}

// The folder of a reference, opened only when it is still the item the reference was made for (where the
// volume's numbers do not last, the folder at its place).
bool openFolder(const pl::FSRef& ref, pl::DirectoryReader* reader)
{
    return ref.valid && reader->open(ref.nativePath) == pl::kNoErr
           && ((reader->device() == ref.device && reader->inode() == ref.inode) || !pl::inodeNumbersLastAt(ref.path()));
}

}  // namespace

ItemSizeInfo QVFolderWalks::iterateFolderForSize(const pl::FSRef& folder, qint64* itemsFound) const
{
    pl::DirectoryReader reader;
    if (!openFolder(folder, &reader))
        return {};
    // Stands in for a missing counter, so the walk can increment without testing for null.
    qint64 unused = 0;
    return countingWalk(reader, itemsFound ? itemsFound : &unused, nullptr);
}

ItemSizeInfo folderSizeUntilStopped(const pl::FSRef& folder, qint64* itemsFound, const std::atomic<bool>& stop)
{
    pl::DirectoryReader reader;
    // A stop already set returns zeros without opening the folder. An empty or unopenable folder
    // gives the same result, so only the caller's flag tells them apart.
    if (stop.load() || !openFolder(folder, &reader))
        return {};
    qint64 unused = 0;
    return countingWalk(reader, itemsFound ? itemsFound : &unused, &stop);
}

ItemSizeInfo QVFolderWalks::iterateFolderForSizeWithDelegateItemsFoundIncrementCount(const pl::FSRef& folder,
                                                                                     QObject* delegate,
                                                                                     ItemCountInfo* itemsFound,
                                                                                     bool incrementCount) const
{
    if (delegateWasStopped(delegate))
        return {};
    pl::DirectoryReader reader;
    if (!openFolder(folder, &reader))
        return {};
    ItemCountInfo unused;
    // Counting needs both the request and a place to count; without either, only the sizes are
    // gathered.
    return stoppableWalk(reader, delegate, itemsFound ? itemsFound : &unused, incrementCount && itemsFound);
}

bool QVFolderWalks::delegateWasStopped(QObject* delegate)
{
    if (!delegate)
        return false;
    const QMetaObject* meta = delegate->metaObject();
    // Found by signature through Qt's meta-object, so the delegate needs no common base class
    // beyond QObject, but the method must be a slot or marked invokable and take no arguments.
    const int index = meta->indexOfMethod("wasStopped()");
    if (index < 0)
        return false;
    const QMetaMethod method = meta->method(index);
    const QMetaType type = method.returnMetaType();
    // A QVariant result is received directly. For other types, the code below makes a variant of
    // the return type and lets the call write into its storage.
    if (type == QMetaType::fromType<QVariant>()) {
        QVariant answer;
        // The direct connection runs the delegate's method on the walking thread, so the method
        // must cope with being called there.
        if (!method.invoke(delegate, Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer)))
            return false;
        return answer.toBool();
    }
    if (!type.isValid() || type.id() == QMetaType::Void)
        return false;
    // The conversion to bool comes last, so a method returning int 1 stops the walk just as one
    // returning true does.
    QVariant answer(type);
    if (!method.invoke(delegate, Qt::DirectConnection, QGenericReturnArgument(method.typeName(), answer.data())))
        return false;
    return answer.toBool();
}
