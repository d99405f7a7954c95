/*
 * Checks three small rules behind baskets: running totals that clamp at zero, which labels have an
 * image, and lookup of basket records by id. Each test builds its own values, so they can run in
 * any order.
 */
#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/QVSVBasketTotals.h"

#include <gtest/gtest.h>

TEST(BasketTotals, RemovalsNeverGoBelowZeroAndTrashedTotalsGrowOnlyForHeldItems)
{
    QVSVBasketTotals totals;
    // From 2 items of 300, the first removal leaves 1 item of 100 and counts 200 as trashed; the
    // second empties both figures without touching the trashed ones.
    totals.set(2, 300);
    totals.remove(200, true);
    totals.remove(500, false);  // larger than what is left: size stops at zero
    totals.remove(100, true);   // nothing held any more: nothing changes
    const QVSVBasketTotals::Values values = totals.values();
    EXPECT_EQ(values.count, 0);
    EXPECT_EQ(values.size, 0u);
    EXPECT_EQ(values.trashedCount, 1);
    EXPECT_EQ(values.trashedSize, 200u);
    // A negative add is held to the same floor: 0 plus -5 stays 0.
    totals.add(-5, 0);
    EXPECT_EQ(totals.values().count, 0);
}

TEST(BasketTotals, OnlyLabelsZeroToSevenHaveAnImage)
{
    for (int label : {-1, 8, 100, 32767})
        EXPECT_FALSE(QVSVBasketController::labelHasImage(label)) << label;
    for (int label = 0; label <= 7; ++label)
        EXPECT_TRUE(QVSVBasketController::labelHasImage(label)) << label;
}

TEST(BasketRecords, DefaultBasketsAreFoundByBasketIdNotByTitle)
{
    const QVariantList records = basket_jobs::defaultBasketRecords();
    // Asserted, not expected, because the code below indexes into the list.
    ASSERT_EQ(records.size(), 2);
    const QVariantMap first = basket_jobs::recordWithBasketId(records, 1);
    EXPECT_EQ(first.value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
              QStringLiteral("An item of each duplicate group"));
    QVariantList renamed = records;
    QVariantMap changed = renamed[0].toMap();
    QVariantMap criteria = changed.value(basket_keys::criteria).toMap();
    criteria.insert(basket_keys::basketName, QStringLiteral("All but one item of each duplicate group"));
    changed.insert(basket_keys::criteria, criteria);
    renamed[0] = changed;  // two records with one title: the id still tells them apart
    EXPECT_EQ(basket_jobs::recordWithBasketId(renamed, 2), basket_jobs::recordWithBasketId(records, 2));
    // An unknown id gives an empty map, so callers can test for it.
    EXPECT_TRUE(basket_jobs::recordWithBasketId(records, 99).isEmpty());
}
