#include "engine/folders/FolderCopies.h"

#include <QString>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_copies {
namespace {

// What a folder's holdings are known by: one number per kind of content, from three ranges that never
// meet. Folders whose holdings are the same list of (name, content) get the same number.
constexpr uint64_t kEmptyFile = 1;
constexpr uint64_t kFirstFileGroup = 2;
constexpr uint64_t kFirstFolderContent = uint64_t(1) << 40;
constexpr uint64_t kFirstUnique = uint64_t(1) << 60;

struct WalkedFolder {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    int parent = -1;  // index of the walked folder that holds it; -1 for a searched folder
    uint64_t content = 0;
    uint64_t size = 0;
    uint32_t items = 0;
    bool whole = false;
};

// One entry of a folder, as listed.
struct Entry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

bool isHiddenName(const QByteArray& name)
{
    return name.startsWith('.');
}

// A name as names are compared: decomposed, so that a copy made where names are stored composed and one
// made where they are stored decomposed have the same names.
QByteArray comparedName(const QByteArray& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii)
        return name;
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return name;  // not UTF-8: compared as its bytes
    return text.normalized(QString::NormalizationForm_KD).toUtf8();
}

bool readEntries(int fd, std::vector<Entry>* entries)
{
    const int listed = ::dup(fd);
    if (listed < 0)
        return false;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entries->push_back({QByteArray(name), entry->d_type});
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

unsigned char typeOf(int folderFd, const Entry& entry, struct stat* info, bool* statted)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type;
    *statted = ::fstatat(folderFd, entry.name.constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!*statted)
        return DT_UNKNOWN;
    if (S_ISDIR(info->st_mode))
        return DT_DIR;
    if (S_ISREG(info->st_mode))
        return DT_REG;
    if (S_ISLNK(info->st_mode))
        return DT_LNK;
    return DT_FIFO;  // any other special file
}

class Walk {
public:
    Walk(const ContentGroups& files, const Options& options) : files_(files), options_(options) {}

    void walkRoot(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ++leftOut.unreadable;
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && visited_.insert({info.st_dev, info.st_ino}).second)
            walkFolder(fd, path, info, -1);
        ::close(fd);
    }

    std::vector<WalkedFolder> folders;
    LeftOut leftOut;
    bool stopped = false;

private:
    // Walks the open folder and answers the number its holdings are known by.
    uint64_t walkFolder(int fd, const QByteArray& path, const struct stat& self, int parent)
    {
        const int index = int(folders.size());
        folders.push_back({path, self.st_dev, self.st_ino, parent});
        if (options_.stopped && options_.stopped()) {
            stopped = true;
            return unique();
        }
        std::vector<Entry> entries;
        if (!readEntries(fd, &entries)) {
            ++leftOut.unreadable;
            return unique();
        }
        std::vector<std::pair<uint64_t, uint64_t>> held;  // (name, content)
        held.reserve(entries.size());
        bool whole = true;
        // Kept from the folder's first reason, so that each folder is counted once.
        uint32_t* reason = nullptr;
        auto notWhole = [&](uint32_t* why) {
            whole = false;
            if (!reason && why)
                reason = why;
        };
        uint64_t size = 0;
        uint32_t items = 0;
        for (const Entry& entry : entries) {
            if (stopped)
                break;
            const QByteArray childPath = path + '/' + entry.name;
            if (isHiddenName(entry.name) && !options_.hiddenItemsCompared) {
                notWhole(&leftOut.hidden);
                continue;
            }
            ++items;
            // A package the content search compared as one item is known by its group like a file.
            if (const auto found = files_.constFind(childPath); found != files_.constEnd()) {
                held.push_back({nameNumber(entry.name), kFirstFileGroup + found->group});
                size += found->size;
                continue;
            }
            struct stat info {};
            bool statted = false;
            switch (typeOf(fd, entry, &info, &statted)) {
            case DT_DIR: {
                const uint64_t content = walkChild(fd, entry.name, childPath, self, index, &whole);
                held.push_back({nameNumber(entry.name), content});
                const WalkedFolder& child = folders[childIndex_];
                size += child.size;
                items += child.items;
                if (!child.whole)
                    whole = false;
                break;
            }
            case DT_REG:
                // Not in any group: whole only when empty, which the content search leaves out of its groups.
                if (!whole)
                    break;  // nothing more to learn here
                if (!statted)
                    statted = ::fstatat(fd, entry.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
                if (statted && S_ISREG(info.st_mode) && info.st_size == 0)
                    held.push_back({nameNumber(entry.name), kEmptyFile});
                else
                    notWhole(nullptr);  // content of its own, or it could not be read
                break;
            case DT_LNK:
                notWhole(&leftOut.links);
                break;
            case DT_UNKNOWN:
                notWhole(nullptr);
                break;
            default:
                notWhole(&leftOut.special);
                break;
            }
        }
        if (reason)
            ++*reason;
        WalkedFolder& folder = folders[index];
        folder.size = size;
        folder.items = items;
        folder.whole = whole && !stopped;
        folder.content = folder.whole ? contentNumber(&held) : unique();
        childIndex_ = index;
        return folder.content;
    }

    uint64_t walkChild(int parentFd, const QByteArray& name, const QByteArray& path, const struct stat& parent,
                       int parentIndex, bool* parentWhole)
    {
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0)
                ::close(fd);
            ++leftOut.unreadable;
            return notWalked(path, parentIndex, parentWhole);
        }
        if (info.st_dev != parent.st_dev) {
            ::close(fd);
            ++leftOut.otherVolumes;
            return notWalked(path, parentIndex, parentWhole);
        }
        if (!visited_.insert({info.st_dev, info.st_ino}).second) {
            // Reached again (a searched folder inside another): not a copy of itself.
            ::close(fd);
            return notWalked(path, parentIndex, parentWhole);
        }
        const uint64_t content = walkFolder(fd, path, info, parentIndex);
        ::close(fd);
        return content;
    }

    uint64_t notWalked(const QByteArray& path, int parentIndex, bool* parentWhole)
    {
        *parentWhole = false;
        childIndex_ = int(folders.size());
        folders.push_back({path, 0, 0, parentIndex});
        return folders.back().content = unique();
    }

    uint64_t nameNumber(const QByteArray& name)
    {
        if (options_.match == Match::ContentOnly)
            return 0;
        const auto [at, added] = names_.try_emplace(comparedName(name).toStdString(), names_.size());
        return at->second;
    }

    uint64_t contentNumber(std::vector<std::pair<uint64_t, uint64_t>>* held)
    {
        std::sort(held->begin(), held->end());
        std::vector<uint64_t> key;
        key.reserve(held->size() * 2);
        for (const auto& [name, content] : *held) {
            key.push_back(name);
            key.push_back(content);
        }
        const auto [at, added] = contents_.try_emplace(std::move(key), kFirstFolderContent + contents_.size());
        return at->second;
    }

    uint64_t unique() { return kFirstUnique + uniques_++; }

    const ContentGroups& files_;
    const Options& options_;
    absl::flat_hash_map<std::string, uint64_t> names_;
    absl::flat_hash_map<std::vector<uint64_t>, uint64_t> contents_;
    absl::flat_hash_set<std::pair<dev_t, ino_t>> visited_;
    uint64_t uniques_ = 0;
    int childIndex_ = -1;  // the folder the last walkFolder or notWalked recorded
};

bool beforeByPath(const CopyFolder& a, const CopyFolder& b)
{
    return a.path < b.path;
}

// A searched folder inside another searched one is walked once, with the outer one: where a volume's
// numbers do not last, its own numbers could not tell it is the same folder.
bool insideAnother(const QByteArray& root, const std::vector<QByteArray>& roots)
{
    return std::any_of(roots.begin(), roots.end(), [&](const QByteArray& other) {
        return other != root && (other == "/" || (root.startsWith(other) && root.at(other.size()) == '/'));
    });
}

}  // namespace

Result findFolderCopies(const std::vector<QByteArray>& roots, const ContentGroups& files, const Options& options)
{
    Walk walk(files, options);
    std::vector<QByteArray> walked;
    for (const QByteArray& root : roots)
        if (!insideAnother(root, roots) && std::find(walked.begin(), walked.end(), root) == walked.end())
            walked.push_back(root);
    for (const QByteArray& root : walked) {
        if (walk.stopped)
            break;
        walk.walkRoot(root);
    }
    Result result;
    result.leftOut = walk.leftOut;
    result.foldersWalked = uint32_t(walk.folders.size());
    result.stopped = walk.stopped;
    if (walk.stopped)
        return result;

    const std::vector<WalkedFolder>& folders = walk.folders;
    absl::flat_hash_map<uint64_t, std::vector<int>> byContent;
    for (int i = 0; i < int(folders.size()); ++i)
        if (folders[i].whole && folders[i].size > 0)
            byContent[folders[i].content].push_back(i);
    std::vector<bool> isCopy(folders.size(), false);
    for (const auto& [content, members] : byContent)
        if (members.size() > 1)
            for (int i : members)
                isCopy[i] = true;
    // A copy inside a folder that is itself a copy is not listed: no listed folder then holds another,
    // so that each group's last folder stays whatever is done with the others.
    const auto insideACopy = [&](int i) {
        for (int up = folders[i].parent; up >= 0; up = folders[up].parent)
            if (isCopy[up])
                return true;
        return false;
    };
    for (const auto& [content, members] : byContent) {
        if (members.size() < 2)
            continue;
        FolderGroup group;
        for (int i : members) {
            if (insideACopy(i))
                continue;
            const WalkedFolder& f = folders[i];
            group.folders.push_back({f.path, f.device, f.inode, f.size, f.items});
        }
        if (group.folders.size() < 2)
            continue;
        std::sort(group.folders.begin(), group.folders.end(), beforeByPath);
        result.groups.push_back(std::move(group));
    }
    std::sort(result.groups.begin(), result.groups.end(), [](const FolderGroup& a, const FolderGroup& b) {
        return beforeByPath(a.folders.front(), b.folders.front());
    });
    return result;
}

}  // namespace folder_copies
