// A job whose worker is stuck in the kernel (a volume that stopped answering) never holds the window:
// Stop answers at once and, after a short grace, the job ends as stopped with what it did so far (the
// list, the Trash record and Undo as after any stop), and Quit from the File menu asks and ends without
// the stuck worker. The volume is stood in for by a fault hook that blocks one file operation until the
// test lets it go; a worker that comes back after it was let go touches nothing more. Label jobs, from
// the Label menu and stopped by the window's Stop, are let go the same way. A basket fill stuck on an
// item's status neither refuses Quit nor holds the program's end.
#include "actions/QVSVFileOps.h"
#include "actions/QVSVFoundItemMoves.h"
#include "actions/QVSVLabelJob.h"
#include "actions/QVSVMoveToTrash.h"
#include "actions/QVSVTrashRecord.h"
#include "actions/ui/QVColorLabelPanel.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVResultListActions.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/QVSorvaneApp.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "platform/fileaccess.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_MoveOptions.h"
#include "ui_ResultPanel.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/xattr.h>

using namespace results_testing;

namespace {

// Answers each modal alert with 1 without showing it, so a quit that asks questions runs to its
// end inside one call. Titles of modal alerts and sheets go into one list, in the order they came,
// for a test to count.
class YesAlerts : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        titles.append(request.title);
        return 1;
    }
    // A sheet is only noted: nothing is shown and no answer is given back.
    void beginSheet(AlertRequest request, QWidget*) override { titles.append(request.title); }
    QStringList titles;
};

// The volume that stops answering: the nth operation of a kind waits until the test lets it go.
class StuckVolume {
public:
    // nth counts from 1 and counts only calls of the given kind, whatever their path. With Trash
    // and 2, the first Trash call passes, the second waits, and a third passes too, since 3 != 2.
    // The hook holds the state by shared pointer because it runs on worker threads, apart from
    // this object's own life.
    StuckVolume(actions::FileOp op, int nth) : state_(std::make_shared<State>())
    {
        actions::FileOps::setFaultHook([state = state_, op, nth](actions::FileOp seen, const QString& path) {
            // Other operations leave before the lock is taken and before the count, so they
            // neither wait nor use up a turn. 0 lets the call go on.
            if (seen != op)
                return 0;
            std::unique_lock guard(state->lock);
            // Counted under the lock, so when several workers come at once exactly one of them is
            // the nth.
            if (++state->seen != nth)
                return 0;
            // The path is set before the waiting flag, under the same lock, so a test that has
            // seen isStuck() turn true reads the right path from stuckOn().
            state->stuckOn = path;
            state->waiting = true;
            state->changed.notify_all();
            // The wait gives up the lock while it sleeps, which is what lets the test read the
            // state meanwhile. The condition guards against spurious wakeups, and lets the call
            // straight through if letGo() came first.
            state->changed.wait(guard, [&] { return state->letGo; });
            state->waiting = false;
            return 0;  // the volume answers after all: the call would go on
        });
    }
    // Lets go first, so that a worker still waiting is freed even when a failed ASSERT left the
    // test early. The hook is then taken out so that the next test starts without it.
    ~StuckVolume()
    {
        letGo();
        actions::FileOps::setFaultHook({});
    }
    // True only while the nth operation sits in the wait: false before it arrives and false again
    // once it was let go. Tests use it both to know when the job is stuck and to prove that it
    // still is.
    bool isStuck() const
    {
        std::lock_guard guard(state_->lock);
        return state_->waiting;
    }
    QString stuckOn() const
    {
        std::lock_guard guard(state_->lock);
        return state_->stuckOn;
    }
    // The flag is set for good, so a second call, as from the destructor after a test's own,
    // changes nothing. It is set under the lock so that a worker about to sleep can't miss it.
    void letGo()
    {
        {
            std::lock_guard guard(state_->lock);
            state_->letGo = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable changed;
        int seen = 0;
        bool waiting = false;
        bool letGo = false;
        QString stuckOn;
    };
    std::shared_ptr<State> state_;
};

// The volume whose items' status never answers: every status look at a file under root made off the
// window's thread waits until the test lets it go, or 20 s after the first at most, so that code that waits for such a
// worker fails the test instead of hanging it.
class HungStatusLooks {
public:
    // Unlike StuckVolume this holds every matching look, from any number of threads at once. The
    // root is turned into encoded bytes once, here, because the watcher gets its paths as bytes
    // and compares them by prefix.
    explicit HungStatusLooks(const QString& root) : state_(std::make_shared<State>())
    {
        pl::setFileAccessWatcher([state = state_, under = QFile::encodeName(root)](pl::FileAccess access,
                                                                                    const QByteArray& path) {
            // Looks made on the application's thread must pass: the test itself runs there, and
            // blocking it would leave nobody to call letGo().
            if (access != pl::FileAccess::Status || !path.startsWith(under)
                || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            std::unique_lock guard(state->lock);
            // Set once and never cleared, so the limit is shared and not renewed for each look. A
            // look at 0 s and one at 15 s both end at 20 s, and one that comes at 25 s doesn't
            // wait at all.
            if (state->waiting == 0 && !state->hungSince)
                state->hungSince = std::chrono::steady_clock::now();
            ++state->waiting;
            state->wake.wait_until(guard, *state->hungSince + std::chrono::seconds(20), [&] { return state->letGo; });
            --state->waiting;
            // The destructor sleeps on this same condition until the count is 0, so each look that
            // leaves has to wake it.
            state->wake.notify_all();
        });
    }
    // Waits until every held look has left before it takes the watcher out. The lock is given up
    // before that, so a look arriving just then can still take it and pass, letGo being set
    // already.
    ~HungStatusLooks()
    {
        letGo();
        std::unique_lock guard(state_->lock);
        state_->wake.wait(guard, [&] { return state_->waiting == 0; });
        guard.unlock();
        pl::setFileAccessWatcher({});
    }
    bool isStuck() const
    {
        std::lock_guard guard(state_->lock);
        return state_->waiting > 0;
    }
    void letGo()
    {
        std::lock_guard guard(state_->lock);
        state_->letGo = true;
        state_->wake.notify_all();
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable wake;
        int waiting = 0;
        bool letGo = false;
        std::optional<std::chrono::steady_clock::time_point> hungSince;  // the 20 s run from the first look
    };
    std::shared_ptr<State> state_;
};

// Builds the real menus, document controller and search window around four small files. Each test
// then searches, picks one copy of each pair, gets a job stuck and ends it by Stop or Quit. The
// preferences are declared first, so they are in place before the other members and go after them.
struct StuckJobs : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", true},
                                          {"Security Trash", 0},
                                          {"Last Criteria Used", duplicateCriteria()}}};
    // Owned by the error delegate, which SetUp hands it to. It is valid only until TearDown puts
    // another presenter in its place.
    YesAlerts* alerts = nullptr;
    std::unique_ptr<QVSVApplicationMenus> menus;
    std::unique_ptr<QVSVDocumentController> documents;
    QVSVSearchPanel* search = nullptr;
    QString root;

    void SetUp() override
    {
        auto made = std::make_unique<YesAlerts>();
        // The plain pointer is taken before the move, as the unique_ptr is empty afterwards.
        alerts = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        documents = std::make_unique<QVSVDocumentController>();
        QVSVApplicationMenus::Commands commands;
        // Quit in the menu is wired to the program's own quit path, so triggering the item in a
        // test closes the real windows and asks the real questions.
        commands.quit = [] { QVSorvaneApp::quitIfEveryWindowCloses(); };
        menus = std::make_unique<QVSVApplicationMenus>(std::move(commands));
        // Has to be in place before newDocument() below, so that the search window gets its menu
        // bar. It captures this fixture and uses menus, so TearDown must take it out before menus
        // goes.
        QVSVWindowRegistry::shared().setMenuBarInstaller([this](QWidget* window) { menus->installInto(window); });
        // Two pairs of files with equal content: 100 bytes of x in a and b, 200 bytes of y in c
        // and d. A duplicate search therefore finds two groups of two, the four rows
        // searchAndWait() waits for.
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c/two.bin", QByteArray(200, 'y')}, {"d/two.bin", QByteArray(200, 'y')}});
        search = documents->newDocument()->searchPanel();
        // The criteria part is not ready as soon as the window is made, so the event loop has to
        // run until it is built.
        ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
        // Puts the test's own tree into each search request as the place to scan, so that the
        // result depends on these four files only.
        search->searchRoad()->setListToScan([this](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
            return true;
        });
    }
    // The order matters: windows close while YesAlerts still answers their questions, the
    // controller goes next, then the installer that uses menus, and only then menus itself.
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (QVSVWindowRegistry::shared().isResultWindow(window) || QVSVWindowRegistry::shared().isSearchWindow(window))
                window->close();
        // The condition is never true, so this is a plain 300 ms in which pending events of the
        // closed windows can run. The tests below use the same form.
        waitUntil([] { return false; }, 300);
        documents.reset();
        QVSVWindowRegistry::shared().setMenuBarInstaller({});
        menus.reset();
        // The Quit tests leave this flag set, and it would otherwise reach the next test in the
        // same process.
        SetApplicationTerminatedNow(false);
        QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<MessageBoxPresenter>());
    }

    // Presses Search and waits for a result window that is ready for a job. A timeout is recorded
    // as a failure but doesn't end the test, because a function that returns a value can't use
    // ASSERT. Callers only check for null.
    QVSVResultPanel* searchAndWait()
    {
        QVSVSearchRoad& road = search->searchRoad()->road();
        QPushButton* button = search->outlets().searchBtn;
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
        QVSVResultPanel* made = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto windows = road.resultWindows();
            // Looked up afresh in each round, and null unless there is exactly one result window,
            // so a stray second window makes the wait fail.
            made = windows.size() == 1 ? dynamic_cast<QVSVResultPanel*>(windows.back().window.get()) : nullptr;
            // A window that has appeared is not enough: the list's own job must have ended with
            // all four rows in, and the basket column must be idle, or a later check of running
            // jobs could be caught by leftovers of the search.
            return made && made->showWindowTerminated() && made->resultList()->jobDidTerminate()
                   && made->resultList()->model()->rowCount() == 4
                   && !dynamic_cast<QVSVBasketCntrl*>(made->basketCntrl())->isWorking();
        }, 60000));
        return made;
    }
    // activateWindow() only asks the window system, which may not comply, so setActiveWindow()
    // sets it within Qt as well. Callers need it before they use a menu item, which acts on the
    // active window.
    static void makeKey(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    }

    // One copy of each group, by a click and a Ctrl+click on its rows; answers their paths.
    static QStringList selectOneOfEachGroup(QVSVResultList* list)
    {
        QVSVFoundListView* view = list->list();
        QStringList chosen;
        bool ctrl = false;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QString path = list->model()->itemAtRow(row)->path();
            // Takes the copies in a and c, that is one.txt and two.bin. One copy of each group
            // stays unselected, and the two chosen names differ, so they can share a destination
            // folder.
            if (!path.contains(QLatin1String("/a/")) && !path.contains(QLatin1String("/c/")))
                continue;
            const QModelIndex index = list->model()->index(row, 0);
            // The first click is plain and replaces whatever was selected; the second holds Ctrl
            // and adds to it.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                              view->visualRect(index).center());
            ctrl = true;
            chosen.append(path);
        }
        return chosen;
    }

    // An ASSERT in here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void pressContinue(QVSVResultListActions* actions)
    {
        QVSVMovePanel* options = actions->movePanel();
        ASSERT_TRUE(waitUntil([&] { return options->panel()->isVisible(); }, 5000));
        QTest::mouseClick(options->ui()->continueBtn, Qt::LeftButton);
    }

    // Returns null if the sheet isn't up with an enabled Stop within 5 s. The button is looked up
    // by object name once, before the wait, so the sheet must already hold it by then.
    static QPushButton* stopButton(QVSVResultListActions* actions)
    {
        QWidget* sheet = actions->progressSheet()->panel();
        QPushButton* stop = sheet->findChild<QPushButton*>(QStringLiteral("stopBtn"));
        return waitUntil([&] { return sheet->isVisible() && stop && stop->isEnabled(); }, 5000) ? stop : nullptr;
    }

    // Label ▸ Label Selected Items…, the swatch of `label` and Continue; answers the job's end signal.
    std::unique_ptr<QSignalSpy> labelSelection(QVSVResultPanel* window, int label)
    {
        makeKey(window->panel());
        // Done by hand because the menu is never opened here. Without it the item could keep an
        // old enabled state, and trigger() does nothing on a disabled action.
        menus->menuNeedsUpdate(menus->outlets().labelMenu);
        QAction* item = menus->outlets().setLabelItem;
        EXPECT_TRUE(item->isEnabled());
        if (!item->isEnabled())
            return nullptr;
        item->trigger();
        QVSVResultList* list = window->resultList();
        QVColorLabelPanel* sheet = list->systemLabelPanelCntrl();
        EXPECT_TRUE(sheet && waitUntil([&] { return sheet->panel()->isVisible(); }, 5000));
        if (!sheet)
            return nullptr;
        QTest::mouseClick(sheet->labelView()->swatch(label), Qt::LeftButton);
        QTest::mouseClick(sheet->continueBtn(), Qt::LeftButton);
        // The job has to be running right after the click on Continue. That is also why the spy
        // can be attached this late and still catch the end signal.
        EXPECT_TRUE(list->labelJob() && list->isLabelling());
        return list->labelJob() ? std::make_unique<QSignalSpy>(list->labelJob(), &QVSVLabelJob::finished) : nullptr;
    }

    // Finds the item by its exact path in the rows as they are now, or returns null. Row numbers
    // can't be kept across a job, as rows may go.
    static QVSVFoundItemPtr itemAt(QVSVResultList* list, const QString& path)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->itemAtRow(row)->path() == path)
                return list->model()->itemAtRow(row);
        return nullptr;
    }

    // Counts instead of answering yes or no, so that an item shown twice fails a check for 1 just
    // as a missing one does.
    static int rowsShowing(QVSVResultList* list, const QString& path)
    {
        int found = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            found += list->model()->itemAtRow(row)->path() == path ? 1 : 0;
        return found;
    }
};

// Original paths of everything trashed since recordsBefore was taken. Only record files that are
// new since then are read, so records left by earlier tests don't count.
QStringList recordedOldPaths(const QStringList& recordsBefore)
{
    QStringList paths;
    for (const QString& record : trash_records::recordFiles()) {
        if (recordsBefore.contains(record))
            continue;
        for (const TrashRecordEntry& entry : trash_records::readRecord(record).entries)
            paths.append(entry.originalPath().text());
    }
    return paths;
}

// The tags the item has, as the file managers read them; "<none>" without any.
QString tagsOf(const QString& path)
{
    // The l form reads the attribute of a link itself, not of its target. The value comes without
    // a closing zero, so its returned length is used to build the string.
    char value[256] = {};
    const ssize_t length = ::lgetxattr(pl::encodeNativePath(path).constData(), QVSVLabelJob::kXdgTagsAttribute, value,
                                       sizeof value);
    return length < 0 ? QStringLiteral("<none>") : QString::fromUtf8(value, int(length));
}

// Finds out by trying: sets a one-byte attribute and removes it again, so the file is left as it
// was. The label tests skip when this fails, as labels are kept in user attributes. The file must
// exist, or the answer is false too.
bool holdsUserAttributes(const QString& path)
{
    const QByteArray native = pl::encodeNativePath(path);
    if (::lsetxattr(native.constData(), "user.sorvane.probe", "1", 1, 0) != 0)
        return false;
    ::lremovexattr(native.constData(), "user.sorvane.probe");
    return true;
}

}  // namespace

TEST_F(StuckJobs, StopLetsGoOfATrashJobStuckOnItsSecondItemAndKeepsWhatTheFirstDid)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    QVSVResultList* list = window->resultList();
    QVSVResultListActions* actions = list->moveActions();
    const QStringList chosen = selectOneOfEachGroup(list);
    ASSERT_EQ(chosen.size(), 2);
    const QStringList recordsBefore = trash_records::recordFiles();
    // The count belongs to the process and not to this job, so only its growth by one says
    // anything.
    const int letGoBefore = QVSVMoveToTrash::abandonedWorkers();

    // With 2, the first item is really trashed and the second hangs. As a local of the test this
    // object goes before TearDown runs, so the worker is freed before the windows are closed.
    StuckVolume volume(actions::FileOp::Trash, 2);
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_NO_FATAL_FAILURE(pressContinue(actions));
    ASSERT_TRUE(waitUntil([&] { return volume.isStuck(); }, 10000));
    const QString stuckPath = volume.stuckOn();
    // Which item hangs depends on the order the job takes them in, not on the order of the clicks,
    // so the finished one is worked out from the stuck one.
    const QString donePath = chosen.at(0) == stuckPath ? chosen.at(1) : chosen.at(0);
    ASSERT_TRUE(chosen.contains(stuckPath));

    QPushButton* stop = stopButton(actions);
    ASSERT_TRUE(stop);
    auto* info = actions->progressSheet()->panel()->findChild<QLabel*>(QStringLiteral("infoFld"));
    QElapsedTimer answered;
    answered.start();
    QTest::mouseClick(stop, Qt::LeftButton);
    // Checked with no event loop run in between, so it is the click's own handling that must
    // disable the button, not some later step of the job.
    EXPECT_FALSE(stop->isEnabled()) << "Stop answers at once";
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text(), pl::localizedString(QStringLiteral("Stopping")));
    // The wait allows 10 s while the check below allows about 6, so a job that ends too late is
    // told apart from one that never ends.
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }, 10000)) << "the stuck job was never let go";
    EXPECT_LT(answered.elapsed(), testing_support::stretchedMs(6000));
    EXPECT_FALSE(actions->progressSheet()->panel()->isVisible());
    // Gives the checks above their meaning: if the worker had come back, the job would have ended
    // by itself and not by being let go.
    EXPECT_TRUE(volume.isStuck()) << "its worker still waits in the volume";
    EXPECT_EQ(QVSVMoveToTrash::abandonedWorkers(), letGoBefore + 1);
    EXPECT_TRUE(actions->moveDel()->lastResult().stopped);

    // What the first item did stands: gone from its place and the list, in the record for Restore.
    EXPECT_FALSE(QFileInfo::exists(donePath));
    EXPECT_TRUE(QFileInfo::exists(stuckPath)) << "what was not done stays in place";
    // The row may go a little after the job has ended, so this is waited for, while the file and
    // the record are checked directly.
    ASSERT_TRUE(waitUntil([&] { return rowsShowing(list, donePath) == 0; }, 5000));
    EXPECT_EQ(rowsShowing(list, stuckPath), 1);
    EXPECT_EQ(recordedOldPaths(recordsBefore), QStringList{donePath});

    // The window goes on: another job runs on a worker of its own.
    actions::FileOps::setFaultHook({});
    ASSERT_TRUE(waitUntil([&] { return !window->jobsRunning(); }, 5000));
    makeKey(window->panel());
    // Only the stuck item may be in the second job. Its row is then looked up by path, as the
    // removal of the first item may have moved it.
    list->list()->selectionModel()->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->itemAtRow(row)->path() == stuckPath)
            QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                              list->list()->visualRect(list->model()->index(row, 0)).center());
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_NO_FATAL_FAILURE(pressContinue(actions));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(stuckPath) && !actions->isBusy(); }, 10000));

    // The volume answers at last: the worker let go parks and moves nothing more.
    volume.letGo();
    // Gives the freed worker time to do wrong before the checks look for it.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(volume.isStuck());
    // The records read here cover both jobs. A count of 2 would mean that the freed worker had
    // gone on and trashed the item as well.
    EXPECT_EQ(recordedOldPaths(recordsBefore).count(stuckPath), 1) << "trashed once, by the second job";
}

TEST_F(StuckJobs, StopLetsGoOfAStuckMoveAndUndoPutsBackWhatItMoved)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    QVSVResultList* list = window->resultList();
    QVSVResultListActions* actions = list->moveActions();
    const QStringList chosen = selectOneOfEachGroup(list);
    ASSERT_EQ(chosen.size(), 2);
    const QString destination = testing_support::makeScratchFolder(QStringLiteral("stuck-move"));

    StuckVolume volume(actions::FileOp::Rename, 2);
    // Starts the move straight on the list's actions with a given destination. The options panel
    // still comes up and has to be confirmed before any file is touched.
    ASSERT_TRUE(actions->moveItems(moveItemsFromFoundItems(list->list()->selectedRows()), QStringLiteral("Move"),
                                   destination));
    ASSERT_NO_FATAL_FAILURE(pressContinue(actions));
    ASSERT_TRUE(waitUntil([&] { return volume.isStuck(); }, 10000));
    const QString stuckPath = volume.stuckOn();
    ASSERT_TRUE(chosen.contains(stuckPath));
    const QString donePath = chosen.at(0) == stuckPath ? chosen.at(1) : chosen.at(0);
    // The file name is kept in the destination: one.txt and two.bin don't clash there, so no new
    // name is needed.
    const QString movedTo = destination + QLatin1Char('/') + QFileInfo(donePath).fileName();

    QPushButton* stop = stopButton(actions);
    ASSERT_TRUE(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(movedTo));
    EXPECT_FALSE(QFileInfo::exists(donePath));
    EXPECT_TRUE(QFileInfo::exists(stuckPath));
    // From here on operations pass without the hook, so Undo can rename freely. The first worker
    // is already inside the hook and stays there until the volume object goes at the end of the
    // test.
    actions::FileOps::setFaultHook({});

    // Edit > Undo, as after any stopped move: the one item that went comes back.
    makeKey(window->panel());
    menus->menuNeedsUpdate(menus->outlets().editMenu);
    ASSERT_TRUE(menus->outlets().undoItem->isEnabled()) << "the item moved so far is in the undo step";
    menus->outlets().undoItem->trigger();
    // Undo runs as a job of its own, so both the file's return and the end of that job are waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(donePath) && !actions->isBusy(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(movedTo));
    EXPECT_TRUE(QFileInfo::exists(stuckPath));
}

TEST_F(StuckJobs, QuitFromTheFileMenuAsksAndEndsWithoutTheStuckWorker)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    // The window may be deleted while quitting. QPointer then turns null, where a plain pointer
    // would be left dangling in the checks below.
    const QPointer<QWidget> resultWindow = window->panel();
    QVSVResultList* list = window->resultList();
    QVSVResultListActions* actions = list->moveActions();
    const QStringList chosen = selectOneOfEachGroup(list);
    ASSERT_EQ(chosen.size(), 2);
    const QStringList recordsBefore = trash_records::recordFiles();

    StuckVolume volume(actions::FileOp::Trash, 2);
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_NO_FATAL_FAILURE(pressContinue(actions));
    ASSERT_TRUE(waitUntil([&] { return volume.isStuck(); }, 10000));
    const QString stuckPath = volume.stuckOn();
    ASSERT_TRUE(stopButton(actions)) << "the sheet is up, its job stuck";

    const QString closeQuestion = pl::localizedString(QStringLiteral("close_window_advise"), QStringLiteral("Errors"));
    makeKey(resultWindow);
    QElapsedTimer quitting;
    quitting.start();
    // The alerts are answered at once and the quit runs inside this call, so the time measured
    // includes any wait for the worker.
    menus->outlets().quitItem->trigger();
    EXPECT_LT(quitting.elapsed(), testing_support::stretchedMs(8000)) << "Quit waited for the stuck worker";
    EXPECT_EQ(alerts->titles.count(closeQuestion), 1) << "the result window asks as it does after any job";
    EXPECT_TRUE(ApplicationTerminatedNow());
    EXPECT_TRUE(waitUntil([&] { return resultWindow.isNull() || !resultWindow->isVisible(); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(stuckPath));
    // Read back from the record files, so the part done before the hang must have been written
    // even though its worker never came back.
    const QStringList recorded = recordedOldPaths(recordsBefore);
    ASSERT_EQ(recorded.size(), 1) << "the item trashed before the volume stopped answering is recorded";
    EXPECT_FALSE(QFileInfo::exists(recorded.at(0)));
}

TEST_F(StuckJobs, StopLetsGoOfALabelJobStuckOnItsSecondItemAndKeepsTheFirstLabel)
{
    // Asked before the search, so that a file system without these attributes costs no time and no
    // false failure.
    if (!holdsUserAttributes(root + QStringLiteral("/a/one.txt")))
        GTEST_SKIP() << "the scratch folder's file system holds no user extended attributes";
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    QVSVResultList* list = window->resultList();
    const QStringList chosen = selectOneOfEachGroup(list);
    ASSERT_EQ(chosen.size(), 2);
    const int letGoBefore = QVSVLabelJob::abandonedWorkers();

    StuckVolume volume(actions::FileOp::WriteLabel, 2);
    // The spy is kept for the whole test: the result of the stopped job is read from it further
    // down.
    const std::unique_ptr<QSignalSpy> ended = labelSelection(window, 2);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(waitUntil([&] { return volume.isStuck(); }, 10000));
    const QString stuckPath = volume.stuckOn();
    ASSERT_TRUE(chosen.contains(stuckPath));
    const QString donePath = chosen.at(0) == stuckPath ? chosen.at(1) : chosen.at(0);
    const QString green = QVColorLabelView::labelName(2);
    // Read from the file directly and not through the hooked operations, so this look can neither
    // hang nor change the count.
    EXPECT_EQ(tagsOf(donePath), green) << "the first item was labelled before the volume stopped answering";

    // A label job is stopped by the result window's own button; the trash and move tests use the
    // one on the progress sheet.
    QPushButton* stop = window->outlets().abortJobBtn;
    ASSERT_TRUE(waitUntil([&] { return stop->isVisible() && stop->isEnabled(); }, 5000));
    QElapsedTimer answered;
    answered.start();
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(stop->isEnabled()) << "Stop answers at once";
    EXPECT_EQ(window->statusText(), pl::localizedString(QStringLiteral("Stopping")));
    ASSERT_TRUE(waitUntil([&] { return !list->isLabelling(); }, 10000)) << "the stuck job was never let go";
    EXPECT_LT(answered.elapsed(), testing_support::stretchedMs(6000));
    EXPECT_TRUE(volume.isStuck()) << "its worker still waits in the volume";
    EXPECT_EQ(QVSVLabelJob::abandonedWorkers(), letGoBefore + 1);

    // What the first item got stands, in the file, the list and the report; the stuck one is not counted.
    ASSERT_EQ(ended->size(), 1);
    // The result is the first argument of the only emission, which the size check above makes
    // certain.
    const auto result = ended->front().front().value<QVSVLabelJob::Result>();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.handled, 1);
    ASSERT_TRUE(itemAt(list, donePath) && itemAt(list, stuckPath));
    EXPECT_EQ(result.labelled, QList<quint64>{itemAt(list, donePath)->id()});
    // The item keeps the label number shifted left by one bit: label 2 is held as 4, and label 5
    // further down as 10. An item without a label has 0.
    EXPECT_EQ(itemAt(list, donePath)->systemLabel(), 2 << 1);
    EXPECT_EQ(itemAt(list, stuckPath)->systemLabel(), 0);
    EXPECT_EQ(tagsOf(stuckPath), QStringLiteral("<none>"));

    // The window goes on: the stuck item gets another label from a job of its own.
    ASSERT_TRUE(waitUntil([&] { return !window->jobsRunning(); }, 5000));
    // The stuck worker isn't freed by this, as it already waits inside the hook. Only new calls
    // are spared, here those of the second label job.
    actions::FileOps::setFaultHook({});
    makeKey(window->panel());
    list->list()->selectionModel()->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->itemAtRow(row)->path() == stuckPath)
            QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                              list->list()->visualRect(list->model()->index(row, 0)).center());
    // A different label from the first job's, so that a late write by the freed worker would show
    // as the wrong tag at the end.
    const std::unique_ptr<QSignalSpy> again = labelSelection(window, 5);
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitUntil([&] { return !again->isEmpty(); }, 10000));
    const QString yellow = QVColorLabelView::labelName(5);
    EXPECT_EQ(tagsOf(stuckPath), yellow);
    EXPECT_EQ(itemAt(list, stuckPath)->systemLabel(), 5 << 1);

    // The volume answers at last: the worker let go parks and writes nothing more.
    volume.letGo();
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(volume.isStuck());
    EXPECT_EQ(tagsOf(stuckPath), yellow) << "the let-go job's label never lands over the later one";
    EXPECT_EQ(tagsOf(donePath), green);
}

TEST_F(StuckJobs, QuitFromTheFileMenuEndsWithoutALabelJobsStuckWorker)
{
    if (!holdsUserAttributes(root + QStringLiteral("/a/one.txt")))
        GTEST_SKIP() << "the scratch folder's file system holds no user extended attributes";
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    const QPointer<QWidget> resultWindow = window->panel();
    QVSVResultList* list = window->resultList();
    const QStringList chosen = selectOneOfEachGroup(list);
    ASSERT_EQ(chosen.size(), 2);

    StuckVolume volume(actions::FileOp::WriteLabel, 2);
    // Only the start of the job matters here. The spy is dropped at once, as the job's end isn't
    // examined in this test.
    ASSERT_TRUE(labelSelection(window, 6));
    ASSERT_TRUE(waitUntil([&] { return volume.isStuck(); }, 10000));
    const QString stuckPath = volume.stuckOn();
    const QString donePath = chosen.at(0) == stuckPath ? chosen.at(1) : chosen.at(0);

    makeKey(resultWindow);
    QElapsedTimer quitting;
    quitting.start();
    menus->outlets().quitItem->trigger();
    EXPECT_LT(quitting.elapsed(), testing_support::stretchedMs(8000)) << "Quit waited for the stuck worker";
    EXPECT_TRUE(ApplicationTerminatedNow());
    EXPECT_TRUE(waitUntil([&] { return resultWindow.isNull() || !resultWindow->isVisible(); }, 5000))
        << "the window's label job held it open";
    // The quit went through with the worker still held, so it can't have waited for it to finish.
    EXPECT_TRUE(volume.isStuck());
    EXPECT_EQ(tagsOf(donePath), QVColorLabelView::labelName(6));
    EXPECT_EQ(tagsOf(stuckPath), QStringLiteral("<none>"));
}

// A saved smart basket whose rule looks at each item's permissions, loaded from the column's Baskets
// menu while the items' volume does not answer: its fill sits in the status look. File > Quit, and the
// termination signal with the end of the program after it, go through within the fill's grace; the
// window goes without the fill, which, once the volume answers, comes back to objects that still stand
// and touches nothing of the window.
struct StuckBasketFill : StuckJobs {
    // Lives in the fixture because both the loading helper and volumeAnswers() work on it. A test
    // that fails early keeps it through TearDown, where the 20 s limit is what ends the wait.
    std::unique_ptr<HungStatusLooks> volume;
    // Turns null if the column is deleted, which is how volumeAnswers() sees whether it outlived
    // its window.
    QPointer<QVSVBasketCntrl> column;

    // Stores the basket, searches, makes the volume hang and loads the basket from the menu, in
    // that order. Returns the window only if the fill is really stuck, and null otherwise, with
    // the failure already recorded.
    QVSVResultPanel* windowWithAStuckFill()
    {
        QVariantMap baskets;
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            baskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                           record);
        const QString name = QStringLiteral("Read and write");
        // The permissions rule is what makes the fill look at each item's status, and so run into
        // the held volume.
        const QVariantMap rules{{basket_keys::basketName, name},
                                {basket_keys::loadAlways, false},
                                {QStringLiteral("isPermissions"), true},
                                {QStringLiteral("permissionsStruct"), QVariantMap{{QStringLiteral("whichItem"), 1}}}};
        baskets.insert(name, QVariantMap{{basket_keys::basketId, 3}, {basket_keys::criteria, rules}});
        baskets.insert(QStringLiteral("Last Basket id"), 3);
        // Stored before the search, so that the result window opened by it finds the basket among
        // the saved ones.
        prefs.prefs().setObject(baskets, QStringLiteral("Baskets"));

        QVSVResultPanel* window = searchAndWait();
        if (!window)
            return nullptr;
        column = dynamic_cast<QVSVBasketCntrl*>(window->basketCntrl());
        QAction* load = nullptr;
        for (QAction* sub : column->basketsMenu()->actions()) {
            if (!sub->menu() || sub->menu()->objectName() != QLatin1String("Load_Basket_Menu"))
                continue;
            // The menu isn't really opened, so its signal is sent by hand to have its entries
            // brought up to date before the basket is looked for by name.
            emit sub->menu()->aboutToShow();
            for (QAction* action : sub->menu()->actions())
                if (action->text() == name)
                    load = action;
        }
        EXPECT_TRUE(load);
        if (!load)
            return nullptr;
        // Only now, with the search over and the column idle. Set any earlier, it would also hold
        // status looks that the search makes off the window's thread.
        volume = std::make_unique<HungStatusLooks>(root);
        load->trigger();
        EXPECT_TRUE(waitUntil([&] { return volume->isStuck(); }, 10000));
        // The fill gets another 300 ms to end by mistake, so the checks after it show a fill that
        // stays stuck and not one seen in passing.
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(column->isWorking()) << "the fill waits in the status look";
        EXPECT_TRUE(window->jobsRunning()) << "until Quit, the fill holds the window as any job does";
        return column->isWorking() ? window : nullptr;
    }

    // The volume answers at last: the fill comes back and ends on its column, kept for it.
    void volumeAnswers()
    {
        EXPECT_TRUE(volume->isStuck()) << "the fill was let go, not ended";
        ASSERT_TRUE(column) << "the column went while its fill could still come back";
        // Destroying it lets the looks go and returns only when each held look has left the
        // watcher.
        volume.reset();
        // Both are required: a column deleted before it was seen idle never meets this condition,
        // so the wait runs out and fails.
        EXPECT_TRUE(waitUntil([&] { return column && !column->isWorking(); }, 10000));
        waitUntil([] { return false; }, 300);
    }
};

TEST_F(StuckBasketFill, QuitFromTheFileMenuEndsWithoutTheFillStuckOnAnItemsStatus)
{
    QVSVResultPanel* window = windowWithAStuckFill();
    ASSERT_TRUE(window);
    const QPointer<QWidget> resultWindow = window->panel();
    const QString closeQuestion = pl::localizedString(QStringLiteral("close_window_advise"), QStringLiteral("Errors"));
    makeKey(resultWindow);
    QElapsedTimer quitting;
    quitting.start();
    menus->outlets().quitItem->trigger();
    EXPECT_LT(quitting.elapsed(), testing_support::stretchedMs(8000)) << "Quit waited for the stuck fill";
    EXPECT_TRUE(ApplicationTerminatedNow()) << "Quit was refused";
    EXPECT_EQ(alerts->titles.count(closeQuestion), 1) << "the result window asks as it does after any job";
    EXPECT_TRUE(waitUntil([&] { return resultWindow.isNull() || !resultWindow->isVisible(); }, 5000))
        << "the stuck fill held the window open";
    // Its window gone, the fill's column stays for it.
    waitUntil([] { return false; }, 300);
    // The window has closed by now, so a fill that still reached for it would do so here.
    ASSERT_NO_FATAL_FAILURE(volumeAnswers());
    EXPECT_TRUE(resultWindow.isNull() || !resultWindow->isVisible());
}

TEST_F(StuckBasketFill, ATerminationSignalAndTheProgramsEndGoWithoutTheFillStuckOnAnItemsStatus)
{
    QVSVResultPanel* window = windowWithAStuckFill();
    ASSERT_TRUE(window);
    const QPointer<QWidget> resultWindow = window->panel();
    QElapsedTimer ending;
    ending.start();
    // Goes straight to the program's quitNow(), not through the menu, so this test makes no claim
    // about the close question.
    QVSorvaneApp::quitNow();
    EXPECT_TRUE(ApplicationTerminatedNow());
    // Part of the measured time, so destroying the windows may not wait for the fill either.
    // TearDown resets the same pointer again, which does nothing once it is null.
    documents.reset();  // the end of the program lets go of every window
    EXPECT_LT(ending.elapsed(), testing_support::stretchedMs(8000)) << "the program's end waited for the stuck fill";
    EXPECT_TRUE(resultWindow.isNull() || !resultWindow->isVisible());
    // Comes after the controller is gone, so the column must have been kept alive by something
    // other than its window or document.
    ASSERT_NO_FATAL_FAILURE(volumeAnswers());
}
