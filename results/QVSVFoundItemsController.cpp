/*
 * Turns the linked list a search hands over into found items, and keeps the lists a result window
 * shows while baskets change and items are removed. createListWithResult() stores the search's
 * settings and starts a thread on doCreateList(), which takes over the nodes, gives them back to
 * the engine and shows the first list. A basket change rebuilds the current list on a second
 * thread, through displayCurrentList(). One lock guards the lists, the hooks and the held engine;
 * displayLock guards the state of the display job. Current lists are replaced whole, so a reader
 * keeps a consistent one.
 */
#include "results/QVSVFoundItemsController.h"

#include "core/ui/bridges/QVSVApplescript.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/mainthread.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/paths.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVContentReader.h"
#include "results/ResultPreferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>


#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace {

inline const QString kBasketCntrlIsNilLine = QStringLiteral("basketCntrl is nil");
inline const QString kiTunesWordKey = QStringLiteral("iTunes");
inline const QString kiPhotoWordKey = QStringLiteral("iPhoto");
inline const QString kDoNotCloseAppKey = QStringLiteral("Do_Not_Close_App");
inline const QString kDoNotCloseAppMessKey = QStringLiteral("Do_Not_Close_App_Mess");
inline const QString kShowAppSupportMessPref = QStringLiteral("Show Application Support Mess");
inline const QString kAccountNameKey = QStringLiteral("accountName");
inline const QString kMailboxNameKey = QStringLiteral("mailboxName");
inline const QString kMailIdKey = QStringLiteral("mailId");
// Progress is considered at each 2048th item, and the clock is read only then.
constexpr int kProgressEveryItems = 2048;
// The longest the creation thread waits for the column's first basket before it goes on without
// one.
constexpr int kFirstBasketWaitMs = 10000;
// Baskets hear of removed items once this many have gathered, and once more for the rest.
constexpr size_t kRemovalSlice = 4096;

bool boolOf(const QVariantMap& map, const QString& key)
{
    return map.value(key).toBool();
}

}  // namespace

// ---- life ----

QVSVFoundItemsController::QVSVFoundItemsController(QVSVFoundItemsDelegate* delegate, QVSVBasketColumn* basketControl,
                                                   QObject* parent)
    : QObject(parent), delegate_(delegate), basketColumn(basketControl)
{
    // The handle is what objectId() gives out as text, so notices can name this controller without
    // a pointer to it.
    selfHandle = pl::HandleRegistry::shared().add<QVSVFoundItemsController>(this);
}

// The stop flag and the closing of the waits come before the joins: a worker waiting for the main
// thread would otherwise hold this destructor, and be held by it.
QVSVFoundItemsController::~QVSVFoundItemsController()
{
    noticeOwner_->close();
    stopCreation = true;
    mainWaits_.close();
    joinDisplayJob();
    if (creationThread.joinable())
        creationThread.join();
    // Removed after both threads have ended, since the creation thread posts notices that carry
    // this handle.
    pl::HandleRegistry::shared().remove(selfHandle);
}

QString QVSVFoundItemsController::objectId() const
{
    return QString::number(selfHandle);
}

// True from createListWithResult() until doCreateList() has given back the nodes and let the
// engine go.
bool QVSVFoundItemsController::engineHeld() const
{
    std::lock_guard guard(lock);
    return heldEngine != nullptr;
}

// ---- list creation ----

void QVSVFoundItemsController::createListWithResult(const QVariantMap& info,
                                                    std::shared_ptr<QVSVSearchController> engine)
{
    namespace k = search_result_keys;
    strategyBasketCriteria_ = info.value(found_items_keys::strategyBasketCriteria).toMap();
    locsArray = info.value(k::locations).toList();
    {
        // Locked because searchedAperture() may be asked from another thread. When the result does
        // not tell the application, the value stays unset and learnSearchedAperture() looks for it
        // later.
        std::lock_guard guard(lock);
        searchedAperture_.reset();
        if (info.contains(k::apertureApplication))
            searchedAperture_ = QVSVSearchedAperture{info.value(k::apertureApplication).toString(),
                                                     info.value(k::apertureVersion).toInt()};
    }
    isSameSearch_ = boolOf(info, k::isSameSearch);
    // A result that lacks this key counts as compared by size.
    isSizeCompared_ = !info.contains(k::isSizeCompared) || boolOf(info, k::isSizeCompared);
    // Two bits are kept, and both are set when the key is missing. A stored 6 would give 6 & 3 =
    // 2.
    comparedContent_ = info.contains(k::comparedContent) ? info.value(k::comparedContent).toInt() & 3 : 3;
    excludeFolder_ = boolOf(info, k::excludeFolder);
    isLookAlike_ = boolOf(info, k::isLookAlike);
    isSearchSong_ = boolOf(info, k::isSearchSong);
    isSearchExif_ = boolOf(info, k::isSearchExif);
    isPlaylist_ = boolOf(info, k::isPlaylist);
    isDeads_ = boolOf(info, k::isDeads);
    isiPhoto_ = boolOf(info, k::isiPhoto);
    isAperture_ = boolOf(info, k::isAperture);
    isMasterImages_ = boolOf(info, k::isMasterImages);
    isMail_ = boolOf(info, k::isMail);
    isiTunes_ = boolOf(info, k::isiTunes);
    isiPod_ = boolOf(info, k::isiPod);
    currSorvaneLabel_ = int16_t(info.value(k::currSorvaneLabel).toInt());
    checkedItemsCount_ = info.value(k::checkedFilesCount).toInt();
    playlistName_ = info.value(k::playlistName).toString();
    deadItems_ = info.value(k::deadItems).toList();
    groupCount_ = info.value(k::groupCount).toUInt();
    // Capped to what an int holds: 3,000,000,000 becomes 2,147,483,647. The number serves to
    // reserve room and to report progress; the walk itself ends with the list.
    toTakeOver = int(std::min<qulonglong>(info.value(k::resultCount).toULongLong(), INT32_MAX));

    // The cells are now this controller's to free; doCreateList() deletes each one as it passes.
    ArrayCStyle* first = QVSVSearchController::takeResultList(info);
    // Without an engine from the caller, the one named by the result is used but not owned: the
    // empty deleter keeps the last reference from destroying it.
    if (!engine)
        engine = std::shared_ptr<QVSVSearchController>(QVSVSearchController::searchControllerOfResult(info),
                                                       [](QVSVSearchController*) {});
    {
        std::lock_guard guard(lock);
        heldEngine = engine;
    }
    // A thread object that is still joinable must not be assigned to, as that ends the program; an
    // earlier creation is waited for first.
    if (creationThread.joinable())
        creationThread.join();
    // The thread gets its own reference to the engine, so the engine outlasts the walk whatever
    // happens to heldEngine.
    creationThread = std::thread([this, engine = std::move(engine), first]() mutable {
        doCreateList(std::move(engine), first);
    });
}

// Reads the label setting at each call. The creation loop uses the other form with a value read
// once.
QVSVFoundItemPtr QVSVFoundItemsController::addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter)
{
    return addFoundItem(node, std::move(counter), QVSVFoundItemServices::current().showSorvaneLabel());
}

QVSVFoundItemPtr QVSVFoundItemsController::addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                                        bool showsLabel)
{
    // The new id and the place at the end of the list are given under one lock. Ids therefore rise
    // along the list, which the binary search of itemWithId() depends on.
    std::lock_guard guard(lock);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, std::move(counter), ++lastId, showsLabel);
    item->setNoticeOwner(noticeOwner_);
    allItemsToChange().push_back(item);
    return item;
}

// Gives the full list for changing; the caller must hold the lock. If sharedAllItems() has handed
// the list out and it is still held, a copy is made first, so the holder's list does not change
// while it is read. A list with no other holder is changed in place.
QVSVFoundItemList& QVSVFoundItemsController::allItemsToChange()
{
    if (allItems_.use_count() > 1)
        allItems_ = std::make_shared<QVSVFoundItemList>(*allItems_);
    return *allItems_;
}

// Frees the cells from the given one on. Each node leaves its group before it goes back to the
// engine, since it must not be read afterwards. With no engine the cells are still freed.
void QVSVFoundItemsController::releaseRemainingNodes(QVSVSearchController* engine, ArrayCStyle* cell)
{
    while (cell) {
        ArrayCStyle* next = cell->next;
        if (TreeToCheck* node = cell->node) {
            leaveGroupCount(*node);
            if (engine)
                engine->releaseSingleNode(node);
        }
        delete cell;
        cell = next;
    }
}

// Body of the creation thread. It passes the settings to the column, takes over the nodes, lets
// the engine go, shows the selected basket and then announces the list. A stop skips what is left
// to show and announce, but not the giving back of nodes.
void QVSVFoundItemsController::doCreateList(std::shared_ptr<QVSVSearchController> engine, ArrayCStyle* cell)
{
    if (basketColumn) {
        basketColumn->setIsSameSearch(isSameSearch_);
        basketColumn->setIsSearchSong(isSearchSong_);
        basketColumn->setIsSearchExif(isSearchExif_);
        basketColumn->setIsiTunes(isiTunes_);
        basketColumn->setIsiPod(isiPod_);
        basketColumn->setIsiPhoto(isiPhoto_);
        basketColumn->setIsMail(isMail_);
        basketColumn->setIsAperture(isAperture_);
        basketColumn->setIsMulipleLocations(locsArray.size() > 1);
        basketColumn->setItemsCheckedCount(checkedItemsCount_);
    } else {
        pl::systemLog(kBasketCntrlIsNilLine);
    }

    // The engine's group counters become shared counters of the items; the engine's own are freed when
    // this ends, after the list is handed on (freeing one during the walk could let a new one take its
    // address).
    struct EngineCounters {
        // Maps each engine counter to the one counter its items share. The keys are owned here and
        // deleted with the struct.
        std::unordered_map<GroupCounter*, std::shared_ptr<QVSVGroupCounter>> shared;
        ~EngineCounters()
        {
            for (auto& [raw, counter] : shared)
                delete raw;
        }
    } engineCounters;
    auto& counters = engineCounters.shared;
    // There can be no more groups than items, so the smaller number is enough: 500 groups
    // announced with 200 items reserve 200.
    counters.reserve(std::min<size_t>(groupCount_, size_t(std::max(0, toTakeOver.load()))));
    // The search puts each item it finds at the head of its list: read from the other end, the items come in
    // the order they were found, mostly that of their groups (the list's first order, and the one the group
    // rules read in), so that neither has much to sort.
    ArrayCStyle* reversed = nullptr;
    // The links are turned in place, with no new cells: a, b, c becomes c, b, a.
    while (cell) {
        ArrayCStyle* next = cell->next;
        cell->next = reversed;
        reversed = cell;
        cell = next;
    }
    cell = reversed;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int done = 0;
    {
        // Room for the whole result is made once, so that adding items one by one does not move
        // the list again and again.
        std::lock_guard guard(lock);
        QVSVFoundItemList& all = allItemsToChange();
        all.reserve(all.size() + size_t(std::max(0, toTakeOver.load())));
    }
    const bool showsLabels = QVSVFoundItemServices::current().showSorvaneLabel();  // read once for the list
    const GroupCounter* lastEngineCounter = nullptr;
    std::shared_ptr<QVSVGroupCounter> lastCounter;
    while (cell && !stopCreation.load()) {
        ArrayCStyle* next = cell->next;
        TreeToCheck* node = cell->node;
        if (node) {
            std::shared_ptr<QVSVGroupCounter> counter;
            if (node->groupCount && node->groupCount == lastEngineCounter) {
                counter = lastCounter;  // members found one after the other share the one last looked up
            } else if (node->groupCount) {
                auto& shared = counters[node->groupCount];
                if (!shared) {
                    shared = std::make_shared<QVSVGroupCounter>();
                    // The engine's member count is copied at the first node of a group; later
                    // nodes of that group share this counter and leave the number as it is.
                    shared->members = int64_t(node->groupCount->members);
                }
                counter = shared;
                lastEngineCounter = node->groupCount;
                lastCounter = shared;
            }
            addFoundItem(*node, std::move(counter), showsLabels);
            // The engine's counter now belongs to the map above, so the node must no longer point
            // to it when it is given back.
            node->groupCount = nullptr;
            // A result whose engine is gone still lists its items; its nodes are not given back then.
            if (engine)
                engine->releaseSingleNode(node);
        }
        delete cell;
        cell = next;
        takenOver = ++done;
        // Both conditions must hold. If 2048 items take 40 ms nothing is sent; if 4096 are reached
        // after 110 ms, one signal goes out and the clock starts again.
        if (done % kProgressEveryItems == 0 && sinceProgress.elapsed() >= 100) {
            sinceProgress.restart();
            emit takeOverProgress(done, toTakeOver.load());
        }
    }
    // A window closed while it loads still gives every node back.
    releaseRemainingNodes(engine.get(), cell);
    // The larger number is sent as the total, so the progress cannot pass its end: a result that
    // announced 90 items and gave 100 reports 100 of 100.
    emit takeOverProgress(done, std::max(done, toTakeOver.load()));

    // Read while the engine is still held; it is let go a few lines below.
    const QString engineWindow = engine ? engine->windowObjectId() : QString();
    pl::NotificationCenter::defaultCenter().post(kDisplayingFoundItemsDidTerminateNotification, engineWindow);
    {
        std::lock_guard guard(lock);
        // The member goes first and the local reference next. If these were the last two, an owned
        // engine is destroyed on this thread, outside the lock.
        heldEngine.reset();
    }
    engine.reset();
    // A stop is obeyed only here, after the nodes and the engine have been given back.
    if (stopCreation.load())
        return;

    displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
    if (basketColumn) {
        QElapsedTimer waited;
        waited.start();
        // Looks every 5 ms until the column has a basket, the list is stopped or 10 seconds have
        // passed; in the last case creation simply goes on.
        while (basketColumn->basketsCount() <= 0 && !stopCreation.load() && waited.elapsed() < kFirstBasketWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopCreation.load())
        return;
    learnSearchedAperture();
    if (stopCreation.load())
        return;
    // Set before the notice and the signals, so that whoever receives them finds the list
    // complete.
    listComplete = true;
    pl::NotificationCenter::defaultCenter().post(kLoadFoundItemsDidTerminateNotification, objectId(),
                                                 {{found_items_keys::object, objectId()}});
    emit listReadyForBaskets();
    emit listCreated();
}

// An empty value is returned while nothing is known, whether the search did not say or the reading
// has not ended.
QVSVSearchedAperture QVSVFoundItemsController::searchedAperture() const
{
    std::lock_guard guard(lock);
    return searchedAperture_.value_or(QVSVSearchedAperture{});
}

// Finds out which application goes with the searched library when the result did not say. It does
// nothing unless one of the searched locations is marked as such a library.
void QVSVFoundItemsController::learnSearchedAperture()
{
    {
        std::lock_guard guard(lock);
        if (searchedAperture_)
            return;
    }
    const bool aperture = std::any_of(locsArray.cbegin(), locsArray.cend(), [](const QVariant& location) {
        return location.toMap().value(location_keys::isAperture).toBool();
    });
    if (!aperture)
        return;
    // The application folders and the library's files are read on a thread of their own, never the
    // window's: this thread waits for it while the list stands, and one stuck on its volume is let go
    // with the list, never joined.
    struct Reading {
        std::mutex lock;
        std::condition_variable done;
        std::optional<QVSVSearchedAperture> read;
    };
    // Held by both threads: a reader that ends after this function has returned still writes into
    // memory that exists.
    auto reading = std::make_shared<Reading>();
    std::thread([reading] {
        const QVApertureSupport& support = QVApertureSupport::sharedControl();
        QVSVSearchedAperture read{support.apertureAppPath(), int(support.apertureVersionWithPath(QString()))};
        std::lock_guard guard(reading->lock);
        reading->read = std::move(read);
        reading->done.notify_all();
    }).detach();
    std::unique_lock wait(reading->lock);
    // Nothing signals the condition when the list is stopped, so the wait wakes every 50 ms to
    // look at the flag.
    while (!reading->read && !stopCreation.load())
        reading->done.wait_for(wait, std::chrono::milliseconds(50));
    if (!reading->read)
        return;
    std::lock_guard guard(lock);
    searchedAperture_ = std::move(reading->read);
}

// ---- lists ----

static QVSVCurrentListPtr makeCurrentList(QVSVFoundItemList items)
{
    auto made = std::make_shared<QVSVCurrentList>();
    made->shades.reserve(items.size());
    uint8_t shade = 2;
    int32_t previous = 0;
    for (const QVSVFoundItemPtr& item : items) {
        const int32_t group = item->groupCount();
        if (group != previous) {
            shade = shade == 2 ? 1 : 2;
            previous = group;
        }
        made->shades.push_back(shade);
    }
    made->items = std::move(items);
    return made;
}

// The new list is built before the lock and the old one dropped after it, so readers wait only for
// a swap. The generation rises with each swap, which lets replaceCurrentListIfUnchanged() notice
// it.
void QVSVFoundItemsController::setCurrentList(QVSVFoundItemList list)
{
    QVSVCurrentListPtr made = makeCurrentList(std::move(list));
    {
        std::lock_guard guard(lock);
        current_.swap(made);
        ++listGeneration;
    }
    made.reset();  // the list it replaced, outside the lock
    emit currentListChanged();
}

// For work done on a copy of the list. If that work began at generation 7 and another list has
// since made it 8, the result is dropped, no signal is sent and false is returned.
bool QVSVFoundItemsController::replaceCurrentListIfUnchanged(QVSVFoundItemList list, uint64_t generation)
{
    QVSVCurrentListPtr made = makeCurrentList(std::move(list));
    {
        std::lock_guard guard(lock);
        if (listGeneration != generation)
            return false;
        current_.swap(made);
        ++listGeneration;
    }
    made.reset();
    emit currentListChanged();
    return true;
}

// Takes the removed items out of the full list. removeFromList() only flags them and sets
// isChanged; without that flag this returns at once.
void QVSVFoundItemsController::checkChanged()
{
    if (!isChanged.load())
        return;
    int count = 0;
    {
        std::lock_guard guard(lock);
        // A new list is filled instead of erasing in place, so those who hold the old one through
        // sharedAllItems() can go on reading it. The order is kept, as itemWithId() needs.
        auto kept = std::make_shared<QVSVFoundItemList>();
        kept->reserve(allItems_->size());
        for (const QVSVFoundItemPtr& item : *allItems_) {
            if (!item->isRemoved())
                kept->push_back(item);
        }
        allItems_ = std::move(kept);
        isChanged = false;
        count = int(allItems_->size());
    }
    if (basketColumn)
        basketColumn->changeAllBasketIcon(count);
}

// Makes the current list for a basket, purging removed items first. Index 0, or no column at all,
// shows everything. An index that is none of the three basket kinds leaves the current list as it
// was.
void QVSVFoundItemsController::displayCurrentList(int basketIndex)
{
    checkChanged();
    if (basketIndex == 0 || !basketColumn) {
        setCurrentList(allItems());
    } else if (basketColumn->isBasketLabelAtIndex(basketIndex)) {
        // A label basket's list is gathered here from the items' present labels, while manual and
        // smart baskets get theirs from the column.
        setCurrentList(itemsForLabel(int16_t(basketColumn->labelIDAtIndex(basketIndex))));
    } else if (basketColumn->isBasketManualAtIndex(basketIndex)) {
        setCurrentList(basketColumn->manualItemsAtIndex(basketIndex));
    } else if (basketColumn->isBasketSmartAtIndex(basketIndex)) {
        setCurrentList(basketColumn->smartItemsAtIndex(basketIndex));
    }
    isChanged = false;
}

// Starts the job that shows the selected basket, or leaves a request to the one already running.
// One display thread runs at a time.
void QVSVFoundItemsController::basketDidChange(std::function<void(const QVSVFoundItemList&)> shown)
{
    {
        // A change asked for while one is shown is taken by that job before it ends. What is to run
        // after a change is kept until a job takes it.
        std::lock_guard guard(displayLock);
        // A newer function replaces one that no job has taken yet; an empty one leaves the waiting
        // function in place.
        if (shown)
            afterShown = std::move(shown);
        if (displayRunning) {
            displayAgain = true;
            return;
        }
        displayRunning = true;
        displayAgain = false;
    }
    if (displayThread.joinable())
        displayThread.join();  // it has ended: it let go of displayRunning last
    if (delegate_) {
        // Selecting stays off until the job gives it back at its end.
        delegate_->setCanSelect(false);
        delegate_->setJobDidTerminated(false);
    }
    // Emptied at once, so the former basket's rows do not stay while the new list is made.
    setCurrentList({});
    if (basketColumn)
        basketColumn->jobForDisplayingDidStart();
    // The list of a basket is made and sorted on the list's worker: a million items take most of a second.
    displayThread = std::thread([this] { showNewBasketContent(); });
}

// Body of the display thread. Each pass shows the basket selected at that moment, so several
// changes asked for during one pass need just one more.
void QVSVFoundItemsController::showNewBasketContent()
{
    for (;;) {
        std::function<void(const QVSVFoundItemList&)> shown;
        {
            std::lock_guard guard(displayLock);
            shown = std::exchange(afterShown, {});
            // Cleared before the selection is read: a change arriving from here on sets it again
            // and gets another pass.
            displayAgain = false;
        }
        if (delegate_)
            delegate_->startToDisplayData();
        displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
        if (delegate_)
            delegate_->updateList();
        // Runs after updateList(), so it is given the list as the delegate left it.
        if (shown)
            shown(items());
        std::lock_guard guard(displayLock);
        if (!displayAgain || mainWaits_.isClosed())
            break;
    }
    if (delegate_) {
        delegate_->restoreHeaderListIfNeeded();
        delegate_->setJobDidTerminated(true);
        delegate_->setCanSelect(true);
        delegate_->endToDisplayData();
    }
    bool again = false;
    {
        std::lock_guard guard(displayLock);
        // Cleared and checked under one lock: a request either finds the job running and is
        // counted here, or finds it ended and starts its own. The follow-up job is asked for by a
        // queued call because basketDidChange() joins this thread, and a thread cannot join
        // itself.
        displayRunning = false;
        again = displayAgain && !mainWaits_.isClosed();
    }
    // A change asked for while the list was given back is shown by a job of its own.
    if (again)
        QMetaObject::invokeMethod(this, [this] { basketDidChange(); }, Qt::QueuedConnection);
    // Last: the column shows a basket chosen meanwhile once this ends.
    if (basketColumn)
        basketColumn->jobForDisplayingDidEnd();
}

void QVSVFoundItemsController::joinDisplayJob()
{
    if (displayThread.joinable())
        displayThread.join();
}

// Stays true until the job has given selection back to the delegate, not just until the list is
// ready.
bool QVSVFoundItemsController::isDisplaying() const
{
    std::lock_guard guard(displayLock);
    return displayRunning;
}

int QVSVFoundItemsController::numberOfItems() const
{
    std::lock_guard guard(lock);
    return int(current_->items.size());
}

// A row outside the list gives a new empty item instead of null, for instance when the list shrank
// after the row was worked out.
QVSVFoundItemPtr QVSVFoundItemsController::childAtIndex(int row) const
{
    {
        std::lock_guard guard(lock);
        if (row >= 0 && size_t(row) < current_->items.size())
            return current_->items[size_t(row)];
    }
    return std::make_shared<QVSVFoundItem>();
}

// Flagged items stay in the full list until checkChanged() purges them, so they are left out by
// hand.
int QVSVFoundItemsController::foldersCount() const
{
    std::lock_guard guard(lock);
    return int(std::count_if(allItems_->begin(), allItems_->end(), [](const QVSVFoundItemPtr& item) {
        return item->isPlainFolder() && !item->isRemoved();
    }));
}

// Unlike foldersCount(), this still counts removed items that have not been purged.
int QVSVFoundItemsController::numberOfAllItems() const
{
    std::lock_guard guard(lock);
    return int(allItems_->size());
}

// Returns a copy, which the caller may walk without the lock. On a large result sharedAllItems()
// costs much less.
QVSVFoundItemList QVSVFoundItemsController::allItems() const
{
    std::lock_guard guard(lock);
    return *allItems_;
}

// Hands out the list itself. While the caller holds it, adding an item makes a copy first, so it
// is best let go soon.
std::shared_ptr<const QVSVFoundItemList> QVSVFoundItemsController::sharedAllItems() const
{
    std::lock_guard guard(lock);
    return allItems_;
}

QVSVFoundItemList QVSVFoundItemsController::items() const
{
    std::lock_guard guard(lock);
    return current_->items;
}

// Items and shades come together from one moment. Asking for them in two calls could pair the rows
// of one list with the shades of the next.
QVSVCurrentListPtr QVSVFoundItemsController::currentList() const
{
    std::lock_guard guard(lock);
    return current_;
}

QVSVFoundItemPtr QVSVFoundItemsController::itemWithId(QVSVFoundItemId id) const
{
    std::lock_guard guard(lock);
    // Ids grow with the creation order and purges keep that order: a binary search finds the item.
    auto found = std::lower_bound(allItems_->begin(), allItems_->end(), id,
                                  [](const QVSVFoundItemPtr& item, QVSVFoundItemId wanted) { return item->id() < wanted; });
    if (found != allItems_->end() && (*found)->id() == id)
        return *found;
    return nullptr;
}

QVSVFoundItemList QVSVFoundItemsController::itemsForLabel(int16_t label) const
{
    QVSVFoundItemList result;
    // Walks a copy, so the controller's lock is not held while the items are asked for their
    // labels.
    for (const QVSVFoundItemPtr& item : allItems()) {
        if (item->sorvaneLabel() == label)
            result.push_back(item);
    }
    return result;
}

// Counts the different groups among the given items, in any order. After sorting, each rise above
// the highest number so far is a new group; starting at 0 leaves out items of no group. Groups 8,
// 0, 3, 3 give 2.
int QVSVFoundItemsController::groupCountWithArray(const QVSVFoundItemList& items)
{
    std::vector<int32_t> groups;
    groups.reserve(items.size());
    for (const QVSVFoundItemPtr& item : items)
        groups.push_back(item->groupCount());
    std::sort(groups.begin(), groups.end());
    int count = 0;
    int32_t highest = 0;
    for (int32_t group : groups) {
        if (group > highest) {
            highest = group;
            ++count;
        }
    }
    return count;
}

std::vector<uint8_t> QVSVFoundItemsController::groupShades() const
{
    return currentList()->shades;
}

QVariantList QVSVFoundItemsController::updateGroupInfoArrayWithObject(const QVariant& object)
{
    QVariantList shades;
    // Sent as short values, so receivers must read numbers of that type and not bytes.
    for (uint8_t shade : groupShades())
        shades.append(QVariant::fromValue<short>(shade));
    pl::NotificationCenter::defaultCenter().post(kUpdateGroupInfoArrayNotification, object,
                                                 {{found_items_keys::groupInfoArray, shades}});
    return shades;
}

// ---- removal ----

int QVSVFoundItemsController::addRemovalHook(RemovalHook hook)
{
    // Numbers go up and are not reused, so an old id cannot remove a later hook.
    std::lock_guard guard(lock);
    removalHooks.emplace_back(++lastHookId, std::move(hook));
    return lastHookId;
}

// A removal that has already copied the hooks may still call this one afterwards, so what the hook
// uses must outlast such a job.
void QVSVFoundItemsController::removeRemovalHook(int hookId)
{
    std::lock_guard guard(lock);
    removalHooks.erase(std::remove_if(removalHooks.begin(), removalHooks.end(),
                                      [hookId](const auto& entry) { return entry.first == hookId; }),
                       removalHooks.end());
}

// Gathers the ids by account, then by mailbox, as one text with a line for each id. Mails 12 and
// 15 of one mailbox give 12, a line break, 15.
static void addMail(const QVariantMap& record, QVariantMap& mails)
{
    const QString account = record.value(kAccountNameKey).toString();
    const QString mailbox = record.value(kMailboxNameKey).toString();
    const QString mailId = record.value(kMailIdKey).toString();
    QVariantMap boxes = mails.value(account).toMap();
    QVariantMap box = boxes.value(mailbox).toMap();
    const QString ids = box.value(QVSVApplescript::kMailsKey).toString();
    // An existing entry with an empty text is not taken for a missing one, so just the first id
    // goes without a line break before it.
    box.insert(QVSVApplescript::kMailsKey, ids.isEmpty() && !box.contains(QVSVApplescript::kMailsKey)
                                               ? mailId
                                               : ids + QLatin1Char('\n') + mailId);
    // The maps taken out above are copies, so each level must be put back into the one that holds
    // it or the new id is lost.
    boxes.insert(mailbox, box);
    mails.insert(account, boxes);
}

// Flags the items, tells baskets and hooks, shows the list anew and, for trashed items, tells the
// applications that own them. Returns true only when photo library items were trashed and the list
// still stands. It waits for the main thread along the way, so it belongs on a worker.
bool QVSVFoundItemsController::removeFromList(const QVSVFoundItemList& items, bool isTrashed)
{
    toRemoveCount_ = int(items.size());
    alreadyRemoved_ = 0;
    // The stop flag is cleared by the caller before the job starts: a Stop pressed before this worker
    // got here still stops it.
    QVariantMap mails;
    bool hasMails = false;
    QString iPhotoIds, iTunesIds, iPodIds;
    bool hasiPhoto = false, hasiTunes = false, hasiPod = false;
    QVSVFoundItemList removed;
    removed.reserve(items.size());
    // The baskets are told in slices: each basket takes a slice's items out of its list in one pass.
    std::unordered_map<QVSVItemBasket*, std::vector<QVSVFoundItem*>> leavingBaskets;
    size_t toldUpTo = 0;
    // Sends what has gathered since the last call. toldUpTo marks how far the column has been
    // told: 10,000 items go out as 4096, 4096 and 1808.
    auto tellBaskets = [&] {
        for (auto& [basket, leaving] : leavingBaskets)
            basket->removeFoundItems(leaving, isTrashed);
        leavingBaskets.clear();
        if (basketColumn && toldUpTo < removed.size())
            basketColumn->itemsWillRemove(QVSVFoundItemList(removed.begin() + ptrdiff_t(toldUpTo), removed.end()),
                                          isTrashed);
        toldUpTo = removed.size();
    };
    const QVSVFoundItemServices& services = QVSVFoundItemServices::current();
    for (const QVSVFoundItemPtr& item : items) {
        if (!item)
            continue;
        services.itemWillLeaveTheList();
        for (QVSVItemBasket* basket : item->baskets())
            leavingBaskets[basket].push_back(item.get());
        item->itemWillRemoveWithFlag();
        // Makes displayCurrentList(), further down, purge the flagged items from the full list.
        isChanged = true;
        ++alreadyRemoved_;
        removed.push_back(item);
        // Ids are gathered for trashed items alone; for items merely taken off the list the
        // applications hear nothing.
        if (isTrashed) {
            const QString line = item->trackID().toString() + QLatin1Char('\n');
            if (item->isMailItem()) {
                addMail(item->mailDict(), mails);
                hasMails = true;
            } else if (item->isPhotoItem()) {
                iPhotoIds += line;
                hasiPhoto = true;
            } else if (item->isSyncSong()) {
                if (item->isiTunesTrackID()) {
                    iTunesIds += line;
                    hasiTunes = true;
                } else {
                    iPodIds += line;
                    hasiPod = true;
                }
            }
        }
        if (removed.size() - toldUpTo >= kRemovalSlice)
            tellBaskets();
        // Looked at after the item is fully handled. A stop thus leaves no item half removed, and
        // those already flagged are still told to the baskets and hooks below.
        if (jobIsAborted_.load())
            break;
    }
    // The last items, fewer than a full slice, have not been told yet.
    tellBaskets();
    std::vector<RemovalHook> hooks;
    {
        std::lock_guard guard(lock);
        // Copied so that the hooks run without the lock, which a hook needs free if it asks this
        // controller for its lists.
        for (const auto& entry : removalHooks)
            hooks.push_back(entry.second);
    }
    for (const RemovalHook& hook : hooks)
        hook(removed, isTrashed);
    // With the window going there is no list left to show again, and the applications are not told
    // either.
    if (windowWillClose_ || mainWaits_.isClosed())
        return false;
    if (basketColumn)
        basketColumn->evaluateSmartBasketsAgain();

    if (delegate_)
        runOnMainAndWait([this] { delegate_->deselectAll(); });
    // Purges the flagged items and sets the list again, even when the basket shown held none of
    // them.
    displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
    // The list sorts on this thread and shows the result on the main thread, waiting for it.
    if (delegate_)
        delegate_->updateList();
    if (mainWaits_.isClosed())
        return false;  // the list goes

    if (hasiTunes || hasiPod || hasiPhoto) {
        // One panel covers both libraries; when songs and photos were trashed together, it names
        // iTunes.
        const QString word = pl::localizedString(hasiTunes || hasiPod ? kiTunesWordKey : kiPhotoWordKey);
        pl::performOnMainThread([word] {
            QVSVErrorDelegate::sharedControl().showInformationalPanelWithView(
                kDoNotCloseAppKey, kDoNotCloseAppMessKey, {word, word, word}, kShowAppSupportMessPref);
        });
    }
    QVSVApplescript scripts;
    if (hasMails)
        scripts.notifyMailDeletion(mails);
    if (hasiPhoto)
        scripts.notifyiPhotoDeletion(iPhotoIds);
    // The flag tells the two lists of songs apart: true for those with an iTunes track ID, false
    // for the others.
    if (hasiTunes)
        scripts.notifyDeletion(iTunesIds, true);
    if (hasiPod)
        scripts.notifyDeletion(iPodIds, false);
    // Queued on the controller: dropped when the list has gone meanwhile.
    if (basketColumn)
        QMetaObject::invokeMethod(this, [column = basketColumn] { column->updateAllNeededBaskets(); }, Qt::QueuedConnection);
    return hasiPhoto;
}

// Stops the running jobs through their flags without waiting for them; the joins are left to the
// destructor.
void QVSVFoundItemsController::windowWillClose()
{
    noticeOwner_->close();
    jobIsAborted_ = true;
    stopCreation = true;
    windowWillClose_ = ApplicationTerminatedNow();
    // When the whole application is ending, the walk over all items is skipped. The same flag
    // makes a removal still running return before it shows its list.
    if (!windowWillClose_) {
        for (const QVSVFoundItemPtr& item : allItems())
            item->itemWillRemoveWithFlag();
    }
}

void QVSVFoundItemsController::setSearchCriteriaString(const QString& text)
{
    if (basketColumn)
        basketColumn->setCriteriaDescription(text, 0);
}

void QVSVFoundItemsController::setSearchCriteriaStringInfos(const QVariant& infos)
{
    if (basketColumn)
        basketColumn->setCriteriaDescriptionInfos(infos);
}

// Sets what wantPackageSizes() calls for each id. An empty function turns the requests into
// nothing.
void QVSVFoundItemsController::setPackageSizeWanted(std::function<void(QVSVFoundItemId)> wanted)
{
    packageSizeWanted = std::move(wanted);
}

// The ids are copied into the queued call, since the caller's list may be gone when it runs. The
// call is dropped if this controller is destroyed first.
void QVSVFoundItemsController::wantPackageSizes(const std::vector<QVSVFoundItemId>& ids)
{
    if (ids.empty())
        return;
    // Asked while a basket is counted, maybe on a worker: the job is asked on the main thread.
    QMetaObject::invokeMethod(
        this,
        [this, ids] {
            // Tested when the call runs and not when it is queued, so a function set in between is
            // used.
            if (packageSizeWanted)
                for (const QVSVFoundItemId id : ids)
                    packageSizeWanted(id);
        },
        Qt::QueuedConnection);
}
