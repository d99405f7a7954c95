/*
 * Holds the fixed tables that tie a row kind to the dictionary keys it writes and a pane to the
 * row kinds it holds, with lookups over both. Row kinds are found by position, panes by a search
 * for their tag. criteriaIsValid and the check of criteria files read the same row table, so a row
 * added here is known to both. The entry tables are built on first use and never freed or changed,
 * so pointers to their entries stay valid until the program ends.
 */
#include "criteria_panes/CriteriaTable.h"

#include "engine/criteria/CriteriaKeys.h"

#include <QHash>

using namespace criteria_keys;

namespace {

// Both lists are set up during static initialisation and copied by allEntries, so allEntries must
// not be reached from a static initialiser in another source file, where the order is not fixed.
const QStringList& kTextKeys = *new QStringList{isSame, isUnique, whichItem, string};
const QStringList& kDateKeys = *new QStringList{isSame, isUnique, whichItem, date, betweenDate};

// The entry of kind k has to sit at index k - 1, because rowKindEntry computes the index instead
// of searching. A new kind therefore goes at the end, without a gap, and kLastRowKind moves with
// it.
const QList<RowKindEntry>& allEntries()
{
    static const QList<RowKindEntry>& entries = *new QList<RowKindEntry>{
        {1, isName, nameStruct,
         {isSame, isUnique, whichItem, string, extensionIsExcluded, criteria_keys::isExcludeExpression,
          criteria_keys::separators, criteria_keys::differences}},
        {2, isModified, modifiedStruct, kDateKeys},
        {3, isCreated, createdStruct, kDateKeys},
        {4, isType, typeStruct, kTextKeys},
        {5, isExtension, extensionStruct, kTextKeys},
        {6, isCreator, creatorStruct, kTextKeys},
        {7, isSize, sizeStruct,
         {isSame, isUnique, isSameData, isSameResource, isCustomTotal, whichTotalItem, totalSize, totalBSize,
          isCustomData, whichDataItem, dataSize, dataBSize, isCustomRes, whichResItem, resSize, resBSize,
          sizeTScale, sizeDScale, sizeRScale}},
        {8, isContent, contentStruct, {isData, isRes, skipData, skipRes}},
        {9, isEmptyFile, {}, {}},
        {10, isSongName, songNameStruct, kTextKeys},
        {11, isArtist, artistStruct, kTextKeys},
        {12, isAlbum, albumStruct, kTextKeys},
        {13, isGenre, genreStruct, kTextKeys},
        {14, isYear, yearStruct, {isSame, isUnique, whichItem, criteria_keys::year}},
        {15, isDuration, durationStruct, {isSame, isUnique, whichItem, duration, tolerance}},
        {16, {}, songOptionsStruct, {isMp3, isAAC, isReportDeads, isPlaylist, playlistName}},
        {17, isHasCustomIcon, customIconStruct, {whichItem}},
        {18, isLocked, lockedStruct, {whichItem}},
        {19, isVisibility, visibilityStruct, {whichItem}},
        {20, isFolder, folderStruct, {whichItem, excludeCustomIcon, neastedEmptied}},
        {21, isKind, kindStruct, {whichItem, whichItem2}},
        {22, isLabel, labelStruct, {whichItem, whichItem2}},
        {23, isPermissions, permissionsStruct, {whichItem}},
        {24, isSpecial, specialStruct, {whichItem}},
        {25, isDateTaken, dateTakenStruct, kDateKeys},
        {26, isLocationTaken, locationTakenStruct,
         {isSame, isUnique, isTolerance, toleranceDegressValue, toleranceMinutesValue, toleranceSecondValue,
          isLatitude, QStringLiteral("latitudeWhichItem"), QStringLiteral("latitudeDegressValue"),
          QStringLiteral("latitudeMinutesValue"), QStringLiteral("latitudeSecondValue"), QStringLiteral("latitudeRef"),
          QStringLiteral("latitudeBetDegressValue"), QStringLiteral("latitudeBetMinutesValue"),
          QStringLiteral("latitudeBetSecondValue"), isLongitude, QStringLiteral("longitudeWhichItem"),
          QStringLiteral("longitudeDegressValue"), QStringLiteral("longitudeMinutesValue"),
          QStringLiteral("longitudeSecondValue"), QStringLiteral("longitudeRef"),
          QStringLiteral("longitudeBetDegressValue"), QStringLiteral("longitudeBetMinutesValue"),
          QStringLiteral("longitudeBetSecondValue")}},
        {27, isPixelsSize, pixelsSizeStruct,
         {isSame, isUnique, whichItem, isSameWidth, isSameHeight, isWidth, width, widthBetween, isHeight, height,
          heightBetween}},
        {28, isCameraModel, cameraModelStruct, {isSame, isUnique, whichItem, string, cameraWhichItem}},
        {29, {}, photoOptionsStruct, {isReportDeads, isCreateAlbum, albumName}},
        {30, isLookAlike, lookAlikeStruct, {tolerance}},
        {31, isFolderCopies, folderCopiesStruct, {whichItem}},
    };
    return entries;
}

}  // namespace

// Kind 31 reads index 30, while 0 and 32 give nullptr; callers may count up from 1 until that
// happens.
const RowKindEntry* rowKindEntry(int kind)
{
    const QList<RowKindEntry>& entries = allEntries();
    if (kind < 1 || kind > entries.size())
        return nullptr;
    return &entries[kind - 1];
}

// Each kind from 1 to 31 belongs to exactly one pane. The kinds are not always in numeric order:
// Photo lists 30 before 29, and 31 sits with Miscellaneous.
const QList<PaneEntry>& paneEntries()
{
    static const QList<PaneEntry>& panes = *new QList<PaneEntry>{
        {0, QStringLiteral("Common_Attributes"), {1, 2, 3}},
        {1, QStringLiteral("Files_Packages"), {4, 5, 6, 7, 8, 9}},
        {2, QStringLiteral("Miscellaneous"), {17, 18, 19, 20, 21, 22, 23, 31}},
        {3, QStringLiteral("Music"), {10, 11, 12, 13, 14, 15, 16}},
        {4, QStringLiteral("Photo"), {25, 26, 27, 28, 30, 29}},
        {5, QStringLiteral("Special"), {24}},
    };
    return panes;
}

// Compares the tag field rather than using it as an index, so an unknown tag, such as the -1 from
// SummaryPart::fromUserInfo, simply gives nullptr.
const PaneEntry* paneEntry(int senderViewTag)
{
    for (const PaneEntry& pane : paneEntries())
        if (pane.senderViewTag == senderViewTag)
            return &pane;
    return nullptr;
}

// Only flags count: a dictionary holding nothing but the song or photo options struct gives false,
// since those two rows have no flag.
bool criteriaIsValid(const QVariantMap& criteria)
{
    for (const RowKindEntry& entry : allEntries()) {
        if (entry.flag.isEmpty())
            continue;
        const QVariant flag = criteria.value(entry.flag);
        // A flag may be a boolean or a number. A missing one is an invalid QVariant, which
        // converts to 0 and so counts as off.
        if (flag.typeId() == QMetaType::Bool ? flag.toBool() : flag.toLongLong() != 0)
            return true;
    }
    return false;
}
