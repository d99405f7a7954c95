// A preference file that cannot all be read: what can be read is kept, and the user is told once, on the
// first window, where the old file is.
#include "app/ui/QVSVController.h"
#include "app/ui/QVSorvaneApp.h"
#include "core/ui/state/FinderLabels.h"
#include "engine/readers/MediaLibraryFiles.h"
#include "engine/readers/QVApertureSupport.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/crafted_plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

namespace {

TEST(DamagedPreferences, TheUserIsToldOnceWhereTheOldFileIsAndKeepsWhatCouldBeRead)
{
    app_ui_testing::ScopedAlerts alerts;
    const QString file = pl::PreferenceDomain::filePath(pl::bundleIdentifier());
    QFile::remove(file);
    QFile::remove(file + ".corrupt");
    ASSERT_TRUE(testing_support::writeFile(
        file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "\t<key>Security Trash</key>\n\t<integer>2</integer>\n\t<key>Write Log</key>\n\t<false/>\n"
              "\t<key>Saved Criteria</key>\n\t<dict><key>mine</key><dict><key>isNa"));

    auto app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    EXPECT_EQ(app->prefs()->objectForKey("Security Trash").toInt(), 2);
    EXPECT_FALSE(app->prefs()->objectForKey("Write Log").toBool());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << "nothing before a window is there";

    app->openFiles({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().shown.isEmpty(); }, 2000));
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains(file + ".corrupt"))
        << alerts.alerts().shown.first().title.toStdString();
    EXPECT_FALSE(alerts.alerts().shown.first().message.isEmpty());

    app->openFiles({});  // a second start of the program brings the window forward: no second alert
    QTest::qWait(50);
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
    QApplication::closeAllWindows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->documentController().documents().isEmpty(); }, 2000));
    app.reset();
    QFile::remove(file);
    QFile::remove(file + ".corrupt");
}

// A crafted list that a reader gone quadratic would take minutes and gigabytes on, as the program's own
// preference file and as the Finder's and the media applications' files it reads at start: the program
// starts within a bound of time and memory, its own file set aside, the others read as holding nothing.
TEST(DamagedPreferences, CraftedListsReadAtStartAreRefusedAndTheProgramStarts)
{
    app_ui_testing::ScopedAlerts alerts;
    const QString file = pl::PreferenceDomain::filePath(pl::bundleIdentifier());
    QFile::remove(file + ".corrupt");
    const QString macHome = testing_support::makeScratchFolder("crafted-home");
    pl::setMacHomeFolder(macHome);
    const QByteArray crafted = testing_support::sharedStringOfLoneSurrogates();
    const QStringList craftedFiles = {file, macHome + "/" + kFinderLabelsFile, macHome + "/" + media_library::kIAppsPreferencesFile,
                                      macHome + "/Library/Preferences/com.apple.Aperture.plist"};
    for (const QString& path : craftedFiles)
        ASSERT_TRUE(testing_support::writeFile(path, crafted));
    ResetSystemLabelTable();
    QObject context;
    bool labelsRead = false;
    pl::NotificationCenter::defaultCenter().addObserver(&context, kUserLabelNamesReadNotification, {},
                                                        [&](const pl::Notification&) { labelsRead = true; });

    std::unique_ptr<QVSorvaneApp> app;
    const testing_support::Cost cost = testing_support::costOf([&] {
        app = std::make_unique<QVSorvaneApp>();
        ASSERT_TRUE(app->finishLaunching());
        app->openFiles({});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().shown.isEmpty() && labelsRead; },
                                    testing_support::stretchedMs(5000)));
        EXPECT_TRUE(media_library::recentDatabasePath(QStringLiteral("iTunesRecentDatabases")).isEmpty());
        EXPECT_TRUE(QVApertureSupport::sharedControl().sourceApertureLocationPath().isEmpty());
    });
    EXPECT_LT(cost.milliseconds, testing_support::stretchedMs(8000));
    EXPECT_LT(cost.peakGrowthMiB, 200);
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains(file + ".corrupt"))
        << alerts.alerts().shown.first().title.toStdString();
    EXPECT_EQ(UserLabelNameWithKey(2), QStringLiteral("Grey"));

    QApplication::closeAllWindows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->documentController().documents().isEmpty(); }, 2000));
    app.reset();
    pl::setMacHomeFolder(QString());
    ResetSystemLabelTable();
    QFile::remove(file);
    QFile::remove(file + ".corrupt");
}

}  // namespace
