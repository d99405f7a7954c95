/*
 * Turns the saved dictionary of a smart basket into plain flags and values that later checks can
 * read without looking up keys. The constructor goes through the criteria in a fixed order and
 * hands the settings of each one that is switched on to a parse method, which raises a comparison
 * flag and stores the values to compare with. Parsers also raise shared flags, such as
 * excludeFolder_, isSearchGroup_, isSongTags_ and isPhotoTag_, which several criteria have in
 * common. Much of the code only raises flags and does not lower them, so it relies on members that
 * start out false and on one parse per object. The queries at the end combine the flags into
 * answers about whole groups of criteria.
 */
#include "smart_baskets/QVSVSmartBasketCriteria.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/launchservices.h"
#include "platform/strings.h"
#include "platform/variants.h"
#include "smart_baskets/SmartBasketDays.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketPaths.h"

#include <unistd.h>

using namespace sbcriteria;
using criteria_values::boolOf;
using criteria_values::bytesOf;
using criteria_values::dictOf;
using criteria_values::floatOf;
using criteria_values::intOf;
using criteria_values::stringOf;

namespace {

const QString kLandscapeKey = QStringLiteral("Landscape");
const QString kPortraitKey = QStringLiteral("Portrait");
// The closing quote, comma and opening quote between two extensions. Splitting at all three
// characters leaves a bare comma inside an extension alone.
const QString kExtensionSeparator = QStringLiteral("\",\"");

// The six flags of a text criterion, in code order.
struct TextFlags {
    // Callers fill this struct by position and all members have the same type, so two swapped
    // entries would still compile and raise the wrong flag.
    bool* contains;
    bool* starts;
    bool* ends;
    bool* is;
    bool* isNot;
    bool* doesntContain;
};

// Raises at most one flag and lowers none. An unknown code changes nothing, which parseName relies
// on for its two number codes.
void setTextFlags(int code, const TextFlags& flags)
{
    switch (code) {
    case kTextContains: *flags.contains = true; break;
    case kTextStartsWith: *flags.starts = true; break;
    case kTextEndsWith: *flags.ends = true; break;
    case kTextIs: *flags.is = true; break;
    case kTextIsNot: *flags.isNot = true; break;
    case kTextDoesNotContain: *flags.doesntContain = true; break;
    default: break;
    }
}

// The eight flags of a date criterion, in code order.
struct DateFlags {
    // Filled by position like TextFlags, so the order here and in each caller's list must stay the
    // same.
    bool* is;
    bool* before;
    bool* after;
    bool* isNot;
    bool* today;
    bool* yesterday;
    bool* between;
    bool* notBetween;
};

// At most one flag is raised; with an unknown code the criterion ends up without a comparison.
void setDateFlags(int code, const DateFlags& flags)
{
    switch (code) {
    case kDateIs: *flags.is = true; break;
    case kDateBefore: *flags.before = true; break;
    case kDateAfter: *flags.after = true; break;
    case kDateIsNot: *flags.isNot = true; break;
    case kDateToday: *flags.today = true; break;
    case kDateYesterday: *flags.yesterday = true; break;
    case kDateBetween: *flags.between = true; break;
    case kDateNotBetween: *flags.notBetween = true; break;
    default: break;
    }
}

// The first day is read whatever the code is. The second is written only for the two range codes,
// and otherwise betweenDay keeps the value it had.
void readDays(const QVariantMap& s, QVSVSmartBasketCriteria::Day* day, QVSVSmartBasketCriteria::Day* betweenDay)
{
    const int code = intOf(s, kWhichItemKey);
    *day = sbdays::dayOfDateText(stringOf(s, kDateKey));
    if (code == kDateBetween || code == kDateNotBetween)
        *betweenDay = sbdays::dayOfDateText(stringOf(s, kBetweenDateKey));
}

// For criteria that offer no range: year, duration and bit rate. A code outside the three raises
// nothing.
void setNumberFlags(int code, bool* is, bool* less, bool* greater)
{
    if (code == kNumberIs)
        *is = true;
    else if (code == kNumberLess)
        *less = true;
    else if (code == kNumberGreater)
        *greater = true;
}

// Shared by latitude, longitude and the pixel sizes, which use the same five codes. Raising a
// range flag does not read the second value; the caller has to do that.
void setRangeFlags(int code, bool* is, bool* less, bool* greater, bool* between, bool* notBetween)
{
    switch (code) {
    case kRangeIs: *is = true; break;
    case kRangeLess: *less = true; break;
    case kRangeGreater: *greater = true; break;
    case kRangeBetween: *between = true; break;
    case kRangeNotBetween: *notBetween = true; break;
    default: break;
    }
}

QList<int> numbersOf(const QVariantMap& s, const QString& key)
{
    QList<int> numbers;
    const QVariant value = s.value(key);
    // A missing key or a value of another type gives an empty list, so callers need no check of
    // their own.
    if (value.typeId() != QMetaType::QVariantList)
        return numbers;
    for (const QVariant& element : value.toList())
        if (pl::isNumber(element) || element.typeId() == QMetaType::QString)
            numbers.append(element.toInt());
    return numbers;
}

QStringList stringsOf(const QVariantMap& s, const QString& key)
{
    QStringList strings;
    const QVariant value = s.value(key);
    // Both list types are accepted, and toList turns a string list into variants, so one loop
    // handles both. Elements that are not strings are skipped.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return strings;
    for (const QVariant& element : value.toList())
        if (element.typeId() == QMetaType::QString)
            strings.append(element.toString());
    return strings;
}

// Degrees, minutes and seconds to degrees; the seconds' share is taken in single precision.
double degreesOf(const QVariantMap& s, const QString& degrees, const QString& minutes, const QString& seconds)
{
    // For 48 degrees, 51 minutes and 30 seconds the parts are 48, 0.85 and about 0.00833, together
    // about 48.85833. Dividing by 3600.0f keeps the seconds' share a float; a double here would
    // change the last digits of the sum.
    const float secondsShare = floatOf(s, seconds) / 3600.0f;
    return double(intOf(s, degrees)) + double(intOf(s, minutes)) / 60.0 + double(secondsShare);
}

double toleranceOf(const QVariantMap& s)
{
    // With the tolerance switched off the result is 0 even if degrees, minutes or seconds are
    // still stored. Switched on, 0 degrees 30 minutes 0 seconds gives 0.5.
    if (!boolOf(s, kIsToleranceKey))
        return 0.0;
    return degreesOf(s, kToleranceDegressValueKey, kToleranceMinutesValueKey, kToleranceSecondValueKey);
}

// A list of quoted codes ("'TEXT','PDF '") to their values. A quoted empty code stands for items without
// a code; a piece that is no quoted code at all (an empty piece after a trailing comma) is left out, so
// that it cannot turn into "no code" and take every file that lacks one.
std::vector<uint32_t> typeCodesOf(const QString& text)
{
    std::vector<uint32_t> codes;
    for (const QString& piece : text.split(u',')) {
        // Tested before the conversion, because there 0 means "not a code" while in the result it
        // means "no code". The text 'TEXT','','PDF ', with its trailing comma gives three entries,
        // the middle one 0, and the empty last piece is dropped.
        if (piece == QStringLiteral("''")) {
            codes.push_back(0);
            continue;
        }
        const pl::OSType code = pl::typeCodeFromFileType(piece);
        if (code != 0)
            codes.push_back(code);
    }
    return codes;
}

// Accepts items in two forms, a complete item list or a variant list of single items, and adds
// them behind what items already holds. A value of another type adds nothing.
void appendItemsOf(const QVariant& value, QVSVFoundItemList* items)
{
    // The exact type is required besides convertibility, so that a variant list which merely could
    // be converted takes the element-by-element path below.
    if (value.canConvert<QVSVFoundItemList>() && value.typeId() == QMetaType::fromType<QVSVFoundItemList>().id()) {
        const QVSVFoundItemList list = value.value<QVSVFoundItemList>();
        items->insert(items->end(), list.begin(), list.end());
        return;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& element : value.toList())
        if (element.typeId() == QMetaType::fromType<QVSVFoundItemPtr>().id()) {
            QVSVFoundItemPtr item = element.value<QVSVFoundItemPtr>();
            // Null items are dropped here, while a complete list above is taken over as it is.
            if (item)
                items->push_back(std::move(item));
        }
}

}  // namespace

QVSVSmartBasketCriteria::QVSVSmartBasketCriteria(const QVariantMap& dictionary)
    : dictionary_(dictionary)
{
    const QVariant basketArray = dictionary.value(kBasketArrayKey);
    // An empty basket array counts as no array: the flag stays down and no list is kept.
    if (basketArray.typeId() == QMetaType::QVariantList && !basketArray.toList().isEmpty()) {
        isDoNotRAlreadyInBasket_ = true;
        rAIBasketArray_ = basketArray.toList();
    }

    // Each criterion is read only while its flag is on, in a fixed order (the tolerance of the place
    // taken depends on it).
    const auto on = [&dictionary](const CriterionKeys& keys) { return boolOf(dictionary, keys.flag); };
    const auto structOf = [&dictionary](const CriterionKeys& keys) { return dictOf(dictionary, keys.structKey); };
    // The flag and the settings lie under two separate keys, so settings may remain in the
    // dictionary for a criterion that is switched off; they are then not read.
    if (on(kName)) parseName(structOf(kName));
    if (on(kModified)) parseModified(structOf(kModified));
    if (on(kCreated)) parseCreated(structOf(kCreated));
    if (on(kType)) parseType(structOf(kType));
    if (on(kExtension)) parseExtension(structOf(kExtension));
    if (on(kCreator)) parseCreator(structOf(kCreator));
    if (on(kSize)) parseSize(structOf(kSize));
    if (on(kKind)) parseKind(structOf(kKind));
    if (on(kLabel)) parseLabel(structOf(kLabel));
    if (on(kPermissions)) parsePermissions(structOf(kPermissions));
    if (on(kSorvaneLabel)) parseSorvaneLabel(structOf(kSorvaneLabel));
    if (on(kDuplicateIn)) parseDuplicateIn(structOf(kDuplicateIn));
    if (on(kLocation)) parseLocation(structOf(kLocation));
    if (on(kReportGroup)) parseReportGroup(structOf(kReportGroup));
    if (on(kDateCreatedGroup)) parseDateGroup(structOf(kDateCreatedGroup), true);
    if (on(kDateModifiedGroup)) parseDateGroup(structOf(kDateModifiedGroup), false);
    if (on(kSizeGroup)) parseSizeGroup(structOf(kSizeGroup));
    if (on(kBitRateGroup)) parseBitRateGroup(structOf(kBitRateGroup));
    // Takes the whole dictionary because it tests the flags of its four text tags itself;
    // parseLibraries does the same for its nine rows.
    parseSongTags(dictionary);
    if (on(kYear)) parseYear(structOf(kYear));
    if (on(kDuration)) parseDuration(structOf(kDuration));
    if (on(kBitRate)) parseBitRate(structOf(kBitRate));
    if (on(kDateTaken)) parseDateTaken(structOf(kDateTaken));
    if (on(kLatitude)) parseLatitude(structOf(kLatitude));
    if (on(kLongitude)) parseLongitude(structOf(kLongitude));
    if (on(kPixelsWidth)) parsePixels(structOf(kPixelsWidth), true);
    if (on(kPixelsHeight)) parsePixels(structOf(kPixelsHeight), false);
    if (on(kOrientation)) parseOrientation(structOf(kOrientation));
    if (on(kCameraMake)) parseCamera(structOf(kCameraMake), true);
    if (on(kCameraModel)) parseCamera(structOf(kCameraModel), false);
    parseLibraries(dictionary);
}

// Handles the six common text comparisons and two more that only names have: ending, or not
// ending, with a number.
void QVSVSmartBasketCriteria::parseName(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    // The two number codes fall through this call without effect and are picked up right after it.
    setTextFlags(code, {&isNameContains_, &isNameStart_, &isNameEnd_, &isNameIs_, &nameIsNot_, &nameDoesntContains_});
    if (code == kNameEndsWithNumber)
        isNameEndWithNumber_ = true;
    else if (code == kNameDoesNotEndWithNumber)
        isNameDoesntEndWithNumber_ = true;
    const QVariant text = s.value(kStringKey);
    // Only a real string is normalized and stored; with a value of another type name_ keeps what
    // it had.
    if (text.typeId() == QMetaType::QString)
        name_ = QVFilesUtilities::sharedControl().normalizeString(text.toString());
    // Separators and the place of the number have a meaning only for the two number codes, so for
    // other codes they are left alone.
    if (code == kNameEndsWithNumber || code == kNameDoesNotEndWithNumber) {
        separators_ = stringsOf(s, kArraySeparatorsKey);
        const int place = intOf(s, kWhichItem2Key);
        // A place that is neither of the two leaves both flags false.
        isBeforeExtension_ = place == kNumberBeforeExtension;
        isAfterExtension_ = place == kNumberAfterExtension;
    }
}

void QVSVSmartBasketCriteria::parseModified(const QVariantMap& s)
{
    // The entries must follow the order of DateFlags. A today or yesterday code just raises its
    // flag; this method works out no current day for it.
    setDateFlags(intOf(s, kWhichItemKey), {&isModifiedIs_, &isModifiedBefore_, &isModifiedAfter_, &isModifiedNot_,
                                           &isModifiedToday_, &isModifiedYesterday_, &isModifiedBetween_,
                                           &isModifiedNotBetween_});
    readDays(s, &modDay_, &modBetweenDay_);
}

void QVSVSmartBasketCriteria::parseCreated(const QVariantMap& s)
{
    setDateFlags(intOf(s, kWhichItemKey), {&isCreatedIs_, &isCreatedBefore_, &isCreatedAfter_, &isCreatedNot_,
                                           &isCreatedToday_, &isCreatedYesterday_, &isCreatedBetween_,
                                           &isCreatedNotBetween_});
    // The second day is filled only for the two range codes, so it must not be read unless one of
    // the range flags is up.
    readDays(s, &createdDay_, &createdBetweenDay_);
}

void QVSVSmartBasketCriteria::parseType(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    // Both flags are assigned, not just raised, so a code that is neither "is" nor "is not" leaves
    // both false.
    isTypeIs_ = code == kMemberIs;
    isTypeNot_ = code == kMemberIsNot;
    types_ = typeCodesOf(stringOf(s, kStringKey));
    // Raised for "is not" as well as for "is", and regardless of whether any usable code was
    // found.
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseExtension(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isExtensionIs_ = code == kMemberIs;
    isExtensionNot_ = code == kMemberIsNot;
    const QString text = stringOf(s, kStringKey);
    // The text "jpg","png" has 11 characters. Taking off the outer quotes leaves the 9 characters
    // jpg","png, which split into jpg and png. A text of just two quotes gives one empty
    // extension, and a shorter text leaves the list as it was.
    if (text.size() >= 2)
        extensions_ = text.mid(1, text.size() - 2).split(kExtensionSeparator);
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseCreator(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isCreatorIs_ = code == kMemberIs;
    isCreatorNot_ = code == kMemberIsNot;
    // One code, not a list: the text is converted whole, without the splitting at commas that
    // parseType needs.
    creator_ = pl::typeCodeFromFileType(stringOf(s, kStringKey));
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseSize(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    // These are the size codes, a separate set of constants from the range codes that
    // setRangeFlags tests, so the two must not be mixed even though the five choices look alike.
    switch (code) {
    case kSizeIs: isSizeIs_ = true; break;
    case kSizeLess: isSizeLess_ = true; break;
    case kSizeGreater: isSizeGreater_ = true; break;
    case kSizeBetween: isSizeBetween_ = true; break;
    case kSizeNotBetween: isSizeNotBetween_ = true; break;
    default: break;
    }
    sizeValue_ = bytesOf(s, kSizeKey);
    // The second size is read only for the two range codes. Both sizes are stored in the order
    // given, without sorting.
    if (code == kSizeBetween || code == kSizeNotBetween)
        sizeBetweenValue_ = bytesOf(s, kBeetweenSizeKey);
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseKind(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isKindIs_ = code == kMemberIs;
    isKindNot_ = code == kMemberIsNot;
    // The first item says "is" or "is not" and this second one says which kind, so the kind flag
    // alone does not tell whether that kind is wanted or unwanted.
    switch (intOf(s, kWhichItem2Key)) {
    case kKindAlias: isKindAlias_ = true; break;
    case kKindApplication: isKindApplication_ = true; break;
    case kKindFolder: isKindFolder_ = true; break;
    case kKindFont: isKindFont_ = true; break;
    case kKindDocument: isKindDocument_ = true; break;
    case kKindSound: isKindSound_ = true; break;
    default: break;
    }
    // Folders stay possible only for "is folder". "Is not folder" and "is font" both raise the
    // flag, and so does an unknown kind. Another criterion may still raise it after "is folder"
    // has left it alone.
    if (!(isKindIs_ && isKindFolder_))
        excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseLabel(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isLabelIs_ = code == kMemberIs;
    isLabelNot_ = code == kMemberIsNot;
    // Just the label's number is kept. Unlike type or size, this criterion leaves excludeFolder_
    // alone.
    whichLabel_ = intOf(s, kWhichItem2Key);
}

void QVSVSmartBasketCriteria::parsePermissions(const QVariantMap& s)
{
    switch (intOf(s, kWhichItemKey)) {
    case kPermReadWrite: isPReadWrite_ = true; break;
    case kPermRead: isPRead_ = true; break;
    case kPermWrite: isPWrite_ = true; break;
    case kPermNoAccess: isPNoAccess_ = true; break;
    case kPermOwnership: isPOwnership_ = true; break;
    case kPermNotOwnership: isPNotOwnership_ = true; break;
    default: break;
    }
    // The real user ID of this process, taken once at parsing so that later ownership and access
    // checks need no call of their own. It is stored whichever code was chosen, and getuid cannot
    // fail.
    userID_ = uint32_t(getuid());
}

void QVSVSmartBasketCriteria::parseSorvaneLabel(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isSorvaneLabelIs_ = code == kMemberIs;
    isSorvaneLabelNot_ = code == kMemberIsNot;
    // Several labels can be chosen, so this is a list. It is empty when the stored value is no
    // list, while the "is" or "is not" flag may still be up.
    sorvaneLabels_ = numbersOf(s, kWhichItemsKey);
}

void QVSVSmartBasketCriteria::parseDuplicateIn(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isDupeInSorvaneLabelIs_ = code == kMemberIs;
    isDupeInSorvaneLabelNot_ = code == kMemberIsNot;
    // The first number may be a special code in place of a label; isInASorvaneLocationOnly and
    // isAllSorvaneLocations look for it there, so the stored order must be kept.
    dupeInSorvaneLabels_ = numbersOf(s, kWhichItemsKey);
    // Also raised by the report, date and size groups. It stays up once one of them has set it.
    isSearchGroup_ = true;
}

void QVSVSmartBasketCriteria::parseLocation(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    isLocationIs_ = code == kMemberIs;
    isLocationNot_ = code == kMemberIsNot;
    isSearchSubFolder_ = boolOf(s, kSearchSubFolderKey);
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    const QVariant paths = s.value(kPathsKey);
    // A path list takes precedence over the single path. Even an empty list ends the method here,
    // so locationsArray_ and location_ are not both filled.
    if (paths.typeId() == QMetaType::QVariantList || paths.typeId() == QMetaType::QStringList) {
        for (const QString& path : stringsOf(s, kPathsKey))
            locationsArray_.append(files.setAbsolutePath(path));
        return;
    }
    const QString path = stringOf(s, kPathKey);
    // With no path at all, location_ and its components keep their values although the "is" or "is
    // not" flag may already be up.
    if (path.isEmpty())
        return;
    location_ = files.setAbsolutePath(path);
    // The components belong to the single path only; paths from the list are kept without them.
    pathComponents_ = sbpaths::pathComponents(location_);
}

void QVSVSmartBasketCriteria::parseReportGroup(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    // The code decides between the two flags, and another code leaves both false. Either way the
    // group flag below is raised.
    isEachAnItem_ = code == kReportAnItem;
    isEachAllButOne_ = code == kReportAllButOne;
    isSearchGroup_ = true;
}

void QVSVSmartBasketCriteria::parseDateGroup(const QVariantMap& s, bool isCreated)
{
    // Creation and modification date share the flags set further down; this flag is what tells
    // which date the group is about.
    if (isCreated)
        isEachDateCreated_ = true;
    else
        isEachDateMod_ = true;
    const int code = intOf(s, kWhichItemKey);
    if (code == kExtremeIs)
        isEachDateIs_ = true;
    else if (code == kExtremeIsNot)
        isEachDateNot_ = true;
    const int which = intOf(s, kWhichItem2Key);
    // The first choice means the newest date here, while it means the smallest in parseSizeGroup
    // and the lowest in parseBitRateGroup. The code constants are the same, so the order differs
    // by method.
    if (which == kExtremeFirst)
        isEachDateNewest_ = true;
    else if (which == kExtremeSecond)
        isEachDateOldest_ = true;
    // Reporting several items is an option of "is" and not of "is not"; in the latter case the
    // stored setting is not read.
    if (!isEachDateNot_)
        isEachDateMultiple_ = boolOf(s, kMultipleReportKey);
    isSearchGroup_ = true;
}

void QVSVSmartBasketCriteria::parseSizeGroup(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    if (code == kExtremeIs)
        isEachSizeIs_ = true;
    else if (code == kExtremeIsNot)
        isEachSizeNot_ = true;
    const int which = intOf(s, kWhichItem2Key);
    // Smallest comes first and biggest second, and any other code leaves both false.
    isEachSizeSmallest_ = which == kExtremeFirst;
    isEachSizeBiggest_ = which == kExtremeSecond;
    if (!isEachSizeNot_)
        isEachSizeMultiple_ = boolOf(s, kMultipleReportKey);
    isSearchGroup_ = true;
    // A size group rules folders out, while parseDateGroup leaves that flag as it is.
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseBitRateGroup(const QVariantMap& s)
{
    const int code = intOf(s, kWhichItemKey);
    if (code == kExtremeIs)
        isEachBitRateIs_ = true;
    else if (code == kExtremeIsNot)
        isEachBitRateNot_ = true;
    const int which = intOf(s, kWhichItem2Key);
    isEachBitRateLowest_ = which == kExtremeFirst;
    isEachBitRateHighest_ = which == kExtremeSecond;
    if (!isEachBitRateNot_)
        isEachBitRateMultiple_ = boolOf(s, kMultipleReportKey);
    // Bit rate is one of the song tags, so this group raises the song flag, and isSearchGroup_
    // stays as it was.
    isSongTags_ = true;
    excludeFolder_ = true;
}

// The four text tags differ only in their keys and target members, so a table drives one loop. A
// new text tag needs one more row, with its flags in the order of TextFlags.
void QVSVSmartBasketCriteria::parseSongTags(const QVariantMap& dictionary)
{
    struct SongTag {
        // A reference, so a row has to name a lasting constant such as kSongName and not a
        // temporary.
        const CriterionKeys& keys;
        TextFlags flags;
        QString* text;
    };
    const SongTag tags[] = {
        {kSongName,
         {&isSongNameContains_, &isSongNameStart_, &isSongNameEnd_, &isSongNameIs_, &isSongNameIsNot_,
          &isSongNameDoesntContain_},
         &songName_},
        {kArtist,
         {&isArtistContains_, &isArtistStart_, &isArtistEnd_, &isArtistIs_, &isArtistIsNot_, &isArtistDoesntContain_},
         &artistName_},
        {kAlbum,
         {&isAlbumContains_, &isAlbumStart_, &isAlbumEnd_, &isAlbumIs_, &isAlbumIsNot_, &isAlbumDoesntContain_},
         &albumName_},
        {kGenre,
         {&isGenreContains_, &isGenreStart_, &isGenreEnd_, &isGenreIs_, &isGenreIsNot_, &isGenreDoesntContain_},
         &genreName_},
    };
    for (const SongTag& tag : tags) {
        // A tag that is switched off leaves its text and flags alone and does not raise the shared
        // flags.
        if (!boolOf(dictionary, tag.keys.flag))
            continue;
        const QVariantMap s = dictOf(dictionary, tag.keys.structKey);
        // The text that follows is stored without the normalizeString step that parseName applies
        // to file names.
        setTextFlags(intOf(s, kWhichItemKey), tag.flags);
        *tag.text = stringOf(s, kStringKey);
        isSongTags_ = true;
        excludeFolder_ = true;
    }
}

void QVSVSmartBasketCriteria::parseYear(const QVariantMap& s)
{
    // No range is offered for a year, so there is one value and no second one to read.
    setNumberFlags(intOf(s, kWhichItemKey), &isYearIs_, &isYearLess_, &isYearGreater_);
    year_ = intOf(s, kYearKey);
    isSongTags_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseDuration(const QVariantMap& s)
{
    setNumberFlags(intOf(s, kWhichItemKey), &isDurationIs_, &isDurationLess_, &isDurationGreater_);
    durationTime_ = intOf(s, kDurationKey);
    // Read for each code, not just for "is", and kept in the same form in which it was stored.
    durationTolerance_ = intOf(s, kToleranceKey);
    isSongTags_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseBitRate(const QVariantMap& s)
{
    // This compares with a fixed bit rate; parseBitRateGroup picks the lowest or highest one and
    // has flags of its own.
    setNumberFlags(intOf(s, kWhichItemKey), &isBitRateIs_, &isBitRateLess_, &isBitRateGreater_);
    bitRate_ = intOf(s, kBitRateKey);
    isSongTags_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseDateTaken(const QVariantMap& s)
{
    // Raised because the criterion is on, even if its code is unknown and none of the eight
    // comparisons is raised. alreadyChecked reads this flag and not the comparisons.
    isDateTaken_ = true;
    setDateFlags(intOf(s, kWhichItemKey), {&isDateTakenIs_, &isDateTakenBefore_, &isDateTakenAfter_,
                                           &isDateTakenNot_, &isDateTakenToday_, &isDateTakenYesterday_,
                                           &isDateTakenBetween_, &isDateTakenNotBetween_});
    readDays(s, &takenDay_, &takenBetweenDay_);
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseLatitude(const QVariantMap& s)
{
    isLatitudeLocation_ = true;
    // Coordinates have their own set of keys, including the one for the comparison code, so
    // kWhichItemKey does not apply here.
    const CoordinateKeys& k = kLatitudeKeys;
    const int code = intOf(s, k.whichItem);
    setRangeFlags(code, &isLatitudeIs_, &isLatitudeLess_, &isLatitudeGreater_, &isLatitudeBetween_,
                  &isLatitudeNotBetween_);
    latitude_ = degreesOf(s, k.degrees, k.minutes, k.seconds);
    // The second latitude is worked out only for the two range codes and otherwise keeps its
    // value.
    if (code == kRangeBetween || code == kRangeNotBetween)
        latitudeBetween_ = degreesOf(s, k.betweenDegrees, k.betweenMinutes, k.betweenSeconds);
    // The reference is kept as text beside the degrees. The value in latitude_ is not given a sign
    // from it, so a comparison has to take both into account.
    latitudeRef_ = stringOf(s, k.ref);
    locationTolerance_ = toleranceOf(s);
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseLongitude(const QVariantMap& s)
{
    isLongitudeLocation_ = true;
    // The mirror of parseLatitude with the longitude keys; a change to one usually belongs in the
    // other too.
    const CoordinateKeys& k = kLongitudeKeys;
    const int code = intOf(s, k.whichItem);
    setRangeFlags(code, &isLongitudeIs_, &isLongitudeLess_, &isLongitudeGreater_, &isLongitudeBetween_,
                  &isLongitudeNotBetween_);
    longitude_ = degreesOf(s, k.degrees, k.minutes, k.seconds);
    if (code == kRangeBetween || code == kRangeNotBetween)
        longitudeBetween_ = degreesOf(s, k.betweenDegrees, k.betweenMinutes, k.betweenSeconds);
    longitudeRef_ = stringOf(s, k.ref);
    // Latitude and longitude share this one member, and longitude is parsed later, so its
    // tolerance stays when both are on: 0.5 from latitude and 0.25 from longitude leave 0.25.
    locationTolerance_ = toleranceOf(s);
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parsePixels(const QVariantMap& s, bool isWidth)
{
    if (isWidth) {
        isPixelsWidthSize_ = true;
        pixelsWidth_ = intOf(s, kWidthKey);
        // The second value is read whatever the code is, so it is meaningful only when a range
        // flag is up.
        pixelsBetWidth_ = intOf(s, kWidthBetweenKey);
    } else {
        isPixelsHeightSize_ = true;
        pixelsHeight_ = intOf(s, kHeightKey);
        pixelsBetHeight_ = intOf(s, kHeightBetweenKey);
    }
    // Width and height use one common set of comparison flags; just the sizes and the flag that
    // says the criterion is on are kept apart.
    setRangeFlags(intOf(s, kWhichItemKey), &isPixelsIs_, &isPixelsLess_, &isPixelsGreater_, &isPixelsBetween_,
                  &isPixelsNotBetween_);
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseOrientation(const QVariantMap& s)
{
    isOrientation_ = true;
    const int code = intOf(s, kWhichItemKey);
    isOrientationIs_ = code == kMemberIs;
    isOrientationNot_ = code == kMemberIsNot;
    const int which = intOf(s, kWhichItem2Key);
    // Holds the translated word and not the code, so it can only be compared with text in the
    // language that was active at parsing. An unknown choice leaves the text as it was.
    if (which == kOrientationLandscape)
        orientation_ = pl::localizedString(kLandscapeKey);
    else if (which == kOrientationPortrait)
        orientation_ = pl::localizedString(kPortraitKey);
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

void QVSVSmartBasketCriteria::parseCamera(const QVariantMap& s, bool isMake)
{
    const int code = intOf(s, kWhichItemKey);
    // Make and model have separate flags and texts, so both can be on at once without touching
    // each other.
    if (isMake) {
        isCameraMake_ = true;
        setTextFlags(code, {&isCameraMakeContains_, &isCameraMakeStart_, &isCameraMakeEnd_, &isCameraMakeIs_,
                            &isCameraMakeIsNot_, &isCameraMakeDoesntContain_});
        cameraMake_ = stringOf(s, kStringKey);
    } else {
        isCameraModel_ = true;
        setTextFlags(code, {&isCameraModelContains_, &isCameraModelStart_, &isCameraModelEnd_, &isCameraModelIs_,
                            &isCameraModelIsNot_, &isCameraModelDoesntContain_});
        cameraModel_ = stringOf(s, kStringKey);
    }
    isPhotoTag_ = true;
    excludeFolder_ = true;
}

// Works through a table like parseSongTags. Rows for a whole library carry no item list; the "is
// in" rows name the member that receives the items of the chosen entries.
void QVSVSmartBasketCriteria::parseLibraries(const QVariantMap& dictionary)
{
    struct Library {
        const CriterionKeys& keys;
        bool* on;
        bool* isNot;
        QVSVFoundItemList* items;  // lists only
    };
    const Library libraries[] = {
        {kITunesLib, &isiTunesLib_, &isiTunesLibIsNot_, nullptr},
        {kITunesIsIn, &isiTunesIsIn_, &isiTunesIsInIsNot_, &iTunesIsInItems_},
        {kIPodLib, &isiPodLib_, &isiPodLibIsNot_, nullptr},
        {kIPhotoLib, &isiPhotoLib_, &isiPhotoLibIsNot_, nullptr},
        {kIPhotoIsIn, &isiPhotoIsIn_, &isiPhotoIsInIsNot_, &iPhotoIsInItems_},
        {kApertureLib, &isApertureLib_, &isApertureLibIsNot_, nullptr},
        {kApertureIsIn, &isApertureIsIn_, &isApertureIsInIsNot_, &apertureIsInItems_},
        {kMailLib, &isMailLib_, &isMailLibIsNot_, nullptr},
        {kMailIsIn, &isMailIsIn_, &isMailIsInIsNot_, &mailIsInItems_},
    };
    for (const Library& library : libraries) {
        if (!boolOf(dictionary, library.keys.flag))
            continue;
        // A library criterion counts as "is" unless the code is kMemberIsNot, so an unknown code
        // is not ignored here as it is in setTextFlags.
        const QVariantMap s = dictOf(dictionary, library.keys.structKey);
        *library.on = true;
        *library.isNot = intOf(s, kWhichItemKey) == kMemberIsNot;
        // Null marks a row without a list. For the others, a stored value that is no list leaves
        // the member as it was.
        if (library.items) {
            const QVariant libArray = s.value(kLibArrayKey);
            if (libArray.typeId() == QMetaType::QVariantList)
                *library.items = appSuppArray(libArray.toList());
        }
        excludeFolder_ = true;
    }
}

QVSVFoundItemList QVSVSmartBasketCriteria::appSuppArray(const QVariantList& libArray)
{
    QVSVFoundItemList items;
    for (const QVariant& entry : libArray)
        if (entry.typeId() == QMetaType::QVariantMap)
            appendItemsOf(entry.toMap().value(kLibEntryChildKey), &items);
    return items;
}

// Depends on a recognized code. userID_ alone does not show that a permission is asked for, since
// it is set for unknown codes too.
bool QVSVSmartBasketCriteria::isPermissions() const
{
    return isPReadWrite_ || isPRead_ || isPWrite_ || isPNoAccess_ || isPOwnership_ || isPNotOwnership_;
}

bool QVSVSmartBasketCriteria::isSongName() const
{
    // True only when the stored code was recognized, whereas isSongTags_ is raised as soon as the
    // tag is switched on. The two can therefore differ.
    return isSongNameContains_ || isSongNameStart_ || isSongNameEnd_ || isSongNameIs_ || isSongNameIsNot_
        || isSongNameDoesntContain_;
}

bool QVSVSmartBasketCriteria::isArtist() const
{
    return isArtistContains_ || isArtistStart_ || isArtistEnd_ || isArtistIs_ || isArtistIsNot_
        || isArtistDoesntContain_;
}

bool QVSVSmartBasketCriteria::isAlbum() const
{
    return isAlbumContains_ || isAlbumStart_ || isAlbumEnd_ || isAlbumIs_ || isAlbumIsNot_ || isAlbumDoesntContain_;
}

bool QVSVSmartBasketCriteria::isGenre() const
{
    return isGenreContains_ || isGenreStart_ || isGenreEnd_ || isGenreIs_ || isGenreIsNot_ || isGenreDoesntContain_;
}

bool QVSVSmartBasketCriteria::isTags() const
{
    // Built from the single criteria and not from isSongTags_, which is also raised by the bit
    // rate group.
    return isSongName() || isArtist() || isAlbum() || isGenre() || isYear() || isDuration() || isBitRate();
}

bool QVSVSmartBasketCriteria::isInASorvaneLocationOnly() const
{
    // The emptiness test has to come first, because first() must not be called on an empty list.
    // The special code counts only in first place; further numbers behind it make no difference.
    return !dupeInSorvaneLabels_.isEmpty() && dupeInSorvaneLabels_.first() == kDupeInOneLocationOnly;
}

bool QVSVSmartBasketCriteria::isAllSorvaneLocations() const
{
    return !dupeInSorvaneLabels_.isEmpty() && dupeInSorvaneLabels_.first() == kDupeInAllLocations;
}

// Tells whether at least one criterion from a fixed selection is set: labels, codes, dates, size,
// kind, name, permissions and photo data. Location, song tags, groups, duplicates and libraries
// are left out, so a basket that asks only for a year gives false. A new criterion of the selected
// sort must be added here by hand.
bool QVSVSmartBasketCriteria::alreadyChecked() const
{
    const bool labels = isSorvaneLabelIs_ || isSorvaneLabelNot_ || isLabelIs_ || isLabelNot_;
    const bool codes = isCreatorIs_ || isCreatorNot_ || isTypeIs_ || isTypeNot_ || isExtensionIs_ || isExtensionNot_;
    const bool modified = isModifiedIs_ || isModifiedBefore_ || isModifiedAfter_ || isModifiedNot_
        || isModifiedToday_ || isModifiedYesterday_ || isModifiedBetween_ || isModifiedNotBetween_;
    const bool created = isCreatedIs_ || isCreatedBefore_ || isCreatedAfter_ || isCreatedNot_ || isCreatedToday_
        || isCreatedYesterday_ || isCreatedBetween_ || isCreatedNotBetween_;
    const bool size = isSizeIs_ || isSizeLess_ || isSizeGreater_ || isSizeBetween_ || isSizeNotBetween_;
    // Looks at the kind itself and not at "is" or "is not", so either form counts once a known
    // kind is chosen.
    const bool kinds = isKindAlias_ || isKindApplication_ || isKindFolder_ || isKindFont_ || isKindDocument_
        || isKindSound_;
    const bool name = isNameContains_ || isNameStart_ || isNameEnd_ || isNameIs_ || nameIsNot_
        || nameDoesntContains_ || isNameEndWithNumber_ || isNameDoesntEndWithNumber_;
    // These flags say that a photo criterion is on, so one with an unknown code still counts,
    // while a name or date with an unknown code does not.
    const bool photo = isDateTaken_ || isLatitudeLocation_ || isLongitudeLocation_ || isPixelsWidthSize_
        || isPixelsHeightSize_ || isOrientation_ || isCameraMake_ || isCameraModel_;
    return labels || codes || modified || created || size || kinds || name || isPermissions() || photo;
}
