// A second process runs a Trash job and is killed with SIGKILL at each step boundary of it: whatever
// it had trashed is listed by Restore and comes back, and nothing is lost; a .trashinfo whose item never
// went is removed, and only such a one.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include "platform/folders.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
                    recorded << entry.oldPath.text();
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
        e.newPath = pl::EncodedPath(trash.filesFolder() + QLatin1Char('/') + name);
        e.oldPath = pl::EncodedPath(root + QLatin1Char('/') + name);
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

TEST(StaleTrashInfo, TheEmptyItemHoldingTheNameOfAnItemThatStayedInPlaceGoesWithItsTrashInfo)
{
    // A volume without the no-replace rename: the name in files/ is held by an empty item of the job's
    // until the item is renamed over it. Cut short between the two, the item is still in place.
    resetTrashAndLogs();
    pl::TrashFolder trash;
    ASSERT_EQ(pl::homeTrashFolder(true, &trash), pl::kNoErr);
    const QString root = makeScratchFolder(QStringLiteral("held"));
    ASSERT_TRUE(writeNative(root + QStringLiteral("/file.txt"), "bytes"));
    ASSERT_TRUE(writeNative(root + QStringLiteral("/Folder/inside.txt"), "inside"));
    ASSERT_TRUE(writeNative(root + QStringLiteral("/full.txt"), "bytes"));
    ASSERT_TRUE(writeNative(root + QStringLiteral("/Kept/inside.txt"), "inside"));
    struct Case {
        const char* name;
        bool holderIsFolder;
        QByteArray holderBytes;  // of a file in files/
        bool itemInPlace;
        bool goes;
    };
    const Case cases[] = {
        {"file.txt", false, "", true, true},
        {"Folder", true, "", true, true},
        {"full.txt", false, "another item", true, false},  // not empty: another's item under that name
        {"moved.txt", false, "", false, false},             // the item left its place: the empty file may be it
        {"Kept", true, "", true, false},                    // the folder in files/ holds something
    };
    QVSVTrashRecordWriter record;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString original = root + QLatin1Char('/') + name;
        const QString held = trash.filesFolder() + QLatin1Char('/') + name;
        if (c.holderIsFolder)
            ASSERT_TRUE(QDir().mkpath(held));
        else
            ASSERT_TRUE(writeNative(held, c.holderBytes));
        if (name == QLatin1String("Kept"))
            ASSERT_TRUE(writeNative(held + QStringLiteral("/theirs.txt"), "theirs"));
        struct stat st {};
        ASSERT_EQ(::lstat(pl::encodeNativePath(c.itemInPlace ? original : held).constData(), &st), 0);
        TrashRecordEntry entry;
        entry.newPath = pl::EncodedPath(held);
        entry.oldPath = pl::EncodedPath(original);
        entry.identity = actions::ItemIdentity::fromStat(st);
        if (!c.itemInPlace)
            entry.identity.inode += 1;  // the item that went is not the empty file in files/
        ASSERT_EQ(record.append(entry), 0);
        ASSERT_TRUE(writeNative(trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"),
                                pl::trashInfoText(original, QDateTime::currentDateTime())));
    }
    ASSERT_EQ(record.close(), 0);

    EXPECT_EQ(trash_records::removeTrashInfosWithoutItems(), 2);
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(exists(trash.filesFolder() + QLatin1Char('/') + name), !c.goes) << c.name;
        EXPECT_EQ(exists(trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo")), !c.goes) << c.name;
    }
    EXPECT_EQ(readAll(root + QStringLiteral("/file.txt")), QByteArray("bytes"));
    EXPECT_EQ(readAll(root + QStringLiteral("/Folder/inside.txt")), QByteArray("inside"));
    EXPECT_EQ(readAll(trash.filesFolder() + QStringLiteral("/Kept/theirs.txt")), QByteArray("theirs"));
}

namespace {

QStringList namesIn(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(pl::encodeNativePath(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << pl::decodeNativePath(name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// Starts the helper on a job, lets it run for delayMs once it has said it started, then kills it;
// answers the milliseconds it ran, or -1 when it did not start.
qint64 runAndKill(const QStringList& arguments, qint64 delayMs)
{
    QProcess helper;
    helper.start(QStringLiteral(ACTIONS_KILL_HELPER), arguments);
    if (!helper.waitForStarted())
        return -1;
    QByteArray said;
    while (!said.contains("STARTED\n") && helper.waitForReadyRead(20000))
        said += helper.readAllStandardOutput();
    if (!said.contains("STARTED\n"))
        return -1;
    QElapsedTimer ran;
    ran.start();
    if (delayMs < 0) {
        helper.waitForFinished(120000);
        return ran.elapsed();
    }
    if (delayMs > 0)
        helper.waitForFinished(int(delayMs));
    helper.kill();  // SIGKILL, wherever it stands
    helper.waitForFinished();
    return ran.elapsed();
}

}  // namespace

TEST(KilledCopy, KilledAtRandomTheFinalNameHoldsTheWholeFileOrNothingAndTheNextStartLeavesNothingBehind)
{
    struct stat shm {};
    struct stat home {};
    const QString root = makeScratchFolder(QStringLiteral("copykill"));
    if (::stat("/dev/shm", &shm) != 0 || ::stat(pl::encodeNativePath(root).constData(), &home) != 0
        || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second volume";
    const QString source = root + QStringLiteral("/big.bin");
    QByteArray content(48 << 20, '\0');
    for (qsizetype i = 0; i < content.size(); i += 4096)
        content[i] = char(i / 4096);
    ASSERT_TRUE(writeNative(source, content));
    const QString other = QStringLiteral("/dev/shm/sorvane-copykill-%1").arg(::getpid());
    const QString notes = pl::stateFolder() + QStringLiteral("/copies");

    // Once whole, to learn how long a copy runs.
    QDir(other).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(other));
    const qint64 whole = runAndKill({QStringLiteral("--run"), QStringLiteral("move"), other, source}, -1);
    ASSERT_GT(whole, 0);
    ASSERT_EQ(readAll(other + QStringLiteral("/big.bin")), content);

    QRandomGenerator random(20261218);
    int cutShort = 0;
    for (int round = 0; round < 10; ++round) {
        const std::string where = "round " + std::to_string(round);
        QDir(other).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(other));
        runAndKill({QStringLiteral("--run"), QStringLiteral("move"), other, source},
                   qint64(random.bounded(quint32(whole + 1))));
        const QString target = other + QStringLiteral("/big.bin");
        if (exists(target))
            EXPECT_EQ(readAll(target), content) << where;  // never a part of it under its name
        else
            ++cutShort;
        EXPECT_EQ(readAll(source), content) << where;
        // The next start removes what the killed copy left under its temporary name.
        QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
        QStringList left = namesIn(other);
        left.removeAll(QStringLiteral("big.bin"));
        EXPECT_EQ(left, QStringList()) << where;
        EXPECT_EQ(namesIn(notes), QStringList()) << where;
    }
    EXPECT_GT(cutShort, 0);  // some kills came before the copy was in place
    QDir(other).removeRecursively();
}

TEST(KilledTrash, KilledAtRandomLeavesNoEmptyTrashInfoAndEveryTrashedItemStaysListed)
{
    constexpr int kFiles = 1500;
    const QString root = makeScratchFolder(QStringLiteral("trashkill"));
    const QString folder = root + QStringLiteral("/items");
    auto fill = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int i = 0; i < kFiles; ++i)
            writeNative(folder + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i));
    };
    resetTrashAndLogs();
    fill();
    const qint64 whole = runAndKill({QStringLiteral("--run"), QStringLiteral("trash"), QStringLiteral("--folder"), folder}, -1);
    ASSERT_GT(whole, 0);
    QRandomGenerator random(18122026);
    for (int round = 0; round < 6; ++round) {
        const std::string where = "round " + std::to_string(round);
        resetTrashAndLogs();
        fill();
        SafetyHarness harness({root}, QString());
        harness.snapshot();
        runAndKill({QStringLiteral("--run"), QStringLiteral("trash"), QStringLiteral("--folder"), folder},
                   qint64(random.bounded(quint32(whole + 1))));
        QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
        EXPECT_TRUE(harness.nothingLost()) << where;  // every trashed item has its .trashinfo
        const QString info = homeTrash() + QStringLiteral("/info");
        for (const QString& name : namesIn(info)) {
            struct stat st {};
            ASSERT_EQ(::lstat(pl::encodeNativePath(info + QLatin1Char('/') + name).constData(), &st), 0);
            EXPECT_GT(st.st_size, 0) << where << ": " << name.toStdString();
            EXPECT_TRUE(name.endsWith(QStringLiteral(".trashinfo"))) << where << ": " << name.toStdString();
        }
        // What left its place is in the Trash with its .trashinfo and in a record, so Restore lists it.
        QSet<QString> recorded;
        for (const QString& record : trash_records::recordFiles())
            for (const TrashRecordEntry& entry : trash_records::readRecord(record).entries)
                if (trash_records::entryIsInTrash(entry))
                    recorded.insert(entry.oldPath.text());
        int trashed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = folder + QStringLiteral("/f%1.txt").arg(i);
            if (exists(path))
                continue;
            ++trashed;
            EXPECT_TRUE(recorded.contains(path)) << where << ": " << path.toStdString();
        }
        EXPECT_EQ(trashed, int(recorded.size())) << where;
        EXPECT_EQ(int(trashedNames().size()), trashed) << where;
    }
}

TEST(StaleTrashInfo, AnEmptyOrPathlessTrashInfoWithoutItsItemGoesOnceItIsOld)
{
    resetTrashAndLogs();
    pl::TrashFolder trash;
    ASSERT_EQ(pl::homeTrashFolder(true, &trash), pl::kNoErr);
    auto info = [&](const QString& name, const QByteArray& text, bool old) {
        const QString path = trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
        EXPECT_TRUE(writeNative(path, text));
        if (old) {
            const struct timespec times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
            ::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), times, 0);
        }
        return path;
    };
    const struct {
        const char* name;
        QByteArray text;
        bool old;
        bool itemThere;
        bool goes;
    } cases[] = {
        {"empty", "", true, false, true},
        {"pathless", "[Trash Info]\nDeletionDate=2026-01-01T00:00:00\n", true, false, true},
        {"being-written", "", false, false, false},  // another program may be writing it now
        {"with-item", "", true, true, false},        // its item is there: it is that item's
        {"whole", "[Trash Info]\nPath=/nowhere/whole\nDeletionDate=2026-01-01T00:00:00\n", true, false, false},
    };
    QStringList paths;
    for (const auto& c : cases) {
        paths << info(QString::fromLatin1(c.name), c.text, c.old);
        if (c.itemThere)
            ASSERT_TRUE(writeNative(trash.filesFolder() + QLatin1Char('/') + QString::fromLatin1(c.name), "item"));
    }
    // A .trashinfo half written by a program that is gone, and one of a program still running.
    const QString deadTemporary = trash.infoFolder() + QStringLiteral("/.sorvane-info-999999999-1");
    const QString liveTemporary = trash.infoFolder() + QStringLiteral("/.sorvane-info-%1-1").arg(::getppid());
    ASSERT_TRUE(writeNative(deadTemporary, "[Trash"));
    ASSERT_TRUE(writeNative(liveTemporary, "[Trash"));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(exists(paths.at(i)), !cases[i].goes) << cases[i].name;
    EXPECT_FALSE(exists(deadTemporary));
    EXPECT_TRUE(exists(liveTemporary));
}
