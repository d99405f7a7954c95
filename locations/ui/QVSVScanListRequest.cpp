/*
 * Turns the rows of a scan list into a search request, and puts a saved list back into those rows.
 * On the way out each row answers for itself, the answers are built into records, and the outcome
 * decides whether the request is filled or the user is told why not. On the way in a worker looks
 * up the saved folders while the event loop turns, records are matched to rows, rows are added for
 * the rest, and a second match fills those. A request kept as the original serves later comparison
 * and marking. Events run during the waits may destroy the controller, hence the repeated tests of
 * a guarded pointer.
 */
#include "locations/ui/QVSVScanListCntrl.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/ViewHandles.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "locations/LocationPaths.h"
#include "locations/ScanListRequest.h"
#include "locations/WindowThreadHold.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanLocation.h"
#include "locations/ui/ScanListValues.h"
#include "platform/fileref.h"
#include "platform/handles.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/SearchWindowState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

#include <mutex>
#include <thread>

// The checked rows as the search's list of locations, and a saved list put back into the rows.

using scan_list_values::stringsOf;
using scan_list_values::variantsOf;

namespace {

// How long choosing a saved list waits (turning the event loop) for its folders to be looked up; those
// not answered by then are listed from their names.
constexpr int kSavedListLookWaitMs = 2000;

// What a worker found for one record of a saved list.
struct SavedRecordLook {
    QString path;      // the stored form of the folder it names, links resolved
    QVariantMap info;  // its row's input, looked into; empty when it is no location
    // True when a file reference could be made for path; a folder record without it is not matched
    // to a row.
    bool exists = false;
    // Compared by file reference rather than by text, so another spelling of the root still
    // counts.
    bool isStartup = false;
    // The record's exclusions that exist, in their stored spelling and without the system marker.
    QVariantList existingExcluded;
};

// Shared by the worker and the waiting window; lock guards every other field. Entry i of looks
// belongs to saved record i, and done turns true only once looks and startupValid are in place.
struct SavedListLooks {
    std::mutex lock;
    bool done = false;
    bool startupValid = true;
    QList<SavedRecordLook> looks;
};

// Runs on the worker, so it touches no widget and returns its findings by value. If the provider
// knows the folder, its own path replaces the saved one: a record naming a link is then compared
// by the folder behind it. If it doesn't, the saved path stays and info has no path, which
// setListToScan later counts as a missing item.
SavedRecordLook lookUpSavedRecord(const LocationVolumeProvider& volumes, const QVariantMap& record, const pl::FSRef& startup)
{
    SavedRecordLook look;
    const QString path = location_paths::absoluteForm(record.value(LocationRowState::kPathKey).toString());
    look.info = volumes.directoryInfoForPath(location_paths::nativePath(path));
    // Rows hold the paths the folder information gives (links resolved); the comparison does too.
    const QString known = look.info.value(LocationRowState::kPathKey).toString();
    look.path = known.isEmpty() ? path : location_paths::absoluteForm(known);
    if (!known.isEmpty())
        LocationRowState::lookInto(look.info);
    const pl::FSRef ref = pl::makeFSRef(location_paths::nativePath(look.path));
    look.exists = ref.valid;
    look.isStartup = ref.valid && startup.valid && ref == startup;
    // The marker is no path, so it is skipped here. The tilde is expanded for the existence test
    // alone; what is kept is the entry as saved.
    for (const QVariant& item : record.value(LocationRowState::kExcludedKey).toList()) {
        const QString excluded = item.toString();
        if (excluded != QVSVScanListCntrl::kExcludeSystemMarker
            && LocationRowState::itemExists(location_paths::nativePath(location_paths::expandTilde(excluded))))
            look.existingExcluded.append(excluded);
    }
    return look;
}

}  // namespace

// Fills request and returns true only for an accepted outcome; any other leaves request as it was.
// With showFeedback false a refusal shows nothing from here, and the rows receive the same flag.
bool QVSVScanListCntrl::listToScan(QVariantMap& request, bool showFeedback)
{
    namespace r = scan_list_request;
    QList<r::RowAnswer> answers;
    // Going by the views gives the answers their order on screen, whatever the order of
    // locationViewsArray_.
    for (QWidget* view : rowViewsInOrder()) {
        if (appsSupport_ && view == appsSupport_->locationView()) {
            answers.append({appsSupport_->locationToSearch(showFeedback), true, HandleForView(view)});
            continue;
        }
        for (QVSVLocationController* row : std::as_const(locationViewsArray_))
            if (row->locationView() == view)
                answers.append({row->locationToSearch(showFeedback), false, HandleForView(view)});
    }
    const bool labels = preference(r::kShowLabelPreference).toBool();
    const r::Result result = r::build(answers, labels, isStrategy_);
    QVSVErrorDelegate& errors = QVSVErrorDelegate::sharedControl();
    switch (result.outcome) {
    case r::Outcome::Accepted:
        // A good list ends the run of refusals, so the next empty one starts again with the milder
        // notice.
        errorAlreadyHappened_ = false;
        request.insert(r::kListToScanKey, result.records);
        request.insert(r::kIsMailKey, result.isMail);
        if (appsSupport_) {
            const QVariantList excluded = appsSupport_->excludedAppItems();
            if (!excluded.isEmpty())
                request.insert(r::kExcludedAppsKey, excluded);
        }
        // The views are needed only when the request may become the original one, where
        // viewWasChosen and labelIsMarked look them up.
        if (isStrategy_)
            request.insert(r::kViewsKey, result.views);
        return true;
    case r::Outcome::AppSupportError:
        return false;
    case r::Outcome::SmartFolderLimit:
        if (showFeedback)
            errors.showError(r::kSmartFolderLimitReached, QString(), {});
        return false;
    case r::Outcome::EntriesLimit:
        if (showFeedback)
            errors.showError(r::kLocationsLimitReached, r::kChangePrefsDescr, {});
        return false;
    case r::Outcome::NoLocation:
        if (!showFeedback)
            return false;
        pl::beep();
        // Notices escalate: the first empty list beeps and shows an info text in the panel, the
        // second and later ones beep and show an error, until an accepted list resets the flag.
        if (!errorAlreadyHappened_) {
            errorAlreadyHappened_ = true;
            searchPanelCntrl_.installInfoTimer(r::kNoLocation);
        } else {
            errors.showError(r::kNoLocation, QString(), {});
        }
        return false;
    }
    return false;
}

// Works in stages: wait for the first build, look the folders up, match records to rows, add rows
// for the unmatched, match again, then report what was not found.
void QVSVScanListCntrl::setListToScan(const QVariantMap& savedList, bool isBasicJob)
{
    // A list chosen while the rows are still being made is matched against all of them, when their looks
    // answer in time; a row restored later joins those listed meanwhile. Each wait turns the event loop,
    // which may close the window.
    const QPointer<QVSVScanListCntrl> self(this);
    {
        const NestedWaitScope scope;
        QElapsedTimer waited;
        waited.start();
        // self is tested first so that no member is read after an event has destroyed the
        // controller.
        while (self && buildStarted_ && !firstBuildDone_ && waited.elapsed() < kSavedListLookWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (!self)
        return;
    const QVariantList savedRecords = savedList.value(scan_list_request::kListToScanKey).toList();
    // Every record's folder is looked up on a worker (links resolved, its system items, which of its
    // exclusions exist); the window turns its event loop meanwhile, for a while at most: a record not
    // answered by then is listed from its name and filled in when its look answers.
    auto shared = std::make_shared<SavedListLooks>();
    // Everything is captured by value, with the results under shared ownership, so a worker still
    // busy when the wait gives up can finish after this call has returned.
    std::thread([shared, volumes = WindowThreadHold(volumes_), savedRecords] {
        const pl::FSRef startup = pl::makeFSRef(location_paths::nativePath(location_paths::absoluteForm(QStringLiteral("/"))));
        QList<SavedRecordLook> looks;
        for (const QVariant& value : savedRecords) {
            const QVariantMap record = value.toMap();
            // A libraries record names no folder, but still gets an empty look to keep the indexes
            // of both lists in step.
            looks.append(record.value(scan_list_request::kIsAppSupportKey).toBool() ? SavedRecordLook{}
                                                                                     : lookUpSavedRecord(*volumes, record, startup));
        }
        {
            const std::lock_guard guard(shared->lock);
            shared->looks = looks;
            shared->startupValid = startup.valid;
            shared->done = true;
        }
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the waiting loop
    }).detach();
    bool answered = false;
    {
        const NestedWaitScope scope;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kSavedListLookWaitMs) {
            {
                // The lock is released before events run; holding it across them would keep the
                // worker from delivering its looks.
                const std::lock_guard guard(shared->lock);
                answered = shared->done;
            }
            if (answered)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            if (!self)
                return;
        }
    }
    struct Entry {
        QVariantMap record;
        SavedRecordLook look;
    };
    QList<Entry> entries;
    {
        const std::lock_guard guard(shared->lock);
        // Without a reference for the root the list is not applied, and the rows keep their
        // present state because nothing has been unchecked yet.
        if (answered && !shared->startupValid)
            return;
        for (qsizetype i = 0; i < savedRecords.size(); ++i) {
            Entry entry{savedRecords.at(i).toMap(), answered ? shared->looks.value(i) : SavedRecordLook{}};
            // exists is assumed, so that a row with this very path can still match. The path is
            // the saved one, with no links resolved. Looks arriving after the wait are not mixed
            // in, as answered was settled there.
            if (!answered) {
                entry.look.path = location_paths::absoluteForm(entry.record.value(LocationRowState::kPathKey).toString());
                entry.look.exists = true;
            }
            entries.append(entry);
        }
    }
    // Must come before the first match, or it would undo what setLocation puts into the rows.
    uncheckAll(nullptr, false);
    auto matchPass = [&] {
        // Runs backwards because matched entries are removed on the way: taking out index 1 of
        // three moves index 2 down to 1, which was already visited. What remains in entries is
        // what found no row.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            QVariantMap record = entries.at(i).record;
            const SavedRecordLook& look = entries.at(i).look;
            if (record.value(scan_list_request::kIsAppSupportKey).toBool()) {
                if (appsSupport_) {
                    appsSupport_->setLocation(record);
                    entries.removeAt(i);
                }
                continue;
            }
            QVSVLocationController* row = rowWithPath(look.path);
            if (!row || !look.exists)
                continue;
            // Splits the marker from the real paths. With the marker, ~/a and ~/b saved and only
            // ~/a existing, excluded becomes ~/a and ~/b, the worker's list then cuts it to ~/a,
            // and the row gets excludeSystem true.
            QStringList excluded = stringsOf(record.value(LocationRowState::kExcludedKey));
            bool excludeSystem = excluded.removeAll(kExcludeSystemMarker) > 0;
            if (!excludeSystem && IsFromTask() && look.isStartup)
                excludeSystem = true;
            // A record without the key stays without it here, instead of gaining an empty list.
            if (record.contains(LocationRowState::kExcludedKey))
                record.insert(LocationRowState::kExcludedKey, variantsOf(excluded));
            if (excludeSystem) {
                // Only what exists joins the system items: the worker kept those.
                if (answered)
                    record.insert(LocationRowState::kExcludedKey, look.existingExcluded);
                record.insert(LocationRowState::kExcludedCheckedKey, true);
            }
            // look refers into entries and is dead after this removal; record is a copy and can
            // still be used.
            entries.removeAt(i);
            row->setLocation(record, excludeSystem);
        }
    };
    matchPass();
    QStringList missing;
    bool silence = false;
    if (!entries.isEmpty()) {
        for (const Entry& entry : std::as_const(entries)) {
            // Still here only because there was no libraries row; once the row is back, the second
            // match applies the record.
            if (entry.record.value(scan_list_request::kIsAppSupportKey).toBool()) {
                reinstallApplicationSupport(false);
                if (!self)
                    return;
                continue;
            }
            if (!answered) {
                addChosenLocation(entry.look.path);
                if (!self)
                    return;
                continue;
            }
            // The look answered but found no location. One record carrying kNoShowErrorKey
            // silences the report for the whole list.
            if (entry.look.info.value(LocationRowState::kPathKey).toString().isEmpty()) {
                missing.append(entry.look.path);
                if (entry.record.contains(kNoShowErrorKey))
                    silence = true;
                continue;
            }
            // Two records can resolve to the same folder, and the second must not add another row.
            if (!isAlreadyLoaded(entry.look.path))
                addNewLocationWithDict(entry.look.info);
            if (!self)
                return;
        }
        if (!waitUntilAnimationIsTerminated())
            return;
        activateAllTriangleLocation(true);
        // The rows just added take their exclusions and settings from their records here.
        matchPass();
    }
    if (missing.isEmpty() || silence || IsFromTask() || isBasicJob)
        return;
    QVSVErrorDelegate& errors = QVSVErrorDelegate::sharedControl();
    // A single missing item is named by its path; for several only the number is given.
    if (missing.size() == 1)
        errors.showError(kNoItemAtPathSingular, QString(), {pl::displayPath(location_paths::nativePath(missing.first()))});
    else
        errors.showError(kNoItemAtPathPlural, QString(),
                         {QVNumberUtilities::sharedControl().numberToFormatString(double(missing.size()))});
}

void QVSVScanListCntrl::setExcludedApps(const QVariantList& excludedApps)
{
    // Only a list that excludes something brings the libraries row back, and then every window hears of it.
    if (!excludedApps.isEmpty() && !preference(kShowApplicationsSupportPreference).toBool())
        pl::NotificationCenter::defaultCenter().post(kApplicationSupportItemVisibilityChanged, pl::bundleIdentifier(),
                                                     {{kShowKey, true}});
    // The post may bring the row back, so appsSupport_ is read only after this wait, and not at
    // all when the wait fails.
    if (!waitUntilAnimationIsTerminated())
        return;
    if (appsSupport_)
        appsSupport_->setExcludedApps(excludedApps);
}

// An empty result means the list was refused, after the user was told where the outcome calls for
// it.
QVariantList QVSVScanListCntrl::locationsArray()
{
    QVariantMap request;
    if (!listToScan(request, true))
        return {};
    return request.value(scan_list_request::kListToScanKey).toList();
}

// Returns the number of locations when the present list equals the original, else -1 with
// locations left untouched. Order counts: A, B against an original of B, A is a change.
int QVSVScanListCntrl::checkForLocations(QVariantList* locations)
{
    // Set just around the call so that the list is built as a strategy's; it is cleared before
    // either return.
    isStrategy_ = true;
    QVariantMap request;
    const bool accepted = listToScan(request, true);
    isStrategy_ = false;
    if (!accepted)
        return -1;
    const QVariantList list = request.value(scan_list_request::kListToScanKey).toList();
    if (list == originalStrategyLocationsArray()) {
        if (locations)
            *locations = list;
        return int(list.size());
    }
    QVSVErrorDelegate::sharedControl().showError(kLocationsChanged, QString(), {});
    return -1;
}

// Equal records leave the stored request as it is, other keys included. The change is posted only
// when an earlier original is replaced, not when the first is set.
void QVSVScanListCntrl::setOriginalStrategyLocations(const QVariantMap& request)
{
    if (hasOriginalStrategyLocs_
        && originalStrateyLocs_.value(scan_list_request::kListToScanKey) == request.value(scan_list_request::kListToScanKey))
        return;
    const bool replaced = hasOriginalStrategyLocs_;
    originalStrateyLocs_ = request;
    hasOriginalStrategyLocs_ = true;
    if (replaced)
        pl::NotificationCenter::defaultCenter().post(kStrategyLocationsChanged, HandleForView(panelWindow()));
}

QVariantList QVSVScanListCntrl::originalStrategyLocationsArray() const
{
    return originalStrateyLocs_.value(scan_list_request::kListToScanKey).toList();
}

bool QVSVScanListCntrl::viewWasChosen(const QWidget* view) const
{
    const QVariant id = HandleForView(const_cast<QWidget*>(view));
    return originalStrateyLocs_.value(scan_list_request::kViewsKey).toList().contains(id);
}

// The marks are indexes into the original's views. With three views and marks 0, 2 and 7, the
// first and third are marked and 7 is skipped as out of range. With no original the answer is
// false.
bool QVSVScanListCntrl::labelIsMarked(const QWidget* view, const QList<int>& markedArray) const
{
    const QVariant id = HandleForView(const_cast<QWidget*>(view));
    const QVariantList views = originalStrateyLocs_.value(scan_list_request::kViewsKey).toList();
    for (int index : markedArray) {
        if (index >= 0 && index < views.size() && views.at(index) == id)
            return true;
    }
    return false;
}
