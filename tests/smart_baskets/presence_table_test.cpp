#include "results/QVSVFoundItem.h"
#include "smart_baskets/SmartBasketPresence.h"

#include <gtest/gtest.h>

#include <vector>

// Many answers, learnt past every growth of the table: each is found again, the first answer of an item
// stays, and an item never learnt is not known.
TEST(SmartBasketPresence, KeepsTheFirstAnswerOfEveryItemThroughGrowth)
{
    std::vector<QVSVFoundItem> items(5000);
    SmartBasketPresence presence;
    presence.reserve(3);  // far too small: the table grows many times
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        presence.learn(&items[i], i % 3 == 0);
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        presence.learn(&items[i], i % 3 != 0);  // asked again: the first answer counts
    presence.learn(nullptr, true);
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        ASSERT_TRUE(presence.find(&items[i]).has_value()) << i;
        EXPECT_EQ(*presence.find(&items[i]), i % 3 == 0) << i;
    }
    EXPECT_FALSE(presence.find(&items.back()).has_value());
    EXPECT_FALSE(presence.find(nullptr).has_value());
    presence.clear();
    EXPECT_FALSE(presence.find(&items.front()).has_value());
    presence.learn(&items.front(), false);
    EXPECT_EQ(presence.find(&items.front()), false);
}
