#include "platform/renames.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pl {

namespace {

// The empty file or folder that holds a name for the item about to be renamed onto it.
struct Placeholder {
    dev_t device = 0;
    ino_t inode = 0;
    bool isFolder = false;
};

int claimName(int folder, const char* name, bool isFolder, Placeholder* claimed)
{
    struct stat st {};
    if (isFolder) {
        if (::mkdirat(folder, name, 0700) != 0)
            return errno;
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            ::unlinkat(folder, name, AT_REMOVEDIR);  // an empty folder only
            return error;
        }
        if (!S_ISDIR(st.st_mode))
            return EEXIST;  // taken from under us at once: nothing of ours is there
    } else {
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
        ::close(fd);
        if (statError != 0) {
            ::unlinkat(folder, name, 0);
            return statError;
        }
    }
    claimed->device = st.st_dev;
    claimed->inode = st.st_ino;
    claimed->isFolder = isFolder;
    return 0;
}

// Whether the name still holds the placeholder made for it, empty.
bool stillOurs(int folder, const char* name, const Placeholder& claimed)
{
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != claimed.device
        || st.st_ino != claimed.inode)
        return false;
    return claimed.isFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_size == 0;
}

void removePlaceholder(int folder, const char* name, const Placeholder& claimed)
{
    // A folder that is no longer empty is not removed by rmdir either.
    if (stillOurs(folder, name, claimed))
        ::unlinkat(folder, name, claimed.isFolder ? AT_REMOVEDIR : 0);
}

}  // namespace

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The volume may not know the no-replace rename (EINVAL also says a folder into itself; the
    // rename below says it again).
    struct stat source {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    Placeholder claimed;
    if (const int error = claimName(toFolder, to, S_ISDIR(source.st_mode), &claimed))
        return error;
    // Something in its place meanwhile is someone else's: it is never renamed over.
    if (!stillOurs(toFolder, to, claimed))
        return EEXIST;
    if (::renameat(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    removePlaceholder(toFolder, to, claimed);
    if (error != EEXIST && error != ENOTEMPTY)
        return error;
    // Items put into the placeholder folder meanwhile make the name another's; with the name free
    // again, the volume replaces nothing, not even an empty item of ours.
    struct stat there {};
    return ::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EOPNOTSUPP;
}

}  // namespace pl
