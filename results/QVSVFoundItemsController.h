#pragma once
#include "platform/handles.h"
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItem.h"
#include "results/QVSVMainThreadWaits.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QVSVSearchController;
struct TreeToCheck;
struct ArrayCStyle;

// Notification names and keys of the model.
inline const QString kLoadFoundItemsDidTerminateNotification = QStringLiteral("loadFoundItemsDidTerminate");
inline const QString kDisplayingFoundItemsDidTerminateNotification =
    QStringLiteral("displayingFoundItemsDidTerminate");
inline const QString kUpdateGroupInfoArrayNotification = QStringLiteral("updateGroupInfoArray");
inline const QString kBasketDidChangeNotification = QStringLiteral("basketDidChange");
namespace found_items_keys {
inline const QString object = QStringLiteral("object");
inline const QString wObject = QStringLiteral("wObject");
inline const QString groupInfoArray = QStringLiteral("groupInfoArray");
inline const QString strategyBasketCriteria = QStringLiteral("strategyBasketCriteria");
}  // namespace found_items_keys

// One key of a sort: a column identifier and its direction.
struct QVSVSortDescriptor {
    QString key;
    bool ascending = true;
    friend bool operator==(const QVSVSortDescriptor&, const QVSVSortDescriptor&) = default;
};
using QVSVSortDescriptors = std::vector<QVSVSortDescriptor>;
// As a list of {"key", "ascending"} maps (the form baskets and preferences keep).
QVariantList sortDescriptorsToVariant(const QVSVSortDescriptors& descriptors);
QVSVSortDescriptors sortDescriptorsFromVariant(const QVariantList& list);

// What the model asks of its result list. Called on the main thread unless said otherwise.
class QVSVFoundItemsDelegate {
public:
    virtual ~QVSVFoundItemsDelegate() = default;
    virtual void setCanSelect(bool) {}
    virtual void setJobDidTerminated(bool) {}
    virtual void startToDisplayData() {}
    // The current list changed: the list reloads from the model.
    virtual void updateList() {}
    virtual void restoreHeaderListIfNeeded() {}
    virtual void endToDisplayData() {}
    virtual void deselectAll() {}
    // The smart baskets found which copy of each group stays: the rows show it again. Main thread.
    virtual void keptCopiesChanged() {}
    // The window's info line for 20 seconds (a strings-table key).
    virtual void installInfoTimer(const QString& /*messageKey*/) {}
    // Clears the info line when it still shows the message of that key.
    virtual void withdrawInfoMessage(const QString& /*messageKey*/) {}
};

// The caller of groupItemsByLocation (the move engine's or the burn's controller).
class QVSVLocationGroupingDelegate {
public:
    virtual ~QVSVLocationGroupingDelegate() = default;
    virtual QString infoText() const { return {}; }
    virtual void updateFieldInfoWithString(const QString&) {}
    virtual void setAlreadyCheckedCount(int) {}
    virtual bool wasStopped() const { return false; }
};

// One chosen item as the grouping by location sees it.
struct QVSVLocationCandidate {
    QByteArray nativePath;
    bool isPlainFolder = false;  // a folder that is not a package: it takes what it holds along
    bool isKnown = true;         // false: the item is known to be gone
};
// The grouping by location over chosen items: the indices of those that still exist and lie inside no
// other chosen plain folder, the last given first. Folders are told by their device and inode, never by
// path strings. Runs on the caller's worker thread; the delegate may be null.
std::vector<size_t> groupCandidatesByLocation(const std::vector<QVSVLocationCandidate>& candidates,
                                              QVSVLocationGroupingDelegate* delegate);

// The current list as one unchanging snapshot: its items and the shade (1 or 2) of every row, which
// switches wherever the group changes. Made on the thread that sets the list, so that a view takes it
// over in constant time.
// The Aperture application ("" when none is installed) and its library's version, for a list of a
// search of Aperture.
struct QVSVSearchedAperture {
    QString applicationPath;
    int libraryVersion = 0;
};

struct QVSVCurrentList {
    QVSVFoundItemList items;
    std::vector<uint8_t> shades;
};
using QVSVCurrentListPtr = std::shared_ptr<const QVSVCurrentList>;

// The model of one result window: turns the engine's result into found items on a worker thread,
// handing every node back to the engine as soon as its item exists; keeps the store of all items (by
// stable id), the current list of the selected basket, the search's flags, the groups and counts.
// The recursive notificationLock() guards allItems and the current list; long walks copy under it.
class QVSVFoundItemsController : public QObject {
    Q_OBJECT
public:
    QVSVFoundItemsController(QVSVFoundItemsDelegate* delegate, QVSVBasketColumn* basketControl,
                             QObject* parent = nullptr);
    // Stops and waits for the creation thread; the engine gets back every node it has not had back.
    ~QVSVFoundItemsController() override;

    // The model's opaque id and its text form, the object of "loadFoundItemsDidTerminate".
    pl::HandleId handle() const { return selfHandle; }
    QString objectId() const;

    // ---- list creation ----
    // Takes the "searchDidTerminate" user information and the engine that owns its nodes; the engine is
    // held until every node went back, then let go ("displayingFoundItemsDidTerminate" is posted with
    // its window object). Starts the creation thread; call once.
    void createListWithResult(const QVariantMap& searchResultInfo, std::shared_ptr<QVSVSearchController> engine);
    // Appends an item made from the node (the creation thread is the only writer until the list is made).
    QVSVFoundItemPtr addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter = {});
    bool listIsComplete() const { return listComplete.load(); }
    bool engineHeld() const;
    // Progress of the take-over: nodes taken so far and in all (0 while not counted yet).
    int itemsTakenOver() const { return takenOver.load(); }
    int itemsToTakeOver() const { return toTakeOver.load(); }

    // ---- lists ----
    void displayCurrentList(int basketIndex);
    void checkChanged();
    // The selected basket's list is made and sorted on the list's worker, the list greyed meanwhile;
    // shown, when given, runs on that worker with the new list once the list shows it.
    void basketDidChange(std::function<void(const QVSVFoundItemList&)> shown = {});
    // Main thread, after stopMainThreadWaits: waits for the basket's display job to end.
    void joinDisplayJob();
    bool isDisplaying() const;
    int numberOfItems() const;
    // The row's item, or an empty item for a row that does not exist.
    QVSVFoundItemPtr childAtIndex(int row) const;
    int foldersCount() const;
    QVSVFoundItemList allItems() const;
    // The same list, shared by the readers that ask for it while it is unchanged (the baskets filling
    // side by side), so that each does not copy it.
    std::shared_ptr<const QVSVFoundItemList> sharedAllItems() const;
    int numberOfAllItems() const;
    QVSVFoundItemList items() const;
    // The current list and its shades as they are now; never null.
    QVSVCurrentListPtr currentList() const;
    QVSVFoundItemPtr itemWithId(QVSVFoundItemId id) const;  // nullptr when not in the store
    QVSVFoundItemList itemsForLabel(int16_t label) const;
    static int groupCountWithArray(const QVSVFoundItemList& items);
    // The shade (1 or 2) of every row of the current list: it switches wherever the group changes.
    std::vector<uint8_t> groupShades() const;
    // Shades (1 or 2 per row of the current list), posted as "updateGroupInfoArray" with object.
    QVariantList updateGroupInfoArrayWithObject(const QVariant& object);

    // ---- removal ----
    // On a worker thread; answers true when iPhoto items were among the removed trashed items.
    bool removeFromList(const QVSVFoundItemList& items, bool isTrashed);
    void abortJob() { jobIsAborted_ = true; }
    bool jobIsAborted() const { return jobIsAborted_.load(); }
    void setJobIsAborted(bool aborted) { jobIsAborted_ = aborted; }
    int toRemoveCount() const { return toRemoveCount_.load(); }
    int alreadyRemoved() const { return alreadyRemoved_.load(); }
    // Called with the removed items (not yet purged) after each removal, on the removing thread.
    using RemovalHook = std::function<void(const QVSVFoundItemList& removed, bool isTrashed)>;
    int addRemovalHook(RemovalHook hook);
    void removeRemovalHook(int hookId);

    void windowWillClose();
    // What the list's workers run on the main thread and wait for; false (not run) once the list goes.
    bool runOnMainAndWait(const std::function<void()>& fn) { return mainWaits_.runAndWait(fn); }
    // The list goes: no worker waits on the main thread from now on, so the workers can be joined.
    void stopMainThreadWaits() { mainWaits_.close(); }
    void setSearchCriteriaString(const QString& text);
    void setSearchCriteriaStringInfos(const QVariant& infos);

    // ---- sorting, name search, column sets ----
    void sortDataUsingDescriptors(const QVSVSortDescriptors& descriptors);
    void songHeadersInfoWithArray();
    QVSVSortDescriptors currentSortDescriptors() const;
    void setCurrentSortDescriptors(const QVSVSortDescriptors& descriptors);
    QString currentSession(bool* isUserBasket) const;
    QVariantList currentColumns() const;
    void changeSmartBasketColumns(const QVariantList& columns);
    QString currBasketTitle() const;
    // The row of the first match, or -1 (no match, or a search basket was made).
    int searchItemFromSearchFieldWithString(const QString& string, const QString& baskteTitle);
    bool sortIsTerminated() const { return sortIsTerminated_.load(); }

    // ---- library items ----
    QVSVFoundItemList iTunesItems() const;
    QVSVFoundItemList iPodItems() const;
    QVSVFoundItemList iPhotoItems() const;
    QVSVFoundItemList apertureItems() const;
    QVSVFoundItemList mailItems() const;
    void createPlaylistWithName(const QString& name);
    bool markApertureItems(const QVSVFoundItemList& items, bool trash, bool* masterImage);
    // Shows the dead-records panel through the handler the window assembly installed.
    void showDeads(const QVariantList& deadRecords);
    using DeadRecordsHandler = std::function<void(const QVariantList& records, bool isiPhoto)>;
    static void setDeadRecordsHandler(DeadRecordsHandler handler);
    // The same panel for a search that found only dead records (no result window is made for it).
    static void showDeadRecordsPanel(const QVariantList& deadRecords, bool isiPhoto);

    // ---- the library refresh of a saved basket ----
    // A basket-filling thread asks the window's smart-basket editor (on the main thread) to rebuild a
    // saved basket's library "is in" lists, then waits for the answer: the rebuilt criteria, or nullopt
    // when cancelled() turned true first.
    void beginAppSuppRefresh();
    std::optional<QVariantMap> waitForAppSuppDictCriteria(const std::function<bool()>& cancelled);
    // The editor's answer, on the main thread.
    void updateAppSuppDictCriteria(const QVariantMap& criteria);

    // ---- grouping by location ----
    QVSVFoundItemList groupItemsByLocation(const QVSVFoundItemList& items, QVSVLocationGroupingDelegate* delegate);

    // ---- the search's values ----
    QVariantList searchedLocations() const { return locsArray; }
    // As the search read them, or the creation thread for a list that was not searched here (a saved
    // result); empty when no location is Aperture. Known from listReadyForBaskets on.
    QVSVSearchedAperture searchedAperture() const;
    QVariantMap strategyBasketCriteria() const { return strategyBasketCriteria_; }
    int16_t currSorvaneLabel() const { return currSorvaneLabel_; }
    int32_t checkedItemsCount() const { return checkedItemsCount_; }
    bool isSameSearch() const { return isSameSearch_; }
    bool isSizeCompared() const { return isSizeCompared_; }  // the search compared sizes or contents
    // What the search compared of its members' bytes (search_result_keys::comparedContent): 1 data forks,
    // 2 resource forks, added; a result that does not say is taken as one that compared both.
    int comparedContent() const { return comparedContent_; }
    bool excludeFolder() const { return excludeFolder_; }
    // Its groups are pictures that look alike, not the same bytes (search_result_keys::isLookAlike).
    bool isLookAlike() const { return isLookAlike_; }
    bool isSearchSong() const { return isSearchSong_; }
    bool isSearchExif() const { return isSearchExif_; }
    bool isPlaylist() const { return isPlaylist_; }
    QString playlistName() const { return playlistName_; }
    bool isDeads() const { return isDeads_; }
    QVariantList deadItems() const { return deadItems_; }
    bool isiPhoto() const { return isiPhoto_; }
    bool isAperture() const { return isAperture_; }
    bool isMasterImages() const { return isMasterImages_; }
    bool isMail() const { return isMail_; }
    bool isiTunes() const { return isiTunes_; }
    bool isiPod() const { return isiPod_; }
    uint32_t groupCount() const { return groupCount_; }
    QVSVBasketColumn* basketCntrl() const { return basketColumn; }
    // Who measures packages off the window's thread (the list's package-size job); set on the main thread.
    void setPackageSizeWanted(std::function<void(QVSVFoundItemId)> wanted);
    // From any thread: these packages are measured by that job, whose answer repaints what shows them.
    void wantPackageSizes(const std::vector<QVSVFoundItemId>& ids);
    QVSVFoundItemsDelegate* delegate() const { return delegate_; }
    std::recursive_mutex& notificationLock() const { return lock; }

signals:
    // From the creation thread: nodes taken over so far and in all.
    void takeOverProgress(int done, int total);
    // Just before listCreated, from the creation thread: queued to the basket column, whose fills then
    // start before the list is laid out and run meanwhile.
    void listReadyForBaskets();
    // After "loadFoundItemsDidTerminate", on the main thread.
    void listCreated();
    // The current list was replaced (basket change, sort, purge), from any thread.
    void currentListChanged();

private:
    void doCreateList(std::shared_ptr<QVSVSearchController> engine, ArrayCStyle* first);
    void showNewBasketContent();
    void releaseRemainingNodes(QVSVSearchController* engine, ArrayCStyle* cell);
    // Learns what searchedAperture answers when the search did not hand it over: read on a thread of its
    // own, which the creation thread waits for until the list is stopped.
    void learnSearchedAperture();
    // The same, with the label preference read once for the whole list.
    QVSVFoundItemPtr addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter, bool showsLabel);
    // The list of all items, to be changed in place; a copy first while readers share it. Under lock.
    QVSVFoundItemList& allItemsToChange();
    void setCurrentList(QVSVFoundItemList list);
    // A sort's result replaces the list only while it is still the list that was sorted.
    bool replaceCurrentListIfUnchanged(QVSVFoundItemList list, uint64_t generation);
    QString columnSessionKey() const;

    QVSVFoundItemsDelegate* delegate_ = nullptr;
    QVSVBasketColumn* basketColumn = nullptr;
    pl::HandleId selfHandle = pl::kNoHandle;
    mutable std::recursive_mutex lock;
    std::mutex appSuppLock;
    std::condition_variable appSuppAnswered;
    std::optional<QVariantMap> appSuppAnswer;
    // Under lock. Readers share it; a change while it is shared is made to a copy (the takeover adds to
    // a list nobody holds yet).
    std::shared_ptr<QVSVFoundItemList> allItems_ = std::make_shared<QVSVFoundItemList>();
    QVSVCurrentListPtr current_ = std::make_shared<const QVSVCurrentList>();  // under lock
    QVSVFoundItemId lastId = kNoFoundItemId;
    std::thread creationThread;
    std::thread displayThread;
    mutable std::mutex displayLock;
    bool displayRunning = false;  // under displayLock
    bool displayAgain = false;    // under displayLock
    std::function<void(const QVSVFoundItemList&)> afterShown;  // under displayLock
    std::function<void(QVSVFoundItemId)> packageSizeWanted;  // main thread only
    std::shared_ptr<QVSVSearchController> heldEngine;  // under lock
    std::atomic<bool> listComplete{false};
    std::atomic<bool> stopCreation{false};
    std::atomic<int> takenOver{0};
    std::atomic<int> toTakeOver{0};
    std::atomic<bool> jobIsAborted_{false};
    std::atomic<int> toRemoveCount_{0};
    std::atomic<int> alreadyRemoved_{0};
    std::atomic<bool> sortIsTerminated_{true};
    std::atomic<bool> isChanged{false};
    uint64_t listGeneration = 0;  // under lock; grows with every change of the current list
    QVSVSortDescriptors ownSortDescriptors;  // without a basket column
    bool songsTagAleadyTaken = false;
    bool allPathsAreGot = false;
    bool windowWillClose_ = false;
    // Its items' window, as far as saying them gone goes.
    const std::shared_ptr<QVSVGoneNoticeOwner> noticeOwner_ = std::make_shared<QVSVGoneNoticeOwner>();
    std::vector<std::pair<int, RemovalHook>> removalHooks;  // under lock
    QVSVMainThreadWaits mainWaits_;
    int lastHookId = 0;

    QVariantList locsArray;
    std::optional<QVSVSearchedAperture> searchedAperture_;  // under lock
    QVariantMap strategyBasketCriteria_;
    int16_t currSorvaneLabel_ = -1;
    int32_t checkedItemsCount_ = 0;
    bool isSizeCompared_ = true;
    int comparedContent_ = 3;
    bool isLookAlike_ = false;
    bool isSameSearch_ = false, excludeFolder_ = false, isSearchSong_ = false, isSearchExif_ = false;
    bool isPlaylist_ = false, isDeads_ = false;
    bool isiPhoto_ = false, isAperture_ = false, isMasterImages_ = false, isMail_ = false, isiTunes_ = false,
         isiPod_ = false;
    QString playlistName_;
    QVariantList deadItems_;
    uint32_t groupCount_ = 0;
};
