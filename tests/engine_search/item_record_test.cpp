#include "engine/records/SearchItemInfo.h"
#include "engine/search/QVSVSearchController.h"

#include <gtest/gtest.h>

#include <utility>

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
