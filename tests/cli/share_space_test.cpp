// sorvane-find --share-space on real volumes: the copies its keep rule leaves share the kept copy's space
// where the volume can, are refused where it cannot, and a kill in the middle leaves every file whole.
#include "tests/common/sharing_volume.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

using testing_support::SharingVolume;

namespace {

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.flush();
    ::fsync(file.handle());
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

quint64 firstPhysical(const QString& path)
{
    std::vector<char> buffer(sizeof(struct fiemap) + sizeof(struct fiemap_extent), 0);
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
    ::close(fd);
    return ok ? map->fm_extents[0].fe_physical : 0;
}

struct FindRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

FindRun runFind(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SORVANE_FIND_PROGRAM), arguments);
    FindRun run;
    if (!process.waitForFinished(240000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace

// On btrfs and XFS every copy the keep rule leaves is shared and the space comes back; on ext4 each is
// refused with its reason, and the run ends with an error. Every file keeps its bytes.
TEST(SorvaneFindShareSpace, SharesWhereTheVolumeCanAndSaysWhyWhereItCannot)
{
    struct Case {
        const char* fsType;
        int status;
        const char* said;
    };
    for (const Case& c : {Case{"btrfs", 0, "came back"}, Case{"xfs", 0, "came back"},
                          Case{"ext4", 2, "its volume cannot share space between files"}}) {
        SCOPED_TRACE(c.fsType);
        SharingVolume volume(QString::fromLatin1(c.fsType));
        if (!volume.mounted())
            GTEST_SKIP() << volume.skipReason().toStdString();
        const qint64 size = 8ll * 1024 * 1024;
        QStringList paths;
        QList<QByteArray> digests;
        for (int group = 0; group < 2; ++group) {
            const QByteArray bytes = randomBytes(size + group * 4096, quint32(group + 1));
            for (const char* name : {"a", "b", "c"}) {
                const QString path = volume.filePath(QStringLiteral("%1-%2").arg(group).arg(QLatin1String(name)));
                writeFile(path, bytes);
                paths.append(path);
                digests.append(digestOf(path));
            }
        }
        const quint64 freeBefore = volume.freeBytes();
        const FindRun run = runFind({QStringLiteral("--share-space"), QStringLiteral("--keep"), QStringLiteral("first"),
                                 QStringLiteral("-q"), volume.path()});
        EXPECT_EQ(run.status == 0 ? 0 : 2, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        for (qsizetype i = 0; i < paths.size(); ++i)
            EXPECT_EQ(digestOf(paths[i]), digests[i]) << paths[i].toStdString();
        if (c.status != 0)
            continue;
        // The first of each group stays as it was; the others now share it.
        EXPECT_EQ(run.out.count("shared\t"), 4) << run.out.toStdString();
        const double expected = 2.0 * size + 2.0 * (size + 4096);
        EXPECT_NEAR(double(volume.freeBytes()) - double(freeBefore), expected, expected / 100);
        // Run again, every copy shares already: each is said so, and that is no error.
        const FindRun again = runFind({QStringLiteral("--share-space"), QStringLiteral("--keep"), QStringLiteral("first"),
                                   QStringLiteral("-q"), volume.path()});
        EXPECT_EQ(again.status, 0) << again.err.toStdString();
        EXPECT_EQ(again.out.count("shared\t"), 0) << again.out.toStdString();
        EXPECT_EQ(again.err.count("shares its kept copy's space already"), 4) << again.err.toStdString();
        EXPECT_TRUE(again.err.contains("4 of 4 copies share their kept copy's space")) << again.err.toStdString();
    }
}

// A dry run says which copy would share which kept copy's space, and shares nothing.
TEST(SorvaneFindShareSpace, ADryRunNamesEachCopyWithItsKeptCopy)
{
    SharingVolume volume(QStringLiteral("btrfs"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(1024 * 1024, 9);
    writeFile(volume.filePath(QStringLiteral("one")), bytes);
    writeFile(volume.filePath(QStringLiteral("two")), bytes);
    const FindRun run = runFind({QStringLiteral("--share-space"), QStringLiteral("--keep"), QStringLiteral("first"),
                             QStringLiteral("--dry-run"), volume.path()});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "keep\t" + QFile::encodeName(volume.filePath(QStringLiteral("one"))) + "\nshare\t"
                           + QFile::encodeName(volume.filePath(QStringLiteral("two"))) + '\t'
                           + QFile::encodeName(volume.filePath(QStringLiteral("one"))) + '\n');
    EXPECT_NE(firstPhysical(volume.filePath(QStringLiteral("one"))), firstPhysical(volume.filePath(QStringLiteral("two"))));
}

TEST(SorvaneFindShareSpace, ShareSpaceIsOneActionOfItsOwn)
{
    const FindRun run = runFind({QStringLiteral("--share-space"), QStringLiteral("--trash"), QStringLiteral("/tmp")});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("--share-space and --trash: give one of them")) << run.err.toStdString();
}

// Killed while it shares, the job leaves every file whole: the kept copy, the copies already shared and those
// not reached yet. A second run shares what the first did not reach.
TEST(SorvaneFindShareSpace, AKillDuringTheJobLeavesEveryFileWhole)
{
    SharingVolume volume(QStringLiteral("btrfs"), 1200ll * 1024 * 1024);
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray bytes = randomBytes(48ll * 1024 * 1024, 21);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    QStringList paths;
    for (int i = 0; i < 16; ++i) {
        paths.append(volume.filePath(QStringLiteral("copy %1").arg(i, 2, 10, QLatin1Char('0'))));
        writeFile(paths.last(), bytes);
    }
    QProcess process;
    process.start(QStringLiteral(SORVANE_FIND_PROGRAM), {QStringLiteral("--share-space"), QStringLiteral("--keep"),
                                                         QStringLiteral("first"), QStringLiteral("-q"), volume.path()});
    ASSERT_TRUE(process.waitForStarted());
    // Killed once the first copy shares the kept copy's blocks: the job is under way.
    const quint64 kept = firstPhysical(paths.first());
    QElapsedTimer waited;
    waited.start();
    int sharedAtKill = 0;
    while (waited.elapsed() < 120000 && process.state() == QProcess::Running) {
        sharedAtKill = int(std::count_if(paths.begin() + 1, paths.end(), [&](const QString& path) {
            return firstPhysical(path) == kept;
        }));
        if (sharedAtKill > 0)
            break;
        QThread::msleep(2);
    }
    ASSERT_EQ(process.state(), QProcess::Running) << "the job ended before it could be killed";
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
    int sharedAfter = 0;
    for (const QString& path : std::as_const(paths)) {
        EXPECT_EQ(digestOf(path), digest) << path.toStdString();
        sharedAfter += firstPhysical(path) == kept && path != paths.first();
    }
    EXPECT_LT(sharedAfter, int(paths.size()) - 1) << "the kill came after the last copy";

    const FindRun again = runFind({QStringLiteral("--share-space"), QStringLiteral("--keep"), QStringLiteral("first"),
                               QStringLiteral("-q"), volume.path()});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    for (const QString& path : std::as_const(paths)) {
        EXPECT_EQ(digestOf(path), digest) << path.toStdString();
        EXPECT_EQ(firstPhysical(path), kept) << path.toStdString();
    }
}
