#pragma once
#include "platform/catalog.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

// Small helpers that build real items with real extended attributes for the file tests.
namespace files_fixtures {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

inline QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Sets a user attribute; false (with errno) when the file system refuses user attributes.
inline bool setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

inline bool setResourceFork(const QString& path, int size)
{
    return setAttribute(path, pl::kResourceForkAttribute, QByteArray(size, 'r'));
}

// The inode's immutable flag; false when the process may not set it.
inline bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

inline bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

}  // namespace files_fixtures

// Skips the test when the scratch folder's file system takes no user attributes.
#define SKIP_WITHOUT_USER_XATTRS(path)                                                                       \
    do {                                                                                                     \
        if (!files_fixtures::setAttribute((path), "user.sorvane.probe", "1"))                               \
            GTEST_SKIP() << "user.* extended attributes cannot be set here: " << std::strerror(errno);      \
        ::lremovexattr(QFile::encodeName(path).constData(), "user.sorvane.probe");                          \
    } while (0)
