// The result list, its hand-over, the release of the engine's records, and the two small trees beside
// the duplicate tree (folders of the nested-empty-folders search, library-owned files).
#include "engine/search/QVSVSearchController.h"

#include "engine/compare/QVCrc32.h"
#include "engine/search/ItemNameInPath.h"
#include "platform/fileref.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <vector>

extern std::atomic<int64_t> gLiveNodes;
extern std::atomic<int64_t> gLiveQueueCells;

void QVSVSearchController::processFoundItem(TreeToCheck* node)
{
    if (!node)
        return;
    // A name dropped while the node sat in the tree is given back where it is read next: here for the
    // folders and the songs waiting for durations, at hand-over for the result list, once the tree's
    // other nodes are freed, so that the names never add to the search's peak.
    const bool nameMayBeDropped = isSameSearch || isUniqueSearch;
    if (criteria.isNestedEmptied && !duplicateFoldersAlreadyChecked) {
        if (nameMayBeDropped)
            item_name::restoreDerivableName(node->info);
        addFolderToNode(node, &foldersTree);
        return;
    }
    if (criteria.isDuration() && !timeAlreadyGot) {
        if (nameMayBeDropped)
            item_name::restoreDerivableName(node->info);
        durationItems.push_back(node);
        return;
    }
    if (criteria.isSameLookAlike && !lookAlikeGrouped) {
        if (nameMayBeDropped)
            item_name::restoreDerivableName(node->info);
        lookAlikeItems.push_back(node);
        return;
    }
    auto* cell = new (std::nothrow) ArrayCStyle;
    if (!cell)
        return;
    cell->node = node;
    cell->next = cStyleArray;
    cStyleArray = cell;
}

bool QVSVSearchController::setcStyleArray(ArrayCStyle* list)
{
    if (cStyleArray)
        return false;
    cStyleArray = list;
    return true;
}

void QVSVSearchController::leaveOutItemsOfMovedLocations()
{
    QStringList movedRoots;
    for (const auto& [storedPath, root] : walkedLocations) {
        if (pl::stillSameItem(root))
            continue;
        movedRoots.append(root.path());
        if (!missingLocations.contains(storedPath))
            missingLocations.append(storedPath);
    }
    if (movedRoots.isEmpty())
        return;
    auto isBelowMovedRoot = [&movedRoots](const QString& path) {
        for (const QString& root : std::as_const(movedRoots)) {
            if (path.startsWith(root) && (path.size() == root.size() || path.at(root.size()) == QLatin1Char('/')
                                          || root.endsWith(QLatin1Char('/'))))
                return true;
        }
        return false;
    };
    auto dropWhere = [this](const std::function<bool(const TreeToCheck&)>& drop) {
        ArrayCStyle** link = &cStyleArray;
        while (ArrayCStyle* cell = *link) {
            if (!drop(*cell->node)) {
                link = &cell->next;
                continue;
            }
            *link = cell->next;
            leaveGroupCount(*cell->node);
            releaseSingleNode(cell->node);
            delete cell;
            if (itemsFoundCount > 0)
                --itemsFoundCount;
        }
    };
    dropWhere([&](const TreeToCheck& node) {
        return isBelowMovedRoot(node.info.ref.path()) && !pl::stillSameItem(node.info.ref);
    });
    if (isSameSearch)
        dropWhere([](const TreeToCheck& node) { return node.groupCount && node.groupCount->members < 2; });
}

void QVSVSearchController::giveBackDroppedNames()
{
    if (!isSameSearch && !isUniqueSearch)
        return;
    // A node that kept its name is left as it is.
    for (ArrayCStyle* cell = cStyleArray; cell; cell = cell->next)
        item_name::restoreDerivableName(cell->node->info);
}

namespace {

// A found item and its group; its path is a run of bytes in one buffer, copied once: the sorts compare
// paths many times.
struct OrderedCell {
    ArrayCStyle* cell = nullptr;
    uint32_t group = 0;
    QByteArrayView path;
    uint64_t pixels = 0;  // of a look-alike: the largest comes first in its group
};

// Where two runs of bytes first differ, from `from` on (they are known equal before it); a word at a time.
qsizetype firstDifference(QByteArrayView a, QByteArrayView b, qsizetype from)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char* x = a.constData();
    const char* y = b.constData();
    qsizetype at = from;
    for (; at + 8 <= common; at += 8) {
        uint64_t one = 0;
        uint64_t two = 0;
        std::memcpy(&one, x + at, 8);
        std::memcpy(&two, y + at, 8);
        if (one != two)
            break;
    }
    while (at < common && x[at] == y[at])
        ++at;
    return at;
}

// The order of the decoded texts (compareNativePaths): bytes equal up to an ASCII byte or an end decode
// alike before it, so only paths that differ at a byte past ASCII are decoded.
int comparePaths(QByteArrayView a, QByteArrayView b, qsizetype sharedPrefix)
{
    const qsizetype at = firstDifference(a, b, sharedPrefix);
    const bool asciiA = at == a.size() || uchar(a.at(at)) < 0x80;
    const bool asciiB = at == b.size() || uchar(b.at(at)) < 0x80;
    if (asciiA && asciiB) {
        if (at == a.size() || at == b.size())
            return int(a.size() > b.size()) - int(a.size() < b.size());
        return int(uchar(a.at(at))) - int(uchar(b.at(at)));
    }
    return pl::compareNativePaths(a.toByteArray(), b.toByteArray());
}

}  // namespace

void QVSVSearchController::orderGroupsByFirstPath()
{
    if (!isSameSearch || !cStyleArray)
        return;
    std::vector<OrderedCell> cells;
    std::vector<qsizetype> ends;
    QByteArray bytes;
    for (ArrayCStyle* cell = cStyleArray; cell; cell = cell->next) {
        // One walk of the list for both: its nodes are far apart in memory.
        item_name::restoreDerivableName(cell->node->info);
        const pl::NativePath& path = cell->node->info.ref.nativePath;
        bytes.append(path.folderPart()).append(path.lastComponent());
        const ExifInfo* exif = cell->node->info.exifInfo();
        const uint64_t area = criteria.isSameLookAlike && exif ? uint64_t(exif->pixelWidth) * uint64_t(exif->pixelHeight) : 0;
        cells.push_back({cell, cell->node->groupId, {}, area});
        ends.push_back(bytes.size());
    }
    if (cells.empty())
        return;
    for (size_t i = 0; i < cells.size(); ++i) {
        const qsizetype begin = i == 0 ? 0 : ends[i - 1];
        cells[i].path = QByteArrayView(bytes.constData() + begin, ends[i] - begin);
    }
    // The searched folders' common front is compared once, not at every comparison.
    qsizetype shared = cells.front().path.size();
    for (const OrderedCell& cell : cells)
        shared = std::min(shared, firstDifference(cells.front().path, cell.path, 0));
    // Each group's members together, by path (look-alikes by pixel size first): paths are compared only
    // within a group. The items of no group come first.
    std::sort(cells.begin(), cells.end(), [shared](const OrderedCell& a, const OrderedCell& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.pixels != b.pixels)
            return a.pixels > b.pixels;
        return comparePaths(a.path, b.path, shared) < 0;
    });
    struct Run {
        size_t begin = 0;
        size_t end = 0;
    };
    std::vector<Run> runs;
    size_t ungrouped = 0;
    while (ungrouped < cells.size() && cells[ungrouped].group == 0)
        ++ungrouped;
    for (size_t at = ungrouped; at < cells.size();) {
        size_t next = at + 1;
        while (next < cells.size() && cells[next].group == cells[at].group)
            ++next;
        runs.push_back({at, next});
        at = next;
    }
    // The groups by their first member's path, numbered again from 1 (look-alikes by their first's path, too).
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
        return comparePaths(cells[a.begin].path, cells[b.begin].path, shared) < 0;
    });
    // The result window reads the list from its far end (the search pushes each new item at the head).
    ArrayCStyle* head = nullptr;
    const auto push = [&head](ArrayCStyle* cell) {
        cell->next = head;
        head = cell;
    };
    for (size_t i = 0; i < ungrouped; ++i)
        push(cells[i].cell);
    for (size_t number = 0; number < runs.size(); ++number) {
        for (size_t i = runs[number].begin; i < runs[number].end; ++i) {
            cells[i].cell->node->groupId = uint32_t(number + 1);
            push(cells[i].cell);
        }
    }
    cStyleArray = head;
}

void QVSVSearchController::freeUnusedTreeNodes(TreeToCheck* root)
{
    if (!root)
        return;
    if (duplicateTree) {
        duplicateTree->freeUnusedTreeNodes(root);
        return;
    }
    // Children first, without recursion: a degenerate tree may be as deep as it is large.
    std::vector<std::pair<TreeToCheck*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto& [node, childrenDone] = stack.back();
        if (!childrenDone) {
            childrenDone = true;
            TreeToCheck* left = node->left;
            TreeToCheck* right = node->right;
            node->left = node->right = nullptr;
            node->balance = 0;
            if (right)
                stack.push_back({right, false});
            if (left)
                stack.push_back({left, false});
            continue;
        }
        TreeToCheck* done = node;
        stack.pop_back();
        releaseCRCsMemory(&done->crcs);
        const bool keep = (isSameSearch && done->grouped) || (isUniqueSearch && !isSameSearch && !done->grouped);
        if (keep) {
            processFoundItem(done);
        } else {
            releaseUnusedMemoryItem(&done->info);
            delete done;
            gLiveNodes.fetch_sub(1);
        }
    }
}

void QVSVSearchController::releaseSingleNode(TreeToCheck* node)
{
    if (!node)
        return;
    releaseUnusedMemoryItem(&node->info);
    releaseCRCsMemory(&node->crcs);
    delete node;
    gLiveNodes.fetch_sub(1);
}

void QVSVSearchController::releaseUnusedMemoryItem(SearchItemInfo* item)
{
    if (!item)
        return;
    item->originalName = QString();
    item->setName(QString());
    item->setExtension(QString());
    delete item->songInfo();
    item->setSongInfo(nullptr);
    // A mail item's message dictionary is a value inside info, released with it.
    delete item->appSuppInfo();
    item->setAppSuppInfo(nullptr);
    item->setExifInfo(releaseExifData(item->exifInfo()));
}

ExifInfo* QVSVSearchController::releaseExifData(ExifInfo* exif)
{
    delete exif;
    return nullptr;
}

void QVSVSearchController::releaseUnusedPrefsMemory()
{
    while (!applsForUnusedPrefs.empty()) {
        SearchItemInfo* item = applsForUnusedPrefs.back();
        applsForUnusedPrefs.pop_back();
        releaseUnusedMemoryItem(item);
        delete item;
    }
}

void QVSVSearchController::freeUnusedInfoCStyle()
{
    std::lock_guard lock(notificationLock);
    while (itemInfoCStyle) {
        ItemInfoArrayCStyle* head = itemInfoCStyle;
        itemInfoCStyle = head->next;
        releaseUnusedMemoryItem(&head->info);
        delete head;
        gLiveQueueCells.fetch_sub(1);
    }
    longItemsQueued = 0;
}

void QVSVSearchController::freeUnusedFSCArray()
{
    while (fsCArray) {
        FSRefArrayCStyle* head = fsCArray;
        fsCArray = head->next;
        delete head;
    }
}

// ---- folder tree ----

namespace {

// Whether a sorts before b without regard to case; only when both are present.
bool sortsBefore(const QString& a, const QString& b)
{
    return !a.isNull() && !b.isNull() && a.compare(b, Qt::CaseInsensitive) < 0;
}

}  // namespace

void QVSVSearchController::addFolderToNode(TreeToCheck* node, TreeToCheck** toTree)
{
    TreeToCheck** place = toTree;
    while (*place) {
        if ((*place)->info.ref == node->info.ref) {
            releaseUnusedMemoryItem(&node->info);
            releaseCRCsMemory(&node->crcs);
            delete node;
            gLiveNodes.fetch_sub(1);
            return;
        }
        place = sortsBefore(node->info.originalName, (*place)->info.originalName) ? &(*place)->left
                                                                                  : &(*place)->right;
    }
    *place = node;
    uint32_t found;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        found = ++itemsFoundCount;
    }
    setItemsFoundProgress(found);
}

int16_t QVSVSearchController::findSameFolder(TreeToCheck* node, TreeToCheck* toTree) const
{
    for (TreeToCheck* at = toTree; at;) {
        if (at->info.ref == node->info.ref)
            return -2;
        at = sortsBefore(node->info.originalName, at->info.originalName) ? at->left : at->right;
    }
    return 0;
}

int16_t QVSVSearchController::folderAlreadyExists(TreeToCheck* treeNode, TreeToCheck* node)
{
    if (treeNode && node && treeNode->info.ref == node->info.ref)
        return -2;
    return node ? findSameFolder(node, foldersTree) : 0;
}

// ---- library-owned files ----

// The files a library owns are looked up by (device, inode) in a balanced set: libraries list their
// files in name order, which made a tree by name a list and every lookup a walk of it. The tree keeps
// one node, so that "a library owns files" stays a non-null root.
void QVSVSearchController::addNodeAppRefToTree(FSRefTree* node, FSRefTree** tree)
{
    if (!node)
        return;
    if (node->ref.valid)
        libraryOwnedIDs.emplace(uint64_t(node->ref.device), uint64_t(node->ref.inode));
    if (!*tree) {
        *tree = node;
        return;
    }
    delete node;
}

int16_t QVSVSearchController::findSameAppItem(const SearchItemInfo& item, FSRefTree* toTree) const
{
    if (!toTree || !item.ref.valid)
        return 0;
    return libraryOwnedIDs.count({uint64_t(item.ref.device), uint64_t(item.ref.inode)}) ? -2 : 0;
}

int16_t QVSVSearchController::appItemAlreadyExists(FSRefTree* root, const SearchItemInfo& itemToFind) const
{
    return findSameAppItem(itemToFind, root);
}

void QVSVSearchController::freeAppRefsTreeNodes(FSRefTree* root)
{
    if (root && root == appRefsTree)
        libraryOwnedIDs.clear();
    deleteBinaryTree(root);
}
