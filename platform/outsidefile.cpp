/*
 * Opens files from outside the program on a raw descriptor, checks what that descriptor really is,
 * and only then hands it to QFile. openForReading() must succeed before any read, since it also
 * resets the byte count that readData() keeps and checks against the limit. readOutsideFile() runs
 * the whole course, from opening to the last block, and isOutsideFolder() is the matching test for
 * folders. Failures come back as a message in an optional string, with paths shown through
 * displayPath().
 */
#include "platform/outsidefile.h"

#include "platform/fileaccess.h"

#include "platform/paths.h"

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pl {

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

QString shownPath(const QString& path)
{
    return displayPath(path);
}

QString sizeText(qint64 bytes)
{
    // The C locale writes the figures alike whatever the user's locale is.
    return QLocale::c().formattedDataSize(bytes);
}

} // namespace

// A negative limit becomes 0, which lets only an empty file through.
OutsideFile::OutsideFile(qint64 maxBytes)
    : maxBytes_(maxBytes < 0 ? 0 : maxBytes)
{
}

bool OutsideFile::openForReading(const QString& path, QString* error)
{
    const QByteArray native = encodeNativePath(path);
    // The system ends a name at its first NUL, so open() would go to another file than the one
    // named.
    if (native.isEmpty() || holdsNul(native)) {
        setError(error, QStringLiteral("“%1” is not a valid file name").arg(shownPath(path)));
        return false;
    }
    // The open must not wait for a writer on a FIFO; the type is checked on the descriptor itself, so a
    // name swapped after a look at it cannot change what is read.
    noteFileAccess(FileAccess::Content, native);
    int fd;
    // A signal can interrupt open() before it has done anything; that is a reason to try again,
    // not a failure.
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int cause = errno;
        setError(error, QStringLiteral("cannot open “%1”: %2").arg(shownPath(path), QString::fromLocal8Bit(std::strerror(cause))));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Kept before close() and the building of the message, either of which may change errno.
        const int cause = errno;
        ::close(fd);
        setError(error, QStringLiteral("cannot read “%1”: %2").arg(shownPath(path), QString::fromLocal8Bit(std::strerror(cause))));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("“%1” cannot be read: it is %2").arg(shownPath(path), kindOf(info.st_mode)));
        return false;
    }
    // An early refusal by the reported size; equal to the limit still passes. Growth after this
    // point is caught by readData().
    if (info.st_size > maxBytes_) {
        ::close(fd);
        setError(error, QStringLiteral("“%1” is too large to be read (%2; at most %3)")
                            .arg(shownPath(path), sizeText(info.st_size), sizeText(maxBytes_)));
        return false;
    }
    // O_NONBLOCK was wanted for the open alone. If the flags cannot be read they stay as they are,
    // and the opening goes on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The descriptor carries no name, and readFailureText() needs one from fileName(); it has to
    // be set while the QFile is still closed.
    setFileName(path);
    // From success on the QFile owns the descriptor and closes it; until then every failing path
    // has to close it itself.
    if (!open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("cannot open “%1”: %2").arg(shownPath(path), errorString()));
        return false;
    }
    bytesRead_ = 0;
    limitReached_ = false;
    return true;
}

qint64 OutsideFile::readData(char* data, qint64 maxSize)
{
    // One byte past the limit is asked for, so a file of exactly the limit is read whole and one byte
    // more is seen as too large.
    const qint64 room = maxBytes_ + 1 - bytesRead_;
    // Once the count has passed the limit, each further read fails here too, so a caller that
    // tries again never takes the cut for the end of the file.
    if (room <= 0) {
        limitReached_ = true;
        setErrorString(QStringLiteral("the file is larger than %1").arg(sizeText(maxBytes_)));
        return -1;
    }
    const qint64 got = QFile::readData(data, qMin(maxSize, room));
    if (got > 0)
        bytesRead_ += got;
    // With a limit of 10, the first read may take 11 bytes. A file of 10 gives 10, then 0 for its
    // end; a file of 11 gives 11 and fails here, and the bytes already put in `data` are not
    // reported.
    if (bytesRead_ > maxBytes_) {
        limitReached_ = true;
        setErrorString(QStringLiteral("the file is larger than %1").arg(sizeText(maxBytes_)));
        return -1;
    }
    return got;
}

qint64 OutsideFile::readLineData(char* data, qint64 maxSize)
{
    // QFile's own line reading bypasses readData; go through it so the count holds.
    return QIODevice::readLineData(data, maxSize);
}

QString OutsideFile::readFailureText() const
{
    if (limitReached_)
        return QStringLiteral("“%1” is too large to be read (more than %2)").arg(shownPath(fileName()), sizeText(maxBytes_));
    return QStringLiteral("cannot read “%1”: %2").arg(shownPath(fileName()), errorString());
}

std::optional<QByteArray> readOutsideFile(const QString& path, qint64 maxBytes, QString* error)
{
    OutsideFile file(maxBytes);
    if (!file.openForReading(path, error))
        return std::nullopt;
    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            // What was gathered so far is dropped: the caller gets the whole file or nothing.
            setError(error, file.readFailureText());
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.append(buffer, got);
    }
    return data;
}

bool isOutsideFolder(const QString& path, QString* error)
{
    const QByteArray native = encodeNativePath(path);
    struct stat info {};
    if (native.isEmpty() || holdsNul(native) || ::stat(native.constData(), &info) != 0) {
        // When the name itself was refused, stat() never ran and errno holds something unrelated,
        // so ENOENT stands for the cause.
        const int cause = native.isEmpty() || holdsNul(native) ? ENOENT : errno;
        setError(error, QStringLiteral("cannot open “%1”: %2").arg(shownPath(path), QString::fromLocal8Bit(std::strerror(cause))));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("“%1” is not a folder").arg(shownPath(path)));
        return false;
    }
    return true;
}

} // namespace pl
