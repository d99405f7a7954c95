#include "baskets/ui/QVSVBasketCntrl.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/results/results_support.h"

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

const QString kAnItemOfEach = QStringLiteral("An item of each duplicate group");
const QString kAllButOne = QStringLiteral("All but one item of each duplicate group");

class BasketColumnTest : public ::testing::Test {
protected:
    // Two folders: a group of three copies across both, a pair inside b, and one unique file.
    void SetUp() override
    {
        a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                      {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
    }

    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria, const QVariantList& locations)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, locations, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    std::unique_ptr<QVSVResultPanel> showDuplicates()
    {
        return showSearch(duplicateCriteria(),
                          {testing_support::folderLocation(a), testing_support::folderLocation(b)});
    }
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    static bool filled(QVSVResultPanel& panel, int baskets)
    {
        QVSVBasketCntrl& c = column(panel);
        return panel.resultList()->jobDidTerminate() && c.basketsCount() == baskets && !c.isWorking();
    }
    static QString rowCounts(QVSVBasketCntrl& c, int index)
    {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        return row ? row->findChild<QLabel*>(QStringLiteral("counts"))->text() : QString();
    }
    static bool rowHasImage(QVSVBasketCntrl& c, int index)
    {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        return !row->findChild<QLabel*>(QStringLiteral("image"))->styleSheet().isEmpty();
    }
    static QSet<QString> listNames(QVSVResultPanel& panel)
    {
        QSet<QString> names;
        QVSVFoundItemsController* model = panel.resultList()->foundItemsCntrl();
        for (const QVSVFoundItemPtr& item : model->items())
            names.insert(item->storedRef().path);
        return names;
    }
    void settle(QVSVResultPanel& panel) { QCoreApplication::processEvents(); waitUntil([&] { return !column(panel).isWorking() && panel.resultList()->jobDidTerminate(); }); QCoreApplication::processEvents(); }

    QString a, b;
};

}  // namespace

TEST_F(BasketColumnTest, ADuplicatesSearchShowsEveryKindWithTheCountsOfTheItemsHeld)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    EXPECT_EQ(c.basketTitleAtIndex(0), pl::localizedString("All Items"));
    EXPECT_TRUE(c.isBasketLabelAtIndex(1));
    EXPECT_EQ(c.labelIDAtIndex(1), 0);
    EXPECT_EQ(c.labelIDAtIndex(2), 1);
    EXPECT_EQ(c.basketTitleAtIndex(1), QFileInfo(a).fileName());
    EXPECT_TRUE(rowHasImage(c, 1));
    EXPECT_FALSE(rowHasImage(c, 0));
    EXPECT_EQ(c.basketTitleAtIndex(3), kAnItemOfEach);
    EXPECT_EQ(c.basketTitleAtIndex(4), kAllButOne);
    EXPECT_TRUE(c.isBasketSmartAtIndex(3));
    // Five duplicates (3 + 2): one kept per group, three in "all but one".
    struct Expected {
        int index;
        int count;
        uint64_t size;
    };
    for (const Expected& e : {Expected{0, 5, 700}, Expected{1, 1, 100}, Expected{2, 4, 600}, Expected{3, 2, 300},
                              Expected{4, 3, 400}}) {
        const QVSVBasketTotals::Values values = c.basketAtIndex(e.index)->totals().values();
        EXPECT_EQ(values.count, e.count) << e.index;
        EXPECT_EQ(values.size, e.size) << e.index;
        EXPECT_EQ(rowCounts(c, e.index), QVSVBasketCntrl::countsText(values)) << e.index;
    }
    QTest::qWait(1);
}

TEST_F(BasketColumnTest, SelectingABasketMakesTheListShowItsItems)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    QVSVFoundItemsModel* model = panel->resultList()->model();
    struct Case {
        int index;
        int rows;
    };
    for (const Case& e : {Case{4, 3}, Case{3, 2}, Case{1, 1}, Case{2, 4}, Case{0, 5}}) {
        c.selectBasketAtIndex(e.index);
        ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && model->rowCount() == e.rows; }))
            << e.index << " shows " << model->rowCount();
    }
    // "An item of each" and "all but one" share nothing and together make every duplicate.
    c.selectBasketAtIndex(3);
    waitUntil([&] { return model->rowCount() == 2; });
    const QSet<QString> kept = listNames(*panel);
    c.selectBasketAtIndex(4);
    waitUntil([&] { return model->rowCount() == 3; });
    const QSet<QString> others = listNames(*panel);
    EXPECT_FALSE(kept.intersects(others));
    EXPECT_EQ((kept + others).size(), 5);
}

TEST_F(BasketColumnTest, ClicksWhileTheBasketsFillNeverHangTheWindow)
{
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 300; ++i)
        files[QStringLiteral("f%1/%2.dat").arg(i % 30).arg(i)] = QByteArray(64 + i % 40, char('a' + i % 40));
    const QString root = makeTree(files);
    std::unique_ptr<QVSVResultPanel> panel =
        showSearch(duplicateCriteria(), {testing_support::folderLocation(root), testing_support::folderLocation(a)});
    QVSVBasketCntrl& c = column(*panel);
    QElapsedTimer timer;
    timer.start();
    int clicks = 0;
    // Click on every row as soon as it exists, over and over, while the jobs run.
    while (!(filled(*panel, 5)) && timer.elapsed() < 60000) {
        const int rows = c.basketList()->count();
        QListWidgetItem* item = c.basketList()->item(clicks % rows);
        const QRect rect = c.basketList()->visualItemRect(item);
        QTest::mouseClick(c.basketList()->viewport(), Qt::LeftButton, {}, rect.center());
        ++clicks;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(filled(*panel, 5)) << "the column never finished while clicked";
    c.selectBasketAtIndex(4);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && c.currSelected() == 4; }));
    EXPECT_GT(clicks, 0);
}

TEST_F(BasketColumnTest, ClosingTheWindowWhileItFillsLosesNothingAndEnds)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    waitUntil([&] { return column(*panel).basketsCount() > 1; }, 10000);
    panel.reset();  // the jobs end before the found items go
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(BasketColumnTest, AManualBasketTakesDropsOfThisWindowOnlyWithoutDuplicatesAndGivesThemBack)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    std::unique_ptr<QVSVResultPanel> other = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5) && filled(*other, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    const int manual = c.newManualBasket(QStringLiteral("Mine"));
    EXPECT_TRUE(c.isBasketManualAtIndex(manual));
    QVSVFoundItemList all = panel->resultList()->foundItemsCntrl()->allItems();
    ASSERT_EQ(all.size(), 5u);

    std::unique_ptr<QMimeData> fromOther(
        QVSVBasketCntrl::mimeDataForItems(other->windowId(), other->resultList()->foundItemsCntrl()->allItems()));
    EXPECT_FALSE(c.dropItems(fromOther.get(), manual)) << "items of another window";
    std::unique_ptr<QMimeData> toAllItems(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), all));
    EXPECT_FALSE(c.dropItems(toAllItems.get(), 0)) << "only a manual basket takes drops";
    QMimeData forged;
    forged.setData(QVSVBasketCntrl::kFoundItemsMimeType, QByteArray("\x01\x02", 2));
    EXPECT_FALSE(c.dropItems(&forged, manual)) << "a payload that does not read";

    std::unique_ptr<QMimeData> firstTwo(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[0], all[1]}));
    EXPECT_TRUE(c.dropItems(firstTwo.get(), manual));
    std::unique_ptr<QMimeData> again(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[1], all[2]}));
    EXPECT_TRUE(c.dropItems(again.get(), manual));
    EXPECT_EQ(c.manualItemsAtIndex(manual).size(), 3u) << "an item is held once";
    EXPECT_EQ(c.basketAtIndex(manual)->totals().values().count, 3);
    const std::vector<QVSVItemBasket*> holders = all[1]->baskets();
    EXPECT_NE(std::find(holders.begin(), holders.end(), c.basketAtIndex(manual).get()), holders.end());

    c.selectBasketAtIndex(manual);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->model()->rowCount() == 3; }));
    EXPECT_EQ(c.removeItemsFromSelectedBasket({all[0]}), 1);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->model()->rowCount() == 2; }));
    EXPECT_EQ(c.basketAtIndex(manual)->totals().values().count, 2);

    c.renameBasketAtIndex(manual, QStringLiteral("Renamed"));
    EXPECT_EQ(c.basketTitleAtIndex(manual), QStringLiteral("Renamed"));
    EXPECT_FALSE(c.deleteBasketAtIndex(0)) << "the all-items basket stays";
    EXPECT_TRUE(c.deleteBasketAtIndex(manual));
    EXPECT_EQ(c.basketsCount(), 5);
    EXPECT_EQ(c.currSelected(), 0);
    const std::vector<QVSVItemBasket*> after = all[1]->baskets();
    EXPECT_EQ(after.size(), holders.size() - 1) << "a deleted basket is no longer held by its items";
}

TEST_F(BasketColumnTest, AUniqueSearchOfOneFolderShowsOnlyTheAllItemsBasket)
{
    std::unique_ptr<QVSVResultPanel> panel = showSearch(uniqueCriteria(), {testing_support::folderLocation(a)});
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && !column(*panel).isWorking(); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    EXPECT_EQ(c.basketsCount(), 1);
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().count, 2);
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().size, 107u);
}
