// The two default baskets of the application, as the application carries them, on groups of every shape.
#include "smart_baskets/QVSVSmartBasketCriteria.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include "platform/plist.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace sbcriteria;

namespace {

// The criteria sit in a map of their own inside the basket entry. The id and the default flag lie
// beside that map, so evaluation gets only the value under this key.
const QString kCriteriaKey = QStringLiteral("Criteria");
const QString kBasketIdKey = QStringLiteral("Basket id");
const QString kIsDefaultBasketKey = QStringLiteral("isDefaultBasket");

// Reads a basket from the Qt resources. A failed read is recorded as a test failure but still
// returns an empty map, so the caller has to check for emptiness before going on.
QVariantMap defaultBasket(const QString& fileName)
{
    QString error;
    const std::optional<QVariant> entry = pl::readPlistFile(QStringLiteral(":/baskets/") + fileName, &error);
    EXPECT_TRUE(entry.has_value()) << error.toStdString();
    return entry ? entry->toMap() : QVariantMap();
}

TEST(DefaultBaskets, EvaluateToOneItemAndAllButOneOfEveryGroupInAnyOrder)
{
    const QVariantMap anItem = defaultBasket(QStringLiteral("An item of each duplicate group.xml"));
    const QVariantMap allButOne = defaultBasket(QStringLiteral("All but one item of each duplicate group.xml"));
    ASSERT_FALSE(anItem.isEmpty());
    ASSERT_FALSE(allButOne.isEmpty());
    EXPECT_EQ(anItem.value(kBasketIdKey).toInt(), 1);
    EXPECT_EQ(allButOne.value(kBasketIdKey).toInt(), 2);
    EXPECT_TRUE(anItem.value(kIsDefaultBasketKey).toBool());
    const QVariantMap anItemCriteria = anItem.value(kCriteriaKey).toMap();
    const QVariantMap allButOneCriteria = allButOne.value(kCriteriaKey).toMap();
    EXPECT_EQ(anItemCriteria.value(kBasketNameKey).toString(), QStringLiteral("An item of each duplicate group"));
    EXPECT_TRUE(QVSVSmartBasketCriteria(anItemCriteria).isEachAnItem());
    EXPECT_TRUE(QVSVSmartBasketCriteria(allButOneCriteria).isEachAllButOne());

    sbtest::FoundItemFixture fixture;
    QVSVFoundItemList items;
    for (int i = 0; i < 2; ++i)
        items.push_back(fixture.make({QStringLiteral("two/%1.txt").arg(i), 1, 8}));
    for (int i = 0; i < 3; ++i)
        items.push_back(fixture.make({QStringLiteral("three/%1.txt").arg(i), 2, 8}));
    // 70000 copies go past 65535, so a member count or position held in 16 bits would wrap in this
    // group.
    const QVSVFoundItemList large = fixture.makeLargeGroup(3, 70000, 8);
    items.insert(items.end(), large.begin(), large.end());
    // The copies that come first are gone: one copy that is still there stays out of "all but one".
    for (int i = 0; i < 3; ++i) {
        sbtest::ItemSpec spec{QStringLiteral("gone/%1.txt").arg(i), 4, 8};
        spec.present = i == 2;
        items.push_back(fixture.make(spec));
    }
    fixture.sealGroups();
    // groupCount() serves as the group's number here, not its size. The sizes are therefore
    // counted from the items: 2, 3, 70000 and 3 for groups 1 to 4.
    std::map<int32_t, std::size_t> sizes;
    for (const QVSVFoundItemPtr& item : items)
        ++sizes[item->groupCount()];

    // The fixed seed gives the same shuffles on each run, so a failing order can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(items.begin(), items.end(), random);
        std::map<int32_t, std::set<const QVSVFoundItem*>> one, rest;
        for (const QVSVFoundItemPtr& item : sbtest::evaluate(items, anItemCriteria))
            one[item->groupCount()].insert(item.get());
        for (const QVSVFoundItemPtr& item : sbtest::evaluate(items, allButOneCriteria))
            rest[item->groupCount()].insert(item.get());
        for (const auto& [group, size] : sizes) {
            SCOPED_TRACE(group);
            // Has to be an ASSERT: the lines below dereference begin(), which is not allowed on an
            // empty set.
            ASSERT_EQ(one[group].size(), 1u);
            EXPECT_TRUE((*one[group].begin())->presentRef().has_value());
            // Copies that are gone count as well. Group 4 has three members, so two are expected
            // here although neither of them is present.
            EXPECT_EQ(rest[group].size(), size - 1);
            EXPECT_FALSE(rest[group].count(*one[group].begin()));
        }
        // Only 2.txt of group 4 is present, so it must be the kept copy in whatever order the
        // items arrive.
        EXPECT_EQ((*one[4].begin())->name(), QStringLiteral("2.txt"));
    }
}

}  // namespace
