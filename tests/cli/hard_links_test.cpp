// sorvane-find --link=hard run as a script runs it: each copy replaced in place by another name of its
// group's kept file, a file changed meanwhile left as it is, a copy on another volume refused, and a job
// killed at any point leaving every file whole for the next start to finish.
#include "actions/QVSVLogController.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct JobRun {
    int status = -1;
    QByteArray out;
    QString err;
};

JobRun finished(QProcess& process, const QStringList& arguments)
{
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << arguments.join(u' ').toStdString() << " did not end";
    }
    JobRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

JobRun sorvaneFind(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SORVANE_FIND_PROGRAM), arguments);
    return finished(process, arguments);
}

// The job program paused at the nth pass of a step boundary of its job: started, and answered once the
// job stands there.
class PausedJob {
public:
    PausedJob(const char* step, int nth, const QStringList& arguments)
    {
        process_.start(QStringLiteral(JOBS_PAUSE_HELPER),
                       QStringList{QString::fromLatin1(step), QString::number(nth)} + arguments);
        arguments_ = arguments;
        QByteArray said;
        while (!said.contains('\n') && process_.waitForReadyRead(30000))
            said += process_.readAllStandardOutput();
        stopped_ = said == "STOPPED\n";
    }
    bool stopped() const { return stopped_; }
    JobRun goOn()
    {
        process_.write("\n");
        process_.closeWriteChannel();
        return finished(process_, arguments_);
    }
    void kill()
    {
        process_.kill();  // SIGKILL
        process_.waitForFinished();
    }

private:
    QProcess process_;
    QStringList arguments_;
    bool stopped_ = false;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(pl::encodeNativePath(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Other bytes of the same size, the modification time put back: only the change time says so.
void rewriteKeepingDates(const QString& path)
{
    const struct stat before = statOf(path);
    QByteArray bytes = readAll(path);
    bytes[0] = char(bytes[0] ^ 0x55);
    writeFile(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), times, 0), 0);
}

// Two groups of copies and a file of its own.
class HardLinkTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.filePath(QStringLiteral("tree"));
        for (const char* name : {"pictures/sea.jpg", "pictures/old/sea.jpg", "backup/sea copy.jpg"})
            writeFile(path(name), QByteArray(6000, 's'));
        for (const char* name : {"notes/list.txt", "backup/list.txt"})
            writeFile(path(name), QByteArray(700, 'l'));
        writeFile(path("alone.txt"), "alone\n");
        for (QDirIterator it(root_, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            before_[file] = readAll(file);
        }
    }

    QString path(const char* relative) const { return root_ + u'/' + QString::fromUtf8(relative); }
    QStringList hardLinkLine() const { return {QStringLiteral("--link=hard"), QStringLiteral("--keep"), QStringLiteral("first"), root_}; }
    // The kept copy of each of the two groups under the rule "first".
    QString keptSea() const { return path("backup/sea copy.jpg"); }
    QString keptList() const { return path("backup/list.txt"); }

    // Every file of the tree as it was, whatever the job did; none of the job's temporary names left.
    void expectEveryFileWhole(bool temporaryAllowed = false) const
    {
        std::map<QString, QByteArray> now;
        for (QDirIterator it(root_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            if (QFileInfo(file).fileName().startsWith(QLatin1String(".sorvane-part-"))) {
                EXPECT_TRUE(temporaryAllowed) << file.toStdString();
                continue;
            }
            now[file] = readAll(file);
        }
        EXPECT_EQ(now, before_);
    }

    void expectLinked(const QString& copy, const QString& kept) const
    {
        const struct stat a = statOf(copy);
        const struct stat b = statOf(kept);
        EXPECT_TRUE(a.st_dev == b.st_dev && a.st_ino == b.st_ino) << copy.toStdString();
    }

    void expectEveryCopyLinked() const
    {
        expectLinked(path("pictures/sea.jpg"), keptSea());
        expectLinked(path("pictures/old/sea.jpg"), keptSea());
        expectLinked(path("notes/list.txt"), keptList());
        EXPECT_EQ(statOf(keptSea()).st_nlink, 3u);
        EXPECT_EQ(statOf(path("alone.txt")).st_nlink, 1u);
    }

    QTemporaryDir dir_;
    QString root_;
    std::map<QString, QByteArray> before_;
};

TEST_F(HardLinkTree, EachCopyBecomesANameOfItsKeptFileAndTheLogSaysSo)
{
    const JobRun run = sorvaneFind(hardLinkLine());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count("linked\t"), 3) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QByteArray("linked\t" + pl::encodeNativePath(path("notes/list.txt")) + '\n')));
    expectEveryFileWhole();
    expectEveryCopyLinked();
    // Nothing went to the Trash: the Restore window has nothing to offer, the log tells what happened.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Restore"))) << run.err.toStdString();
    const QByteArray log = readAll(QVSVLogController::pathWithFileName(kSuccessLogName));
    EXPECT_TRUE(log.contains("hard links")) << log.toStdString();
    EXPECT_TRUE(log.contains(pl::encodeNativePath(path("pictures/old/sea.jpg")))) << log.toStdString();

    // Once linked, the copies are what a second run would make of them: nothing to do, nothing said.
    const JobRun again = sorvaneFind(hardLinkLine());
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();
    expectEveryCopyLinked();
}

TEST_F(HardLinkTree, AFileChangedSinceTheSearchIsLeftAsItIs)
{
    // Every copy changed while the job stands before its first check, or with the first copy's new name
    // made beside it and not yet renamed over it.
    const QStringList copies = {path("pictures/sea.jpg"), path("pictures/old/sea.jpg"), path("notes/list.txt")};
    const std::map<QString, QByteArray> original = before_;
    for (const char* step : {"item-start", "hard-link-made"}) {
        SCOPED_TRACE(step);
        for (const QString& copy : copies)
            writeFile(copy, original.at(copy));
        PausedJob job(step, 1, hardLinkLine());
        ASSERT_TRUE(job.stopped());
        for (const QString& copy : copies) {
            rewriteKeepingDates(copy);
            before_[copy] = readAll(copy);
        }
        const JobRun run = job.goOn();
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.out.contains("linked\t")) << run.out.toStdString();
        for (const QString& copy : copies) {
            EXPECT_TRUE(run.err.contains(copy + QStringLiteral(": changed since the search"))) << run.err.toStdString();
            EXPECT_EQ(statOf(copy).st_nlink, 1u) << copy.toStdString();
        }
        EXPECT_EQ(statOf(keptSea()).st_nlink, 1u);
        expectEveryFileWhole();
    }
}

TEST_F(HardLinkTree, ACopyOnAnotherVolumeIsRefusedWithTheReason)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/sorvane-hard-XXXXXX"));
    if (!other.isValid() || statOf(other.path()).st_dev == statOf(root_).st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    const QString away = other.filePath(QStringLiteral("sea.jpg"));
    writeFile(away, QByteArray(6000, 's'));
    const JobRun run = sorvaneFind({QStringLiteral("--link=hard"), QStringLiteral("--keep"), QStringLiteral("outside:") + other.path(),
                                 root_, other.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(away + QStringLiteral(": on another volume than the kept copy"))) << run.err.toStdString();
    EXPECT_EQ(readAll(away), QByteArray(6000, 's'));
    EXPECT_EQ(statOf(away).st_nlink, 1u);
    expectEveryFileWhole();
}

TEST_F(HardLinkTree, AJobKilledAnywhereLeavesEveryFileWholeAndTheNextStartFinishesIt)
{
    const struct {
        const char* step;
        int nth;
        bool leavesATemporaryName;
    } kills[] = {{"hard-link-made", 1, true}, {"hard-link-made", 3, true}, {"item-done", 2, false}};
    for (const auto& kill : kills) {
        SCOPED_TRACE(QStringLiteral("%1 #%2").arg(QLatin1String(kill.step)).arg(kill.nth).toStdString());
        PausedJob job(kill.step, kill.nth, hardLinkLine());
        ASSERT_TRUE(job.stopped());
        job.kill();
        expectEveryFileWhole(true);
        const QStringList left = QDir(path("pictures/old")).entryList({QStringLiteral(".sorvane-part-*")}, QDir::Hidden | QDir::Files)
                                 + QDir(path("pictures")).entryList({QStringLiteral(".sorvane-part-*")}, QDir::Hidden | QDir::Files)
                                 + QDir(path("notes")).entryList({QStringLiteral(".sorvane-part-*")}, QDir::Hidden | QDir::Files);
        EXPECT_EQ(left.size(), kill.leavesATemporaryName ? 1 : 0);

        const JobRun next = sorvaneFind(hardLinkLine());
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        expectEveryFileWhole();
        expectEveryCopyLinked();
        // Unlinked again for the next case: each copy a file of its own with the same bytes.
        for (const char* copy : {"pictures/sea.jpg", "pictures/old/sea.jpg", "notes/list.txt"}) {
            const QByteArray bytes = readAll(path(copy));
            ASSERT_TRUE(QFile::remove(path(copy)));
            writeFile(path(copy), bytes);
        }
    }
}

}  // namespace
