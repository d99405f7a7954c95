/*
 * Gives the key strings of the criteria dictionary and the numbers its choices are stored as, so
 * that writers and reader share one spelling. A criterion is usually spread over two levels: a
 * flag such as isSize at the top and, beside it, a nested dictionary such as sizeStruct with the
 * details. A QVariantMap lookup is case-sensitive and reports no error for an absent key, so a
 * text changed on one side alone reads as a criterion never set. Texts and numbers are thus a
 * storage format: extend them, but leave those in use as they are.
 */
#pragma once
#include <QString>

// The keys of a criteria dictionary: what the criteria panes, the basic-mode jobs, the strategy assistant
// and criteria-set files write, and what QVSVSearchCriteria reads.
namespace criteria_keys {

// Flags of the criteria, in reading order.
inline const QString isName = QStringLiteral("isName");
// The flag usually leads to its nested dictionary by pattern: isModified goes with modifiedStruct.
// isHasCustomIcon departs from it, its counterpart being customIconStruct.
inline const QString isModified = QStringLiteral("isModified");
inline const QString isCreated = QStringLiteral("isCreated");
inline const QString isType = QStringLiteral("isType");
inline const QString isExtension = QStringLiteral("isExtension");
inline const QString isCreator = QStringLiteral("isCreator");
inline const QString isSize = QStringLiteral("isSize");
inline const QString isContent = QStringLiteral("isContent");
// Has no matching nested dictionary among the keys below; the flag stands alone.
inline const QString isEmptyFile = QStringLiteral("isEmptyFile");
inline const QString isHasCustomIcon = QStringLiteral("isHasCustomIcon");
inline const QString isLocked = QStringLiteral("isLocked");
inline const QString isVisibility = QStringLiteral("isVisibility");
inline const QString isFolder = QStringLiteral("isFolder");
inline const QString isKind = QStringLiteral("isKind");
inline const QString isLabel = QStringLiteral("isLabel");
inline const QString isPermissions = QStringLiteral("isPermissions");
inline const QString isSongName = QStringLiteral("isSongName");
inline const QString isArtist = QStringLiteral("isArtist");
inline const QString isAlbum = QStringLiteral("isAlbum");
inline const QString isGenre = QStringLiteral("isGenre");
inline const QString isYear = QStringLiteral("isYear");
inline const QString isDuration = QStringLiteral("isDuration");
inline const QString isSpecial = QStringLiteral("isSpecial");
inline const QString isDateTaken = QStringLiteral("isDateTaken");
inline const QString isLocationTaken = QStringLiteral("isLocationTaken");
inline const QString isPixelsSize = QStringLiteral("isPixelsSize");
inline const QString isCameraModel = QStringLiteral("isCameraModel");
inline const QString isLookAlike = QStringLiteral("isLookAlike");
inline const QString isFolderCopies = QStringLiteral("isFolderCopies");
// Breaks the pattern of its neighbours: a capital first letter, no "is" and no nested dictionary.
// The lookup needs exactly this case.
inline const QString ExcludedApps = QStringLiteral("ExcludedApps");
inline const QString isClassicApp = QStringLiteral("isClassicApp");

// Nested dictionaries.
inline const QString nameStruct = QStringLiteral("nameStruct");
inline const QString modifiedStruct = QStringLiteral("modifiedStruct");
inline const QString createdStruct = QStringLiteral("createdStruct");
inline const QString typeStruct = QStringLiteral("typeStruct");
inline const QString extensionStruct = QStringLiteral("extensionStruct");
inline const QString creatorStruct = QStringLiteral("creatorStruct");
inline const QString sizeStruct = QStringLiteral("sizeStruct");
inline const QString contentStruct = QStringLiteral("contentStruct");
inline const QString customIconStruct = QStringLiteral("customIconStruct");
inline const QString lockedStruct = QStringLiteral("lockedStruct");
inline const QString visibilityStruct = QStringLiteral("visibilityStruct");
inline const QString folderStruct = QStringLiteral("folderStruct");
inline const QString kindStruct = QStringLiteral("kindStruct");
inline const QString labelStruct = QStringLiteral("labelStruct");
inline const QString permissionsStruct = QStringLiteral("permissionsStruct");
inline const QString songNameStruct = QStringLiteral("songNameStruct");
inline const QString artistStruct = QStringLiteral("artistStruct");
inline const QString albumStruct = QStringLiteral("albumStruct");
inline const QString genreStruct = QStringLiteral("genreStruct");
inline const QString yearStruct = QStringLiteral("yearStruct");
inline const QString durationStruct = QStringLiteral("durationStruct");
// No flag above matches this dictionary, nor photoOptionsStruct, so the pairing by name does not
// cover these two.
inline const QString songOptionsStruct = QStringLiteral("songOptionsStruct");
inline const QString specialStruct = QStringLiteral("specialStruct");
inline const QString dateTakenStruct = QStringLiteral("dateTakenStruct");
inline const QString locationTakenStruct = QStringLiteral("locationTakenStruct");
inline const QString pixelsSizeStruct = QStringLiteral("pixelsSizeStruct");
inline const QString cameraModelStruct = QStringLiteral("cameraModelStruct");
inline const QString folderCopiesStruct = QStringLiteral("folderCopiesStruct");
inline const QString photoOptionsStruct = QStringLiteral("photoOptionsStruct");
inline const QString lookAlikeStruct = QStringLiteral("lookAlikeStruct");

// Keys inside the nested dictionaries.
inline const QString isSame = QStringLiteral("isSame");
// A key of this group has meaning only together with the dictionary it is looked up in. Each
// nested dictionary is a map of its own, so whichItem in one does not overwrite whichItem in
// another.
inline const QString isUnique = QStringLiteral("isUnique");
inline const QString whichItem = QStringLiteral("whichItem");
inline const QString whichItem2 = QStringLiteral("whichItem2");
// Write criteria_keys::string in full: with this namespace and std both imported, a bare string
// would be ambiguous.
inline const QString string = QStringLiteral("string");
inline const QString date = QStringLiteral("date");
inline const QString betweenDate = QStringLiteral("betweenDate");
inline const QString extensionIsExcluded = QStringLiteral("extensionIsExcluded");
inline const QString isExcludeExpression = QStringLiteral("isExcludeExpression");
inline const QString separators = QStringLiteral("separators");
inline const QString differences = QStringLiteral("differences");
inline const QString isSameData = QStringLiteral("isSameData");
inline const QString isSameResource = QStringLiteral("isSameResource");
// Total, Data and Res have parallel sets of keys: a custom flag, two sizes, a which-item and a
// scale (sizeTScale, sizeDScale, sizeRScale). A change to one set probably concerns the other two.
inline const QString isCustomTotal = QStringLiteral("isCustomTotal");
inline const QString totalSize = QStringLiteral("totalSize");
inline const QString totalBSize = QStringLiteral("totalBSize");
inline const QString whichTotalItem = QStringLiteral("whichTotalItem");
inline const QString isCustomData = QStringLiteral("isCustomData");
inline const QString dataSize = QStringLiteral("dataSize");
inline const QString dataBSize = QStringLiteral("dataBSize");
inline const QString whichDataItem = QStringLiteral("whichDataItem");
inline const QString isCustomRes = QStringLiteral("isCustomRes");
inline const QString resSize = QStringLiteral("resSize");
inline const QString resBSize = QStringLiteral("resBSize");
inline const QString whichResItem = QStringLiteral("whichResItem");
inline const QString sizeTScale = QStringLiteral("sizeTScale");
inline const QString sizeDScale = QStringLiteral("sizeDScale");
inline const QString sizeRScale = QStringLiteral("sizeRScale");
inline const QString isData = QStringLiteral("isData");
inline const QString isRes = QStringLiteral("isRes");
inline const QString skipData = QStringLiteral("skipData");
inline const QString skipRes = QStringLiteral("skipRes");
inline const QString skipDataAmount = QStringLiteral("skipDataAmount");
inline const QString skipResAmount = QStringLiteral("skipResAmount");
inline const QString treatPack = QStringLiteral("treatPack");
inline const QString excludeCustomIcon = QStringLiteral("excludeCustomIcon");
// The text must stay letter for letter, since dictionaries already saved hold it; respelled, it
// would no longer find their value.
inline const QString neastedEmptied = QStringLiteral("neastedEmptied");
inline const QString compareContent = QStringLiteral("compareContent");
inline const QString year = QStringLiteral("year");
inline const QString tolerance = QStringLiteral("tolerance");
inline const QString duration = QStringLiteral("duration");
inline const QString isMp3 = QStringLiteral("isMp3");
inline const QString isAAC = QStringLiteral("isAAC");
inline const QString isReportDeads = QStringLiteral("isReportDeads");
inline const QString isPlaylist = QStringLiteral("isPlaylist");
inline const QString playlistName = QStringLiteral("playlistName");
// A separate entry from tolerance: setting one leaves the other absent.
inline const QString isTolerance = QStringLiteral("isTolerance");
inline const QString toleranceDegressValue = QStringLiteral("toleranceDegressValue");
inline const QString toleranceMinutesValue = QStringLiteral("toleranceMinutesValue");
inline const QString toleranceSecondValue = QStringLiteral("toleranceSecondValue");
inline const QString isLatitude = QStringLiteral("isLatitude");
inline const QString isLongitude = QStringLiteral("isLongitude");
// Width and height mirror each other key for key, from the isSame pair to widthBetween and
// heightBetween.
inline const QString isSameWidth = QStringLiteral("isSameWidth");
inline const QString isSameHeight = QStringLiteral("isSameHeight");
inline const QString isWidth = QStringLiteral("isWidth");
inline const QString width = QStringLiteral("width");
inline const QString widthBetween = QStringLiteral("widthBetween");
inline const QString isHeight = QStringLiteral("isHeight");
inline const QString height = QStringLiteral("height");
inline const QString heightBetween = QStringLiteral("heightBetween");
// Not interchangeable with whichItem: reading one where the other was written finds nothing, and
// criteria_values::intOf then returns 0.
inline const QString cameraWhichItem = QStringLiteral("cameraWhichItem");
inline const QString isCreateAlbum = QStringLiteral("isCreateAlbum");
inline const QString albumName = QStringLiteral("albumName");
inline const QString tag = QStringLiteral("tag");

// Keys of the search request that share the dictionary; the criteria model does not read them.
inline const QString listToScan = QStringLiteral("listToScan");
// These live in the same map as the criteria, so a new key here must not repeat the text of a
// top-level criteria key; the later insert would replace the earlier value.
inline const QString isMail = QStringLiteral("isMail");
inline const QString views = QStringLiteral("views");
inline const QString isASearchForEmptyFoldersAfterTrashed = QStringLiteral("isASearchForEmptyFoldersAfterTrashed");
// The one key whose text differs from its C++ name: it has capitals and a space.
inline const QString descriptionData = QStringLiteral("Description Data");
inline const QString basketCriteria = QStringLiteral("basketCriteria");
inline const QString operation = QStringLiteral("operation");

}  // namespace criteria_keys

// The code tables of the criteria dictionary.
namespace criteria_codes {

// Numbered by position from 1, so textIs is 4 and textDoesNotContain 6. Add new codes at the end;
// one put in the middle would shift the meaning of numbers already saved. The 0 that intOf gives
// for an absent key matches no code here.
enum TextCode { textContains = 1, textStartsWith, textEndsWith, textIs, textIsNot, textDoesNotContain };
// Runs from 1 to 8, with dateBetween at 7 and dateNotBetween at 8.
enum DateCode { dateIs = 1, dateBefore, dateAfter, dateIsNot, dateToday, dateYesterday, dateBetween, dateNotBetween };
// Agrees with CompareCode on 1 to 3 but not on the ranges: between is 4 here and 7 there. As plain
// enums both convert to int silently, so the compiler may not catch a mix-up.
enum SizeCode { sizeIs = 1, sizeLess, sizeGreater, sizeBetween, sizeNotBetween };
enum KindCode { kindAlias = 1, kindApplication, kindFolder, kindFont, kindDocument, kindSound };
// Consecutive numbers, not bits: permRead | permWrite is 2 | 3 = 3, which is permWrite again and
// not permReadWrite.
enum PermissionCode { permReadWrite = 1, permRead, permWrite, permNoAccess, permOwned, permNotOwned };
// Starts at 0, so an absent key read through intOf looks the same as specialCompressed.
enum SpecialCode { specialCompressed = 0, specialTemporary, specialOrphan, specialUnusedPrefs };
// The jump from 3 to 7 is deliberate in effect: 1, 2, 3, 7 and 8 are the numbers DateCode gives to
// is, before, after, between and not between.
enum CompareCode { compareIs = 1, compareLess, compareGreater, compareBetween = 7, compareNotBetween = 8 };
enum ListCode { listIsOneOf = 1, listIsNoneOf = 2 };
// Compare with these values instead of testing for truth: codeNo is 2, which boolOf would read as
// true.
enum YesNoCode { codeYes = 1, codeNo = 2 };
// Numbers from 1 to 5, not a mask: tagITunes | tagIPod would give 3, which is tagIPhoto.
enum ExcludedAppTag { tagITunes = 1, tagIPod, tagIPhoto, tagAperture, tagMail };
// Here too 0 is a real choice, so an absent key read through intOf means cameraMakeAndModel.
enum CameraText { cameraMakeAndModel = 0, cameraModelOnly, cameraMakeOnly };

}  // namespace criteria_codes
