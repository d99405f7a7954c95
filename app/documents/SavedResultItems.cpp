#include "app/documents/SavedResultItems.h"

#include "core/files/QVFileKinds.h"
#include "core/files/QVFilesUtilities.h"
#include "core/files/StoppableFolderSize.h"
#include "engine/folders/FolderCopies.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalogpool.h"
#include "platform/moveditems.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

// The engine's count of live nodes, which every node it frees lowers.
extern std::atomic<int64_t> gLiveNodes;

namespace saved_result {

namespace {

constexpr quint32 kRestoreInfo = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoVolume | pl::kFSCatInfoNodeID
                                 | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoPermissions
                                 | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;

bool birthKnown(const pl::AliasRecordFields& record)
{
    return record.birthSeconds != 0 || record.birthNanoseconds != 0;
}

bool sameBirth(const pl::AliasRecordFields& record, const pl::CatalogInfo& now)
{
    return record.birthSeconds == now.createDate.seconds && record.birthNanoseconds == now.createDate.nanoseconds;
}

bool sameContentDate(const FileIdentity& saved, const pl::CatalogInfo& now)
{
    return saved.size == now.dataLogicalSize && saved.modSeconds == now.contentModDate.seconds
           && saved.modNanoseconds == now.contentModDate.nanoseconds;
}

// What tells the item at a place from another one given its inode number or its place: the kind (a
// folder is never the file that was saved, nor a file the folder, as an inode number freed by one is
// soon the other's), and the creation date where the volume keeps one. An edited file is still the
// file; a document that did not save the kind leaves the size and modification time to tell when no
// creation date does.
bool isSameItemOfAPlace(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now)
{
    if (saved.kindKnown && saved.isDirectory != now.isDirectory())
        return false;
    if (birthKnown(record))
        return sameBirth(record, now);
    return saved.kindKnown || sameContentDate(saved, now);
}

// Where an entry's item is now; found is false when it is not there any more (or is another one).
struct Located {
    pl::FSRef ref;
    pl::CatalogInfo catalog;
    bool found = false;
    bool moved = false;  // found by its inode elsewhere than at its saved path
};

// A path of a document is taken only as the save wrote it: absolute and clean. A relative one would be
// read against whatever folder the program runs in.
bool isSoundPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path;
}

bool readCatalog(const pl::FSRef& ref, pl::CatalogInfo* catalog)
{
    return ref.valid && pl::getCatalogInfo(ref, kRestoreInfo, catalog) == pl::kNoErr;
}

// Whether the item of a saved entry may be looked up by its inode: only where the volume keeps its
// numbers. Sticks, cards and shares give theirs out anew at each mount, to whatever item comes first.
bool inodesLastFor(const QString& path, const pl::MountTable& mounts)
{
    return pl::inodeNumbersLastOnFileSystemType(mounts.fileSystemTypeForNativePath(path));
}

Located locate(const FoundItemEntry& entry, const pl::MountTable& mounts)
{
    Located located;
    const pl::AliasRecordFields record = pl::aliasRecordFields(entry.alias);
    if (!record.ok || !isSoundPath(record.path))
        return located;
    const bool inodesLast = inodesLastFor(record.path, mounts);
    int status = 0;
    located.ref = pl::makeFSRef(record.path, &status);
    if (status == pl::kNoErr && readCatalog(located.ref, &located.catalog))
        located.found = !entry.identity || isSameFileAt(*entry.identity, record, located.catalog, inodesLast);
    if (!located.found && entry.identity && inodesLast) {
        // Moved or renamed: its inode near its old place, agreeing with what was saved of it.
        const FileIdentity& saved = *entry.identity;
        pl::FSRef lost;
        lost.setPath(record.path);
        lost.device = dev_t(saved.device);
        lost.inode = ino_t(saved.inode);
        lost.valid = true;
        pl::CatalogInfo seen;
        auto isTheItem = [&](const pl::FSRef& candidate) {
            return readCatalog(candidate, &seen) && isSameMovedFile(saved, record, seen);
        };
        // The neighbourhood walk looks through the old folder first, within its budget and remembering
        // what it saw: many items gone from one large folder cost one look, not one each.
        const pl::FSRef moved = pl::findMovedOnVolume(lost, isTheItem);
        if (moved.valid && readCatalog(moved, &located.catalog) && isSoundPath(moved.path())
            && isSameMovedFile(saved, record, located.catalog)) {
            located.ref = moved;
            located.found = true;
            located.moved = true;
        }
    }
    // Only what a search finds: a regular file or a folder, never a device, a FIFO or a socket, nor
    // anything of a pseudo file system (/proc, /sys), which no search walks.
    if (located.found && !located.catalog.isRegularFile()
        && !(located.catalog.isDirectory() && !located.catalog.isSymbolicLink()))
        located.found = false;
    if (located.found && pl::isPseudoFileSystemType(mounts.fileSystemTypeForNativePath(located.ref.path())))
        located.found = false;
    return located;
}

// One entry back to an engine record; false when its item could not be made.
bool itemForEntry(const FoundItemEntry& entry, const Located& located, QVSVSearchController& engine,
                  const std::atomic<bool>& stop, SearchItemInfo* item)
{
    const pl::FSRef& ref = located.ref;
    const pl::CatalogInfo& catalog = located.catalog;
    item->ref = ref;
    if (!engine.setCurrVariables(item, catalog, entry.sorvaneLabel))
        return false;
    item->originalName = QFileInfo(ref.path()).fileName();
    if (item->isDirectory) {
        // A folder's size is measured again: its content may have changed.
        qint64 found = 0;
        const ItemSizeInfo sizes = folderSizeUntilStopped(ref, &found, stop);
        item->dataSize = sizes.dataForkSize;
        item->setResSize(sizes.resourceForkSize);
        item->setPackagesitemsCount(int32_t(std::min<qint64>(found, INT32_MAX)));
    }
    item->isMail = entry.isMailItem ? 1 : 0;
    if (entry.isMailItem || entry.isApertureItem || entry.isPhotoItem) {
        auto* library = new AppSuppInfo;
        library->isAperture = entry.isApertureItem ? 1 : 0;
        // A Mail message comes back without its record: the saved handle named one of the saving run.
        if (!entry.isMailItem)
            library->info = entry.trackID;
        item->setAppSuppInfo(library);
    } else if (entry.isSyncSong) {
        // The file's own tags, as the search read them; a file without any keeps a cleared record.
        const QVSVSongTagController* tags = QVSVSongTagController::sharedControl();
        const bool isMp3 = QVFileKinds().isMP3File(catalog.finderInfo.fileType,
                                                                 QFileInfo(item->originalName).suffix());
        SongInfo* song = tags->songTagsFromFSRef(ref, false, isMp3);
        if (!song) {
            song = new SongInfo;
            tags->initializeSongInfo(song);
        }
        song->isiTunesTrackID = entry.isiTunesItem ? 1 : 0;
        song->isSyncSong = 1;
        song->trackID = entry.trackID;
        item->setSongInfo(song);
    }
    return true;
}

// Whether the item's content may have changed since the save: its size or its modification time is
// not the saved one, or, at its saved place, its change time (a write that put the modification time
// back moves it; so does a move, which is why a moved item is judged by the other two). The folder's
// own size and times are what the save recorded for it too.
bool changedSinceSave(const FileIdentity& saved, const pl::CatalogInfo& now, bool moved)
{
    if (saved.size != now.dataLogicalSize || saved.modSeconds != now.contentModDate.seconds
        || saved.modNanoseconds != now.contentModDate.nanoseconds)
        return true;
    return saved.changeKnown && !moved
           && (saved.changeSeconds != now.attributeModDate.seconds
               || saved.changeNanoseconds != now.attributeModDate.nanoseconds);
}

// Entries are looked up a block at a time, shared out over the pool's threads.
constexpr std::size_t kBlock = 2048;

}  // namespace

std::optional<FileIdentity> identityOf(const pl::FSRef& ref)
{
    pl::CatalogInfo catalog;
    if (!ref.valid
        || pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoVolume | pl::kFSCatInfoNodeID
                                       | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoDataSizes,
                              &catalog)
               != pl::kNoErr)
        return std::nullopt;
    return FileIdentity{quint64(catalog.volume),
                        quint64(catalog.nodeID),
                        catalog.dataLogicalSize,
                        catalog.contentModDate.seconds,
                        catalog.contentModDate.nanoseconds,
                        catalog.isDirectory(),
                        true,
                        catalog.attributeModDate.seconds,
                        catalog.attributeModDate.nanoseconds,
                        true};
}

bool isSameFile(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now)
{
    return saved.device == quint64(now.volume) && saved.inode == quint64(now.nodeID)
           && isSameItemOfAPlace(saved, record, now);
}

bool isSameFileAt(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now,
                  bool inodesLast)
{
    // A stick plugged in again has another device number and new inode numbers: there its place, its
    // kind and, where the volume keeps one, its creation date tell the item. A disk plugged into another
    // slot keeps its numbers under another device number: at its own place the number still tells.
    return (!inodesLast || saved.inode == quint64(now.nodeID)) && isSameItemOfAPlace(saved, record, now);
}

bool isSameMovedFile(const FileIdentity& saved, const pl::AliasRecordFields& record, const pl::CatalogInfo& now)
{
    if (!isSameFile(saved, record, now))
        return false;
    // A rename moves the change time, so only the size and the modification time can agree; a
    // folder's own follow what it holds.
    return (saved.kindKnown && saved.isDirectory && now.isDirectory()) || sameContentDate(saved, now);
}

void releaseResultList(ArrayCStyle* list, QVSVSearchController& engine)
{
    std::unordered_set<GroupCounter*> counters;
    while (list) {
        ArrayCStyle* next = list->next;
        if (list->node) {
            if (list->node->groupCount)
                counters.insert(list->node->groupCount);
            list->node->groupCount = nullptr;
            engine.releaseSingleNode(list->node);
        }
        delete list;
        list = next;
    }
    for (GroupCounter* counter : counters)
        delete counter;
}

// ---- the converter ----

struct SavedItemsConverter::Kept {
    TreeToCheck* node = nullptr;
    bool flagged = false;
    // A plain folder in a group, saved without any record of what it held: a copy only if the search
    // did not compare the bytes (which the document says after its items).
    bool folderWithoutRecord = false;
};

struct SavedItemsConverter::Pending {
    FoundItemEntry entry;
    Located located;
};

SavedItemsConverter::SavedItemsConverter(QVSVSearchController& engine, const std::atomic<bool>& stop,
                                         std::atomic<int>* processed)
    : engine_(engine), stop_(stop), processed_(processed)
{
    pending_.reserve(kBlock);
}

SavedItemsConverter::~SavedItemsConverter()
{
    freeKept();
}

void SavedItemsConverter::freeKept()
{
    for (Kept& kept : kept_) {
        kept.node->groupCount = nullptr;
        engine_.releaseSingleNode(kept.node);
    }
    kept_.clear();
    keptRefs_.clear();
}

bool SavedItemsConverter::add(FoundItemEntry&& entry)
{
    if (stopped_ || stop_.load()) {
        stopped_ = true;
        return false;
    }
    if (processed_)
        processed_->fetch_add(1, std::memory_order_relaxed);
    // An item taken off the list before the save is not brought back.
    if (entry.groupCount < 0)
        return true;
    pending_.push_back(Pending{std::move(entry), {}});
    if (pending_.size() == kBlock)
        convertPending();
    return !stopped_;
}

void SavedItemsConverter::convertPending()
{
    if (pending_.empty())
        return;
    if (!pool_)
        pool_ = std::make_unique<pl::CatalogReadPool>();
    if (!mounts_)
        mounts_ = std::make_unique<pl::MountTable>(pl::currentMountTable());
    struct Context {
        std::vector<Pending>* pending;
        const std::atomic<bool>* stop;
        const pl::MountTable* mounts;
    } context{&pending_, &stop_, mounts_.get()};
    pool_->forEach(pending_.size(), [](void* data, std::size_t i) {
        auto& c = *static_cast<Context*>(data);
        if (!c.stop->load())
            (*c.pending)[i].located = locate((*c.pending)[i].entry, *c.mounts);
    }, &context);
    for (Pending& pending : pending_) {
        if (stop_.load()) {
            stopped_ = true;
            break;
        }
        if (!pending.located.found) {
            ++notFound_;
            continue;
        }
        keep(pending.entry, pending.located.ref, pending.located.catalog, pending.located.moved);
    }
    pending_.clear();
}

void SavedItemsConverter::keep(const FoundItemEntry& entry, const pl::FSRef& ref, const pl::CatalogInfo& catalog,
                               bool moved)
{
    // The same item named twice is one item: two places of one entry are never two copies.
    std::vector<pl::FSRef>& sameInode = keptRefs_[{quint64(ref.device), quint64(ref.inode)}];
    for (const pl::FSRef& other : sameInode) {
        if (catalog.isDirectory() || pl::sameDirectoryEntry(other, ref)) {
            ++notFound_;
            return;
        }
    }
    SearchItemInfo item;
    if (!itemForEntry(entry, Located{ref, catalog, true, moved}, engine_, stop_, &item)) {
        engine_.releaseUnusedMemoryItem(&item);
        ++notFound_;
        return;
    }
    sameInode.push_back(ref);
    auto* node = new TreeToCheck;
    gLiveNodes.fetch_add(1);
    node->info = std::move(item);
    // Without a saved identity nothing tells that the file at the path is the one that was saved, and
    // an item written since (another size, modification or change time) may hold other bytes than its
    // group: it comes back, but as no one's copy.
    node->groupId =
        entry.identity && !changedSinceSave(*entry.identity, catalog, moved) ? uint32_t(entry.groupCount) : 0;
    bool folderWithoutRecord = false;
    if (entry.groupCount > 0 && node->info.isDirectory) {
        if (!entry.heldContent.isEmpty() || entry.heldContentDamaged) {
            if (node->groupId != 0 && heldAsFound(entry, ref)) {
                // The jobs look at it whole again, against the same record, before they move it.
                node->info.setHeldDigest(entry.heldContent);
            } else {
                node->groupId = 0;
                ++foldersNotHeldAsFound_;
            }
        } else {
            folderWithoutRecord = !node->info.isPackage;
        }
    }
    kept_.push_back(Kept{node, entry.userFlag, folderWithoutRecord});
}

bool SavedItemsConverter::heldAsFound(const FoundItemEntry& entry, const pl::FSRef& ref)
{
    if (entry.heldContentDamaged || entry.heldContent.size() != kHeldContentLength)
        return false;
    const std::optional<QByteArray> now = folder_copies::heldDigest(ref.nativePath.toByteArray(), nullptr, &stop_);
    return now && *now == entry.heldContent;
}

std::optional<ConvertedItems> SavedItemsConverter::finish(bool sameSearch, bool sizeCompared, bool contentCompared,
                                                          int rejected)
{
    if (!stopped_)
        convertPending();
    if (stopped_ || stop_.load()) {
        stopped_ = true;
        freeKept();
        return std::nullopt;
    }
    ConvertedItems converted;
    converted.notFound = notFound_ + uint32_t(std::max(0, rejected));
    for (Kept& kept : kept_) {
        if (kept.flagged)
            converted.flagged.insert({quint64(kept.node->info.ref.device), quint64(kept.node->info.ref.inode)});
        if (kept.folderWithoutRecord && contentCompared) {
            kept.node->groupId = 0;
            ++foldersNotHeldAsFound_;
        }
    }
    converted.foldersNotHeldAsFound = foldersNotHeldAsFound_;

    if (sameSearch && sizeCompared) {
        // A group keeps the members of its size (the size most of them have, the first one's on a tie):
        // a copy is never of another size.
        struct SizeKey {
            bool folder;
            quint64 data;
            quint64 resource;
            bool operator<(const SizeKey& o) const
            {
                return std::tie(folder, data, resource) < std::tie(o.folder, o.data, o.resource);
            }
        };
        auto keyOf = [](const TreeToCheck* node) {
            return SizeKey{node->info.isDirectory != 0, node->info.dataSize, quint64(node->info.resSize())};
        };
        std::unordered_map<uint32_t, std::map<SizeKey, std::pair<uint64_t, std::size_t>>> sizes;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const TreeToCheck* node = kept_[i].node;
            if (node->groupId == 0)
                continue;
            auto& count = sizes[node->groupId].try_emplace(keyOf(node), 0, i).first->second;
            ++count.first;
        }
        std::unordered_map<uint32_t, SizeKey> groupSize;
        for (const auto& [group, bySize] : sizes) {
            const auto best = std::max_element(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
                return a.second.first < b.second.first
                       || (a.second.first == b.second.first && a.second.second > b.second.second);
            });
            groupSize.emplace(group, best->first);
        }
        for (Kept& kept : kept_) {
            TreeToCheck* node = kept.node;
            if (node->groupId == 0)
                continue;
            const SizeKey key = keyOf(node);
            const SizeKey& size = groupSize.at(node->groupId);
            if (key < size || size < key)
                node->groupId = 0;
        }
    }
    if (sameSearch) {
        // A group left with fewer than two is no group.
        std::unordered_map<uint32_t, uint64_t> members;
        for (const Kept& kept : kept_) {
            if (kept.node->groupId != 0)
                ++members[kept.node->groupId];
        }
        for (Kept& kept : kept_) {
            if (kept.node->groupId != 0 && members[kept.node->groupId] < 2)
                kept.node->groupId = 0;
        }
    }

    std::vector<TreeToCheck*> grouped;  // duplicates, group by group as they come
    // Ungrouped items (and every item of a unique search) ordered by name; a later item of a group
    // already there follows the first one instead.
    std::multimap<QString, TreeToCheck*> byName;
    std::unordered_map<uint32_t, TreeToCheck*> firstOfGroup;
    std::unordered_map<uint32_t, GroupCounter*> counters;
    std::unordered_map<uint32_t, uint64_t> members;
    for (Kept& kept : kept_) {
        TreeToCheck* node = kept.node;
        if (node->groupId != 0 && sameSearch) {
            GroupCounter*& counter = counters[node->groupId];
            if (!counter)
                counter = new GroupCounter;
            node->groupCount = counter;
            ++members[node->groupId];
            grouped.push_back(node);
            continue;
        }
        if (node->groupId != 0) {
            auto first = firstOfGroup.find(node->groupId);
            if (first != firstOfGroup.end()) {
                first->second->grouped = 1;
                grouped.push_back(node);
                continue;
            }
            firstOfGroup.emplace(node->groupId, node);
        }
        byName.emplace(QString(node->info.originalName.get()).toCaseFolded(), node);
    }
    kept_.clear();
    keptRefs_.clear();
    // A group's counter holds the members that came back, whatever the file said: the last member to
    // leave frees it.
    for (auto& [group, counter] : counters)
        counter->members = members[group];
    converted.groups = uint32_t(counters.size());

    ArrayCStyle* head = nullptr;
    auto push = [&](TreeToCheck* node) {
        head = new ArrayCStyle{node, head};
        ++converted.count;
    };
    for (auto it = byName.rbegin(); it != byName.rend(); ++it)
        push(it->second);
    for (auto it = grouped.rbegin(); it != grouped.rend(); ++it)
        push(*it);
    converted.list = head;
    return converted;
}

}  // namespace saved_result
