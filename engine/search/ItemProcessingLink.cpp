// The link between the walk and the per-item test: the walk and the sources hand every record here,
// and the per-item test reaches the engine through ItemHost.
#include "engine/search/QVSVSearchController.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/readers/QVExifImage.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/search/ItemNameInPath.h"
#include "engine/tests/ItemTestHost.h"
#include "engine/tests/QVSVItemProcessing.h"
#include "engine/tests/QVSVMusicFilter.h"
#include "engine/tests/QVSVPhotoFilter.h"

// Defined in QVSVSearchController.cpp and shared by every engine in the process; pushItemToQueue
// raises it once for each cell it allocates.
extern std::atomic<int64_t> gLiveQueueCells;
// 1 or 2 on a walker thread and 0 on any other; the value minus one is the walker's index in
// walkerChains.
extern thread_local int tCurrentWalker;

// The engine's side of the per-item test. The host owns the QVSVItemProcessing and passes itself
// to it, so calls go both ways: the engine enters through processing, and the test comes back
// through these overrides. Both keep references, so the host must stay at one address and must not
// outlive its engine.
struct QVSVSearchController::ItemHost final : ItemTestHost {
    explicit ItemHost(QVSVSearchController& owner) : engine(owner), processing(*this) {}

    const QVSVSearchCriteria& searchCriteria() const override { return engine.criteria; }
    bool sameSearch() const override { return engine.isSameSearch; }
    bool uniqueSearch() const override { return engine.isUniqueSearch; }
    bool isOnlyDuration() const override { return engine.isOnlyDurationFlag; }
    bool isTimeAlreadyGot() const override { return engine.timeAlreadyGot; }
    bool isCollectAppTerminated() const override { return engine.collectAppIsTerminated; }
    FSRefTree* libraryOwnedFiles() const override { return engine.appRefsTree; }
    int16_t appItemAlreadyExists(FSRefTree* root, const SearchItemInfo& itemToFind) const override
    {
        return engine.appItemAlreadyExists(root, itemToFind);
    }
    QVFilesUtilities& fileUtility() const override { return engine.fileUtility(); }
    // Hands out addresses, not values: the test changes the engine's own counters and has to hold
    // the progressLock that comes with them.
    ItemTestCounters counters() override
    {
        return {&engine.progressLock, &engine.itemsToCheck, &engine.checkedFilesCount, &engine.notDupesCount,
                &engine.itemsFoundCount};
    }
    void countItemToCheck() override { engine.countItemToCheck(); }
    void setItemsToCheckProgress(uint32_t count) override { engine.setItemsToCheckProgress(count); }
    void setItemsCheckedProgress(uint32_t count) override { engine.setItemsCheckedProgress(count); }
    void setItemsFoundProgress(uint32_t count) override { engine.setItemsFoundProgress(count); }
    void releaseUnusedMemoryItem(SearchItemInfo* item) override { engine.releaseUnusedMemoryItem(item); }
    void pushItemToQueue(SearchItemInfo item) override { engine.pushItemToQueue(std::move(item)); }

    bool startCheckForEmptyFolder(SearchItemInfo* item) override { return engine.startCheckForEmptyFolder(item); }
    bool isSoundItem(SearchItemInfo* item) override { return engine.isSoundItem(item); }
    bool isOrphanItem(SearchItemInfo* item) override { return engine.isOrphanItem(item); }
    bool isUnusedPreferences(SearchItemInfo* item) override { return engine.isUnusedPreferences(item); }
    ExifInfo* exifInfoWithFSRef(const pl::FSRef& ref, int32_t options) override
    {
        return QVExifImage::sharedControl().exifInfoWithFSRef(ref, options);
    }
    bool checkForExif(SearchItemInfo* item) override { return QVSVPhotoFilter(engine.criteria).checkForExif(item); }
    bool isRightSong(SearchItemInfo* item) override { return engine.isRightSong(item); }

    QVSVSearchController& engine;
    QVSVItemProcessing processing;
};

// Called from the engine's constructor, before a search can hand over an item; the three process
// calls below use itemHost without a check.
void QVSVSearchController::makeItemHost()
{
    itemHost.reset(new ItemHost(*this));
}

// ItemHost is a complete type in this file alone, so the delete has to be compiled here; code
// elsewhere that destroys itemHost goes through this operator.
void QVSVSearchController::ItemHostDeleter::operator()(ItemHost* host) const
{
    delete host;
}

// A walker answers with its own label, because the location loop may have moved currSorvaneLabel
// on to the next location while that walker is still busy with an earlier one.
int16_t QVSVSearchController::currLabel() const
{
    if (tCurrentWalker == 1)
        return thread1Label;
    if (tCurrentWalker == 2)
        return thread2Label;
    return criteria.isTempFolder ? currTempFolderLabel : currSorvaneLabel.load();
}

// This call and the two after it take the record by value and move it on, so the caller gives the
// item up.
void QVSVSearchController::processFolderItem(SearchItemInfo item)
{
    itemHost->processing.processFolderItem(std::move(item));
}

void QVSVSearchController::processFileItem(SearchItemInfo item)
{
    itemHost->processing.processFileItem(std::move(item));
}

void QVSVSearchController::performTestOneForItem(SearchItemInfo item)
{
    itemHost->processing.performTestOneForItem(std::move(item));
}

// Takes the item over and puts it in front of the queue, newest first. A walker gathers cells in
// its private chain and takes the shared lock once per batch; any other thread links its cell into
// the shared queue at once.
void QVSVSearchController::pushItemToQueue(SearchItemInfo item)
{
    auto* cell = new (std::nothrow) ItemInfoArrayCStyle;
    // Without memory for a cell the item is dropped from the search: it is released here and
    // neither queued nor counted as a live cell.
    if (!cell) {
        releaseUnusedMemoryItem(&item);
        return;
    }
    cell->info = std::move(item);
    // Queued items can be many: the walker frees the name's copy at once and reuses its memory.
    cell->nameInPath = item_name::dropDerivableName(cell->info);
    gLiveQueueCells.fetch_add(1);
    if (tCurrentWalker != 0) {
        // Each walker touches just the chain of its own number, so no lock is needed up to the
        // hand-over.
        WalkerChain& chain = walkerChains[tCurrentWalker - 1];
        cell->next = chain.newest;
        chain.newest = cell;
        // The first cell stays the chain's tail. Pushing A, B, C leaves newest at C, linked C, B,
        // A, with oldest still at A, which is where the hand-over attaches the shared queue.
        if (!chain.oldest)
            chain.oldest = cell;
        ++chain.cells;
        if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength)
            ++chain.longItems;
        // A shorter chain stays invisible to the search thread, so a walker has to call
        // handOverWalkerChain itself before it ends or the remainder is never queued.
        if (chain.cells >= kWalkerChainLength)
            handOverWalkerChain();
        return;
    }
    bool wasEmpty;
    {
        // The test for an empty queue and the linking share one lock; apart, the search thread
        // could empty the queue in between and the wake-up would be missed.
        std::lock_guard lock(notificationLock);
        wasEmpty = itemInfoCStyle == nullptr;
        cell->next = itemInfoCStyle;
        itemInfoCStyle = cell;
        if (cell->info.dataSize >= SameSizeReadAhead::kMinimumLength)
            ++longItemsQueued;
    }
    // Only the step from empty to filled needs a wake-up, and it is sent after notificationLock
    // has been given back.
    if (wasEmpty)
        wakeSearchThread();
}

// Works in batches like pushItemToQueue: a walker counts in its chain without a lock, and the
// shared total and the display follow at the hand-over.
void QVSVSearchController::countItemToCheck()
{
    if (tCurrentWalker != 0) {
        WalkerChain& chain = walkerChains[tCurrentWalker - 1];
        // Either limit, this count or the number of cells, hands over both the count and the
        // cells.
        if (++chain.itemsToCheck >= kWalkerChainLength)
            handOverWalkerChain();
        return;
    }
    uint32_t count;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        // The new total is copied under the lock, so the delegate can be told after the lock is
        // released.
        count = ++itemsToCheck;
    }
    setItemsToCheckProgress(count);
}

// Moves the calling walker's pending count and cells into the shared state, each under its own
// lock; on a thread that is not a walker it does nothing.
void QVSVSearchController::handOverWalkerChain()
{
    if (tCurrentWalker == 0)
        return;
    WalkerChain& chain = walkerChains[tCurrentWalker - 1];
    if (chain.itemsToCheck) {
        uint32_t count;
        {
            std::lock_guard<std::recursive_mutex> lock(progressLock);
            // Adds first, then copies the sum: with 40 in itemsToCheck and 10 in the chain, both
            // itemsToCheck and count become 50.
            count = itemsToCheck += chain.itemsToCheck;
        }
        chain.itemsToCheck = 0;
        setItemsToCheckProgress(count);
    }
    // A count without cells is possible, since the two grow separately; the count has already been
    // passed on and set to zero.
    if (!chain.newest)
        return;
    // The chain keeps the queue's order: its newest cell becomes the head, as if pushed one by one.
    bool wasEmpty;
    {
        std::lock_guard lock(notificationLock);
        wasEmpty = itemInfoCStyle == nullptr;
        // With Q2, Q1 in the queue and C, B, A in the chain, A is linked to Q2 and C becomes the
        // head: C, B, A, Q2, Q1.
        chain.oldest->next = itemInfoCStyle;
        itemInfoCStyle = chain.newest;
        longItemsQueued += chain.longItems;
    }
    // The cells belong to the queue now. Without this reset the next push would link to a cell
    // that the search thread may already have taken.
    chain = WalkerChain();
    if (wasEmpty)
        wakeSearchThread();
}

// ---- the music filter ----

bool QVSVSearchController::isRightSong(SearchItemInfo* item)
{
    // The tag reader keeps no state, so the shared one serves every thread.
    return QVSVMusicFilter(criteria, fileUtility())
        .isRightSong(item, *QVSVSongTagController::sharedControl(), isSearchSynchronize, isOnlyDurationFlag);
}

// Like the other music tests here, it builds a filter for the one call, so threads share no filter
// object.
bool QVSVSearchController::isAACFile(SearchItemInfo* item)
{
    return QVSVMusicFilter(criteria, fileUtility()).isAACFile(item);
}

bool QVSVSearchController::isMP3File(SearchItemInfo* item)
{
    return QVSVMusicFilter(criteria, fileUtility()).isMP3File(item);
}

bool QVSVSearchController::isSoundItem(SearchItemInfo* item)
{
    return QVSVMusicFilter(criteria, fileUtility()).isSoundItem(item);
}
