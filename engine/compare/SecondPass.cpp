// The second pass: the search thread takes the tested items off the queue, newest first, and sends
// each where the search kind wants it.
#include "engine/search/QVSVSearchController.h"

#include "engine/compare/QVCrc32.h"
#include "engine/walk/ThreadPriority.h"
#include "engine/search/ItemNameInPath.h"

#include "engine/readers/QVSVSongTagController.h"
#include "platform/system.h"

#include <unordered_map>

extern std::atomic<int64_t> gLiveNodes;
extern std::atomic<int64_t> gLiveQueueCells;

namespace {
const QString kNodeNotAllocated = QStringLiteral("secondTestForItem: newNode not malloced");
// How many queued items the read-ahead looks at, and how often.
constexpr int kReadAheadWindow = 256;
constexpr uint32_t kReadAheadReplan = 64;
}

void QVSVSearchController::secondTestProcess()
{
    secondTestProcessWithArray(&itemInfoCStyle);
}

ItemInfoArrayCStyle* QVSVSearchController::takeQueueHead()
{
    std::lock_guard<std::recursive_mutex> lock(notificationLock);
    ItemInfoArrayCStyle* head = itemInfoCStyle;
    if (head) {
        itemInfoCStyle = head->next;
        if (head->info.dataSize >= SameSizeReadAhead::kMinimumLength && longItemsQueued > 0)
            --longItemsQueued;
    }
    return head;
}

void QVSVSearchController::secondTestProcessWithArray(ItemInfoArrayCStyle** queueHead)
{
    // The duplicate tree and the result list take no lock: only the search thread drains the queue;
    // any other thread that waits (a smart-folder reader) leaves the items to it.
    if (searchThreadRunning && !pthread_equal(pthread_self(), searchThread))
        return;
    const bool withDuration = criteria.isDuration();
    if (!withDuration && searchIsStopped())
        return;
    for (;;) {
        if (readAheadWorkers && duplicateTree && !criteria.isUnusedPrefsFile && queueHead == &itemInfoCStyle && itemsSincePlanned++ % kReadAheadReplan == 0)
            planReadAhead();
        ItemInfoArrayCStyle* cell = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(notificationLock);
            cell = *queueHead;
            if (!cell)
                break;
            *queueHead = cell->next;
            if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength && longItemsQueued > 0)
                --longItemsQueued;
        }
        gLiveQueueCells.fetch_sub(1);
        const bool nameInPath = cell->nameInPath;  // such a name is never null once given back
        if (!nameInPath && cell->info.originalName.isNull()) {
            // A record without a name cannot be tested: it is freed, and the cells behind it go on.
            releaseUnusedMemoryItem(&cell->info);
            delete cell;
            continue;
        }
        SearchItemInfo item = std::move(cell->info);
        delete cell;
        secondTestForItem(std::move(item), nameInPath);

        if (!mainCompleted && !isSearchSynchronize && oneWalkerIdle())
            break;  // the caller can hand the idle walker the next folder
        if (!withDuration && searchIsStopped())
            break;
    }
    if (mainCompleted && criteria.isUnusedPrefsFile && walkersIdle())
        collectAppIsTerminated = true;
}

void QVSVSearchController::secondTestForItem(SearchItemInfo item, bool nameInPath)
{
    const bool keptApart = criteria.isUnusedPrefsFile && !collectAppIsTerminated;
    if (nameInPath && (keptApart || (!isSameSearch && !isUniqueSearch) || criteria.isNestedEmptied))
        item_name::restoreDerivableName(item);
    uint32_t checked;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        checked = ++checkedFilesCount;
    }
    setItemsCheckedProgress(checked);

    if (keptApart) {
        auto* copy = new (std::nothrow) SearchItemInfo(std::move(item));
        if (!copy)
            return;
        applsForUnusedPrefs.push_back(copy);
        itemsFoundDidIncrease();
        return;
    }

    auto* node = new (std::nothrow) TreeToCheck;
    if (!node) {
        pl::systemLog(kNodeNotAllocated);
        releaseUnusedMemoryItem(&item);
        return;
    }
    gLiveNodes.fetch_add(1);
    node->info = std::move(item);

    if (!isSameSearch && !isUniqueSearch) {
        if (!criteria.isNestedEmptied)
            itemsFoundDidIncrease();
        processFoundItem(node);
        return;
    }
    // Every item that reaches the tree has a name (see the queue above), so a null name at hand-over
    // is one dropped here. The folder search orders newcomers by name while it compares them.
    if (!criteria.isNestedEmptied)
        item_name::dropDerivableName(node->info);
    if (readAhead && node->info.dataSize >= SameSizeReadAhead::kMinimumLength) {
        node->crcs = readAhead->take(node->info.ref.path);
        uint64_t key = 0;
        bool held = false;
        if (duplicateTree->contentKeyFor(node->info, &checkTree, &key, &held) && held) {
            // The first node of this size meets its first peer now: its sums, if they were read ahead.
            TreeToCheck* first = duplicateTree->firstNodeOfSize(key);
            if (first && !first->crcs)
                first->crcs = readAhead->take(first->info.ref.path);
        }
    }
    duplicateTree->addNode(node, &checkTree);
    if (isUniqueSearch) {
        uint32_t found;
        {
            std::lock_guard<std::recursive_mutex> lock(progressLock);
            itemsFoundCount = checkedFilesCount - notDupesCount;
            found = itemsFoundCount;
        }
        setItemsFoundProgress(found);
    }
}

void QVSVSearchController::planReadAhead()
{
    // An item is read ahead only when another item of its size is in the tree or near it in the queue:
    // an item of a size met once is never read.
    struct Candidate {
        QString path;
        uint64_t length;
        uint64_t key;
        bool held;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<uint64_t, int> keyCount;
    {
        std::lock_guard<std::recursive_mutex> lock(notificationLock);
        if (longItemsQueued == 0)
            return;
        int seen = 0;
        for (ItemInfoArrayCStyle* cell = itemInfoCStyle; cell && seen < kReadAheadWindow; cell = cell->next, ++seen) {
            const SearchItemInfo& info = cell->info;
            if (info.dataSize < SameSizeReadAhead::kMinimumLength)
                continue;
            uint64_t key = 0;
            bool held = false;
            if (!duplicateTree->contentKeyFor(info, &checkTree, &key, &held))
                continue;
            ++keyCount[key];
            if (!readAhead || !readAhead->isPlanned(info.ref.path))
                candidates.push_back({info.ref.path, info.dataSize, key, held});
        }
    }
    bool any = false;
    for (const Candidate& candidate : candidates) {
        if (!candidate.held && keyCount[candidate.key] < 2)
            continue;
        if (!readAhead)
            readAhead = std::make_unique<SameSizeReadAhead>(readAheadWorkers, engine_walk::currentThreadNiceValue());
        if (candidate.held) {
            // The tree's node of that size is read along, unless it met a peer already: its sums are
            // the tree's then, and only the search thread touches them.
            const TreeToCheck* first = duplicateTree->firstNodeOfSize(candidate.key);
            if (first && !first->crcs && first->info.dataSize == candidate.length)
                readAhead->plan(first->info.ref.path, first->info.dataSize, candidate.key);
        }
        readAhead->plan(candidate.path, candidate.length, candidate.key);
        any = true;
    }
    if (any)
        readAhead->startPlanned();
}

void QVSVSearchController::collectSongsTime()
{
    setProgressVariables();
    // Durations of every parked song in one batch; the reader answers one entry per path, so an
    // unreadable song cannot shift the durations of the songs after it.
    std::vector<TreeToCheck*> withPath;
    QStringList paths;
    for (TreeToCheck* node : durationItems) {
        if (!node->info.ref.path.isEmpty()) {
            withPath.push_back(node);
            paths.append(node->info.ref.path);
        }
    }
    if (paths.isEmpty())
        return;  // nothing to read: the parked nodes are freed by the final wait
    QVSVSongTagController* reader = QVSVSongTagController::sharedControl();
    const QVariantList answers = reader->songsTimeWithArray(paths);
    for (size_t i = 0; i < withPath.size() && i < size_t(answers.size()); ++i) {
        TreeToCheck* node = withPath[i];
        if (!node->info.songInfo()) {
            node->info.setSongInfo(new (std::nothrow) SongInfo);
            if (!node->info.songInfo())
                break;
            reader->initializeSongInfo(node->info.songInfo());
        }
        if (node->info.songInfo()->duration == 0) {
            const QVariantMap answer = answers.at(qsizetype(i)).toMap();
            node->info.songInfo()->duration = answer.value(QVSVSongTagController::kDurationKey).toInt();
            node->info.songInfo()->bitRate = answer.value(QVSVSongTagController::kBitRateKey).toInt();
        }
    }
    std::vector<TreeToCheck*> nodes;
    nodes.swap(durationItems);
    compareForSongDuration(nodes);
}

void QVSVSearchController::compareForSongDuration(const std::vector<TreeToCheck*>& nodes)
{
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        checkedFilesCount = 0;
        itemsFoundCount = 0;
        itemsToCheck = 0;
        notDupesCount = 0;
        currGroupCount = 0;
    }
    isOnlyDurationFlag = true;
    for (TreeToCheck* node : nodes) {
        currSorvaneLabel = node->info.label;
        performTestOneForItem(node->info);  // the copy takes over the node's objects
        if (node->groupCount && --*node->groupCount == 0)
            delete node->groupCount;
        releaseCRCsMemory(&node->crcs);
        delete node;
        gLiveNodes.fetch_sub(1);
    }
}
