#pragma once
#include "engine/cache/ContentCache.h"
#include "engine/lookalike/LookAlikeLeftOut.h"
#include "engine/compare/DuplicateTree.h"
#include "engine/compare/SameSizeReadAhead.h"
#include "engine/compare/SmallItemReadAhead.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/folders/FolderCopies.h"
#include "engine/records/EngineTrees.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchDelegate.h"
#include "engine/walk/FolderLookAhead.h"
#include "engine/walk/SpinningLock.h"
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
#include <optional>
#include <pthread.h>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;
class QVFilesUtilities;
class ApplicationLookup;
class InstalledApplications;
class QVMDQuery;
class SmartFolderQuery;
class MailFolderWalk;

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
inline const QString iTunesName = QStringLiteral("iTunesName");
inline const QString iTunesIconPath = QStringLiteral("iTunesIconPath");
inline const QString iTunesPath = QStringLiteral("iTunesPath");
inline const QString isAlliTunesSongs = QStringLiteral("isAlliTunesSongs");
inline const QString itPlaylists = QStringLiteral("itPlaylists");
inline const QString iPodName = QStringLiteral("iPodName");
inline const QString iPodIconPath = QStringLiteral("iPodIconPath");
inline const QString iPodPath = QStringLiteral("iPodPath");
inline const QString iPhotoName = QStringLiteral("iPhotoName");
inline const QString iPhotoIconPath = QStringLiteral("iPhotoIconPath");
inline const QString iPhotoPath = QStringLiteral("iPhotoPath");
inline const QString isAlliPhotoImages = QStringLiteral("isAlliPhotoImages");
inline const QString ipAlbums = QStringLiteral("ipAlbums");
inline const QString apertureName = QStringLiteral("apertureName");
inline const QString apertureIconPath = QStringLiteral("apertureIconPath");
inline const QString aperturePath = QStringLiteral("aperturePath");
inline const QString isAllProjects = QStringLiteral("isAllProjects");
inline const QString apProjects = QStringLiteral("apProjects");
inline const QString keyList = QStringLiteral("keyList");
}  // namespace location_keys

// Keys of an excluded library's entry in the criteria ("name" and "path" are shown on the progress sheet).
namespace excluded_app_keys {
inline const QString name = QStringLiteral("name");
inline const QString path = QStringLiteral("path");
inline const QString libraryPath = QStringLiteral("libraryPath");
inline const QString isAllProjects = QStringLiteral("isAllProjects");
inline const QString apProjects = QStringLiteral("apProjects");
inline const QString keyList = QStringLiteral("keyList");
inline const QString isMasterImages = QStringLiteral("isMasterImages");
inline const QString isVersionImages = QStringLiteral("isVersionImages");
}  // namespace excluded_app_keys

// Keys of the question a library source asks through askToContinueWithDictionary, and of a dead record.
namespace library_question_keys {
inline const QString string = QStringLiteral("string");
inline const QString message = QStringLiteral("message");
inline const QString isAskWithView = QStringLiteral("isAskWithView");
inline const QString app = QStringLiteral("app");
}  // namespace library_question_keys
namespace dead_record_keys {
inline const QString isiTunes = QStringLiteral("isiTunes");
inline const QString isiPhoto = QStringLiteral("isiPhoto");
inline const QString location = QStringLiteral("Location");
}  // namespace dead_record_keys
inline const QString kContainerChildKey = QStringLiteral("child");
inline const QString kMissingFilesDetectedKey = QStringLiteral("Missing_Files_Detected");
inline const QString kMissingFilesDetectedMessageKey = QStringLiteral("Missing_Files_Detected_Mess");
inline const QString kAskReportMissingFilesPreference = QStringLiteral("Ask Report Missing files automatically");

// The notification that carries a finished search, and the keys of its user information.
inline const QString kSearchDidTerminateNotification = QStringLiteral("searchDidTerminate");
namespace search_result_keys {
inline const QString result = QStringLiteral("result");
inline const QString resultCount = QStringLiteral("resultCount");
inline const QString locations = QStringLiteral("locations");
inline const QString isSameSearch = QStringLiteral("isSameSearch");
inline const QString isUniqueSearch = QStringLiteral("isUniqueSearch");
// Whether the search compared sizes (or contents); a result without it is taken as one that did.
inline const QString isSizeCompared = QStringLiteral("isSizeCompared");
// What the search compared of a group's members' bytes: 1 their data forks, 2 their resource forks (an
// int, the two added). Absent: not known (taken as both).
inline const QString comparedContent = QStringLiteral("comparedContent");
// The groups are pictures that look alike, not the same bytes.
inline const QString isLookAlike = QStringLiteral("isLookAlike");
// How many pictures it could not fingerprint (damaged, too large, too slow, unreadable) and left out.
inline const QString lookAlikeLeftOut = QStringLiteral("lookAlikeLeftOut");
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
// A search for folders that are copies: how many folders the walk found holding what was not compared,
// by reason (folder_copies::LeftOut's fields by name). Absent for other searches.
inline const QString folderCopies = QStringLiteral("folderCopies");
// After a search of Aperture: the Aperture application ("" when none is installed) and the version of
// its library, read on the search thread for the window. Absent when Aperture was not searched.
inline const QString apertureApplication = QStringLiteral("apertureApplication");
inline const QString apertureVersion = QStringLiteral("apertureVersion");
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
    // The look-alike pass: the parked pictures fingerprinted, grouped within the groups their other keys
    // made, each group's largest picture first; the rest released (LookAlikePass.cpp).
    void groupLookAlikes();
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
    // Gives the found nodes of this search the names dropped while they waited in the tree.
    void giveBackDroppedNames();
    // Groups form in the order the walkers and the comparison happen to meet their members: they are
    // numbered again from 1 by their first member's path, and the list is put in that order (groups,
    // then paths), so that the same tree and criteria always give the same result. It gives the nodes their
    // dropped names on its way.
    void orderGroupsByFirstPath();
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
    // The queue drained a batch at a time, the small items of each batch read ahead while the one
    // before is compared; false when nothing was taken (the read-ahead does not apply).
    bool secondTestInBatches(bool withDuration);
    // One cell taken off the queue: tested, or freed (false) when it cannot be. crcs: its sums, read ahead.
    bool secondTestForCell(ItemInfoArrayCStyle* cell, uint32_t* crcs = nullptr);
    // nameInPath: the item's originalName was dropped on the way into the queue; it is given back where
    // something reads it before the duplicate tree, which drops it again at once. crcs: its sums, read ahead.
    void secondTestForItem(SearchItemInfo item, bool nameInPath = false, uint32_t* crcs = nullptr);
    // Hands the next queued items that will be compared with items of their size to the read-ahead.
    // detached: cells taken off the queue and not compared yet, oldest first.
    void planReadAhead(const std::vector<ItemInfoArrayCStyle*>* detached = nullptr);
    // The duration pass, on the walker that the final wait starts once the first tree is torn down.
    void collectSongsTime();
    void compareForSongDuration(const std::vector<TreeToCheck*>& nodes);

    // ---- per-item processing ----
    void processFolderItem(SearchItemInfo item);
    void processFileItem(SearchItemInfo item);
    void performTestOneForItem(SearchItemInfo item);
    int16_t currLabel() const;
    // Step of the per-item test that hands a passing record to the queue: the cell owns its objects.
    void pushItemToQueue(SearchItemInfo item);
    // A walker's items go to its own chain first: one lock per chain rather than per item. The
    // calling walker's chain and item count go to the queue and the counters; nothing on other threads.
    void handOverWalkerChain();
    void countItemToCheck();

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
    // The files and folders of the configuration and data homes, each tested as one item.
    void searchDesktopPreferences();
    bool isOrphanItem(SearchItemInfo* item);
    bool isUnusedPreferences(SearchItemInfo* item);

    // ---- music filter ----
    bool isRightSong(SearchItemInfo* item);
    bool isAACFile(SearchItemInfo* item);
    bool isMP3File(SearchItemInfo* item);
    bool isSoundItem(SearchItemInfo* item);

    // ---- library items, shared by the library sources ----
    // A question of a source, on the main thread: 1 when the answer lets the search go on its way.
    void askToContinueWithDictionary(const QVariantMap& question);
    void updatecountsForOnlyDeads();
    // The tree of the records the containers hold, labelled per container; null for no containers.
    static IdsTree* idListTreeWithArray(const QVariantList& containers, int16_t* sorvaneLabel);
    static void addNodeIdToTree(IdsTree* node, IdsTree** tree);
    static void freeIDsTreeNodes(IdsTree* root);
    // 0 when the file identifier (inode) of volume (device) was new and is now recorded, -48 when it
    // was seen before or no memory could be had.
    int32_t idAlreadyExist(uint64_t identifier, uint64_t volume = 0);
    // From a resolved record to an item: reads the catalog information of ref and, in exclusion mode
    // (excluding), adds the file to the library-owned files under exclusionLock (may be null); else labels
    // it (recordLabel when it is not -2, else sourceLabel) and hands it to the per-item processing with the
    // library data, which it takes over (freed when the record yields nothing). False when the search was
    // stopped: the source ends.
    bool processLibraryRecordRef(const pl::FSRef& ref, int16_t sourceLabel, int16_t recordLabel, bool excluding,
                                 std::recursive_mutex* exclusionLock, SongInfo* songInfo = nullptr,
                                 AppSuppInfo* appSuppInfo = nullptr);
    // A record whose file is missing (not in exclusion mode): asks the missing-files question once per
    // search (app: "iTunes" or "iPhoto"), collects deadRecord when dead records are reported, and counts it
    // in an only-dead search. Safe from several workers at once.
    void addMissingRecord(const QVariantMap& deadRecord, const QString& app);
    // The wait of a source for its workers: runs the calling thread's events and, unless excluding, the
    // second pass, until working() answers false.
    void waitForWorkers(const std::function<bool()>& working, bool excluding);
    QVariantList deadRecords() const;

    // ---- library-owned files left out of folder searches ----
    void gatherITunesExcluded(bool iTunes);
    void gatherIPhotoExcluded();
    void gatherApertureExcluded();
    void gatherMailExcluded();

    // ---- iTunes, iPod and iPhoto sources ----
    // whichDB 1: the iTunes library, 0: the iPod's database. containers empty: the whole library.
    void processiTunesLocation(const QString& path, char whichDB, int16_t sorvaneLabel,
                               const QVariantList& containers);
    void processiPhotoLocation(const QString& path, int16_t sorvaneLabel, const QVariantList& containers);
    // Attaches a new SongInfo made from a track record to info (whose ref and name are set).
    void setiTunesSongInfo(const QVariantMap& record, char whichDB, SearchItemInfo* info);
    // Body of an iPhoto worker: {"items": image records, "sorvaneLabel": label}.
    void firstPassForiPhotoWithArray(const QVariantMap& workOrder);
    // Attaches a new AppSuppInfo made from an image record to info.
    void setiPhotoImagesInfo(const QVariantMap& record, SearchItemInfo* info);

private:
    std::unique_ptr<std::recursive_mutex> iPhotoLock;  // exists while one iPhoto location is searched
    std::atomic<int16_t> iPhotoIsWorking{0};           // iPhoto workers still running, changed under iPhotoLock

public:
    // ---- end of iTunes, iPod and iPhoto sources ----

    // ---- Aperture source ----
    void processApertureLocation(const QString& path, int16_t sorvaneLabel, bool masterImage, bool allProjects,
                                 const QVariantList& projectsPaths, const QVariantList& keyList);
    // Starts a worker for each half of the records (secondArray may be empty) and returns when both ended.
    void processApertureLocations(const QVariantList& firstArray, const QVariantList& secondArray,
                                  int16_t sorvaneLabel, bool masterImage, bool allProjects,
                                  const QVariantList& projectsPaths, const QVariantList& keyList);
    void doProcessAperture(const QVariantMap& workOrder);
    // Turns the resolved files waiting in fsCArray into items (or library-owned files when excluding).
    void processApertureRefs();
    bool isProjectUuid(const QString& projectUuid, int32_t* increaseLabel, const QVariantList& inProjects) const;
    bool isPathInChosenProjects(const QString& imagePath, int32_t* increaseLabel, const QVariantList& projectsPaths,
                                const QVariantList& keyList) const;
    // The master file of an older library's image: 0 when found; may replace imageId by its version's.
    int32_t masterImagePath(const QString& imagePath, QString* imageId, pl::FSRef* imageFSRef);
    pl::FSRef fsRefFromData(const QByteArray& aliasData, int32_t* osError);
    QString volumeNameWithVolumeUuid(const QString& volumeUuid, QVariantMap* volumes) const;
    void setApertureImagesInfo(const QString& identifier, SearchItemInfo* item) const;

private:
    int32_t currentApertureVersion();
    int32_t apertureVersion = -1;  // read from the default library at the first Aperture location
    std::unique_ptr<std::recursive_mutex> apertureLock;  // fsCArray, the questions' flags, exclusion inserts
    std::atomic<int32_t> apertureIsWorking{0};

public:
    // ---- end of Aperture source ----

    // ---- Mail source ----
    // Walks Mail's store (found through Mail's preferences; path is not used) on one worker and returns
    // when the walk is over.
    void processMailLocations(const QString& path, int16_t sorvaneLabel);
    void doProcessMail(int16_t sorvaneLabel);
    // One folder of an account and its subfolders.
    void mailsWithPath(const QString& folder, const QVariantMap& mailbox, int16_t sorvaneLabel);
    void processMailFilePath(const QString& path, const QVariantMap& mailInfo, int16_t sorvaneLabel);
    void setMailFileInfo(const QVariantMap& info, SearchItemInfo* item);
    // The size of the message proper of a message file and, through charCount, the length of its
    // byte-count line (0 when the whole file is the message); 0 when the file cannot be read.
    uint32_t mailMessageSizeWithoutXML(const pl::FSRef& ref, uint16_t* charCount);
    static uint16_t mailCharCountWithSize(uint32_t size);

private:
    void mailsWithPath(const QString& folder, const QVariantMap& mailbox, int16_t sorvaneLabel,
                       MailFolderWalk& walk, int depth);
    std::atomic<bool> mailIsWorking{false};

public:
    // ---- end of Mail source ----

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
    // The pictures a look-alike search could not fingerprint, by reason.
    const LookAlikeLeftOut& lookAlikeLeftOut() const { return lookAlikeLeftOut_; }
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
    // Threads that read items ahead of their comparison, for the same-size items and for the small ones
    // alike (by default up to 6 and 3; 0: none). Set before the search starts; the results are the same
    // whatever the count.
    void setReadAheadWorkerCount(unsigned count)
    {
        smallItemReadAheadWorkers = count;
        sameSizeReadAheadWorkers = count;
    }
    // How many long items are planned and not yet taken at most (192 by default); the same results.
    void setReadAheadPlanLimit(size_t count) { readAheadPlanLimit = count; }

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
    bool walkTopLevel(pl::DirectoryReader& reader, const pl::NativePath& path, const ExcludedInfo& excluded,
                      int16_t label);
    int walkFolder(pl::DirectoryReader& reader, const pl::NativePath& path, const ExcludedInfo& excluded);
    bool prepareEntry(const pl::DirectoryReader::Entry& entry, const pl::NativePath::Folder& folder, int16_t label,
                      SearchItemInfo* item);
    bool skipEntry(const pl::DirectoryReader::Entry& entry, const pl::NativePath& folderPath,
                   const ExcludedInfo& excluded) const;
    // Whether a folder's walk may go on into an item of another device: only when it is a listed volume.
    bool mayWalkIntoDevice(uint64_t device) const;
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
    // Folder copies asked for: the content search's groups of files become the groups of topmost folders
    // that are copies (engine/folders).
    void replaceFilesByFolderCopies();
    // A location moved or deleted during the search: it counts as not searched, and the items of it that
    // are no longer at their paths leave the result (with them the duplicates left alone in a group).
    void leaveOutItemsOfMovedLocations();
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
    std::atomic<int16_t> currSorvaneLabel{-1};  // written by walkers once the main loop is done
    int16_t thread1Label = -1;
    int16_t thread2Label = -1;
    int16_t currTempFolderLabel = -1;
    int16_t resultLabel = -1;
    std::atomic<bool> isSearchSynchronize{false};

    // exclusions
    std::vector<ExcludedInfo*> excludedArray;
    QStringList missingLocations;
    // The locations walked, as stored and as found when their walk began.
    std::vector<std::pair<QString, pl::FSRef>> walkedLocations;
    // Set when the criteria ask for folders that are copies; what the folder walk left out, for the result.
    std::optional<folder_copies::Match> folderCopiesMatch;
    QVariantMap folderCopiesReport;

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
    // library sources
    std::atomic<bool> alreadyAskedForDead{false};
    bool errorAlreadyAsked = false;
    bool isInTrashErrorAlreadyAsked = false;
    // (device, inode) of the library files found so far, under nodeIdLock. Balanced: libraries often
    // name their files in inode order.
    std::set<std::pair<uint64_t, uint64_t>> foundFileIDs;
    mutable std::recursive_mutex deadItemsLock;  // deadItems, the missing-files question
    void processLibraryLocation(QVariantMap& location, int16_t& label);
    void gatherExcludedLibraries();
    bool searchediTunes = false, searchediPod = false, searchediPhoto = false, searchedAperture = false,
         searchedMasterImages = false;

    // locks
    engine_walk::SpinningLock<std::recursive_mutex> notificationLock;  // item queue
    std::recursive_mutex progressLock;      // counters
    std::recursive_mutex nodeIdLock;        // library identifier trees
    std::condition_variable_any wakeCondition;  // with notificationLock: queue filled, walker ended

    // trees and lists
    TreeToCheck* checkTree = nullptr;
    TreeToCheck* foldersTree = nullptr;
    ArrayCStyle* cStyleArray = nullptr;
    ItemInfoArrayCStyle* itemInfoCStyle = nullptr;
    FSRefTree* appRefsTree = nullptr;
    std::set<std::pair<uint64_t, uint64_t>> libraryOwnedIDs;  // (device, inode) of the files appRefsTree stands for
    FSRefArrayCStyle* fsCArray = nullptr;
    std::vector<SearchItemInfo*> applsForUnusedPrefs;
    std::vector<TreeToCheck*> durationItems;
    // The pictures of a look-alike search, parked until every one is in; then fingerprinted and grouped.
    std::vector<TreeToCheck*> lookAlikeItems;
    bool lookAlikeGrouped = false;
    LookAlikeLeftOut lookAlikeLeftOut_;
    QVariantList deadItems;
    std::vector<std::shared_ptr<QVMDQuery>> queries;  // running smart-folder runners, under notificationLock
    std::vector<pthread_t> queryThreads;               // smart-folder threads to join, under notificationLock
    std::unique_ptr<ApplicationLookup> applicationLookup;
    // What is installed, while the preference files of an unused-preferences search are tested.
    std::unique_ptr<InstalledApplications> installedApplications;
    // The folders every walk starts from: the nested-empty climb never goes above one of them.
    mutable std::mutex rootsLock;
    QStringList searchRoots;
    // Devices met across a mount point during this search, and whether a folder's walk goes into them.
    mutable std::mutex crossedDevicesLock;
    mutable std::unordered_map<uint64_t, bool> crossedDevices;
    std::unique_ptr<DuplicateTree> duplicateTree;
    // Made at the first item it can help with, on the search thread, at that thread's priority; ended
    // with the tree it reads for.
    std::unique_ptr<SameSizeReadAhead> readAhead;
    std::unique_ptr<SmallItemReadAhead> smallReadAhead;
    // What earlier searches learned of the contents compared, for a content search when the process keeps
    // it; written back at the end of the search.
    std::unique_ptr<content_cache::ContentCache> contentCache;
    // Reads ahead the folders of a walk that finds them on the disk rather than in memory; set for the
    // walk, ended once every walker is done.
    std::unique_ptr<FolderLookAhead> folderLookAhead;
    void lookAheadIntoFolders(const std::vector<pl::DirectoryReader::Entry>& batch, const pl::NativePath& path,
                              const ExcludedInfo& excluded);
    // Workers of each read-ahead. The same-size readers copy most of the bytes a search compares, and
    // up to six copy side by side before the machine's memory sets the pace; three small-item readers
    // keep ahead of the search thread, which sets theirs.
    unsigned smallItemReadAheadWorkers = 3;
    unsigned sameSizeReadAheadWorkers = sameSizeReadersForThisMachine();
    static unsigned sameSizeReadersForThisMachine();
    uint32_t itemsSincePlanned = 0;
    bool readAheadScanCut = false;  // the last look at the queue for the read-ahead stopped short
    size_t readAheadPlanLimit = 192;
    // Queued items long enough to be read ahead, under notificationLock: none, and the queue is not looked at.
    uint64_t longItemsQueued = 0;
    // Cells (newest first) and counted items a walker has not handed over yet, each touched by its
    // own walker only. Handed over when full, when a folder ends and before the walker goes idle, so
    // that the final wait, which waits for idle walkers, finds every item in the queue.
    struct WalkerChain {
        ItemInfoArrayCStyle* newest = nullptr;
        ItemInfoArrayCStyle* oldest = nullptr;
        uint32_t cells = 0;
        uint32_t longItems = 0;
        uint32_t itemsToCheck = 0;
    };
    static constexpr uint32_t kWalkerChainLength = 64;
    WalkerChain walkerChains[2];

    // dates
    QTimeZone timeZone;

    // the search thread
    pthread_t searchThread{};
    std::atomic<bool> searchThreadRunning{false};
    QString trashName;
};

// 1 when identifier is in the tree, with the label of its container written to *label; 0 and nothing
// written otherwise.
int itemId(IdsTree* root, int32_t identifier, int16_t* label);
