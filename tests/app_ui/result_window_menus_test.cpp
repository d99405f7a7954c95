// The application's Result and Edit menus aimed at a real result window.
#include "actions/QVSVTrashRecord.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "platform/strings.h"
#include "app/menus/QVSVMenuValidation.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/folder_panels.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_MoveOptions.h"

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

using namespace results_testing;
namespace tags = menu_validation::result_menu;

// Runs the validation function alone, with no window or menu. The braces pass whether a result
// window is key and how many rows are selected. With a key window, Remove goes from off at 0 rows
// to on at 2, whereas Trash and Move are expected on at 0 rows.
TEST(ResultMenuValidation, ItemsNeedAKeyResultWindowAndRemovingASelection)
{
    struct Case {
        int tag;
        bool resultKey;
        int selected;
        bool enabled;
    };
    // The three rows with resultKey false carry 3 selected rows, so the missing key window is the
    // only thing that can turn them off. Flag is expected off even though its result window is
    // key.
    const Case cases[] = {
        {tags::kTrashTag, true, 0, true},   {tags::kMoveTag, true, 0, true},    {tags::kRemoveTag, true, 0, false},
        {tags::kRemoveTag, true, 2, true},  {tags::kFlagTag, true, 0, false},   {tags::kTrashTag, false, 3, false},
        {tags::kMoveTag, false, 3, false},  {tags::kRemoveTag, false, 3, false}, {tags::kExportTag, true, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_validation::validateResultMenuItem(c.tag, {c.resultKey, c.selected}), c.enabled)
            << c.tag << " " << c.resultKey << " " << c.selected;
}

namespace {

// Holds a search window and a result window side by side, so that a test can make either one key
// and see how the menus answer. Members are built in this order and destroyed in reverse, so the
// preferences and alerts scopes exist before the menus and windows and outlast them.
struct ResultWindowMenus : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    QMainWindow searchWindow;
    std::unique_ptr<QVSVResultPanel> panel;
    QString root;

    void SetUp() override
    {
        // Three files with the same name and the same 100 bytes give the duplicates search one
        // group of three. The tests count on exactly these rows, numbered 0 to 2.
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c/one.txt", QByteArray(100, 'x')}});
        QObject owner;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, owner);
        panel = std::make_unique<QVSVResultPanel>();
        // The engine is moved into the panel, so run must not be asked for it after this call. The
        // info is passed first and stays in run.
        panel->showResult(run.info, std::move(run.engine));
        // The list fills after showResult has returned. Without this wait a test could ask for
        // rows 1 or 2 before they exist.
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() == 3; }));
        panel->setShowWindowTerminated(true);
        QVSVWindowRegistry::shared().addSearchWindow(&searchWindow);
        QVSVWindowRegistry::shared().addResultWindow(panel->panel(), &searchWindow);
        searchWindow.show();
        panel->panel()->show();
    }
    void TearDown() override
    {
        // googletest calls TearDown even after a failed SetUp, so the panel is tested before it is
        // used. The close message is sent while the panel still exists, ahead of the members'
        // destruction.
        if (panel)
            panel->windowWillClose();
    }
    QVSVResultList* list() const { return panel->resultList(); }
    // activateWindow only asks the window system, which may answer late, so the window is also set
    // active inside Qt and the change is waited for, up to two seconds. ASSERT_TRUE needs a
    // function that returns void, so a caller gets no result back from here.
    void makeKey(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    }
    // Updates the menu first, as opening it would, and then looks the item up by tag. The enabled
    // state belongs to that moment: after a change of selection or key window, call this again
    // instead of keeping an earlier action.
    QAction* resultItem(int tag)
    {
        menus.menuNeedsUpdate(ResultMenu());
        return QVSVApplicationMenus::itemWithTag(ResultMenu(), tag);
    }
    // Works as resultItem does, but for the Edit menu: the state and title of Undo are brought up
    // to date before the action is returned.
    QAction* undoItem()
    {
        menus.menuNeedsUpdate(menus.outlets().editMenu);
        return menus.outlets().undoItem;
    }
    // The user's answer in the move options sheet: it closes, the result window is key again.
    void answerSheet(const QVariantMap& answer)
    {
        // The sheet is hidden directly and its answer handed to continueToMove, with no button
        // pressed. The result window must be key again before the next menu command, because the
        // Result menu's items are off without one.
        QVSVResultListActions* actions = list()->moveActions();
        actions->movePanel()->panel()->hide();
        actions->continueToMove(answer);
        makeKey(panel->panel());
    }
    void select(int row)
    {
        // Adds the row to the selection without clearing it, so two calls select two rows. The
        // Rows flag widens the one index to its whole row.
        list()->list()->selectionModel()->select(list()->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

}  // namespace

// Goes through the states in a fixed order: key window without a selection, one row selected,
// search window key, result window key again. The later steps rely on row 0 staying selected from
// the middle of the test on.
TEST_F(ResultWindowMenus, TheKeyResultWindowEnablesWhatItsListOffers)
{
    makeKey(panel->panel());
    EXPECT_TRUE(resultItem(tags::kTrashTag)->isEnabled());
    EXPECT_TRUE(resultItem(tags::kMoveTag)->isEnabled());
    EXPECT_FALSE(resultItem(tags::kRemoveTag)->isEnabled()) << "nothing selected";
    EXPECT_TRUE(resultItem(tags::kExportTag)->isEnabled()) << "the shown list can be exported";
    EXPECT_TRUE(resultItem(tags::kBurnTag)->isEnabled()) << "the shown list can be burnt";
    // Flag is no command of a list without a flag column: it stays off; Show Info opens the drawer.
    EXPECT_FALSE(resultItem(tags::kFlagTag)->isEnabled());
    EXPECT_TRUE(resultItem(tags::kInfoTag)->isEnabled());
    // The drawer may start open or closed, so the test compares it with its own earlier state and
    // expects a change, not a particular value.
    const bool drawerWasOpen = panel->drawer()->isOpen();
    resultItem(tags::kInfoTag)->trigger();
    EXPECT_NE(panel->drawer()->isOpen(), drawerWasOpen) << "Show Info opens or closes the drawer";
    EXPECT_FALSE(undoItem()->isEnabled());
    select(0);
    EXPECT_TRUE(resultItem(tags::kRemoveTag)->isEnabled());

    // Row 0 is still selected in the result window here, so Remove is off because of the key
    // window and not for want of a selection.
    makeKey(&searchWindow);
    for (int tag : {tags::kMoveTag, tags::kTrashTag, tags::kRemoveTag, tags::kInfoTag})
        EXPECT_FALSE(resultItem(tag)->isEnabled()) << tag;
    EXPECT_FALSE(undoItem()->isEnabled());

    // Remove from List takes the selected row out and leaves the file alone.
    makeKey(panel->panel());
    // The path is read before the row is removed, because afterwards the selection no longer leads
    // to the item. Three rows become two while the file stays on disk.
    const QString kept = list()->list()->selectedRows().front()->nativePath();
    resultItem(tags::kRemoveTag)->trigger();
    ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() == 2; }));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(ResultWindowMenus, TrashAndMoveFromTheMenuRunTheListsRoadAndUndoPutsTheMoveBack)
{
    makeKey(panel->panel());
    QVSVResultListActions* actions = list()->moveActions();
    actions->setQuestions(nullptr);
    // One item is flagged: the sheet's answer "unflagged items" sends the other two to the Trash.
    const QVSVFoundItemPtr flagged = list()->model()->itemAtRow(0);
    flagged->setUserFlag();
    // The paths of rows 1 and 2 are noted now, since those rows leave the list with the job.
    // Option 1 skips the flagged row 0, so 3 rows less 2 leave the single row expected below.
    QStringList trashed;
    for (int row = 1; row < 3; ++row)
        trashed << list()->model()->itemAtRow(row)->nativePath();

    resultItem(tags::kTrashTag)->trigger();
    ASSERT_TRUE(actions->movePanel()->panel()->isVisible());
    answerSheet({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 1}});
    // The same gate as every command: refused while the job runs.
    const int refusals = actions->refusals();
    resultItem(tags::kTrashTag)->trigger();
    EXPECT_EQ(actions->refusals(), refusals + 1);
    ASSERT_TRUE(waitUntil([&] { return !list()->actionsAreBusy() && list()->jobDidTerminate(); }));
    ASSERT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(list()->model()->itemAtRow(0), flagged);
    for (const QString& path : trashed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // Two files went to the Trash in one job, and one record is expected for the pair: records are
    // counted per job, not per file.
    EXPECT_EQ(trash_records::recordFiles().size(), 1);
    EXPECT_FALSE(undoItem()->isEnabled()) << "the Trash comes back through Restore, not Undo";

    // Move or Copy… moves the shown list to the chosen folder; Undo in the Edit menu puts it back.
    const QString destination = root + "/moved";
    // The destination is made only after the search has finished, so it cannot show up among the
    // results although it lies below root.
    ASSERT_TRUE(QDir().mkpath(destination));
    // Taken before the move, because the checks after the move and after Undo both need the place
    // the file came from.
    const QString original = flagged->nativePath();
    {
        // The panel cancelled: no sheet, nothing moves.
        testing_support::FolderPanelAnswer cancelled{QString()};
        resultItem(tags::kMoveTag)->trigger();
        ASSERT_TRUE(cancelled.answered());
        EXPECT_FALSE(list()->moveActions()->movePanel()->panel()->isVisible());
        EXPECT_TRUE(QFileInfo::exists(original));
    }
    makeKey(panel->panel());  // the window is key again once its panel has gone, as a window manager makes it
    {
        // The folder is asked in the program's panel and its path typed there.
        testing_support::FolderPanelAnswer folder(destination);
        resultItem(tags::kMoveTag)->trigger();
        EXPECT_EQ(folder.title(), pl::localizedString(QStringLiteral("ask_move_Location")));
    }
    // Option 0 takes the flagged item too, unlike option 1 above. It is the last row, so the list
    // is expected to end with 0 rows.
    answerSheet({{QStringLiteral("isTrash"), false}, {QStringLiteral("option"), 0}});
    ASSERT_TRUE(waitUntil([&] { return !list()->actionsAreBusy() && list()->jobDidTerminate(); }));
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_TRUE(QFileInfo::exists(destination + "/one.txt"));
    QAction* undo = undoItem();
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->text().startsWith(QStringLiteral("Undo "))) << undo->text().toStdString();
    undo->trigger();
    // Undo runs as a job of its own, so the files are looked at only once the list is no longer
    // busy.
    ASSERT_TRUE(waitUntil([&] { return !list()->actionsAreBusy(); }));
    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_FALSE(QFileInfo::exists(destination + "/one.txt"));
    EXPECT_FALSE(undoItem()->isEnabled()) << "one undo level";
}

TEST_F(ResultWindowMenus, TheBasketMenuShowsTheKeyResultWindowsSavedBasketsAsSubmenus)
{
    QMenu* basketMenu = menus.outlets().basketMenu;
    makeKey(panel->panel());
    menus.menuNeedsUpdate(basketMenu);
    // Items are found by tag and not by title: 1 loads, 2 hides and 3 modifies baskets. Modify
    // stays enabled although its submenu offers nothing but a disabled placeholder.
    QAction* load = QVSVApplicationMenus::itemWithTag(basketMenu, 1);
    QAction* modify = QVSVApplicationMenus::itemWithTag(basketMenu, 3);
    ASSERT_TRUE(load && modify && load->menu() && modify->menu());
    EXPECT_TRUE(modify->isEnabled());
    // The default baskets are shown (nothing to load) and never modified: both hold the placeholder.
    for (QAction* item : {load, modify}) {
        ASSERT_EQ(item->menu()->actions().size(), 1) << item->text().toStdString();
        EXPECT_FALSE(item->menu()->actions().front()->isEnabled());
    }
    QStringList hidden;
    for (QAction* entry : QVSVApplicationMenus::itemWithTag(basketMenu, 2)->menu()->actions())
        hidden.append(entry->text());
    EXPECT_EQ(hidden.size(), 2) << "the two default baskets can be hidden";

    // Without a key result window the items are off and their submenus empty.
    makeKey(&searchWindow);
    menus.menuNeedsUpdate(basketMenu);
    EXPECT_FALSE(modify->isEnabled());
    EXPECT_TRUE(modify->menu()->actions().isEmpty());
}

TEST_F(ResultWindowMenus, TheResultMenusTrashAndMoveSayAndTakeTheShownListTheSelectionsCommandsTakeTheSelection)
{
    makeKey(panel->panel());
    QVSVResultListActions* actions = list()->moveActions();
    QAction* contextualTrash = nullptr;
    QAction* contextualMove = nullptr;
    // The contextual commands carry their number in a dynamic property named tag, 6 for Trash and
    // 7 for Move. Finding both is asserted before either is used.
    for (QAction* item : list()->cMenu()->actions()) {
        if (item->property("tag").toInt() == 6)
            contextualTrash = item;
        if (item->property("tag").toInt() == 7)
            contextualMove = item;
    }
    ASSERT_TRUE(contextualTrash && contextualMove);
    // One row of the three of the shown list is selected.
    select(1);
    list()->list()->setFocus();
    struct Case {
        const char* entry;
        QString title;           // "" for a key
        QString expectedTitle;
        std::function<void()> choose;
        bool isTrash;
        int items;  // the sheet's count
    };
    // The titles are read once, while this table is built, but each choose function runs later and
    // looks its menu item up again, so the item is validated just before it is triggered. The
    // counts differ on purpose: 3 for the shown list, 1 for the selected row.
    const Case cases[] = {
        {"Result > Trash", resultItem(tags::kTrashTag)->text(), pl::localizedString("Menu_Trash_Basket"),
         [&] { resultItem(tags::kTrashTag)->trigger(); }, true, 3},
        {"Result > Move", resultItem(tags::kMoveTag)->text(), pl::localizedString("Menu_Move_Basket"),
         [&] { resultItem(tags::kMoveTag)->trigger(); }, false, 3},
        {"contextual Trash", contextualTrash->text(), pl::localizedString("Command_Trash_Selection"),
         [&] { contextualTrash->trigger(); }, true, 1},
        {"contextual Move", contextualMove->text(), pl::localizedString("Command_Move_Selection"),
         [&] { contextualMove->trigger(); }, false, 1},
        {"Delete key", QString(), QString(), [&] { QTest::keyClick(list()->list(), Qt::Key_Delete); }, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(c.title, c.expectedTitle);
        {
            // A move asks for its folder in the program's panel first: the path typed there.
            std::optional<testing_support::FolderPanelAnswer> folder;
            // The answer for the folder panel must be in place before the command runs, since a
            // move asks for its folder first. The optional stays empty for Trash, and the inner
            // block ends the answer before the sheet is checked.
            if (!c.isTrash)
                folder.emplace(root);
            c.choose();
            if (folder)
                ASSERT_TRUE(folder->answered());
        }
        QVSVMovePanel* sheet = actions->movePanel();
        ASSERT_TRUE(sheet->panel()->isVisible());
        EXPECT_EQ(sheet->ui()->countFld->text(), QString::number(c.items));
        // A cancelled answer leaves all three rows in place, so the next case starts from the same
        // list and the same single selection.
        answerSheet({{QStringLiteral("cancel"), true}, {QStringLiteral("isTrash"), c.isTrash}});
        EXPECT_EQ(list()->model()->rowCount(), 3) << "nothing went";
    }
    // The Result menu's titles name the basket's content, unlike the selection's.
    EXPECT_NE(resultItem(tags::kTrashTag)->text(), contextualTrash->text());
    EXPECT_NE(resultItem(tags::kMoveTag)->text(), contextualMove->text());
}
