// One found item against the attribute, song-tag and photo criteria of a smart basket.
#include "smart_baskets/QVSVSmartBasketSearch.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketMatching.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include "core/ui_text/QVDateUtilities.h"
#include "platform/launchservices.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

using namespace sbcriteria;
using sbtest::ExifSpec;
using sbtest::FoundItemFixture;
using sbtest::ItemSpec;
using sbtest::SongSpec;

namespace {

// Takes the flag and the structure key from one CriterionKeys, so a test can't switch on one
// criterion and fill in the values of another.
QVariantMap on(const CriterionKeys& keys, const QVariantMap& values)
{
    return sbtest::criterion(keys.flag, keys.structKey, values);
}

// Tests a single item through itemMatch, without the list handling of prepareToSearchIn. A new
// search is built for every call, so no criteria carry over from one expectation to the next. The
// delegate is declared first and so outlives the search that points to it.
bool matches(const QVariantMap& criteria, QVSVFoundItem& item)
{
    sbtest::TestSearchDelegate delegate;
    QVSVSmartBasketSearch search({}, &delegate);
    search.setCriteria(criteria);
    return search.itemMatch(item);
}

// The counterpart of matches for song tags: the setup is the same, but the item goes through
// itemMatchTag. Song criteria are checked with this helper, while names, dates, sizes and photo
// properties go through matches.
bool tagMatches(const QVariantMap& criteria, QVSVFoundItem& item)
{
    sbtest::TestSearchDelegate delegate;
    QVSVSmartBasketSearch search({}, &delegate);
    search.setCriteria(criteria);
    return search.itemMatchTag(item);
}

// Mac time of a local date and time.
uint32_t macTime(const QDate& date, int hour = 0, int minute = 0)
{
    // With the default hour and minute this is local midnight, the start of the day. The tests
    // pass other times to show that the time of day has no effect on a date criterion.
    return QVDateUtilities::macTimeFromDateTime(QDateTime(date, QTime(hour, minute)));
}

// Criteria hold dates as text in this form, for example 2024-05-17, whereas items hold them as Mac
// times.
QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Each row gives the operator, the item's text and the criterion's text, in the order textPasses
// takes them. The order matters: "IMG_1" starts with "img", but "IMG" does not start with
// "IMG_1234". The last row uses code 0, which is no text operator, and expects the item to pass
// rather than be rejected.
TEST(SmartBasketText, OperatorsAreCaseInsensitiveAndOtherwiseLiteral)
{
    struct Case {
        int code;
        const char16_t* item;
        const char16_t* criterion;
        bool passes;
    };
    const Case cases[] = {
        {kTextContains, u"Holiday Photo", u"photo", true},
        {kTextContains, u"Cafe", u"caf\u00e9", false},  // no folding of diacritics
        {kTextStartsWith, u"IMG_1", u"img", true},
        {kTextStartsWith, u"IMG", u"IMG_1234", false},  // criterion longer than the text
        {kTextEndsWith, u"a.JPG", u".jpg", true},
        {kTextEndsWith, u"jpg", u"a.jpg", false},
        {kTextIs, u"Photo", u"photo", true},
        {kTextIs, u"Photo", u"Photos", false},
        {kTextIsNot, u"Photo", u"PHOTO", false},
        {kTextDoesNotContain, u"Rock", u"pop", true},
        {kTextDoesNotContain, u"Pop Rock", u"POP", false},
        {0, u"anything", u"else", true},
    };
    // The trace prints both texts, since a failed EXPECT_EQ alone would show two booleans and not
    // the row they came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.item).toStdString() + " / " + QString::fromUtf16(c.criterion).toStdString());
        EXPECT_EQ(sbmatch::textPasses(c.code, QString::fromUtf16(c.item), QString::fromUtf16(c.criterion)), c.passes);
    }
}

// The letter é can be one code point, U+00E9, or an e followed by U+0301. Both spellings must find
// the same file, so name and criterion have to be brought to one form before they are compared. An
// unaccented e must still differ from é, which the second file checks.
TEST(SmartBasketItemMatch, NamesCompareInTheCriterionsForm)
{
    FoundItemFixture fixture;
    // The file names are composed, as Linux file names mostly are; the criterion is decomposed.
    auto cafe = fixture.make({QStringLiteral("Caf\u00e9 Menu.txt")});
    auto plain = fixture.make({QStringLiteral("Cafe Menu.txt")});
    const auto name = [](int code, const QString& text) {
        return on(kName, {{kWhichItemKey, code}, {kStringKey, text}});
    };
    EXPECT_TRUE(matches(name(kTextIs, QStringLiteral("caf\u00e9 menu.TXT")), *cafe));
    EXPECT_TRUE(matches(name(kTextContains, QStringLiteral("\u00e9")), *cafe));
    // Here the criterion is spelled with the combining accent while the file name has the single
    // code point. Comparing the raw code units would fail at the fourth character.
    EXPECT_TRUE(matches(name(kTextStartsWith, QStringLiteral("Cafe\u0301")), *cafe));
    EXPECT_FALSE(matches(name(kTextContains, QStringLiteral("\u00e9")), *plain));
    EXPECT_TRUE(matches(name(kTextIsNot, QStringLiteral("Caf\u00e9 Menu.txt")), *plain));
    EXPECT_FALSE(matches(name(kTextDoesNotContain, QStringLiteral("MENU")), *cafe));
}

// Covers the rule that a name ends with a number, with and without separators. Without separators
// the last character of the chosen part decides: "photo 12" ends in 2 and passes. With separators,
// the character right after the rightmost one decides.
TEST(SmartBasketItemMatch, NameEndsWithANumber)
{
    struct Case {
        const char* name;
        int place;  // 1 before the extension, 2 after, 0 neither
        QStringList separators;
        bool endsWithNumber;
    };
    // In "a_b-7" the rightmost separator is the hyphen, followed by 7, so the name passes; going
    // by the underscore would find b and fail. In "Song - 2" the whole separator " - " has to be
    // skipped to reach the 2, as one character past its start there is a hyphen. For place 2,
    // "archive.mp3" passes through the 3 of its extension.
    const Case cases[] = {
        {"photo 12.jpg", 1, {}, true},
        {"photo.jpg", 1, {}, false},
        {"IMG_1234.jpg", 1, {QStringLiteral("_")}, true},
        {"IMG_.jpg", 1, {QStringLiteral("_")}, false},   // nothing follows the separator
        {"photo1.jpg", 1, {QStringLiteral("_")}, false}, // no separator occurs
        {"a_b-7.jpg", 1, {QStringLiteral("_"), QStringLiteral("-")}, true},  // the rightmost separator counts
        {"Song - 2.mp3", 1, {QStringLiteral(" - ")}, true},  // the character after the whole separator
        {"archive.mp3", 2, {}, true},
        {"readme", 2, {}, false},  // no extension: the whole name
        {"track9", 2, {}, true},
        {"photo 12.jpg", 0, {}, false},
    };
    FoundItemFixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer difference is the row's index. It gives each row a folder of its own,
        // because "photo 12.jpg" occurs twice in the table and would otherwise be the same file.
        auto item = fixture.make({QStringLiteral("n%1/").arg(&c - cases) + QString::fromUtf8(c.name)});
        QVariantList separators;
        for (const QString& s : c.separators)
            separators.append(s);
        const auto criteria = [&](int code) {
            // The separators are given twice, joined into one text and as a list. The string value
            // is false here, as this rule compares with no text.
            return on(kName, {{kWhichItemKey, code}, {kStringKey, false}, {kWhichItem2Key, c.place},
                              {kSeparatorKey, c.separators.join(QString())}, {kArraySeparatorsKey, separators}});
        };
        EXPECT_EQ(matches(criteria(kNameEndsWithNumber), *item), c.endsWithNumber);
        // The negative rule must be the exact opposite in every row. That includes place 0, where
        // "ends with a number" fails and "does not end with a number" therefore passes.
        EXPECT_EQ(matches(criteria(kNameDoesNotEndWithNumber), *item), !c.endsWithNumber);
    }
}

// A date criterion names a whole day, so the time of day must not count. The item modified at
// 23:59 on 17 May "is" that day and is neither before nor after it.
TEST(SmartBasketItemMatch, DatesCompareCalendarDays)
{
    const QDate day(2024, 5, 17);
    FoundItemFixture fixture;
    // Modified at 23:59 and created at 00:01 of the same day, the two ends of the day, so a
    // comparison by seconds instead of days would show up in the cases below.
    auto lateThatDay = fixture.make({QStringLiteral("late.txt"), 0, 0, macTime(day, 23, 59), macTime(day, 0, 1)});
    auto dayBefore = fixture.make({QStringLiteral("before.txt"), 0, 0, macTime(day.addDays(-1), 12), 0});
    // This value is 255 seconds short of the largest 32-bit Mac time and falls in February 2040.
    // The item after it has time 0, the start of 1904, which counts as a real date here and not as
    // a missing one.
    auto lastMacDay = fixture.make({QStringLiteral("last.txt"), 0, 0, 0xFFFFFF00u, 0});
    auto firstMacDay = fixture.make({QStringLiteral("first.txt"), 0, 0, 0u, 0});
    // Without a second date the between value is false rather than an empty text; the default
    // QDate is invalid and selects that branch.
    const auto modified = [](int code, const QDate& date, const QDate& between = {}) {
        return on(kModified, {{kWhichItemKey, code}, {kDateKey, dateText(date)},
                              {kBetweenDateKey, between.isValid() ? QVariant(dateText(between)) : QVariant(false)}});
    };
    struct Case {
        const char* what;
        QVariantMap criteria;
        QVSVFoundItemPtr item;
        bool passes;
    };
    // Today and yesterday carry their day in the criterion, so these rows don't depend on the day
    // the test runs. The last rows guard against squeezing a day into 32 bits: 2050 cut down to
    // the last Mac day would wrongly equal lastMacDay, and 1890 and 1895 both raised to 0 would
    // wrongly enclose firstMacDay.
    const Case cases[] = {
        {"is", modified(kDateIs, day), lateThatDay, true},
        {"before", modified(kDateBefore, day), lateThatDay, false},
        {"after", modified(kDateAfter, day), lateThatDay, false},
        {"before the next day", modified(kDateBefore, day.addDays(1)), lateThatDay, true},
        {"is not", modified(kDateIsNot, day), dayBefore, true},
        {"today as stored", modified(kDateToday, day), lateThatDay, true},
        {"yesterday as stored", modified(kDateYesterday, day.addDays(-1)), dayBefore, true},
        {"between includes the first day", modified(kDateBetween, day.addDays(-1), day), dayBefore, true},
        {"between includes the last day", modified(kDateBetween, day.addDays(-1), day), lateThatDay, true},
        {"not between rejects an end day", modified(kDateNotBetween, day.addDays(-1), day), lateThatDay, false},
        {"not between takes a day outside", modified(kDateNotBetween, day, day.addDays(3)), dayBefore, true},
        // Days beyond the range of 32-bit Mac times are days like any other.
        {"is a day after 2040", modified(kDateIs, QDate(2050, 1, 1)), lastMacDay, false},
        {"before a day after 2040", modified(kDateBefore, QDate(2045, 1, 1)), lastMacDay, true},
        {"is not a day after 2040", modified(kDateIsNot, QDate(2050, 1, 1)), lastMacDay, true},
        {"between two days before 1904", modified(kDateBetween, QDate(1890, 1, 1), QDate(1895, 1, 1)), firstMacDay,
         false},
        {"after a day before 1904", modified(kDateAfter, QDate(1850, 6, 1)), firstMacDay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matches(c.criteria, *c.item), c.passes);
    }
    // Date created reads its own date; a text that names no day takes nothing, "is not" included.
    EXPECT_TRUE(matches(on(kCreated, {{kWhichItemKey, kDateIs}, {kDateKey, dateText(day)}}), *lateThatDay));
    EXPECT_FALSE(matches(on(kCreated, {{kWhichItemKey, kDateIsNot}, {kDateKey, QStringLiteral("gibberish")}}),
                         *lateThatDay));
}

// Checks the criteria that read sizes, type and creator codes, extensions, Finder flags and kinds.
// Most files have a size of 150 or less and differ in one property, so that each row depends on
// the property it names.
TEST(SmartBasketItemMatch, SizesCodesFoldersAndKinds)
{
    FoundItemFixture fixture;
    // The table is keyed by native path. The package's own spec has size 0, so the row that
    // expects it to be 150 can pass only through this entry.
    fixture.services.folderSizes.insert(fixture.nativePath(QStringLiteral("Tool.app")), 150);
    auto small = fixture.make({QStringLiteral("small.jpg"), 0, 100});
    auto large = fixture.make({QStringLiteral("large.png"), 0, 200});
    auto larger = fixture.make({QStringLiteral("larger.png"), 0, 201});
    // The values follow the field order of ItemSpec: path, group, size, the two dates, label,
    // present, isDirectory, isPackage, type, creator, finderFlags. A field inserted in the middle
    // of that struct would shift the values in this test.
    auto typed = fixture.make({QStringLiteral("a.png"), 0, 150, 0, 0, 0, true, false, false, pl::fourCharCode("XXXX")});
    auto typedNoExtension =
        fixture.make({QStringLiteral("noext"), 0, 150, 0, 0, 0, true, false, false, pl::fourCharCode("XXXX")});
    auto otherJpg = fixture.make({QStringLiteral("b.jpg"), 0, 150, 0, 0, 0, true, false, false, pl::fourCharCode("JPEG")});
    auto otherPng = fixture.make({QStringLiteral("c.png"), 0, 150, 0, 0, 0, true, false, false, pl::fourCharCode("PNGf")});
    auto upperJpg = fixture.make({QStringLiteral("d.JPG"), 0, 150});
    auto folder = fixture.make({QStringLiteral("Folder"), 0, 0, 0, 0, 0, true, true});
    // Both directory flags are needed. The fixture looks at isDirectory alone when it creates the
    // entry on disk, so isPackage by itself would leave a plain file there.
    auto package = fixture.make({QStringLiteral("Tool.app"), 0, 0, 0, 0, 0, true, true, true});
    // An ordinary file on disk; the alias flag 0x8000 in its Finder flags is what makes it an
    // alias for the kind criterion.
    auto alias = fixture.make({QStringLiteral("link"), 0, 10, 0, 0, 0, true, false, false, 0, 0, 0x8000});
    auto font = fixture.make({QStringLiteral("Face.ttf"), 0, 10});
    auto labelled = fixture.make({QStringLiteral("red.txt"), 0, 10, 0, 0, 0, true, false, false, 0, 0, 0x0C});

    // The scale of 1 leaves the numbers as they are, so a criterion of 100 is compared with a size
    // of 100.
    const auto size = [](int code, int value, int between = 0) {
        return on(kSize, {{kWhichItemKey, code}, {kSizeKey, value}, {kBeetweenSizeKey, between}, {kSizeScaleKey, 1}});
    };
    const auto kind = [](int code, int which) { return on(kKind, {{kWhichItemKey, code}, {kWhichItem2Key, which}}); };
    // Type and extension are the one pair here that is joined by "or". A file of type XXXX passes
    // although it ends in png, and b.jpg passes although its type is JPEG. The item without an
    // extension fails even though its type fits.
    const QVariantMap typeOrExtension = sbtest::merged({
        on(kType, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("'XXXX'")}}),
        on(kExtension, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("\"jpg\"")}}),
    });
    struct Case {
        const char* what;
        QVariantMap criteria;
        QVSVFoundItemPtr item;
        bool passes;
    };
    // Between includes both ends, so 100 and 200 pass and 201 fails, while less and greater are
    // strict: 100 is not less than 100. A plain folder fails "less than 1000" although its spec
    // has size 0. Packages are directories too, but the kind rules keep them apart from folders.
    // Extensions are case-sensitive, unlike the text operators, so d.JPG is not "jpg".
    const Case cases[] = {
        {"between includes 100", size(kSizeBetween, 100, 200), small, true},
        {"between includes 200", size(kSizeBetween, 100, 200), large, true},
        {"between stops at 200", size(kSizeBetween, 100, 200), larger, false},
        {"not between", size(kSizeNotBetween, 100, 200), larger, true},
        {"less", size(kSizeLess, 100), small, false},
        {"greater", size(kSizeGreater, 200), larger, true},
        {"a plain folder fails any size rule", size(kSizeLess, 1000), folder, false},
        {"a package is measured and goes on", size(kSizeIs, 150), package, true},
        {"type or extension: the type", typeOrExtension, typed, true},
        {"type or extension: the extension", typeOrExtension, otherJpg, true},
        {"type or extension: neither", typeOrExtension, otherPng, false},
        {"type or extension: no extension", typeOrExtension, typedNoExtension, false},
        {"extension is not takes no item without one",
         on(kExtension, {{kWhichItemKey, 2}, {kStringKey, QStringLiteral("\"jpg\"")}}), typedNoExtension, false},
        {"extensions compare exactly", on(kExtension, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("\"jpg\"")}}),
         upperJpg, false},
        {"extension is not excludes folders", on(kExtension, {{kWhichItemKey, 2}, {kStringKey, QStringLiteral("\"x\"")}}),
         folder, false},
        {"creator is", on(kCreator, {{kWhichItemKey, 1}, {kStringKey, QStringLiteral("'ABCD'")}}), small, false},
        {"kind is folder rejects packages", kind(1, kKindFolder), package, false},
        {"kind is folder takes plain folders", kind(1, kKindFolder), folder, true},
        {"kind is not folder takes packages", kind(2, kKindFolder), package, true},
        {"kind is not folder rejects folders", kind(2, kKindFolder), folder, false},
        {"kind application by extension", kind(1, kKindApplication), package, true},
        {"kind alias", kind(1, kKindAlias), alias, true},
        {"kind is not alias", kind(2, kKindAlias), alias, false},
        {"kind document", kind(1, kKindDocument), small, true},
        {"an alias is no document", kind(1, kKindDocument), alias, false},
        {"kind font", kind(1, kKindFont), font, true},
        {"Finder label is", on(kLabel, {{kWhichItemKey, 1}, {kWhichItem2Key, 0x0C}}), labelled, true},
        {"Finder label is not", on(kLabel, {{kWhichItemKey, 2}, {kWhichItem2Key, 0x0C}}), labelled, false},
        {"no criterion takes a folder", {}, folder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matches(c.criteria, *c.item), c.passes);
    }
}

// The sixth value of the spec is the location label, and -1 stands for an item without one. Code 1
// takes items whose label is in the list, code 2 those whose label is not. In the last check the
// item has label 1 and the list holds only 5, so it passes just because a group rule is present.
TEST(SmartBasketItemMatch, LocationLabels)
{
    FoundItemFixture fixture;
    auto unlabelled = fixture.make({QStringLiteral("u.txt"), 0, 1, 0, 0, -1});
    auto second = fixture.make({QStringLiteral("s.txt"), 0, 1, 0, 0, 1});
    const auto label = [](int code, QVariantList labels) {
        return on(kSorvaneLabel, {{kWhichItemKey, code}, {kWhichItemsKey, labels}});
    };
    EXPECT_FALSE(matches(label(1, {0, 1, 2}), *unlabelled));
    EXPECT_TRUE(matches(label(2, {0, 1, 2}), *unlabelled));
    // An unlabelled item can be asked for explicitly by listing -1; otherwise it counts as outside
    // every list of locations.
    EXPECT_TRUE(matches(label(1, {-1}), *unlabelled));
    EXPECT_TRUE(matches(label(1, {1}), *second));
    EXPECT_FALSE(matches(label(2, {1}), *second));
    // With a group rule the label is tested per group, not here.
    EXPECT_TRUE(matches(sbtest::merged({label(1, {5}), sbtest::reportGroup(0)}), *second));
}

// Read and write are exact here: "read" takes a file the owner can read but not write, and "write"
// the reverse. "Read and write" is wider and passes when either bit is set.
TEST(SmartBasketItemMatch, PermissionsOfTheOwner)
{
    struct Case {
        QFileDevice::Permissions owner;
        bool readWrite, read, write, noAccess;
    };
    using P = QFileDevice;
    // The last row is the least obvious one. A file with only the execute bit passes none of the
    // four rules: it can be neither read nor written, yet it is not a file without access.
    const Case cases[] = {
        {P::ReadOwner, true, true, false, false},
        {P::ReadOwner | P::WriteOwner, true, false, false, false},
        {P::WriteOwner, true, false, true, false},
        {{}, false, false, false, true},
        {P::ExeOwner, false, false, false, false},
    };
    FoundItemFixture fixture;
    for (const Case& c : cases) {
        auto item = fixture.make({QStringLiteral("perm%1").arg(&c - cases)});
        // The group may read the file in every row. The row without owner bits must still count as
        // no access, which shows that the group's bits are left out.
        ASSERT_TRUE(QFile::setPermissions(fixture.nativePath(item->name()), c.owner | P::ReadGroup));
        const auto permission = [](int code) { return on(kPermissions, {{kWhichItemKey, code}}); };
        SCOPED_TRACE(int(c.owner));
        EXPECT_EQ(matches(permission(kPermReadWrite), *item), c.readWrite);
        EXPECT_EQ(matches(permission(kPermRead), *item), c.read);
        EXPECT_EQ(matches(permission(kPermWrite), *item), c.write);
        EXPECT_EQ(matches(permission(kPermNoAccess), *item), c.noAccess);
        // The test process created the file and so owns it; the ownership rules hold whatever the
        // permission bits are.
        EXPECT_TRUE(matches(permission(kPermOwnership), *item));
        EXPECT_FALSE(matches(permission(kPermNotOwnership), *item));
        // Gives the owner access again before the temporary folder is removed.
        QFile::setPermissions(fixture.nativePath(item->name()), P::ReadOwner | P::WriteOwner);
    }
    ItemSpec goneSpec{QStringLiteral("gone.txt")};
    goneSpec.present = false;
    auto gone = fixture.make(goneSpec);
    // A file that no longer exists has no permission bits to read and counts as no access, instead
    // of failing every permission rule.
    EXPECT_TRUE(matches(on(kPermissions, {{kWhichItemKey, kPermNoAccess}}), *gone));
}

// Works through itemMatchTag. An item needs song information to pass any of these criteria, and
// criteria given together must all hold.
TEST(SmartBasketItemMatchTag, SongTags)
{
    FoundItemFixture fixture;
    const auto song = [&fixture](const QString& name, int duration, const QString& year = QString(),
                                 const QString& genre = QStringLiteral("Rock"), int bitRate = 192) {
        ItemSpec spec{name};
        // SongSpec takes the genre before the year, the reverse of this lambda's parameters. Both
        // are strings, so swapping them would still compile.
        spec.song = SongSpec{QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"), genre, year,
                             duration, bitRate};
        return fixture.make(spec);
    };
    auto notSong = fixture.make({QStringLiteral("notes.txt")});
    const auto duration = [](int code, int seconds, int tolerance) {
        return on(kDuration, {{kWhichItemKey, code}, {kDurationKey, seconds}, {kToleranceKey, tolerance}});
    };
    // A negative rule must not let a file through merely because it has no genre: an empty text
    // does not contain "zz", yet the item has to fail.
    EXPECT_FALSE(tagMatches(on(kGenre, {{kWhichItemKey, kTextDoesNotContain}, {kStringKey, QStringLiteral("zz")}}),
                            *notSong));
    // With tolerance 2, a duration one second away from 180 passes and one two seconds away fails,
    // so 179 to 181 match. With tolerance 0 nothing matches, not even 180 itself.
    for (int seconds : {178, 179, 180, 181, 182}) {
        SCOPED_TRACE(seconds);
        auto item = song(QStringLiteral("d%1.mp3").arg(seconds), seconds);
        EXPECT_FALSE(tagMatches(duration(kNumberIs, 180, 0), *item));
        EXPECT_EQ(tagMatches(duration(kNumberIs, 180, 2), *item), seconds >= 179 && seconds <= 181);
    }
    // The tolerance widens the limit. Less than 180 with 5 reaches up to 185, so 184 passes.
    // Greater than 180 with 5 starts above 175, so 175 itself fails.
    EXPECT_TRUE(tagMatches(duration(kNumberLess, 180, 5), *song(QStringLiteral("l.mp3"), 184)));
    EXPECT_FALSE(tagMatches(duration(kNumberGreater, 180, 5), *song(QStringLiteral("g.mp3"), 175)));

    auto noYear = song(QStringLiteral("noyear.mp3"), 100);
    auto year1999 = song(QStringLiteral("y.mp3"), 100, QStringLiteral("1999-03"));
    // A song without a year fails every comparison. If the empty text were read as the number 0,
    // it would pass as earlier than 2000.
    for (int code : {kNumberIs, kNumberLess, kNumberGreater})
        EXPECT_FALSE(tagMatches(on(kYear, {{kWhichItemKey, code}, {kYearKey, 2000}}), *noYear));
    // The tag "1999-03" counts as the year 1999, so it is both less than 2000 and equal to 1999.
    EXPECT_TRUE(tagMatches(on(kYear, {{kWhichItemKey, kNumberLess}, {kYearKey, 2000}}), *year1999));
    EXPECT_TRUE(tagMatches(on(kYear, {{kWhichItemKey, kNumberIs}, {kYearKey, 1999}}), *year1999));

    // The bit rate criterion holds its number as text, unlike the year above. The song has the
    // default rate of 192, which is greater than 128.
    EXPECT_TRUE(tagMatches(on(kBitRate, {{kWhichItemKey, kNumberGreater}, {kBitRateKey, QStringLiteral("128")}}),
                           *year1999));
    const QVariantMap allTags = sbtest::merged({
        on(kSongName, {{kWhichItemKey, kTextIs}, {kStringKey, QStringLiteral("title")}}),
        on(kArtist, {{kWhichItemKey, kTextStartsWith}, {kStringKey, QStringLiteral("art")}}),
        on(kAlbum, {{kWhichItemKey, kTextEndsWith}, {kStringKey, QStringLiteral("BUM")}}),
        on(kGenre, {{kWhichItemKey, kTextIsNot}, {kStringKey, QStringLiteral("Pop")}}),
    });
    EXPECT_TRUE(tagMatches(allTags, *year1999));
    // This song differs from year1999 in genre and year, and the criteria do not look at the year.
    // The genre "pop" equals "Pop" when case is ignored, so "is not" fails, and that one failure
    // rejects the song although the other three criteria hold.
    EXPECT_FALSE(tagMatches(allTags, *song(QStringLiteral("pop.mp3"), 100, QString(), QStringLiteral("pop"))));
}

// Photo criteria go through matches, as names and sizes do. The items differ in which photo
// properties they have, since a missing property is treated differently from one criterion to the
// next.
TEST(SmartBasketCheckForExif, PhotoProperties)
{
    FoundItemFixture fixture;
    const auto photo = [&fixture](const QString& name, ExifSpec exif) {
        ItemSpec spec{name};
        spec.exif = exif;
        return fixture.make(spec);
    };
    const QDate day(2019, 8, 2);
    // The values follow ExifSpec: date taken, latitude, longitude, the two references, camera,
    // width, height. Items that leave out the last two have a width and height of 0, meaning no
    // known pixel size.
    auto at95 = photo(QStringLiteral("a.jpg"), {macTime(day, 14), 9.5, 0, QStringLiteral("N"), {}, {}, 1200, 900});
    auto at9 = photo(QStringLiteral("b.jpg"), {0, 9.0, 0, QStringLiteral("N"), {}, {}, 1200, 1100});
    auto at205 = photo(QStringLiteral("c.jpg"), {0, 20.5, 0, QStringLiteral("N"), {}, {}, 1600, 1600});
    auto at21 = photo(QStringLiteral("d.jpg"), {0, 21.0, 0, QStringLiteral("N"), {}, {}, 800, 1200});
    auto south = photo(QStringLiteral("e.jpg"), {0, 15.0, 0, QStringLiteral("S"), {}, QStringLiteral("Maker Co, Model X7")});
    auto noGps = photo(QStringLiteral("f.jpg"), {0, 0, 0, {}, {}, QStringLiteral("Model Only")});
    auto notImage = fixture.make({QStringLiteral("g.txt")});

    // Angles are whole degrees here, with minutes and seconds left at 0. The tolerance is switched
    // on only when it is above 0, so passing 0 tests the plain comparison.
    const auto latitude = [](int code, int degrees, int betweenDegrees, int toleranceDegrees, const QString& ref) {
        return on(kLatitude, {{kIsToleranceKey, toleranceDegrees > 0}, {kToleranceDegressValueKey, toleranceDegrees},
                              {kToleranceMinutesValueKey, 0}, {kToleranceSecondValueKey, 0.0},
                              {kLatitudeKeys.whichItem, code}, {kLatitudeKeys.degrees, degrees},
                              {kLatitudeKeys.minutes, 0}, {kLatitudeKeys.seconds, 0.0}, {kLatitudeKeys.ref, ref},
                              {kLatitudeKeys.betweenDegrees, betweenDegrees}, {kLatitudeKeys.betweenMinutes, 0},
                              {kLatitudeKeys.betweenSeconds, 0.0}});
    };
    // Width and height are separate criteria given the same operator, and both must pass. With a
    // limit of 1000, a photo of 1200 x 900 fails on its height and one of 1200 x 1100 passes.
    const auto pixels = [](int code, int width, int height) {
        return sbtest::merged({on(kPixelsWidth, {{kWhichItemKey, code}, {kWidthKey, width}}),
                               on(kPixelsHeight, {{kWhichItemKey, code}, {kHeightKey, height}})});
    };
    // A square photo counts as landscape, so portrait needs a height greater than the width. When
    // the sizes are unknown the orientation test passes, while a width test on the same photo
    // fails.
    const auto orientation = [](int code, int which) {
        return on(kOrientation, {{kWhichItemKey, code}, {kWhichItem2Key, which}});
    };
    // The camera text is split at its comma: "Maker Co, Model X7" has the make "Maker Co" and a
    // model ending in X7. Without a comma the whole text is the make and there is no model, so a
    // model test fails even when it asks for an empty text.
    const auto camera = [](const CriterionKeys& keys, int code, const QString& text) {
        return on(keys, {{kWhichItemKey, code}, {kStringKey, text}});
    };
    const QString n = QStringLiteral("N");
    struct Case {
        const char* what;
        QVariantMap criteria;
        QVSVFoundItemPtr item;
        bool passes;
    };
    // A tolerance of 1 widens 10 to 20 into 9 to 21 with both ends left out: 9.5 and 20.5 pass, 9
    // and 21 fail. The hemisphere letter must match exactly, including its case. Missing values
    // fail even negative rules: a photo with date taken 0 fails "is not", and one without a camera
    // fails "does not contain".
    const Case cases[] = {
        {"latitude is 45 without tolerance", latitude(kRangeIs, 45, 0, 0, n), at95, false},
        {"between 10 and 20 with 1: 9.5", latitude(kRangeBetween, 10, 20, 1, n), at95, true},
        {"between 10 and 20 with 1: 20.5", latitude(kRangeBetween, 10, 20, 1, n), at205, true},
        {"between 10 and 20 with 1: 9", latitude(kRangeBetween, 10, 20, 1, n), at9, false},
        {"between 10 and 20 with 1: 21", latitude(kRangeBetween, 10, 20, 1, n), at21, false},
        {"not between takes 21", latitude(kRangeNotBetween, 10, 20, 0, n), at21, true},
        {"reference N rejects S", latitude(kRangeLess, 90, 0, 0, n), south, false},
        {"reference N rejects no GPS", latitude(kRangeLess, 90, 0, 0, n), noGps, false},
        {"n is not N", latitude(kRangeLess, 90, 0, 0, QStringLiteral("n")), at95, false},
        {"1600 x 1600 is landscape", orientation(1, kOrientationLandscape), at205, true},
        {"800 x 1200 is portrait", orientation(1, kOrientationPortrait), at21, true},
        {"is not landscape", orientation(2, kOrientationLandscape), at21, true},
        {"no pixel sizes passes the orientation", orientation(1, kOrientationPortrait), noGps, true},
        {"no pixel sizes fails the width", pixels(kRangeGreater, 0, 0), noGps, false},
        {"one operator for both sides: 1200 x 900", pixels(kRangeGreater, 1000, 1000), at95, false},
        {"one operator for both sides: 1200 x 1100", pixels(kRangeGreater, 1000, 1000), at9, true},
        {"only a model: the make test sees it", camera(kCameraMake, kTextIs, QStringLiteral("model only")), noGps, true},
        {"only a model: the model test fails", camera(kCameraModel, kTextContains, QString()), noGps, false},
        {"model ends with X7", camera(kCameraModel, kTextEndsWith, QStringLiteral("X7")), south, true},
        {"make is maker co", camera(kCameraMake, kTextIs, QStringLiteral("maker co")), south, true},
        {"no camera fails the make", camera(kCameraMake, kTextDoesNotContain, QStringLiteral("z")), at95, false},
        {"date taken is", on(kDateTaken, {{kWhichItemKey, kDateIs}, {kDateKey, dateText(day)}}), at95, true},
        {"no date taken fails", on(kDateTaken, {{kWhichItemKey, kDateIsNot}, {kDateKey, dateText(day)}}), at9, false},
        {"a photo criterion rejects a file that is no image", orientation(2, kOrientationPortrait), notImage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matches(c.criteria, *c.item), c.passes);
    }
}

// A coordinate that is not a number passes instead of rejecting the photo, for "is" as well as for
// "not between". The arguments after the test are the coordinate, the two bounds and the
// tolerance. The last check uses an ordinary number, 12 against 10 with a tolerance of 1, to show
// that the function does reject a value that lies too far away.
TEST(SmartBasketMatching, CoordinatesThatAreNoNumberPass)
{
    const double nan = std::nan("");
    EXPECT_TRUE(sbmatch::coordinatePasses(sbmatch::RangeTest::is, nan, 10, 0, 1));
    EXPECT_TRUE(sbmatch::coordinatePasses(sbmatch::RangeTest::notBetween, nan, 10, 20, 0));
    EXPECT_FALSE(sbmatch::coordinatePasses(sbmatch::RangeTest::is, 12, 10, 0, 1));
}

}  // namespace
