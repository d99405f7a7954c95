#include "platform/renames.h"

#include "platform/claimnotes.h"
#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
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

int claimName(int folder, const char* name, bool isFolder, Placeholder* claimed, struct stat* made)
{
    struct stat& st = *made;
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

// Removes the placeholder while it is still ours; answers false when it is ours and stays.
bool removePlaceholder(int folder, const char* name, const Placeholder& claimed)
{
    // A folder that is no longer empty is not removed by rmdir either.
    if (!stillOurs(folder, name, claimed))
        return true;
    if (::unlinkat(folder, name, claimed.isFolder ? AT_REMOVEDIR : 0) == 0)
        return true;
    return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT;
}

// The absolute path of a name in a folder given as a descriptor or AT_FDCWD, as the system has it.
QByteArray absolutePathOf(int folder, const char* name)
{
    if (name[0] == '/')
        return QByteArray(name);
    char buffer[PATH_MAX];
    QByteArray base;
    if (folder == AT_FDCWD) {
        if (::getcwd(buffer, sizeof buffer) == nullptr)
            return QByteArray();
        base = buffer;
    } else {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
        const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
        if (n <= 0 || n >= ssize_t(sizeof buffer) || buffer[0] != '/')
            return QByteArray();
        base = QByteArray(buffer, n);
    }
    return base == "/" ? QByteArray('/' + QByteArray(name)) : QByteArray(base + '/' + name);
}

// The folder (descriptor or AT_FDCWD with the part before the last slash) and last name of a path.
struct NameInFolder {
    int folder = AT_FDCWD;
    QByteArray folderPart;  // empty: the folder itself
    QByteArray name;
};

NameInFolder split(int folder, const char* path)
{
    const QByteArray whole(path);
    const qsizetype slash = whole.lastIndexOf('/');
    if (slash < 0)
        return {folder, {}, whole};
    return {folder, slash == 0 ? QByteArray("/") : whole.left(slash), whole.mid(slash + 1)};
}

int openFolderOf(const NameInFolder& at)
{
    return ::openat(at.folder, at.folderPart.isEmpty() ? "." : at.folderPart.constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether a folder lists an entry of exactly this name (not one that only finds it, whatever its case).
bool listsExactly(int folderFd, const QByteArray& name)
{
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
        if (name == entry->d_name) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

// What one listing of a folder says of an item's name and of a new name for it.
struct NamesListed {
    bool own = false;            // the item's name, exactly
    bool wanted = false;         // the new name, exactly
    int foldingToWanted = 0;     // entries the new name finds, case aside
    bool ownFoldsToWanted = false;
};

NamesListed listNames(int folderFd, const QByteArray& own, const QByteArray& wanted)
{
    NamesListed listed;
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (!dir)
        return listed;
    const QString wantedText = decodeNativePath(wanted);
    while (const dirent* entry = ::readdir(dir)) {
        const bool isOwn = own == entry->d_name;
        listed.own = listed.own || isOwn;
        listed.wanted = listed.wanted || wanted == entry->d_name;
        if (decodeNativePath(QByteArray(entry->d_name)).compare(wantedText, Qt::CaseInsensitive) == 0) {
            ++listed.foldingToWanted;
            listed.ownFoldsToWanted = listed.ownFoldsToWanted || isOwn;
        }
    }
    ::closedir(dir);
    return listed;
}

// Whether the two names find one item. Where the volume's numbers do not last (a FUSE driver numbers each
// name it is asked for), the item is the one whose name alone, in this folder, folds to the new one.
bool findOneItem(const struct stat& item, const struct stat& found, int folderFd, const NamesListed& listed)
{
    if (item.st_dev != found.st_dev || (item.st_mode & S_IFMT) != (found.st_mode & S_IFMT))
        return false;
    if (item.st_ino == found.st_ino)
        return true;
    const QByteArray folder = absolutePathOf(folderFd, ".");
    return !folder.isEmpty() && !inodeNumbersLastAt(decodeNativePath(folder)) && item.st_size == found.st_size
        && listed.foldingToWanted == 1 && listed.ownFoldsToWanted;
}

// Whether the new name only finds the item itself, in another case (a volume that folds case): the
// same item in the same folder, under a name the folder does not list as such.
bool findsItselfInAnotherCase(int fromFolder, const char* from, int toFolder, const char* to)
{
    const NameInFolder source = split(fromFolder, from);
    const NameInFolder target = split(toFolder, to);
    if (source.name == target.name)
        return false;
    struct stat item {};
    struct stat found {};
    if (::fstatat(fromFolder, from, &item, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstatat(toFolder, to, &found, AT_SYMLINK_NOFOLLOW) != 0 || item.st_dev != found.st_dev)
        return false;
    const int sourceFd = openFolderOf(source);
    const int targetFd = openFolderOf(target);
    struct stat a {};
    struct stat b {};
    const bool sameFolder = sourceFd >= 0 && targetFd >= 0 && ::fstat(sourceFd, &a) == 0 && ::fstat(targetFd, &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    bool itself = false;
    if (sameFolder) {
        // One listing: a second link of the same file under that very name is another name, it is taken.
        const NamesListed listed = listNames(targetFd, source.name, target.name);
        itself = listed.own && !listed.wanted && findOneItem(item, found, targetFd, listed);
    }
    if (sourceFd >= 0)
        ::close(sourceFd);
    if (targetFd >= 0)
        ::close(targetFd);
    return itself;
}

// A case-only rename: the volume renames an item onto its own other-case name; where it answers so
// without doing it (the kernel takes both names for one), the item goes through a hidden name.
int renameCaseOnly(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat(fromFolder, from, toFolder, to) != 0)
        return errno;
    const NameInFolder target = split(toFolder, to);
    const int targetFd = openFolderOf(target);
    const bool done = targetFd < 0 || listsExactly(targetFd, target.name);
    if (targetFd >= 0)
        ::close(targetFd);
    if (done)
        return 0;
    static std::atomic<quint64> serial{0};
    const NameInFolder source = split(fromFolder, from);
    const QByteArray hidden = (source.folderPart.isEmpty() ? QByteArray() : source.folderPart + '/') + kAsideNamePrefix
        + QByteArray::number(::getpid()) + '-' + QByteArray::number(++serial);
    // Noted first: a job cut short between the two renames has the item put back at the next start.
    const AsideNote note(absolutePathOf(fromFolder, hidden.constData()), absolutePathOf(fromFolder, from),
                         absolutePathOf(toFolder, to));
    if (!note.isWritten())
        return note.error();
    if (const int error = renameWithoutReplacing(fromFolder, from, fromFolder, hidden.constData()))
        return error;
    claim_faults::reach(claim_faults::Step::SetAside, absolutePathOf(fromFolder, hidden.constData()));
    const int error = renameWithoutReplacing(fromFolder, hidden.constData(), toFolder, to);
    if (error != 0)
        renameWithoutReplacing(fromFolder, hidden.constData(), fromFolder, from);
    return error;
}

// The road of a volume without the no-replace rename: the name is noted, claimed and renamed over.
int renameOverClaim(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const QByteArray claimedPath = absolutePathOf(toFolder, to);
    ClaimNote note(claimedPath, S_ISDIR(source.st_mode), absolutePathOf(fromFolder, from), source);
    // A name claimed without its note could stay an empty item under the user's name for good.
    if (!note.isWritten())
        return note.error();
    claim_faults::reach(claim_faults::Step::Noted, claimedPath);
    Placeholder claimed;
    struct stat made {};
    if (const int error = claimName(toFolder, to, S_ISDIR(source.st_mode), &claimed, &made))
        return error;
    claim_faults::reach(claim_faults::Step::Claimed, claimedPath);
    if (!note.placed(made)) {
        if (!removePlaceholder(toFolder, to, claimed)) {
            note.left();
            noteLeftPlaceholder(claimedPath);
        }
        return note.error();
    }
    claim_faults::reach(claim_faults::Step::Placed, claimedPath);
    // Something in its place meanwhile is someone else's: it is never renamed over.
    if (!stillOurs(toFolder, to, claimed))
        return EEXIST;
    if (::renameat(fromFolder, from, toFolder, to) == 0) {
        claim_faults::reach(claim_faults::Step::Renamed, claimedPath);
        return 0;
    }
    const int error = errno;
    if (!removePlaceholder(toFolder, to, claimed)) {
        note.left();
        noteLeftPlaceholder(claimedPath);
    }
    if (error != EEXIST && error != ENOTEMPTY)
        return error;
    // Items put into the placeholder folder meanwhile make the name another's; with the name free
    // again, the volume replaces nothing, not even an empty item of ours.
    struct stat there {};
    return ::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EOPNOTSUPP;
}

int renameOnce(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The volume may not know the no-replace rename (EINVAL also says a folder into itself; the
    // rename below says it again).
    return renameOverClaim(fromFolder, from, toFolder, to);
}

}  // namespace

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    const int error = renameOnce(fromFolder, from, toFolder, to);
    if (error != EEXIST)
        return error;
    if (findsItselfInAnotherCase(fromFolder, from, toFolder, to))
        return renameCaseOnly(fromFolder, from, toFolder, to);
    // An empty item a job cut short left under that name is no one's: the item takes its place.
    const QByteArray target = absolutePathOf(toFolder, to);
    if (!target.isEmpty() && takeNotedPlaceholder(target))
        return renameOnce(fromFolder, from, toFolder, to);
    return error;
}

}  // namespace pl
