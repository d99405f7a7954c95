// Where a found item is: the path the search recorded, the check that it is still there, and the
// following of an item renamed or moved on its volume. Every look into the file system here runs with
// no item lock held; what it needs is copied first and its answer stored afterwards, only when no other
// thread followed the item meanwhile.
#include "results/QVSVFoundItem.h"
#include "results/QVSVFoundItemInternal.h"

#include "core/files/QVFileReferences.h"
#include "core/ui_text/QVDateUtilities.h"
#include "platform/catalog.h"
#include "platform/moveditems.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "results/QVSVPathChecks.h"

using namespace found_item_internal;

namespace {

// The same directory entry: the same file under the same path.
bool sameEntry(const pl::FSRef& one, const pl::FSRef& two)
{
    return one == two && one.nativePath == two.nativePath;
}

}  // namespace

std::optional<pl::FSRef> QVSVFoundItem::presentRef() const
{
    pl::FSRef recorded;
    {
        std::lock_guard guard(lockOf(this));
        if (!fsRef.valid || foundGone())
            return std::nullopt;
        recorded = fsRef;
    }
    if (!pl::stillSameItem(recorded))
        return std::nullopt;
    return recorded;
}

pl::FSRef QVSVFoundItem::storedRef() const
{
    std::lock_guard guard(lockOf(this));
    return fsRef;
}

void QVSVFoundItem::setNewValues(const pl::FSRef& newRef)
{
    const QByteArrayView last = newRef.nativePath.lastComponent();
    const QString newName = pl::decodeNativePath(last.data(), last.size());
    std::lock_guard guard(lockOf(this));
    fsRef = newRef;
    takeName(newName);
    kind_.reset();
    path_.clear();
    pathIsKept = false;
    pathIsNative = false;
    icon.reset();
}

QString QVSVFoundItem::recordedPath()
{
    pl::FSRef recorded;
    {
        std::lock_guard guard(lockOf(this));
        if (pathIsKept)
            return keptPath();
        if (!fsRef.valid)
            return QString();
        recorded = fsRef;
    }
    // Kept as the check keeps it, so that storedPath() has it too.
    return keepPathOf(recorded);
}

QString QVSVFoundItem::keepPathOf(const pl::FSRef& looked)
{
    // The mount table is read outside the item's lock: it has a lock of its own.
    const QString native = looked.path();
    const QString path = pl::volumesPathFromNativePath(native);
    {
        std::lock_guard guard(lockOf(this));
        if (pathIsKept)
            return keptPath();  // kept, or found gone, by another thread meanwhile
        if (sameEntry(fsRef, looked)) {
            pathIsNative = !path.isEmpty() && path == native;
            path_ = pathIsNative ? QString() : path;
            pathIsKept = true;
            return path;
        }
    }
    return recordedPath();  // followed elsewhere meanwhile
}

dev_t QVSVFoundItem::recordedDevice() const
{
    std::lock_guard guard(lockOf(this));
    return fsRef.device;
}

QString QVSVFoundItem::path()
{
    if (onWindowThread()) {
        // A hard-mounted volume that stops answering would hold the window in the status call for good.
        if (const std::shared_ptr<QVSVFoundItem> self = weak_from_this().lock())
            QVSVPathChecks::shared().want(self);
        return recordedPath();
    }
    return checkedPath();
}

bool QVSVFoundItem::foundGone() const
{
    return pathIsKept && !pathIsNative && path_.isEmpty();
}

void QVSVFoundItem::keepAsGone()
{
    path_.clear();
    pathIsNative = false;
    pathIsKept = true;
}

QString QVSVFoundItem::checkedPath()
{
    // Another thread may follow the item while this one looks: the look is then made again at the
    // item's new place.
    for (;;) {
        pl::FSRef looked;
        {
            std::lock_guard guard(lockOf(this));
            if (foundGone())
                return QString();  // found gone once: gone for good
            if (!fsRef.valid) {
                keepAsGone();
                return QString();
            }
            looked = fsRef;
        }
        const pl::ItemAtPath at = pl::itemAtPath(looked);
        {
            std::lock_guard guard(lockOf(this));
            if (foundGone())
                return QString();
            if (!sameEntry(fsRef, looked))
                continue;
            // A volume that failed to answer (gone away, dying) tells nothing of the item: it keeps the
            // path it had, and is neither looked for nor said gone.
            if ((at == pl::ItemAtPath::Same || at == pl::ItemAtPath::Unknown) && pathIsKept)
                return keptPath();
            if (at == pl::ItemAtPath::NotThere && takenByOwnJob_.load()) {
                keepAsGone();
                return QString();
            }
        }
        if (at == pl::ItemAtPath::Same || at == pl::ItemAtPath::Unknown)
            return keepPathOf(looked);
        // Said as a shell or a file manager names it.
        const QString oldPath = looked.path();
        // Renamed in its folder: the folder still holds the same file under another name. Else moved on
        // its volume: the neighbourhood of its old place holds it.
        pl::FSRef found = renamedInFolder(looked);
        if (!found.valid)
            found = movedOnVolume(looked);
        if (found.valid) {
            setNewValues(found);
            continue;
        }
        {
            std::lock_guard guard(lockOf(this));
            if (foundGone())
                return QString();  // another thread found it gone meanwhile, and said so
            if (!sameEntry(fsRef, looked))
                continue;  // another thread followed it meanwhile
            keepAsGone();
            // Said before the lock goes: a thread that then finds it gone returns at once, and whatever it
            // shows next must already count this item (the saying only gathers and posts; it never waits).
            if (!takenByOwnJob_.load() && claimSayingGone())
                sayFoundGone(oldPath);
        }
        return QString();
    }
}

// A freed inode is soon given to a new file or folder of the same folder, so the inode alone does not
// make a renamed item: a rename keeps the kind and, of a file, the creation date, size and modification
// date the search saw.
bool QVSVFoundItem::isStillThisFile(const QString& nativePath) const
{
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(nativePath,
                           pl::kFSCatInfoNodeFlags | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod |
                               pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes,
                           &info) != 0)
        return false;
    if (info.isDirectory() != isDirectory_)
        return false;
    if (isDirectory_)
        return true;
    bool createdInRange = false;
    const auto created = QVDateUtilities::macTimeFromUnixSeconds(info.createDate.seconds, &createdInRange);
    if (createdInRange && dateCreated_ != 0 && created != dateCreated_)
        return false;
    bool modifiedInRange = false;
    const auto modified = QVDateUtilities::macTimeFromUnixSeconds(info.contentModDate.seconds, &modifiedInRange);
    if (modifiedInRange && modified != dateModified_)
        return false;
    return info.dataLogicalSize + info.rsrcLogicalSize == size_;
}

pl::FSRef QVSVFoundItem::renamedInFolder(const pl::FSRef& lost) const
{
    return pl::findRenamedInFolder(lost, [this](const pl::FSRef& ref) { return isStillThisFile(ref.path()); });
}

pl::FSRef QVSVFoundItem::movedOnVolume(const pl::FSRef& lost) const
{
    return pl::findMovedOnVolume(lost, [this](const pl::FSRef& ref) { return isStillThisFile(ref.path()); });
}

QString QVSVFoundItem::nativePath()
{
    if (path().isEmpty())
        return QString();
    std::lock_guard guard(lockOf(this));  // a worker may follow the item meanwhile
    return fsRef.path();
}

QString QVSVFoundItem::parent()
{
    const QString full = path();
    if (full.isEmpty())
        return QString();
    QString folder = full.left(full.lastIndexOf(QLatin1Char('/')));
    return QVFileReferences().cleanItemName(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
}
