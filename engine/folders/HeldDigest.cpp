/*
 * Hashes the metadata of a folder and of the items below it into one SHA-256, so a later digest
 * can show whether anything there changed, without reading file contents. heldDigest opens the
 * folder, adds its own record and passes the descriptor to addHeld, which goes down folder by
 * folder through open descriptors. A failure or stop at any depth comes back up as false and ends
 * as nullopt, so a partial hash is not returned.
 */
#include "engine/folders/FolderCopies.h"

#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QCryptographicHash>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_copies {
namespace {

int64_t nanoseconds(const struct timespec& time)
{
    // 2 s and 5 ns give 2000000005, so two changes within one second still differ.
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void addNumber(QCryptographicHash* hash, int64_t number)
{
    // Eight bytes in the machine's own order, whatever the value, so the numbers need no
    // separators between them.
    hash->addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
}

// Where a volume gives its items new numbers (at each lookup, some do), an item is told by the rest.
struct Walk {
    const ContentGroups* compared = nullptr;
    bool inodesLast = true;
    const std::atomic<bool>* stop = nullptr;
};

void addItem(QCryptographicHash* hash, const struct stat& info, const Walk& walk)
{
    addNumber(hash, int64_t(info.st_mode));
    // The zero keeps the record's length the same whether or not inode numbers count.
    addNumber(hash, walk.inodesLast ? int64_t(info.st_ino) : 0);
    addNumber(hash, int64_t(info.st_size));
    addNumber(hash, nanoseconds(info.st_mtim));
    addNumber(hash, nanoseconds(info.st_ctim));
}

bool listNames(int fd, std::vector<QByteArray>* names)
{
    // fdopendir takes over the descriptor it is given and closedir closes it; the copy leaves fd
    // open for the caller's fstatat and openat.
    const int listed = ::dup(fd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            names->push_back(QByteArray(name));
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    // readdir promises no order; sorted names give the same digest for the same items.
    std::sort(names->begin(), names->end());
    return complete;
}

// Adds the open folder's items, at every depth, to the hash; false when a part cannot be read or a file is
// not the one compared.
bool addHeld(QCryptographicHash* hash, int fd, const QByteArray& path, const struct stat& self, const Walk& walk)
{
    std::vector<QByteArray> names;
    if (!listNames(fd, &names))
        return false;
    for (const QByteArray& name : names) {
        if (walk.stop && walk.stop->load())
            return false;
        struct stat info {};
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        hash->addData(name);
        // No name can hold a zero byte, so this marks where the name stops and its numbers begin.
        hash->addData(QByteArrayView("\0", 1));
        addItem(hash, info, walk);
        // A folder on another device is added as an item but not entered, and neither is a
        // symbolic link.
        if (S_ISDIR(info.st_mode) && info.st_dev == self.st_dev) {
            const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return false;
            struct stat opened {};
            // The name may have come to mean another folder between fstatat and openat, so the
            // opened one must match what was just hashed.
            const bool same = ::fstat(child, &opened) == 0 && S_ISDIR(opened.st_mode) && opened.st_dev == info.st_dev
                              && (!walk.inodesLast || opened.st_ino == info.st_ino);
            const bool added = same && addHeld(hash, child, path + '/' + name, opened, walk);
            ::close(child);
            if (!added)
                return false;
            hash->addData(QByteArrayView("/", 1));  // where the folder's items end
        } else if (walk.compared && S_ISREG(info.st_mode) && info.st_size > 0) {
            // The keys are paths spelled as the walk builds them, from the folder as passed in. An
            // inode or change time of 0 in the entry is not checked.
            const auto seen = walk.compared->constFind(path + '/' + name);
            if (seen == walk.compared->constEnd() || (walk.inodesLast && seen->inode != 0 && seen->inode != info.st_ino)
                || (seen->changeTime != 0 && seen->changeTime != nanoseconds(info.st_ctim)))
                return false;
        }
    }
    return true;
}

}  // namespace

std::optional<QByteArray> heldDigest(const QByteArray& folder, const ContentGroups* compared,
                                     const std::atomic<bool>* stop)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const Walk walk{compared, pl::inodeNumbersLastAt(pl::decodeNativePath(folder)), stop};
    struct stat self {};
    bool whole = ::fstat(fd, &self) == 0;
    if (whole) {
        addItem(&hash, self, walk);
        whole = addHeld(&hash, fd, folder, self, walk);
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return hash.result();
}

}  // namespace folder_copies
