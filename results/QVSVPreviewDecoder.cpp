/*
 * Turns an open file or a block of bytes into a picture by way of a child process. Bytes are first
 * copied into a memory file, so both kinds of input take the same path: the descriptor becomes the
 * child's standard input, and a pipe on its standard output brings the answer back. The answer is
 * gathered until the pipe closes and only then checked and unpacked, by the counterpart of the
 * function that packs it. Failures on the way yield a null image, and a child once started is
 * killed and reaped on either way out.
 */
#include "results/QVSVPreviewDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Where a build tree keeps its programs; none outside one.
#ifndef SORVANE_BUILD_BIN_FOLDER
#define SORVANE_BUILD_BIN_FOLDER ""
#endif

namespace preview_decoder {

namespace {

const QByteArray& kAnswerMagic = *new QByteArray("SVPD");
// Four bytes of magic, then width and height as four bytes each.
constexpr int kHeaderBytes = 12;
// No preview is larger than this many pixels.
constexpr qint64 kMaxAnswerPixels = qint64(32) * 1024 * 1024;

// A child killed while its read waits on a volume ends only when the read returns: it is reaped by a
// thread of its own, so that nobody waits for it.
void reap(pid_t pid)
{
    // About 100 ms in all (20 tries, 5 ms apart), enough for a child that dies at once, so that a
    // thread is started only for one that lingers.
    for (int tries = 0; tries < 20; ++tries) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Owns one descriptor and closes it on each early return; it cannot be copied, since two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

QString programPath()
{
    // Looked up once, at the first call, and kept for the life of the process.
    static const QString& path = *new QString([] {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kProgramName));
        if (QFileInfo(beside).isExecutable())
            return beside;
        return QDir(QStringLiteral(SORVANE_BUILD_BIN_FOLDER)).filePath(QString::fromLatin1(kProgramName));
    }());
    return path;
}

// Converting to ARGB32 first makes each row exactly width * 4 bytes: a 2 x 1 picture gives 12 + 8
// = 20 bytes. A null picture gives a bare header with zero sizes, which decodeAnswer refuses.
QByteArray encodeAnswer(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray answer = kAnswerMagic;
    char number[4];
    qToLittleEndian<qint32>(image.width(), number);
    answer.append(number, 4);
    qToLittleEndian<qint32>(image.height(), number);
    answer.append(number, 4);
    const qsizetype row = qsizetype(image.width()) * 4;
    answer.reserve(answer.size() + row * image.height());
    for (int y = 0; y < image.height(); ++y)
        answer.append(reinterpret_cast<const char*>(image.constScanLine(y)), row);
    return answer;
}

QImage decodeAnswer(const QByteArray& answer)
{
    if (answer.size() < kHeaderBytes || !answer.startsWith(kAnswerMagic))
        return {};
    const qint32 width = qFromLittleEndian<qint32>(answer.constData() + 4);
    const qint32 height = qFromLittleEndian<qint32>(answer.constData() + 8);
    // The product is taken in 64 bits, where two 32-bit sizes cannot overflow, and the pixel limit
    // is tested before the multiplication by 4. The exact length also refuses an answer cut short
    // by a child that died while writing.
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxAnswerPixels
        || answer.size() != kHeaderBytes + qint64(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const qsizetype row = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), answer.constData() + kHeaderBytes + y * row, size_t(row));
    return image;
}

QImage decode(int fd, Mode mode, const QSize& fit, const std::atomic<bool>* abandoned, int waitMs)
{
    if (fd < 0)
        return {};
    const QByteArray program = QFile::encodeName(programPath());
    int pipeEnds[2];
    // Both ends close on exec; the copy that dup2 makes on the child's standard output stays open
    // there.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    Descriptor reading(pipeEnds[0]);
    Descriptor writing(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of this process is handed to the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const QByteArray modeArgument = mode == Mode::pdfPage ? QByteArrayLiteral("pdf") : QByteArrayLiteral("picture");
    const QByteArray width = QByteArray::number(std::max(1, fit.width()));
    const QByteArray height = QByteArray::number(std::max(1, fit.height()));
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(modeArgument.constData()),
                         const_cast<char*>(width.constData()), const_cast<char*>(height.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end must go: while it is open, read never reports the end
    // of the pipe and the loop would run to its deadline.
    writing.reset();
    if (spawned != 0)
        return {};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    QByteArray answer;
    bool ended = false;
    while (!ended) {
        if ((abandoned && abandoned->load()) || std::chrono::steady_clock::now() > deadline
            || answer.size() > kHeaderBytes + kMaxAnswerPixels * 4) {
            ::kill(pid, SIGKILL);
            reap(pid);
            return {};
        }
        pollfd waiting{reading.get(), POLLIN, 0};
        // Waits 50 ms at most, so that an abandoned request or a spent deadline is noticed soon
        // even when the child writes nothing.
        const int ready = ::poll(&waiting, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[64 * 1024];
        const ssize_t got = ::read(reading.get(), chunk, sizeof chunk);
        if (got > 0)
            answer.append(chunk, qsizetype(got));
        else if (got == 0 || errno != EINTR)
            ended = true;
    }
    // The child has said all it will: it ends now, or is made to.
    ::kill(pid, SIGKILL);
    reap(pid);
    return decodeAnswer(answer);
}

QImage decodeBytes(const QByteArray& bytes, const QSize& fit, const std::atomic<bool>* abandoned)
{
    if (bytes.isEmpty())
        return {};
    Descriptor memory(::memfd_create("sorvane-preview", MFD_CLOEXEC));
    if (memory.get() < 0)
        return {};
    qsizetype written = 0;
    // A write may take only part of the bytes; the loop goes on from where the last one stopped.
    while (written < bytes.size()) {
        const ssize_t put = ::write(memory.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return {};
        written += put;
    }
    return decode(memory.get(), Mode::picture, fit, abandoned);
}

}  // namespace preview_decoder
