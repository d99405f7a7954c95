// The result of a search for folders that are copies: the content search's list of files gives way to
// one node a folder, grouped as the folders are.
#include "engine/folders/FolderCopies.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/paths.h"

#include <QDir>

extern std::atomic<int64_t> gLiveNodes;

namespace {

constexpr quint32 kFolderFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoCreateDate
                                  | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                  | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes;

QVariantMap reportOf(const folder_copies::LeftOut& leftOut)
{
    return {{QStringLiteral("links"), leftOut.links},
            {QStringLiteral("special"), leftOut.special},
            {QStringLiteral("hidden"), leftOut.hidden},
            {QStringLiteral("unreadable"), leftOut.unreadable},
            {QStringLiteral("otherVolumes"), leftOut.otherVolumes}};
}

}  // namespace

// Empties the list of files while indexing the grouped ones by path, has findFolderCopies walk the
// searched locations against that index, then refills the list with one node per folder. Call it
// once the content search has finished and only when folderCopiesMatch holds a value, since it is
// dereferenced unchecked.
void QVSVSearchController::replaceFilesByFolderCopies()
{
    folder_copies::ContentGroups files;
    while (ArrayCStyle* cell = cStyleArray) {
        cStyleArray = cell->next;
        TreeToCheck* node = cell->node;
        delete cell;
        // A file with group 0 has no counterpart, so it stays out of the index. The walk then
        // finds it in no group and, unless it is empty, rules out its folder and the folders
        // above.
        if (node->groupId != 0)
            files.insert(node->info.ref.nativePath.toByteArray(),
                         {node->groupId, node->info.dataSize + node->info.resSize(), node->info.ref.inode,
                          node->info.changeTime});
        // Has to come before the release, as it still needs the node.
        leaveGroupCount(*node);
        releaseSingleNode(node);
    }
    // The files are gone, so counting restarts and the first folder group gets number 1.
    itemsFoundCount = 0;
    currGroupCount = 0;

    std::vector<QByteArray> roots;
    for (const auto& [stored, ref] : walkedLocations)
        roots.push_back(ref.nativePath.toByteArray());
    folder_copies::Options options;
    options.match = *folderCopiesMatch;
    options.hiddenItemsCompared = criteria.isInvisible;
    options.stopped = [this] { return searchIsStopped(); };
    const folder_copies::Result found = folder_copies::findFolderCopies(roots, files, options);
    folderCopiesReport = reportOf(found.leftOut);
    // Stopped during the walk: the list stays empty, and the report covers just the folders
    // reached.
    if (found.stopped)
        return;

    for (const folder_copies::FolderGroup& group : found.groups) {
        // Each folder is looked at once more, whole, against the files compared: one that changed since is
        // left out, and so is a group left with a single folder.
        std::vector<std::pair<const folder_copies::CopyFolder*, QByteArray>> kept;
        for (const folder_copies::CopyFolder& folder : group.folders)
            if (const std::optional<QByteArray> digest = folder_copies::heldDigest(folder.path, &files))
                kept.emplace_back(&folder, *digest);
        if (kept.size() < 2 || searchIsStopped())
            continue;
        const uint32_t groupId = ++currGroupCount;
        auto* counter = new (std::nothrow) GroupCounter{0};
        for (const auto& [folder, digest] : kept) {
            pl::CatalogInfo catalog;
            // The folder may have vanished or been replaced since its digest was taken.
            if (pl::getCatalogInfo(folder->path, kFolderFields, &catalog) != pl::kNoErr || !catalog.isDirectory())
                continue;
            auto* node = new (std::nothrow) TreeToCheck;
            if (!node)
                continue;
            gLiveNodes.fetch_add(1);
            node->info.ref.nativePath = pl::NativePath(QByteArrayView(folder->path));
            node->info.ref.device = catalog.volume;
            node->info.ref.inode = catalog.nodeID;
            node->info.ref.valid = true;
            setCurrVariables(&node->info, catalog, walkedLocations.size() == 1 ? -1 : 0);
            // For "/a/b" the last slash is at 2, so mid(3) gives "b".
            node->info.originalName = pl::decodeNativePath(folder->path.mid(folder->path.lastIndexOf('/') + 1));
            node->info.dataSize = folder->size;
            // Clamped because the count is signed: 3000000000 items are stored as 2147483647
            // instead of turning negative.
            node->info.setPackagesitemsCount(int32_t(std::min<uint32_t>(folder->items, INT32_MAX)));
            node->info.setHeldDigest(digest);
            node->groupId = groupId;
            // Read before members is incremented, so just the first node of a group gets 1: three
            // folders get 1, 0, 0.
            node->grouped = counter && counter->members == 0 ? 1 : 0;
            if (counter) {
                ++counter->members;
                node->groupCount = counter;
            }
            ++itemsFoundCount;
            // Cells are put in front, so the list runs backwards: folders A and B of a group end
            // up as B, A.
            auto* cell = new (std::nothrow) ArrayCStyle{node, cStyleArray};
            if (!cell) {
                leaveGroupCount(*node);
                releaseSingleNode(node);
                continue;
            }
            cStyleArray = cell;
        }
        if (counter && counter->members == 0)
            delete counter;
    }
}
