#include "engine/records/SearchItemInfo.h"
#include "engine/search/QVSVSearchController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An item with every rarely filled field set, its sub-records freshly allocated.
SearchItemInfo fullItem()
{
    SearchItemInfo item;
    item.originalName = QStringLiteral("Song.m4a");
    item.setName(QStringLiteral("song"));
    item.setExtension(QStringLiteral("m4a"));
    item.setSongInfo(new SongInfo);
    item.setAppSuppInfo(new AppSuppInfo);
    item.setExifInfo(new ExifInfo);
    return item;
}

}  // namespace

// Null and empty are two values, a copy is a value of its own, and a move leaves the source null.
TEST(ItemRecord, CompactStringBehavesAsAStringValue)
{
    CompactString none;
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.get().isNull());

    CompactString empty = QStringLiteral("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());

    CompactString text;
    text = QStringLiteral("caf\u00e9");
    CompactString copy = text;
    copy = QStringLiteral("other");
    EXPECT_EQ(text, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(copy, QStringLiteral("other"));

    const CompactString& same = text;
    text = same;  // assigned to itself: unchanged
    EXPECT_EQ(text, QStringLiteral("caf\u00e9"));

    CompactString moved = std::move(copy);
    EXPECT_EQ(moved, QStringLiteral("other"));
    EXPECT_TRUE(copy.isNull());

    moved = QString();
    EXPECT_TRUE(moved.isNull());
    moved = text;
    const QString& read = moved;
    EXPECT_EQ(read.constData(), text.get().constData()) << "a copy shares the characters";
}

// Clearing one of the fields held apart leaves every other one as it was, whatever the order.
TEST(ItemRecord, FieldsHeldApartAreIndependent)
{
    SongInfo song;
    AppSuppInfo app;
    ExifInfo exif;
    using Clear = void (*)(SearchItemInfo&);
    const std::vector<std::pair<const char*, Clear>> clears = {
        {"name", [](SearchItemInfo& i) { i.setName(QString()); }},
        {"extension", [](SearchItemInfo& i) { i.setExtension(QString()); }},
        {"song", [](SearchItemInfo& i) { i.setSongInfo(nullptr); }},
        {"app", [](SearchItemInfo& i) { i.setAppSuppInfo(nullptr); }},
        {"exif", [](SearchItemInfo& i) { i.setExifInfo(nullptr); }},
    };
    for (size_t first = 0; first < clears.size(); ++first) {
        SearchItemInfo item;
        item.setName(QStringLiteral(""));  // empty, not null: kept
        item.setExtension(QStringLiteral("txt"));
        item.setSongInfo(&song);
        item.setAppSuppInfo(&app);
        item.setExifInfo(&exif);
        // Clear them one after the other, starting at `first`, checking the rest each time.
        for (size_t step = 0; step < clears.size(); ++step) {
            const size_t at = (first + step) % clears.size();
            clears[at].second(item);
            auto stillSet = [&](size_t which) {
                for (size_t s = 0; s <= step; ++s)
                    if ((first + s) % clears.size() == which)
                        return false;
                return true;
            };
            SCOPED_TRACE(clears[at].first);
            EXPECT_EQ(item.name().isNull(), !stillSet(0));
            EXPECT_EQ(item.extension(), stillSet(1) ? QStringLiteral("txt") : QString());
            EXPECT_EQ(item.songInfo(), stillSet(2) ? &song : nullptr);
            EXPECT_EQ(item.appSuppInfo(), stillSet(3) ? &app : nullptr);
            EXPECT_EQ(item.exifInfo(), stillSet(4) ? &exif : nullptr);
        }
        item.setSongInfo(nullptr);  // clearing what is clear changes nothing
        EXPECT_EQ(item.songInfo(), nullptr);
    }
}

// A copy names the same sub-records (it takes them over) but is a record of its own; a moved-from
// item names none, so that the engine's release of both frees each sub-record once.
TEST(ItemRecord, CopiesTakeOverSubRecordsAndMovesLeaveNone)
{
    QVSVSearchController engine;
    SearchItemInfo item = fullItem();
    SongInfo* const song = item.songInfo();

    SearchItemInfo copy = item;
    EXPECT_EQ(copy.songInfo(), song);
    EXPECT_EQ(copy.appSuppInfo(), item.appSuppInfo());
    EXPECT_EQ(copy.exifInfo(), item.exifInfo());
    EXPECT_EQ(copy.name(), QStringLiteral("song"));
    EXPECT_EQ(copy.extension(), QStringLiteral("m4a"));
    EXPECT_EQ(copy.originalName, QStringLiteral("Song.m4a"));
    copy.setSongInfo(nullptr);  // the copy lets go of its pointers: the item keeps its own
    copy.setAppSuppInfo(nullptr);
    copy.setExifInfo(nullptr);
    copy.setName(QStringLiteral("changed"));
    EXPECT_EQ(item.songInfo(), song);
    EXPECT_NE(item.appSuppInfo(), nullptr);
    EXPECT_NE(item.exifInfo(), nullptr);
    EXPECT_EQ(item.name(), QStringLiteral("song"));

    copy = item;  // assigned over: the item's values again
    EXPECT_EQ(copy.songInfo(), song);
    EXPECT_EQ(copy.name(), QStringLiteral("song"));
    copy = SearchItemInfo();
    EXPECT_EQ(copy.songInfo(), nullptr);
    EXPECT_TRUE(copy.name().isNull());

    SearchItemInfo taken = std::move(item);
    EXPECT_EQ(taken.songInfo(), song);
    EXPECT_EQ(item.songInfo(), nullptr);
    EXPECT_EQ(item.appSuppInfo(), nullptr);
    EXPECT_EQ(item.exifInfo(), nullptr);
    EXPECT_TRUE(item.extension().isNull());
    engine.releaseUnusedMemoryItem(&item);
    engine.releaseUnusedMemoryItem(&taken);  // frees the sub-records, once
    EXPECT_EQ(taken.songInfo(), nullptr);
    EXPECT_TRUE(taken.name().isNull());
    EXPECT_TRUE(taken.originalName.isNull());

    // A node taken from a queue cell by moving keeps what the cell had.
    auto* cell = new ItemInfoArrayCStyle;
    cell->info = fullItem();
    TreeToCheck node;
    node.info = std::move(cell->info);
    delete cell;
    EXPECT_NE(node.info.songInfo(), nullptr);
    EXPECT_EQ(node.info.extension(), QStringLiteral("m4a"));
    engine.releaseUnusedMemoryItem(&node.info);
}

namespace {

// The fields held apart that Linux files hardly ever have, one value for each.
struct RareFields {
    uint64_t resSize = 0;
    FileInfo fInfo;
    int32_t packagesitemsCount = 0;
};

void setRare(SearchItemInfo& item, const RareFields& rare)
{
    item.setResSize(rare.resSize);
    item.setFInfo(rare.fInfo);
    item.setPackagesitemsCount(rare.packagesitemsCount);
}

void expectRare(const SearchItemInfo& item, const RareFields& rare)
{
    EXPECT_EQ(item.resSize(), rare.resSize);
    EXPECT_TRUE(item.fInfo() == rare.fInfo);
    EXPECT_EQ(item.fInfo().location.h, rare.fInfo.location.h);
    EXPECT_EQ(item.packagesitemsCount(), rare.packagesitemsCount);
}

RareFields everyRareField()
{
    RareFields rare;
    rare.resSize = 0x1'0000'0001ULL;
    rare.fInfo = {0x54455854, 0x74747874, 0x8000, {-3, 7}, 0x0101};
    rare.packagesitemsCount = 12;
    return rare;
}

}  // namespace

RareFields readRare(const SearchItemInfo& item)
{
    return {item.resSize(), item.fInfo(), item.packagesitemsCount()};
}

// Each rarely set field reads back what was set, beside any other field held apart; set to zero it
// reads zero and, once nothing else is held, the side record is gone.
TEST(ItemRecord, RareFieldsRoundTripAndZeroHoldsNothing)
{
    using Change = void (*)(RareFields&, bool nonzero);
    const std::pair<const char*, Change> fields[] = {
        {"resource size", [](RareFields& r, bool on) { r.resSize = on ? ~uint64_t(0) : 0; }},
        {"package item count", [](RareFields& r, bool on) { r.packagesitemsCount = on ? -1 : 0; }},
        {"file type", [](RareFields& r, bool on) { r.fInfo.fileType = on ? 0x3F3F3F3F : 0; }},
        {"creator", [](RareFields& r, bool on) { r.fInfo.fileCreator = on ? 1 : 0; }},
        {"finder flags", [](RareFields& r, bool on) { r.fInfo.finderFlags = on ? 0x4000 : 0; }},
        {"location v", [](RareFields& r, bool on) { r.fInfo.location.v = on ? -1 : 0; }},
        {"location h", [](RareFields& r, bool on) { r.fInfo.location.h = on ? 1 : 0; }},
        {"reserved field", [](RareFields& r, bool on) { r.fInfo.reservedField = on ? 1 : 0; }},
    };
    static ExifInfo exif;
    struct Others {
        const char* label;
        void (*set)(SearchItemInfo&);
        bool name, photo, rare;
    } const others[] = {
        {"nothing else", [](SearchItemInfo&) {}, false, false, false},
        {"a name", [](SearchItemInfo& i) { i.setName(QStringLiteral("")); }, true, false, false},
        {"photo data", [](SearchItemInfo& i) { i.setExifInfo(&exif); }, false, true, false},
        {"every rare field", [](SearchItemInfo& i) { setRare(i, everyRareField()); }, false, false, true},
    };
    for (const auto& [label, change] : fields) {
        for (const Others& other : others) {
            SCOPED_TRACE(std::string(label) + ", " + other.label);
            SearchItemInfo item;
            other.set(item);
            RareFields expected = other.rare ? everyRareField() : RareFields();
            for (const bool nonzero : {true, false, true, false}) {
                RareFields value = readRare(item);
                change(value, nonzero);
                setRare(item, value);
                change(expected, nonzero);
                expectRare(item, expected);
                EXPECT_EQ(item.holdsExtras(), nonzero || other.name || other.photo || other.rare);
                EXPECT_EQ(item.name().isNull(), !other.name);
                EXPECT_EQ(item.exifInfo(), other.photo ? &exif : nullptr);
            }
        }
    }
    // The last field cleared lets the side record go, whichever it is.
    SearchItemInfo item;
    setRare(item, everyRareField());
    item.setName(QStringLiteral("n"));
    item.setName(QString());
    item.setResSize(0);
    item.setPackagesitemsCount(0);
    EXPECT_TRUE(item.holdsExtras());
    item.setFInfo(FileInfo());
    EXPECT_FALSE(item.holdsExtras());
    item.setResSize(0);  // clearing what is clear allocates nothing
    EXPECT_FALSE(item.holdsExtras());
}

// A copy has the rare fields as values of its own; a move takes them and leaves the source zero,
// holding nothing; assignment replaces them whole.
TEST(ItemRecord, RareFieldsFollowCopiesAndMoves)
{
    SearchItemInfo item;
    setRare(item, everyRareField());

    SearchItemInfo copy = item;
    expectRare(copy, everyRareField());
    copy.setResSize(5);
    copy.setFInfo(FileInfo());
    expectRare(item, everyRareField());
    EXPECT_EQ(copy.resSize(), 5u);
    EXPECT_EQ(copy.packagesitemsCount(), 12);

    copy = item;
    expectRare(copy, everyRareField());
    copy = SearchItemInfo();
    expectRare(copy, RareFields());
    EXPECT_FALSE(copy.holdsExtras());

    SearchItemInfo taken = std::move(item);
    expectRare(taken, everyRareField());
    expectRare(item, RareFields());
    EXPECT_FALSE(item.holdsExtras());
    item = taken;  // a moved-from item takes values again
    expectRare(item, everyRareField());

    // Through a queue cell into a node, as the search thread moves them.
    auto* cell = new ItemInfoArrayCStyle;
    cell->info = std::move(taken);
    TreeToCheck node;
    node.info = std::move(cell->info);
    delete cell;
    expectRare(node.info, everyRareField());
}

// The six flags are bits; each reads back alone as 1 and leaves the others as they were.
TEST(ItemRecord, FlagsAreIndependentBits)
{
    using Flag = void (*)(SearchItemInfo&, int);
    using Read = int (*)(const SearchItemInfo&);
    const std::pair<Flag, Read> flags[] = {
        {[](SearchItemInfo& i, int v) { i.isMail = v; }, [](const SearchItemInfo& i) { return int(i.isMail); }},
        {[](SearchItemInfo& i, int v) { i.isLocked = v; }, [](const SearchItemInfo& i) { return int(i.isLocked); }},
        {[](SearchItemInfo& i, int v) { i.isDirectory = v; }, [](const SearchItemInfo& i) { return int(i.isDirectory); }},
        {[](SearchItemInfo& i, int v) { i.isPackage = v; }, [](const SearchItemInfo& i) { return int(i.isPackage); }},
        {[](SearchItemInfo& i, int v) { i.isApplication = v; },
         [](const SearchItemInfo& i) { return int(i.isApplication); }},
        {[](SearchItemInfo& i, int v) { i.isImageContent = v; },
         [](const SearchItemInfo& i) { return int(i.isImageContent); }},
    };
    for (int allOthers = 0; allOthers <= 1; ++allOthers) {
        for (size_t which = 0; which < std::size(flags); ++which) {
            SearchItemInfo item;
            item.label = -1;
            for (const auto& [set, read] : flags)
                set(item, allOthers);
            flags[which].first(item, 1 - allOthers);
            for (size_t other = 0; other < std::size(flags); ++other)
                EXPECT_EQ(flags[other].second(item), other == which ? 1 - allOthers : allOthers) << which << " " << other;
            EXPECT_EQ(item.label, -1);
        }
    }
}

// Counters from several slabs keep their own values whatever the order they are made and deleted in,
// on one thread or on several at once (the sanitizers see a slab freed too early or never).
TEST(GroupCounter, CountersKeepTheirValuesAcrossSlabsAndThreads)
{
    constexpr uint64_t kCounters = 1500;  // about three slabs
    std::vector<GroupCounter*> counters;
    for (uint64_t i = 0; i < kCounters; ++i) {
        counters.push_back(new GroupCounter{i});
        if (i % 3 == 0) {  // a group that ends at once, between the others
            delete counters.back();
            counters.back() = nullptr;
        }
    }
    std::vector<GroupCounter*> live;
    for (uint64_t i = 0; i < kCounters; ++i) {
        if (counters[i])
            live.push_back(counters[i]);
    }
    std::vector<GroupCounter*> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "one place handed out twice";
    for (uint64_t i = 0; i < kCounters; ++i) {
        if (counters[i]) {
            EXPECT_EQ(counters[i]->members, i);
            counters[i]->members = ~i;
        }
    }
    for (uint64_t i = 0; i < kCounters; ++i) {
        if (counters[i]) {
            EXPECT_EQ(counters[i]->members, ~i);
        }
    }

    // Half deleted by other threads while new ones are made and deleted by each.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&live, t] {
            for (size_t i = size_t(t); i < live.size(); i += 8) {
                delete live[i];
                live[i] = nullptr;
            }
            std::vector<GroupCounter*> own;
            for (uint64_t i = 0; i < 700; ++i)
                own.push_back(new (std::nothrow) GroupCounter{i});
            for (uint64_t i = 0; i < own.size(); ++i) {
                EXPECT_EQ(own[i]->members, i);
                delete own[i];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (GroupCounter* counter : live)
        delete counter;  // null for those the threads deleted
}
