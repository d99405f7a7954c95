#pragma once
#include "app/documents/SavedResultFile.h"
#include "platform/catalog.h"
#include "platform/aliasrecordpath.h"
#include "platform/fileref.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ArrayCStyle;
struct TreeToCheck;
namespace pl {
class CatalogReadPool;
class MountTable;
}
class QVSVSearchController;

// The found items of a saved result turned back into the engine's records, as a search would have
// left them: resolved again without any question to the user, checked against what they were when
// saved, and read again from the disk.
namespace saved_result {

// The identity of the file a reference names now; nullopt when it cannot be read.
std::optional<FileIdentity> identityOf(const pl::FSRef& ref);
// Whether the item now at a place is the one that was saved: the same device and inode and, when the
// alias record knows it, the same creation date (a freed inode is soon another item's), else the same
// kind. Its size and dates may have changed: an edited file is still the file.
bool isSameFile(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now);
// The same for the item at the saved path, whatever its device number now (a disk plugged into another
// slot); where the volume's inode numbers do not last (inodesLast false: sticks, cards, shares), its inode
// tells nothing either and is not compared.
bool isSameFileAt(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now,
                  bool inodesLast);
// Whether an item found by the saved inode elsewhere than at the saved path is the one that was
// saved: isSameFile and, for a file, the same size and modification time.
bool isSameMovedFile(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now);

struct FileKey {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};
struct FileKeyHash {
    size_t operator()(const FileKey& key) const noexcept { return std::hash<quint64>()(key.device * 1000003u ^ key.inode); }
};

struct ConvertedItems {
    ArrayCStyle* list = nullptr;  // the head of the result list; the engine's nodes
    uint64_t count = 0;           // nodes in the list
    uint32_t notFound = 0;        // entries of the file whose item could not be had again
    uint32_t groups = 0;          // duplicate groups among the nodes
    // Folders found as copies that came back as no one's copy: changed inside since the search, or saved
    // without a sound record of what they held.
    uint32_t foldersNotHeldAsFound = 0;
    std::unordered_set<FileKey, FileKeyHash> flagged;  // the items saved with their flag set
};

// Turns a document's entries into engine records as they are read, keeping only the items found again:
// memory grows with what is kept, not with the document. An item is looked up at its path, then (moved
// or renamed) by its inode near its old place where the volume keeps its inode numbers; only a regular
// file or a folder at an absolute, clean path is taken, each item once. A group of a search that
// compared sizes keeps the members of its size; any group falls apart below two. An entry without a
// saved identity, or whose item's size or modification time is no longer the saved one (nor, at its
// saved place, its change time), comes back outside any group. A folder is measured again (the walk ends at stop).
// A folder found as a copy is looked at whole: it keeps its group only while it holds what the document
// says it held when found, and that record goes with it to the jobs, which look again before they move it.
// One saved without a sound record (damaged, or from a document that did not keep it: a plain folder in a
// group of a search that compared the bytes, which only a search for folders makes) comes back outside
// any group, as a file without a saved identity does.
class SavedItemsConverter {
public:
    SavedItemsConverter(QVSVSearchController& engine, const std::atomic<bool>& stop, std::atomic<int>* processed);
    ~SavedItemsConverter();  // frees what finish did not hand over
    SavedItemsConverter(const SavedItemsConverter&) = delete;
    SavedItemsConverter& operator=(const SavedItemsConverter&) = delete;

    // One entry of the document, in file order; false once stopped.
    bool add(FoundItemEntry&& entry);
    // After the last entry: the result list (a null list when nothing was found again); nullopt when
    // stopped. rejected: the document's entries of the wrong form, counted as not found.
    // sizeCompared: the search compared sizes or contents; contentCompared: it compared the bytes.
    std::optional<ConvertedItems> finish(bool sameSearch, bool sizeCompared, bool contentCompared, int rejected);

private:
    struct Kept;
    struct Pending;
    void convertPending();
    // moved: found by its inode away from its saved path.
    void keep(const FoundItemEntry& entry, const pl::FSRef& ref, const pl::CatalogInfo& catalog, bool moved);
    // Whether the folder at ref holds what the entry's record says it held when found.
    bool heldAsFound(const FoundItemEntry& entry, const pl::FSRef& ref);
    void freeKept();

    QVSVSearchController& engine_;
    const std::atomic<bool>& stop_;
    std::atomic<int>* processed_;
    std::vector<Pending> pending_;
    std::vector<Kept> kept_;
    std::unordered_map<FileKey, std::vector<pl::FSRef>, FileKeyHash> keptRefs_;
    uint32_t notFound_ = 0;
    uint32_t foldersNotHeldAsFound_ = 0;
    bool stopped_ = false;
    std::unique_ptr<pl::CatalogReadPool> pool_;
    std::unique_ptr<pl::MountTable> mounts_;
};

// Frees a result list that nobody took over.
void releaseResultList(ArrayCStyle* list, QVSVSearchController& engine);

}  // namespace saved_result
