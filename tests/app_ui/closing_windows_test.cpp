// Closing windows never drops a found list without a word: a search window closed while its result
// windows are open leaves them open (and the program running), each result window asks before it goes,
// Quit asks every one of them, and a result saved and unchanged since closes without the question.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/QVSorvaneApp.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "locations/ui/LocationViewAnimation.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <deque>

using namespace results_testing;

namespace {

// Answers the questions in the order given (then yes), and keeps the titles asked.
class ScriptedAlerts : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        titles.append(request.title);
        if (answers.empty())
            return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beginSheet(AlertRequest request, QWidget*) override { titles.append(request.title); }
    std::deque<int> answers;
    QStringList titles;
};

constexpr int kYes = 1;
constexpr int kNo = 0;
// The answers of Quit's one question for several windows.
constexpr int kQuitAll = 1;
constexpr int kCancelQuit = 0;
constexpr int kReviewEach = -1;

struct ClosingWindows : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", true},
                                          {"Last Criteria Used", duplicateCriteria()}}};
    ScriptedAlerts* alerts = nullptr;
    std::unique_ptr<QVSVApplicationMenus> menus;
    std::unique_ptr<QVSVDocumentController> documents;
    QVSVSearchPanel* search = nullptr;
    QPointer<QWidget> searchWindow;
    QString root;
    const QString closeQuestion = pl::localizedString(QStringLiteral("close_window_advise"), QStringLiteral("Errors"));

    void SetUp() override
    {
        auto made = std::make_unique<ScriptedAlerts>();
        alerts = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        documents = std::make_unique<QVSVDocumentController>();
        QVSVApplicationMenus::Commands commands;
        commands.saveResult = [this] { documents->saveResultOfKeyWindow(); };
        commands.quit = [] { QVSorvaneApp::quitIfEveryWindowCloses(); };
        menus = std::make_unique<QVSVApplicationMenus>(std::move(commands));
        QVSVWindowRegistry::shared().setMenuBarInstaller([this](QWidget* window) { menus->installInto(window); });
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')}});
        search = documents->newDocument()->searchPanel();
        searchWindow = search->window();
        ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
        search->searchRoad()->setListToScan([this](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
            return true;
        });
    }
    void TearDown() override
    {
        alerts->answers.clear();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (QVSVWindowRegistry::shared().isResultWindow(window) || QVSVWindowRegistry::shared().isSearchWindow(window))
                window->close();
        // The closed windows go on the next turns of the event loop.
        waitUntil([] { return false; }, 300);
        documents.reset();
        QVSVWindowRegistry::shared().setMenuBarInstaller({});
        menus.reset();
        SetApplicationTerminatedNow(false);
        QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<MessageBoxPresenter>());
    }
    static QVSVResultPanel* resultWindow(const QVSVSearchRoad::ResultWindowEntry& entry)
    {
        return dynamic_cast<QVSVResultPanel*>(entry.window.get());
    }
    QVSVResultPanel* searchAndWait()
    {
        QVSVSearchRoad& road = search->searchRoad()->road();
        const size_t before = road.resultWindows().size();
        QPushButton* button = search->outlets().searchBtn;
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
        QVSVResultPanel* made = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto windows = road.resultWindows();
            made = windows.size() == before + 1 ? resultWindow(windows.back()) : nullptr;
            return made && made->showWindowTerminated() && made->resultList()->jobDidTerminate()
                   && !dynamic_cast<QVSVBasketCntrl*>(made->basketCntrl())->isWorking();
        }, 60000));
        return made;
    }
    static void makeKey(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    }
    int questionsAsked() const { return int(alerts->titles.count(closeQuestion)); }
    QString quitQuestion(int windows) const
    {
        return pl::localizedString(QStringLiteral("quit_lose_results"), QStringLiteral("Errors"))
            .replace(QStringLiteral("%@"), QString::number(windows));
    }
    // File > Save Result… on the window, then the panel's OK; answers whether the document was written.
    bool saveThroughMenu(QVSVResultPanel* window, const QString& path)
    {
        makeKey(window->panel());
        EXPECT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
        menus->menuNeedsUpdate(menus->outlets().fileMenu);
        menus->outlets().saveResultItem->trigger();
        QFileDialog* panel = testing_support::waitForFilePanel();
        auto* saver = window->findChild<QVSVSavedResult*>();
        if (!panel || !saver)
            return false;
        QSignalSpy ended(saver, &QVSVSavedResult::jobDidEnd);
        testing_support::chooseInFilePanel(panel, path);
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000));
        return saver->outcome().written;
    }
};

}  // namespace

TEST_F(ClosingWindows, CtrlWOnTheSearchWindowLeavesItsResultWindowsOpenAndEachStillAsksWhenClosed)
{
    QVSVResultPanel* first = searchAndWait();
    QVSVResultPanel* second = searchAndWait();
    ASSERT_TRUE(first && second);
    const QPointer<QWidget> firstWindow = first->panel();
    const QPointer<QWidget> secondWindow = second->panel();
    const int rows = first->resultList()->model()->rowCount();
    ASSERT_GT(rows, 0);

    // Qt ends the program when its last window closes.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    makeKey(searchWindow);
    QTest::keyClick(searchWindow, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return searchWindow.isNull() || !searchWindow->isVisible(); }, 5000))
        << "Ctrl+W closes the search window";
    EXPECT_EQ(questionsAsked(), 0) << "the search window itself holds no found list";
    // The search window's document is gone; its result windows are not.
    EXPECT_TRUE(waitUntil([&] { return documents->documents().isEmpty(); }, 5000));
    waitUntil([] { return false; }, 300);
    ASSERT_TRUE(firstWindow && secondWindow);
    EXPECT_TRUE(firstWindow->isVisible());
    EXPECT_TRUE(secondWindow->isVisible());
    EXPECT_EQ(first->resultList()->model()->rowCount(), rows);
    EXPECT_EQ(lastWindowClosed.count(), 0) << "the program goes on while result windows are open";
    EXPECT_TRUE(QVSVWindowRegistry::shared().isResultWindow(firstWindow));
    // Its commands still reach it: File > Save Result… opens the window's save panel.
    makeKey(firstWindow);
    menus->menuNeedsUpdate(menus->outlets().fileMenu);
    ASSERT_TRUE(menus->outlets().saveResultItem->isEnabled());
    menus->outlets().saveResultItem->trigger();
    QFileDialog* savePanel = testing_support::waitForFilePanel();
    ASSERT_TRUE(savePanel && savePanel->objectName() == QStringLiteral("saveResultPanel"));
    savePanel->reject();

    // Its own close (the title bar's button, Ctrl+W) asks; No keeps it, Yes closes it.
    alerts->answers = {kNo};
    firstWindow->close();
    EXPECT_EQ(questionsAsked(), 1);
    EXPECT_TRUE(firstWindow && firstWindow->isVisible());
    alerts->answers = {kYes};
    makeKey(firstWindow);
    QTest::keyClick(firstWindow, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(questionsAsked(), 2);
    EXPECT_TRUE(waitUntil([&] { return firstWindow.isNull(); }, 5000)) << "a closed result window goes";
    EXPECT_TRUE(secondWindow && secondWindow->isVisible()) << "the other one stays";
}

TEST_F(ClosingWindows, QuitAsksEveryResultWindowAndOneThatIsKeptKeepsTheProgramRunning)
{
    QVSVResultPanel* first = searchAndWait();
    QVSVResultPanel* second = searchAndWait();
    ASSERT_TRUE(first && second);
    const QPointer<QWidget> windows[] = {first->panel(), second->panel()};
    // Review Each, then the first window's question is answered Yes, the second's No.
    alerts->answers = {kReviewEach, kYes, kNo};
    makeKey(windows[0]);
    menus->outlets().quitItem->trigger();
    EXPECT_EQ(alerts->titles.value(0), quitQuestion(2));
    EXPECT_EQ(questionsAsked(), 2) << "every result window asks";
    waitUntil([] { return false; }, 300);
    int open = 0;
    for (const QPointer<QWidget>& window : windows)
        open += window && window->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1) << "the window whose question was answered No stays";
    EXPECT_FALSE(ApplicationTerminatedNow()) << "and the program goes on";
}

// Quit while a search window waits for its location rows to take their places (an animation slowed by
// Shift lasts seconds): the program waits for no animation.
TEST_F(ClosingWindows, QuitWaitsForNoLocationRowAnimation)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("leaving"));
    const QString name = QFileInfo(folder).fileName();
    QVSVSearchPanel* other = documents->newDocument()->searchPanel();
    QVSVScanListCntrl* const lists[] = {search->scanListCntrl(), other->scanListCntrl()};
    for (QVSVScanListCntrl* list : lists) {
        ASSERT_TRUE(list);
        list->waitUntilListIsBuilt();
    }
    const auto rowNamed = [&name](QVSVScanListCntrl* list) -> QVSVLocationController* {
        for (QVSVLocationController* row : list->locationViewsArray())
            if (row->name() == name)
                return row;
        return nullptr;
    };
    // A folder added in one window is listed in both (from its name at once: its look may be slow on a
    // crowded machine, and does not matter here).
    ASSERT_TRUE(lists[0]->addChosenLocation(folder));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(std::begin(lists), std::end(lists),
                           [&](QVSVScanListCntrl* list) { return rowNamed(list) && !list->isAnimating(); });
    }, testing_support::stretchedMs(30000)));

    const int usual = LocationViewAnimation::defaultDuration();
    LocationViewAnimation::setDefaultDurationForTesting(LocationViewAnimation::slowDuration());
    // Removed in the first window, the row leaves the second one too, which waits for it to be gone;
    // Quit is chosen meanwhile.
    QElapsedTimer sinceQuit;
    QTimer::singleShot(300, [&] {
        sinceQuit.start();
        menus->outlets().quitItem->trigger();
    });
    rowNamed(lists[0])->locationView()->setIsSelected(true);
    lists[0]->removeAction();
    LocationViewAnimation::setDefaultDurationForTesting(usual);
    ASSERT_TRUE(sinceQuit.isValid()) << "Quit was not chosen during the wait";
    EXPECT_LT(sinceQuit.elapsed(), 2000) << "Quit waited for the rows' animation";
    EXPECT_TRUE(ApplicationTerminatedNow());
    EXPECT_TRUE(!searchWindow || !searchWindow->isVisible()) << "the windows closed";
}

// Quit while a mode switch waits for the cross-fade before it (slowed by Shift, it lasts seconds): the
// program waits for no cross-fade either.
TEST_F(ClosingWindows, QuitWaitsForNoModeCrossFade)
{
    QVSVSearchModes* modes = search->searchModes();
    QVSVModeToolbarView* buttons = search->searchToolbar()->modesView();
    ASSERT_TRUE(modes && buttons);
    searchWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(searchWindow));
    QTest::keyPress(searchWindow->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mouseClick(buttons->baseModeBtn(), Qt::LeftButton, Qt::ShiftModifier);
    const QPointer<QAbstractAnimation> crossFade = modes->modeAnimation();
    ASSERT_TRUE(crossFade);
    ASSERT_GT(crossFade->totalDuration(), 5000) << "Shift did not slow the cross-fade";

    QElapsedTimer sinceQuit;
    QTimer::singleShot(300, [&] {
        sinceQuit.start();
        menus->outlets().quitItem->trigger();
    });
    // Back to the advanced mode at once: the switch waits for the first cross-fade to end.
    QTest::mouseClick(buttons->advancedModeBtn(), Qt::LeftButton, Qt::ShiftModifier);
    QTest::keyRelease(searchWindow->windowHandle(), Qt::Key_Shift);
    ASSERT_TRUE(sinceQuit.isValid()) << "Quit was not chosen during the wait";
    EXPECT_LT(sinceQuit.elapsed(), 2000) << "Quit waited for the cross-fade";
    EXPECT_TRUE(!crossFade || crossFade->state() == QAbstractAnimation::Stopped);
    EXPECT_TRUE(ApplicationTerminatedNow());
    EXPECT_TRUE(!searchWindow || !searchWindow->isVisible()) << "the windows closed";
}

// Quit with several result windows asks once, saying how many lists would be lost: Quit closes them all
// without asking each, Cancel keeps every window and the program.
TEST_F(ClosingWindows, QuitWithSeveralResultWindowsAsksOnceForAll)
{
    QVSVResultPanel* first = searchAndWait();
    QVSVResultPanel* second = searchAndWait();
    QVSVResultPanel* third = searchAndWait();
    ASSERT_TRUE(first && second && third);
    const QPointer<QWidget> windows[] = {first->panel(), second->panel(), third->panel()};
    const auto open = [&] {
        int count = 0;
        for (const QPointer<QWidget>& window : windows)
            count += window && window->isVisible() ? 1 : 0;
        return count;
    };
    const struct {
        const char* answer;
        int given;
        int openAfter;
        bool programEnds;
    } cases[] = {{"Cancel", kCancelQuit, 3, false}, {"Quit", kQuitAll, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        alerts->titles.clear();
        alerts->answers = {c.given};
        makeKey(windows[0]);
        menus->outlets().quitItem->trigger();
        EXPECT_EQ(alerts->titles, QStringList{quitQuestion(3)}) << "one question, and no window asks its own";
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(open(), c.openAfter);
        EXPECT_EQ(ApplicationTerminatedNow(), c.programEnds);
        SetApplicationTerminatedNow(false);
    }
}

TEST_F(ClosingWindows, AResultSavedAndUnchangedSinceClosesWithoutTheQuestionAndAChangeBringsItBack)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("saved"));
    QVSVResultPanel* saved = searchAndWait();
    QVSVResultPanel* changed = searchAndWait();
    ASSERT_TRUE(saved && changed);
    const QPointer<QWidget> savedWindow = saved->panel();
    const QPointer<QWidget> changedWindow = changed->panel();

    ASSERT_TRUE(saveThroughMenu(saved, folder + QStringLiteral("/one.svli")));
    alerts->answers = {kNo};
    savedWindow->close();
    EXPECT_EQ(questionsAsked(), 0) << "its document holds the list";
    EXPECT_TRUE(waitUntil([&] { return savedWindow.isNull(); }, 5000));

    // A flag set with the space bar after the save: the list differs from its document.
    ASSERT_TRUE(saveThroughMenu(changed, folder + QStringLiteral("/two.svli")));
    QVSVResultList* list = changed->resultList();
    list->list()->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->list()->setFocus();
    const bool flagBefore = list->model()->itemAtRow(0)->userFlag();
    QTest::keyClick(list->list(), Qt::Key_Space);
    ASSERT_NE(list->model()->itemAtRow(0)->userFlag(), flagBefore);
    alerts->answers = {kNo};
    changedWindow->close();
    EXPECT_EQ(questionsAsked(), 1) << "the change would be lost";
    ASSERT_TRUE(changedWindow && changedWindow->isVisible());
    // Saved again: it closes without the question.
    ASSERT_TRUE(saveThroughMenu(changed, folder + QStringLiteral("/three.svli")));
    changedWindow->close();
    EXPECT_EQ(questionsAsked(), 1);
    EXPECT_TRUE(waitUntil([&] { return changedWindow.isNull(); }, 5000));
}
