// The folder walk: the search thread reads each location's top level and hands every folder to one
// of two walker threads, which read the folder's tree and feed every entry to the per-item test.
#include "engine/search/QVSVSearchController.h"
#include "platform/catalogpool.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include "engine/search/ItemNameInPath.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/FolderLookAhead.h"
#include "engine/walk/InstalledApplications.h"
#include "engine/walk/ThreadPriority.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <chrono>

extern std::atomic<int64_t> gLiveNodes;
extern std::atomic<int64_t> gLiveQueueCells;

// 1 or 2 on a walker thread, 0 elsewhere: which walker's label and file utility to use.
thread_local int tCurrentWalker = 0;
// The walker's helpers for its bulk reads; none on other threads.
thread_local pl::CatalogReadPool* tWalkerPool = nullptr;

namespace {

// Node flags, node id, both dates, permissions, Finder information and both fork sizes.
constexpr quint32 kCatalogFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoCreateDate
                                   | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                   | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes
                                   | pl::kFSCatInfoRsrcSizes;
const QString kGatheringDurationsKey = QStringLiteral("gathering_Durations");
constexpr double kCustomWalkerPriority = 1.0;
constexpr double kSameWalkerPriority = 0.6;
constexpr double kCustomWaitingPriority = 0.4;
constexpr double kSameWaitingPriority = 0.6;
// How often a waiting search thread looks at the stop request when nothing else wakes it.
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);

pl::FSRef entryRef(const pl::DirectoryReader::Entry& entry, pl::NativePath path)
{
    pl::FSRef ref;
    ref.nativePath = std::move(path);
    ref.device = entry.info.volume;
    ref.inode = entry.info.nodeID;
    ref.valid = true;
    return ref;
}

}  // namespace

// ---- the entries ----

bool QVSVSearchController::skipEntry(const pl::DirectoryReader::Entry& entry, const pl::NativePath&,
                                     const ExcludedInfo& excluded) const
{
    if (!criteria.isInvisible && !entry.name.isEmpty() && entry.name.at(0) == '.')
        return true;
    if (excluded.rootDevice != 0 && uint64_t(entry.info.volume) != excluded.rootDevice
        && (excluded.isVolume || !mayWalkIntoDevice(entry.info.volume)))
        return true;
    if (excluded.count > 0) {
        pl::FSRef ref;
        ref.device = entry.info.volume;
        ref.inode = entry.info.nodeID;
        ref.valid = true;
        if (isExcluded(ref, excluded))
            return true;
    }
    return false;
}

bool QVSVSearchController::prepareEntry(const pl::DirectoryReader::Entry& entry, const pl::NativePath::Folder& folder,
                                        int16_t label, SearchItemInfo* item)
{
    item->ref = entryRef(entry, pl::NativePath(folder, entry.name));
    if (!setCurrVariables(item, entry.info, label))
        return false;
    item->originalName = pl::decodeNativePath(entry.name);
    return true;
}

bool QVSVSearchController::mayWalkIntoDevice(uint64_t device) const
{
    std::lock_guard<std::mutex> guard(crossedDevicesLock);
    if (const auto known = crossedDevices.find(device); known != crossedDevices.end())
        return known->second;
    // The devices as the items of each volume report them (a mount table's number may differ from
    // what stat answers, as on btrfs).
    bool isVolume = false;
    // The table is held while its volumes are read: volumes() answers a list inside it.
    const pl::MountTable table = pl::currentMountTable();
    for (const pl::Volume& volume : table.volumes()) {
        if (pl::isPseudoFileSystemType(volume.fsType))
            continue;
        const pl::FSRef root = pl::makeFSRef(volume.mountPoint);
        if (root.valid && uint64_t(root.device) == device) {
            isVolume = true;
            break;
        }
    }
    crossedDevices.emplace(device, isVolume);
    return isVolume;
}

// ---- top level, on the calling thread ----

void QVSVSearchController::searchForRef(const pl::FSRef& ref, const ExcludedInfo& excluded, int16_t sorvaneLabel)
{
    if (searchIsStopped())
        return;
    const QString native = ref.path();
    if (pl::isPseudoFileSystemType(pl::currentMountTable().fileSystemTypeForNativePath(native))) {
        pl::systemLog(QStringLiteral("searchForRef: not searching the system's own file system at ") + native);
        return;
    }
    addSearchRoot(native);
    pl::DirectoryReader reader;
    if (reader.open(ref.nativePath) != pl::kNoErr)
        return;
    ExcludedInfo walk = excluded;
    walk.rootDevice = uint64_t(ref.device);
    walkTopLevel(reader, ref.nativePath, walk, sorvaneLabel);
}

bool QVSVSearchController::walkTopLevel(pl::DirectoryReader& reader, const pl::NativePath& path,
                                        const ExcludedInfo& excluded, int16_t label)
{
    const pl::NativePath::Folder entries(path);
    std::vector<pl::DirectoryReader::Entry> batch;
    batch.reserve(kBatchSize);
    for (;;) {
        const int status = reader.readBulk(kBatchSize, kCatalogFields, &batch);
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            return false;
        for (const auto& entry : batch) {
            if (searchIsStopped())
                return false;
            if (skipEntry(entry, path, excluded))
                continue;
            if (!entry.info.isDirectory()) {
                SearchItemInfo item;
                if (prepareEntry(entry, entries, label, &item))
                    processFileItem(std::move(item));
            } else {
                if (t1IsWorking && t2IsWorking)
                    waitUntilFreeThread();
                const pl::FSRef folder = entryRef(entry, pl::NativePath(entries, entry.name));
                if (!startNewThreadWithFSRef(folder, entry.info, entry.name, label, excluded)) {
                    // No walker could be started: the folder is walked here rather than lost.
                    ThreadInfo order{folder, entry.info, entry.name, label, excluded};
                    if (!checkThreadItem(order))
                        iterateSearch(folder, excluded);
                }
            }
            if (searchIsStopped())
                return false;
        }
        if (status != pl::kNoErr)
            return true;
    }
}

// ---- the recursive walk, on a walker thread ----

int QVSVSearchController::iterateSearch(const pl::FSRef& ref, const ExcludedInfo& excluded)
{
    if (searchIsStopped())
        return kUserCanceledErr;
    if (isExcluded(ref, excluded))
        return pl::kNoErr;
    pl::DirectoryReader reader;
    const int status = reader.open(ref.nativePath);
    if (status != pl::kNoErr)
        return status;
    return walkFolder(reader, ref.nativePath, excluded);
}

int QVSVSearchController::walkFolder(pl::DirectoryReader& reader, const pl::NativePath& path, const ExcludedInfo& excluded)
{
    // Every entry's path shares the folder's bytes.
    const pl::NativePath::Folder entries(path);
    // Whatever way the folder ends (a stop, an error), its items reach the queue.
    struct HandOverAtEnd {
        QVSVSearchController* owner;
        ~HandOverAtEnd() { owner->handOverWalkerChain(); }
    } handOverAtEnd{this};
    std::vector<pl::DirectoryReader::Entry> batch;
    batch.reserve(kBatchSize);
    const int16_t label = currLabel();
    bool cold = false;
    for (bool first = true;; first = false) {
        const auto readStart = std::chrono::steady_clock::now();
        const int status = reader.readBulk(kBatchSize, kCatalogFields, &batch, tWalkerPool);
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            return status;
        if (first && folderLookAhead)
            cold = FolderLookAhead::cameFromDisk(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - readStart).count(),
                batch.size());
        if (cold)
            lookAheadIntoFolders(batch, path, excluded);
        for (const auto& entry : batch) {
            if (searchIsStopped())
                return kUserCanceledErr;
            if (skipEntry(entry, path, excluded))
                continue;
            SearchItemInfo item;
            if (!prepareEntry(entry, entries, label, &item))
                continue;
            if (!item.isDirectory || item.isPackage) {
                processFileItem(std::move(item));
            } else if ((item.fInfo().finderFlags & pl::kIsInvisible) && !criteria.isInvisible) {
                processFolderItem(std::move(item));
            } else {
                const pl::FSRef folder = item.ref;
                bool handedOff = false;
                if (mainCompleted) {
                    currSorvaneLabel = label;
                    handedOff = startNewThreadWithFSRef(folder, entry.info, entry.name, label, excluded);
                }
                if (!handedOff) {
                    processFolderItem(std::move(item));
                    if (!searchIsStopped()) {
                        pl::DirectoryReader sub;
                        if (sub.openAt(reader, entry.name) == pl::kNoErr)
                            walkFolder(sub, folder.nativePath, excluded);
                    }
                }
            }
            if (searchIsStopped())
                return kUserCanceledErr;
        }
        if (status != pl::kNoErr)
            return pl::kNoErr;
    }
}

void QVSVSearchController::lookAheadIntoFolders(const std::vector<pl::DirectoryReader::Entry>& batch,
                                                const pl::NativePath& path, const ExcludedInfo& excluded)
{
    // The walker goes into the first of them at once; the look-ahead reads the others meanwhile.
    const QByteArray folder = path.toByteArray();
    std::vector<QByteArray> folders;
    uint64_t device = 0;
    for (const auto& entry : batch) {
        if (!entry.info.isDirectory() || skipEntry(entry, path, excluded))
            continue;
        if (folders.empty())
            device = uint64_t(entry.info.volume);
        else if (uint64_t(entry.info.volume) != device)
            continue;
        folders.push_back(folder + '/' + entry.name);
    }
    folderLookAhead->ask(device, std::move(folders));
}

// ---- walker slots ----

bool QVSVSearchController::startNewThreadWithFSRef(const pl::FSRef& ref, const pl::CatalogInfo& itemInfo,
                                                   const QByteArray& itemName, int16_t label,
                                                   const ExcludedInfo& excluded)
{
    const ThreadInfo order{ref, itemInfo, itemName, label, excluded};
    return claimWalker(1, order) || claimWalker(2, order);
}

bool QVSVSearchController::claimWalker(int which, const ThreadInfo& order)
{
    std::lock_guard<std::mutex> guard(walkerLock);
    std::atomic<bool>& busy = which == 1 ? t1IsWorking : t2IsWorking;
    if (busy)
        return false;
    pthread_t& thread = which == 1 ? t1Thread : t2Thread;
    bool& joinable = which == 1 ? t1Joinable : t2Joinable;
    if (joinable) {
        pthread_join(thread, nullptr);  // it cleared its flag as its last step
        joinable = false;
    }
    (which == 1 ? t1Info : t2Info) = order;
    busy = true;
    if (!engine_walk::startEngineThread(kThreadStackSize, [this, which] { walkerBody(which); }, &thread)) {
        busy = false;
        return false;
    }
    joinable = true;
    return true;
}

void QVSVSearchController::doSearchThread1()
{
    walkerBody(1);
}

void QVSVSearchController::doSearchThread2()
{
    walkerBody(2);
}

void QVSVSearchController::walkerBody(int which)
{
    tCurrentWalker = which;
    // A refused change leaves the walker at its present priority; nothing to tell the user.
    engine_walk::setCurrentThreadPriority((isSameSearch || isUniqueSearch) ? kSameWalkerPriority
                                                                           : kCustomWalkerPriority);
    if (timeAlreadyGot) {
        collectSongsTime();
    } else {
        ThreadInfo order;
        {
            std::lock_guard<std::mutex> guard(walkerLock);
            order = which == 1 ? t1Info : t2Info;
        }
        if (!checkThreadItem(order)) {
            (which == 1 ? thread1Label : thread2Label) = order.label;
            // Started from here, the helpers take the walker's priority; they end with its walk. A
            // content comparison keeps the cores busy reading files: there the walk does not bound the
            // search, and helpers would only take time from the readers.
            pl::CatalogReadPool pool(criteria.isCompareContent ? 0 : pl::CatalogReadPool::helpersForMachine());
            tWalkerPool = &pool;
            iterateSearch(order.ref, order.excInfo);
            tWalkerPool = nullptr;
        }
    }
    handOverWalkerChain();
    if (progressLock.try_lock()) {
        const uint32_t toCheck = itemsToCheck;
        progressLock.unlock();
        setItemsToCheckProgress(toCheck);
    }
    tCurrentWalker = 0;
    (which == 1 ? t1IsWorking : t2IsWorking) = false;
    wakeSearchThread();
}

bool QVSVSearchController::checkThreadItem(const ThreadInfo& info)
{
    if (isExcluded(info.ref, info.excInfo))
        return false;
    SearchItemInfo item;
    item.ref = info.ref;
    if (!setCurrVariables(&item, info.catInfo, info.label))
        return true;
    item.originalName = pl::decodeNativePath(info.name);
    if (item.isPackage) {
        processFileItem(std::move(item));
        return true;
    }
    const bool invisible = item.fInfo().finderFlags & pl::kIsInvisible;
    processFolderItem(std::move(item));
    if (criteria.isInvisible)
        return false;
    return invisible;
}

bool QVSVSearchController::walkersIdle() const
{
    return !t1IsWorking && !t2IsWorking;
}

bool QVSVSearchController::oneWalkerIdle() const
{
    return !t1IsWorking || !t2IsWorking;
}

// ---- waits, on the search thread ----

void QVSVSearchController::wakeSearchThread()
{
    std::lock_guard lock(notificationLock);
    wakeCondition.notify_all();
}

void QVSVSearchController::waitForWork(const std::function<bool()>& done)
{
    // Each round: the second test of what is queued, then sleep until an item is queued, a walker
    // ends or a stop may have been asked for. The search thread owns no objects that receive events,
    // so there is no run loop to turn.
    for (;;) {
        if (done())
            return;
        secondTestProcess();
        if (done())
            return;
        std::unique_lock lock(notificationLock);
        wakeCondition.wait_for(lock, kStopPollInterval,
                               [&] { return done() || (itemInfoCStyle && !searchIsStopped()); });
    }
}

void QVSVSearchController::joinFinishedWalkers()
{
    std::lock_guard<std::mutex> guard(walkerLock);
    if (t1Joinable && !t1IsWorking) {
        pthread_join(t1Thread, nullptr);
        t1Joinable = false;
    }
    if (t2Joinable && !t2IsWorking) {
        pthread_join(t2Thread, nullptr);
        t2Joinable = false;
    }
}

void QVSVSearchController::waitUntilFreeThread()
{
    engine_walk::setCurrentThreadPriority((isSameSearch || isUniqueSearch) ? kSameWaitingPriority
                                                                           : kCustomWaitingPriority);
    waitForWork([this] { return oneWalkerIdle(); });
}

void QVSVSearchController::teardownQueue()
{
    if (searchIsStopped()) {
        freeUnusedInfoCStyle();
        return;
    }
    while (ItemInfoArrayCStyle* cell = takeQueueHead()) {
        gLiveQueueCells.fetch_sub(1);
        if (cell->nameInPath)
            item_name::restoreDerivableName(cell->info);
        if (!cell->info.originalName.isNull()) {
            SearchItemInfo item = std::move(cell->info);
            delete cell;
            secondTestForItem(std::move(item));
        } else {
            releaseUnusedMemoryItem(&cell->info);
            delete cell;
        }
    }
}

void QVSVSearchController::waitUntilThreadTerminated()
{
    // 1. Every walker and query idle.
    // A stop request also ends the smart-folder queries; their end still comes.
    waitForWork([this] {
        if (queryisWorking && searchIsStopped())
            stopQueries();
        return walkersIdle() && !queryisWorking;
    });
    joinFinishedWalkers();
    joinQueryThreads();

    // 2. Unused preference files: the applications are collected (those still queued first), then
    //    the preferences folder is walked and tested against them.
    if (criteria.isUnusedPrefsFile) {
        teardownQueue();
        collectAppIsTerminated = true;
        if (!searchIsStopped()) {
            installedApplications = std::make_unique<InstalledApplications>(
                InstalledApplications::ofThisSystem([this] { return searchIsStopped(); }));
            for (const SearchItemInfo* application : applsForUnusedPrefs)
                installedApplications->addApplicationPath(application->ref.path());
            {
                std::lock_guard<std::recursive_mutex> lock(progressLock);
                itemsToCheck = 0;
            }
            // The Mac preferences folder is told by the applications collected; the desktop's
            // homes by what is installed, so they are looked at even when none was found.
            if (!applsForUnusedPrefs.empty() && searchForUnusedPrefs() == pl::kNoErr)
                waitForWork([this] { return walkersIdle(); });
            joinFinishedWalkers();
            if (!searchIsStopped())
                searchDesktopPreferences();
        }
        releaseUnusedPrefsMemory();
    }

    // 3. Teardown into the result list.
    teardownQueue();
    readAhead.reset();  // nothing is compared any more
    smallReadAhead.reset();
    setProgressVariables();
    TreeToCheck* root = checkTree;
    checkTree = nullptr;
    freeUnusedTreeNodes(root);
    timeAlreadyGot = true;
    freeAppRefsTreeNodes(appRefsTree);
    appRefsTree = nullptr;

    // 4. Durations: one walker reads them and re-tests the parked songs into a fresh tree, which the
    //    search thread fills meanwhile.
    if (criteria.isDuration()) {
        makeDuplicateTree();
        // Every walker has ended and been joined (step 1), so the slot is free to take.
        joinFinishedWalkers();
        setMainInfoName(kGatheringDurationsKey);
        if (startNewThreadWithFSRef(pl::FSRef(), pl::CatalogInfo(), QByteArray(), currSorvaneLabel, ExcludedInfo()))
            waitForWork([this] { return walkersIdle(); });
        joinFinishedWalkers();
        teardownQueue();
        setProgressVariables();
        root = checkTree;
        checkTree = nullptr;
        freeUnusedTreeNodes(root);
        freeAppRefsTreeNodes(appRefsTree);
        appRefsTree = nullptr;
    }
    // Songs still parked (none could be read) are not reported as matching a duration.
    for (TreeToCheck* node : durationItems) {
        leaveGroupCount(*node);
        releaseSingleNode(node);
    }
    durationItems.clear();

    // 5. Look-alikes: every picture is in, so they are fingerprinted and grouped at once.
    if (criteria.isSameLookAlike)
        groupLookAlikes();
}
