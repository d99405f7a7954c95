/*
 * Decides whether one found item satisfies the criteria of a smart basket. The tests run as a
 * chain: a criterion that is not set is passed over and the first one that fails returns false, so
 * all must hold, except that type and extension can stand in for each other. itemMatch covers the
 * general attributes, feeds the result of itemPermission to checkPermissions, and hands photo
 * properties to checkForExif for the final verdict. itemMatchTag gives a separate verdict on
 * songs. The helpers at the top reduce groups of flags to one test value. criteria_ must be set
 * first, because the item tests dereference it directly.
 */
#include "smart_baskets/QVSVSmartBasketSearch.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "platform/fileaccess.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketDays.h"
#include "smart_baskets/SmartBasketMatching.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace sbmatch;

namespace {

// All three codes also stand in kNotDocumentCodes, so an item with one of them counts as an
// application and never as a document. Keep the two lists in step when adding a code.
constexpr pl::OSType kApplicationCodes[] = {pl::fourCharCode("APPL"), pl::fourCharCode("APPC"),
                                            pl::fourCharCode("cdev")};
// Each code is exactly four characters, so the trailing space in "COM " is part of the value and
// must stay.
constexpr pl::OSType kNotDocumentCodes[] = {
    pl::fourCharCode("APPL"), pl::fourCharCode("cdev"), pl::fourCharCode("APPC"), pl::fourCharCode("INIT"),
    pl::fourCharCode("pref"), pl::fourCharCode("FFIL"), pl::fourCharCode("LWFN"), pl::fourCharCode("tfil"),
    pl::fourCharCode("sfil"), pl::fourCharCode("BNDL"), pl::fourCharCode("COM "), pl::fourCharCode("Comp"),
    pl::fourCharCode("iLIB"), pl::fourCharCode("shlb"), pl::fourCharCode("stub")};

// Taking the array by reference lets the compiler deduce N, so tables of different lengths work
// without a terminator or a separate count.
template <std::size_t N>
bool codeIn(pl::OSType code, const pl::OSType (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The first true flag in this order wins. Today and yesterday become plain equality, so the day to
// compare with has to come from the criteria as an actual day. With no flag set the result is
// none, which itemMatch reads as "no date criterion".
DayTest dayTest(bool is, bool today, bool yesterday, bool before, bool after, bool between, bool notBetween,
                bool isNot)
{
    if (is || today || yesterday)
        return DayTest::is;
    if (before)
        return DayTest::before;
    if (after)
        return DayTest::after;
    if (between)
        return DayTest::between;
    if (notBetween)
        return DayTest::notBetween;
    if (isNot)
        return DayTest::isNot;
    return DayTest::none;
}

// Shared by latitude, longitude and pixel sizes. The flags are expected to exclude each other; if
// less and between were both set, less would win because it is asked first.
RangeTest rangeTest(bool is, bool less, bool greater, bool between, bool notBetween)
{
    if (is)
        return RangeTest::is;
    if (less)
        return RangeTest::less;
    if (greater)
        return RangeTest::greater;
    if (between)
        return RangeTest::between;
    if (notBetween)
        return RangeTest::notBetween;
    return RangeTest::none;
}

// The three-way form used for bit rate, duration and year, which have no between variants.
NumberTest numberTest(bool is, bool less, bool greater)
{
    if (is)
        return NumberTest::is;
    if (less)
        return NumberTest::less;
    if (greater)
        return NumberTest::greater;
    return NumberTest::none;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Per-item tests

bool QVSVSmartBasketSearch::stringContainsNumber(const QString* string) const
{
    // Works without criteria too: the separator list is then empty, unlike the other tests, which
    // need criteria_.
    return sbmatch::stringContainsNumber(string, criteria_ ? criteria_->separators() : QStringList());
}

// Fills ownerID and mode only on success; on failure both keep the caller's values and the error
// comes back as an OSStatus converted from errno.
int QVSVSmartBasketSearch::itemPermission(const pl::FSRef& ref, uint32_t* ownerID, uint16_t* mode)
{
    const QByteArray path = ref.nativePath.toByteArray();
    // The access has to be noted before the file is touched. A nonzero result is an errno value
    // and ends the call without any stat.
    if (const int failure = pl::noteFileAccess(pl::FileAccess::Status, path))
        return pl::osStatusFromErrno(failure);
    struct stat status {};
    // lstat does not follow symbolic links, so a link is judged by its own owner and mode and not
    // by those of its target. errno is read at once, before another call can change it.
    if (::lstat(path.constData(), &status) != 0)
        return pl::osStatusFromErrno(errno);
    *ownerID = uint32_t(status.st_uid);
    *mode = uint16_t(status.st_mode & 07777);
    // The mask above drops the file type bits and keeps the permission, setuid, setgid and sticky
    // bits: 0100644 becomes 0644, which fits easily in 16 bits.
    return pl::kNoErr;
}

bool QVSVSmartBasketSearch::checkPermissions(uint32_t ownerID, uint16_t mode) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    PermissionTest test = PermissionTest::none;
    // Read-write is asked before read and write, so it wins if several flags are set. With no flag
    // set, the test stays none and permissionsPass decides.
    if (c.isPReadWrite())
        test = PermissionTest::readWrite;
    else if (c.isPRead())
        test = PermissionTest::read;
    else if (c.isPWrite())
        test = PermissionTest::write;
    else if (c.isPNoAccess())
        test = PermissionTest::noAccess;
    else if (c.isPOwnership())
        test = PermissionTest::ownership;
    else if (c.isPNotOwnership())
        test = PermissionTest::notOwnership;
    return permissionsPass(test, mode, ownerID, c.userID());
}

bool QVSVSmartBasketSearch::itemMatch(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;

    // 1. Location label (applied per group when the criteria hold a group rule).
    if (!c.isSearchGroup() && (c.isSorvaneLabelIs() || c.isSorvaneLabelNot())) {
        // Comparing with the "is" flag serves both forms. If the label is in the list, "is" gives
        // true != true and goes on, while "is not" gives true != false and rejects. The same
        // pattern returns for Finder label, creator, type, kind, extension and number.
        if (c.sorvaneLabels().contains(item.sorvaneLabel()) != c.isSorvaneLabelIs())
            return false;
    }
    // 2. Finder label.
    if (c.isLabelIs() || c.isLabelNot()) {
        if ((int(item.systemLabel()) == c.whichLabel()) != c.isLabelIs())
            return false;
    }
    // 3. Creator.
    if (c.isCreatorIs() || c.isCreatorNot()) {
        if ((item.creator() == c.creator()) != c.isCreatorIs())
            return false;
    }
    // 4. Type; with an extension criterion too, either of the two may pass.
    bool typeFailed = false;
    if (c.isTypeIs() || c.isTypeNot()) {
        const uint32_t type = item.type();
        const bool found = std::find(c.types().begin(), c.types().end(), type) != c.types().end();
        // A type mismatch is final unless isExtensionNoSameUnique() is set. Then it is only
        // remembered in typeFailed, and step 10 has to let the extension make up for it.
        if (found != c.isTypeIs()) {
            if (!c.isExtensionNoSameUnique())
                return false;
            typeFailed = true;
        }
    }
    // 5, 6. Dates modified and created, as calendar days.
    const DayTest modified = dayTest(c.isModifiedIs(), c.isModifiedToday(), c.isModifiedYesterday(),
                                     c.isModifiedBefore(), c.isModifiedAfter(), c.isModifiedBetween(),
                                     c.isModifiedNotBetween(), c.isModifiedNot());
    // Testing for none first keeps an unset criterion from being evaluated. Both the item's time
    // and the criterion are reduced to days, so the time of day has no influence.
    if (modified != DayTest::none
        && !dayPasses(modified, sbdays::dayOfMacTime(item.dateModified()), c.modDay(), c.modBetweenDay()))
        return false;
    const DayTest created = dayTest(c.isCreatedIs(), c.isCreatedToday(), c.isCreatedYesterday(), c.isCreatedBefore(),
                                    c.isCreatedAfter(), c.isCreatedBetween(), c.isCreatedNotBetween(),
                                    c.isCreatedNot());
    if (created != DayTest::none
        && !dayPasses(created, sbdays::dayOfMacTime(item.dateCreated()), c.createdDay(), c.createdBetweenDay()))
        return false;
    // 7. Size.
    SizeTest size = SizeTest::none;
    // The first flag set in this order decides. If none is set, size stays none and the item's
    // size is not asked for.
    if (c.isSizeIs())
        size = SizeTest::is;
    else if (c.isSizeLess())
        size = SizeTest::less;
    else if (c.isSizeGreater())
        size = SizeTest::greater;
    else if (c.isSizeBetween())
        size = SizeTest::between;
    else if (c.isSizeNotBetween())
        size = SizeTest::notBetween;
    if (size != SizeTest::none && !sizePasses(size, item.noFolderSize(), c.sizeValue(), c.sizeBetweenValue()))
        return false;
    // 8. Folder exclusion, and kinds other than folder.
    if (c.excludeFolder()) {
        // Plain folders leave here, so the kind tests below deal only with other items. Those
        // tests run only while folders are excluded.
        if (item.isPlainFolder())
            return false;
        if ((c.isKindIs() || c.isKindNot())
            && (c.isKindAlias() || c.isKindApplication() || c.isKindFont() || c.isKindDocument() || c.isKindSound())) {
            const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
            const QString extension = item.extension();
            bool ofKind = false;
            if (c.isKindAlias()) {
                ofKind = item.isAlias();
            } else if (c.isKindApplication()) {
                // The type code is compared first because it is cheap; the path is examined only
                // if the code is not in the list.
                ofKind = codeIn(item.type(), kApplicationCodes)
                    || file_content::isApplicationAtPath(pl::encodeNativePath(item.nativePath()));
            } else if (c.isKindFont()) {
                ofKind = files.isFont(item.type(), extension);
            } else if (c.isKindDocument()) {
                // A document is defined by exclusion: no listed code, no alias and no application
                // at its path. The path test stands last so that it runs only when the other two
                // leave the question open.
                ofKind = !codeIn(item.type(), kNotDocumentCodes) && !item.isAlias()
                    && !file_content::isApplicationAtPath(pl::encodeNativePath(item.nativePath()));
            } else {
                // The enclosing condition admits five kinds and four are handled above, so this
                // branch is reached for sound alone.
                ofKind = files.isMediaItem(item.type(), extension);
            }
            if (ofKind != c.isKindIs())
                return false;
        }
    }
    // 9. Kind folder.
    if (c.isKindFolder()) {
        if (c.isKindIs() && !item.isPlainFolder())
            return false;
        if (c.isKindNot() && item.isPlainFolder())
            return false;
    }
    // 10. Extension, compared exactly.
    if (c.isExtensionIs() || c.isExtensionNot()) {
        const QString extension = item.extension();
        // An item without an extension fails both "is" and "is not", whatever its type.
        if (extension.isEmpty())
            return false;
        const bool found = c.extensions().contains(extension);
        // A mismatch is forgiven only if isTypeNoSameUnique() is set and the type test did not
        // fail. For example, a matching type with a wrong extension passes, but if typeFailed is
        // true the extension must match.
        if (found != c.isExtensionIs() && !(c.isTypeNoSameUnique() && !typeFailed))
            return false;
    }
    // 11. Name, in the same decomposed form as the criterion's text.
    const int nameCode = textCode(c.isNameContains(), c.isNameStart(), c.isNameEnd(), c.isNameIs(), c.nameIsNot(),
                                  c.nameDoesntContains());
    // Code 0 means that no text condition is chosen, and only then are the number conditions
    // considered. A text condition therefore takes precedence over them.
    if (nameCode != 0) {
        const QString name = QVFilesUtilities::sharedControl().normalizeString(item.name());
        if (!textPasses(nameCode, name, c.name()))
            return false;
    } else if (c.isNameEndWithNumber() || c.isNameDoesntEndWithNumber()) {
        const QString name = item.name();
        // Declared outside the branches because part points to it and must still be valid at the
        // call below.
        QString examined;
        const QString* part = nullptr;
        if (c.isBeforeExtension()) {
            examined = nameWithoutExtension(name);
            part = &examined;
        } else if (c.isAfterExtension()) {
            examined = item.extension();
            // Without an extension the whole name is examined instead, so "track7" is tested as
            // "track7" and not as an empty string.
            if (examined.isEmpty())
                examined = name;
            part = &examined;
        }
        if (stringContainsNumber(part) != c.isNameEndWithNumber())
            return false;
    }
    // 12. Permissions, of an item that is still there.
    if (c.isPermissions()) {
        // An item for which presentRef() gives nothing skips this test and can still match. One
        // that is present but whose status cannot be read is rejected.
        if (const std::optional<pl::FSRef> ref = item.presentRef()) {
            uint32_t ownerID = 0;
            uint16_t mode = 0;
            if (itemPermission(*ref, &ownerID, &mode) != pl::kNoErr)
                return false;
            if (!checkPermissions(ownerID, mode))
                return false;
        }
    }
    // 13. Photo properties, last: they may read the image.
    if (c.isPhotoTag()) {
        // Anything but an image fails as soon as a photo criterion is set. For images the result
        // of checkForExif is the result of the whole match, since every earlier test has passed.
        if (!item.isImage())
            return false;
        return checkForExif(item);
    }
    return true;
}

// Songs only: any other item fails even if no tag criterion is set. The numeric tests come before
// the text tests, and each text test is skipped when its code is 0.
bool QVSVSmartBasketSearch::itemMatchTag(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (!item.isSong())
        return false;
    if (c.isBitRate()
        && !numberPasses(numberTest(c.isBitRateIs(), c.isBitRateLess(), c.isBitRateGreater()), item.bitRate(),
                         c.bitRate()))
        return false;
    if (c.isDuration()
        && !durationPasses(numberTest(c.isDurationIs(), c.isDurationLess(), c.isDurationGreater()), item.duration(),
                           c.durationTime(), c.durationTolerance()))
        return false;
    if (c.isYear()) {
        const int32_t year = yearOfText(item.year());
        // Year 0 stands for a text that gave no year. It is rejected explicitly, since otherwise 0
        // would satisfy a test such as "less than 1990".
        if (year == 0 || !numberPasses(numberTest(c.isYearIs(), c.isYearLess(), c.isYearGreater()), year, c.year()))
            return false;
    }
    const int songCode = textCode(c.isSongNameContains(), c.isSongNameStart(), c.isSongNameEnd(), c.isSongNameIs(),
                                  c.isSongNameIsNot(), c.isSongNameDoesntContain());
    if (songCode && !textPasses(songCode, item.songName(), c.songName()))
        return false;
    const int artistCode = textCode(c.isArtistContains(), c.isArtistStart(), c.isArtistEnd(), c.isArtistIs(),
                                    c.isArtistIsNot(), c.isArtistDoesntContain());
    if (artistCode && !textPasses(artistCode, item.artist(), c.artistName()))
        return false;
    const int albumCode = textCode(c.isAlbumContains(), c.isAlbumStart(), c.isAlbumEnd(), c.isAlbumIs(),
                                   c.isAlbumIsNot(), c.isAlbumDoesntContain());
    if (albumCode && !textPasses(albumCode, item.album(), c.albumName()))
        return false;
    const int genreCode = textCode(c.isGenreContains(), c.isGenreStart(), c.isGenreEnd(), c.isGenreIs(),
                                   c.isGenreIsNot(), c.isGenreDoesntContain());
    if (genreCode && !textPasses(genreCode, item.genre(), c.genreName()))
        return false;
    return true;
}

// Expects an image, which itemMatch checks before calling. Missing data mostly counts as a
// failure, even for negative conditions; orientation is the exception.
bool QVSVSmartBasketSearch::checkForExif(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (c.isDateTaken()) {
        const uint32_t taken = item.dateTaken();
        // Zero means no date taken. Without this line it would be converted to a real, very early
        // day and pass "before" tests.
        if (taken == 0)
            return false;
        const DayTest test = dayTest(c.isDateTakenIs(), c.isDateTakenToday(), c.isDateTakenYesterday(),
                                     c.isDateTakenBefore(), c.isDateTakenAfter(), c.isDateTakenBetween(),
                                     c.isDateTakenNotBetween(), c.isDateTakenNot());
        if (!dayPasses(test, sbdays::dayOfMacTime(taken), c.takenDay(), c.takenBetweenDay()))
            return false;
    }
    if (c.isLatitudeLocation()) {
        const QString ref = item.latitudeRef();
        // The reference must agree before the numbers are compared. An item with "N" fails a
        // criterion with "S" whatever its latitude, even for "not between".
        if (ref.isEmpty() || ref != c.latitudeRef())
            return false;
        const RangeTest test = rangeTest(c.isLatitudeIs(), c.isLatitudeLess(), c.isLatitudeGreater(),
                                         c.isLatitudeBetween(), c.isLatitudeNotBetween());
        if (!coordinatePasses(test, item.latitude(), c.latitude(), c.latitudeBetween(), c.locationTolerance()))
            return false;
    }
    if (c.isLongitudeLocation()) {
        const QString ref = item.longitudeRef();
        if (ref.isEmpty() || ref != c.longitudeRef())
            return false;
        const RangeTest test = rangeTest(c.isLongitudeIs(), c.isLongitudeLess(), c.isLongitudeGreater(),
                                         c.isLongitudeBetween(), c.isLongitudeNotBetween());
        if (!coordinatePasses(test, item.longitude(), c.longitude(), c.longitudeBetween(), c.locationTolerance()))
            return false;
    }
    // Worked out once for both dimensions, so width and height always share the same comparison
    // and differ only in their limits.
    const RangeTest pixels =
        rangeTest(c.isPixelsIs(), c.isPixelsLess(), c.isPixelsGreater(), c.isPixelsBetween(), c.isPixelsNotBetween());
    if (c.isPixelsWidthSize()) {
        const uint32_t width = item.width();
        // A width of 0 means unknown and is rejected first, because it would otherwise pass every
        // "less" test with a positive limit. Height follows the same rule.
        if (width == 0 || !pixelsPass(pixels, width, uint32_t(c.pixelsWidth()), uint32_t(c.pixelsBetWidth())))
            return false;
    }
    if (c.isPixelsHeightSize()) {
        const uint32_t height = item.height();
        if (height == 0 || !pixelsPass(pixels, height, uint32_t(c.pixelsHeight()), uint32_t(c.pixelsBetHeight())))
            return false;
    }
    if (c.isOrientation()) {
        const QString orientation = item.orientation();
        // An image without orientation data passes. Otherwise "is" needs equality and "is not"
        // needs a difference, ignoring case; if neither flag is set, the item is rejected.
        if (!orientation.isEmpty()) {
            const bool equal = orientation.compare(c.orientation(), Qt::CaseInsensitive) == 0;
            if (c.isOrientationIs() ? !equal : (!c.isOrientationNot() || equal))
                return false;
        }
    }
    if (c.isCameraMake()) {
        const QString camera = item.camera();
        if (camera.isEmpty())
            return false;
        const int code = textCode(c.isCameraMakeContains(), c.isCameraMakeStart(), c.isCameraMakeEnd(),
                                  c.isCameraMakeIs(), c.isCameraMakeIsNot(), c.isCameraMakeDoesntContain());
        if (!textPasses(code, cameraMakeOf(camera), c.cameraMake()))
            return false;
    }
    if (c.isCameraModel()) {
        // Make and model are both derived from the one camera string. If no model can be
        // extracted, the item fails, even for "is not" and "doesn't contain".
        const std::optional<QString> model = cameraModelOf(item.camera());
        if (!model)
            return false;
        const int code = textCode(c.isCameraModelContains(), c.isCameraModelStart(), c.isCameraModelEnd(),
                                  c.isCameraModelIs(), c.isCameraModelIsNot(), c.isCameraModelDoesntContain());
        if (!textPasses(code, *model, c.cameraModel()))
            return false;
    }
    return true;
}
