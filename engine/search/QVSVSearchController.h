#pragma once
#include "engine/compare/DuplicateTree.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/records/EngineTrees.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchDelegate.h"
#include "engine/walk/ThreadInfo.h"
#include "platform/catalog.h"
#include "platform/handles.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

class QObject;
class QVFilesUtilities;
class ApplicationLookup;
class QVMDQuery;
class SmartFolderQuery;

// Keys of the request a search window hands to prepareToSearchWithDict (besides the criteria keys).
namespace scan_list_keys {
inline const QString listToScan = QStringLiteral("listToScan");
inline const QString isMail = QStringLiteral("isMail");
inline const QString isASearchForEmptyFoldersAfterTrashed = QStringLiteral("isASearchForEmptyFoldersAfterTrashed");
}  // namespace scan_list_keys

// Keys of a location record and of a library record of the request.
namespace location_keys {
inline const QString path = QStringLiteral("path");
inline const QString name = QStringLiteral("name");
inline const QString isSmartFolder = QStringLiteral("isSmartFolder");
inline const QString isDisk = QStringLiteral("isDisk");
inline const QString excluded = QStringLiteral("excluded");
inline const QString isAppSupport = QStringLiteral("isAppSupport");
inline const QString sorvaneLabel = QStringLiteral("sorvaneLabel");
inline const QString apertureSorvaneLabel = QStringLiteral("apertureSorvaneLabel");
inline const QString isMail = QStringLiteral("isMail");
inline const QString mailName = QStringLiteral("mailName");
inline const QString mailIconPath = QStringLiteral("mailIconPath");
inline const QString mailPath = QStringLiteral("mailPath");
inline const QString isiTunes = QStringLiteral("isiTunes");
inline const QString isiPod = QStringLiteral("isiPod");
inline const QString isiPhoto = QStringLiteral("isiPhoto");
inline const QString isAperture = QStringLiteral("isAperture");
inline const QString isMasterImages = QStringLiteral("isMasterImages");
}  // namespace location_keys

// The notification that carries a finished search, and the keys of its user information.
inline const QString kSearchDidTerminateNotification = QStringLiteral("searchDidTerminate");
namespace search_result_keys {
inline const QString result = QStringLiteral("result");
inline const QString resultCount = QStringLiteral("resultCount");
inline const QString locations = QStringLiteral("locations");
inline const QString isSameSearch = QStringLiteral("isSameSearch");
inline const QString isUniqueSearch = QStringLiteral("isUniqueSearch");
inline const QString isSearchSong = QStringLiteral("isSearchSong");
inline const QString isSearchExif = QStringLiteral("isSearchExif");
inline const QString excludeFolder = QStringLiteral("excludeFolder");
inline const QString wasStopped = QStringLiteral("wasStopped");
inline const QString checkedFilesCount = QStringLiteral("checkedFilesCount");
inline const QString currSorvaneLabel = QStringLiteral("currSorvaneLabel");
inline const QString searchDelegate = QStringLiteral("searchDelegate");
inline const QString groupCount = QStringLiteral("groupCount");
inline const QString isiPhoto = QStringLiteral("isiPhoto");
inline const QString isAperture = QStringLiteral("isAperture");
inline const QString isMail = QStringLiteral("isMail");
inline const QString isiTunes = QStringLiteral("isiTunes");
inline const QString isiPod = QStringLiteral("isiPod");
inline const QString isMasterImages = QStringLiteral("isMasterImages");
inline const QString isASearchForEmptyFoldersAfterTrashed = QStringLiteral("isASearchForEmptyFoldersAfterTrashed");
inline const QString isPlaylist = QStringLiteral("isPlaylist");
inline const QString playlistName = QStringLiteral("playlistName");
inline const QString isDeads = QStringLiteral("isDeads");
inline const QString deadItems = QStringLiteral("deadItems");
// Paths of the locations that were not searched because a location could not be found: the search
// did not cover everything that was asked for. Absent when every location was read.
inline const QString missingLocations = QStringLiteral("missingLocations");
}  // namespace search_result_keys

// The engine of one search: parses the criteria, walks the locations on its search thread and at most
// two walker threads, tests every item, builds the duplicate tree or keeps unique or custom items, and
// posts the result list in "searchDidTerminate". The object must outlive the hand-over of its result:
// every node of the list comes back through releaseSingleNode.
class QVSVSearchController {
public:
    static constexpr size_t kThreadStackSize = 62914560;
    static constexpr int kBatchSize = 56;
    static constexpr int kUserCanceledErr = -128;

    // A search for the window windowObj (its opaque id is the notification's object) reporting to delegate.
    QVSVSearchController(QObject* windowObj, QVSVSearchDelegate* delegate);
    // An engine without a search, for a restored saved result.
    QVSVSearchController();
    // Stops nothing by itself: a running search is waited for (the delegate must report the stop first).
    ~QVSVSearchController();
    QVSVSearchController(const QVSVSearchController&) = delete;
    QVSVSearchController& operator=(const QVSVSearchController&) = delete;

    // ---- set-up and the search thread ----
    void prepareToSearchWithDict(const QVariantMap& dict);
    void checkDoubleLocations();
    ExcludedInfo* setupExcluded(const QStringList& paths);
    void setupThreadingSupport();
    void doSearch();
    // Waits until the search thread has ended (after its result was posted). True when it had run.
    bool waitForSearchThread();

    // ---- counters ----
    void setItemsFoundProgress(uint32_t count);
    void setItemsToCheckProgress(uint32_t count);
    void setItemsCheckedProgress(uint32_t count);
    void setProgressVariables();
    bool setMainInfoName(const QString& key);

    // ---- catalog information to item ----
    bool setCurrVariables(SearchItemInfo* item, const pl::CatalogInfo& fsCatInfo, int16_t sorvaneLabel);
    bool setCurrPackagesVariables(SearchItemInfo* item);
    bool isExcluded(const pl::FSRef& ref, const ExcludedInfo& excluded) const;
    // The engine's time zone for the local file dates (the system's by default).
    void setTimeZone(const QTimeZone& zone) { timeZone = zone; }

    // ---- result list, hand-over and release ----
    void processFoundItem(TreeToCheck* node);
    bool setcStyleArray(ArrayCStyle* list);
    void freeUnusedTreeNodes(TreeToCheck* root);
    void releaseSingleNode(TreeToCheck* node);
    void releaseUnusedMemoryItem(SearchItemInfo* item);
    static ExifInfo* releaseExifData(ExifInfo* exif);
    void releaseUnusedPrefsMemory();
    void freeUnusedInfoCStyle();
    void freeUnusedFSCArray();
    void addFolderToNode(TreeToCheck* node, TreeToCheck** toTree);
    int16_t findSameFolder(TreeToCheck* node, TreeToCheck* toTree) const;
    int16_t folderAlreadyExists(TreeToCheck* treeNode, TreeToCheck* node);
    void addNodeAppRefToTree(FSRefTree* node, FSRefTree** tree);
    int16_t findSameAppItem(const SearchItemInfo& item, FSRefTree* toTree) const;
    int16_t appItemAlreadyExists(FSRefTree* root, const SearchItemInfo& itemToFind) const;
    void freeAppRefsTreeNodes(FSRefTree* root);

    // The result of a "searchDidTerminate": the list's first cell (its handle is given up, so only
    // the first caller gets it) and the engine to hand every node back to.
    static ArrayCStyle* takeResultList(const QVariantMap& searchResultInfo);
    static QVSVSearchController* searchControllerOfResult(const QVariantMap& searchResultInfo);
    // The notification's object for this engine's window.
    QString windowObjectId() const;

    // ---- second pass ----
    void secondTestProcess();
    void secondTestProcessWithArray(ItemInfoArrayCStyle** queueHead);
    void secondTestForItem(SearchItemInfo item);
    // The duration pass, on the walker that the final wait starts once the first tree is torn down.
    void collectSongsTime();
    void compareForSongDuration(const std::vector<TreeToCheck*>& nodes);

    // ---- per-item processing ----
    void processFolderItem(SearchItemInfo item);
    void processFileItem(SearchItemInfo item);
    void performTestOneForItem(SearchItemInfo item);
    int16_t currLabel() const;
    // Step of the per-item test that hands a passing record to the queue: the cell owns its objects.
    void pushItemToQueue(const SearchItemInfo& item);

    // ---- folder walk and walker threads ----
    void searchForRef(const pl::FSRef& ref, const ExcludedInfo& excluded, int16_t sorvaneLabel);
    int iterateSearch(const pl::FSRef& ref, const ExcludedInfo& excluded);
    bool startNewThreadWithFSRef(const pl::FSRef& ref, const pl::CatalogInfo& itemInfo, const QByteArray& itemName,
                                 int16_t currLabel, const ExcludedInfo& excluded);
    bool checkThreadItem(const ThreadInfo& info);
    void doSearchThread1();
    void doSearchThread2();
    void waitUntilFreeThread();
    void waitUntilThreadTerminated();

    // ---- special searches ----
    bool checkForEmptyFolder(const pl::FSRef& ref);
    // May replace the record by its topmost empty ancestor inside the searched location.
    bool startCheckForEmptyFolder(SearchItemInfo* item);
    void freeUnusedFoldersTreeNodes(TreeToCheck* root);
    void doCheckEmptyFoldersAfterTrashed();
    int listTemporaryFolder(const pl::FSRef& disk, int16_t sorvaneLabel);
    int searchForUnusedPrefs();
    bool isOrphanItem(SearchItemInfo* item);
    bool isUnusedPreferences(SearchItemInfo* item);

    // ---- music filter ----
    bool isRightSong(SearchItemInfo* item);
    bool isAACFile(SearchItemInfo* item);
    bool isMP3File(SearchItemInfo* item);
    bool isSoundItem(SearchItemInfo* item);

    // ---- smart folders ----
    void gatherSmartFolderItemsWithDict(const QVariantMap& location, int16_t sorvaneLabel);
    // The runner's end (queryDone:qvQuery:), on the runner's thread: starts doQuerySearch on a thread.
    void queryDone(const std::shared_ptr<const SmartFolderQuery>& query, QVMDQuery* runner, int16_t sorvaneLabel);
    void doQuerySearch(std::shared_ptr<const SmartFolderQuery> query, int16_t sorvaneLabel);
    // The entries that do not lie inside a folder entry, in reverse order.
    QVariantList groupItemsByLocation(const QVariantList& entries);

    // ---- state read by the tests of items and by the result ----
    const QVSVSearchCriteria& searchCriteria() const { return criteria; }
    bool sameSearch() const { return isSameSearch; }
    bool uniqueSearch() const { return isUniqueSearch; }
    bool isTimeAlreadyGot() const { return timeAlreadyGot; }
    bool isCollectAppTerminated() const { return collectAppIsTerminated; }
    FSRefTree* libraryOwnedFiles() const { return appRefsTree; }
    bool searchIsStopped() const;
    std::recursive_mutex& progressMutex() { return progressLock; }
    uint32_t checkedFilesCount = 0;
    uint32_t itemsFoundCount = 0;
    uint32_t itemsToCheck = 0;
    uint32_t notDupesCount = 0;
    uint32_t currGroupCount = 0;

    // Records and threads alive in every engine of the process (tests look for leaks with them).
    static int64_t liveNodeCount();
    static int64_t liveQueueCellCount();
    static int liveThreadCount();

private:
    // What the duplicate tree asks of the engine.
    void itemsFoundDidIncrease();
    void notDupesDidIncrease();
    uint32_t nextGroupId();
    bool isOnlyDuration() const { return isOnlyDurationFlag; }
    struct TreeLink;
    friend struct TreeLink;
    std::unique_ptr<TreeLink> treeLink;
    struct ItemHost;
    friend struct ItemHost;
    struct ItemHostDeleter {
        void operator()(ItemHost* host) const;
    };
    std::unique_ptr<ItemHost, ItemHostDeleter> itemHost;
    void makeItemHost();
    void makeDuplicateTree();

    struct WalkerSlot;
    struct WalkLevel;
    bool walkTopLevel(pl::DirectoryReader& reader, const QString& path, const ExcludedInfo& excluded,
                      int16_t label);
    int walkFolder(pl::DirectoryReader& reader, const QString& path, const ExcludedInfo& excluded);
    bool prepareEntry(const pl::DirectoryReader::Entry& entry, const QString& folderPath, int16_t label,
                      SearchItemInfo* item);
    bool skipEntry(const pl::DirectoryReader::Entry& entry, const QString& folderPath,
                   const ExcludedInfo& excluded) const;
    void walkerBody(int which);
    bool claimWalker(int which, const ThreadInfo& order);
    bool walkersIdle() const;
    bool oneWalkerIdle() const;
    void waitForWork(const std::function<bool()>& done);
    void wakeSearchThread();
    void joinFinishedWalkers();
    QVFilesUtilities& fileUtility() const;
    uint32_t macDate(const pl::CatalogTime& time) const;
    void postResult();
    void startSearchThread();
    // Special searches and smart folders.
    bool folderReaderIsEmpty(pl::DirectoryReader& reader);
    void addSearchRoot(const QString& nativePath);
    bool isSearchRoot(const QString& nativePath) const;
    void startCheckEmptyFoldersAfterTrashed();
    void showMainInfoText(const QString& text);
    static QString managingSmartFolderText(int step);
    void stopQueries();
    void joinQueryThreads();
    struct SmartFolderLink;
    friend struct SmartFolderLink;
    void teardownQueue();
    ItemInfoArrayCStyle* takeQueueHead();

    // identity
    QObject* windowObj = nullptr;
    QVSVSearchDelegate* delegate = nullptr;
    pl::HandleId windowHandle = pl::kNoHandle;
    pl::HandleId selfHandle = pl::kNoHandle;

    // input
    QVariantList locsArray;
    QVSVSearchCriteria criteria;
    bool isSameSearch = false;
    bool isUniqueSearch = false;
    bool isASearchForEmptyFoldersAfterTrashed = false;

    // labels
    int16_t currSorvaneLabel = -1;
    int16_t thread1Label = -1;
    int16_t thread2Label = -1;
    int16_t currTempFolderLabel = -1;
    int16_t resultLabel = -1;
    std::atomic<bool> isSearchSynchronize{false};

    // exclusions
    std::vector<ExcludedInfo*> excludedArray;
    QStringList missingLocations;

    // walkers
    ThreadInfo t1Info, t2Info;
    std::atomic<bool> t1IsWorking{false}, t2IsWorking{false};
    pthread_t t1Thread{}, t2Thread{};
    bool t1Joinable = false, t2Joinable = false;
    std::unique_ptr<QVFilesUtilities> t1FileCntrl, t2FileCntrl;
    std::mutex walkerLock;  // claims of a walker slot together with its work order

    // phase flags
    std::atomic<bool> mainCompleted{false};
    std::atomic<bool> timeAlreadyGot{false};
    bool isOnlyDurationFlag = false;
    bool collectAppIsTerminated = false;
    bool duplicateFoldersAlreadyChecked = false;
    bool isMail = false;
    std::atomic<int> queryisWorking{0};  // smart-folder searches under way
    bool canICheckTheIDs = false;
    bool wasStoppedAtEnd = false;
    bool searchediTunes = false, searchediPod = false, searchediPhoto = false, searchedAperture = false,
         searchedMasterImages = false;

    // locks
    std::recursive_mutex notificationLock;  // item queue
    std::recursive_mutex progressLock;      // counters
    std::recursive_mutex nodeIdLock;        // library identifier trees
    std::condition_variable_any wakeCondition;  // with notificationLock: queue filled, walker ended

    // trees and lists
    TreeToCheck* checkTree = nullptr;
    TreeToCheck* foldersTree = nullptr;
    ArrayCStyle* cStyleArray = nullptr;
    ItemInfoArrayCStyle* itemInfoCStyle = nullptr;
    FSRefTree* appRefsTree = nullptr;
    FSRefArrayCStyle* fsCArray = nullptr;
    std::vector<SearchItemInfo*> applsForUnusedPrefs;
    std::vector<TreeToCheck*> durationItems;
    QVariantList deadItems;
    std::vector<std::shared_ptr<QVMDQuery>> queries;  // running smart-folder runners, under notificationLock
    std::vector<pthread_t> queryThreads;               // smart-folder threads to join, under notificationLock
    std::unique_ptr<ApplicationLookup> applicationLookup;
    // The folders every walk starts from: the nested-empty climb never goes above one of them.
    mutable std::mutex rootsLock;
    QStringList searchRoots;
    std::unique_ptr<DuplicateTree> duplicateTree;

    // dates
    QTimeZone timeZone;

    // the search thread
    pthread_t searchThread{};
    std::atomic<bool> searchThreadRunning{false};
    QString trashName;
};
