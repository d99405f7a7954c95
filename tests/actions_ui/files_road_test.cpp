// What the Trash and move commands of a result list do to what a file carries and where it goes: names
// that are not UTF-8 in the .trashinfo, copies to another volume with their attributes and access lists,
// the folder structure rebuilt per volume, items inside chosen packages and folders, and a Trash job
// killed at any point.
#include "safety_harness.h"

#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVRestore.h"
#include "actions/ui/QVSVResultListActions.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include "ui_MoveOptions.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace actions_test;
using actions::FileOp;
using actions::FileOps;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// The tests share one command object, one set of scripted answers and one scratch root. trash()
// and move() return only once the job has ended, so a test can read result(), gone and the disk
// right after them.
class FilesRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records left by an earlier test would show up as extra rows in the Restore window and
        // extra paths in recordedOldPaths(), and several tests expect exactly one row or an exact
        // list.
        resetTrashAndLogs();
        for (const QString& record : trash_records::recordFiles())
            ::unlink(pl::encodeNativePath(record).constData());
        root = makeScratchFolder(QStringLiteral("files"));
        context.listId = QStringLiteral("list-files");
        // The ids the commands take out of the result list pile up in gone. Nothing clears it
        // between two jobs of one test, so a check on it covers all jobs so far.
        context.removeGone = [this](const QList<quint64>& ids, bool) {
            gone += ids;
            return true;
        };
        actions = std::make_unique<QVSVResultListActions>(context);
        actions->setQuestions(&questions);
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
    }
    void TearDown() override
    {
        // The hook and the mount table are static, so they would outlive the test. A hook may also
        // hold references to the test's locals, which are gone by now if an ASSERT ended the test
        // early.
        FileOps::setFaultHook({});
        pl::setMountInfoForTesting({});
        // MNT_DETACH takes the mount out of the tree at once, even while something still holds a
        // file open on it.
        for (const QString& mount : std::as_const(mounts))
            ::umount2(pl::encodeNativePath(mount).constData(), MNT_DETACH);
    }

    // The sheet answered with Continue, as the user does; preserve ticks "Preserve folder structure".
    void trash(const QVSVMoveItems& items)
    {
        // An ASSERT in a helper leaves the helper only; the calling test goes on, so callers check
        // handledCount for themselves.
        ASSERT_TRUE(actions->trashItems(items, QStringLiteral("Trash_Selection")));
        QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
        actions->moveDel()->waitForJob();
    }
    // Moves or copies the items to destination through the same sheet. preserve is written to the
    // checkbox in both cases, so a tick from an earlier move in the same test cannot carry over.
    void move(const QVSVMoveItems& items, const QString& destination, bool preserve = false)
    {
        ASSERT_TRUE(actions->moveItems(items, QStringLiteral("Move_Selection"), destination));
        // The checkbox has to be set before the click, because Continue answers the sheet and
        // starts the job.
        actions->movePanel()->ui()->dirStructCheck->setChecked(preserve);
        QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
        actions->moveDel()->waitForJob();
    }
    // Describes the latest job only: a second move in the same test replaces the counts and
    // failures of the first.
    QVSVMoveResult result() const { return actions->moveDel()->lastResult(); }

    QString root;
    QStringList mounts;
    QVSVResultListActions::Context context;
    std::unique_ptr<QVSVResultListActions> actions;
    ScriptedQuestions questions;
    QList<quint64> gone;
};

// Reads an attribute of the path itself, not of a link's target. A missing attribute, an empty one
// and one over 4096 bytes all answer an empty array; the largest value used here is 3000 bytes.
QByteArray attribute(const QString& path, const char* name)
{
    char value[4096];
    const ssize_t n = ::lgetxattr(pl::encodeNativePath(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, int(n));
}

// Flags of 0 create the attribute or replace an existing one. False also covers a file system that
// does not support the attribute, so the tests assert it.
bool setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    return ::lsetxattr(pl::encodeNativePath(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// A POSIX access list as the kernel stores it: owner rw-, user 1000 r--, group r--, mask r--, other ---.
QByteArray accessList(bool withNamedUser)
{
    QByteArray acl;
    // Each entry is eight little-endian bytes: tag, permissions, then a 32-bit id. entry(0x02, 4,
    // 1000) appends 02 00 04 00 e8 03 00 00. With the named user the list is 4 + 5 * 8 = 44 bytes,
    // without it 28.
    auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
        acl.append(char(tag & 0xff)).append(char(tag >> 8)).append(char(perm & 0xff)).append(char(perm >> 8));
        for (int shift = 0; shift < 32; shift += 8)
            acl.append(char((id >> shift) & 0xff));
    };
    // The version header. The length is given because the literal holds zero bytes and would
    // otherwise end after the first byte.
    acl.append(QByteArray("\x02\x00\x00\x00", 4));
    // Entries that name no particular user or group carry the undefined id 0xffffffff. Tags must
    // go up from entry to entry, or the kernel refuses the list.
    entry(0x01, 6, 0xffffffff);
    if (withNamedUser)
        entry(0x02, 4, 1000);
    entry(0x04, 4, 0xffffffff);
    // A list that names a user must also have a mask, so the two entries come and go together.
    if (withNamedUser)
        entry(0x10, 4, 0xffffffff);
    entry(0x20, 0, 0xffffffff);
    return acl;
}

// Follows links and answers 0 when the path cannot be read. Two paths with different results lie
// on different volumes, where a plain rename between them is impossible.
dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::stat(pl::encodeNativePath(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

// Collects the old paths in the order of the records and of the entries inside each, so a test can
// check the order in which items were trashed as well as which ones.
QStringList recordedOldPaths()
{
    QStringList paths;
    for (const QString& record : trash_records::recordFiles())
        for (const TrashRecordEntry& entry : trash_records::readRecord(record).entries)
            paths << entry.oldPath.text();
    return paths;
}

// Latin-1 turns each byte into one character, so the text can be compared byte for byte; the path
// in it is percent-encoded and therefore plain ASCII.
QString trashInfoOf(const QString& trashedName)
{
    return QString::fromLatin1(readAll(homeTrash() + QStringLiteral("/info/") + trashedName + QStringLiteral(".trashinfo")));
}

// The mount table holds the startup volume and one more, mounted at mount; answers a destination folder.
QString destinationBesideAVolumeAt(const QString& mount)
{
    // Nothing is really mounted: the lines follow the format of /proc/self/mountinfo, and mount
    // stays an ordinary folder. The path goes in as its native bytes, so a name that is not UTF-8
    // survives. It must hold no space, since spaces separate the fields.
    pl::setMountInfoForTesting(QByteArray("1 0 250:1 / / rw - ext4 /dev/sorvane-test-root rw\n"
                                          "2 1 250:2 / ")
                                   + pl::encodeNativePath(mount) + " rw - ext4 /dev/sorvane-test-volume rw\n",
                               {}, QStringLiteral("Startup"));
    return makeScratchFolder(QStringLiteral("dupes"));
}

}  // namespace

TEST_F(FilesRoad, TheTrashInfoNamesTheOriginalBytesAndEveryClientSeesTheItem)
{
    // The byte 0xff never occurs in UTF-8. The hex escape ends before the n, which is not a hex
    // digit.
    const QString odd = root + QLatin1Char('/') + pl::decodeNativePath(QByteArray("bad\xffname.txt"));
    const QString spaced = root + QStringLiteral("/50% off caf\u00e9.txt");
    ASSERT_TRUE(writeNative(odd, "odd"));
    ASSERT_TRUE(writeNative(spaced, "spaced"));
    trash({itemFor(odd, 1), itemFor(spaced, 2)});
    ASSERT_EQ(result().handledCount, 2);

    // Slashes are left as they are, since the Path line encodes the names between them and not the
    // separators.
    const QByteArray encodedRoot = pl::encodeNativePath(root).toPercentEncoding("/");
    // The raw byte has to appear as %FF. Had the name passed through a replacement character, it
    // would read %EF%BF%BD and the original could not be found again.
    EXPECT_TRUE(trashInfoOf(pl::decodeNativePath(QByteArray("bad\xffname.txt")))
                    .contains(QStringLiteral("Path=%1/bad%FFname.txt\n").arg(QString::fromLatin1(encodedRoot))));
    // arg() fills only the lowest-numbered marker, here %1, so %25 and %20 stay in the text as the
    // percent codes they are meant to be.
    EXPECT_TRUE(trashInfoOf(QStringLiteral("50% off caf\u00e9.txt"))
                    .contains(QStringLiteral("Path=%1/50%25%20off%20caf%C3%A9.txt\n").arg(QString::fromLatin1(encodedRoot))));

    bool available = false;
    QStringList listed = trashListPaths(&available);
    if (available) {
        // The tool may also list items that did not come from this test, so only paths below root
        // are compared.
        listed.removeIf([this](const QString& path) { return !path.startsWith(root + QLatin1Char('/')); });
        // trash-cli shows a byte that is not UTF-8 as U+FFFD.
        EXPECT_EQ(listed, (QStringList{root + QStringLiteral("/50% off caf\u00e9.txt"),
                                       root + QStringLiteral("/bad\ufffdname.txt")}));
        // trash-restore puts a UTF-8 name back where it was (it reads every name as UTF-8, so it cannot
        // give a name of other bytes back; the Restore window can).
        QProcess restore;
        restore.setWorkingDirectory(root);
        restore.start(QStringLiteral("trash-restore"), {spaced});
        ASSERT_TRUE(restore.waitForStarted());
        // Answers the tool's prompt with the first item it lists; closing the channel then gives
        // it end of input, so it cannot wait for more.
        restore.write("0\n");
        restore.closeWriteChannel();
        ASSERT_TRUE(restore.waitForFinished(30000));
        EXPECT_EQ(readAll(spaced), QByteArray("spaced")) << restore.readAllStandardOutput().toStdString();
    }
    QVSVRestore window;
    window.setQuestions(&questions);
    window.showWindow();
    // One row stands for one Trash job, not for one file. With trash-cli present the UTF-8 file is
    // already back and only the odd one remains; without it, both return through this row.
    ASSERT_EQ(window.items().size(), 1);
    window.setChecked(0, true);
    window.restoreAction(1);
    EXPECT_EQ(readAll(odd), QByteArray("odd"));
    EXPECT_TRUE(trashedNames().isEmpty());
    ::unlink(pl::encodeNativePath(odd).constData());
}

TEST_F(FilesRoad, ACopyToAnotherVolumeKeepsModeTimesAttributesAndAccessListsOrIsNotMade)
{
    // /dev/shm is normally a tmpfs, so it has a device of its own. Where it shares one with root,
    // the move would not have to copy and the test would prove nothing.
    QTemporaryDir other(QStringLiteral("/dev/shm/sorvane-copy-XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(root))
        GTEST_SKIP() << "no second volume here";
    const QString file = root + QStringLiteral("/carried.txt");
    const QString folder = root + QStringLiteral("/Folder");
    const QString inner = folder + QStringLiteral("/inner.txt");
    ASSERT_TRUE(writeFile(file, "what a file carries"));
    // This also creates Folder, which the attribute calls below need.
    ASSERT_TRUE(writeFile(inner, "inside"));
    ASSERT_TRUE(setAttribute(inner, "user.xdg.comment", "note"));
    // The explicit length keeps the zero bytes in the value.
    const QByteArray finderInfo("TEXTttxt\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 32);
    ASSERT_TRUE(setAttribute(file, "user.com.apple.FinderInfo", finderInfo));
    ASSERT_TRUE(setAttribute(file, "user.com.apple.ResourceFork", QByteArray(3000, 'r')));
    // Owner rw-, mask r-- and other --- are the same as the mode 0640 set below. On a file with an
    // access list chmod writes the group bits into the mask, so a different mode would change the
    // list.
    ASSERT_TRUE(setAttribute(file, "system.posix_acl_access", accessList(true)));
    // Default lists exist only on folders and pass to whatever is created inside later. inner.txt
    // was made before this, so it has none.
    ASSERT_TRUE(setAttribute(folder, "system.posix_acl_default", accessList(true)));
    ASSERT_TRUE(setAttribute(folder, "user.xdg.tags", "red"));
    ::chmod(pl::encodeNativePath(file).constData(), 0640);
    // The first time is the access time, the second the modification time. The odd nanoseconds
    // show whether a copy keeps more than whole seconds. The times are set last because writing a
    // file, or adding one to a folder, would renew them.
    const struct timespec old[2] = {{1262304000, 5}, {1262304000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(file).constData(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(folder).constData(), old, 0), 0);
    SafetyHarness harness({root, other.path()}, QString());
    // The snapshot is taken when the files are complete and before any job, so later nothingLost()
    // calls have the untouched state to compare with.
    harness.snapshot();

    move({itemFor(file, 1), itemFor(folder, 2)}, other.path());
    // The count is of chosen items: Folder counts once, whatever is inside it.
    EXPECT_EQ(result().handledCount, 2);
    EXPECT_TRUE(result().failures.isEmpty()) << result().stopDescription.toStdString();
    const QString copy = other.path() + QStringLiteral("/carried.txt");
    const QString folderCopy = other.path() + QStringLiteral("/Folder");
    EXPECT_EQ(readAll(copy), QByteArray("what a file carries"));
    EXPECT_EQ(readAll(folderCopy + QStringLiteral("/inner.txt")), QByteArray("inside"));
    EXPECT_EQ(attribute(folderCopy + QStringLiteral("/inner.txt"), "user.xdg.comment"), QByteArray("note"));
    EXPECT_EQ(attribute(copy, "user.com.apple.FinderInfo"), finderInfo);
    EXPECT_EQ(attribute(copy, "user.com.apple.ResourceFork"), QByteArray(3000, 'r'));
    EXPECT_EQ(attribute(copy, "system.posix_acl_access"), accessList(true));
    EXPECT_EQ(attribute(folderCopy, "system.posix_acl_default"), accessList(true));
    EXPECT_EQ(attribute(folderCopy, "user.xdg.tags"), QByteArray("red"));
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1262304000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    ASSERT_EQ(::lstat(pl::encodeNativePath(folderCopy).constData(), &st), 0);
    // Creating inner.txt in the copied folder renews the folder's time, so this holds only if the
    // copy sets a folder's times after its contents.
    EXPECT_EQ(st.st_mtim.tv_sec, 1262304000);
    EXPECT_EQ(readAll(file), QByteArray("what a file carries")) << "a copy leaves the original";
    // The originals stay where they were, so their rows must stay in the result list.
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_TRUE(harness.nothingLost());

    // A target that cannot hold an attribute: the item is said, nothing of it is left there, the others go.
    QDir(other.path()).removeRecursively();
    // The target starts empty again; otherwise the second move would meet the copies of the first,
    // and the checks below could pass on old files.
    QDir().mkpath(other.path());
    // The hook's value is the error the step fails with, and 0 lets it run. Only the file deep
    // inside Folder is refused, so the parts of Folder already copied have to be taken back.
    FileOps::setFaultHook([&](FileOp op, const QString& path) {
        return op == FileOp::CopyAttributes && path.endsWith(QStringLiteral("/inner.txt")) ? EOPNOTSUPP : 0;
    });
    move({itemFor(file, 1), itemFor(folder, 2)}, other.path());
    FileOps::setFaultHook({});
    EXPECT_EQ(result().handledCount, 1);
    EXPECT_EQ(result().count(QVSVFailureKind::NotCopied), 1);
    // One item that cannot be copied is a failure of that item and does not stop the job.
    EXPECT_TRUE(result().stopDescription.isEmpty());
    EXPECT_FALSE(exists(folderCopy));
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(readAll(inner), QByteArray("inside"));
    // The scripted answers gather reports over both moves, so a size of one also shows that the
    // first move reported nothing.
    ASSERT_EQ(questions.report.size(), 1);
    EXPECT_EQ(questions.report.first().titleKey, QStringLiteral("Not_Copied_Sing"));

    // The same for real, on a volume without extended attributes (ramfs), where this machine can mount one.
    const QString bare = makeScratchFolder(QStringLiteral("bare"));
    // Mounting needs privileges. Without them the test ends here as passed, since everything above
    // has already been checked.
    if (::mount("ramfs", pl::encodeNativePath(bare).constData(), "ramfs", 0, nullptr) != 0)
        return;
    // Noted at once, so that TearDown unmounts it even if a later ASSERT ends the test.
    mounts << bare;
    const QString plain = root + QStringLiteral("/plain.txt");
    ASSERT_TRUE(writeFile(plain, "nothing extra"));
    // The two files differ in what they carry: carried.txt has attributes and an access list that
    // would be lost and is refused, while plain.txt has none and goes through.
    move({itemFor(file, 1), itemFor(plain, 3)}, bare);
    EXPECT_EQ(result().count(QVSVFailureKind::NotCopied), 1);
    EXPECT_FALSE(exists(bare + QStringLiteral("/carried.txt")));
    EXPECT_EQ(readAll(bare + QStringLiteral("/plain.txt")), QByteArray("nothing extra"));
    EXPECT_EQ(readAll(file), QByteArray("what a file carries"));
    EXPECT_TRUE(harness.nothingLost());
}

// A volume that keeps no modes, owners or times of its own (a FAT stick, many shares): a file and a folder
// with nothing more to carry are copied there with what the volume gives them, and the undo of the copy
// still knows them as its own.
TEST_F(FilesRoad, ACopyOntoAVolumeThatKeepsNoModesOrTimesIsMadeWithTheVolumesOwn)
{
    // The volume refuses these four kinds of call. Neither item has extended attributes, so only
    // modes, owners and times are at stake.
    RefusingVolume volume(QStringLiteral("chmod,chown,utimens,xattr"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString file = root + QStringLiteral("/carried.txt");
    const QString folder = root + QStringLiteral("/Folder");
    ASSERT_TRUE(writeFile(file, "what a file carries"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/inner.txt"), "inside"));
    ::chmod(pl::encodeNativePath(file).constData(), 0640);
    const struct timespec old[2] = {{1262304000, 5}, {1262304000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(file).constData(), old, 0), 0);
    SafetyHarness harness({root, volume.path()}, QString());
    harness.snapshot();

    move({itemFor(file, 1), itemFor(folder, 2)}, volume.path());
    EXPECT_EQ(result().handledCount, 2);
    // A lost mode or time is not a failure and is not reported, unlike a lost attribute in the
    // test above.
    EXPECT_TRUE(result().failures.isEmpty()) << result().stopDescription.toStdString();
    EXPECT_TRUE(questions.report.isEmpty());
    const QString copy = volume.filePath(QStringLiteral("carried.txt"));
    EXPECT_EQ(readAll(copy), QByteArray("what a file carries"));
    EXPECT_EQ(readAll(volume.filePath(QStringLiteral("Folder/inner.txt"))), QByteArray("inside"));
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(copy).constData(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, 1262304000) << "the volume refused the times: they are its own";
    EXPECT_EQ(readAll(file), QByteArray("what a file carries")) << "a copy leaves the original";
    EXPECT_TRUE(harness.nothingLost());

    // Undoing a copy removes what was made on the volume. The copies have other times than their
    // sources, so an undo that expected the sources' times on them would leave them there.
    actions->undoAction()->trigger();
    actions->moveDel()->waitForJob();
    EXPECT_FALSE(exists(copy));
    EXPECT_FALSE(exists(volume.filePath(QStringLiteral("Folder"))));
    EXPECT_EQ(readAll(file), QByteArray("what a file carries"));
}

TEST_F(FilesRoad, PreservedFolderStructureStartsAtTheVolumesName)
{
    // An ordinary folder inside root, which counts as a volume only once the mount table below
    // names it.
    const QString dataMount = root + QStringLiteral("/media/u/Data");
    const QString onData = dataMount + QStringLiteral("/Photos/2009/a.jpg");
    const QString onStartup = root + QStringLiteral("/home/y/b.jpg");
    ASSERT_TRUE(writeFile(onData, "a"));
    ASSERT_TRUE(writeFile(onStartup, "b"));
    const QString destination = destinationBesideAVolumeAt(dataMount);
    move({itemFor(onData, 1), itemFor(onStartup, 2)}, destination, true);
    EXPECT_EQ(result().handledCount, 2);
    // The part up to the mount point is replaced by the mount's last name:
    // media/u/Data/Photos/2009/a.jpg becomes Data/Photos/2009/a.jpg.
    EXPECT_EQ(readAll(destination + QStringLiteral("/Data/Photos/2009/a.jpg")), QByteArray("a"));
    // An item on the startup volume keeps its whole path from the root folder, with no folder for
    // the volume's label. onStartup begins with a slash, so it can be appended directly.
    EXPECT_EQ(readAll(destination + onStartup), QByteArray("b"));
    EXPECT_FALSE(exists(destination + dataMount)) << "the volume's mount point is not rebuilt";
    // The folders made on the way are undone with the move.
    actions->undoAction()->trigger();
    actions->moveDel()->waitForJob();
    EXPECT_EQ(readAll(onData), QByteArray("a"));
    EXPECT_FALSE(exists(destination + QStringLiteral("/Data")));
}

TEST_F(FilesRoad, AVolumeWhoseMountPointIsNotUtf8IsKnownByItsBytesWhenTheFolderStructureIsRebuilt)
{
    // In UTF-8 the byte 0xe9 would start a three-byte character, but a j follows it, so the name
    // is not valid UTF-8.
    const QString name = pl::decodeNativePath(QByteArray("D\xe9j\xe0"));
    const QString mount = root + QStringLiteral("/media/u/") + name;
    const QString item = mount + QStringLiteral("/Photos/a.jpg");
    ASSERT_TRUE(writeNative(item, "a"));
    const QString destination = destinationBesideAVolumeAt(mount);
    move({itemFor(item, 1)}, destination, true);
    EXPECT_EQ(result().handledCount, 1);
    const QString rebuilt = destination + QLatin1Char('/') + name;
    EXPECT_EQ(readAll(rebuilt + QStringLiteral("/Photos/a.jpg")), QByteArray("a"));
    // This folder would appear if the mount point were not recognised, because the item would then
    // count as one on the startup volume and its full path would be rebuilt.
    EXPECT_FALSE(exists(destination + root)) << "the volume's mount point is not rebuilt";
    actions->undoAction()->trigger();
    actions->moveDel()->waitForJob();
    EXPECT_EQ(readAll(item), QByteArray("a"));
    EXPECT_FALSE(exists(rebuilt));
    EXPECT_EQ(actions::FileOps::removeTree(pl::EncodedPath(mount)), 0);
}

TEST_F(FilesRoad, ItemsInsideAChosenPackageAreAnsweredForAndThoseInsideAFolderGoWithIt)
{
    const QString package = root + QStringLiteral("/Thing.app");
    const QString inPackage = package + QStringLiteral("/Contents/x.txt");
    const QString folder = root + QStringLiteral("/Folder");
    const QString inFolder = folder + QStringLiteral("/deep/y.txt");
    ASSERT_TRUE(writeFile(inPackage, "x"));
    ASSERT_TRUE(writeFile(inFolder, "y"));
    SafetyHarness harness({root}, QString());
    harness.snapshot();
    QVSVMoveItem packageItem = itemFor(package, 1);
    // Being a package is what sets Thing.app apart from Folder: an item chosen inside it is
    // handled on its own, while one inside a plain folder is covered by the folder.
    packageItem.isPackage = true;
    // A folder reached through a link is the same folder: the item inside still goes with it.
    const QString linkToRoot = makeScratchFolder(QStringLiteral("via")) + QStringLiteral("/root");
    ASSERT_EQ(::symlink(pl::encodeNativePath(root).constData(), pl::encodeNativePath(linkToRoot).constData()), 0);
    // The text of this path does not begin with that of Folder, so comparing the strings alone
    // would miss that the item lies inside it.
    QVSVMoveItem throughLink = itemFor(linkToRoot + QStringLiteral("/Folder/deep/y.txt"), 4);
    trash({packageItem, itemFor(inPackage, 2), itemFor(folder, 3), throughLink});
    EXPECT_TRUE(result().failures.isEmpty()) << result().failedPaths.value(0).second.toStdString();
    // The package, the item inside it and the folder make three. The item reached through the link
    // has no move of its own.
    EXPECT_EQ(result().handledCount, 3);
    QStringList recorded = recordedOldPaths();
    // x.txt comes before its package although it was chosen after it: once the package had gone,
    // the file would no longer be at its path. The folder is recorded with a closing slash.
    EXPECT_EQ(recorded, (QStringList{inPackage, package, folder + QLatin1Char('/')}));
    std::sort(gone.begin(), gone.end());
    // All four rows leave the list, including the one that only went along with its folder. The
    // ids are sorted first because their order does not matter here.
    EXPECT_EQ(gone, (QList<quint64>{1, 2, 3, 4}));
    EXPECT_TRUE(harness.nothingLost());

    QVSVRestore window;
    window.setQuestions(&questions);
    window.showWindow();
    ASSERT_EQ(window.items().size(), 1);
    window.setChecked(0, true);
    window.restoreAction(1);
    EXPECT_EQ(readAll(inPackage), QByteArray("x"));
    EXPECT_EQ(readAll(inFolder), QByteArray("y"));
    EXPECT_TRUE(trashedNames().isEmpty());
}

// The Restore window looks up where each entry of a record is; a restore asked at once queues its own
// looks behind those. On a busy disk the window's looks of a large record take longer than a restore
// waits for a volume that does not answer, yet the disk answers all along: every item comes back.
TEST_F(FilesRoad, ARestoreAskedWhileTheWindowsOwnLooksStillRunOnABusyDiskPutsEveryItemBack)
{
    constexpr int kFiles = 80;
    QVSVMoveItems items;
    for (int i = 0; i < kFiles; ++i) {
        const QString file = root + QStringLiteral("/f%1.txt").arg(i);
        ASSERT_TRUE(writeFile(file, QByteArray::number(i)));
        items.append(itemFor(file, quint64(i + 1)));
    }
    trash(items);
    ASSERT_EQ(result().handledCount, kFiles);
    // The window's looks come first, each slow: about four seconds of a disk that answers, slowly.
    std::atomic<int> looks{0};
    const QString trashFiles = homeTrash() + QStringLiteral("/files/");
    FileOps::setFaultHook([&](FileOp op, const QString& path) {
        // Only looks inside the Trash are counted. The first 80, numbered 0 to 79, sleep 50 ms
        // each, which makes 4 seconds; later ones run at full speed.
        if (op == FileOp::Inspect && path.startsWith(trashFiles) && looks.fetch_add(1) < kFiles)
            QThread::msleep(50);
        return 0;
    });
    // The hook refers to looks and trashFiles. The guard is declared after them and so runs before
    // they are destroyed, even when an ASSERT leaves early; the window, declared later still, goes
    // first.
    auto unhook = qScopeGuard([] { FileOps::setFaultHook({}); });

    QVSVRestore window;
    window.setQuestions(&questions);
    window.showWindow();
    ASSERT_EQ(window.items().size(), 1);
    window.setChecked(0, true);
    // Nothing waits between showing the window and this call, so the restore is asked while the
    // slow looks are still pending.
    window.restoreAction(1);
    int back = 0;
    for (int i = 0; i < kFiles; ++i)
        back += readAll(root + QStringLiteral("/f%1.txt").arg(i)) == QByteArray::number(i);
    EXPECT_EQ(back, kFiles);
    EXPECT_TRUE(trashedNames().isEmpty());
    EXPECT_TRUE(window.items().isEmpty());
}

namespace {

// The .trashinfo files of the home Trash whose item is not in files/: what trash-list would show wrongly.
QStringList trashInfosWithoutItems()
{
    QStringList orphans;
    const QString info = homeTrash() + QStringLiteral("/info");
    DIR* dir = ::opendir(pl::encodeNativePath(info).constData());
    if (!dir)
        return orphans;
    // readdir gives names as raw bytes, so a name that is not UTF-8 is still matched with its
    // item.
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".trashinfo"))
            continue;
        // The suffix .trashinfo is ten characters long: f1.txt.trashinfo belongs to files/f1.txt.
        const QString item = homeTrash() + QStringLiteral("/files/") + pl::decodeNativePath(name.chopped(10));
        if (!exists(item))
            orphans << pl::decodeNativePath(name);
    }
    ::closedir(dir);
    return orphans;
}

}  // namespace

TEST(KilledTrashJob, TenThousandFilesKilledAnywhereLoseNothingAndRestoreGivesEveryByteBack)
{
    constexpr int kFiles = 10000;
    // Each round stops the job at the nth time it reaches the named step, from before the first
    // item is done to the end of the whole job.
    const struct {
        const char* step;
        int nth;
    } kills[] = {
        {"item-start", 1}, {"record-written", 2500}, {"trashinfo-written", 5000}, {"item-done", kFiles}, {"job-end", 1},
    };
    for (const auto& kill : kills) {
        const std::string where = std::string(kill.step) + " #" + std::to_string(kill.nth);
        // This test has no fixture, so each round clears the Trash and the logs for itself.
        resetTrashAndLogs();
        const QString root = makeScratchFolder(QStringLiteral("killed"));
        const QString folder = root + QStringLiteral("/files");
        QDir().mkpath(folder);
        // Number and length both vary, so a file that is cut short or given another's content is
        // noticed. For i = 100 the content is "file 100xxx", as 100 % 97 is 3.
        auto contentOf = [](int i) -> QByteArray { return QByteArray("file ") + QByteArray::number(i) + QByteArray(i % 97, 'x'); };
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(writeNative(folder + QStringLiteral("/f%1.txt").arg(i), contentOf(i)));
        SafetyHarness harness({root}, QString());
        harness.snapshot();

        // The job runs in a process of its own, so it can be killed with no chance to tidy up
        // while the test lives on to look at the result.
        QProcess helper;
        helper.start(QStringLiteral(ACTIONS_KILL_HELPER),
                     {QString::fromLatin1(kill.step), QString::number(kill.nth), QStringLiteral("--folder"), folder});
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray said;
        // The line may arrive in pieces. The loop also ends if the helper exits or stays silent
        // for two minutes, and the comparison below then fails.
        while (!said.contains('\n') && helper.waitForReadyRead(120000))
            said += helper.readAllStandardOutput();
        ASSERT_EQ(said, QByteArray("STOPPED\n")) << where;
        helper.kill();  // SIGKILL, wherever it stands
        ASSERT_TRUE(helper.waitForFinished());
        // Checked before anything is repaired: at the moment of the kill itself, each file must
        // still be somewhere.
        EXPECT_TRUE(harness.nothingLost()) << where;

        // The program starts again: .trashinfo files of items that never went are removed, so any
        // client of the Trash agrees with the records.
        trash_records::removeTrashInfosWithoutItems();
        EXPECT_EQ(trashInfosWithoutItems(), QStringList()) << where;

        QVSVRestore window;
        ScriptedQuestions questions;
        window.setQuestions(&questions);
        window.showWindow();
        // The number of rows depends on where the kill fell; if no record was left, nothing is
        // ticked.
        for (int row = 0; row < window.items().size(); ++row)
            window.setChecked(row, true);
        window.restoreAction(1);
        // Counted rather than expected one by one, so that a failed round gives one message
        // instead of up to 10000.
        int wrong = 0;
        for (int i = 0; i < kFiles; ++i)
            if (readAll(folder + QStringLiteral("/f%1.txt").arg(i)) != contentOf(i))
                ++wrong;
        EXPECT_EQ(wrong, 0) << where;
        EXPECT_TRUE(trashedNames().isEmpty()) << where;
        EXPECT_EQ(trashInfosWithoutItems(), QStringList()) << where;
        // Stricter than the check above: no .trashinfo at all may remain, not even one whose item
        // exists.
        EXPECT_TRUE(SafetyHarness::contents(homeTrash() + QStringLiteral("/info")).isEmpty()) << where;
        EXPECT_TRUE(window.items().isEmpty()) << where;
        EXPECT_TRUE(harness.nothingLost()) << where;
        bool available = false;
        QStringList listed = trashListPaths(&available);
        listed.removeIf([&](const QString& path) { return !path.startsWith(root + QLatin1Char('/')); });
        EXPECT_TRUE(listed.isEmpty()) << where << ": " << listed.value(0).toStdString();
        QDir(root).removeRecursively();
    }
}
