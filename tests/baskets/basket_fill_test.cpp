// The default baskets filled over a list long enough for their passes to be shared out between threads.
#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVBasketJobs.h"
#include "tests/results/results_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

using namespace results_testing;

namespace {

// One basket, enough for the model to finish its list.
class OneBasketColumn : public QVSVBasketColumn {
public:
    int basketsCount() const override { return 1; }
    int currSelected() const override { return 0; }
};

}  // namespace

// Every group gives its kept copy (the first by path; none of the files is there) to "an item" and the rest
// to "all but one", in the groups' order; each item is marked with the one basket it went to, and each
// basket's totals are those of its items. The third members come last, as a search finds them.
TEST(BasketFill, TheDefaultBasketsOfALongListAreChosenMarkedAndCountedWhole)
{
    constexpr uint32_t kGroups = 60000;
    std::vector<FoundNode> found;
    std::vector<uint32_t> threes;
    for (uint32_t group = 1; group <= kGroups; ++group) {
        // The member found first has the later path of the two ("1.bin" lies at ".../0.bin").
        for (int member = 0; member < 2; ++member)
            found.push_back({QStringLiteral("%1.bin").arg(member), group, group % 997 + 1,
                             QStringLiteral("/nowhere/g%1/%2.bin").arg(group).arg(1 - member)});
        if (group % 10 == 0)
            threes.push_back(group);
    }
    for (uint32_t group : threes)
        found.push_back({QStringLiteral("2.bin"), group, group % 997 + 1, QStringLiteral("/nowhere/g%1/a.bin").arg(group)});
    auto engine = std::make_shared<QVSVSearchController>();
    const QVariantMap info = resultOfNodes(found, *engine);
    OneBasketColumn column;
    QVSVFoundItemsController model(nullptr, &column);
    QSignalSpy created(&model, &QVSVFoundItemsController::listCreated);
    model.createListWithResult(info, std::move(engine));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));

    const QVariantList records = basket_jobs::defaultBasketRecords();
    ASSERT_EQ(records.size(), 2);
    QVSVSmartBasketController anItem(1, QStringLiteral("one")), allButOne(2, QStringLiteral("rest"));
    const QVSVFoundItemList one =
        basket_jobs::collectSmartItems(model, anItem, records[0].toMap().value(QStringLiteral("Criteria")).toMap(), {});
    const QVSVFoundItemList rest =
        basket_jobs::collectSmartItems(model, allButOne, records[1].toMap().value(QStringLiteral("Criteria")).toMap(), {});
    anItem.countAndSize(one);
    allButOne.countAndSize(rest);

    ASSERT_EQ(one.size(), kGroups);
    ASSERT_EQ(rest.size(), kGroups + threes.size());
    std::map<int32_t, QStringList> restNames;
    for (std::size_t i = 0; i < one.size(); ++i) {
        const int32_t group = one[i]->groupCount();
        ASSERT_EQ(group, int32_t(i + 1)) << "in the groups' order";
        ASSERT_EQ(one[i]->name(), QStringLiteral("1.bin")) << "the member first by path, " << group;
    }
    int32_t previous = 0;
    uint64_t restBytes = 0;
    for (const QVSVFoundItemPtr& item : rest) {
        ASSERT_GE(item->groupCount(), previous);
        previous = item->groupCount();
        restNames[previous].append(item->name());
        restBytes += item->size();
    }
    EXPECT_EQ(restNames[1], QStringList({"0.bin"}));
    EXPECT_EQ(restNames[10], QStringList({"0.bin", "2.bin"}));
    for (const QVSVFoundItemPtr& item : model.allItems()) {
        const std::vector<QVSVItemBasket*> baskets = item->baskets();
        ASSERT_EQ(baskets.size(), 1u) << item->storedRef().path().toStdString();
    }
    for (const QVSVFoundItemPtr& item : one)
        ASSERT_EQ(item->baskets().front(), &anItem);
    EXPECT_EQ(anItem.totals().values().count, int64_t(kGroups));
    EXPECT_EQ(allButOne.totals().values().count, int64_t(rest.size()));
    EXPECT_EQ(allButOne.totals().values().size, restBytes);
}
