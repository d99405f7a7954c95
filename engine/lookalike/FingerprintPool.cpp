/*
 * Spreads pictures over threads that each own one child process and talk to it through a pair of
 * pipes. fingerprintPictures starts the threads, which draw places from a shared counter, send a
 * path with Child::ask and store the answer at that place. A child that fails or runs out of time
 * is ended within ask, and the thread starts another for its next picture. Answers carry no path,
 * so a child must have finished one before it is asked the next.
 */
#include "engine/lookalike/FingerprintPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lookalike {
namespace {

constexpr char kProgramName[] = "sorvane-picture-hasher";

// One running child and the two ends of its pipes.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { end(); }

    // Leaves either a running child with both pipe ends held here, or no child and no open
    // descriptors.
    bool start(const QByteArray& program)
    {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps these ends out of programs that other threads spawn meanwhile; the
        // copies made by adddup2 for the child's input and output do not carry the flag.
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        char* arguments[] = {const_cast<char*>(program.constData()), nullptr};
        const int failed = posix_spawn(&pid_, program.constData(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // Stored before the failure check, so that end() closes them in either case.
        writing_ = toChild[1];
        reading_ = fromChild[0];
        if (failed) {
            // A failed spawn leaves the pid unspecified, and end() would kill and wait for
            // whatever it named.
            pid_ = -1;
            end();
            return false;
        }
        return true;
    }

    bool running() const { return pid_ > 0; }

    // The answer for one path; an outcome of tooSlow or damaged when the child had to go.
    PictureFingerprint ask(const QByteArray& path, int waitMs, const StopAsked& stopped)
    {
        const QByteArray request = protocol::request(path);
        if (!writeAll(request)) {
            end();
            return failed(Outcome::damaged);
        }
        char answer[protocol::kAnswerBytes];
        size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (got < sizeof answer) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            // A stop ends the child as well and is reported as tooSlow. A child left running could
            // still write its late answer, which would then be read as the next picture's.
            if (left <= 0 || (stopped && stopped())) {
                end();
                return failed(Outcome::tooSlow);
            }
            pollfd wait{reading_, POLLIN, 0};
            // Waits at most 100 ms at a time so that a stop is noticed soon: with 250 ms left it
            // waits about 100, 100 and 50. A wait that runs out returns 0 and goes round to the
            // deadline check.
            const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 100)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            // A pipe may hand over the answer in pieces, so got counts the bytes until the whole
            // has come.
            const ssize_t n = ::read(reading_, answer + got, sizeof answer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                end();  // it died on this picture
                return failed(Outcome::damaged);
            }
            got += size_t(n);
        }
        return protocol::readAnswer(answer);
    }

    // May be called repeatedly, since it resets the descriptors and the pid. The wait after the
    // kill reaps the child, which would otherwise remain as a zombie.
    void end()
    {
        if (writing_ >= 0)
            ::close(writing_);
        if (reading_ >= 0)
            ::close(reading_);
        writing_ = reading_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

private:
    static PictureFingerprint failed(Outcome outcome)
    {
        PictureFingerprint f;
        f.outcome = outcome;
        return f;
    }

    bool writeAll(const QByteArray& bytes)
    {
        qsizetype written = 0;
        while (written < bytes.size()) {
            // May take only part of the bytes. With SIGPIPE blocked by the pool's thread, a dead
            // child shows up here as an error.
            const ssize_t put = ::write(writing_, bytes.constData() + written, size_t(bytes.size() - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            written += put;
        }
        return true;
    }

    pid_t pid_ = -1;
    int writing_ = -1;
    int reading_ = -1;
};

unsigned childrenFor(const PoolBounds& bounds, size_t pictures)
{
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = bounds.children ? bounds.children : std::min(cores, 16u);
    // With no number set, 24 cores and 5 pictures, wanted is 16 and the result 5. A number set in
    // bounds is not held to 16, only to the pictures.
    return unsigned(std::max<size_t>(1, std::min<size_t>(wanted, pictures)));
}

}  // namespace

QString hasherProgramPath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kProgramName));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir(QStringLiteral(SORVANE_BUILD_BIN_FOLDER)).filePath(QString::fromLatin1(kProgramName));
}

std::vector<PictureFingerprint> fingerprintPictures(const std::vector<QByteArray>& nativePaths, const PoolBounds& bounds,
                                                    const StopAsked& stopped)
{
    std::vector<PictureFingerprint> fingerprints(nativePaths.size());
    if (nativePaths.empty())
        return fingerprints;
    const QByteArray program = QFile::encodeName(bounds.program.isEmpty() ? hasherProgramPath() : bounds.program);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // A pipe whose child died gives this thread an error, not the process its end.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        Child child;
        for (;;) {
            if (stopped && stopped())
                return;
            // Each place goes to exactly one thread, so the threads write to different elements
            // and need no lock.
            const size_t i = next.fetch_add(1);
            if (i >= nativePaths.size())
                return;
            // Starts the thread's first child, and a new one after ask had to end the last.
            if (!child.running() && !child.start(program))
                return;  // the rest stay unreadable
            fingerprints[i] = child.ask(nativePaths[i], bounds.waitMsPerPicture, stopped);
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = childrenFor(bounds, nativePaths.size());
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back(work);
    // The threads use this function's locals by reference, so they must finish before it returns.
    for (std::thread& thread : threads)
        thread.join();
    return fingerprints;
}

}  // namespace lookalike
