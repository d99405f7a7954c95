/*
 * Decides whether one item meets the attribute criteria of a search. checkForNoSameUniqueCriteria
 * is the way in: it runs the tests in a fixed order and rejects at the first failure, except that
 * type and extension are weighed together. A criterion that is not set lets the item pass. The
 * name, extension, font and compression tests first call nameForSearch, which prepares the name
 * and extension on the item. Questions that need more than the item's own data, such as empty
 * folders, sounds, songs and photos, go to the host, which must outlive the filter.
 */
#include "engine/tests/QVSVAttributeFilter.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "core/ui_text/QVDateUtilities.h"
#include "engine/tests/QVSVComparisonName.h"
#include "platform/launchservices.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

using pl::fourCharCode;
using pl::OSType;

constexpr uint16_t kInvisibleBit = 0x4000;
constexpr uint16_t kCustomIconBit = 0x0400;
constexpr uint16_t kAliasBit = 0x8000;
// Three adjacent bits of the Finder flags hold the label, used below without shifting.
constexpr uint16_t kLabelBits = 0x000E;

bool isOneOf(OSType code, std::initializer_list<OSType> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// An item counts as an application by its flag or by its file type alone, so a file with no bundle
// around it can qualify.
bool isApplicationItem(const SearchItemInfo& item)
{
    return item.isApplication
        || isOneOf(item.fInfo().fileType, {fourCharCode("APPC"), fourCharCode("APPL"), fourCharCode("cdev")});
}

// A package is a directory on disk but is treated as a file here.
bool isFolder(const SearchItemInfo& item)
{
    return item.isDirectory && !item.isPackage;
}

// One range test of the sizes: is, less, greater, between, not between; the first flag set decides.
bool passesRange(uint64_t size, uint64_t value, uint64_t betweenValue, bool is, bool less, bool greater,
                 bool between, bool notBetween)
{
    // With the bounds 100 and 200, a size of 200 passes "between" and fails "not between", so both
    // ends belong to the range. When no flag is set, the size passes.
    if (is)
        return size == value;
    if (less)
        return size < value;
    if (greater)
        return size > value;
    if (between)
        return value <= size && size <= betweenValue;
    if (notBetween)
        return size < value || size > betweenValue;
    return true;
}

}  // namespace

QVSVAttributeFilter::QVSVAttributeFilter(ItemTestHost& host) : host(host), criteria(host.searchCriteria()) {}

// All comparisons ignore case. For a non-empty name, an empty criterion passes Contains, Starts
// and Ends and fails DoesntContain.
bool QVSVAttributeFilter::compareStrings(const QString& itemString, const QString& criterion, StringOperator op)
{
    switch (op) {
    case StringOperator::Contains:
        return itemString.contains(criterion, Qt::CaseInsensitive);
    case StringOperator::Starts:
        return criterion.size() <= itemString.size() && itemString.startsWith(criterion, Qt::CaseInsensitive);
    case StringOperator::Ends:
        return criterion.size() <= itemString.size() && itemString.endsWith(criterion, Qt::CaseInsensitive);
    case StringOperator::Is:
        return itemString.compare(criterion, Qt::CaseInsensitive) == 0;
    case StringOperator::IsNot:
        return itemString.compare(criterion, Qt::CaseInsensitive) != 0;
    case StringOperator::DoesntContain:
        return !itemString.contains(criterion, Qt::CaseInsensitive);
    }
    // Reached only by a value outside the enumeration, which rejects the item.
    return false;
}

// Builds the comparison name from the original name and stores the result on the item. Callers
// must run it before they read name() or extension().
bool QVSVAttributeFilter::nameForSearch(SearchItemInfo* item) const
{
    return QVSVComparisonName(criteria, host.fileUtility()).nameForSearch(item->originalName, item);
}

// The first flag set decides and the later ones are not looked at, so the order of these tests
// matters. With none set, every item passes.
bool QVSVAttributeFilter::checkPermissions(const FSPermissionInfo& permissions) const
{
    const uint16_t mode = permissions.mode;
    if (criteria.isPReadWrite)
        return (mode & 0x180) != 0;
    // The mask covers the owner's three bits, and 0x100 is read alone: mode 0444 passes, while
    // 0644 fails because the owner may also write.
    if (criteria.isPRead)
        return (mode & 0x1C0) == 0x100;
    if (criteria.isPWrite)
        return (mode & 0x007) == 0x003;
    // Looks at the owner's bits alone: mode 0044 passes, although group and others may read.
    if (criteria.isPNoAccess)
        return (mode & 0x1C0) == 0;
    if (criteria.isPOwnership)
        return permissions.userID == static_cast<uint32_t>(criteria.userID);
    if (criteria.isPNotOwnership)
        return permissions.userID != static_cast<uint32_t>(criteria.userID);
    return true;
}

bool QVSVAttributeFilter::isRightApp(const SearchItemInfo* item) const
{
    // The application flags cannot be read for an item that is not there.
    if (!item->ref.isValid())
        return false;
    constexpr bool isClassic = false;
    // As isClassic is constantly false, an existing item passes exactly when classic applications
    // are not asked for.
    return isClassic ? criteria.isClassicApp : !criteria.isClassicApp;
}

bool QVSVAttributeFilter::passesVisibility(const SearchItemInfo& item) const
{
    // Both flags set, or neither, means that visibility does not matter.
    if (criteria.isVisible == criteria.isInvisible)
        return true;
    // The original name is used, not the comparison name, so the leading dot is judged as it
    // stands on disk. Either the dot or the Finder bit is enough to hide an item.
    const bool dotName = item.originalName.get().startsWith(QLatin1Char('.'));
    const bool hidden = dotName || (item.fInfo().finderFlags & kInvisibleBit) != 0;
    return criteria.isVisible ? !hidden : hidden;
}

// flags: is, today, yesterday, before, after, between, not between, is not.
bool QVSVAttributeFilter::passesDate(uint32_t date, uint32_t value, uint32_t betweenValue,
                                     const bool (&flags)[8]) const
{
    // The item's date is converted before the comparison, but the two criterion values are used as
    // they are, so they must already be in the converted form.
    const uint32_t day = QVDateUtilities::sharedControl().convertDateOfCurrFile(date);
    // Is, today and yesterday share one test, which relies on the value already holding the day
    // that was meant.
    if (flags[0] || flags[1] || flags[2])
        return day == value;
    if (flags[3])
        return day < value;
    if (flags[4])
        return day > value;
    // Both end days belong to the range.
    if (flags[5])
        return value <= day && day <= betweenValue;
    if (flags[6])
        return day < value || day > betweenValue;
    if (flags[7])
        return day != value;
    return true;
}

// The tests add up: an item must pass each size criterion that is switched on.
bool QVSVAttributeFilter::passesSizes(const SearchItemInfo& item) const
{
    const auto& c = criteria;
    // Strictly greater: with a limit of 1024, a file of 1024 bytes is left out and one of 1025
    // stays.
    if (c.isSkipData && !(item.dataSize > c.skipDataValue))
        return false;
    if (c.isSkipResource && !(item.resSize() > c.skipResourceValue))
        return false;
    // The total and the data size share one set of values and flags; the resource size below has
    // its own.
    if (c.isTotalSize
        && !passesRange(item.dataSize + item.resSize(), c.sizeValue, c.sizeBetweenValue, c.isSizeIs, c.isSizeLess,
                        c.isSizeGreater, c.isSizeBetween, c.isSizeNotBetween))
        return false;
    if (c.isDataSize
        && !passesRange(item.dataSize, c.sizeValue, c.sizeBetweenValue, c.isSizeIs, c.isSizeLess, c.isSizeGreater,
                        c.isSizeBetween, c.isSizeNotBetween))
        return false;
    if (c.isResourceSize
        && !passesRange(item.resSize(), c.sizeResValue, c.sizeResBetweenValue, c.isResSizeIs, c.isResSizeLess,
                        c.isResSizeGreater, c.isResSizeBetween, c.isResSizeNotBetween))
        return false;
    return true;
}

// Finds out whether the item is of the wanted kind, then applies "is" or "is not" to that answer.
// The first kind flag set decides which test is made.
bool QVSVAttributeFilter::passesKind(SearchItemInfo* item) const
{
    const auto& c = criteria;
    const OSType type = item->fInfo().fileType;
    bool ofKind = false;
    if (c.isKindAlias) {
        ofKind = (item->fInfo().finderFlags & kAliasBit) != 0;
    } else if (c.isKindApplication) {
        ofKind = isApplicationItem(*item);
    } else if (c.isKindFont) {
        // Called for its effect on the item: the font test needs the extension as well as the type
        // code. Its result is not checked, because the type alone may be enough.
        nameForSearch(item);
        ofKind = host.fileUtility().isFont(type, item->extension());
    } else if (c.isKindDocument) {
        // A document is defined by what it is not: none of these types, no alias and no
        // application.
        ofKind = !isOneOf(type, {fourCharCode("APPC"), fourCharCode("APPL"), fourCharCode("BNDL"), fourCharCode("COM "),
                                 fourCharCode("Comp"), fourCharCode("FFIL"), fourCharCode("INIT"), fourCharCode("LWFN"),
                                 fourCharCode("cdev"), fourCharCode("iLIB"), fourCharCode("pref"), fourCharCode("sfil"),
                                 fourCharCode("shlb"), fourCharCode("stub"), fourCharCode("tfil")})
            && (item->fInfo().finderFlags & kAliasBit) == 0 && !item->isApplication;
    } else if (c.isKindSound) {
        ofKind = host.isSoundItem(item);
    } else {
        // No kind handled here is asked for, so "is" and "is not" must not be applied. The folder
        // kind is tested in checkForNoSameUniqueCriteria.
        return true;
    }
    if (c.isKindIs && !ofKind)
        return false;
    if (c.isKindNot && ofKind)
        return false;
    if (c.isKindApplication && !c.isBothApp && !isRightApp(item))
        return false;
    return true;
}

// Goes from cheap to costly: type and creator codes first, then the extension, and the file's
// content last. A known code is accepted without opening the file.
bool QVSVAttributeFilter::passesCompressed(SearchItemInfo* item) const
{
    if (isOneOf(item->fInfo().fileType,
                {fourCharCode("Bzp2"), fourCharCode("Gzip"), fourCharCode("PACT"), fourCharCode("PCFA"),
                 fourCharCode("SIT!"), fourCharCode("SIT2"), fourCharCode("SIT5"), fourCharCode("SITD"),
                 fourCharCode("SITX"), fourCharCode("SPSV"), fourCharCode("Seg1"), fourCharCode("Seg2"),
                 fourCharCode("Seg3"), fourCharCode("SegM"), fourCharCode("SegN"), fourCharCode("TARF"),
                 fourCharCode("ZIP "), fourCharCode("ZIVU")})
        || isOneOf(item->fInfo().fileCreator, {fourCharCode("DDF3"), fourCharCode("SITx"), fourCharCode("aust")}))
        return true;
    nameForSearch(item);
    if (item->extension().isEmpty())
        return false;
    // Built once, at the first call that gets this far, and then shared.
    static const QStringList compressedExtensions{
        QStringLiteral("hqx"),   QStringLiteral("sea"),    QStringLiteral("uu"),    QStringLiteral("bin"),
        QStringLiteral("lzh"),   QStringLiteral("as"),     QStringLiteral("sitx"),  QStringLiteral("sit"),
        QStringLiteral("zip"),   QStringLiteral("tar"),    QStringLiteral("gtar"),  QStringLiteral("gnutar"),
        QStringLiteral("ustar"), QStringLiteral("bz2"),    QStringLiteral("tbz"),   QStringLiteral("tbz2"),
        QStringLiteral("gz"),    QStringLiteral("tgz"),    QStringLiteral("tar-gz"), QStringLiteral("Z"),
        QStringLiteral("z"),     QStringLiteral("taz"),    QStringLiteral("tar-z"),
        // The formats this system's archivers write.
        QStringLiteral("xz"),    QStringLiteral("txz"),    QStringLiteral("zst"),   QStringLiteral("tzst"),
        QStringLiteral("7z"),    QStringLiteral("rar"),    QStringLiteral("lz"),    QStringLiteral("lzma"),
        QStringLiteral("tlz"),   QStringLiteral("lz4")};
    // The case counts, which is why both "Z" and "z" are in the list.
    if (!compressedExtensions.contains(item->extension(), Qt::CaseSensitive))
        return false;
    // The name only proposes: ".bin" and ".as" name many files that are no archives.
    return file_content::hasCompressedContent(item->ref.nativePath.toByteArray());
}

// Compares the prepared name, not the original one, with the criterion. An item whose name cannot
// be prepared fails, even for "is not" and "does not contain".
bool QVSVAttributeFilter::passesName(SearchItemInfo* item) const
{
    if (!nameForSearch(item))
        return false;
    const auto& c = criteria;
    using Op = StringOperator;
    if (c.isNameContains)
        return compareStrings(item->name(), c.name, Op::Contains);
    if (c.isNameStart)
        return compareStrings(item->name(), c.name, Op::Starts);
    if (c.isNameEnd)
        return compareStrings(item->name(), c.name, Op::Ends);
    if (c.isNameIs)
        return compareStrings(item->name(), c.name, Op::Is);
    if (c.nameIsNot)
        return compareStrings(item->name(), c.name, Op::IsNot);
    if (c.nameDoesntContains)
        return compareStrings(item->name(), c.name, Op::DoesntContain);
    return true;
}

// Works in two stages: until the applications are collected, just the applications pass, so that
// they can be gathered; after that the host judges each item against them.
bool QVSVAttributeFilter::passesUnusedPreferences(SearchItemInfo* item) const
{
    if (!host.isCollectAppTerminated())
        return isApplicationItem(*item);
    return host.isUnusedPreferences(item);
}

bool QVSVAttributeFilter::passesPhoto(SearchItemInfo* item) const
{
    // Photo data already on the item is kept, so the file is not read a second time.
    if (!item->exifInfo())
        item->setExifInfo(host.exifInfoWithFSRef(item->ref, criteria.cameraTag));
    // A look-alike is told by its decoder, which counts a picture it cannot read, not by its metadata.
    if (!item->exifInfo() && criteria.isSameLookAlike)
        item->setExifInfo(new (std::nothrow) ExifInfo);
    // Still null when the data could not be read and no empty record was made for a look-alike
    // search, or when memory ran out.
    if (!item->exifInfo())
        return false;
    return host.checkForExif(item);
}

bool QVSVAttributeFilter::passesSong(SearchItemInfo* item) const
{
    // A package is never a song, so the host is not asked.
    if (item->isPackage)
        return false;
    return host.isRightSong(item);
}

// Entry point of the filter: true means that the item passed every attribute criterion that
// applies to it. May be called from several threads, each with its own item.
bool QVSVAttributeFilter::checkForNoSameUniqueCriteria(SearchItemInfo* item) const
{
    const auto& c = criteria;
    // In the duration pass the other attributes are not tested again; without song criteria the
    // item passes at once.
    if (host.isOnlyDuration())
        return c.isSongTags ? passesSong(item) : true;

    // Tests that make sense for files alone are skipped, not failed, when the search also takes
    // folders.
    const bool filesOnly = c.excludeFolder;
    const OSType type = item->fInfo().fileType;
    const uint16_t flags = item->fInfo().finderFlags;

    if (!passesVisibility(*item))
        return false;
    if (!checkPermissions(item->permissions))
        return false;
    if (c.isHasCustomIcon && (flags & kCustomIconBit) == 0)
        return false;
    if (c.isHasCustomIconNot && (flags & kCustomIconBit) != 0)
        return false;
    if (c.isLockedIs && !item->isLocked)
        return false;
    if (c.isLockedNot && item->isLocked)
        return false;
    // The masked bits are compared in place, so whichLabel must be in the same position: label
    // number 3 is 0x0006, not 3.
    if (c.isLabelIs && (flags & kLabelBits) != c.whichLabel)
        return false;
    if (c.isLabelNot && (flags & kLabelBits) == c.whichLabel)
        return false;
    // A package must hold no items, and in addition both sizes must be zero, as for a plain file.
    if (c.isEmptyFile && filesOnly) {
        if (item->isPackage && item->packagesitemsCount() != 0)
            return false;
        if (item->dataSize != 0 || item->resSize() != 0)
            return false;
    }
    if ((c.isCreatorIs || c.isCreatorNot) && filesOnly) {
        if (c.isCreatorIs && item->fInfo().fileCreator != c.creator)
            return false;
        if (c.isCreatorNot && item->fInfo().fileCreator == c.creator)
            return false;
    }

    // Type and extension tests are alternatives: with both asked, a failed type test leaves the
    // decision to the extension test.
    const bool typeTest = (c.isTypeIs || c.isTypeNot) && filesOnly;
    const bool extensionTest = c.isExtensionIs || c.isExtensionNot;
    bool failedTypeTest = false;
    if (typeTest) {
        // The smaller of the two counts is used, so the search never runs past the end of the list
        // when typesCount is larger.
        const qsizetype count = std::min<qsizetype>(c.typesCount, c.types.size());
        const bool matches = std::find(c.types.begin(), c.types.begin() + count, type) != c.types.begin() + count;
        // The item is not rejected yet when an extension test follows; the failure is just noted
        // for it.
        if ((c.isTypeIs && !matches) || (c.isTypeNot && matches)) {
            if (!extensionTest)
                return false;
            failedTypeTest = true;
        }
    }

    if (c.isFolderEmpty || c.isFolderNotEmpty) {
        // Anything but a real folder fails here, for "not empty" as well as for "empty", before
        // the host has to look inside.
        if (!isFolder(*item))
            return false;
        const bool empty = host.startCheckForEmptyFolder(item);
        if (c.isFolderEmpty && !empty)
            return false;
        if (c.isFolderNotEmpty && empty)
            return false;
    }
    if (c.isDateModified()) {
        // The order must match the indexes that passesDate reads: is, today, yesterday, before,
        // after, between, not between, is not.
        const bool dateFlags[8] = {c.isModifiedIs,      c.isModifiedToday,   c.isModifiedYesterday,
                                   c.isModifiedBefore,  c.isModifiedAfter,   c.isModifiedBetween,
                                   c.isModifiedNotBetween, c.isModifiedNot};
        if (!passesDate(item->dateMod, c.modSecs, c.modBetweenSecs, dateFlags))
            return false;
    }
    if (c.isDateCreated()) {
        const bool dateFlags[8] = {c.isCreatedIs,      c.isCreatedToday,  c.isCreatedYesterday,
                                   c.isCreatedBefore,  c.isCreatedAfter,  c.isCreatedBetween,
                                   c.isCreatedNotBetween, c.isCreatedNot};
        if (!passesDate(item->dateCreated, c.createdSecs, c.createdBetweenSecs, dateFlags))
            return false;
    }
    if (filesOnly && c.isSize() && !passesSizes(*item))
        return false;
    if (filesOnly && !passesKind(item))
        return false;
    // Stands apart from passesKind, which runs only when folders are excluded and so could not
    // pick them out.
    if (c.isKindFolder) {
        if (c.isKindIs && !isFolder(*item))
            return false;
        if (c.isKindNot && isFolder(*item))
            return false;
    }
    if (c.isCompressedFile && filesOnly && !passesCompressed(item))
        return false;
    if (c.isName() && !passesName(item))
        return false;

    if (extensionTest) {
        bool passed;
        if (!nameForSearch(item)) {
            // An item without a usable name fails the extension test, but a type test that
            // succeeded can still save it below.
            passed = false;
        } else if (item->extension().isEmpty()) {
            if (c.isExtensionIs)
                return false;
            // An item without an extension satisfies "is not".
            passed = true;
        } else {
            // The extension is compared with its case, so the list must be written the way
            // nameForSearch prepares extensions.
            const bool matches = c.extensions.contains(item->extension(), Qt::CaseSensitive);
            passed = !((c.isExtensionIs && !matches) || (c.isExtensionNot && matches));
        }
        // A failed extension rejects the item unless a type test was made and passed. With type
        // TEXT and extension "txt" asked, a TEXT file named "a.log" stays, while one with another
        // type and that name goes.
        if (!passed && !(typeTest && !failedTypeTest))
            return false;
    }

    // The tests from here on ask the host and may have to read the file, so they run after the
    // ones above have thinned out the items.
    if (c.isOrphanFile && filesOnly && !host.isOrphanItem(item))
        return false;
    if (c.isUnusedPrefsFile && filesOnly && !passesUnusedPreferences(item))
        return false;
    if (c.isPhotoTag && !passesPhoto(item))
        return false;
    if (c.isSongTags && !passesSong(item))
        return false;
    return true;
}
