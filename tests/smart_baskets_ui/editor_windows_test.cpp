/*
 * Drives real result panels over two small folders of duplicate files and checks that smart
 * baskets made through the editor agree between the window's basket column, the saved "Baskets"
 * preference and other open windows. The fixture installs a preference store, an alert recorder
 * and the smart basket editor as process-wide state; each test then searches, opens panels and
 * acts through menus and mouse clicks. Baskets are computed while events run, so a test waits
 * until a basket is computed and the column is idle before it reads items. It also settles the
 * panels between steps, because a selection made while a list is still being shown takes effect
 * later.
 */
#include "app/menus/QVSVWindowRegistry.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/QVSVSavedBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "results/QVSVFoundItemsController.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsModel.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "ui_ResultPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QDir>
#include <QListWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QImage>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Shared ground for the tests: two folders, a preference store with the default baskets, and
// helpers that reach into a panel. The helpers return null or false instead of asserting, since a
// fatal gtest assertion can only stand in a function returning void; callers wrap them in
// ASSERT_TRUE.
class EditorWindowsTest : public ::testing::Test {
protected:
    // The globals have to be in place before a panel is built, so the preference is filled and
    // published first, and the editor is installed last.
    void SetUp() override
    {
        // The contents decide the expected counts below. The 100-byte files form one group of
        // three (a/one.txt, b/one.txt, b/sub/one.txt), the 200-byte files a group of two (b/c.bin,
        // b/d.bin), and solo.bin has no twin, so it stays out of the results.
        a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                      {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.editor-windows-test")}, nullptr);
        ASSERT_TRUE(prefs);
        // Only a raw pointer is handed over; the fixture keeps ownership, which is why TearDown
        // clears the global before the member is destroyed.
        SetGlobalPrefs(prefs.get());
        // The preference is a map from basket name to record. The name used as key is the one
        // inside the record's criteria, so key and criteria must agree.
        QVariantMap baskets;
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            baskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                           record);
        // The counter sits in the same map as the records, as a plain number. Starting at 2, the
        // first basket a test makes gets id 3.
        baskets.insert("Last Basket id", 2);
        prefs->setObject(baskets, "Baskets");
        // With the question switched off, triggering a delete item removes the basket at once and
        // no test has to answer a prompt.
        prefs->setObject(false, QVSVBasketCntrl::kAskDeleteBasketPreference);
        // The raw pointer is taken before the move, since ownership passes to the delegate while
        // the tests still need to read the recorded titles.
        auto presenter = std::make_unique<AnsweringAlerts>();
        alerts = presenter.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
        installSmartBasketEditor();
    }
    // Withdraws the process-wide pieces so that nothing reaches this fixture's preference or
    // presenter after the test. The alerts pointer must not be used once the presenter has been
    // replaced.
    void TearDown() override
    {
        smart_basket_editor::setFactory(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }
    // strategyBasket: the basket criteria of the strategy the search came from, if any.
    std::unique_ptr<QVSVResultPanel> showDuplicates(const QVariantMap& strategyBasket = {})
    {
        // The window object and the progress delegate live only as long as this call, so the
        // search has to be finished before the panel takes over its result.
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(),
                                        {testing_support::folderLocation(a), testing_support::folderLocation(b)}, progress, window);
        // An empty map leaves the key out altogether, so the result looks like that of a search
        // started without a strategy.
        if (!strategyBasket.isEmpty())
            run.info.insert(found_items_keys::strategyBasketCriteria, strategyBasket);
        auto panel = std::make_unique<QVSVResultPanel>();
        // The engine is moved into the panel, so each call gives an independent window with its
        // own search result over the same files.
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    // Selects by path instead of row number, because the order of the rows is not fixed by the
    // tests. If no row has the path the selection ends up empty, which leaves commands that need a
    // selection with nothing to act on.
    static void selectPath(QVSVResultPanel& panel, const QString& nativePath)
    {
        QVSVFoundItemsModel* model = panel.resultList()->model();
        QVSVFoundListView* list = panel.outlets().list;
        list->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == nativePath)
                list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Asks the list's model, not the controller, so the answer follows the basket being shown: an
    // item outside the selected basket counts as not shown even though the search found it.
    static bool listShows(QVSVResultPanel& panel, const QString& nativePath)
    {
        QVSVFoundItemsModel* model = panel.resultList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == nativePath)
                return true;
        return false;
    }
    // The cast is unchecked: it holds only while the panel's basket controller really is a
    // QVSVBasketCntrl.
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    static void settle(QVSVResultPanel& panel) { results_testing::settleResultPanel(panel); }
    // Finds an item by its submenu's object name and its own title. Null means that either the
    // submenu or the title is absent, which the delete test relies on to show that a name has
    // disappeared.
    static QAction* menuItem(QVSVBasketCntrl& c, const QString& menuKey, const QString& title)
    {
        for (QAction* sub : c.basketsMenu()->actions()) {
            if (!sub->menu() || sub->menu()->objectName() != menuKey)
                continue;
            // The menu is never opened on screen, so the signal is sent by hand to let the submenu
            // bring its items up to date before they are searched.
            emit sub->menu()->aboutToShow();
            for (QAction* action : sub->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        return nullptr;
    }
    static QVSVSBPanel* sheetOf(QVSVResultPanel& panel)
    {
        return panel.panel()->findChild<QVSVSBPanel*>(QStringLiteral("SmartBasketCriteriaPanel"));
    }
    // Returns the paths as a set, so comparisons ignore order. A path held twice would count once.
    static QSet<QString> itemsOf(QVSVBasketCntrl& c, int index)
    {
        QSet<QString> paths;
        for (const QVSVFoundItemPtr& item : c.smartItemsAtIndex(index))
            paths.insert(item->storedRef().path());
        return paths;
    }
    // Reads the preference afresh on each call. The result is a copy, so a map taken before a
    // change does not show that change.
    QVariantMap stored() const { return prefs->objectForKey("Baskets").toMap(); }
    // File > New Smart Basket… of the window, the items inside folder (with its sub-folders), Create.
    static QVSVSBPanel* makeLocationBasket(QVSVResultPanel& panel, const QString& folder)
    {
        QMenu fileMenu;
        QAction* newSmartBasket = fileMenu.addAction(QStringLiteral("New Smart Basket…"));
        // The tag is what identifies the command to the window's menu server. The action has no
        // connection of its own, so enabling and triggering mean something only after the server
        // has handled the menu.
        newSmartBasket->setProperty("tag", -2);
        QVSVWindowRegistry::shared().menuServer(panel.panel())(QVSVWindowRegistry::MenuRole::File, &fileMenu);
        if (!newSmartBasket->isEnabled())
            return nullptr;
        // The sheet is expected to be up as soon as trigger returns; a missing or hidden sheet
        // ends the helper with null.
        newSmartBasket->trigger();
        QVSVSBPanel* sheet = sheetOf(panel);
        if (!sheet || !sheet->isVisible())
            return nullptr;
        auto* locationCheck = sheet->findChild<QCheckBox*>("itemLocCheck");
        auto* pathField = sheet->findChild<QLineEdit*>("itemLocFld");
        if (!locationCheck || !pathField)
            return nullptr;
        locationCheck->setChecked(true);
        sheet->findChild<QCheckBox*>("itemLocSFoldersCheck")->setChecked(true);
        // The path is typed key by key, so the field goes through the same edits as with a user,
        // including the check that later enables the add button.
        QTest::keyClicks(pathField, folder);
        auto* add = sheet->findChild<QPushButton*>("itemLocPlusBtn");
        if (!QTest::qWaitFor([&] { return add->isEnabled(); }, 10000))  // the path's look answers on a thread
            return nullptr;
        // The typed path becomes part of the rule only through the add button, so this click has
        // to come before Create.
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QPushButton*>("createBtn"), Qt::LeftButton);
        // A non-null result says that the buttons were clicked, not that a basket exists. Callers
        // compare the basket count or the preference. The sheet still belongs to the panel and is
        // reused by later commands of that window.
        return sheet;
    }

    // Absolute roots of the two searched folders, new for each test.
    QString a, b;
    std::unique_ptr<QVSVPreferences> prefs;
    // Not owned: the presenter belongs to the error delegate from SetUp on.
    AnsweringAlerts* alerts = nullptr;
};

}  // namespace

TEST_F(EditorWindowsTest, ABasketMadeFromTheFileMenuIsShownSavedLoadedRenamedAndDeletedAcrossWindows)
{
    std::unique_ptr<QVSVResultPanel> first = showDuplicates();
    std::unique_ptr<QVSVResultPanel> second = showDuplicates();
    settle(*first);
    settle(*second);
    QVSVBasketCntrl& c1 = column(*first);
    QVSVBasketCntrl& c2 = column(*second);
    // New baskets are appended, so the count taken now is also the index of the next basket.
    const int before = c1.basketsCount();

    // File > New Smart Basket… of the first window: the items inside folder a.
    QVSVSBPanel* sheet = makeLocationBasket(*first, a);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    auto* locationCheck = sheet->findChild<QCheckBox*>("itemLocCheck");

    ASSERT_EQ(c1.basketsCount(), before + 1);
    const int index = before;
    EXPECT_EQ(c1.basketTitleAtIndex(index), "Smart Basket 1");
    EXPECT_EQ(c1.currSelected(), index) << "a new basket is selected, and so computed";
    // Selecting a basket starts its evaluation but does not finish it. Both conditions are needed:
    // the basket has its items, and the column has no work left that could still change them.
    ASSERT_TRUE(waitUntil([&] { return c1.basketAtIndex(index)->isComputed() && !c1.isWorking(); }));
    // Folder a also contains solo.bin, but a basket can hold only items of the search, and
    // solo.bin was not reported as a duplicate.
    const QSet<QString> inA{QDir(a).filePath("one.txt")};
    EXPECT_EQ(itemsOf(c1, index), inA);
    const QVariantMap entry = stored().value("Smart Basket 1").toMap();
    // The counter stood at 2, so the new record gets 3. The id, unlike the name, stays the same
    // through the rename further down.
    EXPECT_EQ(entry.value("Basket id").toInt(), 3);
    EXPECT_TRUE(entry.value("Criteria").toMap().value("isLocation").toBool());

    // Loaded in the second window, the saved basket holds the same items.
    QAction* load = menuItem(c2, "Load_Basket_Menu", "Smart Basket 1");
    ASSERT_TRUE(load);
    load->trigger();
    // Looked up by id because a basket's position in the second column need not match that in the
    // first.
    const int loaded = c2.indexOfBasketId(3);
    ASSERT_GE(loaded, 0);
    ASSERT_TRUE(waitUntil([&] { return c2.basketAtIndex(loaded)->isComputed() && !c2.isWorking(); }));
    EXPECT_EQ(itemsOf(c2, loaded), inA);
    settle(*second);  // a basket is not deleted while the list it selects is still being shown

    // Renamed through the first window's contextual Modify: every window shows the new name.
    c1.contextualBasketMenuAction(index, 2);
    // Modify brings back the same sheet object that made the basket, so the pointers to the sheet
    // and its location check box are still good.
    ASSERT_TRUE(sheet->isVisible());
    auto* name = sheet->findChild<QLineEdit*>("nameFld");
    EXPECT_EQ(name->text(), "Smart Basket 1");
    EXPECT_TRUE(locationCheck->isChecked()) << "the sheet shows the basket's rules";
    // keyClicks inserts at the cursor, so without clearing first the new name would be added to
    // "Smart Basket 1".
    name->clear();
    QTest::keyClicks(name, "Inside a");
    QTest::mouseClick(sheet->findChild<QPushButton*>("createBtn"), Qt::LeftButton);
    // Gives anything queued by the rename a chance to arrive before the preference and both
    // columns are read.
    QCoreApplication::processEvents();
    // Since the map is keyed by name, a rename has to drop the old key and store the record under
    // the new one; a leftover key would give two records with id 3.
    EXPECT_FALSE(stored().contains("Smart Basket 1"));
    EXPECT_EQ(stored().value("Inside a").toMap().value("Basket id").toInt(), 3);
    EXPECT_EQ(c1.basketTitleAtIndex(index), "Inside a");
    EXPECT_EQ(c2.basketTitleAtIndex(loaded), "Inside a");
    settle(*first);

    // Deleted from the second window: gone from the preference and from the first window's menus.
    QAction* del = menuItem(c2, "Delete_Basket_Menu", "Inside a");
    ASSERT_TRUE(del);
    del->trigger();
    EXPECT_FALSE(stored().contains("Inside a"));
    // Null is the expected answer here: the first window's submenu is refreshed by the helper and
    // must no longer offer the name.
    EXPECT_FALSE(menuItem(c1, "Delete_Basket_Menu", "Inside a"));
    settle(*first);
    settle(*second);
}

// Trashed items stay in the list, flagged, until it is purged: a location basket evaluated again leaves
// them out and does not ask for their files (which would report them as gone since the search).
// Parent and Path chosen for the window, then File > New Smart Basket… with a location rule: the new basket
// shows the window's columns as wide as the window shows them, when it is made and when it is chosen again.
TEST_F(EditorWindowsTest, ABasketMadeFromTheFileMenuShowsTheWindowsColumnsAndWidths)
{
    std::unique_ptr<QVSVResultPanel> panel = showDuplicates();
    panel->panel()->resize(2200, 700);
    panel->panel()->show();
    // Column widths are settled by layout, so the panel has to be really on screen before they are
    // measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    settle(*panel);
    QVSVResultList* list = panel->resultList();
    // The notification below names no window, so the panel is made the active one first to be the
    // window it is meant for.
    QApplication::setActiveWindow(panel->panel());
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    QVSVColumnsPanel* chooser = list->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    for (const char* box : {"Parent", "Path"})
        QTest::mouseClick(chooser->cell(box), Qt::LeftButton, {}, QPoint(6, chooser->cell(box)->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    settle(*panel);
    // Describes the header as text in the order the columns appear, for example "Parent 150, Path
    // 300, Size", with no width after the last one. Order, set of columns and widths are thus
    // compared in one step.
    const auto shown = [&] {
        QHeaderView* header = panel->outlets().list->header();
        const QStringList identifiers = list->model()->columnIdentifiers();
        QStringList columns;
        for (int visual = 0; visual < header->count(); ++visual) {
            // Identifiers are listed by logical section while the loop runs over visual positions,
            // so a moved column would get the wrong name without this mapping. A hidden section
            // reports size 0.
            const int section = header->logicalIndex(visual);
            columns.append(identifiers.value(section) + QLatin1Char(' ') + QString::number(header->sectionSize(section)));
        }
        columns.last() = columns.last().section(u' ', 0, 0);  // the last column takes the room left
        return columns.join(QStringLiteral(", ")).toStdString();
    };
    // The reference is taken before the basket exists. Checking that both chosen columns are in it
    // keeps the later comparisons from passing on a list where the choice had no effect.
    const std::string windows = shown();
    ASSERT_NE(windows.find("Parent"), std::string::npos);
    ASSERT_NE(windows.find("Path"), std::string::npos);

    QVSVBasketCntrl& c = column(*panel);
    const int index = c.basketsCount();
    ASSERT_TRUE(makeLocationBasket(*panel, a));
    ASSERT_EQ(c.basketsCount(), index + 1);
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
    settle(*panel);
    EXPECT_EQ(shown(), windows) << "the new basket";
    // Goes away to the first basket and then back to the new one, so the widths must survive being
    // applied again and not only the first showing.
    for (const int chosen : {0, index}) {
        SCOPED_TRACE(chosen);
        c.selectBasketAtIndex(chosen);
        settle(*panel);
        EXPECT_EQ(shown(), windows);
    }
}

TEST_F(EditorWindowsTest, ALocationBasketEvaluatedAfterATrashLeavesTheTrashedItemsOutWithoutAnAlert)
{
    std::unique_ptr<QVSVResultPanel> window = showDuplicates();
    settle(*window);
    QVSVBasketCntrl& c = column(*window);
    const int index = c.basketsCount();
    ASSERT_TRUE(makeLocationBasket(*window, b));
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
    const QString gone = QDir(b).filePath("sub/one.txt");
    // Guards the end of the test: the item can only be shown to leave the basket if it was in it
    // to begin with.
    ASSERT_TRUE(itemsOf(c, index).contains(gone));

    QVSVFoundItemsController& controller = *window->resultList()->foundItemsCntrl();
    QVSVFoundItemList trashed;
    // Taken from the controller's full list, so the search does not depend on which basket is
    // selected.
    for (const QVSVFoundItemPtr& item : controller.allItems())
        if (item->storedRef().path() == gone)
            trashed.push_back(item);
    ASSERT_EQ(trashed.size(), 1u);
    // The file really goes from the disk before the list is told, so an evaluation that still
    // looked for it would find it missing and raise an alert.
    ASSERT_TRUE(QFile::remove(gone));
    // Only alerts from the removal onwards count.
    alerts->titles.clear();
    controller.removeFromList(trashed, true);
    settle(*window);
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
    // An alert might still be queued when the column goes idle; letting events run first makes the
    // empty list of titles meaningful.
    QCoreApplication::processEvents();

    EXPECT_EQ(itemsOf(c, index), (QSet<QString>{QDir(b).filePath("one.txt"), QDir(b).filePath("c.bin"),
                                                 QDir(b).filePath("d.bin")}));
    EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join(" | ").toStdString();
}

// The list's contextual menu, the application's basket menus and the path pane each make a location
// basket through the editor: named with the next number, temporary, selected with its title open, and
// holding the items of the folder by its option.
TEST_F(EditorWindowsTest, LocationBasketsFromTheListTheBasketMenusAndThePathPaneHoldTheirFoldersItems)
{
    std::unique_ptr<QVSVResultPanel> window = showDuplicates();
    settle(*window);
    QVSVBasketCntrl& c = column(*window);
    QVSVResultList* list = window->resultList();
    // Triggers the first enabled action with the tag and reports whether there was one, so a
    // disabled command fails the case just like a missing one. An action without a tag reads as 0.
    const auto trigger = [&](QMenu* menu, int tag) {
        for (QAction* item : menu->actions())
            if (item->property("tag").toInt() == tag && item->isEnabled()) {
                item->trigger();
                return true;
            }
        return false;
    };
    // The menu has to be updated after the selection has changed, because its enabled items depend
    // on what is selected.
    const auto fromListMenu = [&](int tag) {
        list->menuNeedsUpdate();
        return trigger(list->cMenu(), tag);
    };
    const auto fromBasketMenu = [&](int tag) {
        // The menu is local, so it has to be served and triggered within this call. The server
        // recognises the three commands by tags 4 to 6; the titles are only the numbers as text.
        QMenu withParent;
        for (int item = 4; item <= 6; ++item)
            withParent.addAction(QString::number(item))->setProperty("tag", item);
        QVSVWindowRegistry::shared().menuServer(window->panel())(QVSVWindowRegistry::MenuRole::BasketWithParent,
                                                                   &withParent);
        return trigger(&withParent, tag);
    };
    // Takes the unused tag just to fit the common signature. An empty pane gives false; otherwise
    // the last row is selected and the menu validated against it before the command runs.
    const auto fromPathPane = [&](int) {
        QVSVPathList* pane = window->pathCntrl();
        if (pane->list()->count() == 0)
            return false;
        pane->list()->clearSelection();
        pane->list()->item(pane->list()->count() - 1)->setSelected(true);
        pane->validateMenuItems();
        return trigger(pane->cMenu(), QVSVPathList::kBasketFromParentTag);
    };
    // One way of making a location basket and what must come of it. Holds lists items that must be
    // present, oneOf lists groups where either member may be the one kept, and count closes the
    // gap by ruling out extra items.
    struct Case {
        const char* how;
        std::function<bool(int)> command;
        int tag;
        QString selected;        // relative to the two searched folders ("a/..." or "b/...")
        int option;              // what the saved rules ask of each duplicate group
        int count;
        QStringList holds;
        QList<QStringList> oneOf;  // exactly one item of each of these groups
    };
    // Option 1 takes all items in the folder: four for b. Option 2 leaves one out of a group that
    // lies wholly inside: c.bin and d.bin give one, the two copies of one.txt both stay, so three.
    // Option 3 keeps one per group: two.
    const std::vector<Case> cases{
        {"list: basket of the parent folder", fromListMenu, 9, "a/one.txt", 1, 1, {"a/one.txt"}, {}},
        {"basket menu: parent folder", fromBasketMenu, 4, "b/c.bin", 1, 4,
         {"b/one.txt", "b/sub/one.txt", "b/c.bin", "b/d.bin"}, {}},
        // Of b/one.txt's group, a/one.txt lies outside b: what is inside is not the whole group.
        {"basket menu: all but one of each group", fromBasketMenu, 5, "b/c.bin", 2, 3,
         {"b/one.txt", "b/sub/one.txt"}, {{"b/c.bin", "b/d.bin"}}},
        {"basket menu: one of each group", fromBasketMenu, 6, "b/d.bin", 3, 2, {},
         {{"b/one.txt", "b/sub/one.txt"}, {"b/c.bin", "b/d.bin"}}},
        {"path pane: basket of the parent folder", fromPathPane, 0, "b/sub/one.txt", 1, 1, {"b/sub/one.txt"}, {}},
    };
    // The first letter picks the root and mid(2) drops it with its slash, so "b/sub/one.txt"
    // becomes sub/one.txt inside folder b.
    const auto full = [&](const QString& relative) {
        return QDir(relative.startsWith('a') ? a : b).filePath(relative.mid(2));
    };
    int number = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.how);
        // The list shows every item again before the command.
        settle(*window);  // a basket chosen while the list is made is shown after it
        // The previous case left its own basket selected, which may not show the item needed now.
        // Basket 0 is chosen to bring it back, and both the selection and the row are awaited
        // before anything is selected in the list.
        c.selectBasketAtIndex(0);
        ASSERT_TRUE(waitUntil([&] { return c.currSelected() == 0 && listShows(*window, full(test.selected)); }));
        settle(*window);
        selectPath(*window, full(test.selected));
        const int before = c.basketsCount();
        ASSERT_TRUE(test.command(test.tag));
        ASSERT_EQ(c.basketsCount(), before + 1);
        const int index = before;
        // Held as a shared pointer, so the same basket is followed to the end of the case whatever
        // happens to its index.
        const std::shared_ptr<QVSVBasketController> made = c.basketAtIndex(index);
        EXPECT_EQ(made->title(), QStringLiteral("Location %1").arg(number)) << "named with the next number";
        EXPECT_EQ(c.currSelected(), index) << "selected, and so computed";
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        auto* title = row ? row->findChild<QLineEdit*>(QStringLiteral("titleEditor")) : nullptr;
        EXPECT_TRUE(title && title->isVisible()) << "its title is open for renaming";

        const QVariantMap baskets = stored();
        const QVariantMap entry = baskets.value(made->title()).toMap();
        EXPECT_EQ(entry.value("Basket id").toInt(), made->basketId());
        EXPECT_EQ(baskets.value("Last Basket id").toInt(), made->basketId());
        EXPECT_EQ(entry.value("Basket type").toInt(), 5);
        EXPECT_TRUE(TemporaryBasketIds().contains(made->basketId())) << "removed when the application quits";
        const QVariantMap rules = entry.value("Criteria").toMap();
        EXPECT_TRUE(rules.value("isLocation").toBool());
        EXPECT_TRUE(rules.value("locationStruct").toMap().value("searchSubFolder").toBool());
        // Option 1 puts no condition on groups. Options 2 and 3 do, and are told apart by
        // whichItem: 1 for all but one, 0 for one of each.
        EXPECT_EQ(rules.value("isReportGroup").toBool(), test.option != 1);
        if (test.option != 1) {
            EXPECT_EQ(rules.value("reportGroupStruct").toMap().value("whichItem").toInt(), test.option == 2 ? 1 : 0);
        }
        const QString folder = QFileInfo(full(test.selected)).absolutePath();
        QStringList folders;
        const QVariantMap location = rules.value("locationStruct").toMap();
        // The folder may be stored as a list under "paths" or as a single "path"; both forms are
        // read into one list, so the comparison also proves that exactly one folder was saved.
        for (const QVariant& path : location.contains("paths") ? location.value("paths").toList()
                                                                : QVariantList{location.value("path")})
            folders.append(pl::nativePathFromVolumesPath(path.toString()));
        EXPECT_EQ(folders, QStringList{folder});
        EXPECT_TRUE(saved_baskets::descriptionText(entry).contains(QFileInfo(folder).fileName()))
            << "the sheet's summary is its description: " << saved_baskets::descriptionText(entry).toStdString();

        ASSERT_TRUE(waitUntil([&] { return made->isComputed() && !c.isWorking(); }));
        const QSet<QString> items = itemsOf(c, index);
        EXPECT_EQ(items.size(), test.count) << QStringList(items.values()).join(' ').toStdString();
        for (const QString& held : test.holds)
            EXPECT_TRUE(items.contains(full(held))) << held.toStdString();
        for (const QStringList& group : test.oneOf) {
            int inGroup = 0;
            for (const QString& member : group)
                inGroup += items.contains(full(member)) ? 1 : 0;
            EXPECT_EQ(inGroup, 1) << group.join(' ').toStdString();
        }
        // Puts the open title field away before the next case selects another basket.
        if (title)
            title->setVisible(false);
        // Counts one basket per case, whichever command made it, because all five take their names
        // from the same numbering.
        ++number;
    }
    settle(*window);
}

// A hand-edited preference whose counter lags behind its entries: new baskets, made by the editor for a
// folder or from the sheet, step past the names and ids already there.
TEST_F(EditorWindowsTest, NewBasketsStepPastTakenNamesAndIdsOfAHandEditedPreference)
{
    QVariantMap baskets = stored();
    // The counter still says 2 although id 3 and the name "Location 1" are in use, so simply
    // adding one would collide on both. The expected outcome is "Location 2" with id 4.
    baskets.insert("Location 1", QVariantMap{{"Basket id", 3}, {"Criteria", QVariantMap{{"basketName", "Location 1"}}}});
    baskets.insert("Last Basket id", 2);
    prefs->setObject(baskets, "Baskets");
    std::unique_ptr<QVSVResultPanel> window = showDuplicates();
    settle(*window);
    selectPath(*window, QDir(a).filePath("one.txt"));
    QMenu withParent;
    withParent.addAction("4")->setProperty("tag", 4);
    QVSVWindowRegistry::shared().menuServer(window->panel())(QVSVWindowRegistry::MenuRole::BasketWithParent, &withParent);
    // Served after the selection was made; the action is enabled only if the window can offer the
    // command for that item.
    ASSERT_TRUE(withParent.actions().at(0)->isEnabled());
    withParent.actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return stored().contains("Location 2"); }));
    EXPECT_EQ(stored().value("Location 2").toMap().value("Basket id").toInt(), 4);
    EXPECT_EQ(stored().value("Location 1").toMap().value("Basket id").toInt(), 3) << "the hand-made entry is kept";
    // The counter catches up with the id actually given, not just one past its old value.
    EXPECT_EQ(stored().value("Last Basket id").toInt(), 4);
    settle(*window);

    // The sheet's own baskets follow the same rule and share the window's counter.
    ASSERT_TRUE(makeLocationBasket(*window, b));
    // The number continues from "Location 2", so the sheet's basket is the third although no
    // "Smart Basket 1" or 2 exists.
    const QVariantMap made = stored().value("Smart Basket 3").toMap();
    EXPECT_EQ(made.value("Basket id").toInt(), 5);
    EXPECT_FALSE(made.contains("Basket type")) << "a basket of the sheet is kept";
    QSet<int> ids;
    // Iterating the map gives values without keys. The counter is among them as a number and is
    // skipped; what remains are the basket records, the default ones included.
    for (const QVariant& entry : stored()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const int basketId = entry.toMap().value("Basket id").toInt();
        EXPECT_FALSE(ids.contains(basketId)) << "no id given twice: " << basketId;
        ids.insert(basketId);
    }
    settle(*window);
}

// The basket of a strategy comes with the search's result: the editor saves it as a temporary basket
// under the strategy's name, or a free name made from it, and the column adds it without selecting it.
TEST_F(EditorWindowsTest, AStrategysBasketIsAddedUnderItsNameOrAFreeOneAndHoldsWhatItsRulesSay)
{
    // Location b with its sub-folders and all but one of each group: the same rules as option 2 of
    // the folder commands, written out by hand as a strategy would supply them.
    const QVariantMap rules{{"isLocation", true},
                            {"locationStruct", QVariantMap{{"whichItem", 1}, {"path", b}, {"searchSubFolder", true}}},
                            {"isReportGroup", true},
                            {"reportGroupStruct", QVariantMap{{"whichItem", 1}}}};
    struct Case {
        QString asked;
        QStringList taken;
        QString expected;
    };
    // The second case runs on the preference the first one left behind, so ids carry on from
    // there. "Tidy" and "Tidy 1" are both taken, which makes "Tidy 2" the first free name.
    for (const Case& test : {Case{"Copies in b", {}, "Copies in b"},
                             Case{"Tidy", {"Tidy", "Tidy 1"}, "Tidy 2"}}) {
        SCOPED_TRACE(test.asked.toStdString());
        QVariantMap baskets = stored();
        // Each taken name uses up an id, and the counter is stored to match. The strategy's basket
        // must therefore get exactly one more than the last: 3 in the first case, where the
        // counter was 2.
        int id = baskets.value("Last Basket id").toInt();
        for (const QString& name : test.taken)
            baskets.insert(name, QVariantMap{{"Basket id", ++id}, {"Criteria", QVariantMap{{"basketName", name}}}});
        baskets.insert("Last Basket id", id);
        // Must be stored before the panel is made, because the basket is added while the search
        // result is being shown.
        prefs->setObject(baskets, "Baskets");

        QVariantMap criteria = rules;
        criteria.insert("basketName", test.asked);
        std::unique_ptr<QVSVResultPanel> window = showDuplicates(criteria);
        settle(*window);
        QVSVBasketCntrl& c = column(*window);
        const QVariantMap entry = stored().value(test.expected).toMap();
        ASSERT_FALSE(entry.isEmpty());
        EXPECT_EQ(entry.value("Basket type").toInt(), 6);
        const int basketId = entry.value("Basket id").toInt();
        EXPECT_EQ(basketId, id + 1);
        EXPECT_TRUE(TemporaryBasketIds().contains(basketId));
        const int index = c.indexOfBasketId(basketId);
        ASSERT_GE(index, 0);
        EXPECT_EQ(c.basketTitleAtIndex(index), test.expected);
        EXPECT_NE(c.currSelected(), index) << "added, not selected";
        // The records that already had the names must keep them; the newcomer is the one that
        // gives way.
        for (const QString& name : test.taken)
            EXPECT_EQ(stored().value(name).toMap().value("Criteria").toMap().value("basketName"), name);
        ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
        // Both copies of one.txt in b stay, since their group also has a member in a, and one of
        // c.bin and d.bin is left out: 2 + 1 = 3. Which of the last two remains is not fixed, so
        // only sub/one.txt is checked by name.
        EXPECT_EQ(itemsOf(c, index).size(), 3);
        EXPECT_TRUE(itemsOf(c, index).contains(QDir(b).filePath("sub/one.txt")));
        settle(*window);
    }
}

namespace {

// The images of a text, by name, in the order they stand.
QStringList imageNames(const QTextDocument& document)
{
    QStringList names;
    // An image is a character with an image format, so it is found by walking the fragments of
    // each block. A fragment covers neighbouring characters of equal format: the same image twice
    // in a row would be named once.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isImageFormat())
                names.append(fragment.fragment().charFormat().toImageFormat().name());
    return names;
}

}  // namespace

// The left-out baskets are named after their icons; loaded in another window, the saved basket keeps the
// smart baskets with their icons and has lost the manual ones, which are not saved.
TEST_F(EditorWindowsTest, TheLeftOutBasketsIconsAreShownAndSavedWithoutTheManualBaskets)
{
    std::unique_ptr<QVSVResultPanel> first = showDuplicates();
    std::unique_ptr<QVSVResultPanel> second = showDuplicates();
    settle(*first);
    settle(*second);
    QVSVBasketCntrl& c1 = column(*first);
    QVSVBasketCntrl& c2 = column(*second);
    // The returned index is where the item is dropped a few lines down, so the manual basket is
    // not empty.
    const int manual = c1.newManualBasket("By hand");
    const QVSVFoundItemList all = first->resultList()->foundItemsCntrl()->allItems();
    // The data carries the window's id along with the item, and the caller owns it until the drop
    // is done.
    std::unique_ptr<QMimeData> dragged(QVSVBasketCntrl::mimeDataForItems(first->windowId(), {all[0]}));
    ASSERT_TRUE(c1.dropItems(dragged.get(), manual));
    // Makes "Smart Basket 1", the smart basket that the cases can leave out.
    ASSERT_TRUE(makeLocationBasket(*first, a));
    settle(*first);
    const QString phrase = sb_parts::text("leave_out_phrase");
    const QString manualIcon = ":/images/Manual_Basket.svg";
    const QString smartIcon = ":/images/Smart_Basket.svg";

    // The baskets to leave out, and what survives when the new basket is read back in another
    // window. With keepsPhrase false the whole leave-out sentence must vanish, since nothing is
    // left for it to name.
    struct Case {
        const char* what;
        QStringList chosen;
        QStringList savedImages;  // the icons the saved basket shows
        bool keepsPhrase;
    };
    const QList<Case> cases = {
        {"a manual and a smart basket", {"By hand", "Smart Basket 1"}, {smartIcon}, true},
        {"only a manual basket", {"By hand"}, {}, false},
    };
    // "Smart Basket 1" is already there, so raising this before use makes the cases expect 2 and
    // then 3.
    int made = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVSVSBPanel* sheet = nullptr;
        // File > New Smart Basket…: the items inside folder b, leaving out the chosen baskets.
        QMenu fileMenu;
        // The steps are spelled out here instead of using makeLocationBasket, because the
        // leave-out choice has to be made before Create is clicked.
        QAction* newSmartBasket = fileMenu.addAction(QStringLiteral("New Smart Basket…"));
        newSmartBasket->setProperty("tag", -2);
        QVSVWindowRegistry::shared().menuServer(first->panel())(QVSVWindowRegistry::MenuRole::File, &fileMenu);
        newSmartBasket->trigger();
        sheet = sheetOf(*first);
        ASSERT_TRUE(sheet && sheet->isVisible());
        sheet->findChild<QCheckBox*>("itemLocCheck")->setChecked(true);
        QTest::keyClicks(sheet->findChild<QLineEdit*>("itemLocFld"), b);
        auto* add = sheet->findChild<QPushButton*>("itemLocPlusBtn");
        ASSERT_TRUE(QTest::qWaitFor([&] { return add->isEnabled(); }, 10000));  // the path's look answers on a thread
        QTest::mouseClick(add, Qt::LeftButton);
        auto* leaveOut = sheet->findChild<QCheckBox*>("doNotReportOtherBasketCheck");
        auto* popup = sheet->findChild<sb_parts::MultipleChoicePopup*>("doNotReportOtherBasketPopup");
        ASSERT_TRUE(leaveOut && popup);
        // A check box reacts only over its indicator and label, so the click goes near the left
        // edge; the middle of a wide widget could miss both.
        QTest::mouseClick(leaveOut, Qt::LeftButton, {}, QPoint(6, leaveOut->height() / 2));
        ASSERT_TRUE(popup->isEnabled());
        // Sent by hand so that the choices are current before they are looked through, as the
        // pop-up is not opened on screen.
        emit popup->menu()->aboutToShow();
        for (const QString& title : c.chosen)
            for (QAction* item : popup->choices())
                if (item->text() == title) {
                    EXPECT_FALSE(item->icon().isNull()) << "the pop-up shows the basket's icon";
                    item->trigger();
                }

        // The sheet's summary: each chosen basket's icon just before its name.
        const QTextDocument* summary = sheet->findChild<QTextEdit*>("summaryFld")->document();
        const QString shown = summary->toPlainText();
        for (const QString& title : c.chosen) {
            // The name is looked for with a leading space and a closing quote, so that "Smart
            // Basket 1" does not match inside a longer name. The character before that space must
            // be the icon, and requiring a position above 0 keeps at - 1 inside the text.
            const int at = shown.indexOf(" " + title + "\"");
            ASSERT_GT(at, 0) << shown.toStdString();
            EXPECT_EQ(shown[at - 1], QChar::ObjectReplacementCharacter) << title.toStdString();
        }
        // Both cases leave out the manual basket, so its icon comes first; the smart one follows
        // only in the case with two.
        QStringList expectedShown{manualIcon};
        if (c.chosen.size() > 1)
            expectedShown.append(smartIcon);
        EXPECT_EQ(imageNames(*summary), expectedShown);
        // A name alone does not prove that anything can be drawn, so the document must also
        // deliver an image for it.
        for (const QString& name : imageNames(*summary))
            EXPECT_FALSE(summary->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().isNull());
        QTest::mouseClick(sheet->findChild<QPushButton*>("createBtn"), Qt::LeftButton);
        settle(*first);

        // This window's basket names every chosen basket, the manual one too.
        const QString name = QStringLiteral("Smart Basket %1").arg(++made);
        const int here = c1.basketsCount() - 1;
        ASSERT_EQ(c1.basketTitleAtIndex(here), name);
        // The manual basket exists in this window, so its name stays in the description here even
        // though the saved copy drops it.
        EXPECT_TRUE(c1.basketAtIndex(here)->description().contains("By hand"));

        // Loaded in the second window: the smart basket with its icon, no manual basket.
        QAction* load = menuItem(c2, "Load_Basket_Menu", name);
        ASSERT_TRUE(load);
        load->trigger();
        // Loading appends the basket, so it is the last one. Checking its title next confirms that
        // the right basket is examined.
        const int loaded = c2.basketsCount() - 1;
        ASSERT_EQ(c2.basketTitleAtIndex(loaded), name);
        QWidget* row = c2.basketList()->itemWidget(c2.basketList()->item(loaded));
        ASSERT_TRUE(row);
        // Opens the row's description; the text view is looked up only after the click and the
        // events it caused have been handled.
        QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("triangle")), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* view = row->findChild<QTextEdit*>(QStringLiteral("descriptionText"));
        ASSERT_TRUE(view);
        const QTextDocument* saved = view->document();
        const QString text = saved->toPlainText();
        EXPECT_FALSE(text.contains("By hand", Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_EQ(text.contains(phrase), c.keepsPhrase) << text.toStdString();
        EXPECT_EQ(text.contains(" Smart Basket 1\""), c.keepsPhrase) << text.toStdString();
        // Taking a name out of the sentence must not leave its punctuation behind: no empty
        // quotes, no doubled comma, no comma before the full stop.
        EXPECT_FALSE(text.contains("\"\"") || text.contains(",,") || text.contains(",.")) << text.toStdString();
        EXPECT_EQ(imageNames(*saved), c.savedImages);
        for (const QString& image : imageNames(*saved)) {
            // The width is in image pixels: at least 28 for an icon of 14, twice the shown size.
            const QImage drawn = saved->resource(QTextDocument::ImageResource, QUrl(image)).value<QImage>();
            EXPECT_GE(drawn.width(), 14 * 2) << "the icon is drawn, sharp when the screen is scaled";
        }
        settle(*second);
    }
}
