// A result window's road to the Trash when the job has to ask: the last-member question in front of the
// progress sheet, answered by the mouse and by the keyboard through the window system (where a modal
// window that blocks it would swallow the input), Stop while a question waits, and a window that goes
// while its list's workers wait on the main thread.
#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "results/QVSVFolderSizeJob.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "search_window/QVSVSearchRoad.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/held_package_walks.h"
#include "tests/results/results_support.h"
#include "ui_MoveOptions.h"
#include "ui_ResultPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Runs Trash jobs from a real result window and checks both the files on disk and the rows left in
// the list. Six of the tests build the window with showTwoPairs, which fills root, panel, list and
// actions; the two package tests build their own from a search by name. A job that asks is caught
// with waitForQuestion and answered by a click or a key, and the test then waits for isBusy() to
// turn false before it looks at the files. The pointers taken from panel are of no use once a test
// has reset it, so every look at the list comes before that.
class TrashQuestionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringAlerts>();
        // The plain pointer is taken before the move below empties made. The shared delegate holds
        // the object from then on, so presenter is good only until TearDown replaces it.
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    // The delegate is shared by the whole program: a presenter left in it would answer the next
    // test's alerts. This runs before the fixture's members are destroyed, so a window that a test
    // did not reset itself outlives the presenter.
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    // Two groups of two identical files, found by a real search and shown in a real, visible window whose
    // Trash jobs ask before the last member of a group goes.
    void showTwoPairs()
    {
        // Within a pair the bytes and the name are the same, and only the folder tells the two
        // apart. Between the pairs the size differs, 100 against 200 bytes, so the search makes
        // two groups and not one of four.
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c/two.bin", QByteArray(200, 'y')}, {"d/two.bin", QByteArray(200, 'y')}});
        SearchIntoModel run = runDuplicatesSearch(root);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        list = panel->resultList();
        // Four rows are two groups of two. An ASSERT in this helper leaves only the helper, not
        // the test, which is why the tests call it inside ASSERT_NO_FATAL_FAILURE: without that
        // they would go on with a half-built window.
        ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 4; }));
        panel->setShowWindowTerminated(true);
        panel->panel()->resize(900, 600);
        panel->panel()->show();
        // The clicks and keys of the tests are aimed at positions in a window that is on the
        // screen; before it is exposed there may be nothing there to take them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        actions = list->moveActions();
        QVSVMoveSettings settings;
        settings.writeLog = false;
        // With 1 the job asks before a group's last member goes. The setting has to be in place
        // before a job starts, or waitForQuestion would wait its ten seconds for nothing.
        settings.securityTrash = 1;
        actions->moveDel()->setSettings(settings);
    }

    // Click on the first row, Shift+click on the last: both groups whole; Delete; Continue in the sheet.
    void trashBothGroupsThroughTheKeys()
    {
        QVSVFoundListView* view = list->list();
        const QModelIndex first = list->model()->index(0, 0);
        const QModelIndex last = list->model()->index(3, 0);
        // visualRect gives viewport coordinates, so the clicks go to the viewport and not to the
        // view around it. The plain click sets the anchor at row 0; the Shift+click extends from
        // there to row 3 and takes rows 1 and 2 along, which makes the four selected rows checked
        // below.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->visualRect(last).center());
        ASSERT_EQ(view->selectedRows().size(), 4u);
        QTest::keyClick(view, Qt::Key_Delete);
        QVSVMovePanel* options = actions->movePanel();
        ASSERT_TRUE(waitUntil([&] { return options->panel()->isVisible(); }, 5000));
        QTest::mouseClick(options->ui()->continueBtn, Qt::LeftButton);
    }

    // The question on the screen, once there is one about an item of that name.
    QMessageBox* waitForQuestion(const QString& naming = QString())
    {
        // Gives null when no matching question is visible within ten seconds. An empty naming is
        // contained in every text, so the default takes whichever question comes.
        QMessageBox* box = nullptr;
        const auto shown = [&] {
            // Asked again at each poll, because one box gives way to the next while the job goes
            // on.
            box = actions->alerts()->openQuestion();
            return box && box->isVisible() && box->text().contains(naming);
        };
        // The result of the wait decides, not the pointer: after a timeout box may still hold a
        // question about another item.
        return waitUntil(shown, 10000) ? box : nullptr;
    }

    // This is the progress sheet of the running job, not the options panel with the Continue
    // button.
    QWidget* sheet() const { return actions->progressSheet()->panel(); }

    // Counts how many of these paths, given relative to root, still exist. The tests compare
    // counts because they do not fix which copy of a pair goes first: after Keep, 1 of 2 is left,
    // whichever it is.
    int filesLeft(const QStringList& relatives) const
    {
        int left = 0;
        for (const QString& relative : relatives)
            left += QFileInfo::exists(root + QLatin1Char('/') + relative) ? 1 : 0;
        return left;
    }

    AnsweringAlerts* presenter = nullptr;
    QString root;
    std::unique_ptr<QVSVResultPanel> panel;
    QVSVResultList* list = nullptr;
    // Set by showTwoPairs only. The package tests leave it null, so sheet(), waitForQuestion and
    // trashBothGroupsThroughTheKeys can be used only after showTwoPairs.
    QVSVResultListActions* actions = nullptr;
};

// Compares the whole label and gives null when none is equal. The callers look the label up in the
// program's own strings by its key, so the tests do not depend on the wording.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A click as the window system delivers it: dropped when a modal window blocks the target's window.
void systemClick(QWidget* widget)
{
    // The event is addressed to the window, so the widget's centre has to be turned into window
    // coordinates: a button of 80 by 24 at (300, 200) is clicked at (339, 211). The window must
    // have been shown before, since it has no handle until it is created.
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

}  // namespace

// In each group the first copy goes without a question and the second, now the last, brings one.
// The mouse answers Trash for one group and the keyboard answers Keep for the other, so the two
// groups must end with 0 and 1 files.
TEST_F(TrashQuestionsTest, TheLastMemberQuestionComesInFrontOfTheSheetAndTakesAClickAndAKey)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    ASSERT_NO_FATAL_FAILURE(trashBothGroupsThroughTheKeys());

    QMessageBox* first = waitForQuestion();
    ASSERT_NE(first, nullptr) << "the last member of the first group brings its question";
    // The groups come in the list's order; the first question is about one of them, the second about the other.
    const bool onesFirst = first->text().contains(QStringLiteral("one.txt"));
    const QStringList firstGroup = onesFirst ? QStringList{"a/one.txt", "b/one.txt"} : QStringList{"c/two.bin", "d/two.bin"};
    const QStringList secondGroup = onesFirst ? QStringList{"c/two.bin", "d/two.bin"} : QStringList{"a/one.txt", "b/one.txt"};
    // The sheet comes up while the job waits; the question stays in front, with the keyboard, and leaves
    // the sheet's Stop button uncovered.
    ASSERT_TRUE(waitUntil([&] { return sheet()->isVisible(); }, 5000));
    // Polled, because the window system hands over the focus in its own time. The wait comes after
    // the one for the sheet: checked earlier, it could pass before the sheet comes up and takes
    // the keyboard away.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == first->windowHandle(); }, 5000));
    auto* stop = sheet()->findChild<QPushButton*>(QStringLiteral("stopBtn"));
    ASSERT_NE(stop, nullptr);
    // Brought to screen coordinates to be comparable with frameGeometry(), which also counts the
    // question's title bar and borders.
    const QRect stopOnScreen(stop->mapToGlobal(QPoint(0, 0)), stop->size());
    EXPECT_FALSE(first->frameGeometry().intersects(stopOnScreen));

    QAbstractButton* trash = buttonWithText(first, QVSVMoveAlerts::errorsText(QStringLiteral("Trash_Button")));
    ASSERT_NE(trash, nullptr);
    systemClick(trash);

    // Asks for the other group's file name, since the answered box may still be the open one for a
    // moment and must not be taken for the second question.
    QMessageBox* second = waitForQuestion(onesFirst ? QStringLiteral("two.bin") : QStringLiteral("one.txt"));
    ASSERT_NE(second, nullptr) << "the click answered the first question and the job went on";
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == second->windowHandle(); }, 5000));
    // Return is Keep, the default button.
    QTest::keyClick(second->windowHandle(), Qt::Key_Return);

    // Both ends are awaited: the move job's, and that of the list's own job. With the first alone,
    // the row count below could be read before the list is up to date.
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy() && list->jobDidTerminate(); }, 20000));
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_EQ(actions->alerts()->openQuestion(), nullptr);
    EXPECT_EQ(filesLeft(firstGroup), 0) << "Move to Trash was clicked for the first group";
    EXPECT_EQ(filesLeft(secondGroup), 1) << "Keep was pressed for the second group";
    // Keep spares one item and lets the job run to its end; it must not be recorded as a stop.
    EXPECT_FALSE(actions->moveDel()->lastResult().stopped);
    // Of four rows, two went with the first group and one with the second.
    EXPECT_EQ(list->model()->rowCount(), 1);
}

// The drop reaches the question with no options panel and no Continue on the way. Since the
// question stands between the drop and the loss of the last copy, the test follows which of the
// two files it is about.
TEST_F(TrashQuestionsTest, AWholeGroupDroppedOnTheToolbarsTrashAsksBeforeItsLastCopyGoesAndNamesItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    // Both members of the "one.txt" group, dragged from the list onto the toolbar's Trash.
    QVSVFoundListView* view = list->list();
    // Filled side by side in the list's order, so paths.at(1) is the path of the second row in the
    // drag, the one that is last when its turn comes.
    QModelIndexList rows;
    QStringList paths;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->itemAtRow(row)->name() == QStringLiteral("one.txt")) {
            rows << list->model()->index(row, 0);
            paths << list->model()->itemAtRow(row)->nativePath();
        }
    ASSERT_EQ(rows.size(), 2);
    // mimeData hands over a new object that the caller has to delete. The two events below keep
    // only a plain pointer to it, so it has to outlive them.
    std::unique_ptr<QMimeData> data(view->model()->mimeData(rows));
    ASSERT_TRUE(data);
    QWidget* trash = panel->toolbar()->itemView(QVSVResultToolbar::kTrashTag);
    ASSERT_NE(trash, nullptr);
    // A drop reaches a widget only after that widget has accepted the drag's entry. The events are
    // sent by hand here, so the test has to keep that order and check the answer itself.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(trash, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(trash, &dropped);
    ASSERT_TRUE(dropped.isAccepted());

    QMessageBox* question = waitForQuestion(QStringLiteral("one.txt"));
    ASSERT_NE(question, nullptr) << "the last copy of the group brings the question";
    // Both members are called one.txt: the question says which folder the last one (the second in the
    // drag) is in, and not the other's.
    const QString askedFolder = QFileInfo(paths.at(1)).path();
    const QString otherFolder = QFileInfo(paths.at(0)).path();
    EXPECT_TRUE(question->informativeText().contains(askedFolder)) << question->informativeText().toStdString();
    // The closing quotation mark ties the match to the end of the folder's name: a longer path
    // that only begins with the other folder does not count as naming it.
    EXPECT_FALSE(question->informativeText().contains(otherFolder + QLatin1Char('\u201d')));
    QAbstractButton* keep = buttonWithText(question, QVSVMoveAlerts::errorsText(QStringLiteral("Keep_Button")));
    ASSERT_NE(keep, nullptr);
    systemClick(keep);
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy() && list->jobDidTerminate(); }, 20000));
    EXPECT_EQ(filesLeft({"a/one.txt", "b/one.txt"}), 1) << "Keep left the last copy in place";
    // Together with the count of 1 above, this tells which copy went: the first in the drag.
    EXPECT_TRUE(QFileInfo::exists(paths.at(1)));
    EXPECT_EQ(filesLeft({"c/two.bin", "d/two.bin"}), 2);
    // Four rows less the one copy that went; the other pair was not in the drag.
    EXPECT_EQ(list->model()->rowCount(), 3);
}

// Stop has to work although a question is open in front of the sheet, and has to bring down both
// the question and the job with no file moved.
TEST_F(TrashQuestionsTest, StopWhileAQuestionWaitsAnswersItStopAndEndsTheJob)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    ASSERT_NO_FATAL_FAILURE(trashBothGroupsThroughTheKeys());
    QMessageBox* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet()->isVisible(); }, 5000));
    // Becomes null when the box is deleted. The plain pointer could not be looked at after the
    // stop, which may hide the box or delete it; the check below accepts either.
    QPointer<QMessageBox> watched(question);

    // Sent through the window system on purpose: if the question blocked the sheet, this click
    // would be dropped and the wait below would run out.
    systemClick(sheet()->findChild<QPushButton*>(QStringLiteral("stopBtn")));

    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }, 10000)) << "Stop ended the job";
    EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << "the question went with the stop";
    EXPECT_TRUE(actions->moveDel()->lastResult().stopped);
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_TRUE(presenter->titles.isEmpty()) << "a stopped job shows no report";
    // The questions come while the job gathers its items: a stop then handles none.
    EXPECT_EQ(filesLeft({"a/one.txt", "b/one.txt", "c/two.bin", "d/two.bin"}), 4);
    // Nothing was moved, so no row may leave the list either.
    EXPECT_EQ(list->model()->rowCount(), 4);
}

TEST_F(TrashQuestionsTest, EscapeOnTheSheetIsItsStopButton)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    ASSERT_NO_FATAL_FAILURE(trashBothGroupsThroughTheKeys());
    ASSERT_NE(waitForQuestion(), nullptr);
    ASSERT_TRUE(sheet()->isVisible());
    // Sent to the sheet's own window, because the open question would otherwise have the keyboard
    // and take Escape for itself.
    QTest::keyClick(sheet()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }, 10000));
    EXPECT_TRUE(actions->moveDel()->lastResult().stopped);
    EXPECT_EQ(actions->alerts()->openQuestion(), nullptr);
    EXPECT_EQ(filesLeft({"a/one.txt", "b/one.txt", "c/two.bin", "d/two.bin"}), 4);
}

// The program's end cannot wait for the user, so the call below has to answer the question itself
// and bring the job to its end.
TEST_F(TrashQuestionsTest, QuittingWhileAQuestionWaitsStopsTheJobAndAnswersIt)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    ASSERT_NO_FATAL_FAILURE(trashBothGroupsThroughTheKeys());
    ASSERT_NE(waitForQuestion(), nullptr);

    // Called on the main thread, where the question is shown. The checks after it do not wait, so
    // all of it, the answer and the job's end, must be done when the call returns.
    QVSVMoveToTrash::stopEveryJob();
    EXPECT_FALSE(QVSVMoveToTrash::anyJobRunning());
    EXPECT_TRUE(actions->moveDel()->lastResult().stopped);
    EXPECT_EQ(actions->alerts()->openQuestion(), nullptr);
    EXPECT_EQ(filesLeft({"c/two.bin", "d/two.bin"}), 2);
    // The window may go now; it takes its list's workers with it.
    panel.reset();
}

// The danger is that two threads wait for each other: the window's end joins the removal thread
// while that thread waits for the main one.
TEST_F(TrashQuestionsTest, AWindowClosedWhileItsRemovalWaitsOnTheMainThreadGoesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(showTwoPairs());
    // The removal thread is held after it has dropped the rows, just before it waits on the main thread
    // to show the list again; the window goes meanwhile.
    std::atomic<bool> removing{false};
    // The two flags cross in opposite directions: the hook sets removing to say that it holds the
    // thread, and the test sets windowGoes to let it run on.
    std::atomic<bool> windowGoes{false};
    // The hook refers to both flags on this test's stack. They have to live until the removal
    // thread has ended, which panel.reset() sees to.
    list->foundItemsCntrl()->addRemovalHook([&](const QVSVFoundItemList&, bool) {
        removing = true;
        while (!windowGoes.load())
            QThread::msleep(2);
        // Gives the main thread time to get into panel.reset(), so that the removal thread asks
        // for it while it is already joining. Without the pause the removal could finish first,
        // and the case would not be met.
        QThread::msleep(50);
    });
    list->list()->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(list->removeFromList());
    ASSERT_TRUE(waitUntil([&] { return removing.load(); }, 5000));
    // Must come before the reset: the other way round, the reset would join a thread that is still
    // looping in the hook for this flag.
    windowGoes = true;
    panel.reset();  // joins the removal thread, which must not wait for this thread
    // Arriving here is the result. Were the two threads to wait for each other, the test would
    // hang and not fail.
    SUCCEED();
}


TEST_F(TrashQuestionsTest, APackageSizeIsMeasuredOffThePaintAndShownWhenKnown)
{
    // Holds the walks through packages until held is set to false and counts those made on the
    // main thread, so the test can look at the list while no size is known yet.
    HeldPackageWalks services(3000);
    root = makeTree({{"x/Tool.app/Contents/bin", QByteArray(300, 'p')}, {"y/Tool.app/Contents/bin", QByteArray(700, 'q')}});
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch({{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}},
                                    {testing_support::folderLocation(root)}, progress, window);
    panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    list = panel->resultList();
    QVSVFoundItemsModel* model = list->model();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && model->rowCount() > 0; }));
    const int sizeColumn = model->columnOf(QStringLiteral("Size"));
    ASSERT_GE(sizeColumn, 0);
    // Ends as the row of the last package in the list. Which of the two that is depends on the
    // order, so the size check at the end accepts 300 as well as 700.
    int packageRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->itemAtRow(row)->isPackage())
            packageRow = row;
    ASSERT_GE(packageRow, 0) << "the search lists the packages";

    panel->panel()->show();
    // Paints at once into a picture, with no wait for the window system.
    list->list()->grab();  // paints every visible cell
    // Asks for the size cell directly too, in case its column is out of sight and was not painted.
    model->index(packageRow, sizeColumn).data();
    EXPECT_EQ(services.onMainThread.load(), 0) << "no package is walked while the list paints";
    EXPECT_NE(list->packageSizeJob(), nullptr) << "the cell had the package measured by a worker";
    services.held = false;
    // A dash stands in the cell until the size is known; the worker can finish only now that the
    // walks are let go.
    ASSERT_TRUE(waitUntil([&] { return model->index(packageRow, sizeColumn).data().toString() != QStringLiteral("-"); }, 10000));
    EXPECT_EQ(services.onMainThread.load(), 0);
    const uint64_t size = model->itemAtRow(packageRow)->size();
    EXPECT_TRUE(size == 300u || size == 700u);
    // The fixture's panel would outlive services, which is local to this test, so the window and
    // its workers go first.
    panel.reset();
}

// The options panel must come up at once with the count, while the size is still being measured,
// and fill in the total later without blocking the user.
TEST_F(TrashQuestionsTest, DeleteMeasuresUnmeasuredPackagesOnAWorkerAndTheSheetShowsTheirTotalWhenKnown)
{
    HeldPackageWalks services(3000);
    root = makeTree({{"x/Tool.app/Contents/bin", QByteArray(300, 'p')}, {"y/Tool.app/Contents/bin", QByteArray(700, 'q')}});
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch({{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}},
                                    {testing_support::folderLocation(root)}, progress, window);
    panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    list = panel->resultList();
    QVSVFoundItemsModel* model = list->model();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && model->rowCount() > 0; }));
    panel->setShowWindowTerminated(true);
    panel->panel()->resize(900, 600);
    panel->panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    QVSVFoundListView* view = list->list();
    // Select without Clear adds each package's row to the selection, so both are in it at the end
    // and any other row stays out.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->itemAtRow(row)->isPackage())
            view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(view->selectedRows().size(), 2u);

    QTest::keyClick(view, Qt::Key_Delete);
    // Inside this test the name hides the fixture's sheet(): this is the options panel, not the
    // progress sheet.
    QVSVMovePanel* sheet = list->moveActions()->movePanel();
    ASSERT_TRUE(waitUntil([&] { return sheet->panel()->isVisible(); }, 5000));
    EXPECT_EQ(services.onMainThread.load(), 0) << "Delete walks no package on the window's thread";
    EXPECT_EQ(sheet->ui()->countFld->text(), QStringLiteral("2"));
    // The walks are still held, so no total can be known yet and the field must say so, not show a
    // zero or a part.
    EXPECT_EQ(sheet->ui()->sizeFld->text(), pl::localizedString(QStringLiteral("Measuring_Size")));
    EXPECT_TRUE(sheet->ui()->continueBtn->isEnabled()) << "the count is known: the user need not wait";

    services.held = false;
    // The two packages hold 300 and 700 bytes, 1000 together. The expected text comes from the
    // program's own formatter, so the test checks the sum and not the way it is written.
    const QString total = QVNumberUtilities().sizeToFormatString(1000, 4, false);
    EXPECT_TRUE(waitUntil([&] { return sheet->ui()->sizeFld->text() == total; }, 10000))
        << sheet->ui()->sizeFld->text().toStdString();
    EXPECT_EQ(services.onMainThread.load(), 0);
    sheet->performAction(0);
    panel.reset();
}
