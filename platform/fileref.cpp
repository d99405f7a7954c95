#include "platform/fileref.h"
#include "platform/paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace pl {

int osStatusFromErrno(int error)
{
    switch (error) {
    case 0: return kNoErr;
    case ENOENT: return kFileNotFoundErr;
    case ENOTDIR: return kDirNotFoundErr;
    case ENAMETOOLONG:
    case EILSEQ: return kBadNameErr;
    case EACCES:
    case EPERM: return kAccessDeniedErr;
    case EROFS: return kVolumeLockedErr;
    case EEXIST:
    case ENOTEMPTY: return kDuplicateNameErr;
    case ENOSPC:
    case EDQUOT: return kDiskFullErr;
    case ENOMEM: return kMemFullErr;
    case EXDEV: return kDifferentVolumeErr;
    case EINVAL: return kParamErr;
    default: return kIoErr;
    }
}

QString FSRef::path() const
{
    return decodeNativePath(nativePath.toByteArray());
}

void FSRef::setPath(const QString& path)
{
    nativePath = NativePath(encodeNativePath(path));
}

namespace {

FSRef refFromStat(QByteArrayView path, int result, const struct stat& st, int* status)
{
    FSRef ref;
    ref.nativePath = NativePath(path);
    if (result != 0) {
        if (status)
            *status = osStatusFromErrno(errno);
        return ref;
    }
    ref.device = st.st_dev;
    ref.inode = st.st_ino;
    ref.valid = true;
    if (status)
        *status = kNoErr;
    return ref;
}

}  // namespace

FSRef makeFSRef(const QByteArray& nativePath, int* status)
{
    if (nativePath.isEmpty()) {
        if (status)
            *status = kFileNotFoundErr;
        return {};
    }
    if (holdsNul(nativePath)) {
        // The system would read the path only up to the NUL, which names another item.
        if (status)
            *status = kBadNameErr;
        return {};
    }
    struct stat st {};
    const int result = ::fstatat(AT_FDCWD, nativePath.constData(), &st, AT_SYMLINK_NOFOLLOW);
    return refFromStat(nativePath, result, st, status);
}

FSRef makeFSRef(const QString& nativePath, int* status)
{
    return makeFSRef(encodeNativePath(nativePath), status);
}

FSRef makeFSRefAt(int dirFd, const QString& parentPath, const QString& name, int* status)
{
    const QString path = parentPath.endsWith(QLatin1Char('/')) ? QString(parentPath + name)
                                                               : QString(parentPath + QLatin1Char('/') + name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || holdsNul(path)) {
        if (status)
            *status = kBadNameErr;
        FSRef ref;
        ref.setPath(path);
        return ref;
    }
    struct stat st {};
    const int result = ::fstatat(dirFd, encodeNativePath(name).constData(), &st, AT_SYMLINK_NOFOLLOW);
    return refFromStat(encodeNativePath(path), result, st, status);
}

bool stillSameItem(const FSRef& ref)
{
    if (!ref.valid || ref.nativePath.isEmpty())
        return false;
    const QByteArray path = ref.nativePath.toByteArray();
    if (holdsNul(path))
        return false;
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return st.st_dev == ref.device && st.st_ino == ref.inode;
}

}  // namespace pl
