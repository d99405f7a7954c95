// The windows of the actions, driven offscreen: the move options sheet's answers, the gate and the road
// of a result list's Trash command, the queued removal, undo, and the Restore window.
#include "safety_harness.h"

#include "actions/QVSVLinkTargets.h"
#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVRestore.h"
#include "actions/ui/QVSVResultListActions.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "tests/common/test_support.h"

#include "ui_MoveOptions.h"

#include <QAction>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
using actions::FileOp;
using actions::FileOps;

namespace {

// Plays the result list when the panel asks how many items a choice covers. Option 2 covers
// nothing and any other covers count items, so a test can bring the panel to an empty choice by a
// click. The last option asked for is kept for checking.
class FixedDelegate : public QVSVMovePanelDelegate {
public:
    int count = 2;
    // Adds to the caller's counter and does not set it, so the caller must start it at a known
    // value, and c must not be null. With count at 2, option 2 adds 0 and option 1 adds 2. The
    // size returned is 10 whatever the option.
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* c) override
    {
        lastOption = option;
        *c += option == 2 ? 0 : count;
        return 10;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return emptiesSearch; }
    // -1 means the panel has not asked yet.
    int lastOption = -1;
    bool emptiesSearch = false;
};

// What the panel is opened with. The "delegate" entry holds the id of the list, the same "list-7"
// under which the test listens for the posted answer.
QVariantMap panelDict(bool isTrash, bool flagColumn = true)
{
    return {{QStringLiteral("isTrash"), isTrash}, {QStringLiteral("delegate"), QStringLiteral("list-7")},
            {QStringLiteral("info"), QStringLiteral("info text")}, {QStringLiteral("flagColumnIsInstalled"), flagColumn}};
}

// Sorted, so the lists written in the checks have to be in alphabetical order too.
QStringList keysOf(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

}  // namespace

// Shows the same panel three times, for Trash, for a move and for a cancel, and compares the whole
// set of keys in the answer. A move carries preserveDirOption and renameOption on top of the Trash
// keys; a cancel carries nothing but cancel and isTrash. A key added to any answer makes this test
// fail.
TEST(MovePanel, AnswersCarryExactlyTheirKeys)
{
    QVSVMovePanel panel;
    FixedDelegate delegate;
    QSignalSpy answers(&panel, &QVSVMovePanel::continueToMove);
    QObject context;
    int posted = 0;
    // The answer goes out on two roads, as a signal of the panel and as a notification under the
    // list's id. Both are counted.
    pl::NotificationCenter::defaultCenter().addObserver(&context, kContinueToMoveNotification, QStringLiteral("list-7"),
        [&](const pl::Notification&) { ++posted; });

    panel.showPanelWithDict(panelDict(true), &delegate);
    // isVisibleTo asks whether the check box would show if the panel did, so the result does not
    // depend on the panel being on screen.
    EXPECT_FALSE(panel.ui()->renameCheck->isVisibleTo(panel.panel()));
    QTest::mouseClick(panel.ui()->continueBtn, Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(keysOf(answers.at(0).at(0).toMap()),
              (QStringList{"aliasDict", "isTrash", "neastedEmptied", "option", "reportEmptyFolders"}));
    EXPECT_EQ(posted, 1);

    panel.showPanelWithDict(panelDict(false), &delegate);
    EXPECT_TRUE(panel.ui()->renameCheck->isVisibleTo(panel.panel()));
    panel.ui()->renameCheck->setChecked(true);
    QTest::mouseClick(panel.ui()->continueBtn, Qt::LeftButton);
    // The spy keeps all the answers: index 0 is the Trash showing, 1 this move and 2 the cancel
    // that follows.
    const QVariantMap move = answers.at(1).at(0).toMap();
    EXPECT_EQ(keysOf(move), (QStringList{"aliasDict", "isTrash", "neastedEmptied", "option", "preserveDirOption",
                                         "renameOption", "reportEmptyFolders"}));
    EXPECT_EQ(move.value("renameOption").toInt(), 1);

    panel.showPanelWithDict(panelDict(true), &delegate);
    QTest::mouseClick(panel.ui()->closeBtn, Qt::LeftButton);
    EXPECT_EQ(keysOf(answers.at(2).at(0).toMap()), (QStringList{"cancel", "isTrash"}));
    EXPECT_EQ(answers.size(), 3);  // one answer per showing
}

// The count shown comes from the delegate, and Continue follows it: 2 items leave the button on,
// and a click on the flagged cell asks for option 2, gets 0 and turns it off. Without a flag
// column the cells speak of checked and unchecked items instead.
TEST(MovePanel, SubsetCountsGateContinueAndCellsFollowTheFlagColumn)
{
    QVSVMovePanel panel;
    FixedDelegate delegate;
    panel.showPanelWithDict(panelDict(true, false), &delegate);
    EXPECT_EQ(panel.ui()->unflaggedCell->text(), pl::localizedString(QStringLiteral("Unchecked items")));
    EXPECT_EQ(panel.ui()->countFld->text(), QStringLiteral("2"));
    EXPECT_TRUE(panel.ui()->continueBtn->isEnabled());
    QTest::mouseClick(panel.ui()->flaggedCell, Qt::LeftButton);
    EXPECT_EQ(delegate.lastOption, 2);
    EXPECT_EQ(panel.ui()->countFld->text(), QStringLiteral("0"));
    EXPECT_FALSE(panel.ui()->continueBtn->isEnabled());
    panel.performAction(0);

    // Set before the panel is shown again, so that this showing finds the new answer. With it,
    // both check boxes about empty folders are off.
    delegate.emptiesSearch = true;
    panel.showPanelWithDict(panelDict(true), &delegate);
    EXPECT_FALSE(panel.ui()->emptyFoldersCheck->isEnabled());
    EXPECT_FALSE(panel.ui()->includeEmptiesCheck->isEnabled());
    panel.performAction(0);
}

namespace {

// Fixture that plays the result list around one QVSVResultListActions. The actions reach it
// through two callbacks: listIsFree, which the gate consults, and removeGone, which hands over the
// ids of items that left. Tests steer them with listFree and listAcceptsRemoval. The usual course
// is to start a job, press Continue if the sheet opens, call finish, and then look at the disk, at
// removed and at the scripted questions.
class ListRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("road"));
        context.listId = QStringLiteral("list-1");
        // Reads the member at the time of the call, so a test can make the list busy or free at
        // any moment.
        context.listIsFree = [this] { return listFree; };
        // A false answer means the list cannot take the removal now. The call is counted, but the
        // ids are not noted, so removed shows just what the list accepted, and the actions have to
        // offer the ids again.
        context.removeGone = [this](const QList<quint64>& ids, bool isTrashed) {
            ++removalCalls;
            if (!listAcceptsRemoval)
                return false;
            removed += ids;
            removedAsTrashed = isTrashed;
            return true;
        };
        // Comes after the context is filled in, since the actions are built from its list id and
        // callbacks.
        actions = std::make_unique<QVSVResultListActions>(context);
        actions->setQuestions(&questions);
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
    }

    // The content of a file is its own path, so a later read shows that it came back and also that
    // it was not swapped with another. Ids start at 1 in every call: items(3, "t") writes t0, t1
    // and t2 with the ids 1, 2 and 3. The prefix keeps the files of two calls apart; their ids do
    // repeat.
    QVSVMoveItems items(int n, const QString& prefix)
    {
        QVSVMoveItems list;
        for (int i = 0; i < n; ++i) {
            const QString path = root + QStringLiteral("/%1%2").arg(prefix).arg(i);
            EXPECT_TRUE(writeFile(path, path.toUtf8()));
            list.append(itemFor(path, quint64(i + 1)));
        }
        return list;
    }

    // Waiting for the job is not enough, because what its end sends to this thread needs a running
    // event loop. The 50 ms let the list removal, the undo action and the reports catch up before
    // a test looks at them.
    void finish()
    {
        actions->moveDel()->waitForJob();
        QTest::qWait(50);
    }

    QString root;
    QVSVResultListActions::Context context;
    std::unique_ptr<QVSVResultListActions> actions;
    ScriptedQuestions questions;
    bool listFree = true;
    bool listAcceptsRemoval = true;
    int removalCalls = 0;
    QList<quint64> removed;
    bool removedAsTrashed = false;
};

}  // namespace

// Goes through the reasons for a refusal in turn: an empty selection, a busy list asked through
// the sheet, a busy list asked by a drag, and at last a job already running. The first three give
// the count of 3 and must not open the sheet.
TEST_F(ListRoad, TheGateRefusesEmptySelectionsBusyListsAndDragsDuringAJob)
{
    EXPECT_FALSE(actions->trashItems({}, QStringLiteral("Trash_Selection")));
    listFree = false;
    EXPECT_FALSE(actions->trashItems(items(1, QStringLiteral("busy")), QStringLiteral("Trash_Selection")));
    EXPECT_FALSE(actions->trashDraggedItems(items(1, QStringLiteral("drag"))));
    EXPECT_EQ(actions->refusals(), 3);
    EXPECT_FALSE(actions->movePanel()->panel()->isVisible());

    listFree = true;
    // Dragged items go to the Trash without the sheet, so the job starts here and no click on
    // Continue is needed.
    ASSERT_TRUE(actions->trashDraggedItems(items(2, QStringLiteral("first"))));
    EXPECT_TRUE(actions->isBusy());  // the window may not close now
    EXPECT_FALSE(actions->trashDraggedItems(items(1, QStringLiteral("second"))));
    finish();
    EXPECT_FALSE(actions->isBusy());
    EXPECT_EQ(removed.size(), 2);
    EXPECT_TRUE(removedAsTrashed);
}

// The list gets busy between the click on Continue and the end of the job. By then the files are
// in the Trash, so their ids must not be dropped: they wait and are offered again until the list
// takes them. Until then the actions count as busy.
TEST_F(ListRoad, TrashThroughTheSheetAndARemovalThatMeetsABusyListIsQueued)
{
    const QVSVMoveItems chosen = items(3, QStringLiteral("t"));
    ASSERT_TRUE(actions->trashItems(chosen, QStringLiteral("Trash_Selection")));
    QVSVMovePanel* panel = actions->movePanel();
    ASSERT_TRUE(panel->panel()->isVisible());
    EXPECT_EQ(panel->ui()->countFld->text(), QStringLiteral("3"));
    listAcceptsRemoval = false;  // a sort runs when the answer comes
    QTest::mouseClick(panel->ui()->continueBtn, Qt::LeftButton);
    finish();
    // At least 1 and not exactly 1, as further tries may already fall within the wait in finish.
    EXPECT_GE(removalCalls, 1);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(actions->isBusy());
    // listFree is still true here, so it is the waiting removal alone that makes the gate refuse.
    EXPECT_FALSE(actions->trashItems(items(1, QStringLiteral("later")), QStringLiteral("Trash_Selection")));
    listAcceptsRemoval = true;
    // Leaves time for the next try, which now finds a list that accepts.
    QTest::qWait(400);
    // The order in which the ids arrive does not matter, but their number does: a removal
    // delivered twice would give 1, 1, 2, 2, 3, 3 and fail the check.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (QList<quint64>{1, 2, 3}));
    EXPECT_FALSE(actions->isBusy());
    for (const QVSVMoveItem& item : chosen)
        EXPECT_FALSE(exists(item.path));
}

// Follows a move from the sheet to the undo action that the window offers. The action is on, with
// a text, once the move has ended, and goes off again after its one use.
TEST_F(ListRoad, AMoveRegistersItsUndoOnTheWindowAndUndoPutsItBack)
{
    const QString destination = makeScratchFolder(QStringLiteral("to"));
    const QVSVMoveItems chosen = items(2, QStringLiteral("m"));
    ASSERT_TRUE(actions->moveItems(chosen, QStringLiteral("Move_Selection"), destination));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    ASSERT_TRUE(actions->undoAction()->isEnabled());
    EXPECT_FALSE(actions->undoAction()->text().isEmpty());
    EXPECT_FALSE(exists(chosen.first().path));
    // The undo is a job as well, so finish has to be called again before the files are looked at.
    actions->undoAction()->trigger();
    finish();
    EXPECT_FALSE(actions->undoAction()->isEnabled());
    for (const QVSVMoveItem& item : chosen)
        EXPECT_EQ(readAll(item.path), item.path.toUtf8());
}

// Makes a record of four items, a record of one, and a file under a record's name that holds no
// record. The window lists the unreadable one at index 0 and the two jobs at 1 and 2. With 0 and 1
// ticked, the four files come back, the unreadable file stays as it is and is reported, and the
// unticked job is left alone.
TEST(RestoreWindow, ListsEachJobAndPutsTheTickedOnesBack)
{
    resetTrashAndLogs();
    EXPECT_FALSE(QVSVRestore::thereArePermanentFiles());
    const QString root = makeScratchFolder(QStringLiteral("restore"));
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    engine.setSettings(settings);
    QStringList first;
    QStringList second;
    for (int i = 0; i < 4; ++i) {
        first << root + QStringLiteral("/first%1").arg(i);
        ASSERT_TRUE(writeFile(first.last(), "1"));
    }
    second << root + QStringLiteral("/second");
    ASSERT_TRUE(writeFile(second.last(), "2"));
    for (const QStringList& job : {first, second}) {
        QVSVMoveRequest request;
        request.isTrash = true;
        for (const QString& path : job)
            request.items.append(itemFor(path, 1));
        run(engine, request);
        // Sets the times of the two jobs apart. The row numbers used below need the first job to
        // be listed before the second.
        QTest::qWait(5);
    }
    EXPECT_TRUE(QVSVRestore::thereArePermanentFiles());
    const QString garbage = homeTrash() + QStringLiteral("/.Sorvane_1.5");
    ASSERT_TRUE(writeFile(garbage, "garbage"));

    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    ASSERT_EQ(restore.items().size(), 3);
    // The rows as the user reads them: the record's count, its time and date, and its first items' names.
    const QLocale locale;
    // The bytes in this file hold no time, so the one shown can come just from its name: the whole
    // seconds of the 1.5 there are the 1 added here.
    const QDateTime garbageTime = QDateTime::fromSecsSinceEpoch(978307200 + 1);
    EXPECT_EQ(restore.items().at(0).name,
              QStringLiteral("A record that cannot be read (%1 on %2) - kept")
                  .arg(locale.toString(garbageTime.time(), QLocale::ShortFormat),
                       locale.toString(garbageTime.date(), QLocale::LongFormat)));
    const QString today = locale.toString(QDate::currentDate(), QLocale::LongFormat);
    // The clock time of the job is not known to the test and is matched by ".+". The date is
    // escaped because a locale may write it with dots, which a pattern would take for any
    // character. Three names are listed and the rest counted, so four items end in "and 1 more".
    const QRegularExpression three(QStringLiteral("^4 items moved to the Trash at .+ on %1: first0, first1, first2 and 1 more$")
                                       .arg(QRegularExpression::escape(today)));
    const QRegularExpression one(QStringLiteral("^1 item moved to the Trash at .+ on %1: second$").arg(QRegularExpression::escape(today)));
    EXPECT_TRUE(three.match(restore.items().at(1).name).hasMatch()) << restore.items().at(1).name.toStdString();
    EXPECT_TRUE(one.match(restore.items().at(2).name).hasMatch()) << restore.items().at(2).name.toStdString();
    restore.setChecked(1, true);
    restore.setChecked(0, true);  // the unreadable record: nothing happens to it
    // The number tells which button was pressed: 1 puts the ticked rows back, and 2, used at the
    // end, closes the window.
    restore.restoreAction(1);
    for (const QString& path : first)
        EXPECT_EQ(readAll(path), QByteArray("1"));
    EXPECT_FALSE(exists(second.first()));
    // The record of the four restored items is gone. The unreadable one and the unticked job
    // remain.
    ASSERT_EQ(restore.items().size(), 2);
    EXPECT_EQ(readAll(garbage), QByteArray("garbage"));
    EXPECT_EQ(questions.report.size(), 1);  // the record that could not be read is said
    // The window says what came back, and what could not.
    EXPECT_EQ(restore.resultText(), QStringLiteral("4 items put back where they came from. "
                                                   "1 item could not be put back and stays in the Trash:"));
    // The file of the record itself is named, as the items it stood for cannot be known.
    EXPECT_EQ(restore.notRestored(), QStringList{garbage});
    restore.restoreAction(2);
    EXPECT_FALSE(restore.panel()->isVisible());
}

// A record keeps its place while any of its items may still be put back; once all are gone from the Trash
// (emptied by a file manager) it goes, and Window > Restore goes off with the last of them.
TEST(RestoreWindow, ARecordWhoseItemsAreAllGoneFromTheTrashGoesAndTheMenuFollowsTheList)
{
    resetTrashAndLogs();
    const QString root = makeScratchFolder(QStringLiteral("restore-gone"));
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    engine.setSettings(settings);
    // The name of a record file is chosen by the engine, so the path that run returns is kept
    // under the first item's name of the job.
    QMap<QString, QString> recordOf;  // by job
    for (const QStringList& job : {QStringList{"all-gone-1", "all-gone-2"}, QStringList{"half-gone", "half-kept"},
                                   QStringList{"kept"}}) {
        QVSVMoveRequest request;
        request.isTrash = true;
        for (const QString& name : job) {
            ASSERT_TRUE(writeFile(root + "/" + name, name.toUtf8()));
            request.items.append(itemFor(root + "/" + name, 1));
        }
        recordOf.insert(job.first(), run(engine, request).recordPath);
        ASSERT_TRUE(exists(recordOf.value(job.first())));
        QTest::qWait(5);
    }
    // Removes an item as a file manager does when it empties the Trash: the file and its
    // .trashinfo both go. Both are looked up under the item's old name, which holds because this
    // test uses no name twice and starts from a cleared Trash.
    const auto emptyFromTrash = [](const QString& name) {
        EXPECT_TRUE(QFile::remove(homeTrash() + "/files/" + name));
        EXPECT_TRUE(QFile::remove(homeTrash() + "/info/" + name + ".trashinfo"));
    };
    emptyFromTrash("all-gone-1");
    emptyFromTrash("all-gone-2");
    // The three jobs now stand at nothing left, one of two left, and all left. Just the first
    // record may go.
    emptyFromTrash("half-gone");

    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    // The gone record may be cleared after showWindow has returned, so the test polls for up to 5
    // seconds for the list to go from 3 rows to 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.items().size() == 2; }, 5000));
    EXPECT_FALSE(exists(recordOf.value("all-gone-1")));
    EXPECT_TRUE(exists(recordOf.value("half-gone"))) << "one of its items is still in the Trash";
    EXPECT_TRUE(exists(recordOf.value("kept")));
    EXPECT_TRUE(QVSVRestore::thereArePermanentFiles());

    // The job of one item is put back; the other's last item is emptied: its record goes once the window,
    // opened again, finds it so, and Window > Restore goes off over the empty list.
    restore.setChecked(1, true);
    restore.restoreAction(1);
    EXPECT_EQ(readAll(root + "/kept"), QByteArray("kept"));
    // What remains is the record with half-kept, now at index 0.
    ASSERT_EQ(restore.items().size(), 1);
    emptyFromTrash("half-kept");
    restore.restoreAction(2);
    restore.showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.items().isEmpty(); }, 5000));
    EXPECT_FALSE(exists(recordOf.value("half-gone")));
    EXPECT_FALSE(QVSVRestore::thereArePermanentFiles());

    // A record all of whose items went while the program was not running goes at the next start.
    ASSERT_TRUE(writeFile(root + "/while-away", "x"));
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items.append(itemFor(root + "/while-away", 1));
    const QString away = run(engine, request).recordPath;
    emptyFromTrash("while-away");
    // Still true although the item is gone: the record file is there until the clean-up called
    // next finds that nothing in it can be put back.
    ASSERT_TRUE(QVSVRestore::thereArePermanentFiles());
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_FALSE(exists(away));
    EXPECT_FALSE(QVSVRestore::thereArePermanentFiles());
}

namespace {

// Two Trash jobs of a scratch folder, then their Restore window, shown and active.
struct RestoreWindowWithTwoJobs {
    QVSVRestore restore;
    // Belongs to the window's panel and is looked up by name in open(). It is null until then, so
    // cell, middleOf and imageOf may be used just after open() has returned true.
    QTableWidget* list = nullptr;

    // Returns false on failure, since ASSERT cannot be used in a function with a result; callers
    // wrap it in ASSERT_TRUE. The engine is local and gone when the window is used, as the window
    // works from the records on disk. The wait for an active window matters because focus and key
    // presses depend on it.
    bool open()
    {
        resetTrashAndLogs();
        const QString root = makeScratchFolder(QStringLiteral("restore-keys"));
        QVSVMoveToTrash engine;
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        engine.setSettings(settings);
        for (int job = 0; job < 2; ++job) {
            const QString path = root + QStringLiteral("/job%1").arg(job);
            if (!writeFile(path, "x"))
                return false;
            QVSVMoveRequest request;
            request.isTrash = true;
            request.items.append(itemFor(path, 1));
            run(engine, request);
            QTest::qWait(5);
        }
        restore.showWindow();
        list = restore.panel()->findChild<QTableWidget*>(QStringLiteral("list"));
        return list && restore.items().size() == 2 && QTest::qWaitForWindowActive(restore.panel());
    }
    QModelIndex cell(int row, int column) const { return list->model()->index(row, column); }
    // visualRect is in the coordinates of the viewport, so clicks at this point have to be sent to
    // list->viewport() and not to the table itself.
    QPoint middleOf(int row, int column) const { return list->visualRect(cell(row, column)).center(); }
    QImage imageOf(int row, int column) const { return list->viewport()->grab(list->visualRect(cell(row, column))).toImage(); }
};

// The columns left and right of what is drawn on the cell's background.
std::pair<int, int> marginsOfDrawing(const QImage& image)
{
    // The top left pixel is taken for the background, so this works as long as nothing is drawn in
    // that corner. If the image has a single colour, left stays at the width and right at -1, and
    // both margins come out as the full width.
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // For an image 20 wide with drawing in columns 3 to 15, the margins are 3 on the left and 20 -
    // 1 - 15 = 4 on the right.
    return {left, image.width() - 1 - right};
}

}  // namespace

// Judges the check column by its pixels: the same cell is grabbed once as the current cell and
// once not, and the box is then measured against the edges of its cell.
TEST(RestoreWindow, TheCheckColumnShowsTheBoxAloneInTheMiddleWithNoFrameAroundTheCurrentCell)
{
    RestoreWindowWithTwoJobs window;
    ASSERT_TRUE(window.open());
    QTableWidget* list = window.list;
    EXPECT_FALSE(list->showGrid());
    // Focus comes first, because styles draw the frame of the current cell in a table that has the
    // focus. Without it the two images would be equal whatever the delegate did.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    // The current cell looks as any other: the style's focus frame would stand empty beside the box.
    list->selectionModel()->setCurrentIndex(window.cell(0, 0), QItemSelectionModel::NoUpdate);
    const QImage current = window.imageOf(0, 0);
    // NoUpdate moves the current cell without selecting anything, so a selection colour cannot be
    // what makes the images differ.
    list->selectionModel()->setCurrentIndex(window.cell(1, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(current, window.imageOf(0, 0));
    // The box stands in the middle of its cell, as wide a margin on its right as on its left.
    const auto [left, right] = marginsOfDrawing(window.imageOf(0, 0));
    // Catches an empty cell, whose two margins are equal and would pass the check for the middle.
    ASSERT_LT(left, window.imageOf(0, 0).width());
    // A difference of 1 is allowed because an odd remainder cannot be halved: a box of 13 in a
    // cell of 30 leaves 17, that is 8 and 9.
    EXPECT_LE(std::abs(left - right), 1) << "left " << left << ", right " << right;
}

// Works the list by keys alone after a first click, then by clicks on the boxes. Space acts on the
// current row even when the current cell is the text in column 1, and pressing it again takes the
// tick back.
TEST(RestoreWindow, SpaceTicksTheBoxOfTheRowTheArrowsMoveTo)
{
    RestoreWindowWithTwoJobs window;
    ASSERT_TRUE(window.open());
    QTableWidget* list = window.list;
    // A reference to the window's own rows, so the checks below see the state after each key press
    // and not the one from the start.
    const QList<QVSVRestore::Row>& rows = window.restore.items();
    // A click on the row's text chooses the row; Space ticks its box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, window.middleOf(0, 1));
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(rows.at(0).isChecked);
    EXPECT_FALSE(rows.at(1).isChecked);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    // The selection moves along with the current row, so the row shown as chosen is the one Space
    // will tick.
    EXPECT_TRUE(list->item(1, 1)->isSelected());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(rows.at(1).isChecked);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(rows.at(0).isChecked);
    EXPECT_TRUE(rows.at(1).isChecked);
    // The box takes a click where it is drawn, in the middle of its cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, window.middleOf(1, 0));
    EXPECT_FALSE(rows.at(1).isChecked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, window.middleOf(0, 0));
    EXPECT_TRUE(rows.at(0).isChecked);
}

// The Restore button follows the ticks: off at the start, on with the first, off again when the
// last is taken back, and off after a restore that leaves an unticked row.
TEST(RestoreWindow, RestoreCanBePressedOnlyWhileARowIsTicked)
{
    RestoreWindowWithTwoJobs window;
    ASSERT_TRUE(window.open());
    // findChild needs the object name exactly as it is spelt in the form and returns null for any
    // other spelling, hence the check that follows.
    auto* restoreButton = window.restore.panel()->findChild<QPushButton*>(QStringLiteral("restoerBtn"));
    ASSERT_TRUE(restoreButton);
    EXPECT_FALSE(restoreButton->isEnabled()) << "nothing is ticked when the window opens";
    QTest::mouseClick(window.list->viewport(), Qt::LeftButton, {}, window.middleOf(1, 0));
    EXPECT_TRUE(restoreButton->isEnabled());
    QTest::mouseClick(window.list->viewport(), Qt::LeftButton, {}, window.middleOf(1, 0));
    EXPECT_FALSE(restoreButton->isEnabled()) << "the only tick was taken back";
    QTest::mouseClick(window.list->viewport(), Qt::LeftButton, {}, window.middleOf(0, 0));
    QTest::mouseClick(restoreButton, Qt::LeftButton);
    ASSERT_EQ(window.restore.items().size(), 1);
    EXPECT_FALSE(restoreButton->isEnabled()) << "the row left is not ticked";
}

// Copies a folder with three files to another volume, then edits x.txt and adds mine.txt before
// the undo. The undo may delete y.txt and z.txt, which are still as the copy wrote them, and must
// keep the other two. Each kept file is reported by its full path, one as changed and one as
// added.
TEST_F(ListRoad, UndoOfACopyRemovesOnlyWhatTheCopyWroteAndSaysWhatItLeft)
{
    struct stat shm {};
    struct stat home {};
    // On a single file system this would be a move and its undo would put the folder back, so the
    // test makes sense just between two.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(pl::encodeNativePath(root).constData(), &home) != 0
        || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second volume";
    const QString other = QStringLiteral("/dev/shm/sorvane-undo-copy-%1").arg(::getpid());
    QDir(other).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(other));
    const QString folder = root + QStringLiteral("/set");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/x.txt"), "x"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/y.txt"), "y"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/z.txt"), "z"));
    ASSERT_TRUE(actions->moveItems({itemFor(folder, 1)}, QStringLiteral("Move_Selection"), other));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    const QString copy = other + QStringLiteral("/set");
    ASSERT_EQ(readAll(copy + QStringLiteral("/sub/y.txt")), QByteArray("y"));
    ASSERT_TRUE(actions->undoAction()->isEnabled());
    // Since the copy, the user wrote a file into it and changed one of its files.
    ASSERT_TRUE(writeFile(copy + QStringLiteral("/sub/mine.txt"), "mine"));
    ASSERT_TRUE(writeFile(copy + QStringLiteral("/x.txt"), "x, edited"));
    // Drops whatever the copy reported, so that the two lines counted below belong to the undo.
    questions.report.clear();
    actions->undoAction()->trigger();
    finish();
    EXPECT_EQ(readAll(copy + QStringLiteral("/sub/mine.txt")), QByteArray("mine"));
    EXPECT_EQ(readAll(copy + QStringLiteral("/x.txt")), QByteArray("x, edited"));
    EXPECT_FALSE(exists(copy + QStringLiteral("/sub/y.txt")));
    EXPECT_FALSE(exists(copy + QStringLiteral("/sub/z.txt")));
    // An ASSERT, since at(0) and at(1) need both lines to be there. The changed files are reported
    // before the added ones.
    ASSERT_EQ(questions.report.size(), 2);
    EXPECT_EQ(questions.report.at(0).titleKey, QStringLiteral("Copy_Changed_Sing"));
    EXPECT_EQ(questions.report.at(0).names, QStringList{copy + QStringLiteral("/x.txt")});
    EXPECT_EQ(questions.report.at(1).titleKey, QStringLiteral("Copy_Added_Sing"));
    EXPECT_EQ(questions.report.at(1).names, QStringList{copy + QStringLiteral("/sub/mine.txt")});
    EXPECT_EQ(readAll(folder + QStringLiteral("/sub/y.txt")), QByteArray("y"));  // the original stays
    QDir(other).removeRecursively();
}

// The duplicate is first replaced by a link to the kept copy, so that letting the kept copy go
// would leave a link that leads nowhere. The actions then have to ask. The test answers no to a
// Trash job and no to a move, checking that the file and the list stay as they were, and at last
// answers yes.
TEST_F(ListRoad, TrashingAKeptCopyThatLinksLeadToAsksFirstAndCancelKeepsIt)
{
    const QString master = root + QStringLiteral("/kept.txt");
    const QString duplicate = root + QStringLiteral("/copy.txt");
    ASSERT_TRUE(writeFile(master, "same"));
    ASSERT_TRUE(writeFile(duplicate, "same"));
    // The links replace the duplicates as the window sends it.
    QVSVMoveRequest replace;
    replace.isTrash = true;
    replace.items = {itemFor(duplicate, 2, 1)};
    replace.masters = {itemFor(master, 1, 1)};
    // Makes the job put a link to the master where the trashed duplicate was. The request goes
    // straight to the engine, so no sheet opens.
    replace.createAlias = true;
    ASSERT_TRUE(actions->moveDel()->moveWithDict(replace));
    finish();
    struct stat link {};
    // lstat looks at the link itself. stat would follow it and report the master, a regular file,
    // and the check below would fail.
    ASSERT_EQ(::lstat(pl::encodeNativePath(duplicate).constData(), &link), 0);
    ASSERT_TRUE(S_ISLNK(link.st_mode));

    // The linking job may have left ids and questions behind, and the checks below must see those
    // of the next job alone.
    removed.clear();
    questions.asked.clear();
    questions.linkTargetAnswer = false;
    ASSERT_TRUE(actions->trashItems({itemFor(master, 1, 1)}, QStringLiteral("Trash_Selection")));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    // The entry carries the name of the item and the number of links that lead to it, here 1.
    // Being the whole list, it also shows that the question came once.
    EXPECT_EQ(questions.asked, QStringList{QStringLiteral("linkTarget:kept.txt:1")});
    EXPECT_EQ(readAll(master), QByteArray("same"));
    EXPECT_EQ(readAll(duplicate), QByteArray("same"));  // through the link
    EXPECT_TRUE(removed.isEmpty());

    // A move of it asks the same; Cancel keeps it in place.
    questions.asked.clear();
    const QString elsewhere = makeScratchFolder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(actions->moveItems({itemFor(master, 1, 1)}, QStringLiteral("Move_Selection"), elsewhere));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    EXPECT_EQ(questions.asked, QStringList{QStringLiteral("linkTarget:kept.txt:1")});
    EXPECT_EQ(readAll(master), QByteArray("same"));
    EXPECT_FALSE(exists(elsewhere + QStringLiteral("/kept.txt")));
    EXPECT_TRUE(removed.isEmpty());

    // The question as the window shows it: the item, how many links, and Keep first.
    const std::unique_ptr<QMessageBox> box = QVSVMoveAlerts::linkTargetQuestionBox(QStringLiteral("kept.txt"), 3, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("\u201Ckept.txt\u201D is the kept copy that 3 links lead to. Let it go?"));
    // Enter presses the default button, so a hasty Enter keeps the file.
    EXPECT_EQ(box->defaultButton()->text(), QVSVMoveAlerts::errorsText(QStringLiteral("Keep_Button")));

    // Said yes, it goes, and is a kept copy no more.
    questions.asked.clear();
    questions.linkTargetAnswer = true;
    ASSERT_TRUE(actions->trashItems({itemFor(master, 1, 1)}, QStringLiteral("Trash_Selection")));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    EXPECT_FALSE(exists(master));
    EXPECT_EQ(removed, QList<quint64>{1});
    EXPECT_EQ(questions.asked.size(), 1);
    // The path has to leave the list of kept copies, or a file put there later would still be
    // taken for one.
    EXPECT_FALSE(link_targets::masterPaths().contains(master));
}

// Two ways in which the record of a Trash job cannot be made. In the first its folder cannot
// exist, and the job stops with the system's own message. In the second the writing is refused,
// and the items are reported under that cause. Either way the files stay in place with their
// bytes, since an item trashed without a record could not be offered for restoring.
TEST_F(ListRoad, ARecordThatCannotBeMadeIsReportedByItsCauseAndTheItemsStay)
{
    const QVSVMoveItems chosen = items(2, QStringLiteral("r"));
    // The folder the Trash and its records go in cannot be made: a file stands in its way.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(writeFile(root + QStringLiteral("/blocker"), "a file"));
    // A folder below a plain file cannot be made and fails with ENOTDIR, even for a superuser,
    // whom permission bits would not stop.
    qputenv("XDG_DATA_HOME", pl::encodeNativePath(root + QStringLiteral("/blocker/share")));
    ASSERT_TRUE(actions->trashDraggedItems(chosen));
    finish();
    // The variable holds for the whole process, so it is put back before the checks and before
    // anything else needs the Trash.
    qputenv("XDG_DATA_HOME", saved);
    for (const QVSVMoveItem& item : chosen)
        EXPECT_EQ(readAll(item.path), item.path.toUtf8());
    // One stop error for the job, not one for each of the two items.
    EXPECT_EQ(questions.stopErrors, QStringList{QString::fromLocal8Bit(std::strerror(ENOTDIR))});
    // Not_Found would tell the user that the files are missing while they lie untouched in their
    // place.
    for (const QVSVErrorReportLine& line : std::as_const(questions.report))
        EXPECT_FALSE(line.titleKey.startsWith(QStringLiteral("Not_Found"))) << line.titleKey.toStdString();

    // A record folder refused for lack of permission: each item is said under that cause.
    questions.stopErrors.clear();
    questions.report.clear();
    // Refuses just the writing of the record. The Trash folder is usable again, so this cause
    // differs from the one above.
    FileOps::setFaultHook([](FileOp op, const QString&) { return op == FileOp::WriteRecord ? EACCES : 0; });
    ASSERT_TRUE(actions->trashDraggedItems(chosen));
    finish();
    FileOps::setFaultHook({});
    for (const QVSVMoveItem& item : chosen)
        EXPECT_EQ(readAll(item.path), item.path.toUtf8());
    ASSERT_EQ(questions.report.size(), 1);
    // Two items fail for the same reason and share one line, so the title takes its Plur form and
    // the count is 2.
    EXPECT_EQ(questions.report.at(0).titleKey, QStringLiteral("Permission_Not_Allowed_Plur"));
    EXPECT_EQ(questions.report.at(0).count, 2);
}

namespace {
// Outside the test because countTrashSound captures nothing. The test sets it to 0 before its
// first job.
std::atomic<int> trashSounds{0};
void countTrashSound() { ++trashSounds; }
}  // namespace

// Runs three jobs one after the other: a Trash job, a move, and a Trash job whose file does not
// exist. The sound must come once, for the job that trashed something, while the request for
// attention comes at the end of all three.
TEST(ActionsEnd, ATrashJobPlaysTheTrashSoundAndEveryJobAsksForAttention)
{
    resetTrashAndLogs();
    const QString root = makeScratchFolder(QStringLiteral("sound"));
    // The request for attention names the window of the actions, and the test compares it with
    // this one. Declared before the actions, so it outlives them.
    QWidget window;
    QVSVResultListActions::Context context;
    context.window = &window;
    context.listId = QStringLiteral("list-sound");
    context.listIsFree = [] { return true; };
    context.removeGone = [](const QList<quint64>&, bool) { return true; };
    QVSVResultListActions actions(context);
    ScriptedQuestions questions;
    actions.setQuestions(&questions);
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    actions.moveDel()->setSettings(settings);
    QList<QWidget*> attention;
    // Shared by the whole program and refers to the local list, so it is taken off at the end of
    // the test.
    QVSVMoveProgressSheet::setAttentionRequest([&](QWidget* asked) { attention.append(asked); });
    pl::setTrashSound(&countTrashSound);
    trashSounds = 0;
    // The same wait as in the ListRoad fixture, which this test does not use: the job first, then
    // the events its end sent to this thread.
    auto finish = [&] {
        actions.moveDel()->waitForJob();
        QTest::qWait(50);
    };

    ASSERT_TRUE(writeFile(root + QStringLiteral("/a"), "a"));
    ASSERT_TRUE(actions.trashDraggedItems({itemFor(root + QStringLiteral("/a"), 1)}));
    finish();
    EXPECT_EQ(trashSounds.load(), 1);
    EXPECT_EQ(attention, QList<QWidget*>{&window});

    // A move makes no Trash sound; nor does a Trash job that trashed nothing.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/b"), "b"));
    const QString destination = makeScratchFolder(QStringLiteral("sound-to"));
    ASSERT_TRUE(actions.moveItems({itemFor(root + QStringLiteral("/b"), 2)}, QStringLiteral("Move_Selection"), destination));
    QTest::mouseClick(actions.movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    // This file was never written, so the job has an item but nothing to trash.
    ASSERT_TRUE(actions.trashDraggedItems({itemFor(root + QStringLiteral("/gone"), 3)}));
    finish();
    EXPECT_EQ(trashSounds.load(), 1);
    EXPECT_EQ(attention.size(), 3);
    pl::setTrashSound(nullptr);
    QVSVMoveProgressSheet::setAttentionRequest({});
}

// Stops a Trash job of three items halfway and looks at its record from outside while it waits.
// The Restore window must show the row greyed, and neither the window, nor another engine, nor the
// sweep may touch the job's entries. Then the job is let go, its row becomes available, and all
// three items are put back from it.
TEST(RestoreWindow, ARunningJobsRecordIsGreyedUntilItEndsAndItsEntriesAreLeftAlone)
{
    resetTrashAndLogs();
    const QString root = makeScratchFolder(QStringLiteral("running"));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << root + QStringLiteral("/r%1").arg(i);
        ASSERT_TRUE(writeFile(paths.last(), paths.last().toUtf8()));
    }
    SafetyHarness harness({root}, QString());
    harness.snapshot();
    // The job holds still once the second item's .trashinfo is written, before that item moves.
    std::atomic<bool> paused{false};
    // Both flags are atomic because the hook runs on the thread of the job while this thread reads
    // paused and sets release.
    std::atomic<bool> release{false};
    FileOps::setFaultHook([&](FileOp op, const QString& path) {
        static int seen = 0;
        // The counter equals 2 just once, so the first item goes through, the second is held, and
        // the third passes without a stop. At the stop the first item is in the Trash and the
        // second has its .trashinfo but still lies in its old place.
        if (op == FileOp::Step && path == QLatin1String("trashinfo-written") && ++seen == 2) {
            paused = true;
            while (!release)
                QThread::msleep(5);
        }
        return 0;
    });
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    engine.setSettings(settings);
    QVSVMoveRequest request;
    request.isTrash = true;
    for (const QString& path : paths)
        request.items.append(itemFor(path, quint64(request.items.size() + 1)));
    // Starts the job and returns, whereas run would wait for its end, which cannot come before
    // release is set.
    ASSERT_TRUE(engine.moveWithDict(request));
    // Waits up to 2000 times 10 ms, that is 20 seconds, and lets events through meanwhile. The
    // check after it tells a job that never reached the hook from one that is held.
    for (int i = 0; i < 2000 && !paused; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(paused.load());

    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    ASSERT_EQ(restore.items().size(), 1);
    EXPECT_TRUE(restore.items().at(0).inProgress);
    EXPECT_TRUE(restore.items().at(0).name.endsWith(QStringLiteral(" - in progress"))) << restore.items().at(0).name.toStdString();
    auto* list = restore.panel()->findChild<QTableWidget*>(QStringLiteral("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->item(0, 0)->flags() & Qt::ItemIsEnabled);  // greyed: it cannot be ticked
    EXPECT_FALSE(list->item(0, 1)->flags() & Qt::ItemIsEnabled);
    // A call from code is not held back by the flags of the table item, so the window itself has
    // to refuse the tick.
    restore.setChecked(0, true);
    EXPECT_FALSE(restore.items().at(0).isChecked);
    QTest::mouseClick(restore.panel()->findChild<QPushButton*>(QStringLiteral("restoerBtn")), Qt::LeftButton);
    // The first item is in the Trash already. It would be back here if the button had acted on the
    // greyed row.
    EXPECT_FALSE(exists(paths.at(0)));  // nothing of the running job came back
    // Nor does a restore asked of the record by another road take anything of it.
    QVSVMoveToTrash other;
    other.setSettings(settings);
    // Written with its namespace because the local window is also called restore and hides the
    // function.
    const QVSVMoveResult refused = actions_test::restore(other, restore.items().at(0).path);
    EXPECT_EQ(refused.restoredCount, 0);
    // The record must stay, as the running job still has entries to add to it.
    EXPECT_TRUE(refused.recordKept);
    EXPECT_EQ(refused.count(QVSVFailureKind::NotRestored), 1);
    // The sweep after a restore, and at start, leaves the running job's .trashinfo files alone.
    trash_records::removeTrashInfosWithoutItems();

    // Has to come before waitForJob: the thread of the job sleeps in the hook until this is set,
    // and the wait would not end.
    release = true;
    engine.waitForJob();
    FileOps::setFaultHook({});
    EXPECT_EQ(engine.lastResult().handledCount, 3);
    // Would fail if the sweep had taken the second item's .trashinfo, which had no file beside it
    // in the Trash at that moment.
    EXPECT_TRUE(harness.nothingLost());  // every trashed item has its .trashinfo
    ASSERT_EQ(trash_records::recordFiles().size(), 1);
    // The job went on with the same record after the pause, so it lists all three items and not
    // just those from before.
    EXPECT_EQ(trash_records::readRecord(trash_records::recordFiles().first()).entries.size(), 3);
    // Once the job has ended, its row is offered.
    for (int i = 0; i < 500 && restore.items().value(0).inProgress; ++i)
        QTest::qWait(10);
    // The loop above reads value(0), which gives a default row for an empty list, so its end does
    // not prove that a row is there.
    ASSERT_EQ(restore.items().size(), 1);
    ASSERT_FALSE(restore.items().at(0).inProgress);
    EXPECT_TRUE(restore.items().at(0).name.startsWith(QStringLiteral("3 items moved to the Trash at ")));
    EXPECT_TRUE(list->item(0, 0)->flags() & Qt::ItemIsEnabled);
    restore.setChecked(0, true);
    QTest::mouseClick(restore.panel()->findChild<QPushButton*>(QStringLiteral("restoerBtn")), Qt::LeftButton);
    for (const QString& path : paths)
        EXPECT_EQ(readAll(path), path.toUtf8());
    EXPECT_EQ(restore.resultText(), QStringLiteral("3 items put back where they came from."));
    EXPECT_TRUE(restore.notRestored().isEmpty());
    EXPECT_TRUE(harness.nothingLost());
}
