// The basket records of a saved result and the lookup that finds a manual basket's items again.
#include "baskets/QVSVBasketRecords.h"
#include "engine/records/TreeToCheck.h"
#include "platform/catalog.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace basket_records;

namespace {

// Follows basket records into maps and back, and found items into alias data and back. itemAt
// makes an item from a path, with its file reference and its name; itemsAliasData turns items into
// bytes, FoundItemsByName leads those bytes to an item again, and manualBasketItems does so for
// whole records. References and aliases are made while the files are still in place; only then
// does the test remove or rename them.
QVSVFoundItemPtr itemAt(const QString& path)
{
    TreeToCheck node;
    node.info.ref = pl::makeFSRef(path);
    node.info.originalName = QFileInfo(path).fileName();
    return QVSVFoundItem::itemWithTreeNode(node, {});
}

}  // namespace

TEST(BasketRecords, EachKindKeepsItsKeysAndWrongTypesAreNotTrusted)
{
    BasketContentRecord all{kAllItems, 1000000, {10, 2048, 1, 100, 2, 200}, {}, {}};
    // None of the totals is zero, so the removedCount of 0 read back below shows that the value
    // was left out on the way and not that it was zero before.
    BasketContentRecord smart{kSmart, 2, {3, 30, 1, 10, 5, 50}, {}, {}};
    BasketContentRecord manual{kManual, 1000004, {7, 70, 0, 0, 0, 0}, "Mine", {QByteArray("a"), QByteArray("b")}};
    const QVariantMap allMap = recordToMap(all);
    const QVariantMap smartMap = recordToMap(smart);
    const QVariantMap manualMap = recordToMap(manual);
    EXPECT_EQ(QSet<QString>(allMap.keyBegin(), allMap.keyEnd()),
              (QSet<QString>{"basketKindID", "ID", "foundSize", "foundCount", "trashedSize", "trashedCount",
                             "removedSize", "removedCount"}));
    EXPECT_FALSE(smartMap.contains("removedCount")) << "a smart basket has no removed totals";
    EXPECT_EQ(QSet<QString>(manualMap.keyBegin(), manualMap.keyEnd()),
              (QSet<QString>{"basketKindID", "ID", "basketTitle", "itemInBasket"}));

    // Five entries go in: the string has no fields at all and {"ID", 5} has no kind, so three come
    // out, in their old order.
    const std::vector<BasketContentRecord> back =
        recordsFromList({allMap, QString("junk"), QVariantMap{{"ID", 5}}, smartMap, manualMap});
    ASSERT_EQ(back.size(), 3u) << "records without a kind and an id are left out";
    EXPECT_EQ(back[0].totals, all.totals);
    EXPECT_EQ(back[1].totals.count, 3);
    EXPECT_EQ(back[1].totals.removedCount, 0);
    EXPECT_EQ(back[2].basketTitle, "Mine");
    EXPECT_EQ(back[2].itemInBasket, manual.itemInBasket);
    // The count of the all-items record, not the 3 of the smart one.
    EXPECT_EQ(firstFoundCount(back), 10);

    // Kind and id are good, so the record is accepted and each bad field falls back by itself:
    // "ten" becomes 0, -4 becomes 0 instead of a huge unsigned size, 12 is not turned into a
    // title, and of the three aliases only the byte array stays.
    const std::optional<BasketContentRecord> odd = recordFromMap(
        {{"basketKindID", 4}, {"ID", 7}, {"foundCount", "ten"}, {"foundSize", qint64(-4)}, {"basketTitle", 12},
         {"itemInBasket", QVariantList{QByteArray("ok"), 5, QString("no")}}});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->totals.count, 0);
    EXPECT_EQ(odd->totals.size, 0u);
    EXPECT_TRUE(odd->basketTitle.isEmpty());
    EXPECT_EQ(odd->itemInBasket, QList<QByteArray>{QByteArray("ok")});
    // Cut down to 32 bits this id would read as 0, so it has to be refused before it is narrowed.
    EXPECT_FALSE(recordFromMap({{"basketKindID", 1}, {"ID", qint64(1) << 40}})) << "an id out of range";
}

TEST(BasketRecords, SavedItemsAreFoundByNameThenByFile)
{
    const QString root = testing_support::makeScratchFolder("basket-records");
    ASSERT_TRUE(QDir(root).mkpath("one") && QDir(root).mkpath("two"));
    // The two names that differ only in case lie in separate folders, because a file system that
    // ignores case could not hold both in one.
    for (const QString& path : QStringList{root + "/one/Same.txt", root + "/two/same.TXT", root + "/renamed.txt", root + "/gone.txt"})
        ASSERT_TRUE(testing_support::writeFile(path, path.toUtf8()));
    const QVSVFoundItemPtr first = itemAt(root + "/one/Same.txt");
    const QVSVFoundItemPtr second = itemAt(root + "/two/same.TXT");
    const QVSVFoundItemPtr renamed = itemAt(root + "/renamed.txt");
    const QVSVFoundItemPtr gone = itemAt(root + "/gone.txt");
    // The order here gives the indexes used below: 0 is second, 1 is first, 2 is renamed, 3 is
    // gone.
    const QList<QByteArray> aliases = itemsAliasData({second, first, renamed, gone});
    ASSERT_EQ(aliases.size(), 4);
    ASSERT_TRUE(QFile::remove(root + "/gone.txt"));
    ASSERT_TRUE(QFile::rename(root + "/renamed.txt", root + "/now-called.txt"));
    EXPECT_EQ(itemsAliasData({gone, first}).size(), 1) << "an item whose file is gone is left out";

    const FoundItemsByName lookup({first, second, renamed, gone});
    EXPECT_EQ(lookup.itemForAlias(aliases[0]), second) << "same name without regard to case: the file decides";
    EXPECT_EQ(lookup.itemForAlias(aliases[1]), first);
    EXPECT_EQ(lookup.itemForAlias(aliases[2]), nullptr) << "a renamed file resolves but matches no item's name";
    EXPECT_EQ(lookup.itemForAlias(aliases[3]), nullptr);
    EXPECT_EQ(lookup.itemForAlias(QByteArray("not an alias")), nullptr);

    // Only the manual records yield a list, so the result has two entries for four records: "A" at
    // 0 and "B" at 1.
    std::vector<BasketContentRecord> records = {{kAllItems, 1000000, {}, {}, {}},
                                                {kManual, 1000001, {}, "A", {aliases[0], aliases[2]}},
                                                {kSmart, 1, {}, {}, {}},
                                                {kManual, 1000002, {}, "B", {aliases[1], aliases[1]}}};
    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    const std::vector<QVSVFoundItemList> baskets = manualBasketItems(records, lookup, stop, &processed);
    ASSERT_EQ(baskets.size(), 2u);
    EXPECT_EQ(baskets[0], QVSVFoundItemList{second});
    EXPECT_EQ(baskets[1], QVSVFoundItemList{first}) << "an item is held once";
    // Counts the aliases gone through, not the items found: two from each basket, with the one
    // that matches nothing and the repeated one included.
    EXPECT_EQ(processed.load(), 4);
    stop = true;
    // A stop that is set beforehand still gives one list per manual record, each empty, so the
    // indexes keep fitting the records. The progress counter may be null.
    const std::vector<QVSVFoundItemList> stopped = manualBasketItems(records, lookup, stop, nullptr);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_TRUE(stopped[0].empty() && stopped[1].empty());
}
