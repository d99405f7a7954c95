// A write of a saved result, a Trash record or the preferences killed at its commit, in a process of its
// own: the file stays as it was, and what the kill left beside it goes at the program's next start (the
// records and preferences) or when the document is next opened; a user's file named alike stays.
#include "actions/QVSVTrashRecord.h"
#include "app/ui/QVSorvaneApp.h"
#include "platform/checkedfilewriter.h"
#include "platform/paths.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// An unreadable file gives a marker instead of empty bytes, so a comparison tells a lost file from
// an emptied one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Takes the target's name in its native encoding and lets the writer's own name rule decide. A
// user's look-alike is therefore not counted, and an empty list means that only the writer's
// temporaries are gone.
QStringList temporariesOf(const QString& folder, const QByteArray& fileName)
{
    QStringList found;
    // Without QDir::Hidden, names that begin with a dot would not be listed.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pl::isWriterTemporaryName(pl::encodeNativePath(name), fileName))
            found << folder + QLatin1Char('/') + name;
    return found;
}

// As if the start came later than the kill.
void makeOld(const QString& path)
{
    // The extra 60 seconds put the file clearly past the age limit, not just on it.
    const time_t then = ::time(nullptr) - pl::kWriterLeftoverAgeSeconds - 60;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    // With AT_SYMLINK_NOFOLLOW a link would be stamped itself, not its target. A failed ASSERT
    // leaves only this function; the calling test goes on, marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Runs the driver; answers whether it was killed (true) or wrote its file.
bool runDriver(const QStringList& arguments, const QByteArray& killAt)
{
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With an empty killAt nothing is added to the environment, and the driver runs its write
    // through to the end.
    if (!killAt.isEmpty())
        environment.insert(QStringLiteral("SORVANE_TEST_KILL_AT_COMMIT"), QString::fromUtf8(killAt));
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(WRITER_KILL_DRIVER), arguments);
    EXPECT_TRUE(driver.waitForFinished(30000));
    // Death by a signal counts as CrashExit. A driver that ends by itself with code 1 (write
    // failed) or 2 (bad arguments) also answers false, but the check of the exit code below fails
    // the test.
    if (driver.exitStatus() == QProcess::CrashExit)
        return true;
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardOutput().toStdString();
    return false;
}

// The parameter picks the writer's road: true passes --named to the driver, false leaves it out.
struct KilledWrites : ::testing::TestWithParam<bool> {
    app_ui_testing::ScopedAlerts alerts;
    std::unique_ptr<QVSorvaneApp> app;

    // Builds a new list at each call, so the tests can append their own arguments to it.
    QStringList road() const { return GetParam() ? QStringList{QStringLiteral("--named")} : QStringList(); }
    void TearDown() override
    {
        app.reset();
        // Deletions the application put off with deleteLater are carried out here, while alerts
        // still exists; no event loop runs after the test body to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A user's file that only looks like a leftover, old enough.
    QString lookAlikeIn(const QString& folder, const QString& name)
    {
        const QString path = folder + QStringLiteral("/.") + name + QStringLiteral(".sorvane-mine");
        EXPECT_TRUE(testing_support::writeFile(path, "the user's"));
        // Made as old as the real leftovers, so that only its name can spare it.
        makeOld(path);
        return path;
    }
};

}  // namespace

TEST_P(KilledWrites, TheNextStartRemovesWhatAKillLeftOfARecordAndThePreferences)
{
    const QString prefs = pl::PreferenceDomain::filePath(pl::bundleIdentifier());
    QFile::remove(prefs);
    // This unkilled run sets the value that the killed one must leave in place.
    ASSERT_FALSE(runDriver(road() << QStringLiteral("preferences") << QStringLiteral("Kill Test") << QStringLiteral("old"), {}));
    const QByteArray prefsName = pl::encodeNativePath(QFileInfo(prefs).fileName());
    ASSERT_TRUE(runDriver(road() << QStringLiteral("preferences") << QStringLiteral("Kill Test") << QStringLiteral("new"), prefsName));
    const QString recordName = QStringLiteral(".Sorvane_7");
    ASSERT_TRUE(runDriver(road() << QStringLiteral("record") << recordName, recordName.toUtf8()));

    const QString records = trash_records::recordsFolder();
    ASSERT_FALSE(records.isEmpty());
    const QString configFolder = QFileInfo(prefs).absolutePath();
    QStringList left = temporariesOf(configFolder, prefsName) + temporariesOf(records, recordName.toUtf8());
    // One temporary beside the preferences and one beside the record.
    ASSERT_EQ(left.size(), 2) << "the kill came after the file was named";
    for (const QString& path : left)
        makeOld(path);
    // The old preferences stayed whole; the record was never in place.
    EXPECT_EQ(pl::PreferenceDomain(pl::bundleIdentifier()).value(QStringLiteral("Kill Test")).toString(), QStringLiteral("old"));
    // Unlike the preferences, the record had no earlier version, so nothing may stand under its
    // name.
    EXPECT_FALSE(QFileInfo::exists(records + QLatin1Char('/') + recordName));
    const QStringList mine = {lookAlikeIn(configFolder, QFileInfo(prefs).fileName()), lookAlikeIn(records, recordName)};

    app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    // Polled for up to ten seconds, as the removal need not be over when finishLaunching returns.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return temporariesOf(configFolder, prefsName).isEmpty() && temporariesOf(records, recordName.toUtf8()).isEmpty();
    }, 10000)) << "a temporary stays";
    for (const QString& path : mine)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : mine)
        QFile::remove(path);
    // Both parameter runs use this same preference file, so it is not left for the next one.
    QFile::remove(prefs);
}

TEST_P(KilledWrites, OpeningASavedResultRemovesWhatAKilledSaveOfItLeftBesideIt)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("killed-save"));
    const QString item = folder + QStringLiteral("/item.txt");
    ASSERT_TRUE(testing_support::writeFile(item, "found"));
    const QString document = folder + QStringLiteral("/result.svli");
    ASSERT_FALSE(runDriver(road() << QStringLiteral("result") << document << item, {}));
    const QByteArray before = contentOf(document);
    // Saves the folder instead of the item, so that a commit that did go through would change the
    // document's content.
    ASSERT_TRUE(runDriver(road() << QStringLiteral("result") << document << folder, "result.svli"));
    EXPECT_EQ(contentOf(document), before) << "the old document stays whole";
    const QStringList left = temporariesOf(folder, "result.svli");
    ASSERT_EQ(left.size(), 1);
    makeOld(left.first());
    const QString mine = lookAlikeIn(folder, QStringLiteral("result.svli"));

    app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    // The start alone must leave the temporary here; opening the document is what removes it. The
    // look-alike is not in the count.
    EXPECT_EQ(temporariesOf(folder, "result.svli").size(), 1) << "a document's folder is no folder of ours";
    app->openFiles({document});
    EXPECT_TRUE(QTest::qWaitFor([&] { return temporariesOf(folder, "result.svli").isEmpty(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(mine));
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledWrites, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& road) {
                             // Names the runs by road: false ends the test's name in UnnamedFile,
                             // true in NamedTemporary.
                             return road.param ? std::string("NamedTemporary") : std::string("UnnamedFile");
                         });
