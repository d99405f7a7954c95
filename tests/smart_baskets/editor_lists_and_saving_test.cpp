/*
 * Checks the data behind the basket editor without any window: the lists of playlists and
 * mailboxes, the stored form of the criteria, the ids of new baskets and the correction of typed
 * photo fields. The list tests build a list from library data and found items, then tick entries
 * in that same list and read the ticks back. The saving tests work on a map of baskets by name,
 * which a save changes in place, so the order of the saves matters. Ids tie the two halves
 * together: found items are dropped on saving, and a saved choice finds its entry again by id.
 */
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketLibraryLists.h"
#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/SmartBasketSaving.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sbcriteria;
using namespace sbtest;

namespace {

// The placeholders are filled in order with the name, the number of found items and the number of
// all items, as in "Library all 3/4". The first text is for the library entry, the second for the
// others, and the third names the library entry of the mail list.
const library_lists::EntryTexts kTexts{QStringLiteral("%@ all %@/%@"), QStringLiteral("%@ %@/%@"),
                                       QStringLiteral("Messages")};
const library_lists::StopRequested kNeverStop = [] { return false; };

QStringList namesOfEntries(const QVariantList& list)
{
    QStringList names;
    for (const QVariant& e : library_lists::entriesOf(list))
        names.append(e.toMap().value(kLibEntryNameKey).toString());
    return names;
}

// Gives the ticks in list order, so one comparison shows both what was ticked and what was
// unticked by it.
QList<int> checksOf(const QVariantList& list)
{
    QList<int> checks;
    for (const QVariant& e : library_lists::entriesOf(list))
        checks.append(e.toMap().value(kLibEntryCheckKey).toInt());
    return checks;
}

// Builds a playlist in the form of the iTunes library data, where each track is a small map of its
// own. The extra values go in last and so replace a basic value that has the same key.
QVariantMap playlist(const QString& name, int id, const QList<int>& tracks, const QVariantMap& extra = {})
{
    QVariantList items;
    for (int track : tracks)
        items.append(QVariantMap{{"Track ID", track}});
    QVariantMap p{{"Name", name}, {"Playlist ID", id}, {"Playlist Items", items}};
    p.insert(extra);
    return p;
}

class LibraryListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            songs.push_back(fixture.make({.relativePath = QStringLiteral("song%1.mp3").arg(i),
                                          .song = SongSpec{.isSyncSong = true, .isiTunesTrackID = true}}));
    }
    // The track ids are asked from the songs and not written down, so a playlist made with them
    // refers to the very songs of this test. The index must be 0, 1 or 2.
    int trackOf(int i) const { return songs[size_t(i)]->trackID().toInt(); }

    // Declared before the songs, so it is destroyed after them.
    FoundItemFixture fixture;
    QVSVFoundItemList songs;
};

}  // namespace

TEST_F(LibraryListsTest, ITunesListsTheLibraryThenThePlaylistsHoldingFoundSongsAndNeverSmartOnes)
{
    // The ids 99, 55 and 77 stand for tracks without a found song. The library thus counts 3 of 4
    // and "Road" 1 of 2. "Empty" has no found song and drops out, while "Smart" drops out although
    // it holds one.
    const QVariantList playlists{
        playlist("Library", 1, {trackOf(0), trackOf(1), trackOf(2), 99}, {{"Distinguished Kind", 4}, {"Master", true}}),
        playlist("Road", 2, {trackOf(0), 55}),
        playlist("Smart", 3, {trackOf(1)}, {{"Smart Info", QByteArray("x")}}),
        playlist("Empty", 4, {77}),
        playlist("Home", 5, {trackOf(1), trackOf(2)}),
    };
    const std::optional<QVariantList> list = library_lists::iTunesPlaylistsList(playlists, songs, kTexts, kNeverStop);
    ASSERT_TRUE(list);
    EXPECT_EQ(namesOfEntries(*list), (QStringList{"Library all 3/4", "Road 1/2", "Home 2/2"}));
    // A new list starts with the library entry ticked and the playlists unticked.
    EXPECT_EQ(checksOf(*list), (QList<int>{1, 0, 0}));
    const QVariantList entries = library_lists::entriesOf(*list);
    // The child value holds the found items themselves, so track 55 leaves no trace in it.
    EXPECT_EQ(entries[1].toMap().value(kLibEntryChildKey).value<QVSVFoundItemList>(), QVSVFoundItemList{songs[0]});
    EXPECT_EQ(entries[2].toMap().value(kLibEntryIdKey).toInt(), 5);

    // No found song, no data, or a stop: no list.
    EXPECT_FALSE(library_lists::iTunesPlaylistsList(playlists, {}, kTexts, kNeverStop));
    EXPECT_FALSE(library_lists::iTunesPlaylistsList(std::nullopt, songs, kTexts, kNeverStop));
    EXPECT_FALSE(library_lists::iTunesPlaylistsList(playlists, songs, kTexts, [] { return true; }));
}

TEST_F(LibraryListsTest, TickingAndTheChosenEntriesFollowTheLibraryEntryRules)
{
    QVariantList list = *library_lists::iTunesPlaylistsList(
        QVariantList{playlist("Library", 1, {trackOf(0), trackOf(1)}, {{"Distinguished Kind", 4}}),
                     playlist("A", 2, {trackOf(0)}), playlist("B", 3, {trackOf(1)})},
        songs, kTexts, kNeverStop);
    // The library entry ticked first stands for the whole library, unless the row excludes.
    EXPECT_EQ(sb_rows::checkedLibraryEntries(list, false).size(), 1);
    EXPECT_TRUE(sb_rows::checkedLibraryEntries(list, true).isEmpty());

    // The index counts entries from 0, the library entry included, so 1 is playlist "A".
    library_lists::toggleEntry(list, 1);
    EXPECT_EQ(checksOf(list), (QList<int>{0, 1, 0})) << "a playlist unticks the library entry";
    // Playlists add up: ticking "B" keeps "A", and the ticks become 0, 1, 1. Both are then
    // returned in list order, also for a row that excludes.
    library_lists::toggleEntry(list, 2);
    const QVariantList chosen = sb_rows::checkedLibraryEntries(list, true);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1].toMap().value(kLibEntryIdKey).toInt(), 3);
    library_lists::toggleEntry(list, 0);
    EXPECT_EQ(checksOf(list), (QList<int>{1, 0, 0})) << "the library entry unticks the playlists";

    // Saved choices come back by id; a saved library entry ticks the library entry alone.
    library_lists::chooseAppItems(list, {QVariantMap{{kLibEntryIdKey, 3}}, QVariantMap{{kLibEntryIdKey, 9}}});
    // Id 9 belongs to no entry and is passed over. Id 3 is playlist "B", and the library tick set
    // just before is gone.
    EXPECT_EQ(checksOf(list), (QList<int>{0, 0, 1}));
    // The library entry is recognized by its flag, so this saved choice needs no id.
    library_lists::chooseAppItems(list, {QVariantMap{{kLibEntryIsMainLibraryKey, true}}});
    EXPECT_EQ(checksOf(list).first(), 1);
}

TEST_F(LibraryListsTest, MailEntriesAreNamedByAccountAndOutermostMailboxAfterTheirSubFolders)
{
    QTemporaryDir home;
    // Creates an empty message file. The folders must be made first, because opening a QFile does
    // not create them.
    const auto message = [&](const QString& relative) {
        const QString path = home.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    };
    // Three messages in two mailboxes, of which only 11 is found. INBOX therefore shows 1/2 and
    // the whole library 1/3, and Trips gets no entry because nothing in it was found.
    message("Work/INBOX.mbox/Messages/11.emlx");
    message("Work/INBOX.mbox/Messages/12.emlx");
    message("Local/Mailboxes/Trips.mbox/Messages/21.emlx");
    // The found message's record names its file.
    QVSVFoundItemList mails{fixture.make({.relativePath = "11.emlx", .isMail = true, .libraryInfo = QVariantMap{{"mailId", 11}}})};
    const QVariantList accounts{
        QVariantMap{{"AccountPath", QString(home.path() + "/Work")}, {"AccountName", "Office"}, {"AccountType", "IMAPAccount"}},
        QVariantMap{{"AccountPath", QString(home.path() + "/Local")}, {"AccountType", "LocalAccount"}}};
    const std::optional<QVariantList> list = library_lists::mailMailboxesList(accounts, {}, mails, kTexts, kNeverStop);
    ASSERT_TRUE(list);
    EXPECT_EQ(namesOfEntries(*list), (QStringList{"Messages all 1/3", "Office -> INBOX 1/2"}));
    // A mailbox is identified by the path of its message folder, where a playlist has a number.
    EXPECT_EQ(library_lists::entriesOf(*list)[1].toMap().value(kLibEntryIdKey).toString(),
              home.path() + "/Work/INBOX.mbox/Messages");
}

TEST(EditorSaving, TheStoredFormLeavesOutManualBasketsAndFoundItems)
{
    QStringList manual;
    using Choice = sb_saving::LeftOutChoice;
    // Basket 7 is stored by its id. The choice whose two flags are both false is not stored, and
    // its name goes to the list of manual baskets instead.
    EXPECT_EQ(sb_saving::savedBasketArray({Choice{false, true, 7, "s"}, Choice{false, false, 1000001, "Mine"}}, &manual),
              QVariantList{7});
    EXPECT_EQ(manual, QStringList{"Mine"});
    // The first flag means all baskets and is stored as "ALL". The list for the manual names may
    // be null.
    EXPECT_EQ(sb_saving::savedBasketArray({Choice{false, false, 1000001, "Mine"}, Choice{true}}, nullptr),
              QVariantList{QStringLiteral("ALL")});
    EXPECT_TRUE(sb_saving::savedBasketArray({Choice{false, false, 1000002, "Only manual"}}, nullptr).isEmpty());

    FoundItemFixture fixture;
    // Found items lie deep in the criteria, in the child list of an entry inside the criterion's
    // struct, so removing them has to reach down to that level.
    const QVariantMap criteria{
        {"isiTunesIsIn", true},
        {"iTunesIsInStruct",
         QVariantMap{{"whichItem", 1},
                     {"libArray", QVariantList{QVariantMap{{"name", "<b>Road</b>"}, {"id", 2}, {"check", 1},
                                                           {"child", QVariant::fromValue(QVSVFoundItemList{
                                                                         fixture.make({.relativePath = "a.mp3"})})}}}}}}};
    const QVariantMap entry =
        sb_saving::removeFoundItems(criteria).value("iTunesIsInStruct").toMap().value("libArray").toList().first().toMap();
    // The markup around the name goes with the found items. The id stays, since a saved choice is
    // matched by it later.
    EXPECT_EQ(entry.value("name").toString(), "Road");
    EXPECT_EQ(entry.value("child").toList(), QVariantList());
    EXPECT_EQ(entry.value("id").toInt(), 2);
}

TEST(EditorSaving, CreatingCountsIdsAndModifyingKeepsIdAndColumnsUnderTheNewName)
{
    QVariantMap baskets{{"Last Basket id", 4}, {"Old", QVariantMap{{"Basket id", 4}, {"Columns", QVariantList{1, 2}}}}};
    // An empty previous entry means a new basket: the counter goes from 4 to 5, and the given
    // columns are stored.
    const sb_saving::Saved made = sb_saving::saveBasket(baskets, "New", {{"basketName", "New"}}, "<p>x</p>", {}, {QVariant(9)});
    EXPECT_EQ(made.basketId, 5);
    EXPECT_EQ(baskets.value("Last Basket id").toInt(), 5);
    EXPECT_EQ(baskets.value("New").toMap().value("Columns").toList(), QVariantList{9});
    EXPECT_EQ(baskets.value("New").toMap().value("Description Data").toByteArray(), QByteArray("<p>x</p>"));

    // Passing the old entry means a change: id 4 is kept, the entry moves from "Old" to "Renamed",
    // and the empty column list leaves the columns 1 and 2 as they were. The counter stays at 5.
    const sb_saving::Saved renamed =
        sb_saving::saveBasket(baskets, "Renamed", {{"basketName", "Renamed"}}, {}, baskets.value("Old").toMap(), {});
    EXPECT_EQ(renamed.basketId, 4);
    EXPECT_FALSE(baskets.contains("Old"));
    EXPECT_EQ(baskets.value("Renamed").toMap().value("Columns").toList(), (QVariantList{1, 2}));
    EXPECT_EQ(baskets.value("Last Basket id").toInt(), 5);
}

TEST(EditorSaving, ANewIdFollowsTheCounterAndStepsPastEveryIdAnEntryHolds)
{
    const auto entry = [](int basketId) { return QVariant(QVariantMap{{"Basket id", basketId}}); };
    struct Case {
        const char* what;
        QVariantMap baskets;
        int expected;
    };
    // The search starts one above the counter and steps on while an entry holds that id. Counter 2
    // with entries 3 and 4 gives 5, with entries 3 and 5 it gives 4. Counter 9 gives 10 although
    // lower ids are free. "Note" is a plain number and no entry, so its 4 does not block id 4.
    const std::vector<Case> cases{
        {"the counter", {{"Last Basket id", 4}, {"A", entry(4)}}, 5},
        {"a counter behind its entries", {{"Last Basket id", 2}, {"A", entry(3)}, {"B", entry(4)}}, 5},
        {"a free id between taken ones", {{"Last Basket id", 2}, {"A", entry(3)}, {"B", entry(5)}}, 4},
        {"a counter ahead of its entries", {{"Last Basket id", 9}, {"A", entry(3)}}, 10},
        {"no counter: never a default basket's id", {{"Default", entry(1)}, {"Other", entry(2)}}, 3},
        {"a value that is no entry", {{"Last Basket id", 3}, {"Note", 4}}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sb_saving::nextBasketId(c.baskets), c.expected) << c.what;
        // Saving changes the map it is given, so each case is saved into a copy.
        QVariantMap baskets = c.baskets;
        const sb_saving::Saved made = sb_saving::saveBasket(baskets, "New", {{"basketName", "New"}}, {}, {}, {});
        EXPECT_EQ(made.basketId, c.expected) << c.what;
        // The counter takes the id handed out, even where that skipped several numbers, as from 2
        // to 5.
        EXPECT_EQ(baskets.value("Last Basket id").toInt(), c.expected) << c.what;
    }
}

TEST(EditorSaving, ABasketNeedsACriterionAndTakesTheColumnsOfItsKind)
{
    // Loading and left-out baskets only accompany a criterion and do not count as one, not even
    // together.
    EXPECT_FALSE(sb_saving::criteriaIsValid({{"loadAlways", true}, {"basketArray", QVariantList{"ALL"}}}));
    EXPECT_FALSE(sb_saving::criteriaIsValid(sb_saving::emptyCriteria()));
    EXPECT_TRUE(sb_saving::criteriaIsValid({{"isSizeGroup", true}}));
    EXPECT_FALSE(sb_saving::emptyCriteria().contains("isSizeGroup"));
    EXPECT_EQ(sb_saving::emptyCriteria().size(), 42);

    struct Case {
        bool songTags, photoTag, sameSearch;
        QString key;
    };
    // Tags decide first: songs give 1002 and photos 1003. Without tags the kind of search decides
    // between 1000 and 1001. The song key alone is shown here with a suffix for a search that is
    // not for duplicates.
    for (const Case& c : {Case{true, false, true, "1002"}, Case{true, false, false, "1002 no duplicate"},
                          Case{false, true, true, "1003"}, Case{false, false, false, "1001"},
                          Case{false, false, true, "1000"}})
        EXPECT_EQ(sb_saving::columnSessionKey(c.songTags, c.photoTag, c.sameSearch, false, false), c.key);
    // No columns are stored for 1003, so those of session 1000 are used.
    EXPECT_EQ(sb_saving::columnsForSession({{"1000", QVariantList{1}}}, "1003"), QVariantList{1});
}

TEST(EditorRows, PhotoFieldsAreHeldToTheirRangesWhileTyped)
{
    struct Case {
        int tag;
        QString typed, shown;
        bool beep;
    };
    // A value over the limit is replaced by the limit, but only some fields beep: 95 becomes 90
    // silently in field 4, while 61.5 becomes 60.000 with a beep in field 6. A decimal comma turns
    // into a point, and field 20 leaves its text alone.
    const Case cases[] = {
        {4, "95", "90", false},     {10, "200", "180", false}, {5, "75", "60", false},
        {6, "61.5", "60.000", true}, {9, "12,5", "12.5", false}, {12, "0", "0.0", false},
        {16, "12a", "0", false},    {1, "14", "10", true},     {3, "70", "59.000", true},
        {20, "abc", "abc", false},
    };
    for (const Case& c : cases) {
        // The third argument is the limit for fields 1 and 3: 14 is cut to 10, and 70 to 59.000.
        const sb_rows::TypedField typed = sb_rows::typedPhotoField(c.tag, c.typed, c.tag == 3 ? 59 : 10);
        EXPECT_EQ(typed.text, c.shown) << c.tag << " " << c.typed.toStdString();
        EXPECT_EQ(typed.beep, c.beep) << c.tag << " " << c.typed.toStdString();
    }
}
