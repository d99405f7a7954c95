/*
 * Opens a path without following a final link and keeps the descriptor only when fstat on it
 * reports a regular file. The test is made on the open descriptor rather than on the name, so the
 * file tested is the file later read. The QFile helpers go through RegularFile and take the
 * descriptor over with release().
 */
#include "engine/readers/RegularFile.h"
#include "platform/longpath.h"

#include "platform/paths.h"
#include "platform/fileaccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace found_files {

RegularFile::RegularFile(const QString& path)
    : RegularFile(pl::encodeNativePath(path))
{
}

RegularFile::RegularFile(const QByteArray& native)
{
    // A NUL inside the path would end it early in the system call and name another file.
    if (native.isEmpty() || pl::holdsNul(native))
        return;
    pl::noteFileAccess(pl::FileAccess::Content, native);
    int fd;
    do {
        // O_NOCTTY keeps a terminal from becoming the controlling one before fstat can turn it
        // down.
        fd = pl::openLongPath(native, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait on a writer; the flag only mattered for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RegularFile::release()
{
    const int fd = fd_;
    // Cleared so that the destructor does not close what the caller now owns.
    fd_ = -1;
    return fd;
}

QString RegularFile::procPath() const
{
    return fd_ >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(fd_) : QString();
}

bool openRegularFile(const QString& path, QFile* file)
{
    return openRegularFile(pl::encodeNativePath(path), file);
}

bool openRegularFile(const QByteArray& nativePath, QFile* file)
{
    RegularFile regular(nativePath);
    if (!regular.isOpen())
        return false;
    const int fd = regular.release();
    // regular no longer owns the descriptor, so a failed open has to close it here; after a
    // success AutoCloseHandle has file close it.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace found_files
