// Smart baskets evaluated over found items made in the test: the rules per group, locations, libraries,
// song tags and photos, whatever the order of the items.
#include "smart_baskets/QVSVSmartBasketSearch.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include "core/ui_text/QVDateUtilities.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

using namespace sbcriteria;
using sbtest::ExifSpec;
using sbtest::FoundItemFixture;
using sbtest::ItemSpec;
using sbtest::SongSpec;
using sbtest::TestSearchDelegate;

namespace {

// Takes the flag key and the struct key of a criterion together, so a case cannot pair the flag of
// one criterion with the struct of another.
QVariantMap on(const CriterionKeys& keys, const QVariantMap& values)
{
    return sbtest::criterion(keys.flag, keys.structKey, values);
}

// Ten o'clock local time on a day of January 2020, as Mac time. Only the day differs between two
// values, so a higher day is always the newer date. The day must be from 1 to 31.
uint32_t dayTime(int day) { return QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(2020, 1, day), QTime(10, 0))); }

// A group number, not a size. No small group may use 3, because results are split into small and
// large by this number.
constexpr int kLargeGroup = 3;
// More than 65535, so counts and positions within the group do not fit in 16 bits.
constexpr int kLargeCount = 70000;
const QString kLargeName = QStringLiteral("large-3.bin");

// The found items of one duplicate search of three locations (labels 0, 1, 2).
class FoundItems {
public:
    FoundItems()
    {
        // After the path come the group, the size, the modified date, the created date and the
        // label of the location. Both copies of group 1 agree in size and dates, so the criteria
        // for extremes take neither of them.
        add({QStringLiteral("g1/a1.txt"), 1, 10, dayTime(1), dayTime(1), 0});
        add({QStringLiteral("g1/a2.txt"), 1, 10, dayTime(1), dayTime(1), 1});
        // Group 2 differs in each value: sizes 5, 5 and 9, modified on days 3, 2 and 1, created on
        // days 2, 2 and 5. The two equal sizes form the tier that separates "one of the tier" from
        // "the whole tier".
        add({QStringLiteral("g2/b1.txt"), 2, 5, dayTime(3), dayTime(2), 0});
        add({QStringLiteral("g2/b2.txt"), 2, 5, dayTime(2), dayTime(2), 1});
        add({QStringLiteral("g2/b3.txt"), 2, 9, dayTime(1), dayTime(5), 2});
        // The songs form group 4 with equal sizes and dates, so only genre, bit rate and library
        // membership tell them apart. The last argument sets both library flags at once.
        const auto song = [this](const QString& path, const QString& genre, int bitRate, bool inITunes) {
            ItemSpec spec{path, 4, 4000, dayTime(4), dayTime(4), 0};
            spec.song = SongSpec{QStringLiteral("Blue"), QStringLiteral("Band"), QStringLiteral("Live"), genre,
                                 QStringLiteral("2001"), 200, bitRate, inITunes, inITunes};
            add(spec);
        };
        song(QStringLiteral("music/s1.mp3"), QStringLiteral("Rock"), 128, true);
        song(QStringLiteral("music/s2.mp3"), QStringLiteral("Jazz"), 320, false);
        song(QStringLiteral("music/s3.mp3"), QStringLiteral("Rock"), 192, false);
        // The first photo is wider than high and lies at 45.5 degrees north. The second reuses the
        // spec with a new path, no position and the sides swapped, so the latitude case can take
        // only the first and the portrait case only the second.
        ItemSpec photo{QStringLiteral("photos/p1.jpg"), 5, 3000, dayTime(6), dayTime(6), 1};
        photo.exif = ExifSpec{dayTime(6), 45.5, 7.25, QStringLiteral("N"), QStringLiteral("E"),
                              QStringLiteral("Maker Co, Model X7"), 4000, 3000};
        add(photo);
        photo.relativePath = QStringLiteral("photos/p2.jpg");
        photo.exif = ExifSpec{dayTime(6), 0, 0, {}, {}, {}, 3000, 4000};
        add(photo);
        // A package measured only when asked: the biggest of its group.
        fixture.services.folderSizes.insert(fixture.nativePath(QStringLiteral("apps/Tool.app")), 900);
        // The spec gives size 0, and the 900 comes from the folder size registered above. Only a
        // measured package is bigger than the zip with its 500, otherwise the expected smallest
        // and biggest would change places.
        add({QStringLiteral("apps/Tool.app"), 6, 0, dayTime(7), dayTime(7), 0, true, true, true});
        add({QStringLiteral("apps/Tool.zip"), 6, 500, dayTime(7), dayTime(7), 1});
        // Locations: the folder "loc", its content at two depths, and a sibling whose path contains its name.
        add({QStringLiteral("loc/top.txt"), 7, 1, 0, 0, 0});
        add({QStringLiteral("loc/sub/mid.txt"), 7, 1, 0, 0, 1});
        add({QStringLiteral("loc/sub/deep/low.txt"), 8, 2, 0, 0, 0});
        // The path of "locx" begins with the letters of "loc", so a comparison that ignores the
        // slash would wrongly count this file as inside.
        add({QStringLiteral("locx/other.txt"), 8, 2, 0, 0, 2});
        // This item is itself a folder that location cases name, which shows whether a rule about
        // a folder also covers the folder.
        add({QStringLiteral("loc/sub"), 9, 0, 0, 0, 0, true, true});
        add({QStringLiteral("folders/dir"), 9, 0, 0, 0, 1, true, true});
        // A group whose first copy in path order is gone.
        ItemSpec gone{QStringLiteral("gone/e1.txt"), 10, 3, 0, 0, 0};
        gone.present = false;
        add(gone);
        // With e1.txt gone, the kept copy has to be e2.txt although it comes second in path order.
        add({QStringLiteral("gone/e2.txt"), 10, 3, 0, 0, 1});
        // A group whose one copy outside "copy" names is gone, and one whose outside copy is there.
        gone = ItemSpec{QStringLiteral("partial/orig-f.txt"), 11, 4, 0, 0, 0};
        gone.present = false;
        add(gone);
        add({QStringLiteral("partial/copy-f1.txt"), 11, 4, 0, 0, 1});
        add({QStringLiteral("partial/copy-f2.txt"), 11, 4, 0, 0, 2});
        // Group 12 is the counterpart of group 11. When "all but one" is narrowed to names with
        // "copy-", the present orig-h.txt is the one left out, so both copies are taken. In group
        // 11 the original is gone and cannot be the one that stays, so copy-f1.txt is held back
        // and only copy-f2.txt is taken.
        add({QStringLiteral("partial/orig-h.txt"), 12, 4, 0, 0, 0});
        add({QStringLiteral("partial/copy-h1.txt"), 12, 4, 0, 0, 1});
        add({QStringLiteral("partial/copy-h2.txt"), 12, 4, 0, 0, 2});
        const QVSVFoundItemList large = fixture.makeLargeGroup(kLargeGroup, kLargeCount, 77);
        items.insert(items.end(), large.begin(), large.end());
        // Comes after the last member is made and before the first evaluation, the order that the
        // other evaluation tests keep too.
        fixture.sealGroups();
        // The delegate's iTunes library holds the songs with both flags set, which is s1.mp3
        // alone. The playlist cases depend on this.
        for (const QVSVFoundItemPtr& item : items)
            if (item->isSyncSong() && item->isiTunesTrackID())
                delegate.iTunes.push_back(item);
    }

    // Gives the first item of that name, or a null pointer if there is none, so a name must be
    // spelled as it was added above.
    QVSVFoundItemPtr byName(const QString& name) const
    {
        for (const QVSVFoundItemPtr& item : items)
            if (item->name() == name)
                return item;
        return {};
    }
    // Names every item outside the large group, gone copies included. The list is sorted so that
    // it can be compared with the names of an Outcome directly.
    QStringList smallNames() const
    {
        QStringList names;
        for (const QVSVFoundItemPtr& item : items)
            if (item->groupCount() != kLargeGroup)
                names.append(item->name());
        names.sort();
        return names;
    }

    FoundItemFixture fixture;
    QVSVFoundItemList items;
    TestSearchDelegate delegate;

private:
    void add(const ItemSpec& spec) { items.push_back(fixture.make(spec)); }
};

// The pointer itself is made with new and never deleted, so nothing is destroyed during the exit
// of the program. The found items it holds are released earlier, by the cleanup below.
std::unique_ptr<FoundItems>& sharedFoundItems()
{
    static std::unique_ptr<FoundItems>& shared = *new std::unique_ptr<FoundItems>;
    return shared;
}

// Made once, on first use, for every evaluation test; removed with its files after the last test.
FoundItems& foundItems()
{
    std::unique_ptr<FoundItems>& shared = sharedFoundItems();
    if (!shared)
        shared = std::make_unique<FoundItems>();
    // Installed on every call and not just on creation, so the shared items get their own services
    // back even if others were installed since.
    QVSVFoundItemServices::install(&shared->fixture.services);
    return *shared;
}

// An environment is torn down once, after the last test, so the items last through all suites that
// share them.
class FoundItemsCleanup : public ::testing::Environment {
public:
    void TearDown() override { sharedFoundItems().reset(); }
};
// Defined only for the call that registers the environment, which has to happen before the tests
// run. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new FoundItemsCleanup);

// The result in two parts: the names outside the large group, sorted, and the count inside it.
struct Outcome {
    QStringList names;
    // Only the number counts here: 1 means one of the 70000 copies, whichever it is.
    int large = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Reduces a result to a form that does not depend on its order. Items are told apart by address,
// and one that comes twice fails the test at once but is still counted.
Outcome outcomeOf(const QVSVFoundItemList& result)
{
    Outcome outcome;
    std::set<const QVSVFoundItem*> seen;
    for (const QVSVFoundItemPtr& item : result) {
        EXPECT_TRUE(seen.insert(item.get()).second) << "an item came twice: " << item->name().toStdString();
        if (item->groupCount() == kLargeGroup)
            ++outcome.large;
        else
            outcome.names.append(item->name());
    }
    // Both sides of a comparison must be sorted: names() and smallNames() sort too, and without()
    // keeps the order it finds.
    outcome.names.sort();
    return outcome;
}

// Lets GoogleTest print the names and the count when two outcomes differ.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << outcome.names.join(QStringLiteral(", ")).toStdString() << " + " << outcome.large << " large";
}

// Works on its own copy of the names and keeps their order, so a sorted list stays sorted.
QStringList without(QStringList names, const QStringList& left)
{
    for (const QString& name : left)
        names.removeAll(name);
    return names;
}

struct BasketCase {
    const char* what;
    QVariantMap criteria;
    // A function and not a value, because the cases are listed before the shared items exist. It
    // is called inside the test, when "all items but these" can be worked out.
    std::function<Outcome(const FoundItems&)> expected;
    // The highest location label of the search, so 2 stands for the three labels 0, 1 and 2.
    int maxLabel = 2;
    bool isSameSearch = true;
};

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result.append(QString::fromUtf8(name));
    result.sort();
    return result;
}

// For results that are the same whatever the shared items are. The names are captured by value,
// since the returned function outlives this call.
std::function<Outcome(const FoundItems&)> just(QStringList small, int large = 0)
{
    return [small, large](const FoundItems&) { return Outcome{small, large}; };
}

// The first end is the smallest size and the lowest bit rate, but the newest date. The last
// argument asks for all items that share the extreme value instead of one of them.
QVariantMap extreme(const CriterionKeys& keys, int code, int which, bool multiple)
{
    return on(keys, {{kWhichItemKey, code}, {kWhichItem2Key, which}, {kMultipleReportKey, multiple}});
}

QVariantMap location(int code, const QString& path, bool subFolders)
{
    return on(kLocation, {{kWhichItemKey, code}, {kPathKey, path}, {kSearchSubFolderKey, subFolders}});
}

// Paths below the fixture's folder, written before the folder exists and resolved when a case runs.
const QString kRootMark = QStringLiteral("@root@");
// Gives for example "@root@/loc", which withRoot() later turns into a real path.
QString under(const char* relative) { return kRootMark + u'/' + QString::fromUtf8(relative); }

// Replaces the mark at the start of a string and goes down into lists and maps, because a path may
// lie inside a criterion's struct or in a list of paths. The text after the mark starts with a
// slash, so the root must come without one at its end. Other values are returned unchanged.
QVariant withRoot(const QVariant& value, const QString& root)
{
    // The type is checked first, because toString() would also turn a number into text.
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(kRootMark))
        return QString(root + value.toString().mid(kRootMark.size()));
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(withRoot(element, root));
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withRoot(it.value(), root);
        return map;
    }
    return value;
}

std::vector<BasketCase> basketCases()
{
    const QString loc = under("loc");
    // The kept copy is the first present one in path order, which explains names that look out of
    // place: mid.txt comes before top.txt because "loc/sub/mid.txt" sorts before "loc/top.txt",
    // and dir comes before sub. The choice is made among the items the other criteria leave, so
    // with label 1 group 1 gives a2.txt instead of a1.txt.
    return {
        {"an item of each duplicate group", sbtest::reportGroup(kReportAnItem),
         just(names({"a1.txt", "b1.txt", "s1.mp3", "p1.jpg", "Tool.app", "mid.txt", "low.txt", "dir", "e2.txt",
                     "copy-f1.txt", "copy-h1.txt"}),
              1)},
        {"all but one item of each duplicate group", sbtest::reportGroup(kReportAllButOne),
         [](const FoundItems& f) {
             // The exact remainder of the case above: the same eleven names are missing, one for
             // each small group, and one item of the large group. The gone copies e1.txt and
             // orig-f.txt are part of this result.
             return Outcome{without(f.smallNames(), names({"a1.txt", "b1.txt", "s1.mp3", "p1.jpg", "Tool.app",
                                                            "mid.txt", "low.txt", "dir", "e2.txt", "copy-f1.txt",
                                                            "copy-h1.txt"})),
                            kLargeCount - 1};
         }},
        {"all but one among the copies: the gone original keeps no copy",
         sbtest::merged({sbtest::reportGroup(kReportAllButOne),
                         on(kName, {{kWhichItemKey, kTextContains}, {kStringKey, QStringLiteral("copy-")}})}),
         just(names({"copy-f2.txt", "copy-h1.txt", "copy-h2.txt"}))},
        {"an item of each on a search for unique items", sbtest::reportGroup(kReportAnItem), just({}), 2, false},
        {"smallest, one of the tier", extreme(kSizeGroup, kExtremeIs, kExtremeFirst, false),
         just(names({"b1.txt", "Tool.zip"}))},
        {"smallest, the whole tier", extreme(kSizeGroup, kExtremeIs, kExtremeFirst, true),
         just(names({"b1.txt", "b2.txt", "Tool.zip"}))},
        {"not the smallest", extreme(kSizeGroup, kExtremeIsNot, kExtremeFirst, false),
         just(names({"b3.txt", "Tool.app"}))},
        {"the biggest is the measured package", extreme(kSizeGroup, kExtremeIs, kExtremeSecond, false),
         just(names({"b3.txt", "Tool.app"}))},
        {"newest modified", extreme(kDateModifiedGroup, kExtremeIs, kExtremeFirst, false), just(names({"b1.txt"}))},
        {"not the oldest created", extreme(kDateCreatedGroup, kExtremeIsNot, kExtremeSecond, false),
         just(names({"b3.txt"}))},
        {"highest bit rate", extreme(kBitRateGroup, kExtremeIs, kExtremeSecond, false), just(names({"s2.mp3"}))},
        {"not the lowest bit rate", extreme(kBitRateGroup, kExtremeIsNot, kExtremeFirst, false),
         just(names({"s2.mp3", "s3.mp3"}))},
        {"duplicate in all three locations",
         on(kDuplicateIn, {{kWhichItemKey, kMemberIs}, {kWhichItemsKey, QVariantList{kDupeInAllLocations}}}),
         just(names({"b1.txt", "b2.txt", "b3.txt", "orig-f.txt", "copy-f1.txt", "copy-f2.txt", "orig-h.txt",
                     "copy-h1.txt", "copy-h2.txt"}))},
        {"duplicate in one location only, with an item of each",
         sbtest::merged({sbtest::reportGroup(kReportAnItem),
                         on(kDuplicateIn,
                            {{kWhichItemKey, kMemberIs}, {kWhichItemsKey, QVariantList{kDupeInOneLocationOnly, 1}}})}),
         just(names({"s1.mp3", "p1.jpg"}), 1)},
        {"duplicate in location 2, not", on(kDuplicateIn, {{kWhichItemKey, kMemberIsNot}, {kWhichItemsKey, QVariantList{2}}}),
         [](const FoundItems& f) {
             // The criterion judges whole groups. Only b3.txt of group 2 has label 2, yet b1.txt
             // and b2.txt go with it. The same holds for groups 8, 11 and 12, while the large
             // group has no copy there and stays complete.
             return Outcome{without(f.smallNames(), names({"b1.txt", "b2.txt", "b3.txt", "low.txt", "other.txt",
                                                            "orig-f.txt", "copy-f1.txt", "copy-f2.txt", "orig-h.txt",
                                                            "copy-h1.txt", "copy-h2.txt"})),
                            kLargeCount};
         }},
        {"location label 1, then an item of each",
         sbtest::merged({sbtest::reportGroup(kReportAnItem),
                         on(kSorvaneLabel, {{kWhichItemKey, kMemberIs}, {kWhichItemsKey, QVariantList{1}}})}),
         just(names({"a2.txt", "b2.txt", "p1.jpg", "Tool.zip", "mid.txt", "dir", "e2.txt", "copy-f1.txt",
                     "copy-h1.txt"}))},
        {"inside loc, not below", location(kMemberIs, loc, false), just(names({"top.txt", "sub"}))},
        {"inside loc at any depth", location(kMemberIs, loc, true),
         just(names({"top.txt", "sub", "mid.txt", "low.txt"}))},
        {"outside loc", location(kMemberIsNot, loc, false),
         [](const FoundItems& f) { return Outcome{without(f.smallNames(), names({"top.txt", "sub"})), kLargeCount}; }},
        {"outside two folders: a folder itself stays",
         on(kLocation, {{kWhichItemKey, kMemberIsNot}, {kPathKey, QString()},
                        {kPathsKey, QVariantList{under("loc/sub"), under("locx")}},
                        {kSearchSubFolderKey, false}}),
         [](const FoundItems& f) {
             // The folder "sub" stays, as only what lies inside the listed folders is taken away.
             // With this list of paths low.txt goes too, although it lies one folder deeper and
             // subfolders are switched off. In the case before, with a single path, only the
             // direct content of loc goes.
             return Outcome{without(f.smallNames(), names({"mid.txt", "low.txt", "other.txt"})), kLargeCount};
         }},
        {"song tags with a location that leaves nothing",
         sbtest::merged({location(kMemberIs, under("nowhere"), true),
                         on(kGenre, {{kWhichItemKey, kTextIs}, {kStringKey, QStringLiteral("rock")}})}),
         just({})},
        {"genre is rock", on(kGenre, {{kWhichItemKey, kTextIs}, {kStringKey, QStringLiteral("rock")}}),
         just(names({"s1.mp3", "s3.mp3"}))},
        {"not in the iTunes library", on(kITunesLib, {{kWhichItemKey, kMemberIsNot}}), just(names({"s2.mp3", "s3.mp3"}))},
        {"in the iTunes library", on(kITunesLib, {{kWhichItemKey, kMemberIs}}), just(names({"s1.mp3"}))},
        {"photos taken north of 45",
         on(kLatitude, {{kIsToleranceKey, false}, {kLatitudeKeys.whichItem, kRangeGreater}, {kLatitudeKeys.degrees, 45},
                        {kLatitudeKeys.ref, QStringLiteral("N")}}),
         just(names({"p1.jpg"}))},
        {"portrait photos", on(kOrientation, {{kWhichItemKey, kMemberIs}, {kWhichItem2Key, kOrientationPortrait}}),
         just(names({"p2.jpg"}))},
        {"sizes above 3000 bytes, no folders", on(kSize, {{kWhichItemKey, kSizeGreater}, {kSizeKey, 3000}}),
         just(names({"s1.mp3", "s2.mp3", "s3.mp3"}))},
    };
}

// The parameter is an index into basketCases() and not a case, so registering the tests needs no
// found items.
class SmartBasketEvaluation : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SmartBasketEvaluation, TakesTheExpectedItemsInAnyOrder)
{
    // Must come first: it makes the folder and the items that the root path and the expected
    // outcome are taken from.
    FoundItems& f = foundItems();
    const BasketCase c = basketCases()[GetParam()];
    SCOPED_TRACE(c.what);
    // Locations are stored in the form the file paths of found items take.
    const QVariantMap criteria = withRoot(c.criteria, f.fixture.storedPath(QString()).chopped(1)).toMap();
    const Outcome expected = c.expected(f);
    // A copy, because the rounds reorder it and the shared items must stay as they are for the
    // other tests.
    QVSVFoundItemList items = f.items;
    // The seed follows the case index, so each case has its own shuffle and gets it again when it
    // is run alone.
    std::mt19937 random(unsigned(GetParam()) + 7);
    // The three rounds use the order in which the items were made, then its reverse, then a random
    // one.
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            std::reverse(items.begin(), items.end());
        if (round == 2)
            std::shuffle(items.begin(), items.end(), random);
        EXPECT_EQ(outcomeOf(sbtest::evaluate(items, criteria, &f.delegate, c.maxLabel, c.isSameSearch)), expected)
            << "round " << round;
    }
}

// The size is taken from the list itself, so a case added to basketCases() becomes a test without
// a change here. This runs while the tests are registered, before any of them starts.
INSTANTIATE_TEST_SUITE_P(Baskets, SmartBasketEvaluation, ::testing::Range<std::size_t>(0, basketCases().size()));

// For every group, whatever the order: "an item of each" takes exactly one copy that is still there,
// "all but one" every other member, and together they hold each member once.
TEST(SmartBasketEvaluationInvariant, AnItemOfEachAndAllButOnePartitionEveryGroup)
{
    FoundItems& f = foundItems();
    // The members are collected from the items themselves, so the check does not lean on what the
    // search believes a group to hold.
    std::map<int32_t, std::set<const QVSVFoundItem*>> members;
    for (const QVSVFoundItemPtr& item : f.items)
        members[item->groupCount()].insert(item.get());
    QVSVFoundItemList items = f.items;
    std::mt19937 random(2024);
    for (int round = 0; round < 4; ++round) {
        std::shuffle(items.begin(), items.end(), random);
        // Vectors and not sets, so that an item delivered twice is still visible in the size.
        std::map<int32_t, std::vector<const QVSVFoundItem*>> one, rest;
        for (const QVSVFoundItemPtr& item : sbtest::evaluate(items, sbtest::reportGroup(kReportAnItem)))
            one[item->groupCount()].push_back(item.get());
        for (const QVSVFoundItemPtr& item : sbtest::evaluate(items, sbtest::reportGroup(kReportAllButOne)))
            rest[item->groupCount()].push_back(item.get());
        for (const auto& [group, all] : members) {
            SCOPED_TRACE(group);
            // Stops the test on an empty group, because front() is used below.
            ASSERT_EQ(one[group].size(), 1u);
            EXPECT_NE(one[group].front()->presentRef().has_value(), false) << "the kept copy is gone";
            // Three checks make the partition: no member twice in the rest, the kept copy not
            // among the rest, and both together equal to the whole group. In the large group that
            // is 69999 and 1.
            std::set<const QVSVFoundItem*> together(rest[group].begin(), rest[group].end());
            EXPECT_EQ(together.size(), rest[group].size());
            EXPECT_FALSE(together.count(one[group].front()));
            together.insert(one[group].front());
            EXPECT_EQ(together, all);
        }
    }
}

TEST(SmartBasketEvaluationLists, PlaylistsStartTheSetAndLibrariesNarrowIt)
{
    FoundItems& f = foundItems();
    // Makes a criterion with a single playlist whose child list holds the named items. The check
    // value 1 marks the playlist as chosen.
    const auto playlist = [&f](int code, std::initializer_list<const char*> children) {
        QVariantList child;
        for (const char* name : children)
            child.append(QVariant::fromValue(f.byName(QString::fromUtf8(name))));
        const QVariantList libArray = {QVariantMap{{kLibEntryNameKey, QStringLiteral("Mix")},
                                                   {kLibEntryChildKey, child},
                                                   {kLibEntryCheckKey, 1}}};
        return on(kITunesIsIn, {{kWhichItemKey, code}, {kLibArrayKey, libArray}});
    };
    const auto library = [](int code) { return on(kITunesLib, {{kWhichItemKey, code}}); };
    struct Case {
        const char* what;
        QVariantMap criteria;
        QStringList expected;
    };
    // "Is not in" starts from the delegate's iTunes library and not from all items, so without
    // s2.mp3 it gives just s1.mp3. An empty playlist gives nothing in both directions, not the
    // whole library. In the last case a1.txt is in the playlist but is no song, and it does not
    // count as a song outside the library.
    const Case cases[] = {
        {"in the playlist", playlist(kMemberIs, {"s2.mp3", "s3.mp3"}), names({"s2.mp3", "s3.mp3"})},
        {"in no playlist: the library's other songs", playlist(kMemberIsNot, {"s2.mp3"}), names({"s1.mp3"})},
        {"an empty playlist takes nothing", playlist(kMemberIs, {}), {}},
        {"an empty playlist, is not in, takes nothing", playlist(kMemberIsNot, {}), {}},
        {"in the playlist and the library", sbtest::merged({playlist(kMemberIs, {"s1.mp3", "s2.mp3"}), library(kMemberIs)}),
         names({"s1.mp3"})},
        {"in the playlist, not in the library",
         sbtest::merged({playlist(kMemberIs, {"s1.mp3", "s2.mp3", "a1.txt"}), library(kMemberIsNot)}),
         names({"s2.mp3"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The large group must contribute nothing here, hence the 0 for every case.
        EXPECT_EQ(outcomeOf(sbtest::evaluate(f.items, c.criteria, &f.delegate, 2)), (Outcome{c.expected, 0}));
    }
}

TEST(SmartBasketEvaluationBaskets, LeftOutBasketsAreTakenUnderTheWindowsLock)
{
    FoundItemFixture fixture;
    QVSVFoundItemList group;
    for (int i = 0; i < 4; ++i)
        group.push_back(fixture.make({QStringLiteral("c%1.txt").arg(i), 1, 10}));
    // These two form a second group. In path order kept.txt comes first, so it is the copy that
    // stays and loose.txt is the one taken.
    auto loose = fixture.make({QStringLiteral("loose.txt"), 2, 10});
    auto kept = fixture.make({QStringLiteral("kept.txt"), 2, 10});
    fixture.sealGroups();
    // Three baskets for three situations: "manual" holds an item, "smart" is a user basket that
    // stays empty, and "other" holds an item but is not among the delegate's user baskets.
    sbtest::TestBasket manual, smart, other;
    group[2]->addBasket(&manual);
    kept->addBasket(&other);
    TestSearchDelegate delegate;
    // Because "other" is missing from this list, "any user basket" does not touch kept.txt.
    delegate.userBaskets = {&manual, &smart};
    QVSVFoundItemList items = group;
    items.push_back(loose);
    items.push_back(kept);

    // "All but one" on a group of four whose one member lies in a left-out basket: the three others.
    const QVariantMap allButOne = sbtest::merged(
        {sbtest::reportGroup(kReportAllButOne), {{kBasketArrayKey, QVariantList{kAnyUserBasketNumber}}}});
    const QStringList chosen = sbtest::namesOf(sbtest::evaluate(items, allButOne, &delegate));
    // The left-out c2.txt counts as the one copy that stays, so the other three are all taken. Had
    // the kept copy been chosen among the remaining three, only two of them would appear.
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("c0.txt"), QStringLiteral("c1.txt"), QStringLiteral("c3.txt"),
                                   QStringLiteral("loose.txt")}));
    // The value is set only if a snapshot took place, so this check comes before the dereference.
    // False then means that the lock was held while the baskets were read.
    ASSERT_TRUE(delegate.lockWasFreeDuringSnapshot.has_value());
    EXPECT_FALSE(*delegate.lockWasFreeDuringSnapshot);

    // Without a group rule: every item of a non-empty user basket goes, an item in no basket stays.
    const QStringList left = sbtest::namesOf(
        sbtest::evaluate(items, {{kBasketArrayKey, QVariantList{kAnyUserBasketNumber}}}, &delegate));
    EXPECT_EQ(left, (QStringList{QStringLiteral("c0.txt"), QStringLiteral("c1.txt"), QStringLiteral("c3.txt"),
                                 QStringLiteral("kept.txt"), QStringLiteral("loose.txt")}));
    // The stored form of "any basket" means the same.
    EXPECT_EQ(sbtest::namesOf(sbtest::evaluate(items, {{kBasketArrayKey, QVariantList{kAllBasketsStoredValue}}}, &delegate)),
              left);
    // Chosen basket objects.
    const QStringList byObject = sbtest::namesOf(sbtest::evaluate(
        items, {{kBasketArrayKey, QVariantList{QVariant::fromValue<QVSVItemBasket*>(&other)}}}, &delegate));
    // Naming a basket object leaves out that basket alone, even one the delegate does not list:
    // kept.txt goes, and c2.txt stays although it lies in a user basket.
    EXPECT_FALSE(byObject.contains(QStringLiteral("kept.txt")));
    EXPECT_TRUE(byObject.contains(QStringLiteral("c2.txt")));
}

TEST(SmartBasketEvaluationBaskets, BasketThreadsAddingBasketsDoNotDisturbAnEvaluation)
{
    FoundItemFixture fixture;
    QVSVFoundItemList items;
    // 200 groups of three give 400 items for "all but one", the number each round below expects.
    for (int group = 1; group <= 200; ++group)
        for (int member = 0; member < 3; ++member)
            items.push_back(fixture.make({QStringLiteral("t/%1-%2.txt").arg(group).arg(member), group, 10}));
    fixture.sealGroups();
    TestSearchDelegate delegate;
    // Stays empty, so no item is left out and the expected number does not depend on what the
    // threads do.
    sbtest::TestBasket leftOut;
    delegate.userBaskets = {&leftOut};
    std::atomic<bool> stop{false};
    // Created at its full size, because the threads keep references to the elements and a growing
    // vector would move them.
    std::vector<sbtest::TestBasket> others(4);
    std::vector<std::thread> fillers;
    for (sbtest::TestBasket& basket : others)
        fillers.emplace_back([&] {
            while (!stop) {
                for (const QVSVFoundItemPtr& item : items) {
                    // Adding and removing share one hold of the lock. Whoever takes the lock next
                    // finds the item's baskets as they were, without the passing one.
                    std::lock_guard guard(delegate.basketsLock());
                    item->addBasket(&basket);
                    item->removeBasket(&basket);
                }
            }
        });
    const QVariantMap criteria = sbtest::merged(
        {sbtest::reportGroup(kReportAllButOne), {{kBasketArrayKey, QVariantList{kAnyUserBasketNumber}}}});
    // EXPECT and not ASSERT: leaving the test here would destroy threads that are still running,
    // which ends the program.
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(sbtest::evaluate(items, criteria, &delegate).size(), 400u);
    // Has to be set before the joins, since the threads loop until they see it.
    stop = true;
    for (std::thread& filler : fillers)
        filler.join();
}

}  // namespace

// A pair one of whose copies has left the window is a group of one: no group rule takes its survivor,
// while the group of three that lost one copy still gives one kept and one other.
TEST(SmartBasketEvaluationGroups, AGroupWhoseOtherCopiesLeftIsNoLongerADuplicateGroup)
{
    sbtest::FoundItemFixture f;
    QVSVFoundItemList items;
    for (const char* name : {"p1.bin", "p2.bin"})
        items.push_back(f.make({QString::fromLatin1(name), 1, 10}));
    for (const char* name : {"t1.bin", "t2.bin", "t3.bin"})
        items.push_back(f.make({QString::fromLatin1(name), 2, 20}));
    // The groups are sealed while complete, so the removals below act on a pair and a group of
    // three that already exist.
    f.sealGroups();
    items[0]->itemWillRemoveWithFlag();  // p1 left: p2 is the last copy
    items[2]->itemWillRemoveWithFlag();  // t1 left
    // The search gets only the items still in the window: p2.bin alone from group 1, and t2.bin
    // and t3.bin from group 2.
    QVSVFoundItemList left;
    for (const QVSVFoundItemPtr& item : items)
        if (!item->isRemoved())
            left.push_back(item);
    const QStringList one = sbtest::namesOf(sbtest::evaluate(left, sbtest::reportGroup(kReportAnItem)));
    const QStringList rest = sbtest::namesOf(sbtest::evaluate(left, sbtest::reportGroup(kReportAllButOne)));
    // One item in each result, not two, since the pair adds nothing to either of them.
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(rest.size(), 1);
    EXPECT_FALSE(one.contains("p2.bin"));
    EXPECT_FALSE(rest.contains("p2.bin")) << "the last copy of the pair is never among the copies to remove";
    // The union holds two names and each result just one, so t2.bin and t3.bin are split between
    // the results. Which of them is kept is left open.
    EXPECT_EQ(QSet<QString>(one.begin(), one.end()) + QSet<QString>(rest.begin(), rest.end()),
              QSet<QString>({"t2.bin", "t3.bin"}));
}
