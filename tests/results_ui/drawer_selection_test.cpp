// What the drawer and the status line say once the list's selection empties under them (another basket,
// a search basket, a new smart basket, a removal), and the status line of a group only part of which is
// in the basket shown.
#include "actions/ui/QVSVResultListActions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/folder_panels.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "ui_ResultPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace results_testing;

namespace {

// Baskets of a search of two folders: all items, one per folder, then the two default smart baskets.
constexpr int kFirstFolderBasket = 1;
constexpr int kSecondFolderBasket = 2;
// One basket of all items, one for each of the two folders and two smart baskets take the indices
// 0 to 4. A basket made during a test therefore gets index 5, the same number as this count.
constexpr int kBasketsAtStart = 5;

// Opens a finished search of two scratch folders in a real window for each test. The helpers send
// mouse clicks as a user would and then check what the drawer and the status line show. The
// members are public because the emptying steps below are lambdas outside the class that work on
// the fixture by reference.
class DrawerSelectionTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The window's choices (the search menu's, the saved baskets) live in preferences of the test's own.
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.drawer-selection-test")}, nullptr);
        // Only a bare pointer is handed over and the fixture stays the owner, so TearDown has to
        // clear the global before the member is destroyed.
        SetGlobalPrefs(prefs.get());
        QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<AnsweringAlerts>());
        // "pair.txt" has one copy in each folder; "c.bin" and "d.bin", both in the second, are a pair.
        first = makeTree({{"pair.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        // The lengths give each group a total of its own, which the status line test relies on: 2
        // x 100 = 200 bytes for "pair.txt", 2 x 200 = 400 for "c.bin" and "d.bin".
        second = makeTree({{"pair.txt", QByteArray(100, 'x')}, {"c.bin", QByteArray(200, 'y')},
                           {"d.bin", QByteArray(200, 'y')}});
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(),
                                        {testing_support::folderLocation(first), testing_support::folderLocation(second)},
                                        progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        // The engine is moved into the panel here, so "run" no longer holds it after this call.
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1300, 640);
        panel->panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        // The count alone is not enough: the column must also have stopped working, or a test
        // could click into baskets that are still being filled.
        ASSERT_TRUE(waitUntil([&] { return column().basketsCount() == kBasketsAtStart && !column().isWorking(); }, 60000));
        settleResultPanel(*panel);
        panel->setShowWindowTerminated(true);
        ASSERT_TRUE(drawer()->isOpen());
    }
    void TearDown() override
    {
        // The panel goes first, while the preferences and the alert presenter it was built with
        // are still installed. GoogleTest also calls TearDown after a fatal failure in SetUp, when
        // the panel may not have been made; resetting an empty pointer does nothing.
        panel.reset();
        // Only the smart basket case installs an editor, but clearing it after every test keeps it
        // from carrying over into the next one.
        smart_basket_editor::setFactory(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }

    QVSVBasketCntrl& column() const { return *static_cast<QVSVBasketCntrl*>(panel->basketCntrl()); }
    QVSVResultList& list() const { return *panel->resultList(); }
    QVSVResultDrawer* drawer() const { return panel->drawer(); }
    QString statusLine() const { return panel->outlets().itemsInfoFld->text(); }

    // The user's click on a basket's title row.
    void clickBasket(int index)
    {
        QListWidget* baskets = column().basketList();
        // The title row is the widget set on the list item, not the item itself. A row without
        // such a widget gives null and stops the helper at the assertion below.
        auto* row = qobject_cast<QVSVBasketSuperview*>(baskets->itemWidget(baskets->item(index)));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->hilightRect().center());
        settleResultPanel(*panel);
        // A failed ASSERT leaves only this helper, and the calling test runs on, so later failures
        // in the same test may merely follow from this one.
        ASSERT_EQ(column().currSelected(), index);
    }
    // The user's click on the row of the item at that path.
    void clickItem(const QString& nativePath)
    {
        QVSVFoundListView* view = list().list();
        QVSVFoundItemsModel* model = list().model();
        int row = 0;
        // When no row has the path, the loop ends with row equal to rowCount(), which the next
        // assertion catches before the row is used for an index.
        while (row < model->rowCount() && model->itemAtRow(row)->nativePath() != nativePath)
            ++row;
        ASSERT_LT(row, model->rowCount()) << nativePath.toStdString();
        const QModelIndex name = model->index(row, model->columnOf(QStringLiteral("Name")));
        // A row scrolled out of sight has a rectangle outside the viewport, and a click at its
        // centre would miss it.
        view->scrollTo(name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
        // Confirms that the click selected this item and nothing else, since the drawer and status
        // line checks that follow describe a single item.
        ASSERT_EQ(view->selectedRows().size(), 1u);
        ASSERT_EQ(view->selectedRows().front()->nativePath(), nativePath);
    }
    // The drawer describes that item.
    void expectDrawerShows(const QString& nativePath)
    {
        ASSERT_EQ(drawer()->currItems().size(), 1u);
        EXPECT_EQ(drawer()->currItems().front()->nativePath(), nativePath);
        EXPECT_FALSE(drawer()->isEmptyView());
        EXPECT_EQ(drawer()->nameFld->text(), QFileInfo(nativePath).fileName());
    }
    // The drawer says that nothing is selected, and shows nothing of an item.
    void expectEmptyDrawer(const std::string& when)
    {
        EXPECT_TRUE(drawer()->currItems().empty()) << when;
        EXPECT_TRUE(drawer()->isEmptyView()) << when;
        // isVisibleTo asks whether the view would show if the panel did, so the answer depends on
        // the drawer's own hiding and showing and not on the state of the window on screen.
        EXPECT_TRUE(drawer()->emptyView->isVisibleTo(panel->panel())) << when;
        EXPECT_EQ(drawer()->infoDescrFld->text(), pl::localizedString(QVSVResultDrawer::kEmptySelectionKey)) << when;
        const QString unknown = pl::localizedString(QStringLiteral("unknown"));
        // The fields are read as well as the empty view, so that text left over from the former
        // item is caught even if the empty view covers it.
        EXPECT_EQ(drawer()->nameFld->text(), unknown) << when;
        EXPECT_EQ(drawer()->sizeFld->text(), unknown) << when;
    }

    std::unique_ptr<QVSVPreferences> prefs;
    QString first, second;
    std::unique_ptr<QVSVResultPanel> panel;
};

// One way to empty the selection. The name appears in failure messages and, stripped to letters
// and digits, becomes part of the test's name, so names must still differ after the stripping.
struct EmptyingCase {
    const char* name;
    std::function<void(DrawerSelectionTest&)> empty;  // what empties the selection
};
// GoogleTest finds this by argument-dependent lookup and prints the name for the parameter instead
// of its raw bytes.
void PrintTo(const EmptyingCase& c, std::ostream* out) { *out << c.name; }

class SelectionEmptied : public DrawerSelectionTest, public ::testing::WithParamInterface<EmptyingCase> {};

}  // namespace

// Whatever empties the selection, the drawer says so and the status line counts the list shown: the item
// it showed before is never described any more.
TEST_P(SelectionEmptied, TheDrawerShowsItsEmptyStateAndTheStatusLineTheListAlone)
{
    const QString shown = first + "/pair.txt";
    // The item is selected and described first, so the empty state checked later must come from a
    // change and cannot simply be how the window started.
    clickItem(shown);
    expectDrawerShows(shown);
    ASSERT_TRUE(statusLine().startsWith(QStringLiteral("Group of"))) << statusLine().toStdString();

    // An ASSERT that fails inside the step returns from its lambda only; the checks below still
    // run.
    GetParam().empty(*this);
    settleResultPanel(*panel);
    ASSERT_TRUE(list().list()->selectedRows().empty());
    expectEmptyDrawer(GetParam().name);
    const QString items = FillPlaceholders(pl::localizedString(QStringLiteral("Items_in_list")),
                                           {QString::number(list().model()->rowCount())});
    // The whole line is compared, not just its end, so a group description left in front of the
    // item count fails the test.
    EXPECT_EQ(statusLine(), items) << GetParam().name;
}

// Each case runs on a fresh fixture, which matters because some add baskets or move files. The
// first folder's basket also holds the selected item, yet switching to it must clear the selection
// just as a basket without the item does.
INSTANTIATE_TEST_SUITE_P(
    AfterEachRoad, SelectionEmptied,
    ::testing::Values(
        EmptyingCase{"another basket clicked, without the item",
                     [](DrawerSelectionTest& t) { t.clickBasket(kSecondFolderBasket); }},
        EmptyingCase{"another basket clicked, with the item",
                     [](DrawerSelectionTest& t) { t.clickBasket(kFirstFolderBasket); }},
        EmptyingCase{"a name search that makes a basket without the item",
                     [](DrawerSelectionTest& t) {
                         QVSVResultToolbar* toolbar = t.panel->toolbar();
                         // The search menu's choice that the found items go into a basket of their own.
                         bool chosen = false;
                         // The entry is looked up by its tag, so its title and position do not
                         // matter. The flag makes the case fail here if no entry carries the tag.
                         for (QAction* item : toolbar->toolbarSearchMenu()->actions())
                             if (item->property("tag").toInt() == 101) {
                                 item->trigger();
                                 chosen = true;
                             }
                         ASSERT_TRUE(chosen);
                         QLineEdit* field = toolbar->toolbarSearchField();
                         field->setFocus();
                         // The text occurs in "c.bin" and "d.bin" but not in "pair.txt", so the
                         // basket made by the search lacks the item that was selected.
                         QTest::keyClicks(field, QStringLiteral(".bin"));
                         QTest::keyClick(field, Qt::Key_Return);
                     }},
        EmptyingCase{"a smart basket of the second folder made in the editor, which then closes",
                     [](DrawerSelectionTest& t) {
                         // The editor has to be installed before the action below asks for one.
                         installSmartBasketEditor();
                         t.column().basketAction(-2);  // File > New Smart Basket
                         QVSVSBPanel* sheet = nullptr;
                         // The action gives back no pointer to the editor, so it is picked out of
                         // the application's top-level windows; hidden editors are passed over.
                         for (QWidget* shown : QApplication::topLevelWidgets())
                             if (auto* editor = qobject_cast<QVSVSBPanel*>(shown); editor && editor->isVisible())
                                 sheet = editor;
                         ASSERT_TRUE(sheet);
                         sheet->findChild<QCheckBox*>(QStringLiteral("itemLocCheck"))->setChecked(true);
                         QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("itemLocFld")), t.second);
                         auto* add = sheet->findChild<QPushButton*>(QStringLiteral("itemLocPlusBtn"));
                         // The button is waited for because a click on a disabled button does
                         // nothing, and the basket would then be created without the folder
                         // condition.
                         ASSERT_TRUE(QTest::qWaitFor([&] { return add->isEnabled(); }, 10000));
                         QTest::mouseClick(add, Qt::LeftButton);
                         QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("createBtn")), Qt::LeftButton);
                         EXPECT_FALSE(sheet->isVisible());
                         ASSERT_TRUE(waitUntil([&] { return t.column().basketsCount() == kBasketsAtStart + 1; }));
                         settleResultPanel(*t.panel);
                         // Indices start at 0, so with five baskets before, the sixth has index 5.
                         EXPECT_EQ(t.column().currSelected(), kBasketsAtStart) << "the new basket is shown";
                     }},
        EmptyingCase{"the item moved to the Trash",
                     [](DrawerSelectionTest& t) {
                         QVSVResultListActions* actions = t.list().moveActions();
                         // No question handler is left in place; the test gives the answer itself
                         // through continueToMove.
                         actions->setQuestions(nullptr);
                         ASSERT_TRUE(t.list().trashSelection());
                         actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
                         // The file leaves before the job ends: its row goes only once the job's end is heard.
                         ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }));
                         ASSERT_FALSE(QFileInfo::exists(t.first + "/pair.txt"));
                     }},
        EmptyingCase{"the item moved to a folder, then put back by Undo",
                     [](DrawerSelectionTest& t) {
                         testing_support::FolderPanelAnswer folder(testing_support::makeScratchFolder(QStringLiteral("moved")));
                         QVSVResultListActions* actions = t.list().moveActions();
                         actions->setQuestions(nullptr);
                         ASSERT_TRUE(t.list().moveSelection());
                         ASSERT_TRUE(folder.answered()) << "the folder was asked in the panel";
                         actions->continueToMove({{QStringLiteral("isTrash"), false}, {QStringLiteral("option"), 0}});
                         // Undo becoming available is taken as the sign that the move has ended.
                         ASSERT_TRUE(waitUntil([&] { return actions->undoAction()->isEnabled(); }));
                         settleResultPanel(*t.panel);
                         // Checked here as well, because the test body looks at the drawer only
                         // after the undo, when the file is back and the selection must still be
                         // empty.
                         t.expectEmptyDrawer("after the move");
                         actions->undoAction()->trigger();
                         ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(t.first + "/pair.txt"); }));
                     }}),
    [](const auto& info) {
        std::string name;
        // Test names may not contain spaces or punctuation: "the item moved to the Trash" becomes
        // "theitemmovedtotheTrash". The cast is needed because isalnum is undefined for negative
        // char values.
        for (const char c : std::string(info.param.name))
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

// The line under the list names the selected item's group by its size and, when the basket shown holds
// only part of it, by how many of it are there; a group the basket holds whole reads as in all items.
TEST_F(DrawerSelectionTest, TheStatusLineGivesTheGroupsSizeAndHowManyOfItTheBasketHolds)
{
    // The values are the group's size, its total bytes and the number of its items in the basket.
    // Each folder holds one of the two copies of "pair.txt", so the same text fits both folder
    // baskets.
    const QString groupInBasket = FillPlaceholders(pl::localizedString(QStringLiteral("Group_Info_In_Basket")),
                                                   {QStringLiteral("2"), result_prefs::formattedSize(200),
                                                    QStringLiteral("1")});
    struct Case {
        int basket;
        QString item;
        QString group;  // what the line begins with
    };
    const Case cases[] = {
        {0, first + "/pair.txt",
         FillPlaceholders(pl::localizedString(QStringLiteral("Group_Info")), {"2", result_prefs::formattedSize(200)})},
        {kSecondFolderBasket, second + "/pair.txt", groupInBasket},
        {kFirstFolderBasket, first + "/pair.txt", groupInBasket},
        {kSecondFolderBasket, second + "/c.bin",
         FillPlaceholders(pl::localizedString(QStringLiteral("Group_Info")), {"2", result_prefs::formattedSize(400)})},
    };
    for (const Case& c : cases) {
        // The cases use baskets 0, 2, 1 and 2 in turn, so each after the first has to switch; the
        // click is left out when the wanted basket is already shown.
        if (column().currSelected() != c.basket)
            clickBasket(c.basket);
        clickItem(c.item);
        const QString line = statusLine();
        // The separator is part of the comparison, so a whole group's text followed by a basket
        // count would not pass as the plain form.
        EXPECT_TRUE(line.startsWith(c.group + QStringLiteral(" - "))) << line.toStdString() << " / "
                                                                       << c.group.toStdString();
        EXPECT_TRUE(line.endsWith(FillPlaceholders(pl::localizedString(QStringLiteral("Items_in_list")),
                                                   {QString::number(list().model()->rowCount())})))
            << line.toStdString();
    }
}
