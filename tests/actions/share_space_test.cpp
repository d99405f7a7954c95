// Copies made to share their kept copy's space on real btrfs and XFS volumes, and refused on ext4.
#include "actions/QVSVShareSpace.h"
#include "actions/QVSVLogController.h"
#include "actions/QVSVShareSpaceJob.h"
#include "core/ui_text/QVDateUtilities.h"
#include "platform/fileref.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "tests/common/sharing_volume.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using share_space::Candidate;
using share_space::Refusal;
using testing_support::SharingVolume;

namespace {

// 25,167,058 bytes: in blocks of 4096 that is 6144 full ones and a tail of 1234 bytes, so the
// sharing has to cope with a last block that is partly filled.
constexpr qint64 kCopySize = 24ll * 1024 * 1024 + 1234;  // not a whole number of blocks

// The same seed gives the same sequence of numbers on every run. Random content also keeps a file
// from holding repeated blocks or shrinking under compression, which would upset the measured
// space.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Written and committed on its own, so that each file has blocks of its own.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode, qint64 mtimeSeconds)
{
    QFile file(path);
    // A failed assertion leaves this helper alone, not the test that called it, which goes on with
    // its next line.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Closed before the times are set, because a write flushed later would move the modification
    // time again.
    file.close();
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chmod(native.constData(), mode), 0);
    // The access time lies 5000 seconds before the modification time, and both have odd
    // nanoseconds, so a job that mixed them up or put them back in whole seconds would show in
    // lookAt().
    const struct timespec times[2] = {{mtimeSeconds - 5000, 123}, {mtimeSeconds, 456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    const int fd = ::open(native.constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

// The item as a search would have seen it: its reference, size, dates and change time.
QVSVMoveItem foundItem(const QString& path, quint64 id, int group)
{
    // Has to be called after the last change a test makes to the file as found, since a later
    // chmod or chown moves the change time and the item would count as changed.
    QVSVMoveItem item;
    item.id = id;
    item.path = path;
    item.name = path.section(QLatin1Char('/'), -1);
    item.groupCount = group;
    item.ref = pl::makeFSRef(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        item.foundSize = quint64(st.st_size);
        item.foundDateModified = QVDateUtilities::macTimeFromUnixSeconds(st.st_mtim.tv_sec);
        // Seconds and nanoseconds in one number: 1600000000 s and 5 ns give 1600000000000000005.
        // It tells apart two states of a file that agree in size and modification time.
        item.foundChangeTime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    return item;
}

// What a job must leave as it was in a file, taken before and after it. The mode is the whole
// st_mode, so it holds the kind of file as well as the permissions.
struct Look {
    QByteArray digest;
    mode_t mode = 0;
    uid_t owner = 0;
    qint64 atime = 0;
    qint64 mtime = 0;
    qint64 ctime = 0;  // unmoved: the copies stay what the search saw, for a Trash or Move after the sharing
};

Look lookAt(const QString& path)
{
    Look look;
    // Read without moving its access time, which is looked at too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOATIME | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK above lets a pipe be opened with no writer: the read then ends at once and the
    // digest is that of no bytes. A path that can't be opened keeps an empty digest.
    if (fd >= 0) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (ssize_t got; (got = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0;)
            hash.addData(QByteArrayView(buffer.constData(), got));
        look.digest = hash.result();
        ::close(fd);
    }
    // Zeroed, so a missing file gives zeros for its mode, owner and times. Two looks at a path
    // that stays missing are then equal.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    look.mode = st.st_mode;
    look.owner = st.st_uid;
    look.atime = qint64(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
    look.mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    look.ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return look;
}

// EXPECT throughout, so that one run shows each property that changed, with the path beside it.
void expectSameLook(const Look& before, const Look& after, const QString& path)
{
    EXPECT_EQ(after.digest, before.digest) << path.toStdString();
    EXPECT_EQ(after.mode, before.mode) << path.toStdString();
    EXPECT_EQ(after.owner, before.owner) << path.toStdString();
    EXPECT_EQ(after.atime, before.atime) << path.toStdString();
    EXPECT_EQ(after.mtime, before.mtime) << path.toStdString();
    EXPECT_EQ(after.ctime, before.ctime) << path.toStdString();
}

// The physical start of the file's first extent, and whether the file system marks it shared.
std::pair<quint64, bool> firstExtent(const QString& path)
{
    // The kernel writes its extents directly behind the header, so the buffer needs room for the
    // header and the one extent asked for.
    std::vector<char> buffer(sizeof(struct fiemap) + sizeof(struct fiemap_extent), 0);
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Has the file's data written out first. Until then the blocks may not be allocated, and the
    // extent would have no physical place to compare.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    // A file without any extent, such as an empty one, also counts as not read and gives {0,
    // false}.
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
    ::close(fd);
    if (!ok)
        return {0, false};
    return {map->fm_extents[0].fe_physical, (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED) != 0};
}

QVSVShareSpaceJob::Result runJob(const QList<Candidate>& candidates)
{
    QVSVShareSpaceJob job;
    // The spy is connected before the start, so the end of a quick job is recorded too. wait()
    // runs the event loop while it waits, for at most 120 seconds.
    QSignalSpy finished(&job, &QVSVShareSpaceJob::finished);
    EXPECT_TRUE(job.start(candidates));
    EXPECT_TRUE(finished.wait(120000));
    // The job is local to this function, so its result is returned by value.
    return job.lastResult();
}

// The parameter is the name of the file system to mount, so each test of this suite runs once for
// each name listed where the suite is instantiated.
class SharingVolumes : public ::testing::TestWithParam<const char*> {};

// Sets or clears an inode flag (chattr): FS_IMMUTABLE_FL, FS_NOCOW_FL.
bool setInodeFlag(const QString& path, int flag, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The present flags are read first and one bit is changed in them, because the second call
    // sets the whole set and would otherwise clear the others. A failed open or read skips that
    // call.
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag) : (flags & ~flag);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// A swap file the system uses while the object lives, and a copy of its bytes beside it. Both are made
// without copy-on-write and written on their own, as btrfs wants a swap file, so that neither shares a block.
class SwapFile {
public:
    // Goes through its steps in order and stops at the first that fails, leaving the reason in
    // skipReason_. on_ is set after swapon has succeeded, so on() is the one test of success a
    // caller needs.
    SwapFile(const QString& path, const QString& copyPath) : path_(path)
    {
        const QString mkswap = QStandardPaths::findExecutable(QStringLiteral("mkswap"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkswap.isEmpty()) {
            skipReason_ = QStringLiteral("mkswap is not installed");
            return;
        }
        for (const QString& made : {path, copyPath}) {
            QFile file(made);
            // The flag is set while the file is still empty, since btrfs gives it no reliable
            // effect on a file that already has data.
            if (!file.open(QIODevice::WriteOnly) || !setInodeFlag(made, FS_NOCOW_FL, true)) {
                skipReason_ = QStringLiteral("a file without copy-on-write could not be made");
                return;
            }
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        // The space is allocated in full beforehand because a swap file may not have holes. Mode
        // 0600 keeps the swapped memory from other users.
        const bool allocated = fd >= 0 && ::fallocate(fd, 0, 0, kSize) == 0 && ::fchmod(fd, 0600) == 0;
        if (fd >= 0)
            ::close(fd);
        QString output;
        // mkswap writes its header into the allocated file, so it has to run before the copy is
        // made: otherwise the two would differ in their bytes, not just in their use.
        if (!allocated || !testing_support::runTool(mkswap, {path}, &output)) {
            skipReason_ = QStringLiteral("the swap file could not be made: ") + output;
            return;
        }
        QFile swap(path), copy(copyPath);
        // Read and written as plain bytes, so the copy gets blocks of its own. A cloning copy
        // would share them from the start, and the test could no longer tell that the job shared
        // nothing.
        if (!swap.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly) || copy.write(swap.readAll()) != kSize) {
            skipReason_ = QStringLiteral("the swap file's copy could not be written");
            return;
        }
        // Closed and synced before swapon, so that neither file has data waiting to be written
        // when the kernel takes over the swap file's blocks.
        copy.close();
        ::sync();
        if (::swapon(QFile::encodeName(path).constData(), 0) != 0) {
            skipReason_ = QStringLiteral("the system uses no swap file here: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        on_ = true;
    }
    ~SwapFile()
    {
        // Skipped when the constructor stopped early, as the system then uses no swap at this
        // path. A swap file still in use would keep its volume from being unmounted.
        if (on_)
            ::swapoff(QFile::encodeName(path_).constData());
    }
    bool on() const { return on_; }
    QString skipReason() const { return skipReason_; }

private:
    static constexpr qint64 kSize = 4ll * 1024 * 1024;
    QString path_;
    QString skipReason_;
    bool on_ = false;
};

}  // namespace

// Two copies of a kept file share its space: the volume gets their size back, within 1 %, every file keeps
// its bytes, dates, mode and owner, and a write to one copy changes neither the kept copy nor the other.
TEST_P(SharingVolumes, CopiesShareTheKeptCopysSpaceAndStayTheirOwn)
{
    SharingVolume volume(QString::fromLatin1(GetParam()));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(kCopySize, 7);
    const QString kept = volume.filePath(QStringLiteral("kept.bin"));
    const QString first = volume.filePath(QStringLiteral("copy one.bin"));
    const QString second = volume.filePath(QStringLiteral("copy two.bin"));
    // The three files share their bytes but have different modes and dates, so a copy that took
    // over those of the kept file would be noticed.
    writeFile(kept, bytes, 0644, 1600000000);
    writeFile(first, bytes, 0600, 1500000000);
    writeFile(second, bytes, 0640, 1400000000);
    // An owner that is neither the kept file's nor the job's. It is set before the looks and the
    // items are taken, because it moves the change time.
    ASSERT_EQ(::chown(QFile::encodeName(second).constData(), 1234, 5678), 0);
    const Look keptBefore = lookAt(kept), firstBefore = lookAt(first), secondBefore = lookAt(second);
    // Read once all three files are written, so the growth measured later is what the sharing gave
    // back.
    const quint64 freeBefore = volume.freeBytes();

    const QVSVMoveItem keptItem = foundItem(kept, 1, 1);
    const QVSVShareSpaceJob::Result result =
        runJob({{foundItem(first, 2, 1), keptItem}, {foundItem(second, 3, 1), keptItem}});

    ASSERT_EQ(result.items.size(), 2);
    for (const QVSVShareSpaceJob::ItemResult& item : result.items)
        EXPECT_EQ(item.refusal, Refusal::None) << item.path.toStdString() << " errno " << item.error;
    EXPECT_EQ(result.shared, 2);
    // Two copies of 25,167,058 bytes make 50,334,116, and 1 % of that is about 503,000. The margin
    // leaves room for whole blocks and for the file system's own records.
    const double expected = 2.0 * double(kCopySize);
    const double grown = double(volume.freeBytes()) - double(freeBefore);
    EXPECT_NEAR(grown, expected, expected / 100);
    // The figure of space given back is compared just when the job says it could measure it.
    ASSERT_TRUE(result.measured);
    EXPECT_NEAR(double(result.spaceBack), expected, expected / 100);
    // Each copy shared is a line of the log.
    QFile log(QVSVLogController::pathWithFileName(kSuccessLogName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains(first.toUtf8()) && lines.contains(second.toUtf8())) << lines.toStdString();
    // The same physical start means that both files read the same blocks, and the flag is the file
    // system's own word for it. This looks at the first extent alone; the free space above covers
    // the rest.
    EXPECT_EQ(firstExtent(first).first, firstExtent(kept).first);
    EXPECT_TRUE(firstExtent(first).second);
    expectSameLook(keptBefore, lookAt(kept), kept);
    expectSameLook(firstBefore, lookAt(first), first);
    expectSameLook(secondBefore, lookAt(second), second);

    QFile copy(first);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    // Offset 4096 lies inside the shared data, so the write has to make the volume give this copy
    // a block of its own.
    copy.seek(4096);
    copy.write("a write to one copy only");
    copy.close();
    // The written copy must differ, or the two checks below would prove nothing.
    EXPECT_NE(lookAt(first).digest, firstBefore.digest);
    EXPECT_EQ(lookAt(kept).digest, keptBefore.digest);
    EXPECT_EQ(lookAt(second).digest, secondBefore.digest);
}

// What cannot be shared is left exactly as it was, each with its reason.
TEST_P(SharingVolumes, ItemsThatCannotBeSharedAreLeftWithTheirReason)
{
    SharingVolume volume(QString::fromLatin1(GetParam()));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(1024 * 1024, 11);
    QByteArray otherBytes = bytes;
    // One bit of the last byte is flipped, so the size is equal and a comparison has to read to
    // the very end to find the difference.
    otherBytes[otherBytes.size() - 1] = char(otherBytes.back() ^ 1);
    const QString kept = volume.filePath(QStringLiteral("kept"));
    writeFile(kept, bytes, 0644, 1600000000);
    const QVSVMoveItem keptItem = foundItem(kept, 1, 1);

    // content is what the file holds when the search sees it. An empty afterSearch leaves the file
    // as found.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> afterSearch;  // what happens between the search and the job
        QByteArray content;
        Refusal expected;
    };
    // The rewritten file has the same size, mode and modification time as before, and the chmod
    // leaves content and dates alone. In both cases the change time is what gives them away. The
    // file that differs has not changed since the search, so it gets Differs and not Changed.
    const std::vector<Case> cases{
        {"rewritten", [&](const QString& path) { writeFile(path, otherBytes, 0644, 1500000000); }, bytes, Refusal::Changed},
        {"removed", [](const QString& path) { QFile::remove(path); }, bytes, Refusal::Gone},
        {"differs", {}, otherBytes, Refusal::Differs},
        {"mode changed", [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0600); }, bytes,
         Refusal::Changed},
        {"a pipe in its place", [](const QString& path) {
             // The path still exists but is now a pipe. Opened plainly for reading it would wait
             // for a writer, so the job has to notice the kind of file without getting stuck.
             QFile::remove(path);
             ::mkfifo(QFile::encodeName(path).constData(), 0644);
         }, bytes, Refusal::Changed},
    };
    QList<Candidate> candidates;
    QStringList paths;
    quint64 id = 2;
    for (const Case& c : cases) {
        const QString path = volume.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.content, 0644, 1500000000);
        candidates.append({foundItem(path, id++, 1), keptItem});
        paths.append(path);
    }
    // Runs after all the items have been taken, so each item describes the file before its change.
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].afterSearch)
            cases[i].afterSearch(paths[qsizetype(i)]);
    // Taken after the changes: the job has to keep what it finds, not what the search saw.
    QList<Look> before;
    for (const QString& path : std::as_const(paths))
        before.append(lookAt(path));

    const QVSVShareSpaceJob::Result result = runJob(candidates);
    // Ends the test on a wrong count, because the loop below reads the results by the index of the
    // case.
    ASSERT_EQ(result.items.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(result.items[qsizetype(i)].refusal, cases[i].expected) << cases[i].name;
        const Look after = lookAt(paths[qsizetype(i)]);
        // For the removed file both looks hold an empty digest and zero times, so this also shows
        // that the job did not make it again.
        EXPECT_EQ(after.digest, before[qsizetype(i)].digest) << cases[i].name;
        EXPECT_EQ(after.mtime, before[qsizetype(i)].mtime) << cases[i].name;
    }
    EXPECT_EQ(result.shared, 0);
    // And each copy left, under its reason, in the log of errors.
    QFile log(QVSVLogController::pathWithFileName(kErrorsLogName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString errors = QString::fromUtf8(log.readAll());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(errors.contains(paths[qsizetype(i)])) << cases[i].name;
    // The log gives the reason as localized text, so it is looked up by its key instead of being
    // written out here.
    EXPECT_TRUE(errors.contains(pl::localizedString(share_space::reasonKey(Refusal::Differs))));
}

// A copy shared once shares already; a kept copy changed since the search shares with nothing.
TEST_P(SharingVolumes, ASecondSharingFindsItDoneAndAChangedKeptCopyRefused)
{
    SharingVolume volume(QString::fromLatin1(GetParam()));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(2 * 1024 * 1024, 3);
    const QString kept = volume.filePath(QStringLiteral("kept"));
    const QString copy = volume.filePath(QStringLiteral("copy"));
    writeFile(kept, bytes, 0644, 1600000000);
    writeFile(copy, bytes, 0644, 1600000000);
    // The same candidate serves all three runs. Its change times date from before the first
    // sharing, so the second run can answer AlreadyShared and not Changed just because sharing
    // leaves the change time alone.
    const Candidate candidate{foundItem(copy, 2, 1), foundItem(kept, 1, 1)};
    ASSERT_EQ(runJob({candidate}).items.value(0).refusal, Refusal::None);
    EXPECT_EQ(runJob({candidate}).items.value(0).refusal, Refusal::AlreadyShared);

    // The bytes are the same and the date is new. The kept copy is refused all the same, since it
    // is no longer the file the search saw.
    writeFile(kept, bytes, 0644, 1700000000);
    const Look before = lookAt(copy);
    EXPECT_EQ(runJob({candidate}).items.value(0).refusal, Refusal::KeptChanged);
    expectSameLook(before, lookAt(copy), copy);
}

// Each test above runs once on btrfs and once on XFS. The volume is mounted inside the test, so a
// machine that lacks one of them skips that half alone.
INSTANTIATE_TEST_SUITE_P(RealVolumes, SharingVolumes, ::testing::Values("btrfs", "xfs"));

// ext4 cannot share extents: the mount table says so before the job, and the job leaves the copy as it is.
TEST(SharingRefusals, AVolumeThatCannotShareAndAnotherVolumeAreRefused)
{
    SharingVolume ext4(QStringLiteral("ext4"), 64ll * 1024 * 1024);
    if (!ext4.mounted())
        GTEST_SKIP() << ext4.skipReason().toStdString();
    SharingVolume btrfs(QStringLiteral("btrfs"));
    if (!btrfs.mounted())
        GTEST_SKIP() << btrfs.skipReason().toStdString();
    const QByteArray bytes = randomBytes(512 * 1024, 5);
    const QString kept = ext4.filePath(QStringLiteral("kept"));
    const QString copy = ext4.filePath(QStringLiteral("copy"));
    const QString elsewhere = btrfs.filePath(QStringLiteral("copy"));
    writeFile(kept, bytes, 0644, 1600000000);
    writeFile(copy, bytes, 0644, 1600000000);
    writeFile(elsewhere, bytes, 0644, 1600000000);
    const QVSVMoveItem keptItem = foundItem(kept, 1, 1);
    const Candidate onExt4{foundItem(copy, 2, 1), keptItem};
    // The same kept file on ext4, paired with a copy on btrfs: that volume could share extents,
    // but not with a file on another one.
    const Candidate acrossVolumes{foundItem(elsewhere, 3, 1), keptItem};

    pl::setMountInfoForTesting({});
    // Read once both volumes are mounted, so that the table holds them.
    const pl::MountTable mounts = pl::currentMountTable();
    // Asked directly with the candidate and the table, before any job runs. The job below has to
    // come to the same answers.
    EXPECT_EQ(share_space::refusalByVolume(onExt4, mounts), Refusal::CannotShare);
    EXPECT_EQ(share_space::refusalByVolume(acrossVolumes, mounts), Refusal::OtherVolume);

    const Look before = lookAt(copy), elsewhereBefore = lookAt(elsewhere);
    const QVSVShareSpaceJob::Result result = runJob({onExt4, acrossVolumes});
    ASSERT_EQ(result.items.size(), 2);
    // Results stand in the order of the candidates, so index 0 is the copy on ext4 and index 1 the
    // one on btrfs.
    EXPECT_EQ(result.items[0].refusal, Refusal::CannotShare);
    EXPECT_EQ(result.items[1].refusal, Refusal::OtherVolume);
    expectSameLook(before, lookAt(copy), copy);
    expectSameLook(elsewhereBefore, lookAt(elsewhere), elsewhere);
}

// A copy in use or locked is left exactly as it was, under its reason: one a program holds open for writing,
// the system's swap file, a copy whose kept copy is the swap file (the kernel answers that it is busy), and
// one locked (immutable).
TEST(SharingRefusals, ACopyInUseOrLockedIsLeftAsItIsWithItsReason)
{
    SharingVolume volume(QStringLiteral("btrfs"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(1024 * 1024, 13);
    const QString kept = volume.filePath(QStringLiteral("kept"));
    const QString written = volume.filePath(QStringLiteral("being written"));
    const QString locked = volume.filePath(QStringLiteral("locked"));
    writeFile(kept, bytes, 0644, 1600000000);
    writeFile(written, bytes, 0644, 1600000000);
    writeFile(locked, bytes, 0644, 1600000000);
    // Set before the item is taken further down, because setting the flag moves the change time,
    // and the refusal would then be Changed instead of Locked.
    ASSERT_TRUE(setInodeFlag(locked, FS_IMMUTABLE_FL, true));
    const QString swap = volume.filePath(QStringLiteral("swap"));
    const QString swapCopy = volume.filePath(QStringLiteral("copy of swap"));
    // Declared after the volume and so destroyed before it: the swap is switched off while its
    // volume is still mounted.
    SwapFile swapping(swap, swapCopy);
    if (!swapping.on())
        GTEST_SKIP() << swapping.skipReason().toStdString();
    // Held open until the job has ended. Append keeps the content, where opening for writing alone
    // would empty the file.
    QFile writer(written);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));

    const QVSVMoveItem keptItem = foundItem(kept, 1, 1);
    const struct {
        QString path;
        QVSVMoveItem kept;
        Refusal expected;
    } cases[] = {
        {written, keptItem, Refusal::Busy},
        {swap, foundItem(swapCopy, 2, 2), Refusal::Busy},
        {swapCopy, foundItem(swap, 3, 3), Refusal::Busy},
        {locked, keptItem, Refusal::Locked},
    };
    QList<Candidate> candidates;
    QList<Look> before;
    quint64 id = 10;
    for (const auto& c : cases) {
        candidates.append({foundItem(c.path, id++, c.kept.groupCount), c.kept});
        // Taken while the writer is open and the swap is on, so the comparison covers what the job
        // itself did.
        before.append(lookAt(c.path));
    }
    const QVSVShareSpaceJob::Result result = runJob(candidates);
    // Closed after the job, since an earlier close would leave nothing busy about the file.
    writer.close();
    ASSERT_EQ(result.items.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(result.shared, 0);
    QFile log(QVSVLogController::pathWithFileName(kErrorsLogName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString errors = QString::fromUtf8(log.readAll());
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(result.items[i].refusal, c.expected) << "errno " << result.items[i].error;
        expectSameLook(before[i], lookAt(c.path), c.path);
        // Different physical starts show that no blocks were shared, which equal bytes and dates
        // alone could not tell.
        EXPECT_NE(firstExtent(c.path).first, firstExtent(c.kept.path).first) << "it shares its kept copy's blocks";
        EXPECT_TRUE(errors.contains(c.path)) << errors.toStdString();
    }
    EXPECT_TRUE(errors.contains(pl::localizedString(share_space::reasonKey(Refusal::Busy))));
    EXPECT_TRUE(errors.contains(pl::localizedString(share_space::reasonKey(Refusal::Locked))));
    // Checks the wording itself: the lines above would also pass if the text and the log were
    // wrong in the same way.
    EXPECT_EQ(pl::localizedString(share_space::reasonKey(Refusal::Locked)), QStringLiteral("it is locked"));
    // Cleared again, because an immutable file can be neither changed nor removed, even by root.
    setInodeFlag(locked, FS_IMMUTABLE_FL, false);
}
