#include "app/documents/SavedResultItems.h"

#include "core/files/QVFileKinds.h"
#include "core/files/QVFilesUtilities.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalogpool.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

// The engine's count of live nodes, which every node it frees lowers.
extern std::atomic<int64_t> gLiveNodes;

namespace saved_result {

namespace {

constexpr quint32 kRestoreInfo = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoVolume | pl::kFSCatInfoNodeID
                                 | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoPermissions
                                 | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;

// Where an entry's item is now; found is false when it is not there any more (or is another one).
struct Located {
    pl::FSRef ref;
    pl::CatalogInfo catalog;
    bool found = false;
};

Located locate(const FoundItemEntry& entry)
{
    Located located;
    // By path only: a search of the disk for every item gone would last as long as the disk is large.
    const QString path = pl::aliasRecordPath(entry.alias);
    if (path.isEmpty())
        return located;
    int status = 0;
    located.ref = pl::makeFSRef(path, &status);
    if (status != pl::kNoErr || !located.ref.valid)
        return located;
    if (pl::getCatalogInfo(located.ref, kRestoreInfo, &located.catalog) != pl::kNoErr)
        return located;
    located.found = !entry.identity || isSameFile(*entry.identity, located.catalog);
    return located;
}

// One entry back to an engine record; false when its item could not be made.
bool itemForEntry(const FoundItemEntry& entry, const Located& located, QVSVSearchController& engine,
                  SearchItemInfo* item)
{
    if (!located.found)
        return false;
    const pl::FSRef& ref = located.ref;
    const pl::CatalogInfo& catalog = located.catalog;
    item->ref = ref;
    if (!engine.setCurrVariables(item, catalog, entry.sorvaneLabel))
        return false;
    item->originalName = QFileInfo(ref.path()).fileName();
    if (item->isDirectory) {
        // A folder's size is measured again: its content may have changed.
        qint64 found = 0;
        const ItemSizeInfo sizes = QVFilesUtilities::sharedControl().iterateFolderForSize(ref, &found);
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

}  // namespace

std::optional<FileIdentity> identityOf(const pl::FSRef& ref)
{
    pl::CatalogInfo catalog;
    if (!ref.valid
        || pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoVolume | pl::kFSCatInfoNodeID
                                       | pl::kFSCatInfoContentMod | pl::kFSCatInfoDataSizes,
                              &catalog)
               != pl::kNoErr)
        return std::nullopt;
    return FileIdentity{quint64(catalog.volume), quint64(catalog.nodeID), catalog.dataLogicalSize,
                        catalog.contentModDate.seconds, catalog.contentModDate.nanoseconds, catalog.isDirectory()};
}

bool isSameFile(const FileIdentity& saved, const pl::CatalogInfo& now)
{
    if (saved.device != quint64(now.volume) || saved.inode != quint64(now.nodeID))
        return false;
    if (now.isDirectory())
        return true;  // a folder's content may change; it is still the same folder
    return saved.size == now.dataLogicalSize && saved.modSeconds == now.contentModDate.seconds
           && saved.modNanoseconds == now.contentModDate.nanoseconds;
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

std::optional<ConvertedItems> convertFileItems(const SavedResult& file, QVSVSearchController& engine,
                                               const std::atomic<bool>& stop, std::atomic<int>* processed)
{
    ConvertedItems converted;
    converted.notFound = uint32_t(file.rejectedEntries);
    const bool sameSearch = file.window.isSameSearch;
    std::vector<TreeToCheck*> grouped;  // duplicates, group by group as they come
    // Ungrouped items (and every item of a unique search) ordered by name; a later item of a group
    // already there follows the first one instead.
    std::multimap<QString, TreeToCheck*> byName;
    std::unordered_map<uint32_t, TreeToCheck*> firstOfGroup;
    std::unordered_map<uint32_t, GroupCounter*> counters;
    std::unordered_map<uint32_t, uint64_t> members;
    bool stopped = false;

    auto freeAll = [&] {
        for (TreeToCheck* node : grouped) {
            node->groupCount = nullptr;
            engine.releaseSingleNode(node);
        }
        for (auto& [name, node] : byName)
            engine.releaseSingleNode(node);
        for (auto& [group, counter] : counters)
            delete counter;
    };

    // Finding the items again is a few system calls each, shared out a block at a time; the records are
    // then made in the file's order on this thread.
    constexpr std::size_t kBlock = 2048;
    pl::CatalogReadPool pool;
    std::vector<Located> block;
    std::size_t blockStart = 0;
    for (std::size_t index = 0; index < file.items.size(); ++index) {
        const FoundItemEntry& entry = file.items[index];
        if (processed)
            processed->fetch_add(1, std::memory_order_relaxed);
        if (stop.load()) {
            stopped = true;
            break;
        }
        if (index == blockStart + block.size()) {
            blockStart = index;
            block.assign(std::min(kBlock, file.items.size() - index), Located());
            struct Context {
                const std::vector<FoundItemEntry>* items;
                std::size_t start;
                std::vector<Located>* block;
            } context{&file.items, blockStart, &block};
            pool.forEach(block.size(), [](void* data, std::size_t i) {
                auto& c = *static_cast<Context*>(data);
                const FoundItemEntry& e = (*c.items)[c.start + i];
                // An item taken off the list before the save is not brought back.
                if (e.groupCount >= 0)
                    (*c.block)[i] = locate(e);
            }, &context);
        }
        if (entry.groupCount < 0)
            continue;
        SearchItemInfo item;
        if (!itemForEntry(entry, block[index - blockStart], engine, &item)) {
            engine.releaseUnusedMemoryItem(&item);
            ++converted.notFound;
            continue;
        }
        auto* node = new TreeToCheck;
        gLiveNodes.fetch_add(1);
        node->info = std::move(item);
        node->groupId = uint32_t(entry.groupCount);
        if (entry.userFlag)
            converted.flagged.insert({quint64(node->info.ref.device), quint64(node->info.ref.inode)});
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
    if (stopped) {
        freeAll();
        return std::nullopt;
    }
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
