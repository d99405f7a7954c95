/*
 * Takes a search from the user's request to its result windows. searchAction joins the location
 * list with the criteria, searchWithDict starts a new engine, and that engine's end notification
 * leads through searchDidTerminate to a result window or a message. strategyDict, searchCntrl_ and
 * isSearching_ carry the current search between these steps, while resultWindows_, guarded by
 * accessLock_, lists the windows opened so far. A result window reports by notification when its
 * items are loaded and when it closes. Windows still open when the search window closes move to
 * KeptResultWindows.
 */
#include "search_window/QVSVSearchRoad.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>
#include <utility>


namespace {

inline const QString kNoCriteriaKey = QStringLiteral("No_Criteria");
inline const QString kNotCompatibleKey = QStringLiteral("Not_Compatible_Criteria");
inline const QString kContentAloneMessKey = QStringLiteral("Content_Alone_Mess");
inline const QString kRowSwitchedOffMessKey = QStringLiteral("Row_Switched_Off_Mess");
inline const QString kIsContentKey = QStringLiteral("isContent");
inline const QString kTryAgainKey = QStringLiteral("Try_it_Again_Mess");
inline const QString kAppSupportAndOthersKey = QStringLiteral("AppSupportAndOthers");
inline const QString kSmartFolderAndOthersKey = QStringLiteral("SmartFolderAndOthers");
inline const QString kContinueButtonKey = QStringLiteral("Continue_Button");
inline const QString kCancelButtonKey = QStringLiteral("Cancel_Button");
inline const QString kAskAppSupportPref = QStringLiteral("Ask App Supp and Other");
inline const QString kAskSmartFolderPref = QStringLiteral("Ask Smart Folder and Other");
inline const QString kNoItemsFoundKey = QStringLiteral("noItemsFound");
inline const QString kSearchStoppedKey = QStringLiteral("Search_Stopped");
inline const QString kNoEmptyFoldersKey = QStringLiteral("No empty folders found");
inline const QString kManagedFoldersKey = QStringLiteral("List of Managed Folders");
inline const QString kLoadFoundItemsDidTerminate = QStringLiteral("loadFoundItemsDidTerminate");
inline const QString kBasketCriteriaKey = QStringLiteral("basketCriteria");
inline const QString kEmptiesPathKey = QStringLiteral("emptiesPath");
inline const QString kNeastedEmptiedKey = QStringLiteral("neastedEmptied");
inline const QString kSongOptionsKey = QStringLiteral("songOptionsStruct");
inline const QString kPhotoOptionsKey = QStringLiteral("photoOptionsStruct");
inline const QString kIsReportDeadsKey = QStringLiteral("isReportDeads");
inline const QString kMissingLocationKey = QStringLiteral("No_item_at_path_sing");
inline const QString kMissingLocationsKey = QStringLiteral("No_item_at_path_plur");
inline const QString kMissingLocationMessKey = QStringLiteral("Locations_Not_Searched_Mess");
inline const QString kMissingLocationsMessKey = QStringLiteral("Locations_Not_Searched_Plur_Mess");

// Criteria are sorted into music, photo and other by these three lists. Music and photo exclude
// each other; the other flags go with either.
const QStringList& kMusicFlags = *new QStringList{QStringLiteral("isAlbum"), QStringLiteral("isArtist"), QStringLiteral("isDuration"),
                                 QStringLiteral("isSongName"), QStringLiteral("isYear"), QStringLiteral("isGenre")};
const QStringList& kPhotoFlags = *new QStringList{QStringLiteral("isDateTaken"), QStringLiteral("isLocationTaken"),
                                 QStringLiteral("isPixelsSize"), QStringLiteral("isCameraModel")};
// isContent is left out of this list, so a content criterion by itself does not make the criteria
// searchable; contentIsAlone detects that case.
const QStringList& kOtherFlags = *new QStringList{
    QStringLiteral("isCreated"),   QStringLiteral("isCreator"),      QStringLiteral("isEmptyFile"),
    QStringLiteral("isExtension"), QStringLiteral("isFolder"),       QStringLiteral("isHasCustomIcon"),
    QStringLiteral("isKind"),      QStringLiteral("isLabel"),        QStringLiteral("isLocked"),
    QStringLiteral("isModified"),  QStringLiteral("isName"),         QStringLiteral("isPermissions"),
    QStringLiteral("isSize"),      QStringLiteral("isSpecial"),      QStringLiteral("isType"),
    QStringLiteral("isVisibility")};

// A flag missing from the criteria counts as switched off, since an empty variant converts to
// false.
bool anyFlag(const QVariantMap& criteria, const QStringList& flags)
{
    for (const QString& flag : flags) {
        if (criteria.value(flag).toBool())
            return true;
    }
    return false;
}

// A search for dead items has its switch inside an option structure, not among the top-level
// flags, so it is tested apart from anyFlag. A missing structure counts as off.
bool reportsDeads(const QVariantMap& criteria, const QString& options)
{
    return criteria.value(options).toMap().value(kIsReportDeadsKey).toBool();
}

// The id in decimal is the object that a window's notifications are observed under;
// resultWindowCommunications turns such text back into a number.
QString objectText(pl::HandleId id)
{
    return QString::number(id);
}

// Lets a closed result window go once the message that closed it has been handled (the sender is still on
// the stack). Should the program end first, Qt drops the queued call while it takes its event lists down, when
// a window that goes would wait on those lists for good: the window is then left to the end of the process.
void releaseAfterItsMessage(std::shared_ptr<QVSVResultWindowLink> window)
{
    struct Release {
        std::shared_ptr<QVSVResultWindowLink> window;
        Release(std::shared_ptr<QVSVResultWindowLink> w) : window(std::move(w)) {}
        Release(const Release&) = delete;
        ~Release()
        {
            // The window is still here only if the queued call was dropped without running. Moving
            // the pointer into a heap object that is not deleted keeps the window's destructor
            // from running. After a normal run the pointer is already null.
            if (window)
                new std::shared_ptr<QVSVResultWindowLink>(std::move(window));
        }
    };
    // Copies of the lambda share this one Release, so its destructor runs once, after the last
    // copy is gone.
    auto release = std::make_shared<Release>(std::move(window));
    QMetaObject::invokeMethod(qApp, [release] { release->window.reset(); }, Qt::QueuedConnection);
}

// The result windows of the search windows that closed. Each stays open (and the program with it) until
// it is closed itself: a closed search window never takes a found list with it.
class KeptResultWindows {
public:
    // Creates the keeper at first use, and anew if it is called after the keeper was deleted. Both
    // cleanup paths exchange the pointer for null, so whichever comes second deletes nothing.
    static KeptResultWindows& shared()
    {
        if (!kept) {
            kept = new KeptResultWindows;
            // The windows go while the application and its preferences are still there: at the end of
            // its event loop, else when it is taken down.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete std::exchange(kept, nullptr); });
            // The static initialiser runs once per process, so the post routine is added a single
            // time even if the keeper is created again.
            static const bool routineAdded = [] {
                qAddPostRoutine([] { delete std::exchange(kept, nullptr); });
                return true;
            }();
            Q_UNUSED(routineAdded);
        }
        return *kept;
    }

    ~KeptResultWindows()
    {
        // The windows' last messages reach no one here while they go.
        qDeleteAll(owner.children());
        // The map is emptied before the windows go, so the member is already in a valid, empty
        // state while their destructors run.
        std::map<QObject*, std::shared_ptr<QVSVResultWindowLink>> going;
        going.swap(windows);
    }

    // A window whose found items are still being made gets the search's description when they are.
    void keep(std::shared_ptr<QVSVResultWindowLink> window, bool loading, const QString& description,
              const QVariant& infos)
    {
        if (!window)
            return;
        // One context per window serves as the key in the map and as the owner of both observers,
        // so a close message can be matched to its entry.
        auto* context = new QObject(&owner);
        const QString object = objectText(window->windowId());
        pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
        if (loading) {
            // The description and infos are captured by value because the search window they came
            // from can be gone when loading ends.
            center.addObserver(context, kLoadFoundItemsDidTerminate, object,
                               [window, description, infos](const pl::Notification&) {
                                   window->setSearchCriteria(description, infos);
                                   window->setShowWindowTerminated(true);
                               });
        }
        center.addObserver(context, kResultWindowCommunicationsNotification, object,
                           [this, context](const pl::Notification& n) {
                               if (n.userInfo.value(result_window_keys::didClose).toBool())
                                   release(context);
                           });
        windows.emplace(context, std::move(window));
    }

private:
    // Takes the pointer out before erasing the entry, so that erasing does not destroy the window.
    // A repeated close message finds no entry and does nothing.
    void release(QObject* context)
    {
        const auto it = windows.find(context);
        if (it == windows.end())
            return;
        std::shared_ptr<QVSVResultWindowLink> window = std::move(it->second);
        windows.erase(it);
        // This runs inside an observer registered with the context, so the context is deleted
        // later from the event loop and not here.
        context->deleteLater();
        releaseAfterItsMessage(std::move(window));
    }

    // Null before the first use and again after the cleanup.
    static inline KeptResultWindows* kept = nullptr;
    QObject owner;
    std::map<QObject*, std::shared_ptr<QVSVResultWindowLink>> windows;
};

}  // namespace

// The destructor still calls the host, so the host must outlive the road.
QVSVSearchRoad::QVSVSearchRoad(QVSVSearchRoadHost& roadHost, QObject* parent) : QObject(parent), host(roadHost) {}

QVSVSearchRoad::~QVSVSearchRoad()
{
    // Unsubscribing first keeps an end notification caused by stopAction from reaching an object
    // that is being destroyed.
    forgetEngine();
    // A running search is stopped before its engine goes.
    if (searchCntrl_ && isSearching_ && host.progressDelegate())
        host.progressDelegate()->stopAction();
}

// Emits the signal on a real change only, so listeners get no repeats.
void QVSVSearchRoad::setSearching(bool searching)
{
    if (isSearching_ == searching)
        return;
    isSearching_ = searching;
    emit isSearchingChanged(searching);
}

// ---- starting ----

void QVSVSearchRoad::searchAction()
{
    if (isSearching_)
        return;
    QVariantMap request;
    // The call fills request with the locations, which the criteria join further down. On refusal
    // strategyDict is dropped, so that its basket criteria do not go to a later search.
    if (!host.listToScan(request, true)) {
        strategyDict.reset();
        return;
    }
    QVariantMap collected;
    std::optional<QVariantMap> criteria;
    if (host.isBasicMode()) {
        criteria = host.basicModeChosenJobCriteria();
    } else {
        // The collected criteria are kept even when they are refused, because the message below is
        // chosen from them.
        collected = host.paneCriteria(true);
        if (criteriaIsValid(collected))
            criteria = collected;
    }
    if (!criteria) {
        strategyDict.reset();
        // criteriaIsValid has already shown its alert for a mix of music and photo criteria, so
        // the refusal ends here without a beep or second message. The flag is cleared for the next
        // attempt.
        if (criteriaNotCompatible) {
            criteriaNotCompatible = false;
            return;
        }
        pl::beep();
        if (!host.isBasicMode())
            host.pointAtRefusingRows();
        // The first refusal shows a line in the window; further ones show an alert. searchWithDict
        // clears the flag when a search starts, so the next refusal begins with the line again.
        if (!errorAlreadyHappened_) {
            errorAlreadyHappened_ = true;
            host.installInfoTimer(kNoCriteriaKey);
        } else {
            QVSVErrorDelegate::sharedControl().showError(
                kNoCriteriaKey, noCriteriaMessageKey(collected, !host.isBasicMode() && host.rowWasSwitchedOff()), {});
        }
        return;
    }
    // An empty key ends a message left by an earlier refusal.
    host.installInfoTimer(QString());
    // insert replaces existing keys, so the criteria win over an equally named entry of the
    // location request.
    for (auto it = criteria->cbegin(); it != criteria->cend(); ++it)
        request.insert(it.key(), it.value());
    // Set after the merge, so a value carried in by the criteria cannot turn this into the
    // empty-folders search.
    request.insert(scan_list_keys::isASearchForEmptyFoldersAfterTrashed, false);
    proceedToSearchWithDict(request);
}

// Goes through criteriaIsValid, so a mix of music and photo criteria raises the alert here too.
std::optional<QVariantMap> QVSVSearchRoad::collectCriteria(bool updateViews)
{
    QVariantMap criteria = host.paneCriteria(updateViews);
    if (!criteriaIsValid(criteria))
        return std::nullopt;
    return criteria;
}

// Applies the same rule as criteriaIsValid but shows no alert and sets no flag. isAlbum with
// isName passes; isAlbum with isCameraModel fails because music and photo are both true; no flag
// at all fails as well.
bool QVSVSearchRoad::criteriaAreSearchable(const QVariantMap& criteria)
{
    const bool music = anyFlag(criteria, kMusicFlags) || reportsDeads(criteria, kSongOptionsKey);
    const bool photo = anyFlag(criteria, kPhotoFlags) || reportsDeads(criteria, kPhotoOptionsKey);
    return (music || photo || anyFlag(criteria, kOtherFlags)) && !(music && photo);
}

bool QVSVSearchRoad::contentIsAlone(const QVariantMap& criteria)
{
    return criteria.value(kIsContentKey).toBool() && !anyFlag(criteria, kMusicFlags) && !anyFlag(criteria, kPhotoFlags)
           && !anyFlag(criteria, kOtherFlags) && !reportsDeads(criteria, kSongOptionsKey)
           && !reportsDeads(criteria, kPhotoOptionsKey);
}

// Content alone takes precedence over a switched-off row. The empty string means that there is no
// further explanation to show.
QString QVSVSearchRoad::noCriteriaMessageKey(const QVariantMap& criteria, bool rowSwitchedOff)
{
    if (contentIsAlone(criteria))
        return kContentAloneMessKey;
    return rowSwitchedOff ? kRowSwitchedOffMessKey : QString();
}

// Has side effects for a mix of music and photo: it shows the alert and sets
// criteriaNotCompatible, which tells searchAction to stay quiet. Criteria without a flag are
// refused silently, leaving the message to the caller.
bool QVSVSearchRoad::criteriaIsValid(const QVariantMap& criteria)
{
    const bool music = anyFlag(criteria, kMusicFlags) || reportsDeads(criteria, kSongOptionsKey);
    const bool photo = anyFlag(criteria, kPhotoFlags) || reportsDeads(criteria, kPhotoOptionsKey);
    if (!music && !photo && !anyFlag(criteria, kOtherFlags))
        return false;
    if (music && photo) {
        QVSVErrorDelegate::sharedControl().showError(kNotCompatibleKey, kTryAgainKey, {});
        criteriaNotCompatible = true;
        return false;
    }
    return true;
}

void QVSVSearchRoad::proceedToSearchWithDict(const QVariantMap& request)
{
    searchWithDict(request);
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    // The list and the excluded applications are stored under keys of their own and taken out of
    // the copy below, so the last criteria hold no locations.
    prefs->setObject(request.value(scan_list_keys::listToScan).toList(), last_used_keys::listToScan);
    prefs->setObject(request.value(last_used_keys::requestExcludedApps).toList(), last_used_keys::excludedApps);
    QVariantMap lastCriteria = request;
    lastCriteria.remove(scan_list_keys::listToScan);
    lastCriteria.remove(last_used_keys::requestExcludedApps);
    if (!host.isBasicMode())
        lastCriteria.insert(last_used_keys::descriptionData, host.descriptionData());
    prefs->setObject(lastCriteria, last_used_keys::criteria);
    prefs->saveDefaults();
}

// Asks before a library or a smart folder is searched together with other locations. The first
// such location decides the question and the loop ends there: for a folder, a smart folder and a
// library, in this order, just the smart folder question is asked. Fewer than two locations need
// no question.
bool QVSVSearchRoad::checkForAppSUpportAndOther(const QVariantList& locations)
{
    if (locations.size() < 2)
        return true;
    for (const QVariant& entry : locations) {
        const QVariantMap location = entry.toMap();
        QString title, preference;
        if (location.value(location_keys::isAppSupport).toBool()) {
            title = kAppSupportAndOthersKey;
            preference = kAskAppSupportPref;
        } else if (location.value(location_keys::isSmartFolder).toBool()) {
            title = kSmartFolderAndOthersKey;
            preference = kAskSmartFolderPref;
        } else {
            continue;
        }
        const int answer = QVSVErrorDelegate::sharedControl().askToTheUserWithView(
            title, QString(), {}, kContinueButtonKey, kCancelButtonKey, QString(), preference);
        // An answer of 0 refuses the search; other answers let it go on.
        return answer != 0;
    }
    return true;
}

// Returns false only when the user refuses the question about mixed locations; true means that the
// engine was started.
bool QVSVSearchRoad::searchWithDict(const QVariantMap& request)
{
    if (!checkForAppSUpportAndOther(request.value(scan_list_keys::listToScan).toList())) {
        strategyDict.reset();  // no search: a strategy's basket must not reach a later one
        return false;
    }
    // The previous engine may still be handing nodes back to its result window, which holds it.
    forgetEngine();
    searchCntrl_.reset();
    QVSVSearchDelegate* progress = host.progressDelegate();
    searchCntrl_ = std::make_shared<QVSVSearchController>(host.searchWindowObject(), progress);
    // The state is set and the observer added before the engine starts. searchDidTerminate gives
    // back the result of an engine that ends while isSearching_ is false, so an early end must not
    // come before this.
    setSearching(true);
    observeEngine();
    searchCntrl_->prepareToSearchWithDict(request);
    errorAlreadyHappened_ = false;
    return true;
}

void QVSVSearchRoad::observeEngine()
{
    // Removes the previous observer first, so at most one engine is listened to at a time.
    forgetEngine();
    if (!searchCntrl_)
        return;
    // Each engine names its window by an id of its own: only that engine's end is heard.
    engineObserver = pl::NotificationCenter::defaultCenter().addObserver(
        &observerContext, kSearchDidTerminateNotification, searchCntrl_->windowObjectId(),
        [this](const pl::Notification& n) { searchDidTerminate(n); });
}

void QVSVSearchRoad::forgetEngine()
{
    if (engineObserver)
        pl::NotificationCenter::defaultCenter().removeObserver(engineObserver);
    // Zero stands for no observer, which makes a second call harmless.
    engineObserver = 0;
}

// Replaces the engine and listens to it but leaves isSearching_ alone. searchDidTerminate takes a
// result over only while that flag is set.
void QVSVSearchRoad::setSearchCntrl(std::shared_ptr<QVSVSearchController> engine)
{
    searchCntrl_ = std::move(engine);
    observeEngine();
}

// ---- the result ----

void QVSVSearchRoad::searchDidTerminate(const pl::Notification& notification)
{
    // The engine named in the notification is compared by address with the current one, so a late
    // result of a replaced engine is not taken for this search.
    const bool ours = searchCntrl_
                      && QVSVSearchController::searchControllerOfResult(notification.userInfo) == searchCntrl_.get();
    if (!isSearching_ || !ours) {
        // Nobody takes this result over: its nodes go back at once.
        takeOverAndReleaseResult(notification.userInfo, {});
        return;
    }
    // The engine's end has been heard, so its observer goes before the steps below, which may show
    // alerts.
    forgetEngine();
    // The search thread has posted its last message; it ends right after.
    searchCntrl_->waitForSearchThread();
    // Said before the result shows (or its message waits for an answer): what follows is not all there is.
    if (notification.userInfo.value(search_result_keys::wasStopped).toBool())
        host.installInfoTimer(kSearchStoppedKey);
    initializeFoundPanelWithResult(notification.userInfo);
    // A strategy's basket criteria belong to this search only.
    strategyDict.reset();
    // Cleared last: until the result has been handed on, searchAction does nothing and an
    // empty-folders request is put aside instead of replacing the engine in use.
    setSearching(false);
}

// A single missing location is named by its path; for several, just the formatted count is shown.
void QVSVSearchRoad::tellOfMissingLocations(const QVariantMap& searchResultInfo)
{
    // One alert for every location the search could not read to its end, however many items that cost.
    const QStringList missing = searchResultInfo.value(search_result_keys::missingLocations).toStringList();
    if (missing.isEmpty())
        return;
    QVSVErrorDelegate& errors = QVSVErrorDelegate::sharedControl();
    if (missing.size() == 1)
        // The search keeps its locations in their stored form; a person knows them by their paths here.
        errors.showError(kMissingLocationKey, kMissingLocationMessKey,
                         {pl::displayPath(pl::nativePathFromVolumesPath(missing.first()))});
    else
        errors.showError(kMissingLocationsKey, kMissingLocationsMessKey,
                         {QVNumberUtilities::sharedControl().numberToFormatString(double(missing.size()))});
}

// A result with items goes to a new window together with the engine. Otherwise the nodes are
// released, and the user sees the dead records or a message that nothing was found.
void QVSVSearchRoad::initializeFoundPanelWithResult(const QVariantMap& searchResultInfo)
{
    namespace k = search_result_keys;
    if (searchResultInfo.value(k::resultCount).toULongLong() > 0) {
        QVariantMap info = searchResultInfo;
        // The basket criteria go into a copy of the result info, and strategyDict is cleared at
        // once so that they serve one window.
        if (strategyDict) {
            info.insert(result_window_keys::strategyBasketCriteria, strategyDict->value(kBasketCriteriaKey).toMap());
            strategyDict.reset();
        }
        std::shared_ptr<QVSVResultWindowLink> window = host.createResultWindow();
        // Without a window nobody can hold the nodes, so they are released and the engine is
        // dropped.
        if (!window) {
            takeOverAndReleaseResult(searchResultInfo, {});
            searchCntrl_.reset();
            return;
        }
        {
            // The entry and both observers are in place before showResult, so a window that
            // reports while it is being shown is already known.
            std::lock_guard guard(accessLock_);
            resultWindows_.push_back({window->windowNumber(), window, searchCntrl_});
        }
        const QString object = objectText(window->windowId());
        pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
        center.addObserver(&observerContext, kLoadFoundItemsDidTerminate, object,
                           [this](const pl::Notification& n) { loadFoundItemsDidTerminate(n); });
        center.addObserver(&observerContext, kResultWindowCommunicationsNotification, object,
                           [this](const pl::Notification& n) { resultWindowCommunications(n); });
        // The window receives the engine as a shared pointer, so the engine can live on after the
        // road lets go of it.
        window->showResult(info, searchCntrl_);
        tellOfMissingLocations(searchResultInfo);
        return;
    }
    takeOverAndReleaseResult(searchResultInfo, {});
    tellOfMissingLocations(searchResultInfo);
    QString message;
    // A dead-items search can have a result count of zero and still carry records in deadItems;
    // those go to the host and no message follows.
    if (searchResultInfo.value(k::isDeads).toBool()) {
        const QVariantList deads = searchResultInfo.value(k::deadItems).toList();
        if (deads.isEmpty())
            message = kNoItemsFoundKey;
        else
            host.showDeadRecords(deads, searchResultInfo.value(k::isiPhoto).toBool());
    } else {
        message = searchResultInfo.value(k::isASearchForEmptyFoldersAfterTrashed).toBool() ? kNoEmptyFoldersKey
                                                                                            : kNoItemsFoundKey;
    }
    // The message is empty only when dead records were shown.
    if (!message.isEmpty())
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(nullptr, message, QString(), {});
    searchCntrl_.reset();
}

void QVSVSearchRoad::loadFoundItemsDidTerminate(const pl::Notification& notification)
{
    const pl::HandleId sender = notification.userInfo.value(result_window_keys::wObject).toULongLong();
    std::shared_ptr<QVSVResultWindowLink> window;
    {
        std::lock_guard guard(accessLock_);
        // The window that sent it, whichever was opened last.
        for (ResultWindowEntry& entry : resultWindows_) {
            if (entry.window && entry.window->windowId() == sender) {
                window = entry.window;
                entry.windowNumber = window->windowNumber();
                // The road drops its engine only if it is the one behind this window and no search
                // is running; otherwise searchCntrl_ may already belong to a later search.
                if (searchCntrl_ && entry.engine.lock() == searchCntrl_ && !isSearching_)
                    searchCntrl_.reset();
                entry.engine.reset();
                // searchWindowWillClose reads this to decide whether the window still has to
                // receive its description.
                entry.loaded = true;
                break;
            }
        }
    }
    // The window may have left the list before its load message arrived; then there is nothing to
    // finish.
    if (!window)
        return;
    // From here on the lock is free, so a window or host that calls back into the road does not
    // meet a held accessLock_.
    window->setSearchCriteria(host.styledCriteriaDescription(), host.criteriaDescriptionInfos());
    window->setShowWindowTerminated(true);
    host.requestUserAttention();
    if (aSearchForEmpyfoldersSentAfterTrashedIsWaiting) {
        // Cleared before the call, because proceedToSearchEmptyFolders sets it again if another
        // search is running by now.
        aSearchForEmpyfoldersSentAfterTrashedIsWaiting = false;
        proceedToSearchEmptyFolders(dictOfEmptyFolderAfterTrashed);
    }
    host.showResultTip();
}

void QVSVSearchRoad::resultWindowCommunications(const pl::Notification& notification)
{
    if (!notification.userInfo.value(result_window_keys::didClose).toBool())
        return;
    const pl::HandleId sender = notification.userInfo.value(result_window_keys::object).toString().toULongLong();
    // Closed windows are collected under the lock and released after it, so no window is destroyed
    // while the lock is held.
    std::vector<std::shared_ptr<QVSVResultWindowLink>> closed;
    {
        std::lock_guard guard(accessLock_);
        // Walks backwards so that erasing is simple: erase returns the position after the removed
        // entry and the next step decrements it. With A, B, C and B closing, the walk visits C, B
        // and then A.
        for (auto it = resultWindows_.end(); it != resultWindows_.begin();) {
            --it;
            if (it->window && it->window->windowId() == sender) {
                closed.push_back(it->window);
                it = resultWindows_.erase(it);
            }
        }
    }
    for (auto& window : closed)
        releaseAfterItsMessage(std::move(window));
}

void QVSVSearchRoad::searchWindowWillClose()
{
    std::vector<ResultWindowEntry> windows;
    {
        std::lock_guard guard(accessLock_);
        // The swap empties the list in one step, so later messages from these windows find no
        // entry here and are left to KeptResultWindows.
        windows.swap(resultWindows_);
    }
    if (windows.empty())
        return;
    // Read now: the search window is still whole.
    const QString description = host.styledCriteriaDescription();
    const QVariant infos = host.criteriaDescriptionInfos();
    for (ResultWindowEntry& entry : windows) {
        // A window that has not loaded yet is passed as loading, so it gets its description and
        // finished state later from the keeper.
        KeptResultWindows::shared().keep(std::move(entry.window), !entry.loaded, description, infos);
    }
}

// Returns a copy made under the lock. Its shared pointers keep the listed windows alive for as
// long as the caller holds it.
std::vector<QVSVSearchRoad::ResultWindowEntry> QVSVSearchRoad::resultWindows() const
{
    std::lock_guard guard(accessLock_);
    return resultWindows_;
}

// ---- empty-folders search ----

QVariantMap QVSVSearchRoad::emptyCriteria()
{
    // Writes each flag as an explicit false, so a caller switches on just what it needs. isContent
    // is added separately because it is in none of the three lists.
    QVariantMap criteria;
    for (const QString& flag : kMusicFlags + kPhotoFlags + kOtherFlags)
        criteria.insert(flag, false);
    criteria.insert(QStringLiteral("isContent"), false);
    criteria.insert(kSongOptionsKey, QVariantMap{{"isMp3", true},
                                                 {"isAAC", true},
                                                 {kIsReportDeadsKey, false},
                                                 {"isPlaylist", false},
                                                 {"playlistName", false}});
    criteria.insert(kPhotoOptionsKey,
                    QVariantMap{{kIsReportDeadsKey, false}, {"isCreateAlbum", false}, {"albumName", false}});
    return criteria;
}

QVariantMap QVSVSearchRoad::emptyFoldersRequest(const QVariantMap& request)
{
    // Starts from criteria with all flags off and makes one location record per path, so two paths
    // give two records with the same localized name. Without paths the list to scan is empty.
    QVariantMap search = emptyCriteria();
    QVariantList locations;
    const QString name = pl::localizedString(kManagedFoldersKey);
    for (const QVariant& path : request.value(kEmptiesPathKey).toList()) {
        locations.append(QVariantMap{{location_keys::path, path.toString()},
                                     {location_keys::name, name},
                                     {location_keys::excluded, QVariantList()},
                                     {QStringLiteral("freeSize"), 0},
                                     {QStringLiteral("totSize"), 0},
                                     {QStringLiteral("isLocked"), false},
                                     {location_keys::isDisk, false},
                                     {location_keys::isAppSupport, false}});
    }
    search.insert(scan_list_keys::listToScan, locations);
    search.insert(scan_list_keys::isASearchForEmptyFoldersAfterTrashed, true);
    // Replaces the false that emptyCriteria wrote, so isFolder is the one criterion flag switched
    // on.
    search.insert(QStringLiteral("isFolder"), true);
    search.insert(QStringLiteral("folderStruct"), QVariantMap{{"whichItem", 1},
                                                              {"excludeCustomIcon", 0},
                                                              {kNeastedEmptiedKey, request.value(kNeastedEmptiedKey)}});
    return search;
}

void QVSVSearchRoad::proceedToSearchEmptyFolders(const QVariantMap& request)
{
    if (isSearching_) {
        // There is room for one waiting request; a newer one replaces it.
        // loadFoundItemsDidTerminate starts it later.
        dictOfEmptyFolderAfterTrashed = request;
        aSearchForEmpyfoldersSentAfterTrashedIsWaiting = true;
        return;
    }
    // The request is small: it is built here and the search starts from the event loop, as a
    // preparation thread would hand it back.
    const QVariantMap search = emptyFoldersRequest(request);
    // The queued call is bound to this object, so Qt drops it if the road is destroyed first. It
    // calls searchWithDict directly, which leaves the stored last-used list and criteria
    // unchanged.
    QMetaObject::invokeMethod(this, [this, search] { searchWithDict(search); }, Qt::QueuedConnection);
}
