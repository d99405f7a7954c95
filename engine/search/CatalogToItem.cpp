// Catalog information to item: fills a record from the catalog, decides packages and measures them.
#include "engine/search/QVSVSearchController.h"
#include "platform/longpath.h"
#include "platform/paths.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"

#include <QFile>

#include <array>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kSecondsFrom1904To1970 = 2082844800;
const char kPkgInfoPath[] = "Contents/PkgInfo";

// The time zone's offset changes only at transitions; most items of one tree fall into a few quarter
// hours, so the offsets are kept per quarter hour.
struct OffsetCache {
    static constexpr int kSlots = 64;
    std::array<qint64, kSlots> quarter{};
    std::array<int, kSlots> offset{};
    std::array<bool, kSlots> used{};
    // The key of the zone the slots were filled for, compared by address only and never
    // dereferenced.
    const void* zone = nullptr;
};
// One cache for each thread, so lookups need no lock.
thread_local OffsetCache offsetCache;

int offsetAt(const QTimeZone& zone, const void* zoneKey, qint64 unixSeconds)
{
    // A quarter hour does not tell which zone its offset belongs to, so another key empties every
    // slot.
    if (offsetCache.zone != zoneKey) {
        offsetCache = OffsetCache();
        offsetCache.zone = zoneKey;
    }
    // Rounds down on both sides of 1970: -1 and -900 give quarter -1, and -901 gives -2. Plain
    // division would put -1 into quarter 0, together with 0 to 899.
    const qint64 quarter = unixSeconds >= 0 ? unixSeconds / 900 : -((-unixSeconds + 899) / 900);
    // The unsigned cast keeps the slot within 0 to 63 for negative quarters too: -1 lands in 63.
    // Quarters 64 apart share a slot, so the stored quarter is compared before its offset is used,
    // and a newer one replaces it.
    const auto slot = size_t(quint64(quarter) % OffsetCache::kSlots);
    if (offsetCache.used[slot] && offsetCache.quarter[slot] == quarter)
        return offsetCache.offset[slot];
    const int value = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
    offsetCache.used[slot] = true;
    offsetCache.quarter[slot] = quarter;
    offsetCache.offset[slot] = value;
    return value;
}

// True when the folder holds at least one item.
bool folderHoldsItems(const pl::FSRef& ref)
{
    pl::DirectoryReader reader;
    // A folder that cannot be opened counts as holding nothing.
    if (reader.open(ref.nativePath) != pl::kNoErr)
        return false;
    std::vector<pl::DirectoryReader::Entry> entries;
    reader.readBulk(1, pl::kFSCatInfoNone, &entries);
    return !entries.empty();
}

// Type and creator of a package from its PkgInfo; false when it has none.
bool packageTypeAndCreator(const pl::FSRef& ref, uint32_t* type, uint32_t* creator)
{
    const QByteArray path = ref.nativePath.toByteArray() + '/' + kPkgInfoPath;
    const int fd = pl::openLongPath(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    unsigned char bytes[8];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // Fewer than eight bytes count as no PkgInfo, and the outputs stay untouched. Both codes are
    // read with the highest byte first: the letters APPL become 0x4150504C.
    if (n != 8)
        return false;
    *type = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    *creator = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
    return true;
}

}  // namespace

extern thread_local int tCurrentWalker;

// The calling thread decides: walkers 1 and 2 use their own object when there is one, and any
// other thread gets the shared one.
QVFilesUtilities& QVSVSearchController::fileUtility() const
{
    if (tCurrentWalker == 1 && t1FileCntrl)
        return *t1FileCntrl;
    if (tCurrentWalker == 2 && t2FileCntrl)
        return *t2FileCntrl;
    return QVFilesUtilities::sharedControl();
}

uint32_t QVSVSearchController::macDate(const pl::CatalogTime& time) const
{
    // The low 32 bits of the seconds since 1904, then the zone's offset at that moment. Every such
    // moment (1904 to 2040) is a valid date, so no item needs a date object of its own.
    const auto macSeconds = uint32_t(quint64(time.seconds + kSecondsFrom1904To1970) & 0xFFFFFFFFu);
    // Goes back from the wrapped count, so that the offset belongs to the moment really stored.
    // Unix time 0 gives macSeconds 2082844800, absolute 0 and, one hour east of UTC, the result
    // 2082848400. One second before 1904 wraps to 4294967295 and is looked up as a moment in 2040.
    const qint64 absolute = qint64(macSeconds) - kSecondsFrom1904To1970;
    const double local = double(macSeconds) + double(offsetAt(timeZone, this, absolute));
    // Truncated toward zero, wrapping like an unsigned 32-bit count rather than leaving the range.
    return uint32_t(quint64(qint64(std::trunc(local))) & 0xFFFFFFFFu);
}

// item->ref must be set before the call, since the application and package tests read the item
// through it. Files and plain folders answer true; for a package the answer is that of
// setCurrPackagesVariables.
bool QVSVSearchController::setCurrVariables(SearchItemInfo* item, const pl::CatalogInfo& info, int16_t sorvaneLabel)
{
    item->originalName = QString();
    item->setName(QString());
    item->setExtension(QString());
    // This and the next two calls drop the pointers without freeing the records, so a reused item
    // must have handed its sub-records on before.
    item->setSongInfo(nullptr);
    item->setAppSuppInfo(nullptr);
    item->setExifInfo(nullptr);
    item->isMail = 0;

    const pl::FinderInfo& finder = info.finderInfo;
    FileInfo fileInfo;
    fileInfo.fileType = finder.fileType;
    fileInfo.fileCreator = finder.fileCreator;
    fileInfo.finderFlags = finder.finderFlags;
    fileInfo.location.v = finder.locationV;
    fileInfo.location.h = finder.locationH;
    fileInfo.reservedField = finder.reservedField;
    // A symbolic link is an alias item: measured and compared as itself, shown with the alias kind.
    if (info.isSymbolicLink())
        fileInfo.finderFlags |= pl::kIsAlias;
    // Stored only after the alias flag is in, because the item keeps a copy. All-zero information
    // leaves the field unset and by itself allocates no side record.
    item->setFInfo(fileInfo);

    item->permissions.userID = info.userID;
    item->permissions.groupID = info.groupID;
    item->permissions.mode = uint16_t(info.mode);

    item->dateMod = macDate(info.contentModDate);
    item->dateCreated = macDate(info.createDate);
    item->changeTime = info.attributeModDate.seconds * 1000000000 + qint64(info.attributeModDate.nanoseconds);

    item->isLocked = info.isLocked() ? 1 : 0;
    item->label = sorvaneLabel;
    item->setPackagesitemsCount(0);
    item->isApplication = 0;
    item->isDirectory = info.isDirectory() ? 1 : 0;

    if (!item->isDirectory) {
        item->isPackage = 0;
        // Only the searches that ask what a file is open it to look.
        if (criteria.isKind() || criteria.isOrphanFile || criteria.isUnusedPrefsFile)
            item->isApplication =
                file_content::isApplication(item->ref.nativePath.toByteArray(), info.mode, false, finder.fileType) ? 1 : 0;
        item->dataSize = info.dataLogicalSize;
        item->setResSize(info.rsrcLogicalSize);
        // A size of 0 alone is not enough: the bit also needs rsrcSizeKnown, so a fork whose size
        // was not determined is not taken for an empty one.
        item->isResourceKnownEmpty = info.rsrcSizeKnown && info.rsrcLogicalSize == 0 ? 1 : 0;
        return true;
    }
    item->dataSize = 0;
    item->setResSize(0);
    item->isResourceKnownEmpty = 0;
    // The bundle flag settles the question without a look at the folder; only without it is the
    // folder itself examined.
    item->isPackage = (finder.finderFlags & pl::kHasBundle) ? 1 : 0;
    if (!item->isPackage) {
        bool isApplication = false;
        item->isPackage = fileUtility().itemRefIsPackage(item->ref, &isApplication) ? 1 : 0;
        item->isApplication = (item->isPackage && isApplication) ? 1 : 0;
    }
    return setCurrPackagesVariables(item);
}

// Relies on setCurrVariables having filled ref, isPackage and the Finder information. The answer
// is false for a package in a song tag search, and for an empty one when a content comparison
// skips a whole fork.
bool QVSVSearchController::setCurrPackagesVariables(SearchItemInfo* item)
{
    if (!item->isPackage)
        return true;
    item->dataSize = 0;
    item->setResSize(0);
    if (criteria.isSongTags)
        return false;

    bool result = true;
    // A skip value of 0 stands for the whole fork; any other value leads to measuring below.
    const bool skipWholeData = criteria.isSkipData && criteria.skipDataValue == 0;
    const bool skipWholeResource = criteria.isSkipResource && criteria.skipResourceValue == 0;
    if (criteria.isCompareContent && (skipWholeData || skipWholeResource)) {
        // Here it only matters whether the package holds anything, so its contents are not
        // measured and both sizes stay 0.
        result = folderHoldsItems(item->ref);
    } else if (((criteria.isSize() || criteria.isEmptyFile) && !criteria.isCompareContent)
               || (criteria.isSkipData && criteria.skipDataValue != 0)
               || (criteria.isSkipResource && criteria.skipResourceValue != 0)) {
        // Measuring goes through the package's folder, so it is kept for searches that need the
        // sizes: a size or empty-file criterion without content comparison, or a skip value other
        // than 0.
        qint64 itemsFound = 0;
        const ItemSizeInfo sizes = fileUtility().iterateFolderForSize(item->ref, &itemsFound);
        item->setPackagesitemsCount(int32_t(itemsFound));
        item->dataSize = sizes.dataForkSize;
        item->setResSize(sizes.resourceForkSize);
    }

    // A copy, because fInfo() may refer into the side record that setFInfo changes. It also
    // carries the flags and the location over unchanged.
    FileInfo fileInfo = item->fInfo();
    if (criteria.isType() || criteria.isKind() || criteria.isCreator() || criteria.isOrphanFile
        || criteria.isCompressedFile || criteria.isUnusedPrefsFile) {
        uint32_t type = 0, creator = 0;
        // Without a usable PkgInfo the type and creator from the catalog remain.
        if (packageTypeAndCreator(item->ref, &type, &creator)) {
            fileInfo.fileType = type;
            fileInfo.fileCreator = creator;
        }
    } else {
        // No criterion asks for these codes here, so PkgInfo is not opened and the catalog's
        // values are cleared as well.
        fileInfo.fileType = 0;
        fileInfo.fileCreator = 0;
    }
    item->setFInfo(fileInfo);
    return result;
}

bool QVSVSearchController::isExcluded(const pl::FSRef& ref, const ExcludedInfo& excluded) const
{
    // A null array ends the loop at once whatever the count says, and nothing is excluded.
    for (int32_t i = 0; i < excluded.count && excluded.excluded; ++i) {
        // Entries not marked valid are passed over before the comparison, so they exclude nothing.
        if (excluded.excluded[i].valid && excluded.excluded[i] == ref)
            return true;
    }
    return false;
}
