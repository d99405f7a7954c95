// A result window's "Look for folders left empty" is searched even when every search window was closed.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVController.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>

using namespace results_testing;

namespace {

// Hands folders to handEmptyFoldersToSearchWindow() and checks which search window searches them.
// The first test closes the only search window beforehand and passes no result window; the second
// opens two and registers a plain widget as a result window of the one behind. Both read the
// outcome from the shared window registry and the recorded alerts, waiting because the search goes
// on after the call. The registry is shared by both tests, so each closes or removes what it
// added.
TEST(EmptyFoldersWindow, WithNoSearchWindowLeftANewOneSearchesTheFolders)
{
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* first = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return first->startUpTerminated(); }, 10000));
    first->window()->close();
    // The registry must be empty before the folders are handed over, or the closed window could
    // still be counted below.
    ASSERT_TRUE(waitUntil([] { return QVSVWindowRegistry::shared().searchWindows().isEmpty(); }, 5000));

    const QString root = testing_support::makeScratchFolder("left-empty");
    ASSERT_TRUE(QDir().mkpath(root + "/emptied"));
    QVSVSearchRoadWiring::handEmptyFoldersToSearchWindow(
        nullptr, {{"emptiesPath", QVariantList{pl::volumesPathFromNativePath(root)}}, {"neastedEmptied", false}});
    // Read without waiting: the new search window has to be registered by the time the call
    // returns.
    const QList<QWidget*> windows = QVSVWindowRegistry::shared().searchWindows();
    ASSERT_EQ(windows.size(), 1) << "a search window of its own";
    QWidget* window = windows.first();
    // Its search runs as an empty-folders search: a result window, or its own message when none is found.
    const auto ended = [&] {
        return !QVSVWindowRegistry::shared().resultWindowsOf(window).isEmpty() || !alerts.alerts().shown.isEmpty();
    };
    ASSERT_TRUE(waitUntil(ended, 30000));
    if (!alerts.alerts().shown.isEmpty())
        EXPECT_EQ(alerts.alerts().shown.first().title, pl::localizedString("No empty folders found", "Errors"));
    for (QWidget* result : QVSVWindowRegistry::shared().resultWindowsOf(window))
        result->close();
    window->close();
}

// The report of a result window goes to the search window its search came from, not to the one in front
// nor to the first one opened.
TEST(EmptyFoldersWindow, TheSearchWindowOfTheResultSearchesTheFoldersWhileAnotherIsInFront)
{
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* first = documents.newDocument()->searchPanel();
    QVSVSearchPanel* own = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return first->startUpTerminated() && own->startUpTerminated(); }, 10000));
    // Stands in for a result window and lives on the stack, so it has to leave the registry before
    // the test ends.
    QWidget resultWindow;
    QVSVWindowRegistry::shared().addResultWindow(&resultWindow, own->window());
    // The first window is both the oldest and the one in front, so choosing by either rule would
    // pick it and fail the checks below.
    first->window()->activateWindow();
    QApplication::setActiveWindow(first->window());
    ASSERT_EQ(QApplication::activeWindow(), first->window());

    const QString root = testing_support::makeScratchFolder("left-empty");
    ASSERT_TRUE(QDir().mkpath(root + "/emptied"));
    QVSVSearchRoadWiring::handEmptyFoldersToSearchWindow(
        &resultWindow, {{"emptiesPath", QVariantList{pl::volumesPathFromNativePath(root + "/emptied")}}, {"neastedEmptied", false}});
    const auto shownBy = [](QWidget* search) { return QVSVWindowRegistry::shared().resultWindowsOf(search); };
    ASSERT_TRUE(waitUntil([&] { return shownBy(own->window()).size() > 1 || !alerts.alerts().shown.isEmpty(); }, 30000));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << alerts.alerts().shown.value(0).title.toStdString();
    EXPECT_EQ(shownBy(own->window()).size(), 2) << "its own search window shows the empty folders";
    EXPECT_TRUE(shownBy(first->window()).isEmpty()) << "the one in front searched nothing";
    for (QWidget* result : shownBy(own->window()))
        if (result != &resultWindow)
            result->close();
    QVSVWindowRegistry::shared().remove(&resultWindow);
    first->window()->close();
    own->window()->close();
}

}  // namespace
