// The second pass: the search thread takes the tested items off the queue, newest first, and sends
// each where the search kind wants it.
#include "engine/search/QVSVSearchController.h"

#include "engine/compare/QVCrc32.h"
#include "engine/walk/ThreadPriority.h"
#include "engine/search/ItemNameInPath.h"

#include "engine/readers/QVSVSongTagController.h"
#include "platform/system.h"

#include <algorithm>
#include <deque>
#include <thread>

extern std::atomic<int64_t> gLiveNodes;
extern std::atomic<int64_t> gLiveQueueCells;

namespace {
const QString kNodeNotAllocated = QStringLiteral("secondTestForItem: newNode not malloced");
// How often the read-ahead looks at the queue when items are not taken in batches.
constexpr uint32_t kReadAheadReplan = 64;
// The most cells one look of the read-ahead's planning steps through.
constexpr size_t kReadAheadScan = 1024;
// Cells taken off the queue at once, and how many such batches are out at a time: one being compared
// while the next ones' small items are read. With three behind the one compared, the readers still
// have work when the search thread comes late to take a batch, as on a busy machine.
constexpr size_t kBatchSize = 64;
constexpr size_t kBatchesAhead = 4;
// Every small item a batch hands the small-item readers fits their buffers.
static_assert(SameSizeReadAhead::kMinimumLength - 1 <= SmallItemReadAhead::kLongestItem);
}

void QVSVSearchController::secondTestProcess()
{
    secondTestProcessWithArray(&itemInfoCStyle);
}

ItemInfoArrayCStyle* QVSVSearchController::takeQueueHead()
{
    std::lock_guard lock(notificationLock);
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
    if (queueHead == &itemInfoCStyle && secondTestInBatches(withDuration))
        return;
    for (;;) {
        if (sameSizeReadAheadWorkers && duplicateTree && !criteria.isUnusedPrefsFile && queueHead == &itemInfoCStyle && itemsSincePlanned++ % kReadAheadReplan == 0)
            planReadAhead();
        ItemInfoArrayCStyle* cell = nullptr;
        {
            std::lock_guard lock(notificationLock);
            cell = *queueHead;
            if (!cell)
                break;
            *queueHead = cell->next;
            if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength && longItemsQueued > 0)
                --longItemsQueued;
        }
        if (!secondTestForCell(cell))
            continue;  // a freed cell: the ones behind it go on
        if (!mainCompleted && !isSearchSynchronize && oneWalkerIdle())
            break;  // the caller can hand the idle walker the next folder
        if (!withDuration && searchIsStopped())
            break;
    }
    if (mainCompleted && criteria.isUnusedPrefsFile && walkersIdle())
        collectAppIsTerminated = true;
}

bool QVSVSearchController::secondTestForCell(ItemInfoArrayCStyle* cell, uint32_t* crcs)
{
    gLiveQueueCells.fetch_sub(1);
    const bool nameInPath = cell->nameInPath;  // such a name is never null once given back
    if (!nameInPath && cell->info.originalName.isNull()) {
        // A record without a name cannot be tested: it is freed, and the cells behind it go on.
        releaseUnusedMemoryItem(&cell->info);
        delete cell;
        releaseCRCsMemory(&crcs);
        return false;
    }
    SearchItemInfo item = std::move(cell->info);
    delete cell;
    secondTestForItem(std::move(item), nameInPath, crcs);
    return true;
}

bool QVSVSearchController::secondTestInBatches(bool withDuration)
{
    if (!smallItemReadAheadWorkers || !duplicateTree || criteria.isUnusedPrefsFile || !(isSameSearch || isUniqueSearch))
        return false;
    struct Batch {
        std::vector<ItemInfoArrayCStyle*> cells;
        std::vector<uint32_t> requestOf;  // per cell, its request's place plus one (0: none)
        std::vector<uint64_t> keys;       // sorted, of the cells whose content is compared by size
        // Tree nodes read along (the first of their size, not read yet), with their request's place plus one.
        std::vector<std::pair<TreeToCheck*, uint32_t>> firstNodes;
        bool submitted = false;
    };
    std::deque<Batch> pending;  // detached from the queue, oldest first
    // Cells detached and not tested go back to the head of the queue, in their order, for whoever
    // drains it next (a stopped search frees them there); their sums are dropped.
    const auto giveBack = [&](Batch& current, size_t from, std::vector<SmallItemReadAhead::Request>& requests) {
        for (SmallItemReadAhead::Request& request : requests)
            releaseCRCsMemory(&request.crcs);  // those handed over are null already
        for (Batch& batch : pending) {
            if (!batch.submitted)
                continue;
            for (SmallItemReadAhead::Request& request : smallReadAhead->takeOldest())
                releaseCRCsMemory(&request.crcs);
        }
        std::lock_guard lock(notificationLock);
        const auto relink = [this](ItemInfoArrayCStyle* cell) {
            cell->next = itemInfoCStyle;
            itemInfoCStyle = cell;
            if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength)
                ++longItemsQueued;
        };
        for (auto batch = pending.rbegin(); batch != pending.rend(); ++batch) {
            for (auto cell = batch->cells.rbegin(); cell != batch->cells.rend(); ++cell)
                relink(*cell);
        }
        for (size_t k = current.cells.size(); k-- > from;)
            relink(current.cells[k]);
        pending.clear();
    };
    // Which small items of a batch to read: those with another item of their size in the tree, in the
    // batch or in the batch before (an item of a size met once is never read). The tree's first node
    // of a size that has not met a peer yet is read along, unless the batch before, compared in the
    // meantime, has an item of that size: until the batch is taken only this thread touches its sums.
    const auto plan = [&](Batch& batch, const std::vector<uint64_t>* before) {
        batch.requestOf.assign(batch.cells.size(), 0);
        std::vector<std::pair<uint64_t, uint32_t>> sized;  // key, cell
        std::vector<bool> held(batch.cells.size(), false);
        for (size_t i = 0; i < batch.cells.size(); ++i) {
            const SearchItemInfo& info = batch.cells[i]->info;
            if (info.dataSize == 0 || info.dataSize >= SameSizeReadAhead::kMinimumLength)
                continue;
            uint64_t key = 0;
            bool inTree = false;
            if (!duplicateTree->contentKeyFor(info, &checkTree, &key, &inTree))
                continue;
            sized.emplace_back(key, uint32_t(i));
            held[i] = inTree;
        }
        std::sort(sized.begin(), sized.end());
        batch.keys.reserve(sized.size());
        for (const auto& [key, i] : sized)
            batch.keys.push_back(key);
        std::vector<SmallItemReadAhead::Request> requests;
        for (size_t k = 0; k < sized.size(); ++k) {
            const auto [key, i] = sized[k];
            const bool firstOfKey = k == 0 || sized[k - 1].first != key;
            const bool inBefore = before && std::binary_search(before->begin(), before->end(), key);
            const bool peer = held[i] || !firstOfKey || (k + 1 < sized.size() && sized[k + 1].first == key) || inBefore;
            if (!peer)
                continue;
            const SearchItemInfo& info = batch.cells[i]->info;
            // An item whose sums the cache holds gets them when it reaches the tree, unread.
            if (!contentCache || !contentCache->knows(info)) {
                requests.push_back({info.ref.nativePath, info.dataSize, nullptr, bool(info.isResourceKnownEmpty)});
                requests.back().changeTime = info.changeTime;
                batch.requestOf[i] = uint32_t(requests.size());
            }
            if (held[i] && firstOfKey && !inBefore) {
                TreeToCheck* first = duplicateTree->firstNodeOfSize(key);
                if (first && !first->crcs && first->info.dataSize == info.dataSize) {
                    requests.push_back({first->info.ref.nativePath, first->info.dataSize, nullptr,
                                        bool(first->info.isResourceKnownEmpty)});
                    requests.back().changeTime = first->info.changeTime;
                    batch.firstNodes.emplace_back(first, uint32_t(requests.size()));
                }
            }
        }
        if (requests.empty())
            return;
        if (!smallReadAhead)
            smallReadAhead = std::make_unique<SmallItemReadAhead>(smallItemReadAheadWorkers, engine_walk::currentThreadNiceValue());
        if (!smallReadAhead->hasWorkers()) {
            batch.requestOf.assign(batch.cells.size(), 0);
            batch.firstNodes.clear();
            return;
        }
        smallReadAhead->submit(std::move(requests));
        batch.submitted = true;
    };
    bool tookAny = false;
    bool draining = false;
    std::vector<ItemInfoArrayCStyle*> detachedCells;
    for (;;) {
        if (!draining && pending.size() < kBatchesAhead) {
            // The long items beyond, before the next batch leaves the queue.
            detachedCells.clear();
            for (const Batch& batch : pending)
                detachedCells.insert(detachedCells.end(), batch.cells.begin(), batch.cells.end());
            planReadAhead(&detachedCells);
            Batch batch;
            batch.cells.reserve(kBatchSize);
            {
                std::lock_guard lock(notificationLock);
                while (itemInfoCStyle && batch.cells.size() < kBatchSize) {
                    ItemInfoArrayCStyle* cell = itemInfoCStyle;
                    itemInfoCStyle = cell->next;
                    if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength && longItemsQueued > 0)
                        --longItemsQueued;
                    batch.cells.push_back(cell);
                }
            }
            if (!batch.cells.empty()) {
                tookAny = true;
                plan(batch, pending.empty() ? nullptr : &pending.back().keys);
                pending.push_back(std::move(batch));
                continue;
            }
        }
        if (pending.empty())
            break;
        Batch batch = std::move(pending.front());
        pending.pop_front();
        std::vector<SmallItemReadAhead::Request> requests;
        if (batch.submitted)
            requests = smallReadAhead->takeOldest();
        // Sums read whole by a reader that found the item as walked after its read: the comparison
        // need not look at the item again before taking it as a copy.
        const auto take = [&requests](uint32_t place, uint32_t** crcs, SearchItemInfo& info) {
            SmallItemReadAhead::Request& request = requests[place - 1];
            std::swap(*crcs, request.crcs);
            if (*crcs && request.unchanged)
                info.isSeenUnchanged = 1;
        };
        for (auto [node, request] : batch.firstNodes) {
            if (!node->crcs)
                take(request, &node->crcs, node->info);
        }
        for (size_t i = 0; i < batch.cells.size(); ++i) {
            if (!withDuration && searchIsStopped()) {
                giveBack(batch, i, requests);
                return true;
            }
            uint32_t* crcs = nullptr;
            if (batch.requestOf[i])
                take(batch.requestOf[i], &crcs, batch.cells[i]->info);
            if (secondTestForCell(batch.cells[i], crcs) && !draining && !mainCompleted && !isSearchSynchronize && oneWalkerIdle())
                draining = true;  // the caller can hand the idle walker the next folder once these are done
        }
    }
    return tookAny;
}

void QVSVSearchController::secondTestForItem(SearchItemInfo item, bool nameInPath, uint32_t* crcs)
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

    // Sums read ahead are for the duplicate tree only.
    if (crcs && (criteria.isUnusedPrefsFile || (!isSameSearch && !isUniqueSearch)))
        releaseCRCsMemory(&crcs);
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
        releaseCRCsMemory(&crcs);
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
    node->crcs = crcs;
    if (!node->crcs && contentCache)
        contentCache->fill(node->info, &node->crcs);
    // Sums read ahead replace those of the cache: they were read for this search.
    const auto takeReadAhead = [this](TreeToCheck* into) {
        if (uint32_t* read = readAhead->take(into->info.ref.nativePath)) {
            releaseCRCsMemory(&into->crcs);
            into->crcs = read;
        }
    };
    if (readAhead && node->info.dataSize >= SameSizeReadAhead::kMinimumLength) {
        uint64_t key = 0;
        bool held = false;
        const bool keyed = duplicateTree->contentKeyFor(node->info, &checkTree, &key, &held);
        if (keyed && held) {
            takeReadAhead(node);
            // The first node of this size meets its first peer now: its sums, if they were read ahead.
            TreeToCheck* first = duplicateTree->firstNodeOfSize(key);
            if (first && !first->crcs)
                first->crcs = readAhead->take(first->info.ref.nativePath);
        } else if (keyed && !node->crcs) {
            // The first of its size is compared with nothing yet: its sums stay with the readers, which go
            // on to its rest once a peer begins as it does, until a peer takes them.
            if (readAhead->withdraw(node->info.ref.nativePath, node->info.dataSize, key, bool(node->info.isResourceKnownEmpty)))
                readAhead->startPlanned();
        } else if (!keyed) {
            takeReadAhead(node);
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

void QVSVSearchController::planReadAhead(const std::vector<ItemInfoArrayCStyle*>* detached)
{
    // Every long item is offered to the read-ahead once, in the order this thread takes them: the cells
    // taken off the queue and not compared yet, then the queue from its head down to the first cell
    // looked at before (new cells only ever come on top). An item is read only once another item of its
    // size is in the tree or offered: an item of a size met once is never read.
    std::vector<ItemInfoArrayCStyle*> fresh;
    if (detached) {
        for (ItemInfoArrayCStyle* cell : *detached) {
            if (!cell->readAheadSeen && cell->info.dataSize >= SameSizeReadAhead::kMinimumLength)
                fresh.push_back(cell);
            cell->readAheadSeen = true;
        }
    }
    {
        std::lock_guard lock(notificationLock);
        if (longItemsQueued == 0 && fresh.empty())
            return;
        // So many planned and not taken yet (each holds a slot and its sums): the cells below are left for
        // later, and the next look goes past the cells looked at already to reach them.
        const size_t planned = readAhead ? readAhead->pendingCount() : 0;
        const size_t room = planned < readAheadPlanLimit ? readAheadPlanLimit - planned : 0;
        const bool resume = readAheadScanCut;
        readAheadScanCut = false;
        size_t steps = 0;
        for (ItemInfoArrayCStyle* cell = itemInfoCStyle; cell && steps < kReadAheadScan; cell = cell->next, ++steps) {
            if (cell->readAheadSeen) {
                if (!resume)
                    break;  // new cells only ever come on top: every cell below was looked at
                continue;
            }
            if (fresh.size() >= room) {
                readAheadScanCut = true;
                break;
            }
            cell->readAheadSeen = true;
            if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength)
                fresh.push_back(cell);
        }
        if (steps == kReadAheadScan)
            readAheadScanCut = true;
    }
    bool any = false;
    for (ItemInfoArrayCStyle* cell : fresh) {
        const SearchItemInfo& info = cell->info;
        uint64_t key = 0;
        bool held = false;
        if (!duplicateTree->contentKeyFor(info, &checkTree, &key, &held))
            continue;
        if (contentCache && contentCache->knows(info))
            continue;  // its sums come from the cache when it reaches the tree
        if (!readAhead)
            readAhead = std::make_unique<SameSizeReadAhead>(sameSizeReadAheadWorkers, engine_walk::currentThreadNiceValue());
        if (held) {
            // The tree's node of that size is read along, unless it met a peer already: its sums are
            // the tree's then, and only the search thread touches them; an item that begins as it
            // does is then read to its end at once.
            const TreeToCheck* first = duplicateTree->firstNodeOfSize(key);
            uint32_t firstSum = 0;
            if (first && !first->crcs && first->info.dataSize == info.dataSize)
                readAhead->plan(first->info.ref.nativePath, first->info.dataSize, key, bool(first->info.isResourceKnownEmpty));
            else if (first && first->info.dataSize == info.dataSize && QVCrc32::firstBlockSum(first->crcs, &firstSum))
                readAhead->noteComparedFirstBlock(key, firstSum);
        }
        any |= readAhead->offer(info.ref.nativePath, info.dataSize, key, bool(info.isResourceKnownEmpty), held);
    }
    if (any)
        readAhead->startPlanned();
}

unsigned QVSVSearchController::sameSizeReadersForThisMachine()
{
    // One core is the search thread's; never fewer than three, as on a machine of two cores before.
    const int cores = int(std::thread::hardware_concurrency());
    return unsigned(std::clamp(cores - 1, 3, 6));
}

void QVSVSearchController::collectSongsTime()
{
    setProgressVariables();
    // Durations of every parked song in one batch; the reader answers one entry per path, so an
    // unreadable song cannot shift the durations of the songs after it.
    std::vector<TreeToCheck*> withPath;
    QStringList paths;
    for (TreeToCheck* node : durationItems) {
        if (node->info.ref.hasPath()) {
            withPath.push_back(node);
            paths.append(node->info.ref.path());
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
        leaveGroupCount(*node);
        releaseCRCsMemory(&node->crcs);
        delete node;
        gLiveNodes.fetch_sub(1);
    }
}
