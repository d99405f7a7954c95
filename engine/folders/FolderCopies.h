#pragma once
#include <QByteArray>
#include <QHash>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// Folders whose whole content is the same as another folder's, found from a content search's groups of
// files: each folder is known by what it holds, bottom up (every file by its content group, every
// subfolder by what it holds in turn, with or without the names), and folders known by the same
// holdings are copies. A folder holding anything the content search did not compare (a link, a special
// file, a hidden item the search leaves out, an item that cannot be read, a file of unique content, a
// mount of another volume) is never a copy, nor is any folder that holds it: moving it would move what
// was never compared.
namespace folder_copies {

enum class Match {
    NamesAndContent,  // the same names and the same bytes at every depth
    ContentOnly,      // the same bytes at every depth, whatever the names
};

// A file of the content search's result: its group of same content, its size.
struct FileContent {
    uint32_t group = 0;  // from 1
    uint64_t size = 0;
    ino_t inode = 0;         // 0: not known
    int64_t changeTime = 0;  // UTC nanoseconds; 0: not known
};
// The content search's files by their native paths.
using ContentGroups = QHash<QByteArray, FileContent>;

struct Options {
    Match match = Match::NamesAndContent;
    bool hiddenItemsCompared = false;  // the content search took hidden items
    std::function<bool()> stopped;     // asked once a folder; may be empty
};

struct CopyFolder {
    QByteArray path;  // native bytes
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;   // bytes of the files at every depth
    uint32_t items = 0;  // files and folders at every depth, the folder itself left out
};

struct FolderGroup {
    std::vector<CopyFolder> folders;  // in path order
};

// Why folders were not compared whole; each folder is counted once, for what it holds itself.
struct LeftOut {
    uint32_t links = 0;          // folders holding a symbolic link
    uint32_t special = 0;        // holding a device, pipe or socket
    uint32_t hidden = 0;         // holding a hidden item the search leaves out
    uint32_t unreadable = 0;     // folders that could not be listed
    uint32_t otherVolumes = 0;   // mounts of another volume below a searched folder
};

struct Result {
    std::vector<FolderGroup> groups;  // topmost copies only, by their first paths
    LeftOut leftOut;
    uint32_t foldersWalked = 0;
    bool stopped = false;
};

// Walks the folders (native paths) and groups the copies among them and below them. Folders that hold
// no data (empty folders, or only empty files and folders) are not copies of their own, but count as
// part of the folder that holds them. Only the topmost copies are listed: a copy inside a folder that is
// itself a copy is not, and a group left with fewer than two folders so is left out. No listed folder
// holds another.
Result findFolderCopies(const std::vector<QByteArray>& roots, const ContentGroups& files, const Options& options);

// What a folder holds at every depth, as one value: every item's name, kind, inode, size and change
// time, and the folders' own. Any item added, removed, renamed or changed in it gives another value. With
// `compared`, a file of it must be the very file the content search compared (its inode and change time),
// or there is no value. nullopt too when a part of it cannot be read, or once stop is set.
std::optional<QByteArray> heldDigest(const QByteArray& folder, const ContentGroups* compared = nullptr,
                                     const std::atomic<bool>* stop = nullptr);

}  // namespace folder_copies
