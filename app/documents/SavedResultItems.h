#pragma once
#include "app/documents/SavedResultFile.h"
#include "platform/catalog.h"
#include "platform/aliasrecordpath.h"
#include "platform/fileref.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_set>

struct ArrayCStyle;
class QVSVSearchController;

// The found items of a saved result turned back into the engine's records, as a search would have
// left them: resolved again without any question to the user, checked against what they were when
// saved, and read again from the disk.
namespace saved_result {

// The identity of the file a reference names now; nullopt when it cannot be read.
std::optional<FileIdentity> identityOf(const pl::FSRef& ref);
// Whether the file now behind a resolved reference is the one that was saved: the same device and
// inode and, for a file, the same size and modification time.
bool isSameFile(const FileIdentity& saved, const pl::CatalogInfo& now);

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
    std::unordered_set<FileKey, FileKeyHash> flagged;  // the items saved with their flag set
};

// Turns the file's entries into a result list owned by engine's hand-over rules. processed counts every
// entry looked at. nullopt when stopped (whatever was built is freed); a null list when no item was found again.
std::optional<ConvertedItems> convertFileItems(const SavedResult& file, QVSVSearchController& engine,
                                               const std::atomic<bool>& stop, std::atomic<int>* processed);
// Frees a result list that nobody took over.
void releaseResultList(ArrayCStyle* list, QVSVSearchController& engine);

}  // namespace saved_result
