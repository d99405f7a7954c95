/*
 * Runs the whole application object through launch, opening files, closing windows, the update
 * check and quitting, against the preference file of the process's own bundle identifier. The
 * fixture removes that file before each case; a case that needs stored values writes them before
 * launch(), then reads the file back to see what was really saved. Much of the work finishes in
 * later turns of the event loop, so the cases poll with a time limit instead of checking at once.
 * Alerts are recorded, so none blocks a run.
 */
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/QVSVPreferencesPanel.h"
#include "app/ui/QVSorvaneApp.h"
#include "app/updates/QVSVUpdaterLauncher.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/fileref.h"
#include "platform/trash.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <functional>

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Type 0 leaves the "Basket type" key out altogether, instead of storing a zero.
QVariantMap basket(int basketId, const QString& name, int type = 0)
{
    QVariantMap entry{{"Basket id", basketId}, {"Criteria", QVariantMap{{"basketName", name}}}};
    if (type)
        entry.insert("Basket type", type);
    return entry;
}

// Call this before launch(). It sets the given keys and keeps others already in the file. A failed
// assertion leaves just this helper; the calling case goes on.
void storeInDomain(const QVariantMap& values)
{
    pl::PreferenceDomain raw(pl::bundleIdentifier());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        raw.setValue(it.key(), it.value());
    ASSERT_TRUE(raw.synchronize());
}

// Reads the file and not the application's preferences, so a value that was set but not saved does
// not show. A missing or unreadable file gives an empty map.
QVariantMap storedDomain()
{
    const auto contents = pl::readPlistFile(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
    return contents ? contents->toMap() : QVariantMap();
}

struct AppFixture : ::testing::Test {
    // Declared before app, so the recorder is in place when the application is built and is
    // destroyed after it.
    app_ui_testing::ScopedAlerts alerts;
    std::unique_ptr<QVSorvaneApp> app;
    // Each case starts from an empty domain, also when the cases share one process.
    void SetUp() override { QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier())); }
    // Closed windows waiting for their deletion go with their case.
    void TearDown() override
    {
        app.reset();
        // Deleting a window later merely posts an event, and no loop turns after the case; the
        // pending deletions are therefore delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Not part of SetUp, so that a case can first prepare the preference file or the Trash.
    void launch()
    {
        app = std::make_unique<QVSorvaneApp>();
        ASSERT_TRUE(app->finishLaunching());
    }
    // Skips documents without a panel, so an index here matches the one in documents() just as
    // long as no earlier document lacks its panel.
    QList<QVSVSearchPanel*> searchPanels() const
    {
        QList<QVSVSearchPanel*> panels;
        for (QVSVController* document : app->documentController().documents())
            if (document->searchPanel())
                panels.append(document->searchPanel());
        return panels;
    }
};

TEST_F(AppFixture, ANewDocumentIsASearchWindowWithTheApplicationMenus)
{
    launch();
    app->openFiles({});
    ASSERT_EQ(searchPanels().size(), 1);
    QMainWindow* window = searchPanels().first()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->menuBar()->actions().size(), app->menus().topLevelMenus().size());
    EXPECT_TRUE(QVSVWindowRegistry::shared().isSearchWindow(window));
    EXPECT_EQ(SearchWindowCount(), 1);
    EXPECT_EQ(WindowsArray().size(), 1);
    app->openFiles({});  // a second start without files: the window comes to the front, no new one
    EXPECT_EQ(searchPanels().size(), 1);

    window->close();
    // The document leaves the list some time after close() returns, so the loop has to turn before
    // the counts are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->documentController().documents().isEmpty(); }, 2000));
    EXPECT_EQ(SearchWindowCount(), 0);
    EXPECT_TRUE(WindowsArray().isEmpty());
}

TEST_F(AppFixture, AWindowClosedWhileAWaitRunsIsNotBroughtBackByTheNextStart)
{
    launch();
    app->openFiles({});
    ASSERT_EQ(searchPanels().size(), 1);
    // A QPointer becomes null when the window is deleted, which lets the case tell a closed window
    // from a destroyed one.
    QPointer<QMainWindow> closed = searchPanels().first()->window();
    {
        const NestedWaitScope wait;  // an animation's wait still turns the loop
        closed->close();
        QApplication::processEvents();
        ASSERT_FALSE(closed.isNull()) << "the closed window lives until the wait ends";
        app->openFiles({});  // the program is started again meanwhile
        ASSERT_EQ(searchPanels().size(), 1);
        // The closed window still exists as an object, so it must not be taken for one that can be
        // brought to the front; the start has to make a new one.
        EXPECT_NE(searchPanels().first()->window(), closed.data());
        EXPECT_TRUE(searchPanels().first()->window()->isVisible());
        EXPECT_FALSE(closed->isVisible());
        EXPECT_EQ(QVSVWindowRegistry::shared().searchWindows(), (QList<QWidget*>{searchPanels().first()->window()}));
    }
    // With the wait scope gone, the postponed deletion can go through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
}

// A result window that answers the close question with "no" (or whose job still runs).
struct StayingWindow : QObject {
    bool stay = true;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && stay) {
            // Ignoring the event makes the widget's close() return false, and returning true keeps
            // the event from the widget's own handler, which could accept it.
            event->ignore();
            return true;
        }
        return false;
    }
};

TEST_F(AppFixture, QuitEndsNothingWhileAWindowStays)
{
    launch();
    app->openFiles({});
    ASSERT_EQ(searchPanels().size(), 1);
    QWidget resultWindow;
    StayingWindow staying;
    resultWindow.installEventFilter(&staying);
    QVSVWindowRegistry::shared().addResultWindow(&resultWindow, searchPanels().first()->window());
    resultWindow.show();

    // One window that refuses is enough: the call reports false and the terminated flag stays
    // unset.
    EXPECT_FALSE(QVSorvaneApp::quitIfEveryWindowCloses());
    EXPECT_TRUE(resultWindow.isVisible());
    EXPECT_FALSE(ApplicationTerminatedNow());

    staying.stay = false;
    EXPECT_TRUE(QVSorvaneApp::quitIfEveryWindowCloses());
    EXPECT_FALSE(resultWindow.isVisible());
    // The flag is global to the process; it is cleared so that this quit does not carry over into
    // a later case.
    SetApplicationTerminatedNow(false);
}

TEST_F(AppFixture, AResultWindowThatOutlivesItsSearchWindowStillHoldsTheQuitBack)
{
    launch();
    app->openFiles({});
    ASSERT_EQ(searchPanels().size(), 1);
    QWidget resultWindow;
    StayingWindow staying;
    resultWindow.installEventFilter(&staying);
    QPointer<QMainWindow> searchWindow = searchPanels().first()->window();
    // The result window is registered under a search window that is about to go; its entry must
    // not go with it.
    QVSVWindowRegistry::shared().addResultWindow(&resultWindow, searchWindow);
    resultWindow.show();
    searchWindow->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchWindow.isNull(); }, 2000));
    EXPECT_TRUE(QVSVWindowRegistry::shared().searchWindows().isEmpty());
    EXPECT_TRUE(QVSVWindowRegistry::shared().isResultWindow(&resultWindow));

    // No search window is left to lead to the result window, yet the quit must still ask it and
    // stop at its refusal.
    EXPECT_FALSE(QVSorvaneApp::quitIfEveryWindowCloses());
    EXPECT_TRUE(resultWindow.isVisible());
    staying.stay = false;
    EXPECT_TRUE(QVSorvaneApp::quitIfEveryWindowCloses());
    EXPECT_FALSE(resultWindow.isVisible());
    SetApplicationTerminatedNow(false);
}

TEST_F(AppFixture, ACriteriaSetFileOpensAWindowThatTakesItsCriteria)
{
    storeInDomain({{"Is basic search", false}});  // the advanced mode, whose panes take the criteria
    launch();
    const QString folder = testing_support::makeScratchFolder("documents");
    const QVariantMap criteria{{"isName", true}, {"nameStruct", QVariantMap{{"whichItem", 1}}}};
    ASSERT_TRUE(pl::writePlistFile(folder + "/names.svcri", QVariantMap{{"criteria", criteria}, {"version", 1}}));
    // The extension is right and the content is not, so the file gets a window and fails only when
    // it is read.
    ASSERT_TRUE(testing_support::writeFile(folder + "/broken.svcri", "no plist"));
    // The start without files makes window 0. The two files then get windows of their own, 1 + 2 =
    // 3, so names.svcri is at index 1 and broken.svcri at index 2.
    app->openFiles({});
    app->openFiles({folder + "/names.svcri", folder + "/broken.svcri"});
    ASSERT_EQ(searchPanels().size(), 3);
    QVSVSearchPanel* opened = searchPanels().at(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->criteriaFromFile().has_value(); }, 2000));
    EXPECT_TRUE(opened->criteriaFromFile()->value("isName").toBool());
    EXPECT_EQ(opened->criteriaFromFile()->value("nameStruct").toMap().value("whichItem").toInt(), 1);
    // The pending file name is cleared once the criteria have been taken, and the document does
    // not adopt the file as its own.
    EXPECT_TRUE(opened->criteriaFileToLoad().isEmpty());
    EXPECT_EQ(app->documentController().documents().at(1)->fileURL(), QString());
    // An unreadable file says so in its window's info line; nothing else happens.
    QVSVSearchPanel* broken = searchPanels().at(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken->infoMessageIsShown(); }, 2000));
    EXPECT_FALSE(broken->criteriaFromFile().has_value());
}

TEST_F(AppFixture, ACriteriaSetThatIsAPipeADeviceOrHugeSaysSoInItsWindowAndNothingWaits)
{
    storeInDomain({{"Is basic search", false}});
    launch();
    const QString folder = testing_support::makeScratchFolder("odd-criteria");
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.svcri").constData(), 0600), 0);
    // The link leads to a device that delivers zeros without end, so reading to the end of the
    // file would not finish.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder + "/zero.svcri").constData()), 0);
    {
        // A sparse file of 3 GB: nothing of it is ever read.
        QFile huge(folder + "/huge.svcri");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 3 << 30, or 3221225472 bytes, does not fit in an
        // int.
        ASSERT_TRUE(huge.resize(qint64(3) << 30));
    }
    app->openFiles({});
    app->openFiles({folder + "/pipe.svcri", folder + "/zero.svcri", folder + "/huge.svcri"});
    ASSERT_EQ(searchPanels().size(), 4);
    // Window 0 came from the start without files and has nothing to report, so the loop begins at
    // 1.
    for (int i = 1; i < 4; ++i) {
        QVSVSearchPanel* window = searchPanels().at(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->infoMessageIsShown(); }, 5000)) << i;
        EXPECT_EQ(window->outlets().infoField->text(), pl::localizedString("criteria_file_unreadable")) << i;
        EXPECT_FALSE(window->criteriaFromFile().has_value()) << i;
    }
}

TEST_F(AppFixture, APreferenceFileThatIsAPipeADeviceOrHugeIsSetAsideAndTheDefaultsServe)
{
    const QString file = pl::PreferenceDomain::filePath(pl::bundleIdentifier());
    // Each make puts one odd object at the preference path and returns whether that worked; the
    // lambdas refer to file, which outlives them.
    struct Case {
        const char* what;
        std::function<bool()> make;
    };
    const Case cases[] = {
        {"a named pipe", [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", QFile::encodeName(file).constData()) == 0; }},
        {"a file of 100 MB", [&] {
             QFile huge(file);
             return huge.open(QIODevice::WriteOnly) && huge.resize(qint64(100) << 20);  // sparse: nothing is read
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.alerts().shown.clear();
        // mkfifo and symlink fail on a path that exists, so what the last round left must go
        // first, and an old .corrupt file could pass for this round's.
        QFile::remove(file);
        QFile::remove(file + ".corrupt");
        // The folder may not exist yet, since nothing has been saved in this domain.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(c.make());
        launch();  // returns: the start neither waits for a writer nor reads without end
        EXPECT_EQ(app->prefs()->objectForKey("Security Trash").toInt(), 1) << "the default";
        app->openFiles({});
        // The alert is awaited only after a window has been opened, as it need not be there when
        // launch() returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().shown.isEmpty(); }, 5000));
        EXPECT_TRUE(alerts.alerts().shown.first().title.contains(file + ".corrupt"))
            << alerts.alerts().shown.first().title.toStdString();
        const QFileInfo aside(file + ".corrupt");
        // exists() follows a link and tells about its target, so isSymLink() is asked as well to
        // see the link itself.
        EXPECT_TRUE(aside.isSymLink() || aside.exists()) << "what was there is kept aside as it was";
        QApplication::closeAllWindows();
        QTest::qWaitFor([&] { return app->documentController().documents().isEmpty(); }, 2000);
        // launch() builds the new application before the assignment destroys the old one.
        // Resetting here, as TearDown does, keeps two from existing at once between rounds.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QFile::remove(file);
    QFile::remove(file + ".corrupt");
}

TEST_F(AppFixture, ASavedResultGoesToAFreeWindowAndMakesNoneOfItsOwn)
{
    launch();
    QStringList handed;
    QList<QVSVSearchPanel*> receivers;
    // The handler stands in for the loading and notes who was chosen, so /tmp/result.svli need not
    // exist.
    app->documentController().setSavedResultHandler([&](const QString& path, QVSVSearchPanel* window) {
        handed.append(path);
        receivers.append(window);
    });
    app->openFiles({"/tmp/result.svli"});  // no window yet: a new one receives it
    ASSERT_EQ(searchPanels().size(), 1);
    EXPECT_EQ(receivers.last(), searchPanels().first());
    app->openFiles({"/tmp/result.svli"});  // that window is free: no new window
    EXPECT_EQ(searchPanels().size(), 1);
    // The count shows that the second opening was handed over as well, to the window already
    // there.
    EXPECT_EQ(handed.size(), 2);

    // A file of another kind: a message, no window.
    app->openFiles({"/tmp/notes.txt"});
    EXPECT_EQ(searchPanels().size(), 1);
    // Neither opening of the saved result raised an alert, so the one recorded belongs to the text
    // file.
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
}

TEST_F(AppFixture, ASavedResultOpenedAtLaunchGetsASearchWindowAndADamagedOneSaysSo)
{
    launch();
    const QString folder = testing_support::makeScratchFolder("documents");
    ASSERT_TRUE(testing_support::writeFile(folder + "/result.svli", "no plist"));
    app->openFiles({folder + "/result.svli"});
    EXPECT_EQ(searchPanels().size(), 1) << "the document makes no window of its own: a search window takes it";
    // The window is there at once, but the damage is reported later, so the alert needs a wait of
    // its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().shown.isEmpty(); }, 10000));
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains("result.svli"));
}

TEST_F(AppFixture, LaunchRemovesLeftoverLocationBasketsQuitRemovesThisRunsOnes)
{
    // The baskets are keyed by name, and the same map holds the plain number "Last Basket id",
    // which any removal has to leave alone. Here types 5 and 5 go at launch, while type 6 stays.
    storeInDomain({{"Baskets", QVariantMap{{"Loc", basket(3, "Loc", 5)},
                                           {"Loc2", basket(4, "Loc2", 5)},
                                           {"Strategy", basket(5, "Strategy", 6)},
                                           {"Last Basket id", 5}}}});
    launch();
    EXPECT_EQ(storedDomain().value("Baskets").toMap().keys(), (QStringList{"Last Basket id", "Strategy"}));

    // Made in this run: a location basket (id 6) and the strategy basket above.
    QVariantMap baskets = app->prefs()->objectForKey("Baskets").toMap();
    // objectForKey yields a copy, so the edited map has to be set again and saved before the file
    // knows of basket 6.
    baskets.insert("Loc3", basket(6, "Loc3", 5));
    app->prefs()->setObject(baskets, "Baskets");
    app->prefs()->saveDefaults();
    // Quitting goes by these ids and not by type: 6 is the location basket and 5 the strategy
    // basket that launch had spared, so both go and just the number remains.
    AddBasketId(6);
    AddBasketId(5);
    app->applicationWillTerminate();
    EXPECT_EQ(storedDomain().value("Baskets").toMap().keys(), (QStringList{"Last Basket id"}));
    EXPECT_TRUE(TemporaryBasketIds().isEmpty());
}

// What a job cut short left in the Trash is cleared at start-up, on a thread: the window's thread never
// lists the Trash, which may lie on a volume that does not answer.
TEST_F(AppFixture, LaunchClearsWhatACutShortJobLeftInTheTrashOffTheWindowsThread)
{
    pl::TrashFolder trash;
    ASSERT_EQ(pl::homeTrashFolder(true, &trash), pl::kNoErr);
    // A .trashinfo half written by a program that is gone (no process has this number).
    const QString leftover = trash.infoFolder() + QStringLiteral("/.sorvane-info-2147483646-1");
    ASSERT_TRUE(testing_support::writeFile(leftover, "[Trash Info]\n"));
    QStringList looks;
    {
        // The watcher is set up before launch(), so that looks made by the window's thread during
        // start-up are recorded too.
        testing_support::WindowThreadLooks watcher(trash.path);
        launch();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(leftover); }, 10000)) << "the leftover stays";
        // Copied out because the watcher ends with this block, while the list is checked and
        // printed after it.
        looks = watcher.looks();
    }
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked: " << looks.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AppFixture, QuitWithoutTemporaryBasketsLeavesThePreferencesAlone)
{
    launch();
    app->prefs()->setObject(3, "Size Scale");  // changed, not saved
    // With no temporary basket there is nothing to remove, and quitting must not save the pending
    // change along the way.
    app->applicationWillTerminate();
    EXPECT_FALSE(storedDomain().contains("Size Scale"));
}

TEST_F(AppFixture, TheMonthlyCheckWaitsForExactlyOneSearchWindow)
{
    storeInDomain({{"Check for update", true}});
    launch();
    const QString folder = testing_support::makeScratchFolder("updater");
    app->prefsPanel().launcher().setUpdaterPath(app_ui_testing::writeFakeUpdater(folder, 0.1));
    EXPECT_TRUE(app->updateTimerIsActive());
    app->documentController().newDocument();
    app->documentController().newDocument();
    // Called directly instead of waiting for the timer. With two windows open it must neither stop
    // the timer nor store a date.
    app->checkForUpdate();
    EXPECT_TRUE(app->updateTimerIsActive());  // two windows: it keeps waiting
    EXPECT_FALSE(storedDomain().contains("Last Checked Date"));

    // One window is left now. The check is not called again: the running timer has to notice by
    // itself, start the updater and stop.
    searchPanels().first()->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->updateTimerIsActive(); }, 3000));
    // The script is a process of its own, so its file may appear after the timer has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + "/starts"); }, 5000));
    // Both sides are narrowed to float, so digits beyond that precision do not make them differ.
    EXPECT_EQ(storedDomain().value("Last Checked Date").toFloat(), float(QVSVPreferencesPanel::currDateToCheckUpdate()));
}

TEST_F(AppFixture, NoTimerWhenTheCheckIsOff)
{
    // Nothing is stored for this case, so it also shows that the check is off by default.
    launch();
    EXPECT_FALSE(app->updateTimerIsActive());
}

}  // namespace
