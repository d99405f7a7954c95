/*
 * Tests the handover between a second start and the running program over a Unix socket. Each case
 * asks for a socket path under an id of its own, so one case's leftovers do not disturb another.
 * The listener lives on the test's thread and reports through a signal that a spy records. While
 * it is up, the sender runs on a second thread or in a forked child and the test turns the event
 * loop.
 */
#include "app/QVSVSingleInstance.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstance, TheSocketLivesInAFolderOnlyTheUserCanEnter)
{
    const QString path = QVSVSingleInstance::socketPath("org.sorvane.test");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A runtime folder that others may enter is not used at all.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString open = QDir::tempPath() + "/sorvane-open-" + QString::number(::getpid());
    // mkpath is subject to the umask, so it takes the separate chmod to make the folder 0777 for
    // certain.
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0777);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    EXPECT_TRUE(QVSVSingleInstance::socketPath("org.sorvane.test").isEmpty());
    qputenv("XDG_RUNTIME_DIR", saved);
    QDir(open).removeRecursively();
}

TEST(SingleInstance, FilesOfASecondStartReachTheRunningInstance)
{
    const QString path = QVSVSingleInstance::socketPath("org.sorvane.handover");
    QVSVSingleInstance running;
    ASSERT_TRUE(running.listen(path));
    QSignalSpy received(&running, &QVSVSingleInstance::filesReceived);

    // A name that is not UTF-8 arrives intact.
    const QString oddName = pl::decodeNativePath(QByteArray("/tmp/caf\xe9.svcri"));
    const QStringList sent = {"/tmp/a b.svcri", oddName, "relative.svli"};
    // If the wait below fails and the case returns early, the future's destructor still waits for
    // the send, so the captured path and list outlive it.
    auto delivered = std::async(std::launch::async, [&] { return QVSVSingleInstance::sendToRunningInstance(path, sent); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    EXPECT_TRUE(delivered.get());
    const QStringList paths = received.first().first().toStringList();
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths.at(0), "/tmp/a b.svcri");
    EXPECT_EQ(pl::encodeNativePath(paths.at(1)), QByteArray("/tmp/caf\xe9.svcri"));
    EXPECT_EQ(paths.at(2), QDir::current().absoluteFilePath("relative.svli"));
}

TEST(SingleInstance, ALeftoverSocketIsReplacedAndNobodyAnswersOnIt)
{
    const QString path = QVSVSingleInstance::socketPath("org.sorvane.leftover");
    // What a crashed instance leaves behind: the socket file, with nobody listening.
    const QByteArray native = QFile::encodeName(path);
    // bind creates the file and close leaves it in place; without a listen call, a connect to it
    // is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    EXPECT_FALSE(QVSVSingleInstance::sendToRunningInstance(path, {"/tmp/x.svcri"}, 500));
    QVSVSingleInstance next;
    // A bare bind would fail with EADDRINUSE because the file is still there, so listen has to get
    // past it.
    EXPECT_TRUE(next.listen(path));
    QSignalSpy received(&next, &QVSVSingleInstance::filesReceived);
    // A start without files is a message too: it must raise the signal, with an empty list.
    auto delivered = std::async(std::launch::async, [&] { return QVSVSingleInstance::sendToRunningInstance(path, {}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    EXPECT_TRUE(delivered.get());
    EXPECT_TRUE(received.first().first().toStringList().isEmpty());
}

// Another user can neither enter the folder nor, if it could, be heard.
TEST(SingleInstance, AnotherUserCannotHandOverFiles)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString path = QVSVSingleInstance::socketPath("org.sorvane.stranger");
    QVSVSingleInstance running;
    ASSERT_TRUE(running.listen(path));
    QSignalSpy received(&running, &QVSVSingleInstance::filesReceived);
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    // The child reports by exit code: 3 if it could not change user, 0 if connect failed, 1 if it
    // connected and wrote. _exit keeps it from running the exit handlers inherited from the
    // parent.
    if (child == 0) {
        // The group changes first, because setgid would fail once setuid has given up root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(0);  // refused at the folder
        const char request[] = "/etc/passwd.svcri\0\n";
        (void)::write(fd, request, sizeof(request) - 1);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Both 0 and 1 are accepted here; for a child that did connect, the wait and the empty spy
    // below decide.
    EXPECT_NE(WEXITSTATUS(status), 3);
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
}

}  // namespace
