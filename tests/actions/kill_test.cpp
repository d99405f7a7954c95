// A second process runs a Trash job and is killed with SIGKILL at each step boundary of it: whatever
// it had trashed is listed by Restore and comes back, and nothing is lost; a .trashinfo whose item never
// went is removed, and only such a one.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <QDateTime>
#include <QProcess>

#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

TEST(KilledJob, AtEveryStepBoundaryRestoreListsExactlyWhatWasTrashed)
{
    const struct {
        const char* step;
        int nth;
    } boundaries[] = {
        {"item-start", 1}, {"trashinfo-written", 1}, {"record-written", 1}, {"item-done", 1},
        {"item-start", 2}, {"trashinfo-written", 2}, {"record-written", 2}, {"item-done", 3},
    };
    for (const auto& boundary : boundaries) {
        const QString where = QStringLiteral("%1 #%2").arg(QLatin1String(boundary.step)).arg(boundary.nth);
        resetTrashAndLogs();
        const QString root = makeScratchFolder(QStringLiteral("killed"));
        QStringList arguments = {QString::fromLatin1(boundary.step), QString::number(boundary.nth)};
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            paths << root + QStringLiteral("/k%1.txt").arg(i);
            ASSERT_TRUE(writeFile(paths.last(), paths.last().toUtf8()));
        }
        arguments << paths;
        SafetyHarness harness({root}, QString());
        harness.snapshot();

        QProcess helper;
        helper.start(QStringLiteral(ACTIONS_KILL_HELPER), arguments);
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray said;
        while (!said.contains('\n') && helper.waitForReadyRead(20000))
            said += helper.readAllStandardOutput();
        ASSERT_EQ(said, QByteArray("STOPPED\n")) << where.toStdString();
        helper.kill();  // SIGKILL
        ASSERT_TRUE(helper.waitForFinished());
        EXPECT_TRUE(harness.nothingLost()) << where.toStdString();

        QStringList trashed;
        for (const QString& path : paths)
            if (!exists(path))
                trashed << path;
        // The items that left their place are exactly the record's entries still in the Trash.
        QStringList recorded;
        for (const QString& record : trash_records::recordFiles())
            for (const TrashRecordEntry& entry : trash_records::readRecord(record).entries)
                if (trash_records::entryIsInTrash(entry))
                    recorded << entry.oldPath;
        EXPECT_EQ(recorded, trashed) << where.toStdString();

        QVSVMoveToTrash engine;
        QVSVMoveSettings settings;
        settings.writeLog = false;
        engine.setSettings(settings);
        for (const QString& record : trash_records::recordFiles())
            restore(engine, record);
        for (const QString& path : paths)
            EXPECT_EQ(readAll(path), path.toUtf8()) << where.toStdString();
        EXPECT_TRUE(trash_records::recordFiles().isEmpty()) << where.toStdString();
        EXPECT_TRUE(harness.nothingLost()) << where.toStdString();
    }
}

TEST(StaleTrashInfo, OnlyTheTrashInfoOfOurEntryWhoseItemNeverWentIsRemoved)
{
    resetTrashAndLogs();
    pl::TrashFolder trash;
    ASSERT_EQ(pl::homeTrashFolder(true, &trash), pl::kNoErr);
    const QString root = makeScratchFolder(QStringLiteral("stale"));
    auto info = [&](const QString& name, const QString& original) {
        const QString path = trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
        EXPECT_TRUE(writeNative(path, pl::trashInfoText(original, QDateTime::currentDateTime())));
        return path;
    };
    QVSVTrashRecordWriter record;
    auto entry = [&](const QString& name) {
        TrashRecordEntry e;
        e.newPath = trash.filesFolder() + QLatin1Char('/') + name;
        e.oldPath = root + QLatin1Char('/') + name;
        EXPECT_EQ(record.append(e), 0);
    };
    // Never moved: its .trashinfo names it and nothing stands in files/.
    entry(QStringLiteral("never.txt"));
    const QString never = info(QStringLiteral("never.txt"), root + QStringLiteral("/never.txt"));
    // The name was free again and another program trashed something else under it.
    entry(QStringLiteral("reused.txt"));
    const QString reused = info(QStringLiteral("reused.txt"), root + QStringLiteral("/reused.txt"));
    ASSERT_TRUE(writeNative(trash.filesFolder() + QStringLiteral("/reused.txt"), "someone else's"));
    // Another program is halfway through trashing an item of another path under that name.
    entry(QStringLiteral("halfway.txt"));
    const QString halfway = info(QStringLiteral("halfway.txt"), root + QStringLiteral("/elsewhere/halfway.txt"));
    ASSERT_EQ(record.close(), 0);

    EXPECT_EQ(trash_records::removeTrashInfosWithoutItems(), 1);
    EXPECT_FALSE(exists(never));
    EXPECT_TRUE(exists(reused));
    EXPECT_TRUE(exists(halfway));
}
