/*
 * Locates the mail message inside a message file, starting from a path or from contents already in
 * memory. Both routes end in one header parser, which turns the count on the first line into an
 * offset and a size and checks them against the file's size. The path route reads only the first
 * few bytes, and takes a file without the "emlx" suffix as a message from start to end. Failures
 * come back in the result's error field, so isValid() has to be checked before offset and size
 * mean anything.
 */
#include "engine/readers/EmlxMessage.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace emlx {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

EmlxMessage failure(EmlxError error)
{
    EmlxMessage message;
    message.error = error;
    return message;
}

}  // namespace

EmlxMessage parseEmlxHeader(const QByteArray& head, uint64_t fileSize)
{
    if (head.isEmpty())
        return failure(EmlxError::MissingCountLine);
    // Digits, then at most blanks (a line written with a carriage return, or padded), then a line feed.
    const QByteArray reach = head.left(kMaxCountLineLength + 1);
    qsizetype digitsEnd = 0;
    while (digitsEnd < reach.size() && reach[digitsEnd] >= '0' && reach[digitsEnd] <= '9')
        ++digitsEnd;
    qsizetype lineEnd = digitsEnd;
    while (lineEnd < reach.size() && isBlank(reach[lineEnd]))
        ++lineEnd;
    // Running out of bytes without a line feed is not refused here; the next check tells a missing
    // line end from an overlong line.
    if (digitsEnd == 0 || (lineEnd < reach.size() && reach[lineEnd] != '\n'))
        return failure(EmlxError::CountNotANumber);
    if (lineEnd == reach.size()) {
        // A count line that has no end within reach is too long when the file goes on, missing otherwise.
        const bool goesOn = reach.size() > kMaxCountLineLength && fileSize > uint64_t(kMaxCountLineLength);
        return failure(goesOn ? EmlxError::CountLineTooLong : EmlxError::MissingCountLine);
    }
    uint64_t count = 0;
    // The limit is tested after each digit, so count is below 2^32 before each multiplication and
    // the 64-bit product cannot wrap.
    for (qsizetype i = 0; i < digitsEnd; ++i) {
        count = count * 10 + uint64_t(head[i] - '0');
        if (count > std::numeric_limits<uint32_t>::max())
            return failure(EmlxError::CountLineTooLong);
    }

    EmlxMessage message;
    message.countLineLength = uint16_t(lineEnd);
    // For "12 \n" the line is 3 characters long, the message starts at offset 4, and the file must
    // have at least 16 bytes.
    message.offset = uint64_t(lineEnd) + 1;
    message.size = uint32_t(count);
    // The first comparison keeps the unsigned subtraction in the second from wrapping.
    if (fileSize < message.offset || fileSize - message.offset < count)
        return failure(EmlxError::CountExceedsFile);
    return message;
}

EmlxMessage readMessageLayout(const QString& nativePath)
{
    const QByteArray native = pl::encodeNativePath(nativePath);
    if (native.isEmpty())
        return failure(EmlxError::Unreadable);
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO; the
        // regular-file test below then refuses it.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(EmlxError::Unreadable);

    EmlxMessage message;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0
        || uint64_t(info.st_size) > std::numeric_limits<uint32_t>::max()) {
        message = failure(EmlxError::Unreadable);
    } else if (QFileInfo(nativePath).suffix() != QLatin1String(kEmlxExtension)) {
        message.size = uint32_t(info.st_size);  // the whole file is the message
    } else {
        // One byte more than the longest allowed line, so that the line feed after 20 characters
        // is still seen.
        char buffer[kMaxCountLineLength + 1];
        ssize_t got;
        do {
            got = ::pread(fd, buffer, sizeof buffer, 0);
        } while (got < 0 && errno == EINTR);
        message = got < 0 ? failure(EmlxError::Unreadable)
                          : parseEmlxHeader(QByteArray(buffer, qsizetype(got)), uint64_t(info.st_size));
    }
    ::close(fd);
    return message;
}

QByteArray messageBytes(const QByteArray& fileContents, EmlxError* error)
{
    const EmlxMessage message = parseEmlxHeader(fileContents, uint64_t(fileContents.size()));
    if (error)
        *error = message.error;
    if (!message.isValid())
        return {};
    // A count of zero also gives an empty array, so only *error tells an empty message from a
    // failure.
    return fileContents.mid(qsizetype(message.offset), qsizetype(message.size));
}

QString errorText(EmlxError error)
{
    switch (error) {
    case EmlxError::None:
        return QStringLiteral("no error");
    case EmlxError::Unreadable:
        return QStringLiteral("the message file cannot be read");
    case EmlxError::MissingCountLine:
        return QStringLiteral("the message file has no byte-count line");
    case EmlxError::CountNotANumber:
        return QStringLiteral("the first line of the message file is not a byte count");
    case EmlxError::CountLineTooLong:
        return QStringLiteral("the byte-count line of the message file is too long");
    case EmlxError::CountExceedsFile:
        return QStringLiteral("the message file is shorter than its byte count");
    }
    return {};
}

}  // namespace emlx
