#pragma once
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

// A volume that refuses what many real ones refuse although ext4 allows it (tests/fuse/refusefs.c), mounted
// for one test over a folder of its own: refusals is a comma-separated list of noreplace, link, chmod,
// chown, utimens, xattr, createin=NAME and list=NAME (the folder NAME cannot be listed). acts makes it act as a stick or card does: newinodes (inode
// numbers of each mount's own), lookupinodes (a new number at every answer, as sshfs once the kernel forgot
// an item), foldcase (names found whatever their case), keepcase (with foldcase, a
// case-only rename answers done and changes nothing, as the kernel's FAT and exFAT do), ctimeismtime (the
// change time is the modification time). remount() unmounts it and mounts it again over the same folder,
// as a stick pulled and plugged in again. Mounting needs root and /dev/fuse; where either is missing, skipReason()
// says why and the test skips:
//     RefusingVolume volume("noreplace,link");
//     if (!volume.mounted()) GTEST_SKIP() << volume.skipReason().toStdString();
class RefusingVolume {
public:
    explicit RefusingVolume(const QString& refusals, const QString& acts = {}) : refusals_(refusals), acts_(acts)
    {
        QDir(scratch_.path()).mkpath(QStringLiteral("backing"));
        QDir(scratch_.path()).mkpath(QStringLiteral("volume"));
        mount();
    }
    ~RefusingVolume() { unmount(); }
    RefusingVolume(const RefusingVolume&) = delete;
    RefusingVolume& operator=(const RefusingVolume&) = delete;

    // Pulled and plugged in again: what the kernel kept of its items goes, and with newinodes every item
    // gets another number.
    bool remount()
    {
        unmount();
        skipReason_.clear();
        mount();
        return mounted();
    }

    // What the kernel cached of every volume's folders and items dropped, as memory pressure does: a
    // volume whose numbers do not last numbers them anew. False where the machine does not allow it.
    static bool dropKernelCaches()
    {
        ::sync();
        const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "2\n", 2) == 2;
        ::close(fd);
        return written;
    }

    bool mounted() const { return !path_.isEmpty(); }
    // The process that answers for the volume: a test that stops it (SIGSTOP) has a volume that does
    // not answer until it goes on (SIGCONT).
    qint64 serverPid() const { return server_.processId(); }
    // Stops the server and waits until each of its threads is stopped: kill() returns before, and on a
    // busy machine a thread of the server may answer a request or two meanwhile. False if it did not stop.
    bool stopAnswering() const
    {
        const pid_t pid = pid_t(server_.processId());
        return pid > 0 && ::kill(pid, SIGSTOP) == 0 && QTest::qWaitFor([pid] { return isWhollyStopped(pid); }, 10000);
    }
    void answerAgain() const
    {
        if (server_.processId() > 0)
            ::kill(pid_t(server_.processId()), SIGCONT);
    }
    // Whether every thread of the process is stopped (by SIGSTOP), from their states in /proc.
    static bool isWhollyStopped(pid_t pid)
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString& thread : threads) {
            QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype afterName = line.lastIndexOf(')');
            if (afterName < 0 || line.size() <= afterName + 2 || (line.at(afterName + 2) != 'T' && line.at(afterName + 2) != 't'))
                return false;
        }
        return true;
    }
    QString skipReason() const { return skipReason_; }
    // The volume's top folder.
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // The host folder behind the volume, to look at what really happened, past the file system's answers.
    QString backingPath(const QString& name = {}) const
    {
        return scratch_.filePath(QStringLiteral("backing")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }

private:
    void mount()
    {
        const QString program = QStringLiteral(SORVANE_BINARY_DIR "/tests/fuse/sorvane_refusefs");
        if (!QFile::exists(program)) {
            skipReason_ = QStringLiteral("the test file system was not built (libfuse3-dev is missing)");
            return;
        }
        if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason_ = QStringLiteral("mounting the test file system needs root and /dev/fuse");
            return;
        }
        path_ = scratch_.filePath(QStringLiteral("volume"));
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{path_, QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("fsname=refusefs"),
                              QStringLiteral("--backing=") + scratch_.filePath(QStringLiteral("backing")),
                              QStringLiteral("--refuse=") + refusals_};
        if (!acts_.isEmpty())
            arguments << QStringLiteral("--act=") + acts_;
        server_.start(program, arguments);
        if (!server_.waitForStarted(5000) || !QTest::qWaitFor([this] { return isMounted(); }, 10000)) {
            skipReason_ = QStringLiteral("the test file system did not mount");
            server_.kill();
            server_.waitForFinished(5000);
            path_.clear();
        }
    }
    void unmount()
    {
        if (!path_.isEmpty())
            umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        if (server_.state() != QProcess::NotRunning) {
            answerAgain();  // a stopped server would not end
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
        path_.clear();
    }

    bool isMounted() const
    {
        struct statfs st {};
        constexpr decltype(st.f_type) fuseMagic = 0x65735546;
        return statfs(QFile::encodeName(path_).constData(), &st) == 0 && st.f_type == fuseMagic;
    }

    QString refusals_;
    QString acts_;
    QTemporaryDir scratch_;
    QProcess server_;
    QString path_;
    QString skipReason_;
};
