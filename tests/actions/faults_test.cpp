// The fault matrix: every failure a volume can give, injected through the file layer's seam or made
// for real where this machine allows (small tmpfs volumes, a read-only mount, another device), with the
// invariant checked after each job, undo and restore.
#include "safety_harness.h"

#include "tests/common/deep_tree.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"
#include "platform/catalog.h"
#include "platform/paths.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using actions::FileOp;
using actions::FileOps;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Fixture for jobs that meet a failing volume. Faults come from a hook in the file layer or from
// real mounts, which are kept in a list so that TearDown can undo them. Requests are built from
// paths by the helpers below, for the Trash or for the destination folder.
class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("faults"));
        destination = makeScratchFolder(QStringLiteral("destination"));
        outside = makeScratchFolder(QStringLiteral("outside"));
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/o.txt"), "outside"));
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        engine.setSettings(settings);
        engine.setQuestions(&questions);
    }
    void TearDown() override
    {
        // The hook goes first, so that no injected fault outlives its test. MNT_DETACH then takes
        // a volume out of the tree even if something on it is still open.
        FileOps::setFaultHook({});
        for (const QString& mount : std::as_const(mounts))
            ::umount2(pl::encodeNativePath(mount).constData(), MNT_DETACH);
    }

    QStringList files(int count, const QString& prefix)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << root + QStringLiteral("/%1%2.txt").arg(prefix).arg(i);
            // The content includes the file's own path, so no two files hold the same bytes and a
            // mix-up between them would show.
            EXPECT_TRUE(writeFile(paths.last(), QByteArray("content of ") + paths.last().toUtf8()));
        }
        return paths;
    }

    QVSVMoveRequest request(const QStringList& paths, bool trash)
    {
        QVSVMoveRequest r;
        r.isTrash = trash;
        // Ids count from 1 in the order of the paths, so the third path has id 3. Tests that check
        // goneIds rely on this.
        quint64 id = 1;
        for (const QString& path : paths)
            r.items.append(itemFor(path, id++));
        // The destination is read when the request is built. A test that wants another one must
        // change the member before this call or the request after it.
        if (!trash)
            r.destination = destination;
        return r;
    }

    // A folder of two files, album/1.jpg and album/2.jpg, moved into the destination as one item.
    QVSVMoveRequest albumMove()
    {
        const QString folder = root + QStringLiteral("/album");
        EXPECT_TRUE(writeFile(folder + QStringLiteral("/1.jpg"), "one"));
        EXPECT_TRUE(writeFile(folder + QStringLiteral("/2.jpg"), "two"));
        QVSVMoveRequest r = request({folder}, false);
        r.items.first().isDirectory = true;
        return r;
    }

    // A small tmpfs of its own, or empty when this machine does not allow mounting.
    QString mountTmpfs(const char* options)
    {
        const QString point = makeScratchFolder(QStringLiteral("volume"));
        // mount fails without the needed privileges. The empty string tells the caller to skip,
        // and the point is not added to mounts, as there is nothing to unmount.
        if (::mount("tmpfs", pl::encodeNativePath(point).constData(), "tmpfs", 0, options) != 0)
            return QString();
        mounts << point;
        return point;
    }

    QString root;
    QString destination;
    QString outside;
    QStringList mounts;
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

// Fails the n-th operation of a kind (counting from 1) on paths containing `part`, with `error`.
actions::FaultHook failing(FileOp op, int error, const QString& part = QString(), int nth = 0)
{
    // The counter sits behind a shared pointer because a hook may be copied: the copies must count
    // together, and a lambda that is not mutable can still change what the pointer leads to.
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [=](FileOp o, const QString& path) {
        // An empty part is contained in any path, so the default matches them all.
        if (o != op || !path.contains(part))
            return 0;
        // With nth 0 each matching operation fails and nothing is counted. With nth 4 the first
        // three pass, the fourth gets the error and the fifth passes again.
        return nth == 0 || ++*seen == nth ? error : 0;
    };
}

}  // namespace

TEST_F(Faults, InjectedFailuresAreCountedOnceUnderTheirKindAndLoseNothing)
{
    const struct {
        const char* what;
        bool trash;
        FileOp op;
        int error;
        QVSVFailureKind kind;
        // Errors that concern one item let the job go on, so the three files give a count of 3.
        // Errors that make further work pointless, a full disk or an input/output error, stop it
        // at the first file and give 1.
        int failedItems;
        bool stopsTheJob;
    } cases[] = {
        {"no permission on the Trash", true, FileOp::Trash, EACCES, QVSVFailureKind::NoPermission, 3, false},
        {"read-only volume", true, FileOp::Trash, EROFS, QVSVFailureKind::DiskLocked, 3, false},
        {"busy item", true, FileOp::Trash, EBUSY, QVSVFailureKind::Busy, 3, false},
        {"bad name", true, FileOp::Trash, EILSEQ, QVSVFailureKind::BadName, 3, false},
        {"name too long", true, FileOp::Trash, ENAMETOOLONG, QVSVFailureKind::TooLong, 3, false},
        {"full disk while writing the record", true, FileOp::WriteRecord, ENOSPC, QVSVFailureKind::ExecutionStopped, 1, true},
        {"no permission on the source", false, FileOp::Rename, EPERM, QVSVFailureKind::NoPermission, 3, false},
        {"read-only destination", false, FileOp::Rename, EROFS, QVSVFailureKind::DiskLocked, 3, false},
        {"input/output error", false, FileOp::Rename, EIO, QVSVFailureKind::ExecutionStopped, 1, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        questions = ScriptedQuestions();
        // The files of a case stay where they are because its job fails, so the round number gives
        // the next case names of its own.
        const QStringList paths = files(3, QStringLiteral("r%1-").arg(round++));
        SafetyHarness harness({root, destination}, outside);
        harness.snapshot();
        // Set after the files and the snapshot are made and cleared before the checks, so that the
        // fault hits the job and nothing else.
        FileOps::setFaultHook(failing(c.op, c.error));
        const QVSVMoveResult result = run(engine, request(paths, c.trash));
        FileOps::setFaultHook({});
        EXPECT_EQ(result.count(c.kind), c.failedItems) << c.what;
        EXPECT_EQ(result.handledCount, 0) << c.what;
        EXPECT_TRUE(result.goneIds.isEmpty()) << c.what;
        EXPECT_EQ(!result.stopDescription.isEmpty(), c.stopsTheJob) << c.what;
        // The stop is put to the user once and not for each remaining file. Failures that do not
        // stop the job raise no such question.
        EXPECT_EQ(questions.stopErrors.size(), c.stopsTheJob ? 1 : 0) << c.what;
        for (const QString& path : paths)
            EXPECT_TRUE(exists(path)) << c.what;
        EXPECT_TRUE(harness.nothingLost()) << c.what;
        // No item was moved, so there must be nothing to undo.
        EXPECT_TRUE(engine.undoRecorder().isAvailable() == false) << c.what;
    }
}

TEST_F(Faults, AFullDiskMidJobLeavesEveryTrashedItemRestorable)
{
    const QStringList paths = files(4, QStringLiteral("full"));
    SafetyHarness harness({root}, outside);
    harness.snapshot();
    // The record takes its head and two entries, then the disk is full.
    FileOps::setFaultHook(failing(FileOp::WriteRecord, ENOSPC, QStringLiteral(".Sorvane_"), 4));
    const QVSVMoveResult result = run(engine, request(paths, true));
    FileOps::setFaultHook({});
    // Write 1 is the head, writes 2 and 3 are the entries of the first two files, and write 4
    // fails. An entry is written before its item moves, so the third file has not left its place
    // and the fourth is not tried.
    EXPECT_EQ(result.handledCount, 2);
    EXPECT_FALSE(result.stopDescription.isEmpty());
    EXPECT_TRUE(exists(paths.at(2)));
    EXPECT_TRUE(exists(paths.at(3)));
    EXPECT_TRUE(harness.nothingLost());
    // The record ends early, but it holds an entry for each item that did move, and that is enough
    // to restore both.
    const QVSVMoveResult restored = restore(engine, result.recordPath);
    EXPECT_EQ(restored.restoredCount, 2);
    for (const QString& path : paths)
        EXPECT_TRUE(exists(path));
    EXPECT_TRUE(harness.nothingLost());
}

TEST_F(Faults, AFailedCopyRemovesItsPartialTargetAndKeepsTheOriginal)
{
    const QVSVMoveRequest r = albumMove();
    SafetyHarness harness({root, destination}, outside);
    harness.snapshot();
    // The cross-device road of a move: the rename says EXDEV, then the second file's copy meets a full disk.
    FileOps::setFaultHook([seen = std::make_shared<int>(0)](FileOp op, const QString&) {
        // EXDEV is what rename gives between two devices. It sends the job down the copy road
        // although both folders may lie on the same one.
        if (op == FileOp::Rename)
            return EXDEV;
        return op == FileOp::CopyData && ++*seen == 2 ? ENOSPC : 0;
    });
    const QVSVMoveResult result = run(engine, r);
    FileOps::setFaultHook({});
    EXPECT_EQ(result.count(QVSVFailureKind::ExecutionStopped), 1);
    EXPECT_EQ(questions.stopErrors.size(), 1);
    // The first picture was copied in full, but the album counts as one item: the whole target
    // folder goes, not just the file that failed.
    EXPECT_FALSE(exists(destination + QStringLiteral("/album")));
    EXPECT_EQ(readAll(root + QStringLiteral("/album/2.jpg")), QByteArray("two"));
    EXPECT_TRUE(result.goneIds.isEmpty());
    EXPECT_TRUE(harness.nothingLost());
}

// The same onto a stick whose numbers change at every lookup: the partial copy under its hidden name is
// still known as this copy's own there, and removed.
TEST_F(Faults, AFailedCopyOntoAVolumeGivingNewNumbersAtEveryLookupLeavesNothingBehind)
{
    RefusingVolume stick(QString{}, QStringLiteral("lookupinodes,ctimeismtime"));
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    // Set before albumMove, which takes the destination from this member. The folder lies on
    // another device, so the hook needs no rename fault to bring about a copy.
    destination = stick.filePath(QStringLiteral("to"));
    ASSERT_TRUE(QDir().mkpath(destination));
    const QVSVMoveRequest r = albumMove();
    FileOps::setFaultHook([seen = std::make_shared<int>(0)](FileOp op, const QString&) {
        return op == FileOp::CopyData && ++*seen == 2 ? ENOSPC : 0;
    });
    const QVSVMoveResult result = run(engine, r);
    FileOps::setFaultHook({});
    EXPECT_EQ(result.count(QVSVFailureKind::ExecutionStopped), 1);
    // Hidden and System are needed to see leftovers: a partial copy has a hidden name, and a plain
    // listing would pass it over.
    EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList()) << "nothing of the copy is left on the stick";
    EXPECT_EQ(readAll(root + QStringLiteral("/album/2.jpg")), QByteArray("two"));
}

TEST_F(Faults, ARealFullVolumeStopsTheCopyWithNothingLeftBehind)
{
    const QString volume = mountTmpfs("size=64k");
    if (volume.isEmpty())
        GTEST_SKIP() << "mounting is not allowed here";
    const QString big = root + QStringLiteral("/big.bin");
    // 256 KiB cannot fit on a volume of 64 KiB, while the few bytes of small.bin can. The small
    // file comes first in the request, so one copy is complete before the disk is full.
    ASSERT_TRUE(writeFile(big, QByteArray(256 * 1024, 'b')));
    const QString small = root + QStringLiteral("/small.bin");
    ASSERT_TRUE(writeFile(small, "small"));
    SafetyHarness harness({root, volume}, outside);
    harness.snapshot();
    QVSVMoveRequest r = request({small, big}, false);
    r.destination = volume;
    const QVSVMoveResult result = run(engine, r);
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_EQ(result.count(QVSVFailureKind::ExecutionStopped), 1);
    EXPECT_EQ(readAll(volume + QStringLiteral("/small.bin")), QByteArray("small"));
    EXPECT_FALSE(exists(volume + QStringLiteral("/big.bin")));
    EXPECT_TRUE(exists(big));
    EXPECT_TRUE(exists(small));  // a copy keeps the original
    EXPECT_TRUE(harness.nothingLost());
    // Undo deletes the copy and only the copy.
    EXPECT_EQ(undo(engine).count(QVSVFailureKind::NotFound), 0);
    EXPECT_FALSE(exists(volume + QStringLiteral("/small.bin")));
    EXPECT_TRUE(harness.nothingLost());
}

TEST_F(Faults, ARealReadOnlyVolumeCountsEveryItemAsDiskLocked)
{
    const QString volume = mountTmpfs("size=1m");
    if (volume.isEmpty())
        GTEST_SKIP() << "mounting is not allowed here";
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        paths << volume + QStringLiteral("/ro%1.txt").arg(i);
        ASSERT_TRUE(writeFile(paths.last(), "read only"));
    }
    // The files had to be written while the volume still took writes. A remount changes the flags
    // of the existing mount, so source and type can be null.
    ASSERT_EQ(::mount(nullptr, pl::encodeNativePath(volume).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const QVSVMoveResult result = run(engine, request(paths, true));
    // A read-only volume is a failure of each item and does not stop the job, so both files are
    // tried and counted.
    EXPECT_EQ(result.count(QVSVFailureKind::DiskLocked), 2);
    EXPECT_EQ(result.handledCount, 0);
    for (const QString& path : paths)
        EXPECT_TRUE(exists(path));
}

TEST_F(Faults, ItemsOfAnotherVolumeGoToThatVolumesTrashAndComeBack)
{
    const QString volume = mountTmpfs("size=1m");
    if (volume.isEmpty())
        GTEST_SKIP() << "mounting is not allowed here";
    const QString there = volume + QStringLiteral("/there.txt");
    ASSERT_TRUE(writeFile(there, "on another volume"));
    const QString here = root + QStringLiteral("/here.txt");
    ASSERT_TRUE(writeFile(here, "home"));
    SafetyHarness harness({root, volume}, outside);
    harness.snapshot();
    const QVSVMoveResult result = run(engine, request({there, here}, true));
    EXPECT_EQ(result.handledCount, 2);
    // An item cannot be renamed to another device, so it goes to a trash folder at the top of its
    // own volume, named after the user's id. The file and its info entry lie in separate folders
    // there.
    EXPECT_TRUE(exists(volume + QStringLiteral("/.Trash-%1/files/there.txt").arg(::getuid())));
    EXPECT_TRUE(exists(volume + QStringLiteral("/.Trash-%1/info/there.txt.trashinfo").arg(::getuid())));
    EXPECT_EQ(trash_records::readRecord(result.recordPath).entries.size(), 2);  // one record, in the home Trash
    const QVSVMoveResult restored = restore(engine, result.recordPath);
    EXPECT_EQ(restored.restoredCount, 2);
    EXPECT_EQ(readAll(there), QByteArray("on another volume"));
    EXPECT_TRUE(harness.nothingLost());
}

TEST_F(Faults, DeletionModeNeverCountsAFailureAsDone)
{
    const QStringList paths = files(3, QStringLiteral("del"));
    questions.sharedAnswer = true;
    // The first step switches the job to deletion, as sharedAnswer is true. Then the first file is
    // busy, the second may not be removed, and the third is really deleted, which leaves id 3 as
    // the one that is gone.
    FileOps::setFaultHook([&](FileOp op, const QString& path) {
        if (op == FileOp::Step && path.startsWith(QStringLiteral("shared:")))
            return 1;
        if (op == FileOp::RemoveFile && path == paths.at(0))
            return EBUSY;
        if (op == FileOp::RemoveFile && path == paths.at(1))
            return EACCES;
        return 0;
    });
    const QVSVMoveResult result = run(engine, request(paths, true));
    FileOps::setFaultHook({});
    EXPECT_TRUE(result.deleting);
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_EQ(result.count(QVSVFailureKind::Busy), 1);
    EXPECT_EQ(result.count(QVSVFailureKind::NoPermission), 1);
    EXPECT_TRUE(exists(paths.at(0)));
    EXPECT_TRUE(exists(paths.at(1)));
    EXPECT_EQ(result.goneIds, QList<quint64>{3});
}

// An item below a folder chain longer than one path may name is not reported as gone: the job leaves
// it where it is and says why.
TEST_F(Faults, AnItemDeeperThanThePathLimitIsLeftWithItsReason)
{
    // A name of 250 bytes is legal by itself, as Linux allows 255. With its slash it takes 251, so
    // 17 levels make 4267 bytes, more than the 4096 that one path may have.
    const testing_support::DeepFolder deep(pl::encodeNativePath(root), QByteArray(250, 'd'));
    ASSERT_TRUE(deep.isMade());
    ASSERT_TRUE(deep.write("deep.txt", "deep content"));
    const QString deepPath = pl::decodeNativePath(deep.path() + "/deep.txt");
    const QStringList near = files(1, QStringLiteral("near"));
    QVSVMoveRequest both = request({deepPath, near.first()}, true);
    // The deep item must have been found properly to begin with, or the job could turn it down for
    // a reason other than its depth.
    ASSERT_TRUE(both.items.first().ref.isValid());
    const QVSVMoveResult result = run(engine, both);
    EXPECT_EQ(result.count(QVSVFailureKind::TooLong), 1);
    EXPECT_EQ(result.count(QVSVFailureKind::NotFound), 0);
    // The near file comes second and is still trashed: a path that is too long does not stop the
    // job.
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_FALSE(exists(near.first()));
    ASSERT_EQ(questions.report.size(), 1);
    EXPECT_EQ(questions.report.first().titleKey, QStringLiteral("Too_Long_Path_Sing"));
    EXPECT_EQ(questions.report.first().names, QStringList{deepPath});
    // Still in its place, bytes and all.
    pl::CatalogInfo info;
    // The catalog call is used because a single system call cannot name a path this long. The
    // expected size is the 12 bytes of "deep content".
    ASSERT_EQ(pl::getCatalogInfo(deep.path() + "/deep.txt", pl::kFSCatInfoDataSizes, &info), pl::kNoErr);
    EXPECT_EQ(info.dataLogicalSize, 12u);
    // rm goes down one folder at a time, so it can remove a chain whose full path is over the
    // limit.
    QProcess::execute("rm", {"-rf", root});
}
