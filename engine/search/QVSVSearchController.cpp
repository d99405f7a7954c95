/*
 * Runs a search from its criteria to its posted result. The set-up turns a dictionary into
 * criteria and locations and starts one search thread; that thread goes through the locations,
 * waits for the walkers, and posts a notification whose map carries the found list as a registry
 * handle. From then on the list belongs to whoever takes it with takeResultList. Counters are
 * shared between threads under progressLock, and the duplicate tree reports back through TreeLink.
 * An engine that has searched must be joined with waitForSearchThread before it can start another
 * search thread.
 */
#include "engine/search/QVSVSearchController.h"
#include "engine/folders/FolderCopiesCriteria.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/QVMDQuery.h"
#include "engine/walk/CleanupSearches.h"
#include "engine/walk/InstalledApplications.h"
#include "platform/folders.h"
#include "platform/mainthread.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {

const QString kGatheringExcludedKey = QStringLiteral("gathering_Excluded");
const QString kScanningKey = QStringLiteral("scanning");
const QString kTrashName = QStringLiteral(".Trash");
const QString kMailExtension = QStringLiteral("emlx");
const QString kMailOldExtension = QStringLiteral("eml");

bool boolOf(const QVariantMap& map, const QString& key)
{
    return map.value(key).toBool();
}

// Empty parts are skipped, so a trailing or doubled slash adds nothing: "/A/B/" counts 2, the same
// as "/A/B".
int componentCount(const QString& path)
{
    return int(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// Expands the user's own home only: "~/Music" becomes the home folder plus "/Music", while a path
// such as "~other/x" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return pl::homeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return pl::homeFolder() + path.mid(1);
    return path;
}

}  // namespace

// Both counters cover the whole process, not one engine, so they also include what other engines
// hold.
std::atomic<int64_t> gLiveNodes{0};
std::atomic<int64_t> gLiveQueueCells{0};

// The duplicate tree's view of the engine; the nodes it frees itself are counted here.
struct QVSVSearchController::TreeLink final : DuplicateTreeDelegate {
    explicit TreeLink(QVSVSearchController& owner) : engine(owner) {}
    void processFoundItem(TreeToCheck* node) override { engine.processFoundItem(node); }
    int16_t folderAlreadyExists(TreeToCheck* treeNode, TreeToCheck* node) override
    {
        return engine.folderAlreadyExists(treeNode, node);
    }
    void releaseUnusedMemoryItem(SearchItemInfo* item) override
    {
        engine.releaseUnusedMemoryItem(item);
        gLiveNodes.fetch_sub(1);  // the tree deletes the node right after
    }
    void itemsFoundDidIncrease() override { engine.itemsFoundDidIncrease(); }
    void notDupesDidIncrease() override { engine.notDupesDidIncrease(); }
    uint32_t nextGroupId() override { return engine.nextGroupId(); }
    bool isOnlyDuration() const override { return engine.isOnlyDuration(); }
    QVSVSearchController& engine;
};

// The tree link and the item host keep references to this engine, so it must stay where it was
// built. The window is optional; the engine always registers itself, so that a result can name it
// by a number instead of a pointer.
QVSVSearchController::QVSVSearchController(QObject* window, QVSVSearchDelegate* searchDelegate)
    : windowObj(window), delegate(searchDelegate)
{
    treeLink = std::make_unique<TreeLink>(*this);
    makeItemHost();
    t1FileCntrl = std::make_unique<QVFilesUtilities>();
    t2FileCntrl = std::make_unique<QVFilesUtilities>();
    applicationLookup = std::make_unique<ApplicationLookup>();
    timeZone = QTimeZone::systemTimeZone();
    if (windowObj)
        windowHandle = pl::HandleRegistry::shared().add<QObject>(windowObj);
    selfHandle = pl::HandleRegistry::shared().add<QVSVSearchController>(this);
}

QVSVSearchController::QVSVSearchController()
    : QVSVSearchController(nullptr, nullptr)
{
}

// Threads come first, memory second: the search thread, the query threads and both walkers are
// joined before anything they could still use is freed.
QVSVSearchController::~QVSVSearchController()
{
    waitForSearchThread();
    joinQueryThreads();
    std::lock_guard<std::mutex> guard(walkerLock);
    if (t1Joinable)
        pthread_join(t1Thread, nullptr);
    if (t2Joinable)
        pthread_join(t2Thread, nullptr);
    t1Joinable = t2Joinable = false;
    freeUnusedInfoCStyle();
    // A list that was never posted is still the engine's.
    while (cStyleArray) {
        // The successor is read before the cell is deleted, and a node leaves its group's counter
        // before it is released.
        ArrayCStyle* cell = cStyleArray;
        cStyleArray = cell->next;
        if (cell->node)
            leaveGroupCount(*cell->node);
        releaseSingleNode(cell->node);
        delete cell;
    }
    releaseUnusedPrefsMemory();
    freeUnusedFSCArray();
    freeAppRefsTreeNodes(appRefsTree);
    appRefsTree = nullptr;
    foundFileIDs.clear();
    // doSearch empties this list itself; entries are left here when it did not get that far. The
    // array of refs and its record are separate allocations, so each needs its own delete.
    for (auto it = excludedArray.rbegin(); it != excludedArray.rend(); ++it) {
        delete[] (*it)->excluded;
        delete *it;
    }
    excludedArray.clear();
    // Results already posted still carry this id; removing it keeps them from leading to an engine
    // that is gone.
    pl::HandleRegistry::shared().remove(selfHandle);
    if (windowHandle != pl::kNoHandle)
        pl::HandleRegistry::shared().remove(windowHandle);
}

int64_t QVSVSearchController::liveNodeCount()
{
    return gLiveNodes.load();
}

int64_t QVSVSearchController::liveQueueCellCount()
{
    return gLiveQueueCells.load();
}

int QVSVSearchController::liveThreadCount()
{
    return engine_walk::liveEngineThreads();
}

// The sender id under which postResult posts, so that a window can tell its own search's result
// from another's.
QString QVSVSearchController::windowObjectId() const
{
    return QString::number(windowHandle);
}

// ---- set-up ----

void QVSVSearchController::prepareToSearchWithDict(const QVariantMap& dict)
{
    QVariantMap copy = dict;
    isASearchForEmptyFoldersAfterTrashed = boolOf(copy, scan_list_keys::isASearchForEmptyFoldersAfterTrashed);
    locsArray = copy.value(scan_list_keys::listToScan).toList();  // values: every container is our own copy
    copy.remove(scan_list_keys::listToScan);

    // The match is read from the original criteria first, because the next step replaces them with
    // those of a file search; the criteria object below is built from the replacement.
    folderCopiesMatch = folder_copies::matchOfCriteria(copy);
    if (folderCopiesMatch)
        copy = folder_copies::fileSearchCriteria(copy);
    criteria.initWithDictionary(copy);
    isSameSearch = criteria.isSameSearch();
    if (!isSameSearch)
        isUniqueSearch = criteria.isUniqueSearch();

    // The location loop adds one before it uses the label, so several locations are numbered from
    // 0, while a single location keeps -1.
    currSorvaneLabel = -1;
    mainCompleted = false;
    canICheckTheIDs = false;

    // Comes after initWithDictionary, so that these two extensions are the ones that stand.
    if (boolOf(copy, scan_list_keys::isMail))
        criteria.setExtensions({kMailExtension, kMailOldExtension});

    if (delegate)
        delegate->prepareToSearch();

    // Changes locsArray, so it has to be done before the search thread starts to read it.
    if (!isASearchForEmptyFoldersAfterTrashed)
        checkDoubleLocations();

    trashName = kTrashName;
    // Has to stay last: the search thread reads the criteria and locations set above without a
    // lock.
    startSearchThread();
}

// searchThreadRunning means started and not yet joined. It stays true after doSearch has returned,
// so a call without waitForSearchThread in between starts nothing.
void QVSVSearchController::startSearchThread()
{
    if (searchThreadRunning)
        return;
    // The thread works on this engine through the captured pointer, which is why the destructor
    // joins it before all else.
    searchThreadRunning = engine_walk::startEngineThread(kThreadStackSize, [this] { doSearch(); }, &searchThread);
    if (!searchThreadRunning) {
        // No thread: the search still ends, with nothing found, so that its window is not left waiting.
        pl::systemLog(QStringLiteral("prepareToSearchWithDict: the search thread could not be started"));
        // Posted from the calling thread here, not from a search thread, so the receiver may get
        // the result before prepareToSearchWithDict returns.
        postResult();
    }
}

// Returns whether there was a thread to join, not whether the search found anything. It must not
// be called from the search thread, which can't join itself.
bool QVSVSearchController::waitForSearchThread()
{
    if (!searchThreadRunning)
        return false;
    pthread_join(searchThread, nullptr);
    searchThreadRunning = false;
    return true;
}

// Compares every location with every other one and adds a location lying inside another to the
// outer one's excluded paths, so that its files are not walked twice. On the way it sets
// canICheckTheIDs when a library location is present.
void QVSVSearchController::checkDoubleLocations()
{
    // Library locations are left out of the comparison, except the mail one.
    auto searchable = [](const QVariantMap& location) {
        return !boolOf(location, location_keys::isAppSupport) || boolOf(location, location_keys::isMail);
    };
    for (int a = 0; a < locsArray.size(); ++a) {
        QVariantMap first = locsArray.at(a).toMap();
        // Stands before the checks that skip a location, since library locations are mostly
        // skipped right after it.
        if (boolOf(first, location_keys::isAppSupport))
            canICheckTheIDs = true;
        // A location takes part as the outer one only if its map has the excluded key; an empty
        // list is enough.
        if (!searchable(first) || !first.contains(location_keys::excluded))
            continue;
        const QString firstPath = first.value(location_keys::path).toString();
        if (firstPath.isEmpty())
            continue;
        QVariantList excluded = first.value(location_keys::excluded).toList();
        bool changed = false;
        for (int b = 0; b < locsArray.size(); ++b) {
            if (b == a)
                continue;
            const QVariantMap second = locsArray.at(b).toMap();
            if (!searchable(second))
                continue;
            const QString secondPath = second.value(location_keys::path).toString();
            // The last test asks for a separator right after the prefix. For "/A/B", the path
            // "/A/BC/D" has more components and starts with it, but its character at index 4 is
            // "C", so it is not inside; "/A/B/D" has the slash there and is. Equal paths fail the
            // component test, so two identical locations don't exclude each other.
            if (componentCount(secondPath) > componentCount(firstPath) && secondPath.startsWith(firstPath)
                && secondPath.size() > firstPath.size() && secondPath.at(firstPath.size()) == QLatin1Char('/')) {
                excluded.append(secondPath);
                changed = true;
            }
        }
        if (changed) {
            // toMap returned a copy, so the changed map has to be stored back in locsArray.
            first.insert(location_keys::excluded, excluded);
            locsArray[a] = first;
        }
    }
}

// Returns null for an empty list; otherwise the caller owns both the record and its array. count
// is the number of paths given, including those that could not be resolved.
ExcludedInfo* QVSVSearchController::setupExcluded(const QStringList& paths)
{
    if (paths.isEmpty())
        return nullptr;
    auto* info = new ExcludedInfo;
    info->count = int32_t(paths.size());
    info->excluded = new pl::FSRef[size_t(paths.size())];
    for (int i = 0; i < paths.size(); ++i) {
        const QString native = pl::nativePathFromVolumesPath(expandTilde(paths.at(i)));
        int status = 0;
        pl::FSRef ref = pl::makeFSRef(native, &status);
        if (status == pl::kNoErr && ref.valid)
            info->excluded[i] = ref;  // an empty slot matches no item
    }
    return info;
}

void QVSVSearchController::setupThreadingSupport()
{
    // The locks live with the engine; durations are parked in durationItems, which is always there.
    durationItems.clear();
    lookAlikeItems.clear();
    lookAlikeLeftOut_ = {};
}

// A search without a delegate has nobody to stop it, so it runs to its end.
bool QVSVSearchController::searchIsStopped() const
{
    return delegate && delegate->wasStopped();
}

// ---- the search thread ----

void QVSVSearchController::makeDuplicateTree()
{
    readAhead.reset();
    smallReadAhead.reset();
    duplicateTree.reset();
    // Other searches compare no items with one another and go without a tree: duplicateTree stays
    // null for them.
    if (isSameSearch || isUniqueSearch) {
        duplicateTree = std::make_unique<DuplicateTree>(criteria, *treeLink);
        // The tree gets a plain pointer, null when contents are not compared, so contentCache has
        // to outlive the tree.
        duplicateTree->setContentCache(contentCache.get());
    }
}

// The body of the search thread. The steps depend on their order: state is reset before any walker
// runs, the walkers are waited for before shared structures go, and the result is posted before
// the clean-up.
void QVSVSearchController::doSearch()
{
    // 1. Set-up.
    isMail = false;
    setupThreadingSupport();
    contentCache.reset();
    // Has to be ready before makeDuplicateTree, which passes the cache on to the tree; it is
    // opened just for same or unique searches that compare data contents.
    if ((isSameSearch || isUniqueSearch) && criteria.isCompareContent && criteria.isDataContent && !criteria.isUnusedPrefsFile)
        contentCache = content_cache::ContentCache::forSearch();
    folderLookAhead = std::make_unique<FolderLookAhead>();
    makeDuplicateTree();
    applsForUnusedPrefs.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(deadItemsLock);
        deadItems.clear();
    }
    alreadyAskedForDead = false;
    {
        std::lock_guard<std::recursive_mutex> lock(nodeIdLock);
        foundFileIDs.clear();
    }
    checkTree = nullptr;
    foldersTree = nullptr;
    collectAppIsTerminated = false;
    timeAlreadyGot = false;
    lookAlikeGrouped = false;
    mainCompleted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        itemsToCheck = 0;
        currGroupCount = 0;
        notDupesCount = 0;
    }
    missingLocations.clear();
    walkedLocations.clear();
    {
        std::lock_guard<std::mutex> guard(rootsLock);
        searchRoots.clear();
    }
    {
        std::lock_guard<std::mutex> guard(crossedDevicesLock);
        crossedDevices.clear();  // volumes may have come and gone since the last search
    }

    bool stopped = false;
    if (isASearchForEmptyFoldersAfterTrashed) {
        // 2. The folders left behind by a move to the Trash, looked at on walker 1.
        startCheckEmptyFoldersAfterTrashed();
    } else {
        // 3. Library-owned files.
        const bool shown = setMainInfoName(kGatheringExcludedKey);
        // Runs whether or not its message was shown; the scanning message is put back only when
        // there was one to replace.
        gatherExcludedLibraries();
        if (shown)
            setMainInfoName(kScanningKey);
        // A stop during the gathering keeps the loop below from starting at all.
        stopped = searchIsStopped();

        // 4. The locations.
        const bool several = locsArray.size() > 1;
        for (int index = 0; !stopped && index < locsArray.size(); ++index) {
            QVariantMap location = locsArray.at(index).toMap();
            const QString path = location.value(location_keys::path).toString();
            if (searchIsStopped())
                break;
            if (several) {
                // The label is also written into the location's map, which the result hands back,
                // so a found item's label can be matched with its location.
                currSorvaneLabel = int16_t(currSorvaneLabel + 1);
                location.insert(location_keys::sorvaneLabel, int(currSorvaneLabel));
                locsArray[index] = location;
            }
            isSearchSynchronize = false;
            if (boolOf(location, location_keys::isAppSupport)) {
                // currSorvaneLabel is atomic, so a plain copy goes into the call; the label and
                // the location are both stored back afterwards.
                int16_t label = currSorvaneLabel;
                processLibraryLocation(location, label);
                currSorvaneLabel = label;
                locsArray[index] = location;
                continue;
            }
            if (delegate) {
                // The closure carries its own copy of this small map, so it does not depend on the
                // loop's variables when it runs on the main thread.
                QVariantMap shownLocation{{location_keys::name, location.value(location_keys::name)},
                                          {location_keys::path, path},
                                          {location_keys::isDisk, boolOf(location, location_keys::isDisk)},
                                          {location_keys::isSmartFolder, boolOf(location, location_keys::isSmartFolder)}};
                pl::performOnMainThread(QVSVSearchDelegate::guarded(
                    delegate, [shownLocation](QVSVSearchDelegate* d) { d->setLocationName(shownLocation); }));
            }
            if (boolOf(location, location_keys::isSmartFolder)) {
                gatherSmartFolderItemsWithDict(location, currSorvaneLabel);
                continue;
            }
            const QString native = pl::nativePathFromVolumesPath(path);
            // Preset to not found, so that an empty path, for which makeFSRef is not called, takes
            // the same way out as a missing folder.
            int status = pl::kFileNotFoundErr;
            const pl::FSRef ref = path.isEmpty() ? pl::FSRef() : pl::makeFSRef(native, &status);
            // If the third of five locations is missing, index is 2 and the paths at 2, 3 and 4
            // are reported. What the first two yielded stays in the result.
            if (status != pl::kNoErr || !ref.valid) {
                // The walk over the locations ends here; the result says which ones were not searched.
                for (int rest = index; rest < locsArray.size(); ++rest)
                    missingLocations.append(locsArray.at(rest).toMap().value(location_keys::path).toString());
                pl::systemLog(QStringLiteral("doSearch: location not found: ") + path);
                break;
            }
            // A search for temporary folders looks at disks alone; other locations are passed
            // over, with no entry among the missing ones.
            if (criteria.isTempFolder) {
                if (boolOf(location, location_keys::isDisk))
                    listTemporaryFolder(ref, currSorvaneLabel);  // a disk without one yields nothing
                continue;
            }
            QStringList excludedPaths;
            for (const QVariant& value : location.value(location_keys::excluded).toList())
                excludedPaths.append(value.toString());
            std::sort(excludedPaths.begin(), excludedPaths.end(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            ExcludedInfo* excluded = setupExcluded(excludedPaths);
            // Kept until the clean-up, because walkers may still read the refs after this turn of
            // the loop has ended.
            if (excluded)
                excludedArray.push_back(excluded);
            // A shallow copy: it has its own isVolume but points to the same array of refs, which
            // therefore must be freed just once, through excludedArray.
            ExcludedInfo walk = excluded ? *excluded : ExcludedInfo();
            walk.isVolume = boolOf(location, location_keys::isDisk);
            walkedLocations.emplace_back(path, ref);
            searchForRef(ref, walk, currSorvaneLabel);
        }
    }

    // 5. End phase. Walkers that share out folders from now on move the current label; the result
    // reports the one given out by the location loop.
    resultLabel = currSorvaneLabel;
    // Set before the wait, as the sign that no further location will be handed out.
    mainCompleted = true;
    waitUntilThreadTerminated();
    folderLookAhead.reset();  // every walker is done
    // The member is cleared before the nodes are freed, so that nothing can reach the old tree
    // through it meanwhile.
    if (criteria.isNestedEmptied) {
        duplicateFoldersAlreadyChecked = true;
        TreeToCheck* root = foldersTree;
        foldersTree = nullptr;
        freeUnusedFoldersTreeNodes(root);
    }

    // 6. Result.
    wasStoppedAtEnd = searchIsStopped();
    // This step and the folder copies change the found list, so both come before postResult gives
    // it away.
    leaveOutItemsOfMovedLocations();
    // Uses the answer saved above instead of asking again: the result reports the same value, so a
    // stop arriving now can't make the two disagree.
    if (folderCopiesMatch && !wasStoppedAtEnd)
        replaceFilesByFolderCopies();
    if (criteria.isOnlyDead)
        itemsFoundCount = 0;
    // After this call the list may already be in other hands; nothing below may touch it.
    postResult();
    if (delegate)
        delegate->setIsSearching(false);

    // 7. Clean-up.
    for (auto it = excludedArray.rbegin(); it != excludedArray.rend(); ++it) {
        delete[] (*it)->excluded;
        delete *it;
    }
    excludedArray.clear();
    readAhead.reset();
    smallReadAhead.reset();
    // The tree goes before the cache it points to; the cache is then saved, a stopped search
    // included, and closed.
    duplicateTree.reset();
    if (contentCache)
        contentCache->save();
    contentCache.reset();
}

// Packs the result into a map of plain values and posts it. The list and the engine travel as
// handle numbers, which takeResultList and searchControllerOfResult turn back into pointers. It is
// also the way out when no search thread could be started.
void QVSVSearchController::postResult()
{
    namespace k = search_result_keys;
    QVariantMap info;
    // Both branches work on cStyleArray, so they have to run before the list is registered and
    // given up.
    if (isSameSearch)
        orderGroupsByFirstPath();
    else
        giveBackDroppedNames();
    // An empty result gets kNoHandle, which takeResultList answers with null.
    const pl::HandleId resultHandle =
        cStyleArray ? pl::HandleRegistry::shared().add<ArrayCStyle>(cStyleArray) : pl::kNoHandle;
    cStyleArray = nullptr;  // the list belongs to the result window from now on
    info.insert(k::result, QVariant::fromValue<qulonglong>(resultHandle));
    info.insert(k::resultCount, QVariant::fromValue<qulonglong>(itemsFoundCount));
    // After a move to the Trash just the first location is reported.
    info.insert(k::locations, isASearchForEmptyFoldersAfterTrashed && !locsArray.isEmpty()
                                  ? QVariantList{locsArray.first()}
                                  : locsArray);
    info.insert(k::isSameSearch, criteria.isSameSearch());
    info.insert(k::isUniqueSearch, criteria.isUniqueSearch());
    info.insert(k::isSizeCompared, criteria.isSameSize || criteria.isUniqueSize);
    // A sum of two flags: 1 for data, 2 for resource, 3 for both, and 0 when contents are not
    // compared.
    info.insert(k::comparedContent, criteria.isCompareContent ? (criteria.isDataContent ? 1 : 0) + (criteria.isResourceContent ? 2 : 0) : 0);
    info.insert(k::isLookAlike, criteria.isSameLookAlike);
    if (criteria.isSameLookAlike)
        info.insert(k::lookAlikeLeftOut, lookAlikeLeftOut_.total());
    info.insert(k::isSearchSong, criteria.isSongTags);
    info.insert(k::isSearchExif, criteria.isPhotoTag);
    // Folder copies never hold one another, so that each group's count of members holds as for files.
    info.insert(k::excludeFolder, criteria.excludeFolder || (criteria.isKindFolder && criteria.isKindNot)
                                      || folderCopiesMatch.has_value());
    info.insert(k::wasStopped, wasStoppedAtEnd);
    info.insert(k::checkedFilesCount, int(checkedFilesCount));
    info.insert(k::currSorvaneLabel, int(resultLabel));
    // The engine's own handle, which stays valid until its destructor removes it.
    info.insert(k::searchDelegate, QVariant::fromValue<qulonglong>(selfHandle));
    info.insert(k::groupCount, uint(currGroupCount));
    info.insert(k::isiPhoto, searchediPhoto);
    info.insert(k::isAperture, searchedAperture);
    info.insert(k::isMail, isMail);
    info.insert(k::isiTunes, searchediTunes);
    info.insert(k::isiPod, searchediPod);
    info.insert(k::isMasterImages, searchedMasterImages);
    info.insert(k::isASearchForEmptyFoldersAfterTrashed, isASearchForEmptyFoldersAfterTrashed);
    info.insert(k::isPlaylist, criteria.isPlaylist);
    info.insert(k::playlistName, criteria.isPlaylist ? criteria.playlistName : QString());
    info.insert(k::isDeads, criteria.isDeads);
    // From here some keys are present only when there is something to report, so a receiver has to
    // allow for their absence.
    if (!deadItems.isEmpty())
        info.insert(k::deadItems, deadItems);
    if (!missingLocations.isEmpty())
        info.insert(k::missingLocations, missingLocations);
    if (folderCopiesMatch)
        info.insert(k::folderCopies, folderCopiesReport);
    if (searchedAperture) {
        // Only the search thread sets searchedAperture: these reads are never the window's.
        info.insert(k::apertureApplication, QVApertureSupport::sharedControl().apertureAppPath());
        info.insert(k::apertureVersion, int(currentApertureVersion()));
    }
    pl::NotificationCenter::defaultCenter().post(kSearchDidTerminateNotification, windowObjectId(), info);
}

// Turns the handle in a result back into the list and removes it from the registry. The list can
// therefore be taken once, and the caller owns it and has to free it.
ArrayCStyle* QVSVSearchController::takeResultList(const QVariantMap& searchResultInfo)
{
    const auto id = pl::HandleId(searchResultInfo.value(search_result_keys::result).toULongLong());
    if (id == pl::kNoHandle)
        return nullptr;
    ArrayCStyle* list = pl::HandleRegistry::shared().lookup<ArrayCStyle>(id);
    pl::HandleRegistry::shared().remove(id);
    return list;
}

// Leaves the handle registered, unlike takeResultList, so it may be asked repeatedly while the
// engine lives. The pointer is borrowed.
QVSVSearchController* QVSVSearchController::searchControllerOfResult(const QVariantMap& searchResultInfo)
{
    const auto id = pl::HandleId(searchResultInfo.value(search_result_keys::searchDelegate).toULongLong());
    return pl::HandleRegistry::shared().lookup<QVSVSearchController>(id);
}

// ---- counters ----

void QVSVSearchController::setItemsFoundProgress(uint32_t count)
{
    // The delegate is called with progressLock held here, unlike in the two methods below. The
    // lock is recursive, so a thread that already holds it can still call this.
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    if (delegate)
        delegate->setFoundCount(count);
}

void QVSVSearchController::setItemsToCheckProgress(uint32_t count)
{
    if (delegate)
        delegate->setItemsToCheckCount(count);
}

void QVSVSearchController::setItemsCheckedProgress(uint32_t count)
{
    if (delegate)
        delegate->setCheckedCount(count);
}

// Copies each counter under the lock and reports it after release. The three are read one after
// another, so while walkers run they need not belong to the same moment.
void QVSVSearchController::setProgressVariables()
{
    uint32_t found, checked, toCheck;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        found = itemsFoundCount;
    }
    setItemsFoundProgress(found);
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        checked = checkedFilesCount;
    }
    setItemsCheckedProgress(checked);
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        toCheck = itemsToCheck;
    }
    setItemsToCheckProgress(toCheck);
}

// Returns false when the message was not wanted, which doSearch uses to decide whether to put
// another one up; it returns true even without a delegate.
bool QVSVSearchController::setMainInfoName(const QString& key)
{
    // The gathering message makes sense only if at least one kind of library is to be left out.
    if (key == kGatheringExcludedKey
        && !(criteria.excludeiTunesItems || criteria.excludeiPodItems || criteria.excludeiPhotoItems
             || criteria.excludeApertureItems || criteria.excludeMailsItems))
        return false;
    QString text = pl::localizedString(key);
    if (text == key)
        text = QString();  // no entry: an empty text
    if (delegate) {
        pl::performOnMainThread(QVSVSearchDelegate::guarded(delegate, [text](QVSVSearchDelegate* d) { d->setMainInfoName(text); }));
    }
    return true;
}

// ---- the duplicate tree's view of the engine ----

void QVSVSearchController::itemsFoundDidIncrease()
{
    // Holds the total this very call produced, so it can be reported without reading the counter
    // again outside the lock.
    uint32_t found;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        found = ++itemsFoundCount;
    }
    setItemsFoundProgress(found);
}

// Counts without telling the delegate, which has no display for this number.
void QVSVSearchController::notDupesDidIncrease()
{
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    ++notDupesCount;
}

// Ids start at 1, since doSearch sets the counter to 0, and the lock keeps two threads from
// getting the same one. The last id given out is also the group count in the result.
uint32_t QVSVSearchController::nextGroupId()
{
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    return ++currGroupCount;
}
