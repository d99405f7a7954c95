/*
 * Makes references from paths and later checks them against the disk. A reference keeps the path's
 * bytes with the device and inode found by a status call that does not follow a final link; the
 * checks repeat that call and compare the numbers. Failures travel in errno until refFromStat()
 * turns them into a status code, so errno has to survive whatever runs between the call and that
 * point.
 */
#include "platform/fileref.h"
#include "platform/fileaccess.h"
#include "platform/longpath.h"
#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Not an exact inverse of osStatusFromErrno(), which folds several errors into one status: EPERM
// comes back as EACCES, EILSEQ as ENAMETOOLONG.
int errnoFromOsStatus(int status)
{
    switch (status) {
    case kNoErr: return 0;
    case kFileNotFoundErr: return ENOENT;
    case kDirNotFoundErr: return ENOTDIR;
    case kBadNameErr: return ENAMETOOLONG;
    case kAccessDeniedErr: return EACCES;
    case kVolumeLockedErr: return EROFS;
    case kDuplicateNameErr: return EEXIST;
    case kDiskFullErr: return ENOSPC;
    case kMemFullErr: return ENOMEM;
    case kDifferentVolumeErr: return EXDEV;
    case kParamErr: return EINVAL;
    default: return EIO;
    }
}

QString FSRef::path() const
{
    return decodeNativePath(nativePath.toByteArray());
}

// Changes the path only; device, inode and valid stay as they were.
void FSRef::setPath(const QString& path)
{
    nativePath = NativePath(encodeNativePath(path));
}

namespace {

// On failure the reference still carries its path but stays invalid, and errno must still be that
// of the failed call.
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
    int result = 0;
    // A failure set by failLooksUnder() takes the same way as a real one: errno with a result of
    // -1.
    if (const int failure = noteFileAccess(FileAccess::Status, nativePath)) {
        errno = failure;
        result = -1;
    } else {
        result = ::fstatat(AT_FDCWD, nativePath.constData(), &st, AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0 && errno == ENAMETOOLONG) {
        // Deeper than one path may name: from the folder that holds it, opened a piece at a time.
        QByteArray name;
        // O_PATH is enough here, as the folder only serves as the starting point of fstatat and is
        // not read.
        const int folder = openHoldingFolder(nativePath, O_PATH, &name);
        if (folder >= 0) {
            result = ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
            // close() may change errno, which refFromStat() reads next.
            const int saved = errno;
            ::close(folder);
            errno = saved;
        }
    }
    return refFromStat(nativePath, result, st, status);
}

FSRef makeFSRef(const QString& nativePath, int* status)
{
    return makeFSRef(encodeNativePath(nativePath), status);
}

FSRef makeFSRefAt(int dirFd, const QString& parentPath, const QString& name, int* status)
{
    // The parent "/" with "etc" gives "/etc", not "//etc".
    const QString path = parentPath.endsWith(QLatin1Char('/')) ? QString(parentPath + name)
                                                               : QString(parentPath + QLatin1Char('/') + name);
    // A slash in the name would let the lookup leave dirFd for another folder. The refused
    // reference still tells its path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || holdsNul(path)) {
        if (status)
            *status = kBadNameErr;
        FSRef ref;
        ref.setPath(path);
        return ref;
    }
    struct stat st {};
    // Looked up from the open folder, so the item is the right one even if parentPath has been
    // renamed since; the path is only recorded.
    const int result = ::fstatat(dirFd, encodeNativePath(name).constData(), &st, AT_SYMLINK_NOFOLLOW);
    return refFromStat(encodeNativePath(path), result, st, status);
}

bool stillSameItem(const FSRef& ref)
{
    return itemAtPath(ref) == ItemAtPath::Same;
}

ItemAtPath itemAtPath(const FSRef& ref)
{
    if (!ref.valid || ref.nativePath.isEmpty())
        return ItemAtPath::NotThere;
    const QByteArray path = ref.nativePath.toByteArray();
    if (holdsNul(path))
        return ItemAtPath::NotThere;
    struct stat st {};
    // Both a failure set for tests and a failed fstatat leave their error in errno and fall
    // through to the last return. inodeNumbersLastAt() is asked only when the numbers differ;
    // where they do not last, any item at the path counts as the same.
    if (const int failure = noteFileAccess(FileAccess::Status, path))
        errno = failure;
    else if (::fstatat(AT_FDCWD, path.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return (st.st_dev == ref.device && st.st_ino == ref.inode) || !inodeNumbersLastAt(ref.path())
                   ? ItemAtPath::Same
                   : ItemAtPath::NotThere;
    return errno == ENOENT || errno == ENOTDIR ? ItemAtPath::NotThere : ItemAtPath::Unknown;
}

namespace {

// The status of what path names, its last component not followed; false when it is not ref's file.
bool statOfSameFile(const FSRef& ref, const QByteArray& path, struct stat* st)
{
    return !holdsNul(path) && ::fstatat(AT_FDCWD, path.constData(), st, AT_SYMLINK_NOFOLLOW) == 0
           && st->st_dev == ref.device && st->st_ino == ref.inode;
}

}  // namespace

// Goes from the cheapest proof to the dearest: equal paths, then a file with a single link, then
// the same name in the same folder.
bool sameDirectoryEntry(const FSRef& one, const FSRef& two)
{
    if (one.nativePath == two.nativePath)
        return true;
    if (one.inode == 0 || two.inode == 0)
        return false;
    const QByteArray pathOne = one.nativePath.toByteArray();
    const QByteArray pathTwo = two.nativePath.toByteArray();
    struct stat fileOne {}, fileTwo {};
    // The numbers in the references may be old, so each path must still lead to its own file
    // before the two are compared.
    if (!statOfSameFile(one, pathOne, &fileOne) || !statOfSameFile(two, pathTwo, &fileTwo))
        return false;
    if (fileOne.st_dev != fileTwo.st_dev || fileOne.st_ino != fileTwo.st_ino)
        return false;
    // A folder always has more than one link (its own "." among them); a file with one has one name.
    if (!S_ISDIR(fileOne.st_mode) && fileOne.st_nlink == 1)
        return true;
    // Hard links with different names are separate entries, whichever folders they are in.
    if (one.nativePath.lastComponent() != two.nativePath.lastComponent())
        return false;
    dev_t deviceOne = 0, deviceTwo = 0;
    ino_t inodeOne = 0, inodeTwo = 0;
    // With /home also mounted at /bind, /home/u/f and /bind/u/f have different paths, but their
    // folders share device and inode, so they are one entry.
    if (!identityOfFolder(holdingFolderPath(pathOne), &deviceOne, &inodeOne)
        || !identityOfFolder(holdingFolderPath(pathTwo), &deviceTwo, &inodeTwo))
        return false;
    return deviceOne == deviceTwo && inodeOne == inodeTwo;
}

// Works on the text alone: "/a/b" gives "/a", and "/a/b/" gives "/a/b", so the path should come
// without a trailing slash.
QByteArray holdingFolderPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool identityOfFolder(const QByteArray& folderPath, dev_t* device, ino_t* inode)
{
    struct stat st {};
    // stat follows links, unlike the checks on items above, because the folder reached is what
    // counts. On false the outputs are left untouched.
    if (holdsNul(folderPath) || ::stat(folderPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

}  // namespace pl
