// What the column shows after items leave the window, and while the list is being rebuilt.
#include "actions/ui/QVSVResultListActions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// A search over two locations gives five baskets: index 0 holds all items, 1 and 2 belong to the
// locations in the order they were searched, 3 and 4 are the duplicate baskets. With one location
// there are three baskets, and the duplicate ones sit at 1 and 2, so these constants hold only for
// two locations.
constexpr int kAnItemOfEach = 3;  // after the all-items basket and two label baskets
constexpr int kAllButOne = 4;

// Shared ground of the removal and sorting tests: it shows a finished search in a real panel,
// waits until list and column are both idle, and drives them by clicks and actions. After each
// step that starts work a test has to call settle() before it reads counts or items.
class BasketRemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringAlerts>();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    // The delegate is reached through a static accessor and outlives the fixture, so the presenter
    // is cleared here; otherwise the next test would start with this one's.
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantList& locations)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), locations, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        // The size and the wait for exposure give the rows and header sections real geometry,
        // which the simulated clicks compute their points from.
        panel->panel()->resize(900, 600);
        panel->panel()->show();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        return panel;
    }
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    // Idle means all of these at once: the list's job and its actions have ended, and the column
    // has the expected number of baskets and no work of its own. One part alone can be true while
    // another has yet to start.
    static bool settled(QVSVResultPanel& panel, int baskets)
    {
        QVSVBasketCntrl& c = column(panel);
        QVSVResultList* list = panel.resultList();
        return list->jobDidTerminate() && !list->actionsAreBusy() && c.basketsCount() == baskets && !c.isWorking()
            && c.jobDidTerminate();
    }
    static bool settle(QVSVResultPanel& panel, int baskets)
    {
        const bool done = waitUntil([&] { return settled(panel, baskets); }, 60000);
        // The first moment of idleness may still have queued events behind it that start more
        // work, such as the column following the list. Running them and then asking again keeps a
        // test from reading results halfway.
        QCoreApplication::processEvents();
        return done && waitUntil([&] { return settled(panel, baskets); });
    }
    // The user's click on a basket's row.
    static void clickBasket(QVSVBasketCntrl& c, int index)
    {
        QListWidget* list = c.basketList();
        auto* row = qobject_cast<QVSVBasketSuperview*>(list->itemWidget(list->item(index)));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->hilightRect().center());
    }
    // A set ignores order, so a sorted list compares equal to its basket, but it also hides
    // duplicates; the sorting test compares the row count as well for that reason.
    static QSet<QVSVFoundItemId> ids(const QVSVFoundItemList& items)
    {
        QSet<QVSVFoundItemId> result;
        for (const QVSVFoundItemPtr& item : items)
            result.insert(item->id());
        return result;
    }
    // What the selected basket holds, by its kind.
    static QSet<QVSVFoundItemId> selectedContent(QVSVResultPanel& panel)
    {
        QVSVBasketCntrl& c = column(panel);
        const int index = c.currSelected();
        if (c.isBasketSmartAtIndex(index))
            return ids(c.smartItemsAtIndex(index));
        if (c.isBasketManualAtIndex(index))
            return ids(c.manualItemsAtIndex(index));
        // Reached for an index that is neither smart nor manual. The answer is the whole search
        // less the removed items, so it fits the all-items basket and not a location's; the tests
        // call it with the former or a duplicate basket selected.
        QVSVFoundItemList all = panel.resultList()->foundItemsCntrl()->allItems();
        std::erase_if(all, [](const QVSVFoundItemPtr& item) { return item->isRemoved(); });
        return ids(all);
    }
    // Sorted file names without folders, repeats kept: two copies in different folders give
    // "one.txt" twice, so the result shows how many copies are held but not which.
    static QStringList names(const QVSVFoundItemList& items)
    {
        QStringList result;
        for (const QVSVFoundItemPtr& item : items)
            result.append(QFileInfo(item->nativePath()).fileName());
        result.sort();
        return result;
    }
    static void selectRowsNamed(QVSVResultList& list, const QString& name)
    {
        QVSVFoundItemsModel* model = list.model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (QFileInfo(model->itemAtRow(row)->nativePath()).fileName() == name)
                list.list()->selectionModel()->select(model->index(row, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Trashes the selected rows, or with false what the list shows, without a user: the questions
    // object is taken away first, the action is started, and the answer goes in through
    // continueToMove(). The action has to have started before it can be continued, hence the
    // assertion between them.
    static void trashWithTheWindow(QVSVResultList& list, bool selection)
    {
        QVSVResultListActions* actions = list.moveActions();
        actions->setQuestions(nullptr);
        ASSERT_TRUE(selection ? list.trashSelection() : list.trashAction());
        actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    }
};

// The two ways an item leaves the window: Trash also takes the file from its folder,
// RemoveFromList leaves it on disk.
enum class Removal { Trash, RemoveFromList };

// The base fixture already derives from ::testing::Test, so the parameter comes in through the
// interface class, which adds GetParam() without a second Test base.
class AfterARemoval : public BasketRemovalTest, public ::testing::WithParamInterface<Removal> {};

}  // namespace

// One copy of a pair leaves the window: the other is no longer a duplicate, so neither "all but one"
// nor "an item of each" holds it, their counts follow, and trashing "all but one" then keeps a copy of
// everything.
TEST_P(AfterARemoval, TheDuplicateBasketsAreEvaluatedAgainAndNeverHoldAGroupsLastCopy)
{
    const QString a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
    const QString b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                                {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel =
        showSearch({testing_support::folderLocation(a), testing_support::folderLocation(b)});
    ASSERT_TRUE(settle(*panel, 5));
    QVSVBasketCntrl& c = column(*panel);
    QVSVResultList* list = panel->resultList();
    // Three copies of one.txt and the pair c.bin and d.bin: all but one gives 2 + 1 = 3, an item
    // of each gives 2. solo.bin has no twin and counts in neither.
    ASSERT_EQ(c.basketAtIndex(kAllButOne)->totals().values().count, 3);
    ASSERT_EQ(c.basketAtIndex(kAnItemOfEach)->totals().values().count, 2);

    selectRowsNamed(*list, QStringLiteral("c.bin"));
    ASSERT_EQ(list->list()->selectedRows().size(), 1u);
    if (GetParam() == Removal::Trash)
        trashWithTheWindow(*list, true);
    else
        ASSERT_TRUE(list->removeFromList());
    ASSERT_TRUE(settle(*panel, 5));
    // Both ways are checked in one line: the file must be gone after Trash and must still be there
    // after RemoveFromList.
    EXPECT_EQ(GetParam() == Removal::Trash, !QFileInfo::exists(b + "/c.bin"));

    // The all-items basket and the location's basket count what left, by the way it left.
    for (int index : {0, 2}) {
        // c.bin lies in the second folder, so its location's basket is index 2; its 200 bytes must
        // be booked as trashed or as removed.
        const QVSVBasketTotals::Values values = c.basketAtIndex(index)->totals().values();
        EXPECT_EQ(GetParam() == Removal::Trash ? values.trashedCount : values.removedCount, 1) << index;
        EXPECT_EQ(GetParam() == Removal::Trash ? values.trashedSize : values.removedSize, 200u) << index;
    }
    // d.bin is now alone, so its group drops out and only the three one.txt remain: two of them,
    // 200 bytes, in all but one, and one in an item of each.
    EXPECT_EQ(names(c.smartItemsAtIndex(kAllButOne)), QStringList({"one.txt", "one.txt"}));
    EXPECT_EQ(c.basketAtIndex(kAllButOne)->totals().values().count, 2);
    EXPECT_EQ(c.basketAtIndex(kAllButOne)->totals().values().size, 200u);
    EXPECT_EQ(names(c.smartItemsAtIndex(kAnItemOfEach)), QStringList({"one.txt"}));
    EXPECT_EQ(c.basketAtIndex(kAnItemOfEach)->totals().values().count, 1);

    clickBasket(c, kAllButOne);
    ASSERT_TRUE(settle(*panel, 5));
    ASSERT_EQ(c.currSelected(), kAllButOne);
    EXPECT_EQ(ids(list->foundItemsCntrl()->items()), selectedContent(*panel));
    trashWithTheWindow(*list, false);
    ASSERT_TRUE(settle(*panel, 5));
    EXPECT_TRUE(QFileInfo::exists(b + "/d.bin")) << "the last copy of the pair stays";
    // Which of the three copies survives is left open, so the existing ones are added up instead
    // of naming one.
    const int oneLeft = int(QFileInfo::exists(a + "/one.txt")) + int(QFileInfo::exists(b + "/one.txt"))
        + int(QFileInfo::exists(b + "/sub/one.txt"));
    EXPECT_EQ(oneLeft, 1) << "one copy of the group of three stays";
    EXPECT_TRUE(c.smartItemsAtIndex(kAllButOne).empty());
    EXPECT_TRUE(list->foundItemsCntrl()->items().empty());
}

// The lambda gives each case a readable suffix; googletest wants these unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TrashOrRemove, AfterARemoval, ::testing::Values(Removal::Trash, Removal::RemoveFromList),
                         [](const auto& info) { return info.param == Removal::Trash ? "Trash" : "RemoveFromList"; });

// Thousands of items: a click on another basket while the list sorts is refused (a beep, the message
// once per job), a selection the column makes meanwhile waits for the end, the order is kept by the
// basket that was sorted, and the list always shows exactly the selected basket.
TEST_F(BasketRemovalTest, WhileTheListSortsABasketClickIsRefusedAndTheListShowsOnlyTheSelectedBasket)
{
    std::map<QString, QByteArray> files;
    for (int pair = 0; pair < 2000; ++pair) {
        // The length grows with the pair, from 16 to 2015 bytes, so a file matches only its own
        // twin. Pair 41, for example, is 57 times 'p' in g1/x41.dat and h1/y41.txt. That makes
        // 4000 files and 2000 groups.
        const QByteArray bytes(16 + pair, char('a' + pair % 26));
        files[QStringLiteral("g%1/x%2.dat").arg(pair % 40).arg(pair)] = bytes;
        files[QStringLiteral("h%1/y%2.txt").arg(pair % 40).arg(pair)] = bytes;
    }
    const QString root = makeTree(files);
    std::unique_ptr<QVSVResultPanel> panel = showSearch({testing_support::folderLocation(root)});
    ASSERT_TRUE(settle(*panel, 3));
    QVSVBasketCntrl& c = column(*panel);
    QVSVResultList* list = panel->resultList();
    QHeaderView* header = list->list()->header();
    QSignalSpy told(&c, &QVSVBasketCntrl::userInfoMessage);
    const QStringList keys = list->model()->columnIdentifiers();
    const QString key = keys.contains("Kind") ? QStringLiteral("Kind") : QStringLiteral("Name");

    // Six rounds pair both sorted baskets with each remainder of round by 3, so the column's own
    // selection is tried once from basket 1 (round 2) and once from basket 2 (round 5).
    for (int round = 0; round < 6; ++round) {
        const int sorted = 1 + round % 2;  // "an item of each", then "all but one"
        clickBasket(c, sorted);
        ASSERT_TRUE(settle(*panel, 3));
        ASSERT_EQ(c.currSelected(), sorted);
        ASSERT_EQ(ids(list->foundItemsCntrl()->items()), selectedContent(*panel));

        const int section = list->model()->columnOf(key);
        // The click goes to the middle of the section, away from its edges, where a header starts
        // a resize instead of a sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
        // Everything up to settle() depends on the sort still running; with few items it could end
        // first and the clicks below would be accepted.
        ASSERT_FALSE(list->jobDidTerminate()) << "the sort runs on its worker";
        // The spy keeps counting across rounds, so each round compares with its own start.
        const int toldBefore = told.count();
        clickBasket(c, 0);
        // 3 - sorted is the other duplicate basket: 2 for 1, and 1 for 2.
        clickBasket(c, 3 - sorted);
        EXPECT_EQ(c.currSelected(), sorted) << "refused while the list sorts";
        EXPECT_EQ(told.count(), toldBefore + 1) << "told once per job";
        if (round % 3 == 2)
            c.selectBasketAtIndex(0);  // the column's own selection: made when the sort ends
        ASSERT_TRUE(settle(*panel, 3));

        const QVariantList order = c.currentSortDescriptorsAtIndex(sorted);
        ASSERT_FALSE(order.isEmpty());
        EXPECT_EQ(order.front().toMap().value("key").toString(), key) << "kept by the basket that was sorted";
        // In rounds 2 and 5 basket 0 becomes the selected one as the sort ends, the moment when
        // the order could land on the wrong basket.
        EXPECT_TRUE(c.currentSortDescriptorsAtIndex(0).isEmpty()) << "never by the basket clicked";
        EXPECT_EQ(c.currSelected(), round % 3 == 2 ? 0 : sorted);
        EXPECT_EQ(ids(list->foundItemsCntrl()->items()), selectedContent(*panel)) << "round " << round;
        EXPECT_EQ(list->model()->rowCount(), int(selectedContent(*panel).size()));
    }
}
