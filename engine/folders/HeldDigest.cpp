#include "engine/folders/FolderCopies.h"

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
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void addNumber(QCryptographicHash* hash, int64_t number)
{
    hash->addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
}

void addItem(QCryptographicHash* hash, const struct stat& info)
{
    addNumber(hash, int64_t(info.st_mode));
    addNumber(hash, int64_t(info.st_ino));
    addNumber(hash, int64_t(info.st_size));
    addNumber(hash, nanoseconds(info.st_mtim));
    addNumber(hash, nanoseconds(info.st_ctim));
}

bool listNames(int fd, std::vector<QByteArray>* names)
{
    const int listed = ::dup(fd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            names->push_back(QByteArray(name));
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return complete;
}

// Adds the open folder's items, at every depth, to the hash; false when a part cannot be read or a file is
// not the one compared.
bool addHeld(QCryptographicHash* hash, int fd, const QByteArray& path, const struct stat& self,
             const ContentGroups* compared)
{
    std::vector<QByteArray> names;
    if (!listNames(fd, &names))
        return false;
    for (const QByteArray& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        hash->addData(name);
        hash->addData(QByteArrayView("\0", 1));
        addItem(hash, info);
        if (S_ISDIR(info.st_mode) && info.st_dev == self.st_dev) {
            const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return false;
            struct stat opened {};
            const bool same = ::fstat(child, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev;
            const bool added = same && addHeld(hash, child, path + '/' + name, opened, compared);
            ::close(child);
            if (!added)
                return false;
            hash->addData(QByteArrayView("/", 1));  // where the folder's items end
        } else if (compared && S_ISREG(info.st_mode) && info.st_size > 0) {
            const auto seen = compared->constFind(path + '/' + name);
            if (seen == compared->constEnd() || (seen->inode != 0 && seen->inode != info.st_ino)
                || (seen->changeTime != 0 && seen->changeTime != nanoseconds(info.st_ctim)))
                return false;
        }
    }
    return true;
}

}  // namespace

std::optional<QByteArray> heldDigest(const QByteArray& folder, const ContentGroups* compared)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    struct stat self {};
    bool whole = ::fstat(fd, &self) == 0;
    if (whole) {
        addItem(&hash, self);
        whole = addHeld(&hash, fd, folder, self, compared);
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return hash.result();
}

}  // namespace folder_copies
