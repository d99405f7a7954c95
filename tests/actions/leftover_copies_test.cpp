// The start-up clean-up of a copy to another volume cut short: its temporary is removed once its folder
// can be seen, and its note waits while the folder or the volume is absent.
#include "tests/common/loop_device.h"
#include "tests/common/run_tool.h"
#include "safety_harness.h"

#include "platform/folders.h"
#include "platform/paths.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <QScopeGuard>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;

namespace {

// Hidden and System are asked for because QDir leaves out dot files, sockets, pipes and broken
// links by default, and a temporary or note missed here would make a folder look clean. A folder
// that does not exist also gives an empty list. Sorting makes comparisons independent of directory
// order.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QString notesFolder()
{
    return pl::stateFolder() + QStringLiteral("/copies");
}

// A copy of source into destination (another volume) killed once it is written under its temporary name
// and before it takes its own; answers the temporary's name.
QString killedCopy(const QString& source, const QString& destination)
{
    // The helper runs as a process of its own so that it can be killed outright while the test
    // goes on.
    QProcess helper;
    helper.start(QStringLiteral(ACTIONS_KILL_HELPER), {QStringLiteral("copy-written"), QStringLiteral("1"),
                                                       QStringLiteral("--move"), destination, source});
    QByteArray said;
    // Output may come in pieces, so it is gathered until a whole line with its newline has
    // arrived. A helper that fails to start ends the loop with nothing said, and so does a wait of
    // 20 seconds without output; that limit is for one wait, not for the whole copy.
    while (helper.waitForStarted() && !said.contains("STOPPED\n") && !said.contains("DONE\n")
           && helper.waitForReadyRead(20000))
        said += helper.readAllStandardOutput();
    // kill sends SIGKILL, which the helper cannot catch, so none of its own tidying runs. Waiting
    // for its end makes sure the folder is listed only when nothing can change it any more.
    helper.kill();
    helper.waitForFinished();
    const QStringList left = entriesOf(destination).filter(QStringLiteral(".sorvane-part-"));
    // A name is answered only for STOPPED with exactly one temporary in the folder. DONE, a
    // timeout or a failed start gives an empty string, which the tests assert against before they
    // go on.
    return said.contains("STOPPED\n") && left.size() == 1 ? left.first() : QString();
}

using testing_support::runTool;

}  // namespace

TEST(LeftoverCopies, ANoteWaitsWhileItsFolderIsAbsentAndItsTemporaryGoesOnceTheFolderIsBack)
{
    struct stat shm {};
    struct stat home {};
    const QString root = makeScratchFolder(QStringLiteral("leftover-folder"));
    // Two paths are on different volumes when their device numbers differ. With equal numbers a
    // move could be a plain rename, with no temporary to leave behind, so the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(pl::encodeNativePath(root).constData(), &home) != 0
        || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second volume";
    // Notes of earlier runs are removed first, so the count of one further down can only be the
    // note of this copy.
    QDir(notesFolder()).removeRecursively();
    const QString source = root + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(writeNative(source, QByteArray(1 << 20, 'p')));
    const QString other = QStringLiteral("/dev/shm/sorvane-leftover-%1").arg(::getpid());
    // An ASSERT may return while the folder bears either name, so both are removed. The guard
    // holds a reference to other, which is declared before it and so outlives it.
    auto cleanUp = qScopeGuard([&other] {
        QDir(other).removeRecursively();
        QDir(other + QStringLiteral("-away")).removeRecursively();
    });
    const QString destination = other + QStringLiteral("/copies");
    ASSERT_TRUE(QDir().mkpath(destination));
    const QString temporary = killedCopy(source, destination);
    ASSERT_FALSE(temporary.isEmpty());
    ASSERT_EQ(entriesOf(notesFolder()).size(), 1);

    // The destination cannot be seen at the next start (its volume is elsewhere): the note stays.
    ASSERT_TRUE(QDir().rename(other, other + QStringLiteral("-away")));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(entriesOf(notesFolder()).size(), 1);
    // Keeping the note is not enough: the temporary must still be there under the renamed folder,
    // or the next step would prove nothing.
    EXPECT_TRUE(exists(other + QStringLiteral("-away/copies/") + temporary));

    // Back: the temporary goes, then the note.
    ASSERT_TRUE(QDir().rename(other + QStringLiteral("-away"), other));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(entriesOf(destination), QStringList());
    EXPECT_EQ(entriesOf(notesFolder()), QStringList());
    // The move was killed before it was complete, so the source must still hold its full 1 MiB (1
    // << 20 bytes) after both clean-ups.
    EXPECT_EQ(readAll(source), QByteArray(1 << 20, 'p'));
}

// The volume comes back at another mount point, so the path used for the copy no longer leads to
// the temporary. The clean-up passes only if it finds the volume wherever it is mounted.
TEST(LeftoverCopies, AKilledCopyToAVolumeUnmountedBeforeTheNextStartIsCleanedWhereTheVolumeIsMountedAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a volume needs root";
    const QString root = makeScratchFolder(QStringLiteral("leftover-volume"));
    QDir(notesFolder()).removeRecursively();
    const QString image = root + QStringLiteral("/volume.img");
    {
        // The inner block closes the file before mkfs.ext4 opens it. resize sets the length to 16
        // << 20, or 16777216 bytes, without writing data.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(16 << 20));
    }
    QString output;
    // -F is needed because the target is a regular file and not a block device. The fresh UUID
    // sets this volume apart from others on the machine, and mkfs wants it without braces. The
    // remainder keeps the label short: process 1234567 gives SVC34567, 8 characters where ext4
    // allows 16.
    if (!runTool(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-U", QUuid::createUuid().toString(QUuid::WithoutBraces), "-L",
                                               QStringLiteral("SVC%1").arg(::getpid() % 100000), image},
                 &output))
        GTEST_SKIP() << "no ext4 image can be made here: " << output.toStdString();
    // The two mount points share neither their last name nor their parent, so a match on part of
    // the old path cannot make the test pass.
    const QString first = root + QStringLiteral("/mnt/first");
    const QString second = root + QStringLiteral("/elsewhere/second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    // Declared before the unmount guard and therefore destroyed after it: the volume is unmounted
    // before the loop device object goes.
    const testing_support::LoopDevice disk(image);
    if (!disk.attached())
        GTEST_SKIP() << "no loop device can hold the image here: " << disk.error().toStdString();
    if (!runTool(QStringLiteral("mount"), {disk.path(), first}, &output))
        GTEST_SKIP() << "a loop image cannot be mounted here: " << output.toStdString();
    // Holds the place where the volume is mounted now, or is empty while it is not mounted. The
    // guard reads it by reference when the test ends, so it must be updated after each mount and
    // umount.
    QString mounted = first;
    auto unmount = qScopeGuard([&mounted] {
        QString ignored;
        if (!mounted.isEmpty())
            runTool(QStringLiteral("umount"), {mounted}, &ignored);
    });
    const QString source = root + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(writeNative(source, QByteArray(2 << 20, 'q')));
    // Made after the mount, so the folder lies on the volume and not in the mount point beneath
    // it.
    ASSERT_TRUE(QDir().mkpath(first + QStringLiteral("/copies")));
    const QString temporary = killedCopy(source, first + QStringLiteral("/copies"));
    ASSERT_FALSE(temporary.isEmpty());

    ASSERT_TRUE(runTool(QStringLiteral("umount"), {first}, &output)) << output.toStdString();
    // Cleared as soon as umount has succeeded, or a later early return would try to unmount the
    // same place twice.
    mounted.clear();
    // The mount point itself is still there as an empty folder, but copies is not in it. That must
    // count as an absent volume, not as a temporary already removed, so the note stays.
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(entriesOf(notesFolder()).size(), 1);

    ASSERT_TRUE(runTool(QStringLiteral("mount"), {disk.path(), second}, &output)) << output.toStdString();
    mounted = second;
    // Checked before the clean-up: the temporary survived the unmounting and is visible at the new
    // place, so the empty folder below is the work of the clean-up.
    ASSERT_TRUE(exists(second + QStringLiteral("/copies/") + temporary));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(entriesOf(second + QStringLiteral("/copies")), QStringList());
    EXPECT_EQ(entriesOf(notesFolder()), QStringList());
}
