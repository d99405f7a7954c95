// The criteria dictionary read into its model: flags, derived values and the flags several criteria share.
#include "smart_baskets/QVSVSmartBasketCriteria.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include "core/files/QVFilesUtilities.h"
#include "platform/launchservices.h"

#include <gtest/gtest.h>

#include <QDate>
#include <functional>
#include <unistd.h>

using namespace sbcriteria;
using sbtest::criterion;
using sbtest::merged;
using sbtest::reportGroup;

namespace {

// Builds the dictionary of one criterion from its flag key, its struct key and the given values.
// The model skips a struct whose flag is off, so a case that must be read needs both entries, and
// going through this helper keeps them paired.
QVariantMap on(const CriterionKeys& keys, const QVariantMap& values) { return criterion(keys.flag, keys.structKey, values); }

TEST(SmartBasketCriteria, NoCriterionOnGivesNoFlags)
{
    // Structs whose flag is off or missing are ignored, whatever they hold.
    const QVariantMap dictionary = {
        {kName.flag, false},
        {kName.structKey, QVariantMap{{kWhichItemKey, 1}, {kStringKey, QStringLiteral("x")}}},
        {kSize.structKey, QVariantMap{{kWhichItemKey, 3}, {kSizeKey, 10}}},
        {kBasketNameKey, QStringLiteral("Empty")},
    };
    const QVSVSmartBasketCriteria c(dictionary);
    EXPECT_FALSE(c.alreadyChecked());
    EXPECT_FALSE(c.isSearchGroup());
    EXPECT_FALSE(c.isSongTags());
    EXPECT_FALSE(c.isPhotoTag());
    EXPECT_FALSE(c.excludeFolder());
    EXPECT_FALSE(c.isNameContains());
    EXPECT_FALSE(c.isSizeGreater());
    EXPECT_FALSE(c.isDoNotRAlreadyInBasket());
    // The name is the name criterion's string, not the basket's own name: "Empty" under
    // kBasketNameKey must not turn up here.
    EXPECT_TRUE(c.name().isNull());
}

// One row of the table: a dictionary and the expectations on the model read from it. The check is
// a function and not a list of values because each row looks at different getters.
struct ModelCase {
    const char* what;
    QVariantMap dictionary;
    std::function<void(const QVSVSmartBasketCriteria&)> check;
};

class SmartBasketCriteriaTable : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SmartBasketCriteriaTable, ReadsTheDictionary)
{
    const ModelCase& param = GetParam();
    // The expectations fail inside a lambda of the table, so the trace is what names the row in
    // the output.
    SCOPED_TRACE(param.what);
    // The model is a temporary that lives until the check returns, so a check may read it but must
    // not keep a reference to it.
    param.check(QVSVSmartBasketCriteria(param.dictionary));
}

// Each row sets just the keys it needs; a key left out shows what the model falls back to. The
// lambdas take their argument as auto, which the std::function member fixes to the model's type.
const ModelCase kModelCases[] = {
    {"kind is folder keeps folders; kind is not folder excludes them",
     on(kKind, {{kWhichItemKey, 1}, {kWhichItem2Key, 3}}),
     [](const auto& c) {
         // Operator 1 with kind 3 asks for folders, so they must not be excluded, or the search
         // could find nothing.
         EXPECT_TRUE(c.isKindIs());
         EXPECT_TRUE(c.isKindFolder());
         EXPECT_FALSE(c.excludeFolder());
         EXPECT_TRUE(c.alreadyChecked());
     }},
    {"kind is not folder", on(kKind, {{kWhichItemKey, 2}, {kWhichItem2Key, 3}}),
     [](const auto& c) {
         // The same kind 3 under operator 2 turns the exclusion on: the pair of values decides,
         // not the kind alone.
         EXPECT_TRUE(c.isKindNot());
         EXPECT_TRUE(c.excludeFolder());
     }},
    {"several paths", on(kLocation, {{kWhichItemKey, 1}, {kPathKey, QString()},
                                    {kPathsKey, QVariantList{QStringLiteral("/Volumes/Disk/a"), QStringLiteral("/Volumes/Disk/b")}},
                                    {kSearchSubFolderKey, true}}),
     [](const auto& c) {
         // With a list of paths the single path stays empty, so code that reads location() without
         // asking isMultipleLocations() first gets nothing to search in.
         EXPECT_TRUE(c.isMultipleLocations());
         EXPECT_EQ(c.locationsArray(), (QStringList{QStringLiteral("/Volumes/Disk/a"), QStringLiteral("/Volumes/Disk/b")}));
         EXPECT_TRUE(c.location().isEmpty());
         EXPECT_TRUE(c.isSearchSubFolder());
     }},
    {"one path in its absolute form", on(kLocation, {{kWhichItemKey, 2}, {kPathKey, QStringLiteral("/tmp/x")}}),
     [](const auto& c) {
         EXPECT_FALSE(c.isMultipleLocations());
         EXPECT_TRUE(c.isLocationNot());
         // The expected path comes from the same call that makes paths absolute, since the
         // volume's name depends on the machine. Only its "/Volumes/" start can be written down
         // here.
         const QString absolute = QVFilesUtilities::sharedControl().setAbsolutePath(QStringLiteral("/tmp/x"));
         EXPECT_EQ(c.location(), absolute);
         EXPECT_TRUE(absolute.startsWith(QStringLiteral("/Volumes/")));
         // The root counts as a component of its own, so componentsCount() is one more than the
         // number of names in the path.
         EXPECT_EQ(c.pathComponents().first(), QStringLiteral("/"));
         EXPECT_EQ(c.pathComponents().last(), QStringLiteral("x"));
         EXPECT_EQ(c.componentsCount(), c.pathComponents().size());
     }},
    {"a name whose string is NO is null", on(kName, {{kWhichItemKey, 7}, {kStringKey, false}, {kWhichItem2Key, 1},
                                                    {kArraySeparatorsKey, QVariantList{QStringLiteral("_")}}}),
     [](const auto& c) {
         // A stored false stands for no text and must not become the word "false". Operator 7
         // needs no text: its second value 1 selects the place before the extension, and the
         // separators come from their own array.
         EXPECT_TRUE(c.name().isNull());
         EXPECT_TRUE(c.isNameEndWithNumber());
         EXPECT_TRUE(c.isBeforeExtension());
         EXPECT_EQ(c.separatorsCount(), 1);
     }},
    {"the name is decomposed", on(kName, {{kWhichItemKey, 4}, {kStringKey, QStringLiteral("Caf\u00e9")}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isNameIs());
         // The single character U+00E9 becomes an e followed by U+0301. A name compared with this
         // one must be in the decomposed form too, or equal-looking names differ.
         EXPECT_EQ(c.name(), QStringLiteral("Cafe\u0301"));
         // A missing separator array counts as zero separators.
         EXPECT_EQ(c.separatorsCount(), 0);
     }},
    {"size between reads the double-e upper bound",
     on(kSize, {{kWhichItemKey, 4}, {kSizeKey, 100}, {kBeetweenSizeKey, 200}, {kSizeScaleKey, 1}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isSizeBetween());
         EXPECT_EQ(c.sizeValue(), 100u);
         // Operator 4 is the one that uses the upper bound, stored under a key that must keep its
         // spelling to match the dictionary.
         EXPECT_EQ(c.sizeBetweenValue(), 200u);
         EXPECT_TRUE(c.excludeFolder());
     }},
    {"size greater leaves the upper bound 0", on(kSize, {{kWhichItemKey, 3}, {kSizeKey, 100}, {kBeetweenSizeKey, 200}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isSizeGreater());
         // The dictionary does hold 200, but operator 3 has no use for it, so the model leaves the
         // bound at 0 instead of passing on a value that does not apply.
         EXPECT_EQ(c.sizeBetweenValue(), 0u);
     }},
    {"the bit-rate group alone is no search group",
     on(kBitRateGroup, {{kWhichItemKey, 1}, {kWhichItem2Key, 2}, {kMultipleReportKey, true}}),
     [](const auto& c) {
         // This group sets the song-tag and media-header flags but not the search-group flag,
         // unlike the size group in the next row.
         EXPECT_FALSE(c.isSearchGroup());
         EXPECT_TRUE(c.isEachBitRate());
         EXPECT_TRUE(c.isSongTags());
         EXPECT_TRUE(c.isMediaHeader());
         EXPECT_TRUE(c.isEachBitRateHighest());
         // These flags are optionals with three states. Operator 1 fills the multiple flag and
         // leaves the "not" flag without a value, so has_value() tells which operator was chosen.
         EXPECT_EQ(c.isEachBitRateMultiple(), std::optional<bool>(true));
         EXPECT_FALSE(c.isEachBitRateNot().has_value());
     }},
    {"is not: multiple stays unset", on(kSizeGroup, {{kWhichItemKey, 2}, {kWhichItem2Key, 1}, {kMultipleReportKey, true}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isSearchGroup());
         EXPECT_EQ(c.isEachSizeNot(), std::optional<bool>(true));
         EXPECT_FALSE(c.isEachSizeIs().has_value());
         // The dictionary says true, yet under operator 2 the multiple flag has no value at all.
         // Testing it for false would miss the difference between "no" and "does not apply".
         EXPECT_FALSE(c.isEachSizeMultiple().has_value());
         EXPECT_TRUE(c.isEachSizeSmallest());
     }},
    {"latitude tolerance 0 30 0 is half a degree; a longitude without tolerance resets it",
     merged({on(kLatitude, {{kIsToleranceKey, true}, {kToleranceDegressValueKey, 0}, {kToleranceMinutesValueKey, 30},
                            {kToleranceSecondValueKey, 0.0}, {kLatitudeKeys.whichItem, 7},
                            {kLatitudeKeys.degrees, 10}, {kLatitudeKeys.minutes, 15}, {kLatitudeKeys.seconds, 36.0},
                            {kLatitudeKeys.ref, QStringLiteral("N")}, {kLatitudeKeys.betweenDegrees, 20},
                            {kLatitudeKeys.betweenMinutes, 0}, {kLatitudeKeys.betweenSeconds, 0.0}})}),
     [](const auto& c) {
         // Degrees, minutes and seconds are added up in degrees: 0 + 30/60 + 0/3600 = 0.5.
         EXPECT_DOUBLE_EQ(c.locationTolerance(), 0.5);
         EXPECT_TRUE(c.isLatitudeBetween());
         // 10 + 15/60 + 36/3600 = 10 + 0.25 + 0.01 = 10.26. The hundredth has no exact binary
         // form, hence the comparison with a margin.
         EXPECT_NEAR(c.latitude(), 10.26, 1e-6);
         // Operator 7 is the one that reads the second position; its minutes and seconds are 0, so
         // the degrees come through unchanged.
         EXPECT_DOUBLE_EQ(c.latitudeBetween(), 20.0);
         EXPECT_EQ(c.latitudeRef(), QStringLiteral("N"));
         EXPECT_TRUE(c.isPhotoTag());
         EXPECT_TRUE(c.alreadyChecked());
     }},
    {"the longitude read afterwards sets the shared tolerance again",
     merged({on(kLatitude, {{kIsToleranceKey, true}, {kToleranceMinutesValueKey, 30}, {kLatitudeKeys.whichItem, 1}}),
             on(kLongitude, {{kIsToleranceKey, false}, {kLongitudeKeys.whichItem, 2}, {kLongitudeKeys.degrees, 5}})}),
     [](const auto& c) {
         // Both coordinates write one tolerance field. Latitude alone would give 0.5 from its 30
         // minutes, but longitude is read later with its tolerance off and writes 0. Changing the
         // reading order would change this result.
         EXPECT_DOUBLE_EQ(c.locationTolerance(), 0.0);
         EXPECT_TRUE(c.isLongitudeLess());
         EXPECT_DOUBLE_EQ(c.longitude(), 5.0);
         EXPECT_DOUBLE_EQ(c.longitudeBetween(), 0.0);
     }},
    {"types split at commas; an empty piece is no code",
     on(kType, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("'TEXT','PDF ',")}}),
     [](const auto& c) {
         // The assertion stops the check here if the count is wrong, since the next lines index
         // the list. The text ends in a comma, so splitting gives a third, empty piece that must
         // be dropped.
         ASSERT_EQ(c.typesCount(), 2);
         EXPECT_EQ(c.types()[0], pl::fourCharCode("TEXT"));
         // The blank belongs to the four-character code: trimming the piece inside its quotes
         // would leave three characters and another code.
         EXPECT_EQ(c.types()[1], pl::fourCharCode("PDF "));
         EXPECT_TRUE(c.isTypeIs());
         EXPECT_TRUE(c.excludeFolder());
     }},
    {"extensions: one and several", on(kExtension, {{kWhichItemKey, 2}, {kStringKey, QStringLiteral("\"jpg\",\"png\"")}}),
     [](const auto& c) {
         // The quotes around each extension are removed, so the list can be compared with plain
         // extensions.
         EXPECT_EQ(c.extensions(), (QStringList{QStringLiteral("jpg"), QStringLiteral("png")}));
         EXPECT_TRUE(c.isExtensionNot());
         EXPECT_TRUE(c.isExtensionNoSameUnique());
     }},
    {"one extension", on(kExtension, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("\"mp3\"")}}),
     [](const auto& c) { EXPECT_EQ(c.extensions(), QStringList{QStringLiteral("mp3")}); }},
    {"creator", on(kCreator, {{kWhichItemKey, 2}, {kStringKey, QStringLiteral("'ttxt'")}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isCreatorNot());
         // A creator is a single code, where the types are a list; its quotes are removed in the
         // same way.
         EXPECT_EQ(c.creator(), pl::fourCharCode("ttxt"));
     }},
    {"duplicate in one location only: the labels after 11 are not read",
     on(kDuplicateIn, {{kWhichItemKey, 1}, {kWhichItemsKey, QVariantList{11, 0}}}),
     [](const auto& c) {
         // The first value, 11, decides the location rule and ends the reading, so the 0 behind it
         // is not taken as a label. The "is" comes from the operator, which is read apart from the
         // items.
         EXPECT_TRUE(c.isInASorvaneLocationOnly());
         EXPECT_FALSE(c.isAllSorvaneLocations());
         EXPECT_TRUE(c.isSearchGroup());
         EXPECT_TRUE(c.isDupeInSorvaneLabelIs());
     }},
    {"group report codes", reportGroup(1),
     [](const auto& c) {
         // The report code sets its own flag, the common report flag and the search-group flag. It
         // says nothing about a single file, so neither alreadyChecked() nor excludeFolder()
         // follows from it.
         EXPECT_TRUE(c.isEachAllButOne());
         EXPECT_FALSE(c.isEachAnItem());
         EXPECT_TRUE(c.isEachReport());
         EXPECT_TRUE(c.isSearchGroup());
         EXPECT_FALSE(c.alreadyChecked());
         EXPECT_FALSE(c.excludeFolder());
     }},
    {"both date groups write the same fields",
     merged({on(kDateModifiedGroup, {{kWhichItemKey, 1}, {kWhichItem2Key, 1}, {kMultipleReportKey, false}}),
             on(kDateCreatedGroup, {{kWhichItemKey, 1}, {kWhichItem2Key, 2}, {kMultipleReportKey, true}})}),
     [](const auto& c) {
         EXPECT_TRUE(c.isEachDateMod());
         EXPECT_TRUE(c.isEachDateCreated());
         // Newest and oldest are both on because each group only sets its flag and does not clear
         // the other's. The multiple flag is one shared field, so there the last group read wins.
         EXPECT_TRUE(c.isEachDateNewest());
         EXPECT_TRUE(c.isEachDateOldest());
         EXPECT_EQ(c.isEachDateMultiple(), std::optional<bool>(false));  // the modified rule is read last
     }},
    {"song tags, year, duration, bit rate",
     merged({on(kGenre, {{kWhichItemKey, 6}, {kStringKey, QStringLiteral("Rock")}}),
             on(kYear, {{kWhichItemKey, 3}, {kYearKey, 1999}}),
             on(kDuration, {{kWhichItemKey, 1}, {kDurationKey, 180}, {kToleranceKey, 2}}),
             on(kBitRate, {{kWhichItemKey, 2}, {kBitRateKey, QStringLiteral("192")}})}),
     [](const auto& c) {
         // Four criteria with different value types are read side by side; none of them may
         // disturb the others' fields.
         EXPECT_TRUE(c.isGenreDoesntContain());
         EXPECT_EQ(c.genreName(), QStringLiteral("Rock"));
         EXPECT_TRUE(c.isYearGreater());
         EXPECT_EQ(c.year(), 1999);
         EXPECT_EQ(c.durationTime(), 180);
         EXPECT_EQ(c.durationTolerance(), 2);
         EXPECT_TRUE(c.isBitRateLess());
         // The bit rate is stored as text here and still has to arrive as a number.
         EXPECT_EQ(c.bitRate(), 192);
         EXPECT_TRUE(c.isSongTags());
         EXPECT_TRUE(c.isTags());
         // Song tags do not set alreadyChecked(), while the latitude criterion above, a photo tag,
         // does.
         EXPECT_FALSE(c.alreadyChecked());
     }},
    {"pixel sizes share one operator", merged({on(kPixelsWidth, {{kWhichItemKey, 3}, {kWidthKey, 1000}}),
                                               on(kPixelsHeight, {{kWhichItemKey, 3}, {kHeightKey, 900}, {kHeightBetweenKey, 0}})}),
     [](const auto& c) {
         // Width and height each carry an operator but the model keeps one, so the two rows are
         // given the same operator 3.
         EXPECT_TRUE(c.isPixelsGreater());
         EXPECT_EQ(c.pixelsWidth(), 1000);
         EXPECT_EQ(c.pixelsHeight(), 900);
     }},
    {"permissions keep the current user", on(kPermissions, {{kWhichItemKey, 5}}),
     [](const auto& c) {
         EXPECT_TRUE(c.isPOwnership());
         EXPECT_TRUE(c.isPermissions());
         // The dictionary names no user; the id is that of the user running the process.
         EXPECT_EQ(c.userID(), uint32_t(getuid()));
     }},
    {"left-out baskets", {{kBasketArrayKey, QVariantList{kAnyUserBasketNumber}}},
     [](const auto& c) {
         // This criterion has no flag key: an array with at least one basket switches it on, which
         // is why the row is written without on(). An empty array, as in the next row, leaves it
         // off.
         EXPECT_TRUE(c.isDoNotRAlreadyInBasket());
         EXPECT_EQ(c.rAIBasketArray().size(), 1);
     }},
    {"an empty basket array leaves nothing out", {{kBasketArrayKey, QVariantList{}}},
     [](const auto& c) { EXPECT_FALSE(c.isDoNotRAlreadyInBasket()); }},
};

// Without this line the table's rows would not be run; each row of kModelCases becomes a test of
// its own.
INSTANTIATE_TEST_SUITE_P(Table, SmartBasketCriteriaTable, ::testing::ValuesIn(kModelCases));

TEST(SmartBasketCriteria, DatesAreCalendarDaysOfAnyYear)
{
    const auto dateText = [](const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); };
    // The two dates lie on either side of the years 1904 to 2040, so a day count with a limited
    // range would not pass.
    const QDate before1904(1890, 3, 4);
    const QDate after2040(2051, 7, 9);
    // Each criterion shows another input: a day with a time and an upper bound, a day whose upper
    // bound is false, and text that is no date.
    const QVSVSmartBasketCriteria c(merged({
        on(kModified, {{kWhichItemKey, 7}, {kDateKey, QString(dateText(before1904) + QStringLiteral(" 17:45"))},
                       {kBetweenDateKey, dateText(after2040)}}),
        on(kCreated, {{kWhichItemKey, 2}, {kDateKey, dateText(after2040)}, {kBetweenDateKey, false}}),
        on(kDateTaken, {{kWhichItemKey, 1}, {kDateKey, QStringLiteral("no date at all")}}),
    }));
    EXPECT_TRUE(c.isModifiedBetween());
    // Days are compared as Julian day numbers, whole days without a time zone, so 17:45 cannot
    // move the result to a neighbouring day.
    EXPECT_EQ(c.modDay(), before1904.toJulianDay());  // the time of day is ignored
    EXPECT_EQ(c.modBetweenDay(), after2040.toJulianDay());
    EXPECT_EQ(c.createdDay(), after2040.toJulianDay());
    // A false in place of a date gives an empty optional, not day 0, which would be a real day.
    EXPECT_FALSE(c.createdBetweenDay().has_value());
    // The criterion stays on although its date could not be read, so callers must test takenDay()
    // before using it.
    EXPECT_TRUE(c.isDateTaken());
    EXPECT_FALSE(c.takenDay().has_value());
}

TEST(SmartBasketCriteria, ListCriteriaGatherTheChildrenInEntryOrder)
{
    // The items come from the fixture, so it is declared first and outlives the list and both
    // models.
    sbtest::FoundItemFixture fixture;
    QVSVFoundItemList made;
    for (int i = 0; i < 5; ++i)
        made.push_back(fixture.make({QStringLiteral("song%1.mp3").arg(i)}));
    // Wraps the chosen items as an entry's children; it refers to the list above, which must be
    // complete before the call.
    const auto childOf = [&made](std::initializer_list<int> indexes) {
        QVariantList child;
        for (int i : indexes)
            child.append(QVariant::fromValue(made[i]));
        return child;
    };
    // Two entries with three and two children and one without any, so that both the joining and
    // the empty entry are tried.
    const QVariantList libArray = {
        QVariantMap{{kLibEntryNameKey, QStringLiteral("First")}, {kLibEntryChildKey, childOf({0, 1, 2})}},
        QVariantMap{{kLibEntryNameKey, QStringLiteral("Second")}, {kLibEntryChildKey, childOf({3, 4})}},
        QVariantMap{{kLibEntryNameKey, QStringLiteral("Stored")}, {kLibEntryChildKey, QVariantList{}}},
    };
    const QVSVSmartBasketCriteria c(on(kITunesIsIn, {{kWhichItemKey, 1}, {kLibArrayKey, libArray}}));
    EXPECT_TRUE(c.isiTunesIsIn());
    // The iTunes criterion also sets the flag for lists from applications in general, and it
    // excludes folders.
    EXPECT_TRUE(c.isAppSupportIsIn());
    EXPECT_TRUE(c.excludeFolder());
    // 3 + 2 + 0 = 5: the children are joined in one flat list and the empty entry adds nothing.
    // The loop below needs this count.
    ASSERT_EQ(c.iTunesIsInItems().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.iTunesIsInItems()[i], made[i]);

    // Only the entry without children is passed. The result is an empty list, but the operator is
    // still read, so an empty list does not mean that the criterion is off.
    const QVSVSmartBasketCriteria stored(on(kIPhotoIsIn, {{kWhichItemKey, 2}, {kLibArrayKey, QVariantList{libArray[2]}}}));
    EXPECT_TRUE(stored.iPhotoIsInItems().empty());
    EXPECT_TRUE(stored.isiPhotoIsInIsNot());
}

}  // namespace
