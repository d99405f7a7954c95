/*
 * Checks the list that records which criteria panes are shown and in what order. The tests cover
 * reading it from a preference and writing it back, the renumbering done by append, remove and
 * replace, and the rules that enable the menu items. They start from the default list, which shows
 * panes 0 and 1 and gives the other four the position 999.
 */
#include "criteria_panes/CriteriaViewsList.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {
QList<int> positions(const CriteriaViewsList& list)
{
    QList<int> result;
    for (const CriteriaViewEntry& e : list.entries())
        result.append(e.position);
    return result;
}
}  // namespace

TEST(CriteriaViewsList, DefaultAndShortListsGiveTheDefault)
{
    bool replaced = false;
    const CriteriaViewsList fromNothing = CriteriaViewsList::fromPreference(QVariant(), &replaced);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(fromNothing.shownTagsInOrder(), (QList<int>{0, 1}));
    // One entry fewer than the default is enough for the stored list to be dropped as a whole.
    QVariantList five = CriteriaViewsList::defaultPreference();
    five.removeLast();
    EXPECT_EQ(CriteriaViewsList::fromPreference(five, &replaced).shownTagsInOrder(), (QList<int>{0, 1}));
    EXPECT_TRUE(replaced);
    // A stored list is read as it is, and written back with the names.
    CriteriaViewsList list = CriteriaViewsList::fromPreference(CriteriaViewsList::defaultPreference(), &replaced);
    // The flag was still true from the short list, so this also shows that a successful read
    // resets it.
    EXPECT_FALSE(replaced);
    list.setName(0, QStringLiteral("Common"));
    EXPECT_EQ(list.toPreference()[0].toMap().value(kViewNameKey), QStringLiteral("Common"));
    EXPECT_EQ(CriteriaViewsList::fromPreference(list.toPreference()).entries(), list.entries());
}

TEST(CriteriaViewsList, MenuOperations)
{
    CriteriaViewsList list = CriteriaViewsList::fromPreference(QVariant());
    EXPECT_TRUE(list.append(3));  // a third pane goes to the bottom
    EXPECT_EQ(list.shownTagsInOrder(), (QList<int>{0, 1, 3}));
    EXPECT_EQ(positions(list), (QList<int>{1, 2, 999, 3, 999, 999}));
    EXPECT_TRUE(list.remove(0));  // the others move up
    // Pane 0 goes to 999 and the gap closes: pane 1 moves from 2 to 1, pane 3 from 3 to 2.
    EXPECT_EQ(positions(list), (QList<int>{999, 1, 999, 2, 999, 999}));
    EXPECT_TRUE(list.replace(4));  // alone at the top; the others keep their places
    EXPECT_EQ(list.shownTagsInOrder(), (QList<int>{4}));
    // Panes 1 and 3 keep positions 1 and 2 though they are now hidden, so a position below 999
    // does not by itself mean that a pane is shown.
    EXPECT_EQ(positions(list), (QList<int>{999, 1, 999, 2, 1, 999}));
    // Tags run from 0 to 5; one outside that range is refused on either side.
    EXPECT_FALSE(list.append(6));
    EXPECT_FALSE(list.remove(-1));
}

TEST(CriteriaViewsList, MenuValidation)
{
    CriteriaViewsList list = CriteriaViewsList::fromPreference(QVariant());
    using Op = CriteriaViewOperation;
    EXPECT_TRUE(list.canApply(Op::Append, 3, false, false));
    EXPECT_FALSE(list.canApply(Op::Append, 0, false, false));   // already shown
    EXPECT_TRUE(list.canApply(Op::Remove, 0, false, false));
    EXPECT_FALSE(list.canApply(Op::Remove, 3, false, false));   // not shown
    EXPECT_FALSE(list.canApply(Op::Append, 3, true, false));    // basic mode
    EXPECT_FALSE(list.canApply(Op::Replace, 3, false, true));   // strategy shown
    list.remove(1);
    EXPECT_FALSE(list.canApply(Op::Remove, 0, false, false));   // the last shown pane stays
    EXPECT_EQ(imageNameFromTag(7), QStringLiteral("Files_24"));
    EXPECT_EQ(imageNameFromTag(3), QStringLiteral("Music_24"));
}
