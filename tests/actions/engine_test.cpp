// The main road: found items to the Trash of their volume, each with its record entry written before it
// moves, then put back by Restore exactly where they were.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Fixture for jobs that send items to the Trash. The engine gets its answers from a scripted
// object instead of a user, and works on files made in a scratch folder. No request names a path
// in the second folder, outside, directly, so its file shows whether a job went through a link.
class TrashJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare the whole list of trashed names and expect exactly one record file, so
        // leftovers of an earlier test would change their results.
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("trash"));
        outside = makeScratchFolder(QStringLiteral("outside"));
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "untouched"));
        // The engine is handed the address of questions. Tests that need fresh answers assign a
        // new ScriptedQuestions to the same member, which keeps that address, so setQuestions is
        // not called again.
        engine.setQuestions(&questions);
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        engine.setSettings(settings);
    }
    // The hook is set through a static call, so it outlives the engine of one test. Clearing it
    // here also covers a test that leaves early at a failed ASSERT, whose hook may refer to locals
    // that are gone.
    void TearDown() override { actions::FileOps::setFaultHook({}); }

    // The name may contain folders, as in sub/b.txt. A failed write is noted with EXPECT because
    // the fatal ASSERT macros return without a value and cannot stand in a function that returns a
    // QString.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = root + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    QString root;
    QString outside;
    // Declared before engine and therefore destroyed after it, since members go in reverse order:
    // the engine's pointer stays good for its whole life.
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

// Gives an empty string both for no record and for several, so a single isEmpty check in the
// caller proves that exactly one was written.
QString onlyRecord()
{
    const QStringList records = trash_records::recordFiles();
    return records.size() == 1 ? records.first() : QString();
}

}  // namespace

TEST_F(TrashJob, TrashesWithRecordsAndRestorePutsEverythingBackByteForByte)
{
    const QString a = file(QStringLiteral("a.txt"), "alpha");
    const QString b = file(QStringLiteral("sub/b.txt"), "beta");
    const QString folder = root + QStringLiteral("/folder");
    file(QStringLiteral("folder/inner.txt"), "inner");
    // The target is relative: it leads to a.txt from inside the folder, but not from the folder's
    // place in the Trash. The link has to travel as a link, whether or not its target can be
    // reached.
    ASSERT_EQ(::symlink("../a.txt", pl::encodeNativePath(root + QStringLiteral("/folder/link")).constData()), 0);
    const QString link = root + QStringLiteral("/link-to-outside");
    ASSERT_EQ(::symlink(pl::encodeNativePath(outside + QStringLiteral("/keep.txt")).constData(),
                        pl::encodeNativePath(link).constData()), 0);
    // A link to a folder is trashed and put back as the link, whatever the found item says of it.
    const QString folderLink = root + QStringLiteral("/link-to-folder");
    ASSERT_EQ(::symlink(pl::encodeNativePath(outside).constData(), pl::encodeNativePath(folderLink).constData()), 0);
    // A name that is not UTF-8 travels as its bytes.
    const QString odd = root + QLatin1Char('/') + pl::decodeNativePath(QByteArray("caf\xe9.bin"));
    // The byte 0xE9 followed by a dot is not valid UTF-8, so the file is made from its native
    // bytes and not from a UTF-8 form of the name.
    ASSERT_TRUE(writeNative(odd, "odd name"));
    const QString inner = folder + QStringLiteral("/inner.txt");

    SafetyHarness harness({root}, outside);
    // Taken after the last file is made and before the job starts. A file made later would be
    // missing from the state that nothingLost compares with.
    harness.snapshot();

    QVSVMoveRequest request;
    request.isTrash = true;
    request.delegate = QStringLiteral("list-1");
    // Item 4 lies inside item 3, the folder. This overlap is why the counts below differ: seven
    // items are gone from the list, but six moves and six record entries are enough.
    request.items = {itemFor(a, 1), itemFor(b, 2), itemFor(folder, 3), itemFor(inner, 4), itemFor(link, 5),
                     itemFor(odd, 6), itemFor(folderLink, 7)};
    // Sets the directory flag on a symbolic link by hand, so the engine has to look at the item
    // itself and not rely on this flag.
    request.items.last().isDirectory = true;
    QObject context;
    QVariantMap removed;
    // The observer listens for the same object name that the request carries as its delegate,
    // list-1. It copies the details into removed, which is read after the job.
    pl::NotificationCenter::defaultCenter().addObserver(&context, kItemsDidRemoveNotification, QStringLiteral("list-1"),
        [&](const pl::Notification& n) { removed = n.userInfo; });

    const QVSVMoveResult result = run(engine, request);
    EXPECT_EQ(result.handledCount, 6);  // the item inside the folder goes with the folder
    EXPECT_TRUE(result.failures.isEmpty());
    for (const auto& [kind, path] : result.failedPaths)
        ADD_FAILURE() << errorEntryKind(kind).toStdString() << " " << path.toStdString() << " " << result.stopDescription.toStdString();
    // The ids are sorted because the test asks which items are gone, not in what order they were
    // handled.
    QList<quint64> gone = result.goneIds;
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (QList<quint64>{1, 2, 3, 4, 5, 6, 7}));
    // Lets events posted by the job reach the observer before removed is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(removed.value(kItemsKey).toList().size(), 7);
    EXPECT_TRUE(removed.value(kIsTrashedKey).toBool());
    for (const QString& path : {a, b, folder, link, odd, folderLink})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    EXPECT_TRUE(exists(outside + QStringLiteral("/keep.txt")));  // a link is trashed as itself
    EXPECT_TRUE(harness.nothingLost());

    // One record with one entry per item, and every item listed by an independent client.
    const QString recordPath = onlyRecord();
    ASSERT_FALSE(recordPath.isEmpty());
    EXPECT_EQ(actions::parentOf(recordPath), homeTrash());
    const trash_records::ReadResult record = trash_records::readRecord(recordPath);
    ASSERT_TRUE(record.readable);
    ASSERT_EQ(record.entries.size(), 6);
    // The third entry belongs to the third item, the folder, and its old path carries a trailing
    // slash. Entries follow the order of the request.
    EXPECT_EQ(record.entries.at(2).oldPath.text(), folder + QLatin1Char('/'));
    for (const TrashRecordEntry& entry : record.entries)
        EXPECT_TRUE(trash_records::entryIsInTrash(entry)) << entry.newPath.text().toStdString();
    bool available = false;
    // The client lists every trash of the machine: tests running beside this one trash items too.
    QStringList listed = trashListPaths(&available);
    // The slash after root matters: without it a sibling folder whose name merely begins with the
    // same characters would pass the filter.
    listed.removeIf([this](const QString& path) { return !path.startsWith(root + QLatin1Char('/')); });
    if (available) {
        // The file with the odd name is left out of this list, since the client may spell it
        // differently. The count of six below still includes it.
        for (const QString& path : {a, b, folder, link, folderLink})
            EXPECT_TRUE(listed.contains(path)) << path.toStdString() << " not in " << listed.join(' ').toStdString();
        EXPECT_EQ(listed.size(), 6);
    }

    const QVSVMoveResult restored = restore(engine, recordPath);
    EXPECT_EQ(restored.restoredCount, 6);
    // A record is dropped once its entries have been put back. The next line checks the same on
    // disk, so the flag and the file must agree.
    EXPECT_FALSE(restored.recordKept);
    EXPECT_FALSE(exists(recordPath));
    EXPECT_EQ(readAll(a), QByteArray("alpha"));
    EXPECT_EQ(readAll(b), QByteArray("beta"));
    EXPECT_EQ(readAll(inner), QByteArray("inner"));
    EXPECT_EQ(readAll(odd), QByteArray("odd name"));
    EXPECT_TRUE(exists(root + QStringLiteral("/folder/link")));
    // symLinkTarget is empty for a plain folder, so a match proves that the link came back as a
    // link. The last component is enough to recognise its target.
    EXPECT_EQ(actions::lastComponent(QFileInfo(folderLink).symLinkTarget()), actions::lastComponent(outside));
    EXPECT_TRUE(trashedNames().isEmpty());
    // The info folder is checked as well as the names of the trashed files: a restored item must
    // not leave its info file behind.
    EXPECT_TRUE(SafetyHarness::contents(homeTrash() + QStringLiteral("/info")).isEmpty());
    EXPECT_TRUE(harness.nothingLost());
    ::unlink(pl::encodeNativePath(odd).constData());  // the scratch folder's removal cannot name it
}

TEST_F(TrashJob, TakenNamesInTheTrashGetAFreeNameAndNothingIsOverwritten)
{
    // Each round makes both files again under the same names. Report.txt lands as Report.txt with
    // "one", then as "Report  1.txt" with "two", then as "Report  2.txt" with "three". README has
    // no extension, so its number goes at the end.
    for (const QByteArray& content : {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
        const QString path = file(QStringLiteral("Report.txt"), content);
        const QString bare = file(QStringLiteral("README"), content);
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = {itemFor(path, 1), itemFor(bare, 2)};
        EXPECT_EQ(run(engine, request).handledCount, 2);
    }
    // The numbered reports come before Report.txt because a space sorts before a dot.
    EXPECT_EQ(trashedNames(), (QStringList{QStringLiteral("README"), QStringLiteral("README  1"),
                                           QStringLiteral("README  2"), QStringLiteral("Report  1.txt"),
                                           QStringLiteral("Report  2.txt"), QStringLiteral("Report.txt")}));
    EXPECT_EQ(readAll(homeTrash() + QStringLiteral("/files/Report.txt")), QByteArray("one"));
    EXPECT_EQ(readAll(homeTrash() + QStringLiteral("/files/Report  2.txt")), QByteArray("three"));
}

TEST_F(TrashJob, MissingLockedAndReplacedItemsAreCountedOnceAndStay)
{
    const QString kept = file(QStringLiteral("kept.txt"), "kept");
    const QString vanished = file(QStringLiteral("vanished.txt"), "v");
    const QString replaced = file(QStringLiteral("replaced.txt"), "old");
    const QString locked = file(QStringLiteral("locked.txt"), "locked");
    // The items are built while the files still exist, so they hold the identity and date of the
    // files that are removed and replaced next.
    QVSVMoveItems items = {itemFor(vanished, 1), itemFor(replaced, 2), itemFor(kept, 3)};
    // Found a minute before it was replaced; the new file may well get the freed inode.
    *items[1].foundDateCreated -= 60;
    ::unlink(pl::encodeNativePath(vanished).constData());
    ::unlink(pl::encodeNativePath(replaced).constData());
    ASSERT_TRUE(writeFile(replaced, "a new file under the old name"));
    // Setting the immutable flag needs privileges and a file system that supports it. Where chattr
    // fails, the locked item stays out of the request and the rest of the test still runs.
    const bool canLock = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}) == 0;
    if (canLock)
        items.append(itemFor(locked, 4));

    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = items;
    const QVSVMoveResult result = run(engine, request);
    EXPECT_EQ(result.count(QVSVFailureKind::NotFound), 2);
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_EQ(readAll(replaced), QByteArray("a new file under the old name"));
    if (canLock) {
        EXPECT_EQ(result.count(QVSVFailureKind::Locked), 1);
        EXPECT_TRUE(exists(locked));
        // The flag must come off again, or the file could not be deleted when the scratch folder
        // is cleaned up.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
        EXPECT_EQ(questions.report.first().titleKey, QStringLiteral("Locked_Sing"));
        EXPECT_EQ(questions.report.at(1).titleKey, QStringLiteral("Not_Found_Plur"));
        EXPECT_EQ(questions.report.at(1).count, 2);
    }
    // Gone means that the entry no longer stands for a found file, so it is wider than handled:
    // ids 1 and 2 were not found, id 3 was trashed.
    QList<quint64> gone = result.goneIds;
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (QList<quint64>{1, 2, 3}));  // a locked item stays in the list
}

TEST_F(TrashJob, AnInodeGivenToANewFileIsNotTheFoundItem)
{
    // The file at the path has the found device and inode, as when a replaced file's inode is reused,
    // but it was created after the search had seen the item.
    const QString reused = file(QStringLiteral("reused.txt"), "a new file");
    QVSVMoveItem item = itemFor(reused, 1);
    // The date is optional, and the next line dereferences it, so the test has to end here when
    // there is none.
    ASSERT_TRUE(item.foundDateCreated.has_value());
    *item.foundDateCreated -= 3600;
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {item};
    const QVSVMoveResult result = run(engine, request);
    EXPECT_EQ(result.count(QVSVFailureKind::NotFound), 1);
    EXPECT_EQ(result.handledCount, 0);
    EXPECT_EQ(readAll(reused), QByteArray("a new file"));
    EXPECT_TRUE(trashedNames().isEmpty());
}

TEST_F(TrashJob, LastMemberCheckFollowsSecurityTrash)
{
    // With two groups of two files, the first member of each group goes freely and the second is
    // the last one left. An answer's first value says whether that member may go, its second
    // whether the answer holds for the rest. In the third case one no and one yes give 4 - 1 = 3
    // trashed.
    struct Case {
        int security;
        QList<QVSVMoveQuestions::SecurityAnswer> answers;
        int trashed;
        int keptSilently;
        int questionsAsked;
    };
    const QList<Case> cases = {
        {0, {}, 4, 0, 0},                               // no check
        {2, {}, 2, 2, 0},                               // every last member stays, reported
        {1, {{false, false}, {true, false}}, 3, 0, 2},  // asked per last member
        {1, {{true, true}}, 4, 0, 1},                   // one answer for the rest of the job
    };
    for (const Case& c : cases) {
        questions = ScriptedQuestions();
        questions.securityAnswers = c.answers;
        QVSVMoveSettings settings;
        settings.securityTrash = c.security;
        engine.setSettings(settings);
        QVSVMoveItems items;
        for (int group = 1; group <= 2; ++group) {
            // Both members of a group share one counter that starts at 2. The engine can tell the
            // last member from it, but must leave it unchanged, as checked at the end of each
            // round.
            auto counter = std::make_shared<std::atomic<int>>(2);
            for (int member = 0; member < 2; ++member)
                items.append(itemFor(file(QStringLiteral("g%1-%2-%3").arg(group).arg(member).arg(c.security), "x"),
                                     quint64(group * 10 + member), group, counter));
        }
        QVSVMoveRequest request;
        request.isTrash = true;
        request.isSameSearch = true;
        request.excludeFolder = true;
        request.items = items;
        const QVSVMoveResult result = run(engine, request);
        EXPECT_EQ(result.handledCount, c.trashed) << c.security;
        EXPECT_EQ(result.count(QVSVFailureKind::LastMember), c.keptSilently) << c.security;
        EXPECT_EQ(questions.asked.size(), c.questionsAsked) << c.security;
        // The first question concerns member 1 of group 1: member 0 went without one because
        // another copy was still there.
        if (c.questionsAsked > 0)
            EXPECT_EQ(questions.asked.first(), QStringLiteral("security:g1-1-%1:1").arg(c.security));
        EXPECT_EQ(items.first().itemsInGroup(0), 2);  // the counters are as they were
    }
}

TEST_F(TrashJob, MastersAreNeverAmongTheItemsAJobMoves)
{
    const QString master = file(QStringLiteral("master.jpg"), "m");
    const QString copy = file(QStringLiteral("copy.jpg"), "m");
    QVSVMoveRequest request;
    request.isTrash = true;
    // The master is listed both as an item and as a master. Being in masters wins, so one file of
    // the two is handled.
    request.items = {itemFor(master, 1, 1), itemFor(copy, 2, 1)};
    request.masters = {itemFor(master, 1, 1)};
    EXPECT_EQ(run(engine, request).handledCount, 1);
    EXPECT_TRUE(exists(master));
    EXPECT_FALSE(exists(copy));
}

TEST_F(TrashJob, SharedVolumeContinueDeletesEveryItemAndCancelTrashesOnlyThoseBefore)
{
    // The order of the rounds matters. The round with false leaves local.txt in the Trash, and the
    // check in the round with true expects no such name there.
    for (const bool answer : {true, false}) {
        questions = ScriptedQuestions();
        questions.sharedAnswer = answer;
        const QString local = file(QStringLiteral("local.txt"), "l");
        const QString shared = file(QStringLiteral("shared.txt"), "s");
        const QString after = file(QStringLiteral("after.txt"), "a");
        // A result of 1 at the step named "shared:" plus the path makes the engine treat that one
        // item as lying on a shared volume, so no real network mount is needed.
        actions::FileOps::setFaultHook([shared](actions::FileOp op, const QString& path) {
            return op == actions::FileOp::Step && path == QStringLiteral("shared:") + shared ? 1 : 0;
        });
        const int recordsBefore = int(trash_records::recordFiles().size());
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = {itemFor(local, 1), itemFor(shared, 2), itemFor(after, 3)};
        const QVSVMoveResult result = run(engine, request);
        actions::FileOps::setFaultHook({});
        EXPECT_EQ(questions.asked, QStringList{QStringLiteral("shared")});
        // A yes turns the whole job into a deletion, including local, which comes before the
        // shared item. A no keeps what precedes it in the Trash and leaves shared and after where
        // they are.
        if (answer) {
            EXPECT_TRUE(result.deleting);
            EXPECT_EQ(result.handledCount, 3);
            EXPECT_FALSE(exists(local));
            EXPECT_FALSE(trashedNames().contains(QStringLiteral("local.txt")));
            EXPECT_EQ(int(trash_records::recordFiles().size()), recordsBefore);  // nothing to restore
        } else {
            EXPECT_FALSE(result.deleting);
            EXPECT_EQ(result.handledCount, 1);
            EXPECT_TRUE(exists(shared));
            EXPECT_TRUE(exists(after));
        }
    }
}

TEST_F(TrashJob, ADeletionOnASharedVolumeRemovesAFolderOfNamesThatAreNotUtf8ByTheirBytes)
{
    questions.sharedAnswer = true;
    const QString folder = root + QLatin1Char('/') + pl::decodeNativePath(QByteArray("d\xe9j\xe0"));
    // The bad bytes stand in the folder, in a subfolder and in a file name, so the recursive
    // removal has to keep native bytes at each level down.
    ASSERT_TRUE(writeNative(folder + QLatin1Char('/') + pl::decodeNativePath(QByteArray("\xe9t\xe9/f\xfc.txt")), "x"));
    ASSERT_TRUE(writeNative(folder + QStringLiteral("/plain.txt"), "y"));
    actions::FileOps::setFaultHook([folder](actions::FileOp op, const QString& path) {
        return op == actions::FileOp::Step && path == QStringLiteral("shared:") + folder ? 1 : 0;
    });
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {itemFor(folder, 1)};
    const QVSVMoveResult result = run(engine, request);
    actions::FileOps::setFaultHook({});
    EXPECT_TRUE(result.deleting);
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_TRUE(result.failedPaths.isEmpty());
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(trashedNames().isEmpty());
}

TEST_F(TrashJob, CancelAtTheNoLogQuestionHandlesNothing)
{
    const QString path = file(QStringLiteral("x.txt"), "x");
    // The logs folder cannot be made: a file stands in its place.
    const QString logs = pl::logsFolder();
    ::rmdir(pl::encodeNativePath(logs).constData());
    // rmdir removes an empty folder and nothing else. If the folder is still there, the obstacle
    // cannot be put in its place.
    if (exists(logs))
        GTEST_SKIP() << "logs folder already holds files";
    ASSERT_TRUE(writeFile(logs, "in the way"));
    questions.noLogAnswer = false;
    QVSVMoveSettings settings;
    settings.writeLog = true;
    engine.setSettings(settings);
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {itemFor(path, 1)};
    // The file in the way is removed directly after the job, before the checks, so that later jobs
    // can make their logs folder again.
    const QVSVMoveResult result = run(engine, request);
    ::unlink(pl::encodeNativePath(logs).constData());
    EXPECT_EQ(questions.asked, QStringList{QStringLiteral("noLog")});
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.handledCount, 0);
    EXPECT_TRUE(result.goneIds.isEmpty());
    EXPECT_TRUE(exists(path));
}

TEST_F(TrashJob, AJobCannotStartWhileOneRunsAndStopKeepsWhatWasDone)
{
    QVSVMoveItems items;
    for (int i = 0; i < 20; ++i)
        items.append(itemFor(file(QStringLiteral("s%1").arg(i), "s"), quint64(i)));
    // Atomic because the hook runs while the job does, and moveWithDict returns before the job has
    // ended.
    std::atomic<int> seen{0};
    actions::FileOps::setFaultHook([&](actions::FileOp op, const QString& path) {
        // The count rises at item-done steps alone, as the tests before it cut the condition
        // short. The third one asks for the stop; the hook still returns 0, so no operation fails.
        if (op == actions::FileOp::Step && path == QStringLiteral("item-done") && ++seen == 3)
            engine.stopAction();
        return 0;
    });
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = items;
    ASSERT_TRUE(engine.moveWithDict(request));
    EXPECT_FALSE(engine.moveWithDict(request));  // the engine serves one job at a time
    // lastResult is read after the job has ended. The wait also keeps the hook from touching seen
    // once this function has returned.
    engine.waitForJob();
    const QVSVMoveResult result = engine.lastResult();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.handledCount, 3);
    EXPECT_EQ(result.goneIds.size(), 3);
    // A stop asked for by the user is not a failure, so there is nothing to report.
    EXPECT_TRUE(questions.report.isEmpty());
}
