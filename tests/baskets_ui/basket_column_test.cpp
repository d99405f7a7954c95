#include "results/ResultPreferences.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/prefs/QVSVPreferences.h"
#include "engine/search/QVSVSearchController.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/fileaccess.h"
#include "platform/mainthread.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/pull_down_arrow.h"
#include "tests/results/held_package_walks.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/test_support.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/state/ApplicationWindows.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "criteria_panes/ui/QVSVSummaryTextView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QScrollBar>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <thread>

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QSet>
#include <QSplitter>
#include <QVariantAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// These are compared with the titles as shown, so they must match the default basket records word
// for word. In a search of two folders the two baskets sit at rows 3 and 4, after all items and
// the two label baskets; in a search of one folder at rows 1 and 2.
const QString kAnItemOfEach = QStringLiteral("An item of each duplicate group");
const QString kAllButOne = QStringLiteral("All but one item of each duplicate group");

// Writes two fresh folders for each test and offers the helpers that show a search of them and
// read the column. The duplicates are three files of 100 bytes and two of 200, five items and 700
// bytes together; most expected counts below are parts of these two sums.
class BasketColumnTest : public ::testing::Test {
protected:
    // Two folders: a group of three copies across both, a pair inside b, and one unique file.
    void SetUp() override
    {
        // solo.bin has no twin, so a duplicates search leaves it out. In a unique search of this
        // folder alone it stands beside one.txt, which has no copy there either: two items, 107
        // bytes.
        a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        // Files count as copies by size and fill byte here: the two files of x match one.txt in
        // the other folder, while c.bin and d.bin match only each other. Four of the five
        // duplicates therefore lie in this folder, one of them a level down in sub.
        b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                      {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
    }

    // Runs the search first and only then builds the panel on its result, handing the engine over
    // by move. The panel comes back while its baskets may still be filling, so a caller has to
    // wait with filled() before it relies on a row index.
    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria, const QVariantList& locations)
    {
        // Both this object and the progress delegate are gone when the function returns, so the
        // panel must not depend on either of them.
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, locations, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    // The order of the locations matters: the first folder gets label 0 and the second label 1,
    // and their label baskets take rows 1 and 2 in that order.
    std::unique_ptr<QVSVResultPanel> showDuplicates()
    {
        return showSearch(duplicateCriteria(),
                          {testing_support::folderLocation(a), testing_support::folderLocation(b)});
    }
    // The cast is not checked at run time: the panel has to have a basket controller already, and
    // it has to be of this class.
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    // The number of baskets alone is not enough, because rows exist before their contents are
    // computed. The list's job must be over and the column idle as well. The count is compared
    // exactly, so a saved basket that loads by itself raises the expected number from 5 to 6.
    static bool filled(QVSVResultPanel& panel, int baskets)
    {
        QVSVBasketCntrl& c = column(panel);
        return panel.resultList()->jobDidTerminate() && c.basketsCount() == baskets && !c.isWorking();
    }
    // Reads the text the row displays instead of the basket's totals, so that a test can tell
    // whether the row was redrawn after the totals changed. A row without a widget gives an empty
    // string.
    static QString rowCounts(QVSVBasketCntrl& c, int index)
    {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        return row ? row->findChild<QLabel*>(QStringLiteral("counts"))->text() : QString();
    }
    // Two labels must agree: the label picture has to name some image, and the main picture has to
    // be the location one. Checking both tells a label basket's row from a row that merely has a
    // picture.
    static bool rowHasImage(QVSVBasketCntrl& c, int index)
    {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        auto* labelImage = row->findChild<QLabel*>(QStringLiteral("labelImage"));
        return labelImage && !labelImage->property("imageName").toString().isEmpty()
            && row->findChild<QLabel*>(QStringLiteral("image"))->property("imageName") == "location";
    }
    // Collects the paths of the items the list holds for the basket now shown; allItems(), in
    // contrast, gives the items of the whole result. Being a set, it can be compared without
    // regard to sorting.
    static QSet<QString> listNames(QVSVResultPanel& panel)
    {
        QSet<QString> names;
        QVSVFoundItemsController* model = panel.resultList()->foundItemsCntrl();
        for (const QVSVFoundItemPtr& item : model->items())
            names.insert(item->storedRef().path());
        return names;
    }
    // Uses item ids where the list is compared with a basket's own items, so the match is between
    // items of this window and not between paths that happen to be equal.
    static QSet<QVSVFoundItemId> listIds(QVSVResultPanel& panel)
    {
        QSet<QVSVFoundItemId> ids;
        for (const QVSVFoundItemPtr& item : panel.resultList()->foundItemsCntrl()->items())
            ids.insert(item->id());
        return ids;
    }
    // Works out from the column what the list ought to show. Each kind of basket keeps its items
    // elsewhere: smart and manual baskets answer by row index, a label basket through the model by
    // its label, and a row of no such kind counts as all items. Compare the result with listIds()
    // only once the panel has settled, since the selection may be ahead of the list.
    static QSet<QVSVFoundItemId> selectedIds(QVSVBasketCntrl& c, QVSVResultPanel& panel)
    {
        const int index = c.currSelected();
        QVSVFoundItemList items;
        if (c.isBasketSmartAtIndex(index))
            items = c.smartItemsAtIndex(index);
        else if (c.isBasketManualAtIndex(index))
            items = c.manualItemsAtIndex(index);
        else if (c.isBasketLabelAtIndex(index))
            items = panel.resultList()->foundItemsCntrl()->itemsForLabel(int16_t(c.labelIDAtIndex(index)));
        else
            items = panel.resultList()->foundItemsCntrl()->allItems();
        QSet<QVSVFoundItemId> ids;
        for (const QVSVFoundItemPtr& item : items)
            ids.insert(item->id());
        return ids;
    }
    // Called after filled() or a change of selection, because the end of a job reaches the rows
    // and the column a little later than the job itself reports being done.
    void settle(QVSVResultPanel& panel) { results_testing::settleResultPanel(panel); }

    QString a, b;
};

}  // namespace

// Checks the row order, the kinds and the totals together, since the other tests address baskets
// by these row numbers.
TEST_F(BasketColumnTest, ADuplicatesSearchShowsEveryKindWithTheCountsOfTheItemsHeld)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    // Five rows are the all-items basket, two label baskets and the two default smart baskets. The
    // wait is asserted because every index used below would otherwise point at rows that may not
    // exist.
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
    // The sizes follow from the files: everything is 3 x 100 + 2 x 200 = 700; folder a holds one
    // copy of 100; folder b holds 2 x 100 + 2 x 200 = 600. One item per group is 100 + 200 = 300,
    // and the rest is 2 x 100 + 200 = 400, so the last two baskets add up to the first.
    for (const Expected& e : {Expected{0, 5, 700}, Expected{1, 1, 100}, Expected{2, 4, 600}, Expected{3, 2, 300},
                              Expected{4, 3, 400}}) {
        const QVSVBasketTotals::Values values = c.basketAtIndex(e.index)->totals().values();
        EXPECT_EQ(values.count, e.count) << e.index;
        EXPECT_EQ(values.size, e.size) << e.index;
        // The expected text is made from the same totals by the column's own formatter, so this
        // checks that the row was drawn with the current numbers, whatever the number format is.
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
    // The order is chosen so that each basket has another row count than the one before it: from 5
    // to 3, 2, 1, 4 and back to 5. A wait for the row count can therefore not succeed on the list
    // left over from the previous basket.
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
    // Two kept paths and three others give five different paths only if the baskets neither
    // overlap nor leave out a duplicate.
    EXPECT_EQ((kept + others).size(), 5);
}

TEST_F(BasketColumnTest, TheBasketsPullDownsArrowStandsClearOfItsTextAt100And200Percent)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5); }));
    // The button is looked up by its object name below the panel's widget. The measuring itself is
    // left to the shared helper, which needs a button that exists, hence the assertion in between.
    auto* button = panel->panel()->findChild<QToolButton*>(QStringLiteral("basketsMenuBtn"));
    ASSERT_TRUE(button);
    testing_support::expectArrowClearOfText(button);
}

// Selects baskets at moments no user could time, to show that a click meeting a running fill
// neither blocks the window's thread nor leaves the list on another basket than the column.
TEST_F(BasketColumnTest, ClicksWhileTheBasketsFillNeverHangTheWindow)
{
    std::map<QString, QByteArray> files;
    // Size and fill byte both depend on i % 40, so files with the same remainder are equal: 300
    // files make 40 groups, twenty of eight copies and twenty of seven. The i % 30 in the path
    // only spreads them over thirty folders.
    for (int i = 0; i < 300; ++i)
        files[QStringLiteral("f%1/%2.dat").arg(i % 30).arg(i)] = QByteArray(64 + i % 40, char('a' + i % 40));
    const QString root = makeTree(files);
    // The second location is there to get label baskets, which a search of one folder does not
    // have; with it the column ends at five rows, the number the loop waits for.
    std::unique_ptr<QVSVResultPanel> panel =
        showSearch(duplicateCriteria(), {testing_support::folderLocation(root), testing_support::folderLocation(a)});
    QVSVBasketCntrl& c = column(*panel);
    QElapsedTimer timer;
    timer.start();
    int clicks = 0;
    // Click on every row as soon as it exists, over and over, while the jobs run.
    while (!(filled(*panel, 5)) && timer.elapsed() < 60000) {
        // The count is read again on every pass because rows are added while the column fills, and
        // the remainder then walks over whatever rows exist at that moment.
        const int rows = c.basketList()->count();
        QListWidgetItem* item = c.basketList()->item(clicks % rows);
        const QRect rect = c.basketList()->visualItemRect(item);
        // The click goes to the viewport because an item view takes its mouse events there, and
        // visualItemRect() is given in viewport coordinates.
        QTest::mouseClick(c.basketList()->viewport(), Qt::LeftButton, {}, rect.center());
        ++clicks;
        // Lets waiting events run for at most 5 ms per pass. The results of the jobs arrive
        // through this loop, so without it the column could never be seen to finish.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The loop ends either because the column is filled or because 60 seconds have passed; asking
    // again here tells the two apart.
    ASSERT_TRUE(filled(*panel, 5)) << "the column never finished while clicked";
    settle(*panel);
    // Which basket is selected depends on the last click that was accepted, so the expectation is
    // computed from the current selection instead of being written down.
    EXPECT_EQ(listIds(*panel), QSet<QVSVFoundItemId>(selectedIds(c, *panel))) << "the list shows the selected basket";
    c.selectBasketAtIndex(4);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && c.currSelected() == 4; }));
    settle(*panel);
    EXPECT_EQ(listIds(*panel), QSet<QVSVFoundItemId>(selectedIds(c, *panel)));
    EXPECT_GT(clicks, 0);
}

// Covers the teardown order: jobs that still use found items have to stop before those items are
// released.
TEST_F(BasketColumnTest, ClosingTheWindowWhileItFillsLosesNothingAndEnds)
{
    // The counter covers the whole process, so it is read before the search creates nodes and
    // compared with itself afterwards; zero is not assumed.
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    // Waits only until a second basket appears, so that the panel is likely to be closed in the
    // middle of filling. The result is ignored on purpose: closing must work at whatever point the
    // column has reached.
    waitUntil([&] { return column(*panel).basketsCount() > 1; }, 10000);
    const QString kept = a + "/one.txt";
    panel.reset();  // the jobs end before the found items go
    // Runs what the closing has posted to this thread, so that nodes released in that way are
    // counted as returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore) << "every node went back to the engine";
    EXPECT_TRUE(QFileInfo::exists(kept)) << "closing touches no file";
}

// Follows one manual basket from creation through drops, removal and renaming to deletion, and
// checks after the changes that the basket, the list and the items' own record of their baskets
// agree.
TEST_F(BasketColumnTest, AManualBasketTakesDropsOfThisWindowOnlyWithoutDuplicatesAndGivesThemBack)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    // The second window searches the same folders, so its items name the same files. Only the
    // window they belong to can make the difference when its drop is refused.
    std::unique_ptr<QVSVResultPanel> other = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5) && filled(*other, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    // The new basket's row index is returned and used from here on. It stays valid because no row
    // before it is removed until the basket itself is deleted.
    const int manual = c.newManualBasket(QStringLiteral("Mine"));
    EXPECT_TRUE(c.isBasketManualAtIndex(manual));
    QVSVFoundItemList all = panel->resultList()->foundItemsCntrl()->allItems();
    ASSERT_EQ(all.size(), 5u);

    // The payload carries the id of the window it was dragged from. The function returns a plain
    // pointer, so the test takes ownership of it.
    std::unique_ptr<QMimeData> fromOther(
        QVSVBasketCntrl::mimeDataForItems(other->windowId(), other->resultList()->foundItemsCntrl()->allItems()));
    EXPECT_FALSE(c.dropItems(fromOther.get(), manual)) << "items of another window";
    std::unique_ptr<QMimeData> toAllItems(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), all));
    EXPECT_FALSE(c.dropItems(toAllItems.get(), 0)) << "only a manual basket takes drops";
    QMimeData forged;
    // The type is the right one and only the contents are wrong, so the refusal has to come from
    // reading the payload and not from looking at its type.
    forged.setData(QVSVBasketCntrl::kFoundItemsMimeType, QByteArray("\x01\x02", 2));
    EXPECT_FALSE(c.dropItems(&forged, manual)) << "a payload that does not read";

    std::unique_ptr<QMimeData> firstTwo(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[0], all[1]}));
    EXPECT_TRUE(c.dropItems(firstTwo.get(), manual));
    // Overlaps the first drop in one item: {0, 1} and then {1, 2} leave three items, not four. The
    // drop still succeeds because it brings one new item.
    std::unique_ptr<QMimeData> again(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[1], all[2]}));
    EXPECT_TRUE(c.dropItems(again.get(), manual));
    EXPECT_EQ(c.manualItemsAtIndex(manual).size(), 3u) << "an item is held once";
    EXPECT_EQ(c.basketAtIndex(manual)->totals().values().count, 3);
    // Items keep plain pointers to the baskets holding them. Adding to a basket and deleting one
    // must therefore change both sides, or an item would go on pointing at a basket that is gone.
    const std::vector<QVSVItemBasket*> holders = all[1]->baskets();
    EXPECT_NE(std::find(holders.begin(), holders.end(), c.basketAtIndex(manual).get()), holders.end());

    c.selectBasketAtIndex(manual);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->model()->rowCount() == 3; }));
    settle(*panel);
    // The return value is the number of items taken out. Only the manual basket gives the item up,
    // which is why the list shows two rows afterwards and the basket counts two.
    EXPECT_EQ(c.removeItemsFromSelectedBasket({all[0]}), 1);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->model()->rowCount() == 2; }));
    settle(*panel);
    EXPECT_EQ(c.basketAtIndex(manual)->totals().values().count, 2);

    c.renameBasketAtIndex(manual, QStringLiteral("Renamed"));
    EXPECT_EQ(c.basketTitleAtIndex(manual), QStringLiteral("Renamed"));
    EXPECT_FALSE(c.deleteBasketAtIndex(0)) << "the all-items basket stays";
    EXPECT_TRUE(c.deleteBasketAtIndex(manual));
    // The deleted basket was the selected one, so the selection has to go somewhere: it falls back
    // to the all-items row, and the five baskets made by the search remain.
    EXPECT_EQ(c.basketsCount(), 5);
    EXPECT_EQ(c.currSelected(), 0);
    EXPECT_EQ(c.basketAtIndex(0)->basketId(), QVSVBasketCntrl::kAllItemsBasketId);
    // A label basket's id is the base plus its label, so the second folder, label 1 at row 2, has
    // base + 1. The ids are unaffected by the manual basket having come and gone.
    EXPECT_EQ(c.basketAtIndex(2)->basketId(), QVSVBasketCntrl::kLabelBasketIdBase + 1);
    const std::vector<QVSVItemBasket*> after = all[1]->baskets();
    // Only the size of the earlier list is used, because one of the pointers in it belonged to the
    // basket just deleted and must not be followed.
    EXPECT_EQ(after.size(), holders.size() - 1) << "a deleted basket is no longer held by its items";
}

// Three rows are all items and the two default smart baskets. Without label baskets in between,
// the smart ones move up to rows 1 and 2.
TEST_F(BasketColumnTest, AUniqueSearchOfOneFolderShowsNoLabelBasketsAndEmptyGroupBaskets)
{
    std::unique_ptr<QVSVResultPanel> panel = showSearch(uniqueCriteria(), {testing_support::folderLocation(a)});
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 3); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    EXPECT_FALSE(c.isBasketLabelAtIndex(1)) << "one folder searched: no label basket";
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().count, 2);
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().size, 107u);
    // The default baskets are there, and hold nothing on a search that found no duplicates.
    for (int index : {1, 2}) {
        EXPECT_TRUE(c.isBasketSmartAtIndex(index));
        EXPECT_EQ(c.basketAtIndex(index)->totals().values().count, 0) << index;
    }
}

namespace {

// Builds an entry in the shape the preferences store: the id on the outer level, the name and the
// load flag among the rules. The rules are copied first, so the caller's map stays as it was, and
// a name or flag already in them is replaced.
QVariantMap savedEntry(int basketId, const QString& name, bool loadAlways, const QVariantMap& rules)
{
    QVariantMap criteria = rules;
    criteria.insert(basket_keys::basketName, name);
    criteria.insert(basket_keys::loadAlways, loadAlways);
    return {{basket_keys::basketId, basketId}, {basket_keys::criteria, criteria}};
}

// Gives the rule for a folder, with the path converted from its native form to the form the rules
// store. With whichItem 1 the items inside the folder match, subfolders included: b gives four
// items, sub/one.txt among them, and a gives one.
QVariantMap inOrOutsideFolder(const QString& path, int whichItem)
{
    return {{"isLocation", true},
            {"locationStruct", QVariantMap{{"whichItem", whichItem}, {"path", pl::volumesPathFromNativePath(path)},
                                           {"searchSubFolder", true}}}};
}

// A preferences object whose "Baskets" holds the defaults and two saved baskets: "In b" (items under
// folder b, loaded always) and "In a" (items in folder a, loaded on demand).
class SavedBasketsTest : public BasketColumnTest {
protected:
    // The base fixture has to run first because the saved rules name its folders. The preferences
    // have to be complete before a test shows a panel, since a basket marked to load always is
    // installed as the panel comes up.
    void SetUp() override
    {
        BasketColumnTest::SetUp();
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.baskets-ui-test")}, nullptr);
        ASSERT_TRUE(prefs);
        // The global holds a plain pointer to an object this fixture owns, so it has to be cleared
        // again before the fixture goes.
        SetGlobalPrefs(prefs.get());
        QVariantMap baskets;
        // Entries are keyed by basket name, and the same name is repeated inside the criteria; key
        // and name have to stay equal. Going through the default records keeps the test
        // independent of what those baskets are called.
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            baskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                           record);
        // Ids 3 and 4 follow the default baskets, which have 1 and 2. Row 5 of a two-folder search
        // is therefore the basket with id 3.
        baskets.insert("In b", savedEntry(3, "In b", true, inOrOutsideFolder(b, 1)));
        baskets.insert("In a", savedEntry(4, "In a", false, inOrOutsideFolder(a, 1)));
        // This is a plain number among the entries, not a basket; it holds the highest id used so
        // far. Code that walks the map has to tell it from the entries.
        baskets.insert("Last Basket id", 4);
        prefs->setObject(baskets, "Baskets");
        // Turns off the question asked before a basket is deleted, so that a deletion runs through
        // at once.
        prefs->setObject(false, QVSVBasketCntrl::kAskDeleteBasketPreference);
        // The plain pointer is taken before the presenter is moved into the shared delegate. It is
        // good for reading recorded alerts until TearDown replaces the presenter.
        auto answering = std::make_unique<AnsweringAlerts>();
        presenter = answering.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(answering));
    }
    // Both the delegate and the preferences pointer outlive the fixture, so they are reset here; a
    // later test would otherwise reach objects of this one. From here on the presenter pointer
    // must not be used.
    void TearDown() override
    {
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }
    // Gives a copy of the stored map. Changing it has no effect until it is written back with
    // setObject().
    QVariantMap storedBaskets() const { return prefs->objectForKey("Baskets").toMap(); }
    // Reads the entries a menu is built from without opening a menu. A placeholder entry is
    // included with its title like any other.
    static QStringList menuTitles(QVSVBasketCntrl& c, saved_baskets::Menu menu)
    {
        QStringList titles;
        for (const saved_baskets::MenuEntry& e : c.menuEntries(menu))
            titles.append(e.title);
        return titles;
    }
    // Finds the submenu by its object name and emits aboutToShow first, because the entries are
    // put in when the menu opens; without that the actions could be missing or out of date. The
    // title has to match exactly, and a missing menu or entry gives null.
    static QAction* menuAction(QVSVBasketCntrl& c, const QString& menuKey, const QString& title)
    {
        for (QAction* sub : c.basketsMenu()->actions()) {
            if (!sub->menu() || sub->menu()->objectName() != menuKey)
                continue;
            emit sub->menu()->aboutToShow();
            for (QAction* action : sub->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        return nullptr;
    }

    std::unique_ptr<QVSVPreferences> prefs;
    AnsweringAlerts* presenter = nullptr;
};

}  // namespace

// Six rows are the usual five plus "In b", whose load flag is set. "In a" is saved as well but has
// to be asked for.
TEST_F(SavedBasketsTest, ABasketMarkedToLoadAlwaysIsShownAndFilledOthersWhenLoaded)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    ASSERT_EQ(c.basketTitleAtIndex(5), QStringLiteral("In b"));
    EXPECT_EQ(c.basketAtIndex(5)->totals().values().count, 4) << "the four items found in b";
    // The Load menu lists saved baskets this window does not show, the Modify menu the saved ones
    // whether shown or not. The order is by id, 3 before 4, and the default baskets are in
    // neither.
    EXPECT_EQ(menuTitles(c, saved_baskets::Menu::Load), QStringList{"In a"});
    EXPECT_EQ(menuTitles(c, saved_baskets::Menu::Modify), (QStringList{"In b", "In a"}));

    // Loaded from the menu, it is selected and computed then, and the list shows its item.
    QAction* load = menuAction(c, "Load_Basket_Menu", "In a");
    ASSERT_TRUE(load);
    load->trigger();
    // Checked without a wait: the row and the selection exist as soon as the action returns, while
    // the contents are computed by a job and are waited for below.
    ASSERT_EQ(c.basketsCount(), 7);
    EXPECT_EQ(c.currSelected(), 6);
    ASSERT_TRUE(waitUntil([&] {
        return c.basketAtIndex(6)->isComputed() && !c.isWorking() && panel->resultList()->jobDidTerminate()
            && panel->resultList()->model()->rowCount() == 1;
    }));
    // The rows are in before the job that showed them gives the column back; hiding waits for that.
    settle(*panel);
    // Only one.txt counts. solo.bin lies in the same folder but has no duplicate, so it is not
    // among the items the rules are applied to.
    EXPECT_EQ(c.basketAtIndex(6)->totals().values().count, 1);
    EXPECT_EQ(listNames(*panel), QSet<QString>{QDir(a).filePath("one.txt")});
    // With both saved baskets on screen nothing is left to load. The menu then gets one entry with
    // the placeholder tag instead of none, so code that handles entries has to look at the tag.
    const QList<saved_baskets::MenuEntry> nothing = c.menuEntries(saved_baskets::Menu::Load);
    ASSERT_EQ(nothing.size(), 1);
    EXPECT_EQ(nothing[0].tag, saved_baskets::kPlaceholderTag);

    // Hidden, it leaves the window and the selection goes back to all items; its entry stays.
    QAction* hide = menuAction(c, "Hide_Basket_Menu", "In a");
    ASSERT_TRUE(hide);
    hide->trigger();
    EXPECT_EQ(c.basketsCount(), 6);
    EXPECT_EQ(c.currSelected(), 0);
    // Hiding concerns this window only. The saved entry has to survive it, or the basket could not
    // be loaded again.
    EXPECT_TRUE(storedBaskets().contains("In a"));
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 5; }));
}

// Two windows show the same saved basket, to check what a change in one does to the stored entry
// and to the other window: a new name is passed on, a deletion leaves the other window its own
// copy.
TEST_F(SavedBasketsTest, RenameAndDeleteThroughTheMenusReachTheEntryInEveryWindow)
{
    std::unique_ptr<QVSVResultPanel> first = showDuplicates();
    std::unique_ptr<QVSVResultPanel> second = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*first, 6) && filled(*second, 6); }));
    settle(*first);
    settle(*second);
    QVSVBasketCntrl& c1 = column(*first);
    QVSVBasketCntrl& c2 = column(*second);

    // Renamed in the first window through its title field: a double click on the selected basket's title.
    first->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->panel()));
    auto* row = qobject_cast<QVSVBasketSuperview*>(c1.basketList()->itemWidget(c1.basketList()->item(5)));
    ASSERT_TRUE(row);
    // The events are sent to the row widget, so the centre of the title field has to be converted
    // to the row's coordinates.
    const QPoint title = row->titleFld()->mapTo(row, row->titleFld()->rect().center());
    // The first click selects the basket, and the panel settles before the double click, since
    // renaming starts only on a basket that is already selected and the selection sets off a list
    // job.
    QTest::mouseClick(row, Qt::LeftButton, {}, title);
    ASSERT_EQ(c1.currSelected(), 5);
    settle(*first);
    QTest::mouseDClick(row, Qt::LeftButton, {}, title);
    auto* editor = row->findChild<QLineEdit*>("titleEditor");
    ASSERT_TRUE(editor && editor->isVisible());
    editor->setText("In a");  // taken: refused, the field stays open
    // setText() does not report the end of editing, so the signal is emitted by hand, as Enter or
    // the loss of focus would do.
    emit editor->editingFinished();
    // The refusal shows in three places: one alert is recorded, the field stays open for another
    // try, and the title keeps its old value.
    EXPECT_EQ(presenter->titles.size(), 1);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(c1.basketTitleAtIndex(5), "In b");
    editor->setText("Inside b");
    emit editor->editingFinished();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(c1.basketTitleAtIndex(5), "Inside b");
    EXPECT_FALSE(storedBaskets().contains("In b"));
    // Renaming moves the entry to another key but leaves the id at 3. The id is how the second
    // window still recognises its basket as the same one.
    EXPECT_EQ(storedBaskets().value("Inside b").toMap().value(basket_keys::basketId).toInt(), 3);
    // The other window's title is read after the event loop has turned, so that news posted to it
    // can arrive first.
    QCoreApplication::processEvents();
    EXPECT_EQ(c2.basketTitleAtIndex(5), "Inside b") << "the other window shows the new name";

    // Deleted from the second window's menu: asked (the question is silenced here), gone everywhere saved.
    QAction* del = menuAction(c2, "Delete_Basket_Menu", "Inside b");
    ASSERT_TRUE(del);
    del->trigger();
    EXPECT_EQ(c2.basketsCount(), 5);
    EXPECT_FALSE(storedBaskets().contains("Inside b"));
    EXPECT_TRUE(storedBaskets().contains("In a"));
    // The first window's menu is made from the stored entries, so the deleted basket is missing
    // there although this window still has it on screen.
    EXPECT_EQ(menuTitles(c1, saved_baskets::Menu::Delete), QStringList{"In a"});
    // The first window still shows its copy; hiding it works, and the defaults can never be deleted.
    EXPECT_TRUE(c1.hideBasketWithId(3));
    EXPECT_FALSE(c1.deleteSavedBasketWithId(1));
    // What remains is the two defaults and "In a". The number of the last id lies in the same map
    // and is not counted as a basket.
    EXPECT_EQ(saved_baskets::sortedByIdBasketsDictionary(storedBaskets()).size(), 3);
}

// The button and the key act on different things: the button takes items out of a manual basket,
// the key removes the basket itself. The button needs two conditions, a manual basket selected and
// a row of the list selected, and they are checked one at a time.
TEST_F(SavedBasketsTest, TheRemoveButtonTakesSelectedItemsAndTheDeleteKeyTheBasket)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    const int manual = c.newManualBasket("Mine");
    const QVSVFoundItemList all = panel->resultList()->foundItemsCntrl()->allItems();
    std::unique_ptr<QMimeData> data(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), all));
    ASSERT_TRUE(c.dropItems(data.get(), manual));
    auto* removeBtn = panel->panel()->findChild<QToolButton*>("removeBtn");
    ASSERT_TRUE(removeBtn);
    EXPECT_FALSE(removeBtn->isEnabled()) << "not while all items are shown";
    c.selectBasketAtIndex(manual);
    QVSVFoundListView* list = panel->resultList()->list();
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 5; }));
    settle(*panel);
    EXPECT_FALSE(removeBtn->isEnabled()) << "no row of the list is selected";
    // The Rows flag extends the selection from the one index to the whole row, which is what
    // selectedRows() goes by.
    list->selectionModel()->select(panel->resultList()->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(list->selectedRows().size(), 1u);
    EXPECT_TRUE(removeBtn->isEnabled()) << "a row of the selected manual basket is selected";
    QTest::mouseClick(removeBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 4; }));
    settle(*panel);
    EXPECT_EQ(c.basketAtIndex(manual)->totals().values().count, 4);

    c.basketList()->setFocus();
    // The key is sent to the basket list, not to the list of items. No question appears because
    // the fixture switched it off, so the count drops from seven to six at once.
    QTest::keyClick(c.basketList(), Qt::Key_Delete);
    EXPECT_EQ(c.basketsCount(), 6) << "the Delete key deleted the selected manual basket";
    EXPECT_EQ(c.currSelected(), 0);
    // The selection has moved to the all-items basket, so the same key now meets a basket that
    // cannot be deleted and must change nothing.
    QTest::keyClick(c.basketList(), Qt::Key_Delete);
    EXPECT_EQ(c.basketsCount(), 6) << "the all-items basket stays";
}

TEST_F(SavedBasketsTest, AGroupFoundInEveryPlaceIsToldByTheHighestLabelTheSearchGaveOut)
{
    QVariantMap baskets = storedBaskets();
    // The entry has to be in the preferences before it can be activated by id. It is not marked to
    // load always, which is why the panel still comes up with six baskets.
    baskets.insert("Everywhere", savedEntry(5, "Everywhere", false,
                                            {{"isDuplicateIn", true},
                                             {"duplicateInStruct", QVariantMap{{"whichItem", 1}, {"whichItems", QVariantList{12}}}}}));
    prefs->setObject(baskets, "Baskets");
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    // Loads by id, without a menu. The controller can be fetched right after, but its items are
    // there only once it reports being computed and the column is idle.
    ASSERT_TRUE(c.activateBasketWithId(5));
    std::shared_ptr<QVSVBasketController> everywhere = c.basketWithId(5);
    ASSERT_TRUE(waitUntil([&] { return everywhere->isComputed() && !c.isWorking() && panel->resultList()->jobDidTerminate(); }));
    // The three copies lie in a and b; the pair lies in b only.
    EXPECT_EQ(everywhere->totals().values().count, 3);
    settle(*panel);
}

// ---- modifying saved smart baskets through the editor's seam ----

namespace {

// Stands in for the smart-basket editor: records what it was asked to open.
struct FakeEditor : QVSVSmartBasketEditor {
    explicit FakeEditor(QVSVSmartBasketEditorDelegate& d, QList<QVariantMap>& log) : delegate(d), shown(log) {}
    // Keeps a copy of the entry, so later changes to the stored baskets do not alter what was
    // recorded.
    void showPanel(const QVariantMap& entry) override { shown.append(entry); }
    QVSVSmartBasketEditorDelegate& delegate;
    // Refers to the fixture's list and not to one of its own, so the record can be read
    // independently of the editor's lifetime.
    QList<QVariantMap>& shown;
};

// Lets a test decide whether an editor exists. The factory is shared by the whole process, so the
// fixture starts without one, tests that need it call installEditor() before they show a panel,
// and the teardown takes it out.
class ModifyBasketsTest : public SavedBasketsTest {
protected:
    // The factory's lambda holds a pointer to this fixture, so it is removed before anything of
    // the fixture is taken down.
    void TearDown() override
    {
        smart_basket_editor::setFactory(nullptr);
        SavedBasketsTest::TearDown();
    }
    void installEditor()
    {
        // Counts how many editors are made and keeps the settings handed over with the request.
        // Each editor writes to the same list, so one list tells what was opened in what order.
        smart_basket_editor::setFactory([this](QVSVSmartBasketEditorDelegate& delegate, const QVariantMap& settings) {
            ++made;
            lastSettings = settings;
            return std::make_unique<FakeEditor>(delegate, shown);
        });
    }
    // Opens the Modify submenu as a user would, which brings its entries up to date, and returns
    // its actions in menu order. A missing submenu gives an empty list.
    static QList<QAction*> modifyItems(QVSVBasketCntrl& c)
    {
        for (QAction* sub : c.basketsMenu()->actions()) {
            if (sub->menu() && sub->menu()->objectName() == "Modify_Basket_Menu") {
                emit sub->menu()->aboutToShow();
                return sub->menu()->actions();
            }
        }
        return {};
    }
    // Finds an item by its tag, as titles may change or be translated. An action without a tag
    // reads as 0, so a search for 0 would meet untagged ones too.
    static QAction* contextualItem(QMenu* menu, int tag)
    {
        for (QAction* action : menu->actions())
            if (action->property("tag").toInt() == tag)
                return action;
        return nullptr;
    }

    QList<QVariantMap> shown;
    QVariantMap lastSettings;
    int made = 0;
};

}  // namespace

// Without a factory the saved baskets are still listed, but each way to the editor is closed: the
// menu items, the contextual item and the direct call. Loading does not need the editor and has to
// go on working.
TEST_F(ModifyBasketsTest, WithoutAnEditorTheModifyItemsAreShownButDisabled)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    const QList<QAction*> items = modifyItems(c);
    ASSERT_EQ(items.size(), 2);
    for (QAction* item : items)
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // The menu is made for the caller, who has to delete it. Tag 2 is the item that modifies; the
    // item with tag 1 needs no editor and stays enabled.
    std::unique_ptr<QMenu> menu(c.contextualMenuForBasketAtIndex(5));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(contextualItem(menu.get(), 2)->isEnabled());
    EXPECT_TRUE(contextualItem(menu.get(), 1)->isEnabled());
    EXPECT_FALSE(c.initializeSmartBasket({}));
    c.contextualBasketMenuAction(5, 2);  // nothing to open: nothing changes
    EXPECT_EQ(c.basketsCount(), 6);
    // The other menus still work.
    QAction* load = menuAction(c, "Load_Basket_Menu", "In a");
    ASSERT_TRUE(load && load->isEnabled());
}

TEST_F(ModifyBasketsTest, TheModifyMenusAndTheContextualItemOpenTheEditorOnTheEntryById)
{
    installEditor();
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    QStringList titles;
    for (QAction* item : modifyItems(c)) {
        titles.append(item->text());
        EXPECT_TRUE(item->isEnabled());
    }
    EXPECT_EQ(titles, (QStringList{"In b", "In a"})) << "never the default baskets (ids 1 and 2)";

    // The second entry is "In a" with id 4. What reaches the editor is the stored entry,
    // recognised here by its id.
    modifyItems(c).at(1)->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].value(basket_keys::basketId).toInt(), 4);
    // The contextual item of the shown basket, after its entry was renamed in the preference.
    QVariantMap baskets = storedBaskets();
    // Renames in the local copy only; the change counts once the map is written back on the next
    // line. The basket on screen was loaded before that, so the lookup has to go by id 3 to find
    // the entry under its new key.
    ASSERT_EQ(saved_baskets::renameEntry(baskets, 3, "Renamed elsewhere"), saved_baskets::RenameResult::Renamed);
    prefs->setObject(baskets, "Baskets");
    c.contextualBasketMenuAction(5, 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].value(basket_keys::basketId).toInt(), 3) << "found by id, not by the title shown";
    // Two requests have reached the editor and one editor was made, so it is created on first use
    // and then kept for the window.
    EXPECT_EQ(made, 1) << "one editor per window";
    EXPECT_EQ(lastSettings.value("isSameSearch").toBool(), true);
    // The editor is told the ids of the window's label baskets, one for each folder searched: the
    // base for label 0 and base + 1 for label 1.
    EXPECT_EQ(lastSettings.value("allBasketsLabel").toList(),
              (QVariantList{QVSVBasketCntrl::kLabelBasketIdBase, QVSVBasketCntrl::kLabelBasketIdBase + 1}));

    // The application's basket menu: its Modify item lists the same entries, Load what is not shown.
    QMenu basketMenu;
    // Plain actions carrying only a tag stand in for the application's menu. setupBasketMenus()
    // goes by these tags: the action with tag 1 gets the Load entries, the one with tag 3 the
    // Modify entries. This numbering is not that of the contextual menu, where 2 means modify.
    for (int tag : {1, 2, 3, 4})
        basketMenu.addAction(QString::number(tag))->setProperty("tag", tag);
    c.setupBasketMenus(&basketMenu);
    QStringList modify, load;
    for (QAction* item : basketMenu.actions().at(2)->menu()->actions())
        modify.append(item->text());
    for (QAction* item : basketMenu.actions().at(0)->menu()->actions())
        load.append(item->text());
    // The order is by id and not by name, so the renamed basket keeps its first place, and it is
    // missing from Load because this window shows it.
    EXPECT_EQ(modify, (QStringList{"Renamed elsewhere", "In a"}));
    EXPECT_EQ(load, QStringList{"In a"});
    basketMenu.actions().at(2)->menu()->actions().at(0)->trigger();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].value(basket_keys::basketId).toInt(), 3);
}

// Sends three kinds of change through the call an editor would make: the same rules under a new
// name, new rules for a basket on screen, and rules for a saved basket that is not on screen.
TEST_F(ModifyBasketsTest, AModifiedBasketIsUpdatedInPlaceAndRecomputedWhenItsRulesChanged)
{
    installEditor();
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    // The same controller has to serve before and after, since a modified basket is updated in
    // place; the tests below would not notice a replacement if they fetched it anew each time.
    std::shared_ptr<QVSVBasketController> inB = c.basketWithId(3);
    ASSERT_TRUE(inB);
    ASSERT_EQ(inB->totals().values().count, 4);
    // Keeps the four items of folder b, so that it can be checked later that they have let go of
    // the basket once the rules no longer match them.
    const QVSVFoundItemList bItems = inB->items();

    // Same rules, new name, description and columns: the items stay.
    QVariantMap rules = inB->criteria();
    rules.insert(basket_keys::basketName, "Under b");
    const QVariantList columns{QVariantMap{{"identifier", "Name"}, {"width", 120}}};
    // The last argument is true here, where the rules themselves are the same, and false in the
    // calls that bring other rules. With true the basket stays computed and keeps its four items;
    // only title, tooltip and columns change.
    c.modifySmartBasket(rules, "Everything under b", columns, 3, true);
    EXPECT_EQ(c.basketTitleAtIndex(5), "Under b");
    EXPECT_EQ(c.smartBasketColumnsAtIndex(5), columns);
    EXPECT_EQ(c.basketList()->item(5)->toolTip(), "Everything under b");
    EXPECT_TRUE(inB->isComputed());
    EXPECT_EQ(inB->totals().values().count, 4);
    EXPECT_EQ(c.basketsCount(), 6);

    // New rules: its old items go, it is selected and computed again.
    QVariantMap inA = inOrOutsideFolder(a, 1);
    inA.insert(basket_keys::basketName, "Under a");
    c.modifySmartBasket(inA, QString(), columns, 3, false);
    EXPECT_EQ(c.currSelected(), 5);
    EXPECT_EQ(c.basketTitleAtIndex(5), "Under a");
    // A row count of 1 rules out the earlier contents, which had four rows. The other conditions
    // make sure that filling and listing are both over before totals and names are read.
    ASSERT_TRUE(waitUntil([&] {
        return inB->isComputed() && !c.isWorking() && panel->resultList()->jobDidTerminate()
            && panel->resultList()->model()->rowCount() == 1;
    }));
    EXPECT_EQ(inB->totals().values().count, 1);
    EXPECT_EQ(listNames(*panel), QSet<QString>{QDir(a).filePath("one.txt")});
    // None of these four lies in folder a, so none belongs to the basket now. If the old items
    // were dropped from the basket alone, they would still name it among their holders.
    for (const QVSVFoundItemPtr& item : bItems) {
        const std::vector<QVSVItemBasket*> holders = item->baskets();
        EXPECT_EQ(std::find(holders.begin(), holders.end(), inB.get()), holders.end())
            << item->storedRef().path().toStdString() << " still lists the basket";
    }

    // A basket this window does not show: its saved entry is installed and selected.
    c.modifySmartBasket(savedEntry(4, "In a", false, inOrOutsideFolder(a, 1)).value(basket_keys::criteria).toMap(),
                        QString(), {}, 4, false);
    ASSERT_EQ(c.basketsCount(), 7);
    EXPECT_EQ(c.basketAtIndex(6)->basketId(), 4);
    // Chosen while the list of the basket before may still be made on the list's worker: taken after.
    EXPECT_TRUE(waitUntil([&] { return c.currSelected() == 6; }));
    settle(*panel);
}

// The old rules give one item and the new ones four, so a late result of the first fill would show
// at once in the numbers.
TEST_F(ModifyBasketsTest, ChangedRulesWhileTheBasketStillFillsGiveTheNewResult)
{
    installEditor();
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    ASSERT_TRUE(c.activateBasketWithId(4));  // starts filling "In a" (one item)
    QVariantMap inB = inOrOutsideFolder(b, 1);
    inB.insert(basket_keys::basketName, "Now b");
    // Arrives straight after the activation, without a wait in between, so the first fill may be
    // anywhere between its start and its end. Whatever it still delivers must not replace the
    // outcome of the new rules.
    c.modifySmartBasket(inB, QString(), {}, 4, false);
    std::shared_ptr<QVSVBasketController> basket = c.basketWithId(4);
    ASSERT_TRUE(waitUntil([&] { return basket->isComputed() && !c.isWorking() && panel->resultList()->jobDidTerminate(); }));
    settle(*panel);
    EXPECT_EQ(basket->totals().values().count, 4) << "the result of the new rules";
    // Totals and items are checked separately, because a fill that was overtaken could leave the
    // one right and the other wrong.
    EXPECT_EQ(basket->items().size(), 4u);
}

// ---- the all-items basket's information box ----

namespace {
// A missing field gives a marker text instead of an empty string, so the failed comparison says
// that the label was not found and not that it was blank.
QString fieldText(QWidget* box, const char* name)
{
    auto* field = box->findChild<QLabel*>(QString::fromLatin1(name));
    return field ? field->text() : QStringLiteral("<none>");
}
}  // namespace

TEST_F(SavedBasketsTest, TheAllItemsBasketShowsWhatTheSearchCheckedFoundAndLostAndItsCriteria)
{
    // Element 0 belongs to the criteria section and element 1 to the options. It is stored before
    // the panel exists, because the box takes the state of its sections from there when it is
    // made.
    prefs->setObject(QVariantList{false, true}, QVSVAllItemsBasket::kTriangleValuePreference);
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    panel->setSearchCriteria("Items of the same size and content.", {});
    QCoreApplication::processEvents();
    QVSVBasketCntrl& c = column(*panel);
    QVSVAllItemsBasket* info = c.allItemsBasketView();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isHidden()) << "the box starts collapsed";
    EXPECT_FALSE(info->isSectionOpen(QVSVAllItemsBasket::kCriteriaTag));
    EXPECT_TRUE(info->isSectionOpen(QVSVAllItemsBasket::kOptionsTag));
    EXPECT_EQ(info->criteriaText(), "Items of the same size and content.");
    EXPECT_EQ(c.criteriaDescriptionOfMainBasket(), "Items of the same size and content.");

    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    // How many items the search looked at is not fixed here, only that there were some; the field
    // is compared with the model's own number.
    const int32_t checked = panel->resultList()->foundItemsCntrl()->checkedItemsCount();
    EXPECT_GT(checked, 0);
    EXPECT_EQ(fieldText(info, "itemsCheckedCountFld"), numbers.numberToFormatString(checked));
    EXPECT_EQ(fieldText(info, "itemsFoundCountFld"), numbers.numberToFormatString(5));
    EXPECT_EQ(fieldText(info, "itemsFoundSizeFld"), result_prefs::formattedSize(700));

    // Three items go to the Trash and one leaves the list otherwise: each kind is counted with its size.
    const QVSVFoundItemList all = panel->resultList()->foundItemsCntrl()->allItems();
    // Which three items come first depends on the order of the result, so their sizes are added up
    // instead of being written down as a constant.
    uint64_t trashedSize = 0;
    for (int i = 0; i < 3; ++i) {
        trashedSize += all[size_t(i)]->size();
        // The flag says whether the item goes to the Trash or leaves the list in another way, and
        // it decides which pair of fields counts it. The call only announces the removal: the
        // items are still in the list, so the found totals stay at five.
        c.itemWillRemoveFromAllBasket(*all[size_t(i)], true);
    }
    c.itemWillRemoveFromAllBasket(*all[3], false);
    // The fields are filled in after the calls return, so the loop has to turn before they are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(fieldText(info, "trashedCountFld"), numbers.numberToFormatString(3));
    EXPECT_EQ(fieldText(info, "trashedSizeFld"), result_prefs::formattedSize(trashedSize));
    EXPECT_EQ(fieldText(info, "removedCountFld"), numbers.numberToFormatString(1));
    EXPECT_EQ(fieldText(info, "removedSizeFld"), result_prefs::formattedSize(all[3]->size()));
    // The found totals stay as the list last counted them.
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().count, 5);
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().size, 700u);
    EXPECT_EQ(fieldText(info, "itemsFoundCountFld"), numbers.numberToFormatString(5));
}

namespace {

// The runs of a document: each fragment's text with its format.
struct TextRun {
    QString text;
    QTextCharFormat format;
    // Alignment belongs to the paragraph and not to the characters; it is copied into each run so
    // that one lookup gives everything a check needs.
    Qt::Alignment alignment;
};
// Walks paragraphs and then fragments, which are stretches of text in one format. The runs come
// out in reading order, and an empty paragraph adds none.
QList<TextRun> runsOf(const QTextDocument& document)
{
    QList<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs.append({it.fragment().text(), it.fragment().charFormat(), block.blockFormat().alignment()});
    return runs;
}
// The whole text of a run has to match. Words that share a fragment with others are not found, so
// a hit also shows that the text has a format of its own.
std::optional<TextRun> runWithText(const QList<TextRun>& runs, const QString& text)
{
    for (const TextRun& run : runs)
        if (run.text == text)
            return run;
    return std::nullopt;
}
// Searches by the base class, so it finds the view whichever subclass shows the text. The result
// is null if there is no such view.
QTextDocument* criteriaDocument(QVSVAllItemsBasket& info)
{
    auto* view = info.findChild<QTextEdit*>(QStringLiteral("searchCriteriaText"));
    return view ? view->document() : nullptr;
}

}  // namespace

TEST_F(SavedBasketsTest, TheAllItemsBasketShowsTheSearchsStyledSummaryAndOldPlainTextAsItStands)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVAllItemsBasket* info = column(*panel).allItemsBasketView();
    ASSERT_TRUE(info);

    // The summary as the search window styles it: a heading and an invalid criterion.
    RenderedSummary summary;
    summary.text = QStringLiteral("Files\n\nsize is 10 MB,\ncontent is odd.\n");
    // Each run is start, length and style. "Files" takes 0 to 4, the valid line begins at 7, and
    // "content is odd." begins at 22 with 15 characters. Style 1 comes out as a bold, centred,
    // dark grey heading, style 2 in red.
    summary.runs = {{0, 5, 1}, {22, 15, 2}};
    QTextDocument styled;
    QVSVSummaryTextView::writeSummary(styled, summary, QApplication::font());
    // One element per pane: a range where the pane has a paragraph, an empty string where it has
    // none. Here the second pane covers the whole text, offsets 0 to 38.
    const QVariantList paragraphs{QString(), QVariantMap{{"start", 0}, {"end", int(summary.text.size())}}, QString(),
                                  QString(), QString(), QString(), QString()};
    panel->setSearchCriteria(styled.toHtml(), paragraphs);
    QCoreApplication::processEvents();
    auto* view = info->findChild<QVSVSearchTextView*>(QStringLiteral("searchCriteriaText"));
    ASSERT_TRUE(view) << "shown as the search window shows it, each pane's paragraph in its box";
    EXPECT_EQ(view->infos(), paragraphs);
    QTextDocument* shown = criteriaDocument(*info);
    ASSERT_TRUE(shown);
    // The ranges count characters of the plain text, so one character gained or lost on the way
    // through HTML would shift every box after it.
    EXPECT_EQ(shown->toPlainText().toStdString(), summary.text.toStdString()) << "offsets of the paragraphs hold";
    const QList<TextRun> runs = runsOf(*shown);
    const std::optional<TextRun> heading = runWithText(runs, "Files");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->format.fontWeight(), QFont::Bold);
    EXPECT_EQ(heading->format.foreground().color(), QColor(Qt::darkGray));
    EXPECT_TRUE(heading->alignment & Qt::AlignHCenter);
    const std::optional<TextRun> invalid = runWithText(runs, "content is odd.");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->format.foreground().color(), QColor(Qt::red));
    // The counterpart to the two checks before: a valid criterion has neither the heading's weight
    // nor the warning colour, so the styles have not spread to the whole text.
    const std::optional<TextRun> valid = runWithText(runs, "size is 10 MB,");
    ASSERT_TRUE(valid);
    EXPECT_NE(valid->format.fontWeight(), QFont::Bold);
    EXPECT_NE(valid->format.foreground().color(), QColor(Qt::red));

    // A basic search's line, or a result saved before summaries were styled, shows as it was written.
    const QString plain = QStringLiteral("Items whose size < 10 MB and <b> in the name.");
    // The sample contains "<" and "<b>" on purpose. Read as HTML, it would lose characters, so the
    // text shown has to equal the text given.
    panel->setSearchCriteria(plain, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(criteriaDocument(*info)->toPlainText(), plain);
    EXPECT_EQ(info->criteriaText(), plain);
}

// A saved description was written in another window with other labels. It keeps its styles, its
// label pictures and names are taken from this window, and pictures named from elsewhere are not
// loaded.
TEST_F(SavedBasketsTest, ASavedDescriptionShowsItsStylesThisWindowsLabelsAndLoadsNothingFromOutside)
{
    // A picture beside the preferences that a stored description names: it must never be read.
    QTemporaryDir beside;
    const QString picture = QDir(beside.path()).filePath("secret.png");
    QImage dot(4, 4, QImage::Format_ARGB32);
    // A small picture in one plain colour is easy to recognise: its size and its first pixel tell
    // at the end whether it was loaded.
    dot.fill(Qt::green);
    ASSERT_TRUE(dot.save(picture));
    // The number after sbimage: is a position in the rule's list of labels, not a label itself.
    // The list below is {1, 3}, so 0 stands for label 1 and 1 for label 3. The other three
    // pictures name the file by path, the same file by URL, and a network address.
    const QString description =
        QStringLiteral("<p><b>Locations</b></p><p>is labeled \"<img src=\"sbimage:0\" width=\"8\" height=\"18\" /> Old a\", "
                       "<span style=\"color:#ff0000;\">too old</span>, or \"<img src=\"sbimage:1\" /> Gone\", and "
                       "<img src=\"%1\" /><img src=\"%2\" /><img src=\"http://127.0.0.1:9/x.png\" /></p>")
            .arg(picture, QUrl::fromLocalFile(picture).toString());
    QVariantMap entry = savedEntry(5, "Labelled", false,
                                   {{"isSorvaneLabel", true}, {"sorvaneLabelStruct", QVariantMap{{"whichItems", QVariantList{1, 3}}}}});
    // The description lies next to the criteria on the outer level of the entry, as UTF-8 bytes
    // and not as a string.
    entry.insert(saved_baskets::kDescriptionDataKey, description.toUtf8());
    QVariantMap baskets = storedBaskets();
    baskets.insert("Labelled", entry);
    baskets.insert("Last Basket id", 5);
    prefs->setObject(baskets, "Baskets");

    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    QAction* load = menuAction(c, "Load_Basket_Menu", "Labelled");
    ASSERT_TRUE(load);
    // The tooltip has to begin with the word itself, nine characters, and not with the markup
    // around it.
    EXPECT_EQ(load->toolTip().left(9), "Locations");
    load->trigger();
    ASSERT_EQ(c.basketTitleAtIndex(6), "Labelled");
    EXPECT_EQ(c.currSelected(), 6);
    QWidget* row = c.basketList()->itemWidget(c.basketList()->item(6));
    ASSERT_TRUE(row);
    auto* triangle = row->findChild<QToolButton*>(QStringLiteral("triangle"));
    ASSERT_TRUE(triangle);
    QTest::mouseClick(triangle, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* view = row->findChild<QTextEdit*>(QStringLiteral("descriptionText"));
    ASSERT_TRUE(view);
    // Asks whether the view would be visible inside its row. The window was not shown, so
    // isVisible() would be false even with the description open.
    EXPECT_TRUE(view->isVisibleTo(row));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "the description shows from its beginning";
    QTextDocument* shown = view->document();

    const QList<TextRun> runs = runsOf(*shown);
    ASSERT_TRUE(runWithText(runs, "Locations"));
    EXPECT_EQ(runWithText(runs, "Locations")->format.fontWeight(), QFont::Bold);
    ASSERT_TRUE(runWithText(runs, "too old"));
    EXPECT_EQ(runWithText(runs, "too old")->format.foreground().color(), QColor(Qt::red));

    // The label rule's images become this window's labels 1 and 3, and the names follow: the second
    // folder's label basket, and none for label 3.
    QStringList images;
    for (const TextRun& run : runs)
        if (run.format.isImageFormat())
            images.append(run.format.toImageFormat().name());
    // Two label pictures and three foreign ones, in the order of the text. The foreign references
    // keep their place in the document; what matters is what they resolve to, which is checked at
    // the end.
    ASSERT_EQ(images.size(), 5);
    EXPECT_EQ(images[0], QStringLiteral(":/images/%1.svg").arg(kLabelImageNames.value(1)));
    EXPECT_EQ(images[1], QStringLiteral(":/images/%1.svg").arg(kLabelImageNames.value(3)));
    const QImage label = shown->resource(QTextDocument::ImageResource, QUrl(images[0])).value<QImage>();
    EXPECT_FALSE(label.isNull()) << "the label image is drawn";
    // The tag asks for a height of 18, and the image has to have at least 36 pixels so that it
    // need not be enlarged on a screen with scale 2.
    EXPECT_GE(label.height(), 18 * 2) << "sharp when the screen is scaled";
    const QString text = shown->toPlainText();
    // Row 2 is the label basket of the second folder, label 1. Its title now stands between the
    // picture's blank and the closing quote, where the stored text had the name from the other
    // window.
    EXPECT_TRUE(text.contains(" " + c.basketTitleAtIndex(2) + "\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("Old a"));
    EXPECT_FALSE(text.contains(saved_baskets::kLabelNotFoundKey)) << "the key is no text for the user";
    const std::optional<TextRun> missing = runWithText(runs, QStringLiteral("no such location in this result"));
    ASSERT_TRUE(missing) << text.toStdString();
    EXPECT_EQ(missing->format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(missing->format.verticalAlignment(), QTextCharFormat::AlignSuperScript);

    // What the text names outside the application stays unread, also once drawn: a file by path or URL,
    // an address.
    view->grab();
    for (int i = 2; i < 5; ++i) {
        // A null image meets both expectations as well, since its size is not 4 by 4 and it has no
        // green pixel; the same goes for a replacement picture.
        const QImage image = shown->resource(QTextDocument::ImageResource, QUrl(images[i])).value<QImage>();
        EXPECT_NE(image.size(), dot.size()) << images[i].toStdString();
        EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::green)) << images[i].toStdString();
    }
}

TEST_F(BasketColumnTest, TheAllItemsIconShowsAnEmptyBasketOnceEveryItemLeft)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    // Looks the row up on every call, so the name read belongs to the widget on screen at that
    // moment.
    auto icon = [&] {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(0));
        return row->findChild<QLabel*>(QStringLiteral("image"))->property("imageName").toString();
    };
    EXPECT_EQ(icon(), "Basket");
    QVSVFoundItemsController* model = panel->resultList()->foundItemsCntrl();
    const QVSVFoundItemList all = model->allItems();
    // Removals run on a worker, as the actions' jobs do.
    std::atomic<bool> removed{false};
    // The removal needs this thread to answer it from time to time, so the event loop has to keep
    // running until the flag is set. A join before that could leave both threads waiting for each
    // other.
    std::thread removing([&] {
        model->removeFromList(all, true);
        removed = true;
    });
    // The result is stored and not asserted here: leaving the function while the thread is still
    // joinable would end the whole program. It is checked after the join.
    const bool emptied = waitUntil([&] {
        return removed.load() && c.basketAtIndex(0)->totals().values().count == 0 && !c.isWorking()
            && icon() == "Empty_Basket";
    });
    waitUntil([&] { return removed.load(); }, 60000);  // it waits for this thread now and then
    removing.join();
    EXPECT_TRUE(emptied) << icon().toStdString();
    // The removal was made with the Trash flag set, so all five items are counted as trashed.
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().trashedCount, 5);
    settle(*panel);
}

TEST_F(BasketColumnTest, ASmartBasketsIconShowsItEmptyOnceItsItemsLeft)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 5); }));
    settle(*panel);
    QVSVBasketCntrl& c = column(*panel);
    auto icon = [&](int index) {
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        return row->findChild<QLabel*>(QStringLiteral("image"))->property("imageName").toString();
    };
    // The rows are collected by kind, not assumed to be 3 and 4. They stay valid during the
    // removal because items leave the baskets while the baskets themselves remain.
    std::vector<int> smart;
    for (int index = 0; index < c.basketsCount(); ++index)
        if (c.basketAtIndex(index)->kind() == QVSVBasketKind::Smart)
            smart.push_back(index);
    ASSERT_FALSE(smart.empty());
    for (int index : smart)
        EXPECT_EQ(icon(index), "Smart_Basket") << index;
    QVSVFoundItemsController* model = panel->resultList()->foundItemsCntrl();
    std::atomic<bool> removed{false};
    std::thread removing([&] {
        model->removeFromList(model->allItems(), true);
        removed = true;
    });
    // Both smart baskets have to change their picture, and the column has to be idle, before this
    // holds. As in the test before, the outcome is kept until the worker has been joined.
    const bool emptied = waitUntil([&] {
        return removed.load() && !c.isWorking()
            && std::all_of(smart.begin(), smart.end(), [&](int index) { return icon(index) == "Empty_Smart_Basket"; });
    });
    waitUntil([&] { return removed.load(); }, 60000);
    removing.join();
    EXPECT_TRUE(emptied) << icon(smart.front()).toStdString();
    settle(*panel);
}

TEST_F(SavedBasketsTest, TheAllItemsTrianglesRememberTheirSectionsAndStayWhileAJobRuns)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QVSVAllItemsBasket* info = column(*panel).allItemsBasketView();
    ASSERT_TRUE(info);
    // The height with the box closed is what the open row is compared with, so it has to be read
    // before the first click.
    const int closedHeight = column(*panel).basketList()->item(0)->sizeHint().height();
    QTest::mouseClick(info->triangle(), Qt::LeftButton);
    EXPECT_FALSE(info->isHidden());
    EXPECT_GT(column(*panel).basketList()->item(0)->sizeHint().height(), closedHeight) << "the row makes room";

    // The options section: element 1 is saved, element 0 stays.
    QTest::mouseClick(info->triangleWithTag(QVSVAllItemsBasket::kOptionsTag), Qt::LeftButton);
    EXPECT_FALSE(info->isSectionOpen(QVSVAllItemsBasket::kOptionsTag));
    // The whole list is written although one section changed: the criteria element reads true
    // without having been clicked, so that section started open.
    EXPECT_EQ(prefs->objectForKey(QVSVAllItemsBasket::kTriangleValuePreference).toList(), (QVariantList{true, false}));
    QTest::mouseClick(info->triangleWithTag(QVSVAllItemsBasket::kCriteriaTag), Qt::LeftButton);
    EXPECT_EQ(prefs->objectForKey(QVSVAllItemsBasket::kTriangleValuePreference).toList(), (QVariantList{false, false}));

    // While the basket is being counted a click is refused: the triangle and the box stay as they were.
    info->setJobInProgress(true);
    QToolButton* options = info->triangleWithTag(QVSVAllItemsBasket::kOptionsTag);
    QTest::mouseClick(options, Qt::LeftButton);
    // A click on a checkable button switches it by itself, so refusing means that the button must
    // end up as it was and that nothing is written to the preference.
    EXPECT_FALSE(options->isChecked());
    EXPECT_FALSE(info->isSectionOpen(QVSVAllItemsBasket::kOptionsTag));
    QTest::mouseClick(info->triangle(), Qt::LeftButton);
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(prefs->objectForKey(QVSVAllItemsBasket::kTriangleValuePreference).toList(), (QVariantList{false, false}));
    info->setJobInProgress(false);

    // A window opened now shows the sections as they were left.
    std::unique_ptr<QVSVResultPanel> next = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*next, 6); }));
    settle(*next);
    EXPECT_FALSE(column(*next).allItemsBasketView()->isSectionOpen(QVSVAllItemsBasket::kCriteriaTag));
    EXPECT_FALSE(column(*next).allItemsBasketView()->isSectionOpen(QVSVAllItemsBasket::kOptionsTag));
}

TEST_F(SavedBasketsTest, AListOptionTurnedOffInOneWindowIsFollowedByEveryResultList)
{
    std::unique_ptr<QVSVResultPanel> first = showDuplicates();
    // Both windows are up before the option changes, so the second one has to be told about it and
    // cannot merely read the preference when it opens.
    std::unique_ptr<QVSVResultPanel> second = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*first, 6) && filled(*second, 6); }));
    settle(*first);
    settle(*second);
    EXPECT_TRUE(second->resultList()->list()->shadingEnabled());
    QVSVAllItemsBasket* info = column(*first).allItemsBasketView();
    QTest::mouseClick(info->triangle(), Qt::LeftButton);
    auto* shading = info->findChild<QCheckBox*>("optionsCell0");
    ASSERT_TRUE(shading && shading->isChecked());
    // On the box: the check box spans the column, wider than its text, and a click past the text is
    // no click on it.
    const auto onTheBox = [](QWidget* box) { return QPoint(6, box->height() / 2); };
    QTest::mouseClick(shading, Qt::LeftButton, {}, onTheBox(shading));
    EXPECT_FALSE(prefs->objectForKey("Show Alternate Color BKGD Group").toBool());
    // Read directly after the click, with no turn of the event loop: the change reaches the lists
    // of both windows within the click itself.
    EXPECT_FALSE(first->resultList()->list()->shadingEnabled());
    EXPECT_FALSE(second->resultList()->list()->shadingEnabled());
    auto* bullets = info->findChild<QCheckBox*>("optionsCell1");
    ASSERT_TRUE(bullets && bullets->isChecked());
    QTest::mouseClick(bullets, Qt::LeftButton, {}, onTheBox(bullets));
    EXPECT_FALSE(bullets->isChecked());
    EXPECT_FALSE(prefs->objectForKey("Show Bullet Group").toBool());
}

// ---- the rows' width ----

namespace {

// Every basket row spans the list's visible width exactly: a wider row cuts its right-aligned totals.
void expectRowsFillTheList(QListWidget& list, const char* when)
{
    // The viewport's width is what a scroll bar leaves over, so the expected width changes by
    // itself when the bar comes or goes.
    const int visibleWidth = list.viewport()->width();
    for (int i = 0; i < list.count(); ++i) {
        QWidget* row = list.itemWidget(list.item(i));
        // A failed assertion leaves only this function, not the test that called it. The label in
        // the message tells which step of the caller it was.
        ASSERT_TRUE(row) << when << ", row " << i;
        EXPECT_EQ(row->x(), 0) << when << ", row " << i;
        EXPECT_EQ(row->width(), visibleWidth) << when << ", row " << i;
        if (auto* counts = row->findChild<QLabel*>(QStringLiteral("counts")); counts && counts->isVisibleTo(row)) {
            // Takes the right edge of the totals in viewport coordinates. A row of the right width
            // could still have its label reaching past the edge.
            EXPECT_LE(counts->mapTo(list.viewport(), QPoint(counts->width(), 0)).x(), visibleWidth) << when << ", row " << i;
        }
    }
}

}  // namespace

TEST_F(SavedBasketsTest, TheRowsKeepTheListsWidthWhenAScrollBarShowsOrTheColumnNarrows)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, 6); }));
    settle(*panel);
    QWidget* window = panel->panel();
    // The height of 300 is chosen to hold the six closed baskets and to be too small once the
    // all-items box is open, so that one click makes the scroll bar appear.
    window->resize(700, 300);
    window->show();
    auto* splitter = window->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
    ASSERT_TRUE(splitter);
    QVSVBasketCntrl& c = column(*panel);
    QListWidget& list = *c.basketList();
    // The list lays its rows out over a few turns of the loop (a scroll bar that shows narrows the viewport,
    // which lays them out again): the widths are read once nothing has moved for a few turns.
    const auto relaid = [&] {
        const auto geometry = [&] {
            // The figures are the viewport's width, the bar's visibility as 0 or 1, and the
            // position and width of each row. Comparing the whole list catches any of them still
            // moving.
            QList<int> widths{list.viewport()->width(), int(list.verticalScrollBar()->isVisible())};
            for (int i = 0; i < list.count(); ++i)
                if (QWidget* row = list.itemWidget(list.item(i)))
                    widths << row->x() << row->width();
            return widths;
        };
        QList<int> last = geometry();
        int unchangedTurns = 0;
        QElapsedTimer waited;
        waited.start();
        while (unchangedTurns < 3 && waited.elapsed() < testing_support::stretchedMs(2000)) {
            QTest::qWait(10);
            const QList<int> now = geometry();
            // One change sets the count back to zero, so three equal readings in a row are needed,
            // about 30 ms of quiet. The time limit ends the wait if the layout keeps moving; the
            // width checks after it then report what is wrong.
            unchangedTurns = now == last ? unchangedTurns + 1 : 0;
            last = now;
        }
    };
    relaid();
    expectRowsFillTheList(list, "shown");
    ASSERT_FALSE(list.verticalScrollBar()->isVisible()) << "the closed baskets fit the window";

    // Opening the all-items box makes the rows taller than the list: the scroll bar takes its width from
    // the rows' room.
    QVSVAllItemsBasket* info = c.allItemsBasketView();
    ASSERT_TRUE(info);
    const int widthBefore = list.viewport()->width();
    QTest::mouseClick(info->triangle(), Qt::LeftButton);
    relaid();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    // Makes sure that the bar really takes room from the rows. A bar drawn over the contents would
    // leave the width alone, and the next check would prove nothing.
    ASSERT_LT(list.viewport()->width(), widthBefore);
    expectRowsFillTheList(list, "the all-items box open");
    auto* foundSize = info->findChild<QLabel*>(QStringLiteral("itemsFoundSizeFld"));
    ASSERT_TRUE(foundSize);
    EXPECT_LE(foundSize->mapTo(list.viewport(), QPoint(foundSize->width(), 0)).x(), list.viewport()->width());

    struct Step {
        const char* what;
        int columnWidth;
    };
    // Narrower than a row's own layout asks for, back wider, then narrower again.
    for (const Step& step : {Step{"the column at its narrowest", QVSVBasketCntrl::kMinimumColumnWidth},
                             Step{"the column widened", 320}, Step{"the column narrowed again", 150}}) {
        QList<int> sizes = splitter->sizes();
        // The splitter shares out a fixed sum, so what the column gives up goes to the other side
        // and the window keeps its size. With a sum of 700, for example, a column of 150 leaves
        // 550.
        const int total = sizes.at(0) + sizes.at(1);
        sizes[0] = step.columnWidth;
        sizes[1] = total - step.columnWidth;
        splitter->setSizes(sizes);
        relaid();
        expectRowsFillTheList(list, step.what);
    }

    // Small baskets and back: the rows keep the list's width from the moment the baskets reach their size.
    QAction* smallBaskets = nullptr;
    for (QAction* action : c.basketsMenu()->actions())
        if (action->objectName() == "Small_Baskets_Item")
            smallBaskets = action;
    ASSERT_TRUE(smallBaskets);
    // The action is a switch: the first trigger makes the baskets small, the second makes them
    // large again. Both directions have an animation that resizes the rows.
    for (const char* size : {"small baskets", "large baskets"}) {
        smallBaskets->trigger();
        QVariantAnimation* animation = c.runningSizeAnimation();
        ASSERT_TRUE(animation) << size;
        bool ended = false;
        // The widths are checked inside the finished signal, before the loop can lay the rows out
        // again, so a correction that came only afterwards would not hide a wrong width. The
        // lambda refers to variables of this pass, which is why the pass waits for it.
        QObject::connect(animation, &QVariantAnimation::finished, &list, [&] {
            ended = true;
            expectRowsFillTheList(list, size);
        });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        relaid();
        expectRowsFillTheList(list, size);
    }

    // Closing the box again takes the scroll bar away: the rows grow back to the list's width.
    QTest::mouseClick(info->triangle(), Qt::LeftButton);
    relaid();
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    expectRowsFillTheList(list, "the all-items box closed");
}


// A package counted before it was measured counts what is known of it: the baskets show their totals at
// once while its walk is held, the window's thread walks nothing, and the totals grow when it answers.
TEST_F(BasketColumnTest, ABasketHoldingAnUnmeasuredPackageShowsItsTotalsAtOnceAndTheRightOneWhenMeasured)
{
    // Holds the measuring of packages until the test lets it go. It is set up before the panel so
    // that the first fill already meets it.
    HeldPackageWalks walks(10000);
    // The packages share a name but not their contents, 300 and 700 bytes. A search by name
    // therefore puts them in one group, and once measured they add up to 1000.
    const QString root = makeTree({{"x/Tool.app/Contents/bin", QByteArray(300, 'p')},
                                   {"y/Tool.app/Contents/bin", QByteArray(700, 'q')}});
    std::unique_ptr<QVSVResultPanel> panel =
        showSearch({{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}}, {testing_support::folderLocation(root)});
    QVSVBasketCntrl& c = column(*panel);
    // Reaching this point at all is part of the test: the walks are still held, so a fill that
    // needed a package's size would run into the time limit.
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && c.basketsCount() > 0 && !c.isWorking(); }))
        << "a fill waited for the held walk";
    // Picks the packages out because the result may hold other items as well; for the same reason
    // the all-items basket is only expected to count two or more.
    QVSVFoundItemList packages;
    for (const QVSVFoundItemPtr& item : panel->resultList()->foundItemsCntrl()->allItems())
        if (item->isPackage())
            packages.push_back(item);
    ASSERT_EQ(packages.size(), 2u) << "the search lists the packages";
    const int64_t allCount = c.basketAtIndex(0)->totals().values().count;
    EXPECT_GE(allCount, 2);

    const int manual = c.newManualBasket(QStringLiteral("Tools"));
    std::unique_ptr<QMimeData> dragged(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), packages));
    ASSERT_TRUE(c.dropItems(dragged.get(), manual));
    // The items are counted at once and their size is added later. The count must not wait for the
    // size, and the unknown size counts as 0.
    const QVSVBasketTotals::Values dropped = c.basketAtIndex(manual)->totals().values();
    EXPECT_EQ(dropped.count, 2);
    EXPECT_EQ(dropped.size, 0u) << "nothing of the packages is known yet";
    EXPECT_EQ(rowCounts(c, manual), QVSVBasketCntrl::countsText(dropped));
    EXPECT_EQ(walks.onMainThread.load(), 0) << "the window's thread walked a package";

    walks.held = false;
    // No further action is taken after the walks are let go: the basket has to go from 0 to 300 +
    // 700 = 1000 bytes by itself when the sizes come in.
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(manual)->totals().values().size == 1000u; }, 10000))
        << c.basketAtIndex(manual)->totals().values().size;
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(0)->totals().values().size >= 1000u && !c.isWorking(); }, 10000));
    // Measuring changes sizes only. A different count here would mean that an item was added a
    // second time when its size arrived.
    EXPECT_EQ(c.basketAtIndex(0)->totals().values().count, allCount);
    // The totals change before the row is redrawn, so the text is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return rowCounts(c, manual) == QVSVBasketCntrl::countsText(c.basketAtIndex(manual)->totals().values()); }))
        << "the row is drawn again with the measured total";
    EXPECT_EQ(walks.onMainThread.load(), 0);
    settle(*panel);
}

namespace {

// The darkest grey of a basket's row inside its one-point edge: the veil that greys a basket lightens
// even its black title.
int darkestGreyOf(QWidget* row)
{
    // Renders the row with its child widgets and whatever is painted over them, so the result is
    // what a user sees and not a flag of the row.
    const QImage image = row->grab().toImage();
    int darkest = 255;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

}  // namespace

// While the default smart baskets are filled at start-up they wait greyed: the disabled image, a veil over
// the row, and a click refused (the window told once); once filled, they are live and a click selects.
TEST_F(BasketColumnTest, TheDefaultSmartBasketsWaitGreyedAndRefuseClicksUntilFilled)
{
    QObject window;
    testing_support::QuietSearchDelegate progress;
    // The search is run here and not through showDuplicates(), because the watcher has to be set
    // between search and panel: set earlier it would hold up the search, set later it could miss
    // the start of the filling.
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(a), testing_support::folderLocation(b)},
                                    progress, window);
    // The group rules ask whether each kept copy is still there: off the window's thread, that look waits
    // as on a volume that does not answer, until the test lets it go.
    struct Volume {
        // The first field keeps the looks waiting, the second counts how many are held at the
        // moment. Both are atomic because the workers and the window's thread use them together.
        std::atomic<bool> silent{true};
        std::atomic<int> waiting{0};
    };
    // Shared with the watcher, which keeps a copy and can still be running on a worker thread
    // while the test goes on.
    auto volume = std::make_shared<Volume>();
    // The watcher is given paths as encoded bytes, so the folders are encoded the same way once
    // and then compared by prefix.
    const QByteArray first = pl::encodeNativePath(a), second = pl::encodeNativePath(b);
    pl::setFileAccessWatcher([volume, first, second](pl::FileAccess, const QByteArray& path) {
        // The window's thread has to pass, since it is the one that ends the waiting; held here,
        // it would never get that far. Paths outside the two folders pass as well, so only looks
        // at the found files are delayed.
        if (pl::isMainThread() || !(path.startsWith(first) || path.startsWith(second)))
            return;
        ++volume->waiting;
        while (volume->silent.load())
            QThread::msleep(5);
        --volume->waiting;
    });
    struct Answer {
        std::shared_ptr<Volume> volume;
        ~Answer()
        {
            volume->silent = false;
            // An empty function takes the watcher out. It is set for the whole process and would
            // otherwise see the file accesses of later tests.
            pl::setFileAccessWatcher({});
        }
    } answer{volume};

    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    // The window is really shown, with a fixed size, because the test reads rendered rows and
    // needs keyboard focus, which a hidden window cannot have.
    panel->panel()->resize(900, 600);
    panel->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    QVSVBasketCntrl& c = column(*panel);
    // No list display runs meanwhile, so that it is the filling that refuses the clicks.
    ASSERT_TRUE(waitUntil([&] {
        // At least one look is held, so a fill is under way, and at the same time no display job
        // is running. A refused click can then only be due to the basket being filled.
        return volume->waiting.load() > 0 && panel->resultList()->jobDidTerminate()
            && !panel->resultList()->foundItemsCntrl()->isDisplaying() && c.jobDidTerminate();
    })) << "the default baskets are being filled";
    QListWidget* list = c.basketList();
    QList<int> smart;
    for (int i = 0; i < c.basketsCount(); ++i)
        if (c.isBasketSmartAtIndex(i))
            smart << i;
    ASSERT_EQ(smart.size(), 2) << "the two default baskets";
    const auto rowOf = [&](int index) { return qobject_cast<QVSVBasketSuperview*>(list->itemWidget(list->item(index))); };
    for (const int index : smart) {
        SCOPED_TRACE(c.basketTitleAtIndex(index).toStdString());
        EXPECT_EQ(rowOf(index)->imageBtn()->property("imageName").toString(), "Empty_Smart_Basket_Disabled");
        // The two limits leave a gap: the darkest point of a veiled row lies above 160, that of a
        // live row below 100. Differences in font drawing do not blur the two states.
        EXPECT_GT(darkestGreyOf(rowOf(index)), 160) << "the row is veiled";
    }
    EXPECT_LT(darkestGreyOf(rowOf(0)), 100) << "the all-items basket is live";
    // Counts the messages to the window from here on, so anything said while the panel was coming
    // up is left out.
    QSignalSpy told(&c, &QVSVBasketCntrl::userInfoMessage);
    const int index = smart.back();
    const QPoint title = rowOf(index)->hilightRect().center();
    QTest::mouseClick(rowOf(index), Qt::LeftButton, {}, title);
    // The second click repeats the first one exactly. It has to be refused too, but without a
    // second message.
    QTest::mouseClick(rowOf(index), Qt::LeftButton, {}, title);
    EXPECT_EQ(c.currSelected(), 0) << "the click was refused";
    EXPECT_EQ(told.count(), 1) << "the window is told once";
    // The keys refuse them as the click does: every move passes over them, and one with nowhere else to go
    // leaves the selection where it was.
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    // The two greyed baskets are the last rows, so End, Page Down and the repeated Down each run
    // against them from above. Up, Page Up and Home then show that the selection still moves among
    // the live rows.
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                              Qt::Key_PageDown, Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::keyClick(list, key);
        EXPECT_FALSE(smart.contains(c.currSelected())) << "a basket being filled was selected";
        // The list widget has its own current row and the column its own selection. A refused move
        // has to leave both on the same basket, or the next key would start from the wrong row.
        EXPECT_EQ(list->currentRow(), c.currSelected());
    }

    volume->silent = false;
    // A fill's end reaches its basket's row after its thread is done: the column is let come to rest.
    ASSERT_TRUE(waitUntil([&] { return filled(*panel, c.basketsCount()) && c.smartItemsAtIndex(index).size() > 0; }));
    settle(*panel);
    // The same two measures as before the release, now the other way round: the normal picture and
    // a dark title. Both have to change, since picture and veil are separate parts of the row.
    for (const int live : smart) {
        SCOPED_TRACE(c.basketTitleAtIndex(live).toStdString());
        EXPECT_EQ(rowOf(live)->imageBtn()->property("imageName").toString(), "Smart_Basket");
        EXPECT_LT(darkestGreyOf(rowOf(live)), 100) << "the veil is gone";
    }
    // Repeats the click that was refused earlier, at the same point of the same row, so that only
    // the end of the filling can account for the different outcome.
    QTest::mouseClick(rowOf(index), Qt::LeftButton, {}, title);
    EXPECT_EQ(c.currSelected(), index);
    settle(*panel);
    EXPECT_EQ(listIds(*panel).size(), c.smartItemsAtIndex(index).size());
}
