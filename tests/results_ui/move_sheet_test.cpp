// The Trash and Move sheets of a real result window, as a user meets them: ticking an option does not
// widen the sheet nor move its buttons under the pointer, and Return does the same thing however the
// sheet was opened (the Delete key, the toolbar's menu) and wherever the focus is.
#include "actions/QVSVFoundItemMoves.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "search_window/QVSVSearchRoad.h"
#include "tests/results/move_sheet_fixture.h"
#include "tests/results/results_support.h"
#include "ui_MoveOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

class MoveSheetTest : public MoveSheetWindowTest {
protected:
    // Two groups of identical files from a real duplicates search over files, in a shown window.
    void SetUp() override
    {
        // Groups large enough that trashing the first row three times never takes a group's last copy,
        // whichever group the search lists first.
        std::map<QString, QByteArray> files;
        for (const char* folder : {"a", "b", "c", "d"}) {
            files[QString::fromLatin1(folder) + QStringLiteral("/one.txt")] = QByteArray(100, 'x');
            files[QString::fromLatin1(folder) + QStringLiteral("/two.bin")] = QByteArray(200, 'y');
        }
        root = makeTree(files);
        ASSERT_NO_FATAL_FAILURE(showWithMoveSheet(runDuplicatesSearch(root), 8));
    }

    void selectFirstRow()
    {
        QVSVFoundListView* view = list->list();
        QApplication::setActiveWindow(panel->panel());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel->panel(); }, 2000));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(0, 0)).center());
        ASSERT_EQ(view->selectedRows().size(), 1u);
    }

    // The sheet's size and its buttons' places in it.
    struct Frame {
        QSize sheet;
        QRect continueButton, cancelButton;
        bool operator==(const Frame&) const = default;
    };
    Frame frame() const
    {
        QCoreApplication::processEvents();
        QDialog* dialog = sheet()->panel();
        const auto place = [dialog](QWidget* button) { return QRect(button->mapTo(dialog, QPoint()), button->size()); };
        return {dialog->size(), place(ui().continueBtn), place(ui().closeBtn)};
    }
};

}  // namespace

static void PrintTo(const QRect& r, std::ostream* os) { *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height(); }

TEST_F(MoveSheetTest, TickingTheLinksKeepsTheSheetsSizeAndItsButtonsInPlace)
{
    QTemporaryDir destination;
    ASSERT_TRUE(destination.isValid());
    for (const bool trash : {true, false}) {
        SCOPED_TRACE(trash ? "Trash" : "Move");
        selectFirstRow();
        if (trash)
            QTest::keyClick(list->list(), Qt::Key_Delete);
        else
            ASSERT_TRUE(actions->moveItems(moveItemsFromFoundItems(list->list()->selectedRows()), QStringLiteral("Move"),
                                           destination.path()));
        ASSERT_TRUE(sheetIsUp());
        ASSERT_TRUE(ui().createAliasCheck->isVisible()) << "a duplicates search over files offers the links";
        ASSERT_FALSE(ui().createAliasCheck->isChecked());
        const Frame before = frame();

        QTest::mouseClick(ui().createAliasCheck, Qt::LeftButton);
        ASSERT_TRUE(ui().createAliasCheck->isChecked());
        EXPECT_TRUE(ui().settingsAliasBtn->isVisible()) << "the masters can be chosen";
        const Frame ticked = frame();
        EXPECT_EQ(ticked.sheet, before.sheet);
        EXPECT_EQ(ticked.continueButton, before.continueButton);
        EXPECT_EQ(ticked.cancelButton, before.cancelButton);

        QTest::mouseClick(ui().createAliasCheck, Qt::LeftButton);  // and off again
        EXPECT_EQ(frame(), before);
        // Every label and box still shows its whole text in the kept size.
        for (QWidget* box : {static_cast<QWidget*>(ui().createAliasCheck), static_cast<QWidget*>(ui().settingsAliasBtn)})
            EXPECT_GE(box->width(), box->minimumSizeHint().width()) << box->objectName().toStdString();

        QTest::mouseClick(ui().closeBtn, Qt::LeftButton);
        ASSERT_FALSE(sheet()->panel()->isVisible());
    }
}

// Where one item goes the sheet names it, its folder below, so that a row selected by a stray click is seen;
// several are counted as before.
TEST_F(MoveSheetTest, TheTrashSheetNamesTheOneItemThatGoesAndItsFolder)
{
    selectFirstRow();
    const QString path = list->model()->itemAtRow(0)->nativePath();
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_TRUE(sheetIsUp());
    EXPECT_EQ(ui().countFld->text(), QStringLiteral("1"));
    ASSERT_TRUE(ui().singleItemFld->isVisible());
    const QStringList lines = ui().singleItemFld->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QFileInfo(path).fileName());
    // A deep folder (the test's temporary folder may be one) keeps its two ends around an ellipsis.
    const QString folder = QFileInfo(path).path();
    const qsizetype ellipsis = lines.at(1).indexOf(QChar(0x2026));
    if (ellipsis < 0) {
        EXPECT_EQ(lines.at(1), folder);
    } else {
        EXPECT_TRUE(folder.startsWith(lines.at(1).left(ellipsis)) && folder.endsWith(lines.at(1).mid(ellipsis + 1)))
            << lines.at(1).toStdString();
        EXPECT_GE(ellipsis, 4) << "the folder keeps its start";
    }
    EXPECT_GE(ui().singleItemFld->width(), ui().singleItemFld->sizeHint().width()) << "shown whole";
    // The flagged subset holds none of them: nothing is named.
    QTest::mouseClick(ui().flaggedCell, Qt::LeftButton);
    EXPECT_EQ(ui().countFld->text(), QStringLiteral("0"));
    EXPECT_FALSE(ui().singleItemFld->isVisible());
    QTest::mouseClick(ui().closeBtn, Qt::LeftButton);
    ASSERT_FALSE(sheet()->panel()->isVisible());

    // Two rows: counted, not named.
    QVSVFoundListView* view = list->list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(list->model()->index(1, 0)).center());
    ASSERT_EQ(view->selectedRows().size(), 2u);
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_TRUE(sheetIsUp());
    QTest::mouseClick(ui().allCell, Qt::LeftButton);  // the sheet keeps the subset last chosen
    EXPECT_EQ(ui().countFld->text(), QStringLiteral("2"));
    EXPECT_FALSE(ui().singleItemFld->isVisible());
    QTest::mouseClick(ui().closeBtn, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(MoveSheetTest, ReturnContinuesWhateverOpenedTheSheetAndWhereverTheFocusIs)
{
    QToolButton* trashButton = panel->panel()->findChild<QToolButton*>(QStringLiteral("toolbarItem%1").arg(QVSVResultToolbar::kTrashTag));
    ASSERT_TRUE(trashButton && trashButton->menu());
    QAction* trashSelection = nullptr;
    for (QAction* item : trashButton->menu()->actions())
        if (item->property("tag").toInt() == 6)
            trashSelection = item;
    ASSERT_TRUE(trashSelection);

    struct Opening {
        const char* name;
        std::function<void()> open;
    };
    const Opening openings[] = {
        {"Delete key", [&] { QTest::keyClick(list->list(), Qt::Key_Delete); }},
        {"toolbar menu", [&] {
             emit trashButton->menu()->aboutToShow();
             ASSERT_TRUE(trashSelection->isEnabled());
             trashSelection->trigger();
         }},
        {"Delete key again", [&] { QTest::keyClick(list->list(), Qt::Key_Delete); }},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        // The list takes a new command once the last one's removal is done.
        ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }, 10000));
        selectFirstRow();
        opening.open();
        ASSERT_TRUE(sheetIsUp());
        QDialog* dialog = sheet()->panel();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 2000));
        EXPECT_EQ(QApplication::focusWidget(), ui().allCell) << "the same start whatever opened it";
        EXPECT_TRUE(ui().continueBtn->isDefault());
        EXPECT_FALSE(ui().closeBtn->isDefault());
        // Tab round the sheet: whichever control has the focus, Continue stays the one default button.
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
            EXPECT_TRUE(ui().continueBtn->isDefault()) << "focus on " << QApplication::focusWidget()->objectName().toStdString();
            EXPECT_FALSE(ui().closeBtn->isDefault()) << "focus on " << QApplication::focusWidget()->objectName().toStdString();
        }
        // Cancel focused: Return still continues (Space would press Cancel).
        ui().closeBtn->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(ui().closeBtn->hasFocus());
        const int rowsBefore = list->model()->rowCount();
        QSignalSpy answers(sheet(), &QVSVMovePanel::continueToMove);
        QTest::keyClick(ui().closeBtn, Qt::Key_Return);
        ASSERT_EQ(answers.size(), 1);
        const QVariantMap answer = answers.at(0).at(0).toMap();
        EXPECT_FALSE(answer.contains(move_options_keys::cancel));
        EXPECT_TRUE(answer.value(move_options_keys::isTrash).toBool());
        // The trashed file leaves the list; the next opening takes one of the rows left.
        ASSERT_TRUE(waitUntil([&] { return !actions->isBusy() && list->model()->rowCount() < rowsBefore; }, 10000))
            << "busy " << actions->isBusy() << " rows " << list->model()->rowCount() << " of " << rowsBefore << " "
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "");
    }
}
