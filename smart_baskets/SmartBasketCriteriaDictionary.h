/*
 * Holds the strings and numbers by which a criteria dictionary is written and read back. Each
 * criterion has two top-level keys, one for its flag and one for a nested dictionary of its
 * values. Within that, "whichItem" holds a code whose meaning depends on the kind of criterion, so
 * the same number stands for different things in different enums. A changed string makes the
 * stored value impossible to find, and a changed number gives it another meaning.
 */
#pragma once
#include <QString>

// The keys and value codes of a smart basket's criteria dictionary. The dictionary is stored as it
// stands (in saved baskets and strategies), so every key keeps the spelling stored files carry,
// misspellings included ("beetweenSize", "Degress").
namespace sbcriteria {

// ---- keys that are not criteria ----
inline const QString kBasketNameKey = QStringLiteral("basketName");
inline const QString kLoadAlwaysKey = QStringLiteral("loadAlways");
// Code that reads a stored dictionary has to test for kAllBasketsStoredValue before it takes the
// value as a choice of particular baskets.
inline const QString kBasketArrayKey = QStringLiteral("basketArray");
inline const QString kDescrKey = QStringLiteral("descr");
// Stored form of "basketArray" for "the items of any of the user's baskets".
inline const QString kAllBasketsStoredValue = QStringLiteral("ALL");
// In-memory form of the same choice, as the basket column hands it over.
inline constexpr int kAnyUserBasketNumber = 1001;

// ---- the flag and struct key of every criterion ----
struct CriterionKeys {
    QString flag;
    // Take both names from the same pair, since one cannot be derived from the other by a rule:
    // "isLatLocationTaken" goes with "locationLatTakenStruct".
    QString structKey;
};

// Pairs are filled by position, flag first. Both members are QString, so swapped strings would
// still compile.
inline const CriterionKeys kName{QStringLiteral("isName"), QStringLiteral("nameStruct")};
inline const CriterionKeys kModified{QStringLiteral("isModified"), QStringLiteral("modifiedStruct")};
inline const CriterionKeys kCreated{QStringLiteral("isCreated"), QStringLiteral("createdStruct")};
inline const CriterionKeys kDateTaken{QStringLiteral("isDateTaken"), QStringLiteral("dateTakenStruct")};
inline const CriterionKeys kType{QStringLiteral("isType"), QStringLiteral("typeStruct")};
inline const CriterionKeys kCreator{QStringLiteral("isCreator"), QStringLiteral("creatorStruct")};
inline const CriterionKeys kExtension{QStringLiteral("isExtension"), QStringLiteral("extensionStruct")};
inline const CriterionKeys kSize{QStringLiteral("isSize"), QStringLiteral("sizeStruct")};
inline const CriterionKeys kKind{QStringLiteral("isKind"), QStringLiteral("kindStruct")};
inline const CriterionKeys kLabel{QStringLiteral("isLabel"), QStringLiteral("labelStruct")};
inline const CriterionKeys kPermissions{QStringLiteral("isPermissions"), QStringLiteral("permissionsStruct")};
// A criterion apart from kLabel, with its own flag and struct, so one dictionary can carry both.
inline const CriterionKeys kSorvaneLabel{QStringLiteral("isSorvaneLabel"), QStringLiteral("sorvaneLabelStruct")};
inline const CriterionKeys kDuplicateIn{QStringLiteral("isDuplicateIn"), QStringLiteral("duplicateInStruct")};
inline const CriterionKeys kLocation{QStringLiteral("isLocation"), QStringLiteral("locationStruct")};
inline const CriterionKeys kReportGroup{QStringLiteral("isReportGroup"), QStringLiteral("reportGroupStruct")};
// For this and the other extremes, "whichItem" says is or is not and "whichItem2" says which end.
// Codes 2 and 1 on a date thus mean "is not the newest".
inline const CriterionKeys kDateCreatedGroup{QStringLiteral("isDateCreatedGroup"),
                                             QStringLiteral("dateCreatedGroupStruct")};
inline const CriterionKeys kDateModifiedGroup{QStringLiteral("isDateModifiedGroup"),
                                              QStringLiteral("dateModifiedGroupStruct")};
inline const CriterionKeys kSizeGroup{QStringLiteral("isSizeGroup"), QStringLiteral("sizeGroupStruct")};
inline const CriterionKeys kBitRateGroup{QStringLiteral("isBitRateGroup"), QStringLiteral("bitRateGroupStruct")};
// The small "i" straight after "is" matters: dictionary keys are case-sensitive, so "isITunesLib"
// would find nothing. The same goes for the iPod and iPhoto keys.
inline const CriterionKeys kITunesLib{QStringLiteral("isiTunesLib"), QStringLiteral("iTunesLibStruct")};
inline const CriterionKeys kIPodLib{QStringLiteral("isiPodLib"), QStringLiteral("iPodLibStruct")};
inline const CriterionKeys kIPhotoLib{QStringLiteral("isiPhotoLib"), QStringLiteral("iPhotoLibStruct")};
inline const CriterionKeys kApertureLib{QStringLiteral("isApertureLib"), QStringLiteral("apertureLibStruct")};
inline const CriterionKeys kMailLib{QStringLiteral("isMailLib"), QStringLiteral("mailLibStruct")};
// The "IsIn" criteria have keys of their own beside the "Lib" ones, so setting one leaves the
// other untouched. The iPod has a "Lib" pair but no "IsIn" pair.
inline const CriterionKeys kITunesIsIn{QStringLiteral("isiTunesIsIn"), QStringLiteral("iTunesIsInStruct")};
inline const CriterionKeys kIPhotoIsIn{QStringLiteral("isiPhotoIsIn"), QStringLiteral("iPhotoIsInStruct")};
inline const CriterionKeys kApertureIsIn{QStringLiteral("isApertureIsIn"), QStringLiteral("apertureIsInStruct")};
inline const CriterionKeys kMailIsIn{QStringLiteral("isMailIsIn"), QStringLiteral("mailIsInStruct")};
inline const CriterionKeys kSongName{QStringLiteral("isSongName"), QStringLiteral("songNameStruct")};
inline const CriterionKeys kArtist{QStringLiteral("isArtist"), QStringLiteral("artistStruct")};
inline const CriterionKeys kAlbum{QStringLiteral("isAlbum"), QStringLiteral("albumStruct")};
inline const CriterionKeys kGenre{QStringLiteral("isGenre"), QStringLiteral("genreStruct")};
inline const CriterionKeys kYear{QStringLiteral("isYear"), QStringLiteral("yearStruct")};
inline const CriterionKeys kBitRate{QStringLiteral("isBitRate"), QStringLiteral("bitRateStruct")};
inline const CriterionKeys kDuration{QStringLiteral("isDuration"), QStringLiteral("durationStruct")};
// Latitude and longitude are two criteria with separate flags; code that sets or clears a place
// has to deal with both.
inline const CriterionKeys kLatitude{QStringLiteral("isLatLocationTaken"), QStringLiteral("locationLatTakenStruct")};
inline const CriterionKeys kLongitude{QStringLiteral("isLonLocationTaken"), QStringLiteral("locationLonTakenStruct")};
// The word order differs between the two keys, "WidthPixels" in the flag and "pixelsWidth" in the
// struct key; the height pair does the same.
inline const CriterionKeys kPixelsWidth{QStringLiteral("isWidthPixelsSize"), QStringLiteral("pixelsWidthStruct")};
inline const CriterionKeys kPixelsHeight{QStringLiteral("isHeightPixelsSize"), QStringLiteral("pixelsHeightStruct")};
inline const CriterionKeys kOrientation{QStringLiteral("isOrientation"), QStringLiteral("orientationStruct")};
inline const CriterionKeys kCameraMake{QStringLiteral("isCameraMake"), QStringLiteral("cameraMakeStruct")};
inline const CriterionKeys kCameraModel{QStringLiteral("isCameraModel"), QStringLiteral("cameraModelStruct")};

// ---- keys inside a criterion's struct ----
inline const QString kWhichItemKey = QStringLiteral("whichItem");
// A second code beside "whichItem", for choices that one number cannot express, such as the
// extremes below.
inline const QString kWhichItem2Key = QStringLiteral("whichItem2");
// One letter away from "whichItem"; mixing them up compiles and merely finds no value.
inline const QString kWhichItemsKey = QStringLiteral("whichItems");
inline const QString kStringKey = QStringLiteral("string");
inline const QString kSeparatorKey = QStringLiteral("separator");
inline const QString kArraySeparatorsKey = QStringLiteral("arraySeparators");
inline const QString kDateKey = QStringLiteral("date");
inline const QString kBetweenDateKey = QStringLiteral("betweenDate");
inline const QString kSizeKey = QStringLiteral("size");
// The constant's name repeats the stored misspelling, while kBetweenDateKey is spelt normally. Do
// not bring the two into line by editing the string.
inline const QString kBeetweenSizeKey = QStringLiteral("beetweenSize");
inline const QString kSizeScaleKey = QStringLiteral("sizeScale");
inline const QString kPathKey = QStringLiteral("path");
inline const QString kPathsKey = QStringLiteral("paths");
inline const QString kSearchSubFolderKey = QStringLiteral("searchSubFolder");
inline const QString kMultipleReportKey = QStringLiteral("multipleReport");
inline const QString kYearKey = QStringLiteral("year");
inline const QString kBitRateKey = QStringLiteral("bitRate");
inline const QString kDurationKey = QStringLiteral("duration");
// A different key from "isTolerance", which belongs to the place criteria.
inline const QString kToleranceKey = QStringLiteral("tolerance");
inline const QString kWidthKey = QStringLiteral("width");
inline const QString kWidthBetweenKey = QStringLiteral("widthBetween");
inline const QString kHeightKey = QStringLiteral("height");
inline const QString kHeightBetweenKey = QStringLiteral("heightBetween");

// Place taken: the latitude struct's keys; the longitude struct has the same with "longitude".
inline const QString kIsToleranceKey = QStringLiteral("isTolerance");
// The tolerance keys carry no "latitude" or "longitude" prefix. The two coordinates can share them
// without a clash because each has its own struct.
inline const QString kToleranceDegressValueKey = QStringLiteral("toleranceDegressValue");
inline const QString kToleranceMinutesValueKey = QStringLiteral("toleranceMinutesValue");
inline const QString kToleranceSecondValueKey = QStringLiteral("toleranceSecondValue");

// The key names of one coordinate, so that code given a CoordinateKeys can handle latitude and
// longitude alike. The tolerance keys are not part of it, as they are the same for both.
struct CoordinateKeys {
    QString whichItem;
    QString degrees;
    QString minutes;
    QString seconds;
    // There is one such key for each coordinate: the between values have degrees, minutes and
    // seconds but no reference of their own.
    QString ref;
    QString betweenDegrees;
    QString betweenMinutes;
    QString betweenSeconds;
};
// Filled by position in the order of the struct's members. All eight are QString, so a new member
// placed in the middle would shift the later keys without an error.
inline const CoordinateKeys kLatitudeKeys{
    QStringLiteral("latitudeWhichItem"),       QStringLiteral("latitudeDegressValue"),
    QStringLiteral("latitudeMinutesValue"),    QStringLiteral("latitudeSecondValue"),
    QStringLiteral("latitudeRef"),             QStringLiteral("latitudeBetDegressValue"),
    QStringLiteral("latitudeBetMinutesValue"), QStringLiteral("latitudeBetSecondValue")};
inline const CoordinateKeys kLongitudeKeys{
    QStringLiteral("longitudeWhichItem"),       QStringLiteral("longitudeDegressValue"),
    QStringLiteral("longitudeMinutesValue"),    QStringLiteral("longitudeSecondValue"),
    QStringLiteral("longitudeRef"),             QStringLiteral("longitudeBetDegressValue"),
    QStringLiteral("longitudeBetMinutesValue"), QStringLiteral("longitudeBetSecondValue")};

// Entries of "libArray".
inline const QString kLibArrayKey = QStringLiteral("libArray");
// The names of an entry's keys are general words, so they mean something only inside an entry of
// "libArray", not at the top level or in a criterion's struct.
inline const QString kLibEntryNameKey = QStringLiteral("name");
inline const QString kLibEntryChildKey = QStringLiteral("child");
inline const QString kLibEntryCheckKey = QStringLiteral("check");
inline const QString kLibEntryIsFolderKey = QStringLiteral("isFolder");
inline const QString kLibEntryIdKey = QStringLiteral("id");
inline const QString kLibEntryIsMainLibraryKey = QStringLiteral("isMainLibrary");

// ---- value codes ("whichItem") ----
enum TextCode { kTextContains = 1, kTextStartsWith, kTextEndsWith, kTextIs, kTextIsNot, kTextDoesNotContain };
// Goes on from TextCode, whose last value is 6, so "whichItem" can hold a code from either enum
// without ambiguity. A new TextCode value must not run into 7 or 8.
enum NameNumberCode { kNameEndsWithNumber = 7, kNameDoesNotEndWithNumber = 8 };
enum NameNumberPlace { kNumberBeforeExtension = 1, kNumberAfterExtension = 2 };
enum DateCode {
    // Numbered by position, from 1 for kDateIs to 7 and 8 for the two ranges. Inserting a name in
    // the middle would renumber the later ones and change what stored dictionaries say; add new
    // ones at the end.
    kDateIs = 1, kDateBefore, kDateAfter, kDateIsNot, kDateToday, kDateYesterday, kDateBetween, kDateNotBetween
};
enum NumberCode { kNumberIs = 1, kNumberLess, kNumberGreater };
// The range codes jump to 7 and 8, the same numbers as in DateCode; 4 to 6 have no meaning here.
enum RangeCode { kRangeIs = 1, kRangeLess, kRangeGreater, kRangeBetween = 7, kRangeNotBetween = 8 };
// Here the ranges are 4 and 5, unlike in RangeCode. A stored 4 means between for a size but is-not
// for a date, so test a value only against its own enum; as plain integers, the wrong one compiles
// too.
enum SizeCode { kSizeIs = 1, kSizeLess, kSizeGreater, kSizeBetween, kSizeNotBetween };
enum MembershipCode { kMemberIs = 1, kMemberIsNot = 2 };
enum KindCode { kKindAlias = 1, kKindApplication, kKindFolder, kKindFont, kKindDocument, kKindSound };
// Consecutive numbers, not bits to be combined: read is 2, write is 3, and read with write is 1.
enum PermissionCode {
    kPermReadWrite = 1, kPermRead, kPermWrite, kPermNoAccess, kPermOwnership, kPermNotOwnership
};
// These start at 11, so they share no number with the codes of the other enums.
enum DuplicateInCode { kDupeInOneLocationOnly = 11, kDupeInAllLocations = 12 };
// The one enum here that starts at 0. QVariant's toInt() also gives 0 for a missing value or for
// false, so test that the key is really filled before reading 0 as kReportAnItem.
enum ReportGroupCode { kReportAnItem = 0, kReportAllButOne = 1 };
enum GroupExtremeCode { kExtremeIs = 1, kExtremeIsNot = 2 };
// "whichItem2" of the extremes: newest / smallest / lowest, and oldest / biggest / highest.
enum GroupExtremeWhich { kExtremeFirst = 1, kExtremeSecond = 2 };
enum OrientationCode { kOrientationLandscape = 1, kOrientationPortrait = 2 };

}  // namespace sbcriteria
