// A crash leaves a report; the next launch shows it before the first search window, which opens once
// the report's window has closed.
#include "app/ui/QVSVController.h"
#include "app/ui/QVSVCrashWindow.h"
#include "app/ui/QVSorvaneApp.h"
#include "core/state/ApplicationState.h"
#include "platform/checkedfilewriter.h"
#include "platform/crashsignals.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// Runs in a child process: the program's own handler, then a real bad access.
void crashLikeSorvane()
{
    // The crash is deliberate, so it should leave no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Exit codes 3 and 4 tell a handler that was not installed from a write that did not fault;
    // either one fails the EXPECT_EXIT, which wants death by SIGSEGV. _Exit ends the child without
    // running the exit handlers and static destructors it shares with the test program.
    if (!pl::installCrashHandler(pl::crashReportsFolder(), "Sorvane", "1.0"))
        std::_Exit(3);
    // A page without access rights makes the write fault for certain, and volatile keeps the
    // compiler from dropping the store.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    std::_Exit(4);
}

// Starts each test without preferences or crash reports. Only SetUp clears them, so a second
// launch() inside one test meets what the first one left. Members are destroyed in reverse order,
// so the program goes before the alerts that stand in for its message boxes.
struct CrashLaunch : ::testing::Test {
    app_ui_testing::ScopedAlerts alerts;
    std::unique_ptr<QVSorvaneApp> app;
    void SetUp() override
    {
        QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
        QDir(pl::crashReportsFolder()).removeRecursively();
    }
    // The empty openFiles call stands for a start without documents, which asks for the first
    // search window. A failed ASSERT here leaves only this helper, not the test that called it.
    void launch()
    {
        app = std::make_unique<QVSorvaneApp>();
        ASSERT_TRUE(app->finishLaunching());
        app->openFiles({});
    }
    // Counts visible windows, not documents: while the crash report is up, the first document
    // already exists but its window is not shown.
    int openSearchWindows() const
    {
        int count = 0;
        for (QVSVController* document : app->documentController().documents())
            if (document->searchPanel() && document->searchPanel()->window()->isVisible())
                ++count;
        return count;
    }
};

TEST_F(CrashLaunch, TheReportOfACrashIsShownOnceAndClosingItOpensTheFirstSearchWindow)
{
    // The fast style forks at this point. The threadsafe style would run the test again from its
    // start in the child, SetUp included.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child dies, but its report stays in the folder that the launch below reads. The empty
    // pattern accepts whatever the child printed.
    EXPECT_EXIT(crashLikeSorvane(), testing::KilledBySignal(SIGSEGV), "");

    QObject context;
    QVariantList closedFor;
    pl::NotificationCenter::distributedCenter().addObserver(
        &context, "crashWindowDidClose", {}, [&](const pl::Notification& n) { closedFor << n.object; });

    launch();
    QVSVCrashWindow* crash = app->crashWindow();
    ASSERT_NE(crash, nullptr);
    EXPECT_TRUE(crash->isVisible());
    const QString report = crash->reportView()->toPlainText();
    EXPECT_TRUE(report.startsWith("Sorvane 1.0 crashed\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("Signal: 11 (SIGSEGV)")) << report.toStdString();
    EXPECT_EQ(openSearchWindows(), 0) << "the first search window waits for the report's window";
    EXPECT_EQ(SearchWindowCount(), 0);
    app->openFiles({});  // started again meanwhile: still one first window to come
    // The second request is merged with the waiting one: one document, not two.
    EXPECT_EQ(app->documentController().documents().size(), 1);

    // Copy and Save As… hand over the report as it is shown.
    QTest::mouseClick(crash->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), report);
    const QString saved = QDir::temp().filePath("sorvane-crash-window-test.txt");
    // A copy left by an earlier run could make the panel ask about replacing it.
    QFile::remove(saved);
    QTest::mouseClick(crash->saveAsButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitForFilePanel() && crash->savePanel()->isVisible());
    testing_support::chooseInFilePanel(crash->savePanel(), saved);
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    // The panel ends before the write does, so the file can be read only once isSaving() is false.
    ASSERT_TRUE(results_testing::waitUntil([&] { return !crash->isSaving(); }));
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(savedFile.readAll()), report);
    savedFile.remove();
    // A folder that is not there: a message, and the window stays with its report.
    QTest::mouseClick(crash->saveAsButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitForFilePanel() && crash->savePanel());
    testing_support::chooseInFilePanel(crash->savePanel(), QDir::temp().filePath("no-such-folder-here/report.txt"));
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    ASSERT_TRUE(results_testing::waitUntil([&] { return !crash->isSaving(); }));
    // Exactly one alert also shows that the successful save before it raised none.
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains("report.txt"));
    EXPECT_TRUE(crash->isVisible());
    EXPECT_TRUE(closedFor.isEmpty());

    QTest::mouseClick(crash->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(crash->isVisible());
    // One entry, this process's id as text: closing is announced once, and the failed save did not
    // announce it.
    EXPECT_EQ(closedFor, QVariantList{QString::number(QCoreApplication::applicationPid())});
    EXPECT_EQ(openSearchWindows(), 1);
    EXPECT_EQ(SearchWindowCount(), 1);

    // The next launch has nothing new to show: its search window opens at once.
    app.reset();
    // launch() builds the new program before its assignment frees the old one, so without the
    // reset two would exist for a moment.
    launch();
    // The test never deletes the report, so the missing window means the program does not show the
    // same report twice.
    EXPECT_EQ(app->crashWindow(), nullptr);
    EXPECT_EQ(openSearchWindows(), 1);
}

// Uses a hand-written report, since only the way the window closes matters here. close() skips the
// Close button's click, yet must open the search window just as promptly: the count is checked
// without a wait.
TEST_F(CrashLaunch, ClosingTheWindowByItsFrameAlsoOpensTheFirstSearchWindow)
{
    QDir().mkpath(pl::crashReportsFolder());
    QFile report(QDir(pl::crashReportsFolder()).filePath("Sorvane-1-1.crash"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("Sorvane 1.0 crashed\nSignal: 6 (SIGABRT)\n");
    // Closing flushes the text to disk before the launch looks for it.
    report.close();
    launch();
    ASSERT_NE(app->crashWindow(), nullptr);
    EXPECT_EQ(openSearchWindows(), 0);
    app->crashWindow()->close();
    EXPECT_EQ(openSearchWindows(), 1);
}

// Saves twice to the same path: first with a write that fails, then with one held until the test
// lets it go. The second save needs the Save button back from the first.
TEST_F(CrashLaunch, SaveWritesOffTheWindowsThreadAndCloseWaitsForTheWrite)
{
    QDir().mkpath(pl::crashReportsFolder());
    QFile report(QDir(pl::crashReportsFolder()).filePath("Sorvane-1-2.crash"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("Sorvane 1.0 crashed\nSignal: 6 (SIGABRT)\n");
    report.close();
    launch();
    QVSVCrashWindow* crash = app->crashWindow();
    ASSERT_NE(crash, nullptr);
    const QString text = crash->reportView()->toPlainText();
    const QString saved = QDir::temp().filePath("sorvane-crash-held-test.txt");
    QFile::remove(saved);
    // Returns once the panel has ended, which may be before the write finishes; callers wait for
    // the result they need.
    const auto saveTo = [&](const QString& path) {
        QTest::mouseClick(crash->saveAsButton(), Qt::LeftButton);
        ASSERT_TRUE(testing_support::waitForFilePanel() && crash->savePanel());
        testing_support::chooseInFilePanel(crash->savePanel(), path);
        ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    };

    // A full volume: the alert gives the system's cause, and nothing is left behind.
    pl::checked_write_faults::failAt(pl::checked_write_faults::Step::Write, 1, ENOSPC);
    saveTo(saved);
    ASSERT_TRUE(results_testing::waitUntil([&] { return !alerts.alerts().shown.isEmpty(); }));
    // The write runs on another thread, so the fault stays armed until the alert proves it was
    // met; cleared sooner, the write might succeed.
    pl::checked_write_faults::clear();
    // strerror gives text in the locale's encoding, hence fromLocal8Bit; asking the system for the
    // text keeps the check free of any one language.
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << alerts.alerts().shown.first().title.toStdString();
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_TRUE(crash->saveAsButton()->isEnabled());

    // A volume that holds the write: the window answers, Save is greyed, and Close waits for the write.
    app_ui_testing::HeldWrite held(saved);
    saveTo(saved);
    ASSERT_TRUE(results_testing::waitUntil([&] { return held.reached(); }, 5000)) << "the write never began";
    EXPECT_FALSE(held.openedOnMainThread());
    bool answered = false;
    // This runs only if the window's event loop turns, so it shows that the held write does not
    // block the window.
    QTimer::singleShot(0, crash, [&] { answered = true; });
    EXPECT_TRUE(results_testing::waitUntil([&] { return answered; }, 2000)) << "the window's thread is held";
    EXPECT_FALSE(crash->saveAsButton()->isEnabled());
    QTest::mouseClick(crash->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(crash->isVisible()) << "closed while its write runs";
    EXPECT_EQ(openSearchWindows(), 0);

    held.release();
    // Close is not clicked again: the earlier click is remembered and carried out when the write
    // ends.
    ASSERT_TRUE(results_testing::waitUntil([&] { return !crash->isVisible(); }, 5000));
    EXPECT_EQ(openSearchWindows(), 1);
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    // The full text is there once the window has gone, so closing did not cut the write short.
    EXPECT_EQ(QString::fromUtf8(savedFile.readAll()), text);
    savedFile.remove();
    // Still the one alert from the full volume; the held save added none.
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
}

}  // namespace
