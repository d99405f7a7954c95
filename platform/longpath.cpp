#include "platform/longpath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace pl {

namespace {

int openRetrying(int dirFd, const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(dirFd, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens `path` relative to dirFd (not closed here), in pieces that each fit the limit. The intermediate
// folders are opened as a plain open would pass them (a link among them is followed, as the kernel does
// for a whole path); only the last piece gets the caller's flags.
int openInPieces(int dirFd, const QByteArray& path, int flags, mode_t mode)
{
    constexpr qsizetype kPiece = PATH_MAX - 1;
    int at = dirFd;
    qsizetype start = 0;
    while (path.size() - start > kPiece) {
        // The longest run of whole components that fits; a single name never exceeds NAME_MAX.
        const qsizetype cut = path.lastIndexOf('/', start + kPiece);
        if (cut <= start) {
            if (at != dirFd)
                ::close(at);
            errno = ENAMETOOLONG;
            return -1;
        }
        const QByteArray piece = path.mid(start, cut - start);
        const int next = piece.isEmpty() ? openRetrying(at, "/", O_PATH | O_DIRECTORY, 0)
                                         : openRetrying(at, piece.constData(), O_PATH | O_DIRECTORY, 0);
        const int saved = errno;
        if (at != dirFd)
            ::close(at);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        at = next;
        start = cut + 1;
        while (start < path.size() && path.at(start) == '/')
            ++start;
    }
    const QByteArray last = start < path.size() ? path.mid(start) : QByteArrayLiteral(".");
    const int fd = openRetrying(at, last.constData(), flags, mode);
    const int saved = errno;
    if (at != dirFd)
        ::close(at);
    errno = saved;
    return fd;
}

}  // namespace

int openLongPath(const QByteArray& path, int flags, mode_t mode)
{
    if (path.isEmpty() || path.contains('\0')) {
        errno = path.isEmpty() ? ENOENT : EINVAL;
        return -1;
    }
    const int fd = openRetrying(AT_FDCWD, path.constData(), flags, mode);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    return openInPieces(AT_FDCWD, path, flags, mode);
}

int openHoldingFolder(const QByteArray& path, int flags, QByteArray* name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (name)
        *name = path.mid(slash + 1);
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
    return openLongPath(folder, flags | O_DIRECTORY);
}

}  // namespace pl
