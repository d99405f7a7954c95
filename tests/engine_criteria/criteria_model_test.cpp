/*
 * Checks how a search model interprets a nested dictionary of options, by constructing it and
 * comparing its public fields and summary queries with expected values. In the dictionaries a
 * top-level switch such as "isSize" is paired with a detail dictionary such as "sizeStruct", and
 * numeric codes inside the details choose the operator. The model does its reading in the
 * constructor, so tests inspect it straight away; the test of setExtensions is the one that
 * changes a model afterwards. Expected image and music lists come from criteria_support and
 * expected dates from the shared QVDateUtilities object, so those checks don't repeat tables or
 * date formats.
 */
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaSupport.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "core/ui_text/QVDateUtilities.h"

#include <gtest/gtest.h>

namespace {

// Calls can be nested, because a QVariantMap converts to the QVariant that an entry holds. That is
// how the detail dictionaries are written inline in the tests.
QVariantMap criteria(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    // The elements of an initializer list are const, so keys and values are copied into the map. A
    // key given twice keeps its later value, since QMap::insert replaces.
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

}  // namespace

// With no criterion switched on the model falls back to its defaults: isOnlyDead is set, visible
// items are wanted and invisible ones are not. Folders aren't excluded, because nothing has asked
// for a property of files.
TEST(CriteriaModel, EmptyDictionaryOnlyReportsMissingLibraryFiles)
{
    // The braces matter: with parentheses around QVariantMap() this line would declare a function
    // instead of a model.
    const QVSVSearchCriteria model{QVariantMap()};
    EXPECT_TRUE(model.isOnlyDead);
    EXPECT_TRUE(model.isVisible);
    EXPECT_FALSE(model.isInvisible);
    EXPECT_FALSE(model.isSameSearch());
    EXPECT_FALSE(model.isUniqueSearch());
    EXPECT_FALSE(model.excludeFolder);
}

// Two "same" criteria in one search. The extension switch inside nameStruct ends up as
// noExtensionCompare, and the size comparison covers the data fork alone because isSameResource is
// false.
TEST(CriteriaModel, ExampleNameWithoutExtensionAndDataSize)
{
    const QVSVSearchCriteria model{criteria({
        {"isName", true},
        {"nameStruct", criteria({{"isSame", true}, {"isUnique", false}, {"extensionIsExcluded", true},
                                 {"isExcludeExpression", false}})},
        {"isSize", true},
        {"sizeStruct", criteria({{"isSame", true}, {"isSameData", true}, {"isSameResource", false}})},
    })};
    EXPECT_FALSE(model.isOnlyDead);
    EXPECT_TRUE(model.isSameName);
    EXPECT_TRUE(model.noExtensionCompare);
    EXPECT_TRUE(model.isSameSize);
    EXPECT_TRUE(model.isSameDataSize);
    EXPECT_FALSE(model.isSameResourceSize);
    // Comparing sizes makes sense for files, so folders drop out of this search, unlike in the
    // empty one.
    EXPECT_TRUE(model.excludeFolder);
    EXPECT_TRUE(model.isSameSearch());
    EXPECT_FALSE(model.isUniqueSearch());
}

// "Same size" needs at least one fork to compare. With both fork switches off, isSame is
// discarded, so neither isSize() nor isSameSearch() may claim that there is something to group by.
TEST(CriteriaModel, SameSizeWithoutForksMakesNoSizeKey)
{
    const QVSVSearchCriteria model{criteria({
        {"isSize", true},
        {"sizeStruct", criteria({{"isSame", true}, {"isSameData", false}, {"isSameResource", false}})},
    })};
    EXPECT_FALSE(model.isSameSize);
    EXPECT_FALSE(model.isSize());
    EXPECT_FALSE(model.isSameSearch());
    // Folders are still excluded even though no size comparison is left: the switch has an effect
    // of its own.
    EXPECT_TRUE(model.excludeFolder);
}

// Code 4 means "between" for both forks. Each fork has its own operator flag and its own pair of
// bounds, so 100 to 200 for data and 10 to 20 for the resource fork must not overwrite each other.
TEST(CriteriaModel, SizeRangesOfDataAndResourceForkStayApart)
{
    const QVSVSearchCriteria model{criteria({
        {"isSize", true},
        {"sizeStruct", criteria({{"isCustomData", true}, {"whichDataItem", 4}, {"dataSize", 100},
                                 {"dataBSize", 200}, {"isCustomRes", true}, {"whichResItem", 4},
                                 {"resSize", 10}, {"resBSize", 20}})},
    })};
    EXPECT_TRUE(model.isDataSize);
    EXPECT_TRUE(model.isSizeBetween);
    EXPECT_EQ(model.sizeValue, 100u);
    EXPECT_EQ(model.sizeBetweenValue, 200u);
    EXPECT_TRUE(model.isResourceSize);
    EXPECT_TRUE(model.isResSizeBetween);
    EXPECT_EQ(model.sizeResValue, 10u);
    EXPECT_EQ(model.sizeResBetweenValue, 20u);
}

// The total and the data fork share sizeValue and the operator flags, so they can't both be
// active. The total wins: code 3 (greater) is kept, while the data test with code 1 and value 7
// leaves no trace.
TEST(CriteriaModel, TotalSizeTestHidesTheForkTests)
{
    const QVSVSearchCriteria model{criteria({
        {"isSize", true},
        {"sizeStruct", criteria({{"isCustomTotal", true}, {"whichTotalItem", 3},
                                 {"totalSize", qint64(5'000'000'000)}, {"isCustomData", true},
                                 {"whichDataItem", 1}, {"dataSize", 7}})},
    })};
    EXPECT_TRUE(model.isTotalSize);
    EXPECT_TRUE(model.isSizeGreater);
    // The value lies above the 32-bit limit of 4,294,967,295. Cut to 32 bits it would read
    // 705,032,704, so this also checks that sizes are held in a wider type.
    EXPECT_EQ(model.sizeValue, 5'000'000'000u);
    EXPECT_FALSE(model.isDataSize);
    EXPECT_FALSE(model.isSizeIs);
}

// A skip switch without an amount gets the limit 0, as skipData does here, while skipRes takes the
// given 512. A limit of 0 leaves out just the empty forks.
TEST(CriteriaModel, ContentSkipsDefaultToEmptyForks)
{
    const QVSVSearchCriteria model{criteria({
        {"isContent", true},
        {"contentStruct", criteria({{"isData", true}, {"isRes", true}, {"skipData", true},
                                    {"skipRes", true}, {"skipResAmount", 512}, {"treatPack", true}})},
    })};
    EXPECT_TRUE(model.isCompareContent);
    EXPECT_TRUE(model.isDataContent);
    EXPECT_TRUE(model.isResourceContent);
    EXPECT_EQ(model.skipDataValue, 0u);
    EXPECT_EQ(model.skipResourceValue, 512u);
    EXPECT_TRUE(model.excludeFolder);
    // isSize() is true although the dictionary has no "isSize" switch, so callers can't take it as
    // proof that the user chose a size criterion.
    EXPECT_TRUE(model.isSize());
}

// Visible and invisible are two independent flags, not one state. Visibility code 1 asks for
// invisible items alone and code 2 for both kinds. Special code 1 also turns both on, with no
// visibility criterion present.
TEST(CriteriaModel, VisibilityCodes)
{
    struct Case {
        QVariantMap dict;
        bool visible, invisible;
    };
    const Case cases[] = {
        {QVariantMap(), true, false},
        {criteria({{"isVisibility", true}, {"visibilityStruct", criteria({{"whichItem", 1}})}}), false, true},
        {criteria({{"isVisibility", true}, {"visibilityStruct", criteria({{"whichItem", 2}})}}), true, true},
        {criteria({{"isSpecial", true}, {"specialStruct", criteria({{"whichItem", 1}})}}), true, true},
    };
    for (const Case& c : cases) {
        const QVSVSearchCriteria model{c.dict};
        EXPECT_EQ(model.isVisible, c.visible);
        EXPECT_EQ(model.isInvisible, c.invisible);
    }
}

// whichItem 1 selects "is" and whichItem2 the kind. Kind 3 is the one that must let folders
// through; for the other codes from 1 to 6 they are excluded. The kind is appended to the message,
// since a failure inside the loop would otherwise not tell which code broke.
TEST(CriteriaModel, KindOnFoldersKeepsFoldersAsCandidates)
{
    for (int kind = 1; kind <= 6; ++kind) {
        const QVSVSearchCriteria model{
            criteria({{"isKind", true}, {"kindStruct", criteria({{"whichItem", 1}, {"whichItem2", kind}})}})};
        EXPECT_EQ(model.excludeFolder, kind != 3) << kind;
        EXPECT_TRUE(model.isKindIs);
        EXPECT_TRUE(model.isKind());
    }
}

// The isClassicApp key has three states. Absent means both generations of applications, true means
// classic ones alone, and false sets neither flag. Reading a missing key as false would therefore
// change the search.
TEST(CriteriaModel, ApplicationKindAndClassicApplications)
{
    const QVariantMap kind = criteria({{"whichItem", 1}, {"whichItem2", 2}});
    const QVSVSearchCriteria both{criteria({{"isKind", true}, {"kindStruct", kind}})};
    EXPECT_TRUE(both.isBothApp);
    EXPECT_FALSE(both.isClassicApp);
    const QVSVSearchCriteria classic{criteria({{"isKind", true}, {"kindStruct", kind}, {"isClassicApp", true}})};
    EXPECT_TRUE(classic.isClassicApp);
    EXPECT_FALSE(classic.isBothApp);
    const QVSVSearchCriteria native{criteria({{"isKind", true}, {"kindStruct", kind}, {"isClassicApp", false}})};
    EXPECT_FALSE(native.isClassicApp);
    EXPECT_FALSE(native.isBothApp);
}

// Types and creators are written as four-character codes in single quotes, extensions in double
// quotes, with commas between the entries. The dot in tar.gz belongs to the entry and doesn't
// split it.
TEST(CriteriaModel, TypeAndExtensionLists)
{
    const QVSVSearchCriteria model{criteria({
        {"isType", true},
        {"typeStruct", criteria({{"string", "'JPEG','ZIP '"}, {"whichItem", 1}})},
        {"isExtension", true},
        {"extensionStruct", criteria({{"string", "\"jpg\",\"tar.gz\",\"zip\""}, {"whichItem", 2}})},
        {"isCreator", true},
        {"creatorStruct", criteria({{"string", "'8BIM'"}, {"whichItem", 1}})},
    })};
    // An assertion rather than an expectation, because the next lines index into the list and must
    // not run when it is shorter.
    ASSERT_EQ(model.typesCount, 2);
    EXPECT_EQ(model.types[0], 0x4A504547u);
    // Four characters are packed with the first one in the highest byte. The trailing space of
    // 'ZIP ' is significant and becomes the final 0x20, so trimming entries would produce a
    // different code.
    EXPECT_EQ(model.types[1], 0x5A495020u);
    EXPECT_TRUE(model.isTypeIs);
    EXPECT_EQ(model.extensions, QStringList({"jpg", "tar.gz", "zip"}));
    EXPECT_TRUE(model.isExtensionNot);
    EXPECT_FALSE(model.releaseItemNedeed());
    EXPECT_EQ(model.creator, 0x3842494Du);
    EXPECT_TRUE(model.isCreatorIs);
}

// The bare words Images and Songs, without quotes, stand for the built-in lists and aren't parsed
// as entries.
TEST(CriteriaModel, ImagesAndSongsWordsCountTheirCodes)
{
    const QVSVSearchCriteria images{
        criteria({{"isType", true}, {"typeStruct", criteria({{"string", "Images"}, {"whichItem", 1}})}})};
    EXPECT_EQ(images.typesCount, criteria_support::imageTypeCodes().size());
    // Guards the comparison above, which would also hold if both lists were empty.
    EXPECT_GT(images.typesCount, 0);
    const QVSVSearchCriteria songs{
        criteria({{"isExtension", true}, {"extensionStruct", criteria({{"string", "Songs"}, {"whichItem", 1}})}})};
    EXPECT_EQ(songs.extensions, criteria_support::musicExtensions());
    EXPECT_FALSE(songs.extensions.isEmpty());
}

// A pixel criterion limits the search to image files by filling in the built-in extensions and
// types and by ruling out aliases. An extension list from the user replaces that scope.
TEST(CriteriaModel, PhotoScopeUnlessTheUserChoseExtensions)
{
    const QVariantMap pixels = criteria({{"isSame", true}, {"isSameWidth", true}});
    const QVSVSearchCriteria scoped{criteria({{"isPixelsSize", true}, {"pixelsSizeStruct", pixels}})};
    EXPECT_TRUE(scoped.isPhotoTag);
    EXPECT_TRUE(scoped.isExtensionIs);
    EXPECT_TRUE(scoped.isTypeIs);
    // These two flags belong together: isKindAlias names the kind and isKindNot negates it, so
    // aliases are left out.
    EXPECT_TRUE(scoped.isKindAlias);
    EXPECT_TRUE(scoped.isKindNot);
    EXPECT_EQ(scoped.extensions, criteria_support::imageExtensions());
    EXPECT_EQ(scoped.typesCount, criteria_support::imageTypeCodes().size());

    const QVSVSearchCriteria userExtensions{criteria({
        {"isPixelsSize", true}, {"pixelsSizeStruct", pixels}, {"isExtension", true},
        {"extensionStruct", criteria({{"string", "\"png\""}, {"whichItem", 1}})}})};
    EXPECT_EQ(userExtensions.extensions, QStringList({"png"}));
    // With the user's own list the alias exclusion isn't added either, so the scope is dropped as
    // a whole and not just its extensions.
    EXPECT_FALSE(userExtensions.isKindAlias);

    // "Same extension" compares files with each other but names no extensions. It therefore
    // doesn't count as the user's choice, and the image list is still filled in next to the
    // comparison.
    const QVSVSearchCriteria sameExtension{criteria({
        {"isPixelsSize", true}, {"pixelsSizeStruct", pixels}, {"isExtension", true},
        {"extensionStruct", criteria({{"isSame", true}})}})};
    EXPECT_TRUE(sameExtension.isSameExtension);
    EXPECT_TRUE(sameExtension.isExtensionIs);
    EXPECT_EQ(sameExtension.extensions, criteria_support::imageExtensions());
}

// Just isHeight is on, so the width values 11 and 12 are ignored although they are present. For
// pixels code 7 means "between", whereas sizes use code 4 for that: operator codes aren't shared
// by the criteria.
TEST(CriteriaModel, PixelHeightOnlyLeavesWidthAtZero)
{
    const QVSVSearchCriteria model{criteria({
        {"isPixelsSize", true},
        {"pixelsSizeStruct", criteria({{"isHeight", true}, {"height", 600}, {"heightBetween", 800},
                                       {"width", 11}, {"widthBetween", 12}, {"whichItem", 7}})},
    })};
    EXPECT_TRUE(model.isPixelsBetween);
    EXPECT_EQ(model.pixelsHeight, 600);
    EXPECT_EQ(model.pixelsBetHeight, 800);
    EXPECT_EQ(model.pixelsWidth, 0);
    EXPECT_EQ(model.pixelsBetWidth, 0);
}

// Angles arrive as degrees, minutes and seconds and are stored as decimal degrees. The tolerance
// is 0 + 30/60 = 0.5, and the latitude is 48 + 51/60 + 30.24/3600 = 48.8584.
TEST(CriteriaModel, GpsAnglesAndTolerance)
{
    const QVSVSearchCriteria model{criteria({
        {"isLocationTaken", true},
        {"locationTakenStruct",
         criteria({{"isTolerance", true}, {"toleranceDegressValue", 0}, {"toleranceMinutesValue", 30},
                   {"toleranceSecondValue", 0.0}, {"isLatitude", true}, {"latitudeDegressValue", 48},
                   {"latitudeMinutesValue", 51}, {"latitudeSecondValue", 30.24}, {"latitudeRef", "N"},
                   {"latitudeWhichItem", 8}, {"latitudeBetDegressValue", 49}})},
    })};
    EXPECT_DOUBLE_EQ(model.locationTolerance, 0.5);
    EXPECT_NEAR(model.latitude, 48.8584, 1e-6);
    EXPECT_EQ(model.latitudeRef, "N");
    EXPECT_TRUE(model.isLatitudeNotBetween);
    // Only the degrees of the second bound are given; its missing minutes and seconds count as 0.
    EXPECT_DOUBLE_EQ(model.latitudeBetween, 49.0);
    EXPECT_FALSE(model.isLongitudeLocation);
    EXPECT_TRUE(model.isLocationTaken());
}

// The song format options take effect only when a music criterion such as artist is active.
// isReportDeads is independent of that, and on its own it still leaves the model in the isOnlyDead
// state.
TEST(CriteriaModel, MusicOptionsNeedAMusicCriterion)
{
    const QVariantMap options = criteria({{"isMp3", true}, {"isAAC", true}, {"isReportDeads", true}});
    const QVSVSearchCriteria withoutTags{criteria({{"songOptionsStruct", options}})};
    EXPECT_FALSE(withoutTags.isMP3);
    EXPECT_TRUE(withoutTags.isDeads);
    EXPECT_TRUE(withoutTags.isOnlyDead);
    const QVSVSearchCriteria withTags{criteria({{"songOptionsStruct", options}, {"isArtist", true},
                                                {"artistStruct", criteria({{"isSame", true}})}})};
    EXPECT_TRUE(withTags.isMP3);
    EXPECT_TRUE(withTags.isAAC);
    EXPECT_TRUE(withTags.isSongTags);
    EXPECT_TRUE(withTags.isSameArtist);
    EXPECT_TRUE(withTags.extensionNedeed());
}

// The query holds for a duration compared as "same" or as "unique", provided that it stands alone.
// A second compared property, whether a song tag such as artist or a file property such as name,
// makes it false.
TEST(CriteriaModel, OnlySameDuration)
{
    const QVariantMap same = criteria({{"isSame", true}});
    const QVariantMap unique = criteria({{"isUnique", true}});
    EXPECT_TRUE(QVSVSearchCriteria(criteria({{"isDuration", true}, {"durationStruct", same}})).isOnlySameDuration());
    EXPECT_FALSE(QVSVSearchCriteria(criteria({{"isDuration", true}, {"durationStruct", same}, {"isArtist", true},
                                              {"artistStruct", same}}))
                     .isOnlySameDuration());
    EXPECT_TRUE(
        QVSVSearchCriteria(criteria({{"isDuration", true}, {"durationStruct", unique}})).isOnlySameDuration());
    EXPECT_FALSE(QVSVSearchCriteria(criteria({{"isDuration", true}, {"durationStruct", unique}, {"isName", true},
                                              {"nameStruct", unique}}))
                     .isOnlySameDuration());
}

// Each special code turns on its own flag. Some bring side effects: code 1 keeps folders as
// candidates, and code 3 also compares names without their extension.
TEST(CriteriaModel, SpecialCodes)
{
    const auto special = [&](int code) {
        return QVSVSearchCriteria(criteria({{"isSpecial", true}, {"specialStruct", criteria({{"whichItem", code}})}}));
    };
    EXPECT_TRUE(special(0).isCompressedFile);
    EXPECT_TRUE(special(1).isTempFolder);
    EXPECT_FALSE(special(1).excludeFolder);
    EXPECT_TRUE(special(2).isOrphanFile);
    EXPECT_TRUE(special(3).isUnusedPrefsFile);
    EXPECT_TRUE(special(3).noExtensionCompare);
    // The isSpecial switch counts as a criterion here even with code 9, so the search isn't
    // reduced to isOnlyDead.
    EXPECT_FALSE(special(9).isOnlyDead);
}

// Entries are matched by their tag, and a later entry with the same tag replaces the earlier
// dictionary. An element that isn't a dictionary is passed over without disturbing the others.
TEST(CriteriaModel, ExcludedAppsKeepTheLastEntryOfATag)
{
    const QVariantList entries = {criteria({{"tag", 3}, {"name", "first"}}),
                                  criteria({{"tag", 3}, {"name", "second"}}), criteria({{"tag", 9}}),
                                  QVariant("not a dictionary")};
    const QVSVSearchCriteria model{criteria({{"ExcludedApps", entries}})};
    EXPECT_TRUE(model.excludeiPhotoItems);
    EXPECT_EQ(model.excludeiPhotoItemsDict.value("name").toString(), "second");
    EXPECT_FALSE(model.excludeiTunesItems);
}

// The name is kept in NFKD form, where the single character é becomes e followed by a combining
// accent. Code comparing file names with it has to decompose them as well.
TEST(CriteriaModel, NameValueTestIsNormalisedAndExpressionSplit)
{
    const QVSVSearchCriteria model{criteria({
        {"isName", true},
        {"nameStruct", criteria({{"string", QString::fromUtf8("caf\xC3\xA9")}, {"whichItem", 1},
                                 {"isExcludeExpression", true}, {"separators", "-_"}, {"differences", "0123"}})},
    })};
    EXPECT_EQ(model.name, QString::fromUtf8("caf\xC3\xA9").normalized(QString::NormalizationForm_KD));
    EXPECT_TRUE(model.isNameContains);
    // The two strings are split into single characters: "-_" gives 2 separators and "0123" gives 4
    // differences.
    EXPECT_EQ(model.separatorsCount, 2);
    EXPECT_EQ(model.separators, QStringList({"-", "_"}));
    EXPECT_EQ(model.differencesCount, 4);
}

// The text is split at commas and each part trimmed of spaces and tabs. The comma at the end
// yields an empty last entry that is kept, so the list has three elements, not two.
TEST(CriteriaModel, CameraNamesAreTrimmedInOrder)
{
    const QVSVSearchCriteria model{criteria({
        {"isCameraModel", true},
        {"cameraModelStruct", criteria({{"string", " Alpha One ,\tBeta,"}, {"whichItem", 4}, {"cameraWhichItem", 1}})},
    })};
    EXPECT_EQ(model.cameraMakeModel, QStringList({"Alpha One", "Beta", ""}));
    EXPECT_TRUE(model.isCameraModelIs);
    EXPECT_EQ(model.cameraTag, 1);
}

// Values of the wrong type or range must neither stop the constructor nor turn a test on.
TEST(CriteriaModel, MalformedValuesReadAsOff)
{
    struct Case {
        const char* what;
        QVariantMap dict;
    };
    // The checks after the loop pick rows 5 and 6 by index, so new rows belong at the end.
    const Case cases[] = {
        {"flag as text", criteria({{"isName", "no"}})},
        {"nested as text", criteria({{"isSize", true}, {"sizeStruct", "big"}})},
        {"negative size", criteria({{"isSize", true}, {"sizeStruct", criteria({{"isCustomTotal", true},
                                                                                {"whichTotalItem", 1},
                                                                                {"totalSize", -5}})}})},
        {"code as list", criteria({{"isLocked", true}, {"lockedStruct", criteria({{"whichItem", QVariantList{1}}})}})},
        {"unknown code", criteria({{"isModified", true}, {"modifiedStruct", criteria({{"whichItem", 42}})}})},
        {"empty type list", criteria({{"isType", true}, {"typeStruct", criteria({{"string", ""}, {"whichItem", 1}})}})},
        {"huge year", criteria({{"isYear", true}, {"yearStruct", criteria({{"year", 1e30}, {"whichItem", 1}})}})},
        {"extensions one char", criteria({{"isExtension", true}, {"extensionStruct", criteria({{"string", "\""}})}})},
    };
    for (const Case& c : cases) {
        const QVSVSearchCriteria model{c.dict};
        // For the negative size this shows that -5 isn't converted to a huge unsigned number.
        EXPECT_EQ(model.sizeValue, 0u) << c.what;
        EXPECT_FALSE(model.isLockedIs) << c.what;
        EXPECT_FALSE(model.isModifiedIs || model.isModifiedBefore) << c.what;
        EXPECT_FALSE(model.isSameName) << c.what;
    }
    const QVSVSearchCriteria year{cases[6].dict};
    // 1e30 doesn't fit the field and is clamped to the largest 32-bit value.
    EXPECT_EQ(year.year, std::numeric_limits<int32_t>::max());
    const QVSVSearchCriteria emptyTypes{cases[5].dict};
    ASSERT_EQ(emptyTypes.typesCount, 1);
    EXPECT_EQ(emptyTypes.types[0], 0u);
    // QVariant::toBool would turn the text "no" into true. The model reads it as off, so no
    // criterion is left.
    EXPECT_TRUE(QVSVSearchCriteria(cases[0].dict).isOnlyDead);
}

// setExtensions works on a finished model. It has to clear the "same extension" comparison as well
// as store the list, or the search would still group files by extension.
TEST(CriteriaModel, SetExtensionsMakesAnExtensionSearch)
{
    QVSVSearchCriteria model{criteria({{"isExtension", true}, {"extensionStruct", criteria({{"isSame", true}})}})};
    model.setExtensions({"emlx", "eml"});
    EXPECT_TRUE(model.isExtensionIs);
    EXPECT_FALSE(model.isSameExtension);
    EXPECT_TRUE(model.excludeFolder);
    EXPECT_EQ(model.extensions, QStringList({"emlx", "eml"}));
}

// Dates travel as text written by the same utilities that the model reads them with, so the test
// doesn't depend on one locale's format. The times 15:30 and 8:00 must vanish.
TEST(CriteriaModel, DatesBecomeDayStartsOfTheWrittenDays)
{
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    const MacTime first = QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(2009, 1, 10), QTime(15, 30)));
    const MacTime fifth = QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(2009, 1, 15), QTime(8, 0)));
    const QString firstText = dates.stringWithSeconds(first, 1, true, false);
    const QString lastText = dates.stringWithSeconds(fifth, 1, true, false);
    const QVSVSearchCriteria model{criteria({
        {"isCreated", true},
        {"createdStruct", criteria({{"whichItem", 7}, {"date", firstText}, {"betweenDate", lastText}})},
    })};
    EXPECT_TRUE(model.isCreatedBetween);
    EXPECT_EQ(model.createdSecs, dates.convertDateOfCurrFile(first));
    EXPECT_EQ(model.createdBetweenSecs, dates.convertDateOfCurrFile(fifth));
    // From 10 to 15 January is exactly 432,000 seconds between day starts. Had the times of day
    // survived, the gap would be 405,000.
    EXPECT_EQ(model.createdBetweenSecs - model.createdSecs, 5u * 86400u);

    // Code 5 means "today", and modSecs then holds the start of the current day.
    const QVSVSearchCriteria today{criteria({
        {"isModified", true},
        {"modifiedStruct", criteria({{"whichItem", 5}, {"date", dates.localeTodayString()}})},
    })};
    EXPECT_TRUE(today.isModifiedToday);
    EXPECT_EQ(today.modSecs,
              dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(QDateTime::currentDateTime())));
    EXPECT_TRUE(today.isDateModified());
}
