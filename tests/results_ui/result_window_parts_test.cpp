// The parts of a result window around its list: the column chooser and the column sets written back
// from the header, drags of found items, opening items (double click, Open With), the path pane, the
// toolbar and its search field, and the empty-folders report.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "ui_MoveOptions.h"
#include "platform/system.h"
#include "platform/paths.h"
#include "platform/ui/finder.h"
#include "platform/volumes.h"
#include "results/QVSVApplications.h"
#include "results/QVSVColumnChoice.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "tests/common/refusing_volume.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVOpenWithMenu.h"
#include "baskets/QVSVSavedBaskets.h"
#include "results/ui/QVSVPathControl.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "search_window/QVSVSearchRoad.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/no_icon_theme.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "ui_ResultPanel.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace results_testing;

namespace {

// Lets the path pane's running swap end.
void waitForSwap(QVSVPathList& pane)
{
    // A pane at rest has no swap animation, so the function then returns at once and can be called
    // after any drag. While a fade runs it spins the event loop until the animation's finished
    // signal, for at most five seconds. The assertion leaves only this helper: a timeout is
    // recorded as a failure, but the calling test goes on and checks the pane itself.
    if (QAbstractAnimation* swap = pane.swapAnimation()) {
        QSignalSpy ended(swap, &QAbstractAnimation::finished);
        ASSERT_TRUE(ended.wait(5000));
    }
}

// Builds a column entry with the three keys that the chooser takes and the session stores. Tests
// compare whole lists of such entries, so identifier, width and position must all match. In the
// lists written below, the position equals the entry's index in its list.
QVariantMap record(const QString& identifier, double width, int position)
{
    return {{"identifier", identifier}, {"width", width}, {"position", position}};
}

// An entry without an identifier yields an empty string instead of being skipped. Index i of the
// result therefore still names entry i of the input, which the header test relies on when it looks
// up a width by the index of "Size".
QStringList identifiersOf(const QVariantList& columns)
{
    QStringList identifiers;
    for (const QVariant& column : columns)
        identifiers.append(column.toMap().value("identifier").toString());
    return identifiers;
}

// A preferences object of the test's own, in force while the fixture lives.
class WithPreferences {
public:
    WithPreferences()
    {
        // The global preferences pointer is a plain pointer into the object held by prefs. It is
        // set after the object exists and stays valid only while this fixture member lives.
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.result-window-test")}, nullptr);
        SetGlobalPrefs(prefs.get());
    }
    // A destructor's body runs before the members are destroyed, so the global pointer is cleared
    // while the object behind it still exists, and nothing can reach the freed preferences in
    // between.
    ~WithPreferences() { SetGlobalPrefs(nullptr); }
    std::unique_ptr<QVSVPreferences> prefs;
};

// Common ground of the tests here: error alerts, URL opening and preferences are replaced by
// objects the test can read, and showSearch brings up a real result window. Windows made in a test
// body are locals, so they are destroyed before TearDown takes the replacements away, and the
// preferences go last, with the fixture's members.
class ResultWindowPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is kept before the unique_ptr is moved away. From then on the shared error
        // delegate owns the alerts and presenter is only borrowed, to read the titles that were
        // shown. It must not be used once TearDown has replaced the presenter.
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        // Every URL that would go to the desktop is recorded here and reported as opened, so no
        // test starts a real program. The function captures the fixture, which is why it has to be
        // taken out again before the fixture ends.
        pl::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        // These hooks are shared by the whole process, and the functions installed in them capture
        // the fixture or locals of a test body. Clearing them here also covers a test that an
        // assertion ended early, before its own clean-up lines ran.
        pl::setUrlOpener({});
        QVSVApplications::setLauncher({});
        QVSVResultList::setEmptyFoldersHandler({});
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }

    // A real search's result in a real, shown and active result window, once the list is displayed.
    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria, const QString& root)
    {
        // The owner object and the progress delegate are declared before the run, so they outlive
        // it inside this function. They end when it returns; the window keeps only the info and
        // the engine handed over by showResult.
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, {testing_support::folderLocation(root)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        // The engine is moved into the window, which holds the found items from here on. run must
        // not be used for them afterwards.
        panel->showResult(run.info, std::move(run.engine));
        // Wide enough that the open drawer leaves the list its columns.
        panel->panel()->resize(1300, 640);
        // Menu commands arrive as notifications and are answered by the list of the active window.
        // Without this line a test that posts one right after showSearch would find no chooser
        // open.
        QApplication::setActiveWindow(panel->panel());
        // Both conditions are needed: the list's job has ended and at least one row is there. A
        // search that finds nothing therefore fails here after the wait, yet the panel is still
        // returned because this is an expectation and not an assertion.
        EXPECT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() > 0; }));
        panel->setShowWindowTerminated(true);
        return panel;
    }

    // Replaces the selection with the given rows: what was selected is cleared first, then each
    // row is added whole. Going through the selection model leaves the current index where it was,
    // unlike a mouse click, so tests that care about the current row click instead.
    static void selectRows(QVSVResultPanel& panel, const QList<int>& rows)
    {
        QVSVFoundListView* list = panel.outlets().list;
        list->clearSelection();
        for (const int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Finds the first row whose native path is exactly the given one, or -1. Row numbers hold only
    // for the list as it is displayed now: choosing a basket fills the list anew, so tests ask
    // again after each such change and check for -1 where the row matters.
    static int rowOfPath(QVSVResultPanel& panel, const QString& nativePath)
    {
        QVSVFoundItemsModel* model = panel.resultList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == nativePath)
                return row;
        return -1;
    }

    AnsweringAlerts* presenter = nullptr;
    // What the URL opener received, in order. Tests compare the whole list, so a wrong extra entry
    // fails as well as a missing one, and a test that opens several things clears it in between.
    QList<QUrl> opened;
    // One object serves the whole test, so a second window opened in the same test reads the
    // column widths and options that the first one stored.
    WithPreferences preferences;
};

// ---- the column chooser, through its check boxes and done button ----

struct ChooserCase {
    const char* name;
    // The columns the list shows at the moment the chooser opens, in order and with their widths.
    // The answer is built from these, so the widths given here are what a kept column must come
    // back with.
    QVariantList shown;
    // Cells that must be disabled and unticked when the chooser opens. An empty list also skips
    // the extra steps in the test that look at the mark cells being offered again.
    QStringList toDisable;
    QStringList clicks;          // check boxes clicked, in order
    QStringList expectTicked;    // ticked when shown
    // Whether the "Flag" cell can be clicked before anything else is. In the cases below it is
    // enabled exactly when a mark column is among the columns shown.
    bool expectMarkEnabled;
    QString expectMarkChoice;    // the mark cell checked when shown
    QVariantList expectAnswer;
};

// Each case opens the same chooser with a set of columns, checks the cells, clicks some and
// compares the complete answer after Done. Removing "Check" from the four columns closes the gap,
// so "Name" moves from 2 to 1 and "Size" from 3 to 2 with widths 240 and 70 kept. Adding "Path" to
// five columns puts it at position 5 with its default width 200.
TEST_F(ResultWindowPartsTest, TheColumnChooserAnswersWhatIsTickedKeepingWidthsOfKeptColumns)
{
    const QVariantList four = {record("DuplicateGroup", 95, 0), record("Check", 20, 1), record("Name", 240, 2),
                               record("Size", 70, 3)};
    const QVariantList five = {record("DuplicateGroup", 90, 0), record("Check", 20, 1), record("Name", 200, 2),
                               record("Size", 80, 3), record("Kind", 150, 4)};
    // Without a mark column "Flag" is checked although its cell is disabled. Ticking "CellMark"
    // therefore inserts "Flag" with width 20 right after "Name", at position 1, and "Size" moves
    // from 1 to 2.
    const QVariantList noMark = {record("Name", 210, 0), record("Size", 80, 1)};
    const QVariantList threeNoMark = {record("DuplicateGroup", 95, 0), record("Name", 240, 1), record("Size", 70, 2)};
    const ChooserCase cases[] = {
        {"unchanged", four, {}, {}, {"DuplicateGroup", "Size", "CellMark", "Check"}, true, "Check", four},
        {"mark asked for", noMark, {}, {"CellMark"}, {}, false, "Flag",
         {record("Name", 210, 0), record("Flag", 20, 1), record("Size", 80, 2)}},
        {"mark dropped", four, {}, {"CellMark"}, {"CellMark", "Check"}, true, "Check",
         {record("DuplicateGroup", 95, 0), record("Name", 240, 1), record("Size", 70, 2)}},
        {"path added", five, {}, {"Path"}, {"Check"}, true, "Check",
         {record("DuplicateGroup", 90, 0), record("Check", 20, 1), record("Name", 200, 2), record("Size", 80, 3),
          record("Kind", 150, 4), record("Path", 200, 5)}},
        {"export disables marks", threeNoMark, {"Flag", "Check", "SorvaneLabel", "SystemLabel"}, {"CellMark"}, {},
         false, "", threeNoMark},
    };
    QWidget window;
    window.resize(400, 300);
    window.show();
    // One chooser serves all the cases in turn. A tick, a disabled cell or a width left over from
    // the case before would show up as a wrong answer in the next one.
    QVSVColumnsPanel chooser;
    for (const ChooserCase& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList answer;
        bool answered = false;
        // The callback writes into locals of this pass of the loop. That works because the answer
        // comes during the click on Done: answered is asserted directly after the click, without
        // waiting for events.
        chooser.showPanelWithDict({c.shown, [&](const QVariantList& columns) {
                                       answer = columns;
                                       answered = true;
                                   },
                                   &window, c.toDisable});
        ASSERT_TRUE(chooser.panel()->isVisible());
        EXPECT_EQ(chooser.panel()->windowModality(), Qt::WindowModal) << "a sheet on the list's window";
        for (const QString& identifier : c.expectTicked)
            EXPECT_TRUE(chooser.cell(identifier)->isChecked()) << identifier.toStdString();
        EXPECT_EQ(chooser.cell("Flag")->isEnabled(), c.expectMarkEnabled);
        if (!c.expectMarkChoice.isEmpty())
            EXPECT_TRUE(chooser.cell(c.expectMarkChoice)->isChecked());
        for (const QString& identifier : c.toDisable) {
            EXPECT_FALSE(chooser.cell(identifier)->isEnabled()) << identifier.toStdString();
            EXPECT_FALSE(chooser.cell(identifier)->isChecked()) << identifier.toStdString();
        }
        // A check box reacts only within its box and text, while the widget can be wider than
        // both. Six pixels from the left edge at half the height falls on the box itself, whatever
        // the length of the title.
        for (const QString& identifier : c.clicks)
            QTest::mouseClick(chooser.cell(identifier), Qt::LeftButton, {}, QPoint(6, chooser.cell(identifier)->height() / 2));
        // In the export case the loop above has just ticked "CellMark". The mark cells must now be
        // available, and the second click unticks "CellMark" again, so the expected answer equals
        // the three columns that went in.
        if (!c.toDisable.isEmpty()) {
            // Ticking "CellMark" offers the mark choice again, both of its cells.
            EXPECT_TRUE(chooser.cell("Flag")->isEnabled());
            EXPECT_TRUE(chooser.cell("Check")->isEnabled());
            QTest::mouseClick(chooser.cell("CellMark"), Qt::LeftButton, {}, QPoint(6, chooser.cell("CellMark")->height() / 2));
        }
        QTest::mouseClick(chooser.panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answer, c.expectAnswer) << identifiersOf(answer).join(",").toStdString();
        EXPECT_FALSE(chooser.panel()->isVisible());
    }
    // The defaults of a second use are those of the first: a ticked column takes its own default again.
    EXPECT_EQ(QVSVColumnChoice::answer({"Path"}, {}),
              QVariantList({record("Name", 200, 0), record("Path", 200, 1)}));
}

// ---- widths and order written back from the header, and the chooser from the View menu ----

TEST_F(ResultWindowPartsTest, HeaderDragsAndTheChooserAreWhatTheNextWindowShows)
{
    // Two files with the same bytes in different folders are the least a duplicate search can
    // list, which gives showSearch the rows it waits for. The same tree is searched again further
    // down, so both windows show the same kind of result.
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> first = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = first->resultList();
    QHeaderView* header = first->outlets().list->header();
    const QStringList installed = list->model()->columnIdentifiers();
    // These are logical indexes, the model's column numbers. Dragging a header section changes
    // only its visual index, so both stay valid through the two drags. They end with the chooser,
    // which installs the columns anew.
    const int kind = int(installed.indexOf("Kind"));
    const int size = int(installed.indexOf("Size"));
    ASSERT_GE(kind, 0);
    ASSERT_GE(size, 0);
    // Resize "Size" by dragging its right edge 40 pixels.
    const int sizeWidth = header->sectionSize(size);
    // The last pixel of the section lies within the grip that resizes it. With "Size" starting at
    // 300 and 70 wide, the edge is 369, the drag ends at 409 and the section must then be 110
    // wide.
    const int edge = header->sectionViewportPosition(size) + sizeWidth - 1;
    const int middleY = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, middleY));
    QTest::mouseMove(header->viewport(), QPoint(edge + 20, middleY));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, middleY));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, middleY));
    ASSERT_EQ(header->sectionSize(size), sizeWidth + 40);
    // Move "Kind" in front of "Size" by dragging its header.
    const int kindMiddle = header->sectionViewportPosition(kind) + header->sectionSize(kind) / 2;
    const int sizeLeft = header->sectionViewportPosition(size) + 4;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(kindMiddle, middleY));
    // The header starts moving a section only after the pointer has travelled the drag distance,
    // hence steps of ten pixels rather than one jump. The steps can stop short of the target, so
    // one more move lands exactly on it before the release.
    for (int x = kindMiddle; x >= sizeLeft; x -= 10)
        QTest::mouseMove(header->viewport(), QPoint(x, middleY));
    QTest::mouseMove(header->viewport(), QPoint(sizeLeft, middleY));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(sizeLeft, middleY));
    ASSERT_LT(header->visualIndex(kind), header->visualIndex(size));

    // Read back without waiting, so the widths and the order must have been written by the time
    // the mouse was released.
    const QVariantList stored = result_prefs::value(result_prefs::listViewSessions, {}).toMap().value("1000").toList();
    QStringList storedOrder = identifiersOf(stored);
    EXPECT_LT(storedOrder.indexOf("Kind"), storedOrder.indexOf("Size"));
    // Each stored position must equal the entry's place in the list. Moving "Kind" in front of
    // "Size" therefore has to renumber every column between them, not only the one that was
    // dragged.
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored.at(i).toMap().value("position").toInt(), i);
    EXPECT_EQ(stored.at(int(storedOrder.indexOf("Size"))).toMap().value("width").toInt(), sizeWidth + 40);
    EXPECT_EQ(result_prefs::value(result_prefs::listViewSessions, {}).toMap().keys(),
              QVSVColumnSessions::defaultListViewSessions().keys())
        << "only the session keys";

    // View > Choose Columns... opens the chooser of the key window's list; Path is ticked there.
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    // The notification is handled within the post, so the chooser can be read on the next line.
    // The pointer is checked first because a list that was not aimed at would have no chooser to
    // show.
    QVSVColumnsPanel* chooser = list->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    QTest::mouseClick(chooser->cell("Path"), Qt::LeftButton, {}, QPoint(6, chooser->cell("Path")->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_TRUE(list->model()->columnIdentifiers().contains("Path"));
    // Asked for by identifier, since the new column set has its own numbering and the indexes
    // taken at the start no longer apply. The row is looked up again as well, and its "Path" cell
    // shows the item's full path including the file name.
    const int pathColumn = list->model()->columnOf("Path");
    const int row = rowOfPath(*first, root + "/a/one.txt");
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->model()->index(row, pathColumn).data().toString(), root + "/a/one.txt");

    // The session keeps the widths the window shows now (the chooser installed the columns anew: Size is
    // found again by its identifier).
    const int sizeNow = header->sectionSize(list->model()->columnOf("Size"));
    // A new window of the same kind of search shows the same widths and order, and the Path column.
    std::unique_ptr<QVSVResultPanel> second = showSearch(duplicateCriteria(), root);
    const QStringList shown = second->resultList()->model()->columnIdentifiers();
    EXPECT_LT(shown.indexOf("Kind"), shown.indexOf("Size"));
    EXPECT_TRUE(shown.contains("Path"));
    // The Size column keeps the width it had, or grows to its widest text; it is never narrowed.
    QVSVFoundListView* secondList = second->outlets().list;
    EXPECT_GE(secondList->header()->sectionSize(int(shown.indexOf("Size"))), sizeNow);
}

// New columns leave the rows as they are: the selected row, the current one and what the drawer shows stay.
TEST_F(ResultWindowPartsTest, ChosenColumnsKeepTheSelectionTheCurrentRowAndTheDrawer)
{
    // Two pairs of different sizes give four rows, enough for a selected row in the middle of the
    // list with others around it. A selection that fell back to the first row would then be
    // noticed.
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c/two.txt", QByteArray(300, 'y')}, {"d/two.txt", QByteArray(300, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = panel->resultList();
    QVSVFoundListView* view = panel->outlets().list;
    // The baskets fill after the list is first shown and can redraw it. A click made before both
    // jobs are done could lose its selection for a reason that has nothing to do with the columns.
    ASSERT_TRUE(waitUntil([&] { return panel->basketCntrl()->jobDidTerminate() && list->jobDidTerminate(); }, 10000));
    QVSVResultDrawer* drawer = panel->drawer();
    // The info action toggles the drawer, so it is triggered only when the drawer is closed. The
    // wait is for the Open state, because the drawer is read below and must have finished opening.
    if (!drawer->isOpen())
        drawer->toolBarInfoAction();
    ASSERT_TRUE(waitUntil([&] { return drawer->drawerState() == QVSVResultDrawer::DrawerState::Open; }));
    // A click on the third row's name: selected, current, and in the drawer.
    const int nameColumn = list->model()->columnOf("Name");
    // A real click sets the selection and the current index together and names the cell. The
    // current column is compared later, so the click has to land in "Name" and not merely anywhere
    // in the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(2, nameColumn)).center());
    const QVSVFoundItemPtr clicked = list->model()->itemAtRow(2);
    ASSERT_EQ(view->selectedRows(), QVSVFoundItemList{clicked});
    ASSERT_TRUE(waitUntil([&] { return drawer->nameFld->text() == clicked->name(); }));

    // The same box is clicked in both passes: the first adds "Parent", the second removes it. Both
    // directions install a new set of columns, and the line after the loop confirms that the
    // second pass really took the column out.
    for (const char* box : {"Parent", "Parent"}) {  // a column added, then taken away again
        SCOPED_TRACE(box);
        // Closing the sheet may leave another window or none active, so the result window is made
        // active again before each notification. Otherwise the second pass could find no chooser.
        QApplication::setActiveWindow(panel->panel());
        pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
        QVSVColumnsPanel* chooser = list->columnsPanel();
        ASSERT_TRUE(chooser && chooser->panel()->isVisible());
        QTest::mouseClick(chooser->cell(box), Qt::LeftButton, {}, QPoint(6, chooser->cell(box)->height() / 2));
        QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->selectedRows(), QVSVFoundItemList{clicked});
        // Compared by the item and not by the row number. What has to survive is the item the user
        // picked, and likewise the drawer is asked for its items as well as for the name it shows.
        EXPECT_EQ(list->model()->itemAtRow(view->currentIndex().row()), clicked);
        EXPECT_EQ(view->currentIndex().column(), list->model()->columnOf("Name")) << "the same cell";
        EXPECT_EQ(drawer->currItems(), QVSVFoundItemList{clicked});
        EXPECT_EQ(drawer->nameFld->text(), clicked->name());
    }
    EXPECT_FALSE(list->model()->columnIdentifiers().contains("Parent"));
}

TEST_F(ResultWindowPartsTest, TheTrashSheetNamesItsChoicesAfterTheMarkColumnShownWhenItOpens)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return panel->basketCntrl()->jobDidTerminate() && list->jobDidTerminate(); }, 10000));
    // The Result menu's Trash item (tag 7), aimed by the window.
    QMenu resultMenu;
    QAction* trash = resultMenu.addAction(QStringLiteral("Trash"));
    // The window recognises menu items by their "tag" property and not by title or position. A
    // bare menu with one tagged action is therefore enough to stand in for the application's menu.
    trash->setProperty("tag", 7);
    // View > Choose Columns..., a click on its box, Done.
    const auto chooseColumns = [&](const QString& identifier) {
        // Each call goes the whole way a user does: command, click on the box, Done. The closing
        // check matters because the sheet for moving items is opened right afterwards on the same
        // window.
        pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
        QVSVColumnsPanel* chooser = list->columnsPanel();
        ASSERT_TRUE(chooser && chooser->panel()->isVisible());
        QAbstractButton* cell = chooser->cell(identifier);
        ASSERT_TRUE(cell && cell->isEnabled()) << identifier.toStdString();
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(6, cell->height() / 2));
        QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        ASSERT_FALSE(chooser->panel()->isVisible());
    };
    const QString flagged = QStringLiteral("Items with a flag");  // the sheet's own titles
    const QString unflagged = QStringLiteral("Items without a flag");
    const QString checked = pl::localizedString(QStringLiteral("Checked items"));
    const QString unchecked = pl::localizedString(QStringLiteral("Unchecked items"));
    // The steps build on one another. After "Flag" is chosen, dropping "CellMark" removes the mark
    // column, and ticking it again brings "Flag" back because the choice was remembered. Only then
    // does "Check" replace it. The first step takes whichever mark the window opens with.
    const struct {
        const char* step;
        QString click;  // a box of the chooser, or none
        bool flagColumn;
    } steps[] = {
        {"as the window opens", {}, list->model()->columnIdentifiers().contains("Flag")},
        {"flag chosen", "Flag", true},
        {"mark column dropped", "CellMark", false},
        {"mark column back, as a flag", "CellMark", true},
        {"check chosen", "Check", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (!step.click.isEmpty())
            chooseColumns(step.click);
        ASSERT_EQ(list->model()->columnIdentifiers().contains("Flag"), step.flagColumn);
        // The menu is prepared again in every step, after the columns have changed. This aims the
        // Trash item at the current list, and triggering it opens the sheet whose two titles must
        // match the mark column of this moment.
        list->setupResultMenu(&resultMenu);
        ASSERT_TRUE(trash->isEnabled());
        trash->trigger();
        ASSERT_TRUE(list->moveActions() && list->moveActions()->movePanel()->panel()->isVisible());
        Ui::MoveOptions* sheet = list->moveActions()->movePanel()->ui();
        EXPECT_EQ(sheet->flaggedCell->text(), step.flagColumn ? flagged : checked);
        EXPECT_EQ(sheet->unflaggedCell->text(), step.flagColumn ? unflagged : unchecked);
        // The sheet is closed without confirming, so every step starts with the same two items.
        // The last line of the test checks that both files are still on disk.
        QTest::mouseClick(sheet->closeBtn, Qt::LeftButton);
        ASSERT_FALSE(list->moveActions()->movePanel()->panel()->isVisible());
    }
    EXPECT_TRUE(QFileInfo::exists(root + "/a/one.txt") && QFileInfo::exists(root + "/b/one.txt"));
}

TEST_F(ResultWindowPartsTest, AColumnIsKeptWithinItsWidthLimits)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QHeaderView* header = panel->outlets().list->header();
    // The group column has to be the first one: the second drag below takes its right edge from
    // its width alone, which is right only for a section that starts at zero.
    const int group = panel->resultList()->model()->columnOf("DuplicateGroup");
    ASSERT_EQ(group, 0);
    // The first drag asks for 100 pixels more than the present width and must stop at 120. The
    // second presses at 119 and moves to 5, which would leave 120 - 114 = 6 pixels, and must stop
    // at 30.
    const int edge = header->sectionViewportPosition(group) + header->sectionSize(group) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, header->height() / 2));
    QTest::mouseMove(header->viewport(), QPoint(edge + 100, header->height() / 2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 100, header->height() / 2));
    EXPECT_EQ(header->sectionSize(group), 120) << "the group column is at most 120 wide";
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionSize(group) - 1, header->height() / 2));
    QTest::mouseMove(header->viewport(), QPoint(5, header->height() / 2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
    EXPECT_EQ(header->sectionSize(group), 30) << "and at least 30";
}

// ---- drags of found items ----

TEST_F(ResultWindowPartsTest, ADragCarriesTheTokenTheIdsAndTheFilesAndOnlyOurDropsAreTaken)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c/two.txt", QByteArray(50, 'y')}, {"d/two.txt", QByteArray(50, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVFoundListView* view = panel->outlets().list;
    QVSVFoundItemsModel* model = panel->resultList()->model();
    // Two rows that are not neighbours, so the ids and URLs of the drag must come from the
    // selected rows themselves and not from a span between them.
    selectRows(*panel, {0, 2});
    // What the view hands to the drag: the model's data for the selected rows.
    EXPECT_EQ(view->model()->supportedDragActions(), Qt::CopyAction | Qt::LinkAction) << "never a move";
    std::unique_ptr<QMimeData> data(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(data);
    QList<quint64> ids;
    // Decoding succeeds only for the window the payload was made for, and then yields the ids in
    // row order. The URLs are carried beside them for other programs, in the same order as the
    // ids.
    ASSERT_TRUE(QVSVFoundItemsPasteboard::decode(data.get(), panel->windowId(), &ids));
    EXPECT_EQ(ids, QList<quint64>({model->itemAtRow(0)->id(), model->itemAtRow(2)->id()}));
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(model->itemAtRow(0)->nativePath()),
                                         QUrl::fromLocalFile(model->itemAtRow(2)->nativePath())}));
    EXPECT_FALSE(QVSVFoundItemsPasteboard::decode(data.get(), panel->windowId() + 1, nullptr)) << "another window";
    // The same ids under a token that is not this process's are refused.
    QByteArray forged = data->data(QVSVFoundItemsPasteboard::kFoundItemsPboardType);
    // Changing one byte with a non-zero mask is certain to change it, whatever the token of this
    // run is. The ids behind it stay as they were, so a refusal can come only from the token.
    forged[10] = char(forged[10] ^ 0x5a);
    QMimeData foreign;
    foreign.setData(QVSVFoundItemsPasteboard::kFoundItemsPboardType, forged);
    EXPECT_FALSE(QVSVFoundItemsPasteboard::decode(&foreign, panel->windowId(), nullptr));

    // Dropped on a new manual basket of the column, the two items are in it.
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    // The panel hands out its basket column through a more general type, while the manual baskets
    // belong to the concrete one. The cast is checked because the rest of the test depends on it.
    ASSERT_TRUE(column);
    const int index = column->newManualBasket("Dropped");
    ASSERT_GE(index, 0);
    QListWidget* baskets = column->basketList();
    const QPoint at = baskets->visualItemRect(baskets->item(index)).center();
    // Sends an enter and a drop straight to the basket list's viewport, at the middle of the new
    // basket's row, and returns whether the drop was accepted. The refused payload and the good
    // one take the same path at the same point, so only their content makes the difference.
    auto drop = [&](const QMimeData* payload) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, payload, Qt::LeftButton, {});
        QApplication::sendEvent(baskets->viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::LinkAction, payload, Qt::LeftButton, {});
        QApplication::sendEvent(baskets->viewport(), &dropped);
        return dropped.isAccepted();
    };
    // The foreign payload is dropped while the basket is still empty. Its emptiness afterwards
    // shows that nothing was added, and the count of two after the next drop comes from that drop
    // alone.
    EXPECT_FALSE(drop(&foreign));
    EXPECT_TRUE(column->manualItemsAtIndex(index).empty());
    EXPECT_TRUE(drop(data.get()));
    EXPECT_EQ(column->manualItemsAtIndex(index).size(), 2u);

    // Dropped on the toolbar's Trash, the dragged items go to the Trash without the options sheet.
    QWidget* trash = panel->toolbar()->itemView(QVSVResultToolbar::kTrashTag);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(trash, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The paths are taken before the drop, because the rows leave the model once their files are
    // in the Trash and row 0 would then be another item.
    const QString goneA = model->itemAtRow(0)->nativePath();
    const QString goneB = model->itemAtRow(2)->nativePath();
    QDropEvent onTrash(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(trash, &onTrash);
    EXPECT_TRUE(onTrash.isAccepted());
    // The move runs on after the drop returns, so the test waits for both sides: the two files are
    // gone from their folders, and the list has gone from four rows to the two that were not
    // dragged.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(goneA) && !QFileInfo::exists(goneB) && model->rowCount() == 2; }));
}

// ---- opening items ----

TEST_F(ResultWindowPartsTest, ADoubleClickOnARowOpensTheSelectedItemsAndRevealShowsOne)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVFoundListView* view = panel->outlets().list;
    const int row = rowOfPath(*panel, root + "/b/one.txt");
    ASSERT_GE(row, 0);
    // The last column is used so that the double click counts for the row as a whole and not only
    // for the name cell.
    const QRect rect = view->visualRect(view->model()->index(row, view->model()->columnCount() - 1));
    // The single click selects the row and the double click then opens the selected items. With
    // one row selected, exactly one URL must arrive.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // Looked at on a worker, opened back on the window's thread.
    EXPECT_TRUE(waitUntil([&] { return opened == QList<QUrl>({QUrl::fromLocalFile(root + "/b/one.txt")}); }));
    // A double click below the rows opens nothing.
    opened.clear();
    // Two rows leave most of the viewport empty in a window this high, so a point four pixels
    // above its lower edge lies below the last row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, view->viewport()->height() - 4));
    EXPECT_TRUE(opened.isEmpty());

    // The contextual menu's reveal: without a file manager on the bus the holding folder is opened.
    selectRows(*panel, {row});
    panel->resultList()->menuNeedsUpdate();
    // The contextual menu has just been brought up to date for the selected row. The action is
    // found by its tag, which does not change with the language, and must be enabled before it is
    // triggered.
    QMenu* menu = panel->resultList()->cMenu();
    QAction* reveal = nullptr;
    for (QAction* item : menu->actions())
        if (item->property("tag").toInt() == 2)
            reveal = item;
    ASSERT_TRUE(reveal && reveal->isEnabled());
    reveal->trigger();
    // Only a session without a file manager falls back to opening the folder, which the recorded
    // URLs can show. With one available the request goes there, and this test has nothing to
    // compare.
    if (!pl::fileManagerAvailable())
        EXPECT_TRUE(waitUntil([&] { return opened == QList<QUrl>({QUrl::fromLocalFile(root + "/b")}); }));
    // An item gone since the search gets a message, not silence.
    QFile::remove(root + "/b/one.txt");
    presenter->titles.clear();
    reveal->trigger();
    // Triggering the same action again after the file was removed must produce exactly one alert.
    // The titles were cleared just before, so an earlier message cannot be taken for it, and the
    // wait allows for the check of the file being made in the background.
    EXPECT_TRUE(waitUntil([&] { return presenter->titles.size() == 1; }));
}

TEST_F(ResultWindowPartsTest, OpenWithListsTheDefaultAndTheAddedApplicationsAndLaunchesThroughTheDesktop)
{
    // Two applications of our own that open plain text, the first the default (mimeapps.list).
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    // The desktop looks in the folders named by these variables and otherwise in the usual ones
    // under the home folder. The fixtures have to be written where that lookup goes, hence the
    // same fallback here.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    QDir().mkpath(data + "/applications");
    QDir().mkpath(config);
    // Both entries declare plain text and accept a list of URLs. Their command is a program that
    // ends at once with an error, and a launch goes to the recording function below anyway.
    for (const char* name : {"sorvane-reader", "sorvane-editor"}) {
        testing_support::writeFile(data + "/applications/" + name + ".desktop",
                                   QByteArray("[Desktop Entry]\nType=Application\nName=") + name
                                       + "\nExec=/bin/false %U\nIcon=text-x-generic\nMimeType=text/plain;\n");
    }
    // The desktop's index of the types its applications open, as update-desktop-database writes it.
    testing_support::writeFile(data + "/applications/mimeinfo.cache",
                               "[MIME Cache]\ntext/plain=sorvane-reader.desktop;sorvane-editor.desktop;\n");
    testing_support::writeFile(config + "/mimeapps.list",
                               "[Default Applications]\ntext/plain=sorvane-reader.desktop\n");
    QList<QPair<QString, QStringList>> launched;
    // Takes the place of starting a program: it notes the application's id and the URLs and
    // reports success. It captures a local of this test, so it must not remain installed after the
    // test, which TearDown sees to.
    QVSVApplications::setLauncher([&](const QString& id, const QStringList& uris, QString*) {
        launched.append({id, uris});
        return true;
    });
    const QString root = makeTree({{"a/note.txt", QByteArray("plain text\n")}, {"b/note.txt", QByteArray("plain text\n")}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    const int row = rowOfPath(*panel, root + "/a/note.txt");
    ASSERT_GE(row, 0);
    selectRows(*panel, {row});
    QMenu* openWith = panel->resultList()->openWithMenu();
    // The menu as a user would read it: only visible items, with a dash for each separator. The
    // list is built anew at each call, so it shows the menu after its latest update.
    auto titles = [&] {
        QStringList shown;
        for (QAction* item : openWith->actions())
            if (item->isVisible())
                shown.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return shown;
    };
    // The menu is filled when it is about to be shown. Emitting the signal does that without
    // opening a popup, which would wait for input. It is emitted again below to see an added
    // application.
    emit openWith->aboutToShow();
    ASSERT_EQ(titles(), QStringList({"sorvane-reader (default)", "-", pl::localizedString("Add")}));
    openWith->actions().first()->trigger();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched.front().first, QStringLiteral("sorvane-reader.desktop"));
    EXPECT_EQ(launched.front().second, QStringList({QUrl::fromLocalFile(root + "/a/note.txt").toString()}));

    // "Add..." offers the applications that open the file; the chosen one is kept under the default's id.
    QStringList offered;
    // Replaces the dialog that asks for an application. It records the ids on offer, in order, and
    // answers with the editor. The menu controller is shared and outlives this test, so the
    // function is removed directly after its one use.
    QVSVOpenWithMenu::sharedControl().setChooseApplication([&](QWidget*, const QList<QVSVApplication>& apps) {
        for (const QVSVApplication& app : apps)
            offered.append(app.id);
        return QStringLiteral("sorvane-editor.desktop");
    });
    openWith->actions().last()->trigger();
    QVSVOpenWithMenu::sharedControl().setChooseApplication({});
    // Only the first two ids are compared, and as a set. Other applications installed on the
    // machine may follow them, and the order of the two among themselves is left open.
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.begin() + 2),
              QSet<QString>({"sorvane-reader.desktop", "sorvane-editor.desktop"}))
        << "the applications of the type come first";
    // The stored map goes from the default application's id to the list of those added to it. An
    // added application therefore belongs to one default and does not appear under another one.
    EXPECT_EQ(result_prefs::value(QVSVOpenWithMenu::kCustomApplicationsKey, {}).toMap(),
              QVariantMap({{"sorvane-reader.desktop", QStringList{"sorvane-editor.desktop"}}}));
    emit openWith->aboutToShow();
    EXPECT_EQ(titles(), QStringList({"sorvane-reader (default)", "-", "sorvane-editor", "-", pl::localizedString("Add")}));
    // Adding it again says so and keeps one entry.
    presenter->titles.clear();
    // Calls the step after the dialog directly with an application that is already stored. One
    // alert must appear and the list must still hold a single entry.
    QVSVOpenWithMenu::sharedControl().applicationChosen(panel->resultList(), "sorvane-editor.desktop");
    EXPECT_EQ(presenter->titles, QStringList({pl::localizedString("AppAlreadySavedErr", "Errors")}));
    EXPECT_EQ(QVSVOpenWithMenu::customAppsArray("sorvane-reader.desktop").size(), 1);
    // The remove item of an added application takes it out again.
    QAction* remove = nullptr;
    // The search covers the menu's hidden actions too. The visible titles compared above hold no
    // remove item, so looking through those alone would not find it.
    for (QAction* item : openWith->actions())
        if (item->text().startsWith(pl::localizedString("Remove_String")))
            remove = item;
    ASSERT_TRUE(remove);
    remove->trigger();
    EXPECT_TRUE(QVSVOpenWithMenu::customAppsArray("sorvane-reader.desktop").isEmpty());

}

TEST_F(ResultWindowPartsTest, AnItemNoApplicationOpensByDefaultIsOfferedEveryApplicationByAdd)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    QDir().mkpath(data + "/applications");
    testing_support::writeFile(data + "/applications/sorvane-viewer.desktop",
                               "[Desktop Entry]\nType=Application\nName=sorvane-viewer\nExec=/bin/false %U\nMimeType=text/plain;\n");
    QList<QPair<QString, QStringList>> launched;
    QVSVApplications::setLauncher([&](const QString& id, const QStringList& uris, QString*) {
        launched.append({id, uris});
        return true;
    });
    // Bytes of no known kind: nothing opens them by default.
    QByteArray bytes(64, '\0');
    // The multiplier is odd, so the 64 bytes all differ: 11, 48, 85 and so on, wrapping from 233
    // to 14 at the eighth. Both files get the same bytes, which makes them a duplicate pair while
    // their content and their extension match no ordinary type.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    const QString root = makeTree({{"a/blob.sorvanedata", bytes}, {"b/blob.sorvanedata", bytes}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    const int row = rowOfPath(*panel, root + "/a/blob.sorvanedata");
    ASSERT_GE(row, 0);
    selectRows(*panel, {row});
    QMenu* openWith = panel->resultList()->openWithMenu();
    emit openWith->aboutToShow();
    QAction* add = nullptr;
    // Found by its title and not by its place, because without a default application the menu may
    // hold other entries than in the test above.
    for (QAction* item : openWith->actions())
        if (item->text() == pl::localizedString("Add"))
            add = item;
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled()) << "Add... stays on when no application is the default";
    QStringList offered;
    QVSVOpenWithMenu::sharedControl().setChooseApplication([&](QWidget*, const QList<QVSVApplication>& apps) {
        for (const QVSVApplication& app : apps)
            offered.append(app.id);
        return QStringLiteral("sorvane-viewer.desktop");
    });
    add->trigger();
    QVSVOpenWithMenu::sharedControl().setChooseApplication({});
    // With no type to go by, the applications of the whole machine are on offer. The test
    // therefore asks only that its own is among them and does not fix the list or its order.
    EXPECT_TRUE(offered.contains(QStringLiteral("sorvane-viewer.desktop"))) << offered.join('|').toStdString();
    ASSERT_EQ(launched.size(), 1) << "the item opens with the chosen application";
    EXPECT_EQ(launched.front().first, QStringLiteral("sorvane-viewer.desktop"));
    EXPECT_EQ(launched.front().second, QStringList({QUrl::fromLocalFile(root + "/a/blob.sorvanedata").toString()}));
    QVSVApplications::setLauncher({});
}

// A name that is not UTF-8 is its bytes on every road out of the list: the drag's file URL, the Open
// With menu's applications and their launch, and a double click.
TEST_F(ResultWindowPartsTest, AFileWhoseNameIsNotUtf8IsDraggedOfferedAndOpenedByItsOwnBytes)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    QDir().mkpath(data + "/applications");
    QDir().mkpath(config);
    testing_support::writeFile(data + "/applications/sorvane-reader.desktop",
                               "[Desktop Entry]\nType=Application\nName=sorvane-reader\nExec=/bin/false %U\nIcon=text-x-generic\nMimeType=text/plain;\n");
    testing_support::writeFile(data + "/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=sorvane-reader.desktop;\n");
    testing_support::writeFile(config + "/mimeapps.list", "[Default Applications]\ntext/plain=sorvane-reader.desktop\n");
    QStringList launchedUris;
    QVSVApplications::setLauncher([&](const QString&, const QStringList& uris, QString*) {
        launchedUris << uris;
        return true;
    });
    const QString root = testing_support::makeScratchFolder("not-utf8");
    // The byte E9 is a whole letter in Latin-1, but in UTF-8 it begins a sequence of three bytes.
    // A space follows it here, so the name is not valid UTF-8 and cannot be turned into text and
    // back by the ordinary conversion.
    const QByteArray name("caf\xe9 notes.txt");
    for (const char* folder : {"a", "b"}) {
        ASSERT_TRUE(QDir().mkpath(root + '/' + folder));
        const QByteArray path = pl::encodeNativePath(root + '/' + folder) + '/' + name;
        // The file is made with the system call because the name has to reach the disk byte for
        // byte, while QFile takes a QString and encodes it itself. O_EXCL makes the call fail if
        // the file is already there, and the text written is exactly 20 bytes long.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "the same plain text\n", 20), 20);
        ::close(fd);
    }
    const QByteArray bytes = pl::encodeNativePath(root + "/a") + '/' + name;
    // Only the slash is kept unescaped, so the byte E9 becomes %E9 and the space %20. A road that
    // went through UTF-8 text would give %C3%A9 or a replacement character instead. The next line
    // checks this expected value itself before anything is compared with it.
    const QString expected = QString::fromLatin1("file://" + bytes.toPercentEncoding("/"));
    ASSERT_TRUE(expected.endsWith(QLatin1String("/a/caf%E9%20notes.txt")));

    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVFoundListView* view = panel->outlets().list;
    // The row is looked up with the decoded form of the same bytes. This works only if the search
    // turned the name into text in the same reversible way, so a failure here points to the search
    // and not to the drag or the menu.
    const int row = rowOfPath(*panel, pl::decodeNativePath(bytes));
    ASSERT_GE(row, 0);
    selectRows(*panel, {row});

    std::unique_ptr<QMimeData> dragged(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(dragged && dragged->urls().size() == 1);
    // Compared in the fully encoded form, because the default text of a URL may show escaped
    // characters decoded and would hide a difference in the bytes.
    EXPECT_EQ(dragged->urls().front().toString(QUrl::FullyEncoded), expected);

    QMenu* openWith = panel->resultList()->openWithMenu();
    emit openWith->aboutToShow();
    ASSERT_FALSE(openWith->actions().isEmpty());
    EXPECT_EQ(openWith->actions().first()->text(), QStringLiteral("sorvane-reader (default)"))
        << "the file's type is read from the file itself";
    openWith->actions().first()->trigger();
    EXPECT_EQ(launchedUris, QStringList{expected});

    const QRect rect = view->visualRect(view->model()->index(row, view->model()->columnCount() - 1));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front().toString(QUrl::FullyEncoded), expected);
    QVSVApplications::setLauncher({});
}

// ---- the path pane ----

TEST_F(ResultWindowPartsTest, ThePathPaneShowsEveryComponentFromTheVolumeDownToTheItem)
{
    // The two files have the same bytes but different names and depths, so they are still found as
    // duplicates. The deeper one gives the path pane several folders to show.
    const QString root = makeTree({{"deep/er/one.txt", QByteArray(100, 'x')}, {"two.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    const int row = rowOfPath(*panel, root + "/deep/er/one.txt");
    ASSERT_GE(row, 0);
    QVSVPathList* pane = panel->pathCntrl();
    EXPECT_TRUE(pane->pathArray().isEmpty()) << "nothing selected, nothing shown";
    QVSVFoundListView* view = panel->outlets().list;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, view->model()->columnCount() - 1)).center());
    // Splitting drops the empty part before the first slash, and the volume adds one row. For
    // /tmp/t/deep/er/one.txt there are five components and so six rows.
    const QStringList components = QString(root + "/deep/er/one.txt").split('/', Qt::SkipEmptyParts);
    const QList<PathComponentRow> rows = pane->pathArray();
    ASSERT_EQ(rows.size(), components.size() + 1);
    EXPECT_EQ(rows.front().path, QStringLiteral("/"));
    // The first row stands for the path "/" but carries the name of the start-up volume, which is
    // read from the current mount table and not written out here.
    EXPECT_EQ(rows.front().name, pl::currentMountTable().startupVolume()->name);
    // Component i sits in row i + 1, after the volume, and is indented by the same i + 1 steps.
    // Each level of the path is thus drawn one step further in than the one above it.
    for (qsizetype i = 0; i < components.size(); ++i) {
        EXPECT_EQ(rows.at(i + 1).name, components.at(i));
        EXPECT_EQ(pane->list()->item(int(i + 1))->data(QVSVPathImageAndTextCell::IndentRole).toInt(), i + 1);
    }
    EXPECT_EQ(rows.back().path, root + "/deep/er/one.txt");
    EXPECT_EQ(pane->list()->count(), rows.size());
    // A double click on a component opens it; two selected rows disable the contextual Open.
    const QRect folderRow = pane->list()->visualItemRect(pane->list()->item(int(rows.size() - 2)));
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, folderRow.center());
    QTest::mouseDClick(pane->list()->viewport(), Qt::LeftButton, {}, folderRow.center());
    EXPECT_TRUE(waitUntil([&] { return opened == QList<QUrl>({QUrl::fromLocalFile(root + "/deep/er")}); }));
    // The folder's row is still selected from the clicks, so this makes two selected rows. The
    // menu does not follow by itself here: validateMenuItems must run before the state of Open is
    // read.
    pane->list()->item(1)->setSelected(true);
    pane->validateMenuItems();
    for (QAction* item : pane->cMenu()->actions()) {
        if (item->property("tag").toInt() == QVSVPathList::kOpenTag)
            EXPECT_FALSE(item->isEnabled());
    }
    // Two rows of the list selected: the pane is empty.
    selectRows(*panel, {0, 1});
    EXPECT_TRUE(pane->pathArray().isEmpty());
}

TEST_F(ResultWindowPartsTest, ThePathPaneSqueezedByItsDividerShowsTheOneLinePathControl)
{
    const QString root = makeTree({{"deep/er/one.txt", QByteArray(100, 'x')}, {"two.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    panel->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    // The list as it stays: the start-up baskets filled and shown.
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    // Events are processed inside the condition because the baskets are filled by queued work. The
    // test needs the final list: a redraw later on would clear the selection and with it the path
    // being compared.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !column->isWorking() && panel->resultList()->jobDidTerminate();
    }));
    QApplication::processEvents();
    const int row = rowOfPath(*panel, root + "/deep/er/one.txt");
    ASSERT_GE(row, 0);
    QVSVPathList* pane = panel->pathCntrl();
    QVSVFoundListView* view = panel->outlets().list;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, view->model()->columnCount() - 1)).center());
    // A copy of the rows as they are before the divider moves. The one-line control is compared
    // with it component by component, so both views must show the same path.
    const QList<PathComponentRow> rows = pane->pathArray();
    ASSERT_GE(rows.size(), 4);
    ASSERT_FALSE(pane->pathControlIsShown());

    // The divider dragged down as far as it goes.
    QSplitter* split = panel->outlets().splitView;
    // A splitter numbers its handles by the widget that follows, and handle 0 is hidden. Handle 1
    // is thus the divider between the list above and the path pane below.
    QSplitterHandle* handle = split->handle(1);
    // Presses the middle of the divider, moves it in two steps and releases it. The distance of
    // 2000 is more than the window's height, so the divider ends where the splitter's own limits
    // stop it, while -300 gives the pane back enough height for its rows.
    auto dragDividerBy = [&](int dy) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(0, dy / 2));
        QTest::mouseMove(handle, from + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
        QApplication::processEvents();
    };
    dragDividerBy(2000);
    waitForSwap(*pane);
    ASSERT_TRUE(pane->pathControlIsShown()) << "pane height " << split->sizes().value(1);
    EXPECT_TRUE(pane->list()->isHidden());
    // From here on the control is asked in place of the list. It has as many cells as the pane had
    // rows, and its last but one cell is the folder that holds the file.
    QVSVPathControl* control = pane->pathBtn();
    ASSERT_EQ(control->count(), rows.size()) << "the same components, on one line";
    for (int i = 0; i < control->count(); ++i)
        EXPECT_EQ(control->components().at(i).path, rows.at(i).path);
    EXPECT_TRUE(pane->path().isEmpty()) << "no component clicked yet";

    // A click picks a component for the commands; a double click opens it.
    QToolButton* folder = control->cellAt(control->count() - 2);
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_EQ(pane->path(), root + "/deep/er");
    // The commands act on the component last clicked, so the menu is validated again after the
    // click and Reveal must then be available.
    pane->validateMenuItems();
    for (QAction* item : pane->cMenu()->actions())
        if (item->property("tag").toInt() == QVSVPathList::kRevealTag)
            EXPECT_TRUE(item->isEnabled());
    QTest::mouseDClick(folder, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return opened == QList<QUrl>({QUrl::fromLocalFile(root + "/deep/er")}); }));

    // Another selected item is shown by the control; dragged up again, the rows come back.
    const int other = rowOfPath(*panel, root + "/two.txt");
    selectRows(*panel, {other});
    // The selection changed while the control was on show, so it has to follow at once. After the
    // divider goes up again, the rows must show this newer path and not the one they had when they
    // were hidden.
    EXPECT_EQ(control->components().last().path, root + "/two.txt");
    dragDividerBy(-300);
    waitForSwap(*pane);
    EXPECT_FALSE(pane->pathControlIsShown());
    EXPECT_FALSE(pane->list()->isHidden());
    EXPECT_EQ(pane->pathArray().last().path, root + "/two.txt");
}

TEST_F(ResultWindowPartsTest, ThePathPaneSwapCrossFadesAndItsEndFollowsWhereTheDividerIsThen)
{
    const QString root = makeTree({{"deep/er/one.txt", QByteArray(100, 'x')}, {"two.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    panel->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !column->isWorking() && panel->resultList()->jobDidTerminate();
    }));
    QApplication::processEvents();
    const int row = rowOfPath(*panel, root + "/deep/er/one.txt");
    ASSERT_GE(row, 0);
    selectRows(*panel, {row});
    QVSVPathList* pane = panel->pathCntrl();
    const QList<PathComponentRow> rows = pane->pathArray();
    ASSERT_GE(rows.size(), 4);
    QSplitter* split = panel->outlets().splitView;
    // Unlike the divider helper of the test before, this one does not process events afterwards.
    // The fade it starts is therefore still near its beginning when the test takes hold of it.
    auto dragDividerBy = [&](int dy) {
        QSplitterHandle* handle = split->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
    };
    // A view without an opacity effect gives -1, a value no fade can have. A missing effect then
    // fails the comparison with 0.5 instead of crashing the test.
    auto opacityOf = [](QWidget* view) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    QWidget* control = pane->pathBtn();
    QWidget* list = pane->list();

    // Each case starts from the rows, lets the settled drags finish, starts one swap and moves the
    // divider again during it. In the second case the pane is squeezed and at rest, the -300 drag
    // starts the way back to the rows, and the 2000 drag during that fade must leave the control
    // on show at the end.
    struct Case {
        const char* what;
        QList<int> settledDrags;  // before the swap under test, each left to finish
        int swapDrag;
        int dragWhileFading;
        bool controlAtEnd;
    } cases[] = {
        {"squeezed, then let go up while fading", {}, 2000, -300, false},
        {"opened again, then pushed back down while fading", {2000}, -300, 2000, true},
        {"squeezed, then pushed further while fading", {}, 2000, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int dy : c.settledDrags) {
            dragDividerBy(dy);
            waitForSwap(*pane);
        }
        // Which view fades out depends on where the settled drags left the pane. It is read before
        // the drag under test, because that drag changes the state.
        const bool controlAtStart = pane->pathControlIsShown();
        QWidget* leaving = controlAtStart ? control : list;
        QWidget* coming = controlAtStart ? list : control;
        dragDividerBy(c.swapDrag);
        QAbstractAnimation* swap = pane->swapAnimation();
        ASSERT_NE(swap, nullptr);
        ASSERT_EQ(swap->state(), QAbstractAnimation::Running);
        // Both views are there while the one fades out and the other, already showing the path, fades in.
        EXPECT_FALSE(leaving->isHidden());
        EXPECT_FALSE(coming->isHidden());
        EXPECT_EQ(pane->pathBtn()->count(), rows.size());
        // Paused first, so the clock cannot run on between setting the time and reading the two
        // opacities. At half the duration both must be close to 0.5, and the fade then continues
        // from there.
        swap->pause();
        swap->setCurrentTime(QVSVPathList::kSwapDurationMs / 2);
        EXPECT_NEAR(opacityOf(leaving), 0.5, 0.02);
        EXPECT_NEAR(opacityOf(coming), 0.5, 0.02);
        swap->resume();
        // Moving the divider again starts nothing new: the running fade decides at its end.
        QSignalSpy ended(swap, &QAbstractAnimation::finished);
        // The signal spy is already connected, so the end of the fade cannot be missed. The
        // animation must be the same object as before: at its end the pane looks at its height and
        // takes the view that fits the divider's position then.
        dragDividerBy(c.dragWhileFading);
        EXPECT_EQ(pane->swapAnimation(), swap);
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_EQ(pane->swapAnimation(), nullptr);
        EXPECT_EQ(pane->pathControlIsShown(), c.controlAtEnd) << "pane height " << split->sizes().value(1);
        EXPECT_EQ(list->isHidden(), c.controlAtEnd);
        // Neither view may keep an opacity effect after the fade. One left behind would keep the
        // widget partly transparent or drawn through the effect, although the right view is on
        // show.
        EXPECT_EQ(control->graphicsEffect(), nullptr);
        EXPECT_EQ(list->graphicsEffect(), nullptr);
        // The view shown at the end shows the current path.
        if (c.controlAtEnd) {
            // The control is compared with the rows noted at the start. A case that ends on it
            // must show the full path there, whichever way the divider went in between.
            ASSERT_EQ(pane->pathBtn()->count(), rows.size());
            EXPECT_EQ(pane->pathBtn()->components().last().path, rows.last().path);
        } else {
            ASSERT_EQ(pane->pathArray().size(), rows.size());
            EXPECT_EQ(pane->pathArray().last().path, rows.last().path);
            EXPECT_EQ(pane->list()->count(), rows.size());
        }
        // Back to the rows for the next case.
        if (pane->pathControlIsShown()) {
            dragDividerBy(-300);
            waitForSwap(*pane);
        }
        ASSERT_FALSE(pane->pathControlIsShown());
    }
}

namespace {
// The list's columns as shown, in the header's order: each identifier with its width, but the last column's,
// which takes the room the others leave.
QString shownColumns(QVSVResultPanel& panel)
{
    QHeaderView* header = panel.outlets().list->header();
    const QStringList identifiers = panel.resultList()->model()->columnIdentifiers();
    QStringList shown;
    // Walks the header from left to right and translates each visual place into the model's
    // column, so a moved column is listed where the user sees it. Hidden sections are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (!header->isSectionHidden(section))
            shown.append(identifiers.value(section) + QLatin1Char(' ') + QString::number(header->sectionSize(section)));
    }
    // The width of the last column is cut off at the space after its identifier. Three columns
    // come out as "Name 240, Size 70, Kind", so two lists compare equal even if a different
    // viewport width made the last one wider.
    if (!shown.isEmpty())
        shown.last() = shown.last().section(u' ', 0, 0);
    return shown.join(QStringLiteral(", "));
}

// The header's length is the sum of its visible sections. Equal means that the last column ends
// exactly at the edge, and more means that the columns run beyond it, so both count as leaving no
// empty strip on the right.
bool lastColumnReachesTheRightEdge(QVSVResultPanel& panel)
{
    QVSVFoundListView* view = panel.outlets().list;
    return view->header()->length() >= view->viewport()->width();
}
}  // namespace

// A basket made after the user chose the window's columns shows those columns as wide as the window shows
// them, and so do the built-in baskets, whichever is chosen and in whatever order.
TEST_F(ResultWindowPartsTest, ANewSmartBasketShowsTheWindowsColumnsAndWidths)
{
    installSmartBasketEditor();
    // Removes the editor factory when the test ends, also when an assertion leaves it early. It is
    // declared before the panel, so the panel is destroyed first and still finds the factory while
    // it closes.
    struct EditorRemoved {
        ~EditorRemoved() { smart_basket_editor::setFactory(nullptr); }
    } editorRemoved;
    const QString root = makeTree({{"Downloads/one.txt", QByteArray(100, 'x')}, {"Documents/one.txt", QByteArray(100, 'x')},
                                   {"Downloads/three.pdf", QByteArray(50, 'y')}, {"Pictures/three.pdf", QByteArray(50, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    // Room for every column whole, whatever the drawer shows beside the list.
    panel->panel()->resize(2200, 700);
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    QVSVResultList* list = panel->resultList();
    settleResultPanel(*panel);
    // View > Choose Columns…: Parent and Path, Done.
    QApplication::setActiveWindow(panel->panel());
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    QVSVColumnsPanel* chooser = list->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    for (const char* box : {"Parent", "Path"})
        QTest::mouseClick(chooser->cell(box), Qt::LeftButton, {}, QPoint(6, chooser->cell(box)->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    settleResultPanel(*panel);
    // This text is the measure for every later comparison, so it is taken only after the window
    // has settled. Widths read during the layout could differ from the final ones and would make
    // each basket appear wrong.
    const QString windows = shownColumns(*panel);
    EXPECT_TRUE(lastColumnReachesTheRightEdge(*panel));
    ASSERT_TRUE(list->model()->columnIdentifiers().contains("Parent") && list->model()->columnIdentifiers().contains("Path"));

    // A basket of a location rule (the list's "basket of the parent folder").
    selectRows(*panel, {rowOfPath(*panel, root + "/Downloads/one.txt")});
    list->menuNeedsUpdate();
    QAction* ofParent = nullptr;
    for (QAction* item : list->cMenu()->actions())
        if (item->property("tag").toInt() == 9)
            ofParent = item;
    ASSERT_TRUE(ofParent && ofParent->isEnabled());
    // The new basket is added at the end, so the count before it is made is also its index
    // afterwards. The loop below uses it to select the basket again.
    const int made = column->basketsCount();
    ofParent->trigger();
    ASSERT_EQ(column->basketsCount(), made + 1);
    // The folder Downloads holds one file of each pair, so the new basket shows two rows where the
    // full list had four. Waiting for that number makes sure the columns read next belong to the
    // new basket's list.
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
    settleResultPanel(*panel);
    EXPECT_EQ(shownColumns(*panel).toStdString(), windows.toStdString()) << "the new basket";
    EXPECT_TRUE(lastColumnReachesTheRightEdge(*panel));
    // Chosen again after another basket, and the built-in ones.
    for (const int index : {0, 1, made, 2, made}) {
        SCOPED_TRACE(index);
        // The made basket comes up twice in this sequence, after different built-in ones. Widths
        // that were carried over from the basket shown before, instead of coming from the window,
        // would differ in at least one of the steps.
        column->selectBasketAtIndex(index);
        settleResultPanel(*panel);
        EXPECT_EQ(shownColumns(*panel).toStdString(), windows.toStdString());
        EXPECT_TRUE(lastColumnReachesTheRightEdge(*panel));
    }
}

TEST_F(ResultWindowPartsTest, LocationBasketsAreMadeFromTheListsMenusAndThePathPane)
{
    // The smart-basket editor makes location baskets; the application installs it at start.
    installSmartBasketEditor();
    struct EditorRemoved {
        ~EditorRemoved() { smart_basket_editor::setFactory(nullptr); }
    } editorRemoved;
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"a/three.txt", QByteArray(50, 'y')}, {"c/three.txt", QByteArray(50, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    QVSVResultList* list = panel->resultList();
    // The paths are sorted because the order in which a basket receives its items is not part of
    // what is tested. The comparisons below can then name the expected files in plain alphabetical
    // order.
    auto namesIn = [](const std::shared_ptr<QVSVBasketController>& basket) {
        QStringList names;
        for (const QVSVFoundItemPtr& item : basket->items())
            names.append(item->nativePath());
        names.sort();
        return names;
    };
    // Evaluated at each call, so after a basket is made it returns the new one. The tests keep the
    // returned pointer when they need that basket after another was added.
    auto lastBasket = [&] { return column->basketAtIndex(column->basketsCount() - 1); };
    // Looks for the title's line edit in the last row of the basket column. A row without a widget
    // or without an editor counts as not open, which keeps the check usable before the editor
    // exists.
    auto titleIsOpen = [&] {
        QListWidget* baskets = column->basketList();
        QWidget* row = baskets->itemWidget(baskets->item(baskets->count() - 1));
        QLineEdit* editor = row ? row->findChild<QLineEdit*>(QStringLiteral("titleEditor")) : nullptr;
        return editor && editor->isVisible();
    };
    // The starting count. Each command below must add exactly one basket to it, which also shows
    // that no command ran twice.
    const int before = column->basketsCount();

    // The list's contextual "basket of the parent folder" on a/one.txt: the items inside a.
    selectRows(*panel, {rowOfPath(*panel, root + "/a/one.txt")});
    // The menu's items are enabled for the present selection only when it is updated, so this
    // comes after selecting the row and before the state of the action is read.
    list->menuNeedsUpdate();
    QAction* ofParent = nullptr;
    for (QAction* item : list->cMenu()->actions())
        if (item->property("tag").toInt() == 9)
            ofParent = item;
    ASSERT_TRUE(ofParent);
    ASSERT_TRUE(ofParent->isEnabled());
    ofParent->trigger();
    ASSERT_EQ(column->basketsCount(), before + 1);
    std::shared_ptr<QVSVBasketController> made = lastBasket();
    EXPECT_EQ(column->basketList()->currentRow(), column->basketsCount() - 1) << "the new basket is selected";
    EXPECT_TRUE(titleIsOpen()) << "its title is open for renaming";
    ASSERT_TRUE(waitUntil([&] { return namesIn(made) == QStringList({root + "/a/one.txt", root + "/a/three.txt"}); }))
        << namesIn(made).join(' ').toStdString();
    // The basket is looked up among the saved ones by its id. It is stored as a location basket
    // and at the same time listed as temporary, two separate facts that are both needed for it to
    // go away on quitting.
    const QVariantMap entry = saved_baskets::entryWithBasketId(column->savedBaskets(), made->basketId());
    EXPECT_EQ(entry.value(saved_baskets::kBasketTypeKey).toInt(), saved_baskets::kLocationBasketType);
    EXPECT_TRUE(TemporaryBasketIds().contains(made->basketId())) << "removed when the application quits";

    // The application's basket-with-parent menu, all but one of each group (tag 5).
    QMenu withParent;
    // The tags 4 to 6 are the three items of the menu in order, so the action at index 1 is the
    // one with tag 5.
    for (int tag = 4; tag <= 6; ++tag)
        withParent.addAction(QString::number(tag))->setProperty("tag", tag);
    // The list shows the new basket's two items, once the display and what its end queued are done.
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
    settleResultPanel(*panel);
    ASSERT_EQ(list->model()->rowCount(), 2);
    selectRows(*panel, {rowOfPath(*panel, root + "/a/three.txt")});
    // The menus aim at the focused list: nothing has the focus yet, so they are off.
    panel->panel()->show();
    QApplication::setActiveWindow(panel->panel());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel->panel(); }, 2000));
    // The focus decides which view the menu acts on, and the menu notices a change only when it is
    // updated again. The same selected row therefore gives a disabled item first and an enabled
    // one once the list has the focus.
    column->basketList()->setFocus();
    list->updateBasketQuicklyItems(&withParent);
    EXPECT_FALSE(withParent.actions().at(1)->isEnabled()) << "the basket column has the focus";
    list->list()->setFocus();
    list->updateBasketQuicklyItems(&withParent);
    ASSERT_TRUE(withParent.actions().at(1)->isEnabled());
    withParent.actions().at(1)->trigger();
    ASSERT_EQ(column->basketsCount(), before + 2);
    // The basket made through tag 5 differs from the first one in its criteria: it reports by
    // group, and its group structure carries the value 1 for "whichItem".
    const QVariantMap criteria = lastBasket()->criteria();
    EXPECT_TRUE(criteria.value("isReportGroup").toBool());
    EXPECT_EQ(criteria.value("reportGroupStruct").toMap().value("whichItem").toInt(), 1);
    EXPECT_NE(lastBasket()->title(), made->title()) << "each location basket has a name of its own";

    // The path pane's contextual item on the file's row: its folder b (from the list of all items).
    column->selectBasketAtIndex(0);
    // The file in folder b is not part of the basket shown before, so its row appearing proves
    // that the list of all items has been displayed. Only then can it be selected.
    ASSERT_TRUE(waitUntil([&] { return rowOfPath(*panel, root + "/b/one.txt") >= 0; }));
    selectRows(*panel, {rowOfPath(*panel, root + "/b/one.txt")});
    QVSVPathList* pane = panel->pathCntrl();
    ASSERT_GE(pane->list()->count(), 3);
    QAction* fromParent = nullptr;
    for (QAction* item : pane->cMenu()->actions())
        if (item->property("tag").toInt() == QVSVPathList::kBasketFromParentTag)
            fromParent = item;
    ASSERT_TRUE(fromParent);
    // The volume's row and the first folder under it have no parent to make a basket of.
    pane->list()->item(1)->setSelected(true);
    pane->validateMenuItems();
    EXPECT_FALSE(fromParent->isEnabled());
    // The upper row is deselected before the last one is selected. With both selected the command
    // would face two rows at once, and this part is about the file's row alone.
    pane->list()->clearSelection();
    pane->list()->item(pane->list()->count() - 1)->setSelected(true);
    pane->validateMenuItems();
    ASSERT_TRUE(fromParent->isEnabled());
    fromParent->trigger();
    ASSERT_EQ(column->basketsCount(), before + 3);
    std::shared_ptr<QVSVBasketController> ofB = lastBasket();
    // A basket is filled after it is made, so its content is waited for. Folder b holds a single
    // file of the tree, and the one in folder a with the same name must not appear.
    EXPECT_TRUE(waitUntil([&] { return namesIn(ofB) == QStringList({root + "/b/one.txt"}); }))
        << namesIn(ofB).join(' ').toStdString();

    // File ▸ Basket with Folder: with the list focused, a selected file has no folder of its own; with the
    // path pane focused, the pane's selected folder row (b) is the folder, whatever the list shows.
    settleResultPanel(*panel);
    column->selectBasketAtIndex(0);
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && rowOfPath(*panel, root + "/b/one.txt") >= 0; }));
    selectRows(*panel, {rowOfPath(*panel, root + "/b/one.txt")});
    QMenu withFolder;
    // The tags 1 to 3 belong to the menu for the item's own folder, so the action at index 0 is
    // the one with tag 1.
    for (int tag = 1; tag <= 3; ++tag)
        withFolder.addAction(QString::number(tag))->setProperty("tag", tag);
    list->list()->setFocus();
    list->updateBasketQuicklyItems(&withFolder);
    EXPECT_FALSE(withFolder.actions().at(0)->isEnabled()) << "the list's selected item is a file";
    ASSERT_GE(pane->list()->count(), 3);
    pane->list()->clearSelection();
    // The last row of the pane is the file and the one above it is the folder b. The list keeps
    // its selected file meanwhile, so the same action can become enabled only by looking at the
    // pane.
    pane->list()->item(pane->list()->count() - 2)->setSelected(true);
    pane->list()->setFocus();
    // Asserted because the menu takes its target from the focused view. If the focus had not
    // moved, the check that follows would fail for a reason that has nothing to do with the menu.
    ASSERT_EQ(QApplication::focusWidget(), pane->list());
    list->updateBasketQuicklyItems(&withFolder);
    ASSERT_TRUE(withFolder.actions().at(0)->isEnabled()) << "the pane's row is the folder b";
    const int beforeFolder = column->basketsCount();
    withFolder.actions().at(0)->trigger();
    ASSERT_EQ(column->basketsCount(), beforeFolder + 1);
    std::shared_ptr<QVSVBasketController> folderB = lastBasket();
    EXPECT_TRUE(waitUntil([&] { return namesIn(folderB) == QStringList({root + "/b/one.txt"}); }))
        << namesIn(folderB).join(' ').toStdString();
}

TEST_F(ResultWindowPartsTest, AnItemRenamedInItsFolderIsShownUnderItsNewNameAndOneGoneSaysSo)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    // Both rows are found before the files are touched, since they are searched by the paths
    // recorded at the time of the search. The changes on disk follow, and the items are then
    // reached by row.
    const int renamedRow = rowOfPath(*panel, root + "/a/one.txt");
    const int goneRow = rowOfPath(*panel, root + "/b/one.txt");
    ASSERT_GE(renamedRow, 0);
    ASSERT_GE(goneRow, 0);
    ASSERT_TRUE(QFile::rename(root + "/a/one.txt", root + "/a/renamed.txt"));
    ASSERT_TRUE(QFile::remove(root + "/b/one.txt"));
    QVSVFoundItemsModel* model = panel->resultList()->model();
    // The item is held by a shared pointer, so it can be asked repeatedly while a worker looks for
    // the file. Its first answer may still be the old path, which is why the new one is waited for
    // and not compared at once.
    const QVSVFoundItemPtr renamed = model->itemAtRow(renamedRow);
    // The window shows what was recorded and has a worker look again.
    EXPECT_TRUE(waitUntil([&] { return renamed->path() == root + "/a/renamed.txt"; }, 5000)) << renamed->path().toStdString();
    EXPECT_EQ(renamed->name(), QStringLiteral("renamed.txt"));
    // An item that cannot be found any more stays in the list with an empty path. That is how the
    // test tells it from one that was only renamed.
    EXPECT_TRUE(waitUntil([&] { return model->itemAtRow(goneRow)->path().isEmpty(); }, 5000));
}

TEST_F(ResultWindowPartsTest, AnItemMovedOnItsVolumeIsFoundAgainWhereItWentAndOneChangedMeanwhileIsGone)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"d/two.txt", QByteArray(200, 'y')}, {"e/two.txt", QByteArray(200, 'y')},
                                   {"f/three.txt", QByteArray(300, 'z')}, {"g/three.txt", QByteArray(300, 'z')},
                                   {"h/four.txt", QByteArray(400, 'v')}, {"i/four.txt", QByteArray(400, 'v')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    struct Case {
        const char* what;
        QString found;
        QString now;  // empty: gone
    };
    const QList<Case> cases{
        {"moved into another folder", root + "/a/one.txt", root + "/c/sub/one.txt"},
        {"its folder renamed", root + "/d/two.txt", root + "/d2/two.txt"},
        {"moved into a folder of its own folder", root + "/f/three.txt", root + "/f/inner/three.txt"},
        {"moved and then written to", root + "/h/four.txt", QString()},
    };
    // The rows are noted before anything is moved, for the same reason as the items keep them: the
    // files change on disk, but the list does not change its order, so each number still leads to
    // its item in the second loop.
    QList<int> rows;
    for (const Case& c : cases) {
        rows.append(rowOfPath(*panel, c.found));
        ASSERT_GE(rows.last(), 0) << c.what;
    }
    // A rename does not create the folder it moves into, so each target folder is made first. The
    // cases then cover a move of the file itself, a new name for its folder, and a move one level
    // deeper.
    ASSERT_TRUE(QDir().mkpath(root + "/c/sub"));
    ASSERT_TRUE(QFile::rename(root + "/a/one.txt", root + "/c/sub/one.txt"));
    ASSERT_TRUE(QDir().rename(root + "/d", root + "/d2"));
    ASSERT_TRUE(QDir().mkpath(root + "/f/inner"));
    ASSERT_TRUE(QFile::rename(root + "/f/three.txt", root + "/f/inner/three.txt"));
    ASSERT_TRUE(QDir().mkpath(root + "/j"));
    ASSERT_TRUE(QFile::rename(root + "/h/four.txt", root + "/j/four.txt"));
    {
        // The braces end the file object's life here, which flushes and closes it. The four added
        // bytes are then on disk, 404 instead of 400, before any item is asked where its file is.
        QFile grown(root + "/j/four.txt");
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write("more");
    }
    QVSVFoundItemsModel* model = panel->resultList()->model();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QVSVFoundItemPtr item = model->itemAtRow(rows.at(i));
        EXPECT_TRUE(waitUntil([&] { return item->path() == cases.at(i).now; }, 5000)) << cases.at(i).what;
        // The displayed path and the reference used by actions are kept separately. Both must name
        // the new place, or a command would go to a path where the file no longer is.
        if (!cases.at(i).now.isEmpty())
            EXPECT_EQ(item->storedRef().path(), cases.at(i).now) << cases.at(i).what << ": actions use the new place";
    }
    // The one unchanged copy of each pair is still where the search saw it.
    EXPECT_EQ(model->itemAtRow(rowOfPath(*panel, root + "/b/one.txt"))->path(), root + "/b/one.txt");
}

// On a stick, a card or a share the inode numbers are the mount's own, and another item's after a
// replug: an item renamed there is not looked for by its number, and is said gone.
TEST_F(ResultWindowPartsTest, OnAStickAnItemRenamedAfterTheSearchIsNotFollowedByItsInodeNumber)
{
    // Declared before the panel, so the volume outlives the window that reads from it. Where the
    // machine does not allow such a mount the test is skipped with the reason and does not fail.
    RefusingVolume volume(QString{}, QStringLiteral("newinodes"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString root = volume.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(testing_support::writeFile(root + "/a/one.txt", QByteArray(100, 'x')));
    ASSERT_TRUE(testing_support::writeFile(root + "/b/one.txt", QByteArray(100, 'x')));
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    const int row = rowOfPath(*panel, root + "/a/one.txt");
    ASSERT_GE(row, 0);
    const QVSVFoundItemPtr item = panel->resultList()->model()->itemAtRow(row);
    ASSERT_TRUE(QFile::rename(root + "/a/one.txt", root + "/a/renamed.txt"));
    // The same rename that is followed in the tests above must end in an empty path here. The
    // stored reference also keeps the path recorded by the search, so an action cannot be led to
    // some other file.
    EXPECT_TRUE(waitUntil([&] { return item->path().isEmpty(); }, 5000)) << item->path().toStdString();
    EXPECT_EQ(item->storedRef().path().toStdString(), QString(root + "/a/one.txt").toStdString())
        << "never the item its number names now";
}

// ---- the toolbar and its search field ----

TEST_F(ResultWindowPartsTest, AClickOnTheTrashOrMovePullDownShowsItsTwoChoicesAndActsOnNothing)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    panel->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    QApplication::setActiveWindow(panel->panel());
    QVSVResultList* list = panel->resultList();
    // The baskets fill after the list is shown, and may redraw it: the selection is made once they are done.
    ASSERT_TRUE(waitUntil([&] { return panel->basketCntrl()->jobDidTerminate() && list->jobDidTerminate(); }, 10000));
    selectRows(*panel, {0});
    for (const int tag : {int(QVSVResultToolbar::kTrashTag), int(QVSVResultToolbar::kMoveTag)}) {
        SCOPED_TRACE(tag);
        QWidget* button = panel->toolbar()->itemView(tag);
        ASSERT_TRUE(button);
        QApplication::setActiveWindow(panel->panel());  // a closed menu may leave no window active offscreen
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 5000)) << "the window is the active one";
        QStringList shown;
        // The menu runs its own loop: it is read and closed from inside it, once it is up.
        QTimer reader;
        // Clicking the button does not return while the menu is open, so the reading is done by a
        // timer that fires inside the menu's loop. It finds nothing until the popup is up, then
        // notes the titles and closes the menu, which lets the click return.
        reader.setInterval(20);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* item : menu->actions())
                    if (!item->isSeparator())
                        shown << item->text();
                reader.stop();
                menu->close();
            }
        });
        reader.start();
        QTest::mouseClick(button, Qt::LeftButton);
        // Stops the timer in case no menu came up. The list of titles is then empty and the next
        // comparison fails, instead of the timer picking up a later menu.
        reader.stop();
        EXPECT_EQ(shown, QStringList({pl::localizedString(QStringLiteral("Selected items...")),
                                      pl::localizedString(QStringLiteral("Content of selected basket..."))}));
        // Gives anything that was queued by the click a moment to run. A sheet opened with a delay
        // would otherwise escape the two checks that follow.
        QTest::qWait(50);
        EXPECT_FALSE(list->moveActions() && list->moveActions()->movePanel()->panel()->isVisible())
            << "the face itself starts nothing";
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    EXPECT_EQ(list->model()->rowCount(), 2);

    // Its first choice takes the selected items to the sheet.
    QWidget* trash = panel->toolbar()->itemView(QVSVResultToolbar::kTrashTag);
    QTimer chooser;
    chooser.setInterval(20);
    QString chosen;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Stopped before the action is triggered, because triggering may open the sheet and
            // process events. The timer could then fire again and act on the menu a second time.
            chooser.stop();
            QAction* first = menu->actions().constFirst();
            // Kept only for the failure message below. A disabled action does nothing when
            // triggered, and the added word would explain why no sheet appeared.
            chosen = first->text() + (first->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            first->trigger();
            menu->close();
        }
    });
    chooser.start();
    // The row is selected again right before the click. One selected row is what the sheet has to
    // count, and its field is compared with "1".
    selectRows(*panel, {0});
    QApplication::setActiveWindow(panel->panel());
    ASSERT_TRUE(waitUntil([&] { return trash->isEnabled(); }, 5000));
    QTest::mouseClick(trash, Qt::LeftButton);
    chooser.stop();
    ASSERT_TRUE(waitUntil([&] { return list->moveActions() && list->moveActions()->movePanel()->panel()->isVisible(); }, 5000))
        << chosen.toStdString() << " refusals " << list->moveActions()->refusals();
    EXPECT_EQ(list->moveActions()->movePanel()->ui()->countFld->text(), QStringLiteral("1"));
    QTest::mouseClick(list->moveActions()->movePanel()->ui()->closeBtn, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(root + "/a/one.txt") && QFileInfo::exists(root + "/b/one.txt"));
}

TEST_F(ResultWindowPartsTest, EveryToolbarItemShowsItsOwnIconOnADesktopWithoutAnIconTheme)
{
    // In force until the test ends. The assertion after it makes sure the theme is really gone,
    // since an icon supplied by the desktop would hide a missing one of the application's own.
    NoIconTheme noTheme;
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("user-trash")));
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultToolbar* toolbar = panel->toolbar();
    QList<QToolButton*> buttons;
    // The ten toolbar buttons of these tags and the search menu's button are checked together. An
    // item that is not a tool button enters the list as null and is caught in the loop before it
    // is used.
    for (const int tag : {QVSVResultToolbar::kLoadBasketTag, QVSVResultToolbar::kHideBasketTag,
                          QVSVResultToolbar::kModifyBasketTag, QVSVResultToolbar::kDeleteBasketTag,
                          QVSVResultToolbar::kBurnTag, QVSVResultToolbar::kMoveTag, QVSVResultToolbar::kTrashTag,
                          QVSVResultToolbar::kExportTag, QVSVResultToolbar::kQuickLookTag, QVSVResultToolbar::kInfoTag})
        buttons.append(qobject_cast<QToolButton*>(toolbar->itemView(tag)));
    buttons.append(panel->panel()->findChild<QToolButton*>(QStringLiteral("searchMenuButton")));
    QList<QImage> drawn;
    for (QToolButton* button : buttons) {
        ASSERT_TRUE(button);
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(NoIconTheme::draws(button->icon(), 24));
        EXPECT_TRUE(NoIconTheme::draws(button->icon(), 48)) << "sharp at 200 %";
        // Each picture is compared with all those drawn before it, so after the loop every pair
        // has been compared. Two items sharing an icon fail at the second of them.
        const QImage image = button->icon().pixmap(24).toImage();
        EXPECT_FALSE(drawn.contains(image)) << "each item has a picture of its own";
        drawn.append(image);
    }
}

TEST_F(ResultWindowPartsTest, TheToolbarFollowsTheActiveWindowAndItsSearchFindsByName)
{
    const QString root = makeTree({{"a/alpha.txt", QByteArray(100, 'x')}, {"b/beta.txt", QByteArray(100, 'x')},
                                   {"c/gamma.txt", QByteArray(50, 'y')}, {"d/delta.txt", QByteArray(50, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultToolbar* toolbar = panel->toolbar();
    EXPECT_EQ(toolbar->toolbarIdentifiers(),
              QStringList({"1", "2", "3", "space", "4", "flexibleSpace", "5", "space", "6", "7", "space", "8",
                           "flexibleSpace", "9", "10", "11"}));
    EXPECT_TRUE(toolbar->itemView(QVSVResultToolbar::kTrashTag)->isEnabled());
    EXPECT_TRUE(toolbar->itemView(QVSVResultToolbar::kBurnTag)->isEnabled());
    EXPECT_TRUE(toolbar->itemView(QVSVResultToolbar::kExportTag)->isEnabled());
    EXPECT_TRUE(toolbar->itemView(QVSVResultToolbar::kQuickLookTag)->isEnabled());
    EXPECT_TRUE(toolbar->itemView(QVSVResultToolbar::kInfoTag)->isEnabled());
    // The items ask the window's delegate, the result window, whether it is active.
    EXPECT_EQ(QVWindowActivityDelegate::delegateForWindow(panel->panel()), panel.get());
    EXPECT_TRUE(panel->windowIsActive());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // The items are updated some time after the active window changes, so both directions are
    // waited for. While another window is active the Trash must be off, and it must come back
    // without a new selection.
    EXPECT_TRUE(waitUntil([&] { return !toolbar->itemView(QVSVResultToolbar::kTrashTag)->isEnabled(); }, 3000));
    EXPECT_FALSE(panel->windowIsActive());
    QApplication::setActiveWindow(panel->panel());
    EXPECT_TRUE(waitUntil([&] { return toolbar->itemView(QVSVResultToolbar::kTrashTag)->isEnabled(); }, 3000));
    EXPECT_TRUE(panel->windowIsActive());

    // "Starts With" from the field's menu is stored and is the one match item checked.
    QMenu* menu = toolbar->toolbarSearchMenu();
    auto item = [&](int tag) {
        for (QAction* entry : menu->actions())
            if (entry->property("tag").toInt() == tag && !entry->isSeparator())
                return entry;
        // The cast gives this return the same type as the one in the loop. A lambda without a
        // stated return type cannot return both a QAction pointer and a bare nullptr.
        return static_cast<QAction*>(nullptr);
    };
    item(2)->trigger();
    // The option is read from the preferences and not from the menu, so this shows that the choice
    // was stored. The check marks are then compared separately: only tag 2 is on.
    const QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, {}).toMap();
    EXPECT_EQ(option.value(result_prefs::searchFoundItemsChoice).toInt(), 2);
    EXPECT_TRUE(item(2)->isChecked());
    EXPECT_FALSE(item(1)->isChecked());
    EXPECT_FALSE(item(4)->isChecked());
    // Tags 100 and 101 choose what Return does, and exactly one of them applies. The placeholder
    // follows the choice, and going back to 100 here is what lets the typed name below select a
    // row.
    item(101)->trigger();
    EXPECT_EQ(toolbar->toolbarSearchField()->placeholderText(), pl::localizedString("Create_Basket"));
    item(100)->trigger();
    EXPECT_EQ(toolbar->toolbarSearchField()->placeholderText(), pl::localizedString("Select_Item"));
    EXPECT_FALSE(item(101)->isChecked());

    // Typed in the field, a name selects its row alone and gives the list the focus.
    QLineEdit* field = toolbar->toolbarSearchField();
    field->setFocus();
    // "Starts With" is still chosen from above, and "gam" begins only one of the four names. The
    // selection is read directly after Return, with no wait in between.
    QTest::keyClicks(field, "gam");
    QTest::keyClick(field, Qt::Key_Return);
    const QVSVFoundItemList selected = panel->outlets().list->selectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->name(), QStringLiteral("gamma.txt"));
    EXPECT_TRUE(panel->outlets().list->hasFocus());
}

// Names stand on disk composed or decomposed, and a person types either: every match mode finds them
// whatever the form on each side, both to select an item and to collect a basket.
TEST_F(ResultWindowPartsTest, TheToolbarSearchFindsAccentedNamesWhateverTheirForm)
{
    // The composed form holds the accented letter as one character, the decomposed form as a plain
    // e followed by the combining accent U+0301. The two names differ in their second word too, so
    // the test can tell which of them was found.
    const QString composed = QStringLiteral("caf\u00e9 menu.txt");
    const QString decomposed = QStringLiteral("cafe\u0301 plat.txt");
    const QString root = makeTree({{"a/" + composed, QByteArray(100, 'x')}, {"b/" + composed, QByteArray(100, 'x')},
                                   {"c/" + decomposed, QByteArray(200, 'y')}, {"d/" + decomposed, QByteArray(200, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    ASSERT_EQ(panel->resultList()->model()->rowCount(), 4);
    auto& baskets = *static_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(waitUntil([&] { return !baskets.isWorking(); }, 60000));
    QVSVResultToolbar* toolbar = panel->toolbar();
    auto choose = [&](int tag) {
        for (QAction* entry : toolbar->toolbarSearchMenu()->actions())
            if (entry->property("tag").toInt() == tag && !entry->isSeparator())
                entry->trigger();
    };
    QLineEdit* field = toolbar->toolbarSearchField();
    // Empties the field, types the text and presses Return. The assertion in the middle checks
    // that the field took every character unchanged, so a decomposed accent really reaches the
    // search as two characters.
    auto search = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // One key a character, a combining accent included, as a keyboard layout with dead keys sends them.
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        ASSERT_EQ(field->text(), text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    const QString typedComposed = QStringLiteral("caf\u00e9");
    const QString typedDecomposed = QStringLiteral("cafe\u0301");
    // The modes differ in how much of the name must match. The typed word alone is contained in
    // both names and starts both, but as a whole string it matches neither, as the rest of the
    // name is missing. The upper-case text followed by M fits only the menu file, since the other
    // name goes on with a p.
    const struct {
        int choice;  // 1 contains, 2 starts with, 4 whole string
        QString typed;
        QStringList found;  // the names matched
    } cases[] = {
        {1, typedComposed, {composed, decomposed}},
        {1, typedDecomposed, {composed, decomposed}},
        {1, QStringLiteral("\u00c9 M"), {composed}},  // upper case, composed
        {2, typedComposed, {composed, decomposed}},
        {2, typedDecomposed, {composed, decomposed}},
        {2, QStringLiteral("menu"), {}},
        {4, QStringLiteral("cafe\u0301 menu.txt"), {composed}},
        {4, QStringLiteral("caf\u00e9 plat.txt"), {decomposed}},
        {4, typedComposed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + " " + c.typed.toStdString());
        choose(c.choice);
        choose(100);  // Select Item
        baskets.selectBasketAtIndex(0);  // every item found; a basket made below is shown in its place
        settleResultPanel(*panel);
        panel->outlets().list->clearSelection();
        search(c.typed);
        const QVSVFoundItemList selected = panel->outlets().list->selectedRows();
        // Where nothing matches, the selection stays empty and the info field says so. The basket
        // half of the pass is skipped for these cases.
        if (c.found.isEmpty()) {
            EXPECT_TRUE(selected.empty());
            EXPECT_EQ(panel->outlets().infoFld->text(), pl::localizedString("noItemsFound"));
            continue;
        }
        // Selecting goes to one item even when several match. For a text that fits both names any
        // of the listed ones is accepted, because the order of the rows is not the subject here.
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_TRUE(c.found.contains(selected.front()->name())) << selected.front()->name().toStdString();

        choose(101);  // Create Search Basket
        // The count before the search is also the index of the basket that the search adds at the
        // end.
        const int before = baskets.basketsCount();
        search(c.typed);
        ASSERT_TRUE(waitUntil([&] { return baskets.basketsCount() == before + 1; }));
        settleResultPanel(*panel);
        const std::shared_ptr<QVSVBasketController> made = baskets.basketAtIndex(before);
        ASSERT_TRUE(made);
        // Each name lies in two folders, so a basket collects two items for every name matched:
        // four for a text that fits both forms, two for one that fits a single file.
        EXPECT_EQ(made->totals().values().count, 2 * int(c.found.size()));
    }
}

// ---- the empty-folders report ----

TEST_F(ResultWindowPartsTest, FoldersLeftEmptyGoToTheSearchWindowHandler)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QWidget* from = nullptr;
    QVariantMap info;
    QVSVResultList::setEmptyFoldersHandler([&](QWidget* window, const QVariantMap& userInfo) {
        from = window;
        info = userInfo;
    });
    // The report is passed on as it is: the handler must receive the same map, key for key, that
    // was posted here.
    const QVariantMap report{{"emptiesPath", QStringList{root + "/a"}}, {"neastedEmptied", true}};
    pl::NotificationCenter::defaultCenter().post(
        "startFindEmptyFolders", QVariant::fromValue<qulonglong>(panel->resultList()->foundItemsCntrl()->handle()), report);
    // The notification names the list by the handle of its items, and the handler is called within
    // the post. The window it receives is the one that shows that list.
    EXPECT_EQ(from, panel->panel());
    EXPECT_EQ(info, report);
}

// ---- a selected row's label dots ----

namespace {
// The most saturated pixel of an image: what a label's dot is told by.
QColor mostSaturated(const QImage& image)
{
    // White has no saturation, so any coloured pixel beats it and an image without colour returns
    // white. The score multiplies saturation by brightness: a full red scores 255 x 255 = 65025, a
    // dark one of brightness 60 only 15300. Pixels with an alpha of 200 or less are left out,
    // which drops the blended rim of a dot.
    QColor best(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && pixel.hsvSaturation() * pixel.value() > best.hsvSaturation() * best.value())
                best = pixel;
        }
    return best;
}

// How many pixels of a rectangle have (nearly) the colour.
int pixelsOfColour(const QImage& image, const QRect& rect, const QColor& colour)
{
    // The distance is the sum of the differences in red, green and blue. Against 255, 140, 0 the
    // pixel 250, 130, 20 is 5 + 10 + 20 = 35 away and still counts, while 40 does not. Both ends
    // of the rectangle are included.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) + std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}
}  // namespace

TEST_F(ResultWindowPartsTest, ASelectedRowDrawsItsLabelDotInTheLabelsOwnColour)
{
    // Two locations: their items are labelled orange and red.
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    // The window is set up here and not by showSearch because that function searches one location,
    // and the colour under test comes from searching two. The order of the steps is the same as
    // there.
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root + "/a"), testing_support::folderLocation(root + "/b")},
                                    progress, window);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    panel->panel()->resize(1300, 640);
    panel->panel()->show();
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 2; }));
    panel->setShowWindowTerminated(true);
    QVSVFoundListView* view = panel->outlets().list;
    QVSVFoundItemsModel* model = panel->resultList()->model();
    const int label = model->columnOf("SorvaneLabel");
    ASSERT_GE(label, 0);
    const QIcon dot = model->index(0, label).data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(dot.isNull()) << "the found item shows its location's label";
    // The expected colour is taken from the icon that the model hands out, not written as a
    // constant. The test thus holds for whatever colour the label has, provided it is a real
    // colour, which the next line checks.
    const QColor labelColour = mostSaturated(dot.pixmap(QSize(12, 12)).toImage());
    ASSERT_GT(labelColour.hsvSaturation(), 100);
    // A selected row is painted differently in an active and an inactive window. The dot has to
    // keep its colour against both backgrounds, so the same row is drawn and measured twice.
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active window" : "inactive window");
        QApplication::setActiveWindow(active ? panel->panel() : nullptr);
        selectRows(*panel, {0});
        ASSERT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));
        QCoreApplication::processEvents();
        const QImage drawn = view->viewport()->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        const QRect cell = view->visualRect(model->index(0, label));
        // The grabbed image is in device pixels and the cell in logical ones. At a ratio of 2 a
        // cell from 10 to 29 becomes 20 to 59, the last pixel included. The least number of
        // matching pixels grows with the area in the same way, from 6 to 24.
        const QRect pixels(QPoint(int(cell.left() * ratio), int(cell.top() * ratio)),
                           QPoint(int((cell.right() + 1) * ratio) - 1, int((cell.bottom() + 1) * ratio) - 1));
        // The dot's own colour, as an unselected row draws it, over a good part of the dot.
        EXPECT_GE(pixelsOfColour(drawn, pixels, labelColour), int(6 * ratio * ratio)) << labelColour.name().toStdString();
    }
}

// ---- the columns and the drawer share the window's width ----

TEST_F(ResultWindowPartsTest, TheColumnsTakeTheRoomAWideWindowLeavesAndTheDrawerGivesWayInASmallOne)
{
    // The long folder names make a path wider than the column's default width. Without that the
    // column would have nothing to gain from a wider window.
    const QString folders = QStringLiteral("/first folder of many/second folder of many/third folder/one.txt");
    const QString root = makeTree({{"a" + folders, QByteArray(100, 'x')}, {"b" + folders, QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = panel->resultList();
    QVSVFoundListView* view = panel->outlets().list;
    QHeaderView* header = view->header();
    // No Type column, which no Linux file fills; the chooser still offers it. Path is ticked there.
    EXPECT_FALSE(list->model()->columnIdentifiers().contains("Type"));
    // Ticking "Path" gives the window a column that can use extra room. While the chooser is open
    // the test also sees that "Type" is offered there, enabled but not ticked.
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    QVSVColumnsPanel* chooser = list->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    ASSERT_TRUE(chooser->cell("Type"));
    EXPECT_TRUE(chooser->cell("Type")->isEnabled());
    EXPECT_FALSE(chooser->cell("Type")->isChecked());
    QTest::mouseClick(chooser->cell("Path"), Qt::LeftButton, {}, QPoint(6, chooser->cell("Path")->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    const int path = list->model()->columnOf("Path");
    ASSERT_GE(path, 0);
    const int pathWidth = header->sectionSize(path);
    // The width that the column's content would need to be shown whole. It must exceed the present
    // width, otherwise the growth checked below would prove nothing.
    const int pathWants = view->contentWidthOfColumn(path);
    ASSERT_GT(pathWants, pathWidth) << "the fixture's paths are longer than the column";
    // Read after the chooser has stored its columns and before the window grows. Any difference
    // found later can then come only from the resize.
    const QVariantList storedBefore = result_prefs::value(result_prefs::listViewSessions, {}).toMap().value("1000").toList();

    // Maximised: the room the columns leave goes to the path, which is then shown whole.
    panel->panel()->resize(2600, 700);
    // Once the window's layout has come to rest: the drawer takes its room after the list grew.
    EXPECT_TRUE(waitUntil([&] { return header->sectionSize(path) > pathWidth && header->length() == view->viewport()->width(); }))
        << header->length() << " in " << view->viewport()->width();
    EXPECT_GE(header->sectionSize(path), pathWants);
    // Those widths are the window's, not the user's: the session keeps what the user set.
    EXPECT_EQ(result_prefs::value(result_prefs::listViewSessions, {}).toMap().value("1000").toList(), storedBefore);

    // In a window of 1024 the drawer opens at most a fifth of it wide, beside its least width.
    panel->panel()->resize(1024, 700);
    QVSVResultDrawer* drawer = panel->drawer();
    // The action toggles the drawer, which is open at this point. Closing it and opening it again
    // makes it take its width anew for the smaller window instead of keeping the one it had in the
    // wide window.
    drawer->toolBarInfoAction();
    ASSERT_TRUE(waitUntil([&] { return !drawer->isOpen(); }));
    drawer->toolBarInfoAction();
    ASSERT_TRUE(waitUntil([&] { return drawer->drawerState() == QVSVResultDrawer::DrawerState::Open; }));
    // The drawer's side is the last widget of the main splitter. If the splitter is 1024 wide, a
    // fifth is 204, more than the least width of 200, and with two pixels of tolerance the side
    // may be at most 206 wide.
    QWidget* side = panel->outlets().mainSplitter->widget(panel->outlets().mainSplitter->count() - 1);
    EXPECT_LE(side->width(), std::max(200, panel->outlets().mainSplitter->width() / 5) + 2);
    EXPECT_LT(side->width(), panel->outlets().listArea->width());
}

}  // namespace
