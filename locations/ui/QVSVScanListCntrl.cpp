/*
 * Builds and keeps the list of locations in one search window: disks, then the application support
 * view, then folders. The install-summary message starts the build once; a worker looks up disks
 * and folders, and its queued answers run disksWereListed and then addedFoldersWereLookedUp, which
 * ends the build. The user's choices live in two stored lists, added folders and removed disks,
 * that are read again before they are changed and saved. Adding rows and waiting can run events
 * that delete this object, so such code holds a QPointer to itself and tests it before going on.
 */
#include "locations/ui/QVSVScanListCntrl.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "locations/LocationPaths.h"
#include "locations/WindowThreadHold.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVScanLocation.h"
#include "locations/ui/ScanListValues.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/SearchWindowMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QToolButton>

#include <thread>

using scan_list_values::stringsOf;
using scan_list_values::variantsOf;

// A null provider is replaced by the system's. The scroll view is made without a parent, so it
// belongs to this object until someone puts it into a window. installDropLook needs the view and
// therefore comes last.
QVSVScanListCntrl::QVSVScanListCntrl(QVSVSearchPanelHost& searchPanelCntrl, std::shared_ptr<LocationVolumeProvider> volumes,
                                     QObject* parent)
    : QObject(parent),
      searchPanelCntrl_(searchPanelCntrl),
      volumes_(volumes ? std::move(volumes) : LocationVolumeProvider::systemProvider()),
      scrollView_(new QVSVScanListScroll)
{
    scrollView_->setWindowId(windowId());
    connect(scrollView_, &QVSVScanListScroll::pointerEntered, this, &QVSVScanListCntrl::pointerEntered);
    connect(scrollView_, &QVSVScanListScroll::pointerLeft, this, &QVSVScanListCntrl::fitToRowsOnceLeft);
    installDropLook();
}

QVSVScanListCntrl::~QVSVScanListCntrl()
{
    // Observers go first, so no notification can reach a list that is half taken down. Running
    // workers need no waiting for: their answers find a null QPointer and do nothing.
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    if (runningAnimation_)
        runningAnimation_->deleteLater();
    qDeleteAll(locationViewsArray_);
    locationViewsArray_.clear();
    appsSupport_.reset();
    // Once the view has a parent, that parent deletes it; deleting it here as well is only right
    // while it has none.
    if (scrollView_ && !scrollView_->parent())
        delete scrollView_;
}

QWidget* QVSVScanListCntrl::scanListView() const
{
    return scrollView_ ? scrollView_->documentView() : nullptr;
}

QVariant QVSVScanListCntrl::windowId() const
{
    // Messages meant for this window alone are posted and observed under this value, those for the
    // whole application under the bundle identifier.
    return QVariant::fromValue(searchPanelCntrl_.panelId());
}

QWidget* QVSVScanListCntrl::panelWindow() const
{
    return searchPanelCntrl_.panel();
}

QVSVLocationController* QVSVScanListCntrl::rowAt(qsizetype index) const
{
    return index >= 0 && index < locationViewsArray_.size() ? locationViewsArray_.at(index) : nullptr;
}

QVariant QVSVScanListCntrl::preference(const QString& key) const
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs ? prefs->objectForKey(key) : QVariant();
}

void QVSVScanListCntrl::setPreference(const QVariant& value, const QString& key)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->setObject(value, key);
}

void QVSVScanListCntrl::readStoredLists()
{
    // Without a preferences object the lists in memory stay as they are. Otherwise they are
    // replaced, and a change not yet saved is lost: read first, then change, then call
    // savePreferences.
    if (!GetGlobalPrefs())
        return;
    removedDisks_ = stringsOf(preference(kRemovedDisksPreference));
    addedFolders_ = stringsOf(preference(kAddedFoldersPreference));
}

void QVSVScanListCntrl::storeFoldersAsFound(const QStringList& stored, const QList<QVariantMap>& infos)
{
    readStoredLists();
    bool changed = false;
    // The two lists are paired by position, infos[i] being what was found for stored[i]. If stored
    // "/a/link" leads to "/b/dir", the entry becomes "/b/dir" in the same place; if "/b/dir" is
    // listed already, the link's entry is removed, so no duplicate arises.
    for (qsizetype i = 0; i < stored.size() && i < infos.size(); ++i) {
        const QString found = infos.at(i).value(LocationRowState::kPathKey).toString();
        if (found.isEmpty())
            continue;  // not there now: kept as it was stored, for when it comes back
        const QString asFound = location_paths::absoluteForm(found);
        // Looked for by value, as the list was just read again and the entry may have moved or
        // gone since the worker got its copy.
        const qsizetype at = addedFolders_.indexOf(stored.at(i));
        if (asFound == stored.at(i) || at < 0)
            continue;
        if (addedFolders_.contains(asFound))
            addedFolders_.removeAt(at);
        else
            addedFolders_[at] = asFound;
        changed = true;
    }
    if (changed)
        savePreferences(true, false);
}

void QVSVScanListCntrl::savePreferences(bool addedFolders, bool removedDisks)
{
    if (addedFolders)
        setPreference(variantsOf(addedFolders_), kAddedFoldersPreference);
    if (removedDisks)
        setPreference(variantsOf(removedDisks_), kRemovedDisksPreference);
    // Both flags only choose what is set; the defaults are written out in either case, so callers
    // check first whether anything changed.
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
}

// ---- Life ----

void QVSVScanListCntrl::awakeFromNib()
{
    lastLocTag_ = 0;
    errorAlreadyHappened_ = false;
    // Stays true until the added folders are in. A volume change before that is only noted, not
    // acted on.
    isWorking_ = true;
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    // Observed under the application's identifier, so these messages reach the list of every open
    // window, whichever window sent them.
    const QString app = pl::bundleIdentifier();
    center.addObserver(&observerContext_, search_messages::kAddNewLocationItems, app,
                       [this](const pl::Notification& n) { addNewLocationItems(n.userInfo.value(search_messages::kItemsArrayKey).toList()); });
    center.addObserver(&observerContext_, kRemoveLocationItemsNotification, app, [this](const pl::Notification& n) {
        removeLocationItemsNotification(stringsOf(n.userInfo.value(kPathsArrayKey)));
    });
    center.addObserver(&observerContext_, kApplicationSupportItemVisibilityChanged, app,
                       [this](const pl::Notification& n) { applicationSupportItemVisibilityChanged(n.userInfo.value(kShowKey).toBool()); });
    center.addObserver(&observerContext_, search_messages::kInstallSummaryNotification, app,
                       [this](const pl::Notification&) { installSummaryNotification(); });
    // The height starts at zero because it is built up from what is put in: addASLocationView, for
    // one, adds its view's height to the current one.
    scanListView()->resize(scanListView()->width(), 0);
}

void QVSVScanListCntrl::installSummaryNotification()
{
    // The message goes to the whole application and can come again. A second pass would add the
    // rubber-band observer twice and throw away the rows to build them anew.
    if (summaryInstalled_)
        return;
    summaryInstalled_ = true;
    pl::NotificationCenter::defaultCenter().addObserver(
        &observerContext_, QVSVScanListScroll::kSelectByRectNotification, windowId(), [this](const pl::Notification& n) {
            selectByRect(QVSVScanListScroll::rectFromString(n.userInfo.value(QVSVScanListScroll::kRubberRectKey).toString()));
        });
    doShowLocations();
    connect(volumes_.get(), &LocationVolumeProvider::volumesDidChange, this, [this] {
        if (!isWorking_)
            updateListToScan();
        else
            volumesChangedMeanwhile_ = true;
        if (appsSupport_)
            appsSupport_->updateIPodCheck();  // an iPod comes and goes with its volume
    });
}

void QVSVScanListCntrl::initializeLocationViews()
{
    isWorking_ = true;
    showApplSupport_ = preference(kShowApplicationsSupportPreference).toBool();
    removedDisks_ = stringsOf(preference(kRemovedDisksPreference));
    QStringList absolute;
    // Stored paths are brought to their absolute form and saved back, because rows and stored
    // entries are compared as plain strings later on.
    for (const QString& path : stringsOf(preference(kAddedFoldersPreference)))
        absolute.append(location_paths::absoluteForm(path));
    addedFolders_ = absolute;
    savePreferences(true, false);
    qDeleteAll(locationViewsArray_);
    locationViewsArray_.clear();
}

void QVSVScanListCntrl::doShowLocations()
{
    // From here on waitUntilListIsBuilt has something to wait for.
    buildStarted_ = true;
    initializeLocationViews();
    // The volumes' records (each asks its file system for its space) and the added folders are looked up on
    // a thread, as a mount that does not answer holds whoever asks it: the disks come in first, then the
    // folders, and the list is built ("jobDidTerminate", the window's spinner stops) once their rows are in.
    QPointer<QVSVScanListCntrl> list(this);
    // One for each of the two answers below; each takes its own off again before its rows are
    // added.
    pendingLooks_ += 2;
    // The thread works on copies and never touches the list's members. It only carries the
    // QPointer along, which is tested later on the window's thread.
    std::thread([list, volumes = WindowThreadHold(volumes_), removed = removedDisks_, folders = addedFolders_] {
        QList<QVariantMap> disks;
        for (const QVariant& volume : volumes->volumesLocationArray()) {
            QVariantMap dict = volume.toMap();
            // A removed disk is skipped before lookInto, so no time is spent on it, and it does
            // not get into listedDisks_ either.
            if (removed.contains(location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString())))
                continue;
            LocationRowState::lookInto(dict);
            disks.append(dict);
        }
        // Sent before the folders are looked up, so a folder that answers slowly does not keep the
        // disks from showing. The call is addressed to qApp because the list may be gone by the
        // time it runs.
        QMetaObject::invokeMethod(
            qApp, [list, disks] {
                if (!list)
                    return;
                --list->pendingLooks_;
                list->disksWereListed(disks);
            },
            Qt::QueuedConnection);
        QList<QVariantMap> infos;
        for (const QString& path : folders) {
            QVariantMap info = volumes->directoryInfoForPath(location_paths::nativePath(path));
            if (!info.value(LocationRowState::kPathKey).toString().isEmpty())
                LocationRowState::lookInto(info);
            // A folder that was not found is appended too, with its empty path. Leaving it out
            // would shift the later entries, and storeFoldersAsFound would pair them with the
            // wrong stored paths.
            infos.append(info);
        }
        QMetaObject::invokeMethod(
            qApp, [list, folders, infos] {
                if (!list)
                    return;
                --list->pendingLooks_;
                list->addedFoldersWereLookedUp(folders, infos);
            },
            Qt::QueuedConnection);
    }).detach();
}

void QVSVScanListCntrl::disksWereListed(const QList<QVariantMap>& disks)
{
    const QPointer<QVSVScanListCntrl> self(this);
    // The full order of the disks is noted before the first row is made; indexToInsertWithDict
    // uses it to place a disk that is added later.
    listedDisks_.clear();
    for (const QVariantMap& dict : disks)
        listedDisks_.append(location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString()));
    for (QVariantMap dict : disks) {
        dict.insert(kUseAnimationKey, false);
        // No place of its own: -1 is also what indexToInsertWithDict gives for a folder.
        dict.insert(kIndexKey, -1);
        addLocationViewWithDict(dict);
        if (!self)
            return;
    }
    // The mark is for a disk with folders after it, so it is left off when no folder is stored.
    // markLastDisk makes the same choice later from the rows themselves.
    if (!addedFolders_.isEmpty() && !locationViewsArray_.isEmpty())
        locationViewsArray_.last()->locationView()->setImLastDisk(true, true);
    if (showApplSupport_)
        addASLocationView();
}

void QVSVScanListCntrl::addedFoldersWereLookedUp(const QStringList& stored, const QList<QVariantMap>& infos)
{
    storeFoldersAsFound(stored, infos);
    const QPointer<QVSVScanListCntrl> self(this);
    for (QVariantMap dict : infos) {
        // A folder that is not there gets no row but keeps its stored entry. The second test
        // catches two entries that lead to the same folder, and one the user added while the
        // worker was still looking.
        if (dict.value(LocationRowState::kPathKey).toString().isEmpty() || isAlreadyLoaded(dict.value(LocationRowState::kPathKey).toString()))
            continue;
        dict.insert(kUseAnimationKey, false);
        dict.insert(kIndexKey, -1);
        addLocationViewWithDict(dict);
        if (!self)
            return;
    }
    // The flags change before the message goes out, so whoever reacts to it finds a finished list,
    // and a volume change from now on updates the list directly.
    isWorking_ = false;
    firstBuildDone_ = true;
    activateAllTriangleLocation(true);
    pl::NotificationCenter::defaultCenter().post(search_messages::kJobDidTerminate, windowId());
    // However many changes came in during the build, one update makes up for them.
    if (volumesChangedMeanwhile_) {
        volumesChangedMeanwhile_ = false;
        updateListToScan();
    }
}

void QVSVScanListCntrl::waitUntilListIsBuilt()
{
    // Events run while this waits, and one of them may delete the list, which is why self is
    // tested first in the loop. The return looks the same in that case, so callers need a guard of
    // their own.
    const NestedWaitScope scope;
    const QPointer<QVSVScanListCntrl> self(this);
    // A list whose building never began has nothing to wait for.
    while (self && buildStarted_ && !firstBuildDone_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// ---- Selection and checks ----

void QVSVScanListCntrl::sendSelectionTouched()
{
    pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId());
}

void QVSVScanListCntrl::selectByRect(const QRect& rubberRect)
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        QVSVScanLocation* view = row->locationView();
        const QRect check = view->locCheck()->geometry();
        const QRect icon = view->locImage()->geometry();
        // The area runs from the icon's left edge over both widths, at the height of the check
        // box, and is then moved into the list's coordinates. An icon at x 20, 18 wide, and a
        // check box at y 4, 100 by 16, in a row at y 60 give x 20, y 64, 118 by 16. Rows outside
        // the rubber band are deselected.
        QRect hit(icon.x(), check.y(), check.width() + icon.width(), check.height());
        hit.translate(view->pos());
        view->setIsSelected(hit.intersects(rubberRect));
    }
    if (appsSupport_) {
        QVSVASLocation* view = appsSupport_->locationView();
        const QRect name = view->invisibleNameBox()->geometry();
        const QRect icon = view->mainIcon()->geometry();
        QRect hit(icon.x(), name.y(), name.width() + icon.width(), name.height());
        view->setIsSelected(hit.translated(view->pos()).intersects(rubberRect));
    }
    sendSelectionTouched();
}

bool QVSVScanListCntrl::thereAreSelected() const
{
    // With a single entry, or none, this answers false even if that entry is marked as selected.
    if (locationViewsArray_.size() + (appsSupport_ ? 1 : 0) <= 1)
        return false;
    if (appsSupport_ && appsSupport_->locationView()->isSelected())
        return true;
    return std::any_of(locationViewsArray_.cbegin(), locationViewsArray_.cend(),
                       [](const QVSVLocationController* row) { return row->locationView()->isSelected(); });
}

void QVSVScanListCntrl::checkUncheckSelection()
{
    QList<QVSVScanLocation*> remembered;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (!row->locationView()->isSelected())
            continue;
        // Each row is flipped by its own state, so a mixed selection swaps rather than becoming
        // uniform: A on and B off become A off and B on. A partly checked box counts as off and is
        // switched on.
        const bool on = row->locationView()->locCheck()->checkState() == Qt::Checked;
        row->setLocationCheckValue(on ? 0 : 1, false);
        if (row->excludeSystemCheck()->isEnabled())
            remembered.append(row->locationView());
    }
    if (appsSupport_ && appsSupport_->locationView()->isSelected()) {
        appsSupport_->restoreExcludedAction(true);
        QCheckBox* main = appsSupport_->locationView()->mainCheck();
        if (main->isEnabled()) {
            // The hold lasts to the end of the block and so covers both calls. toggle() emits no
            // clicked signal, so the action is called by hand.
            const ToggleHold hold(appsSupport_->locationView()->actionFlag());
            main->toggle();
            appsSupport_->locationView()->appsCheckAction(main);
        }
    }
    // If no selected row was remembered, the last row stands in, so checkAction runs at least once
    // whenever there are rows.
    if (remembered.isEmpty() && !locationViewsArray_.isEmpty())
        remembered.append(locationViewsArray_.last()->locationView());
    for (QVSVScanLocation* view : std::as_const(remembered))
        view->checkAction(view->locCheck());
}

void QVSVScanListCntrl::uncheckAll(const QList<QVSVLocationController*>* rows, bool needsUpdate)
{
    // Without a list of its own the call means every row. Only the last step carries needsUpdate:
    // three rows get false, false, true, but with the application support view present all three
    // get false and code 5 carries it.
    const QList<QVSVLocationController*>& list = rows ? *rows : locationViewsArray_;
    for (qsizetype i = 0; i < list.size(); ++i)
        list.at(i)->setLocationCheckValue(0, needsUpdate && i == list.size() - 1 && !appsSupport_);
    if (!appsSupport_)
        return;
    for (int code = 1; code <= 5; ++code)
        appsSupport_->setLocationCheckValue(0, code, needsUpdate && code == 5);
    appsSupport_->restoreExcludedAction(true);
}

void QVSVScanListCntrl::setExcludedSystemFolderForLocationWithTag(int tag)
{
    // Tags are counted up from lastLocTag_ before use, so the first is 1 and 0 stands for no
    // location.
    if (tag == 0)
        return;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (row->locationView()->tag() == tag)
            row->setLocation({}, true);
    }
}

void QVSVScanListCntrl::reinstallApplicationSupport(bool)
{
    showApplSupport_ = true;
    setPreference(true, kShowApplicationsSupportPreference);
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
    // A view that is already there stays, together with its checks.
    if (!appsSupport_)
        addASLocationView();
}

// These four answer false as long as the application support view is not in the list.
bool QVSVScanListCntrl::iTunesIsAvailable() const { return appsSupport_ && appsSupport_->iTunesIsAvailable(); }
bool QVSVScanListCntrl::iPhotoIsAvailable() const { return appsSupport_ && appsSupport_->iPhotoIsAvailable(); }
bool QVSVScanListCntrl::apertureIsAvailable() const { return appsSupport_ && appsSupport_->apertureIsAvailable(); }
bool QVSVScanListCntrl::mailIsAvailable() const { return appsSupport_ && appsSupport_->mailIsAvailable(); }

void QVSVScanListCntrl::addASLocationView()
{
    // Views are about to be moved, so a running animation has to end first. On false the list is
    // left untouched.
    if (!waitUntilAnimationIsTerminated())
        return;
    appsSupport_ = std::make_unique<QVSVASLocationCntrl>(windowId());
    QVSVASLocation* view = appsSupport_->locationView();
    QWidget* list = scanListView();
    // Right after the disks.
    int y = topOfRows();
    // The walk stops at the first row that is no disk. With two disks of 50 pixels from a top of
    // 0, y ends at 100; without a disk it stays at the top.
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (!row->isDisk())
            break;
        y = row->locationView()->y() + row->locationView()->height();
    }
    view->setParent(list);
    view->resize(list->width(), view->height());
    // The rows below make room by the view's height before it is placed at y, and the list then
    // grows by the same amount.
    moveLocationViewDownGreaterThan(y, view->height(), true, false);
    view->move(0, y);
    view->setTag(++lastLocTag_);
    list->resize(list->width(), list->height() + view->height());
    view->show();
    orderFocusChain();
    connect(appsSupport_.get(), &QVSVASLocationCntrl::heightChanged, this, [this] {
        // During an animation the change of height does not restack the rows, as that would
        // interfere with their movement.
        if (!isAnimating())
            restackRows();
    });
    // The libraries are known a moment later: what offers them (the basic jobs) looks again then.
    connect(appsSupport_.get(), &QVSVASLocationCntrl::librariesFound, this, [] {
        pl::NotificationCenter::defaultCenter().post(kAppSupportChangedAvailability, pl::bundleIdentifier(),
                                                     {{kIsAvailableKey, true}});
    });
    // Called after both connections are made, so a signal sent from there finds its slot.
    appsSupport_->installNotification();
    pl::NotificationCenter::defaultCenter().post(kAppSupportChangedAvailability, pl::bundleIdentifier(),
                                                 {{kIsAvailableKey, true}});
}

void QVSVScanListCntrl::removeASLocationView(bool fromThisWindow)
{
    if (!appsSupport_)
        return;
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    // appsSupport_ still exists while this is posted, so observers have to take the false from the
    // message instead of asking the availability methods.
    center.post(kAppSupportChangedAvailability, pl::bundleIdentifier(), {{kIsAvailableKey, false}});
    // The view must be gone before the restack, or its room would be counted again.
    appsSupport_.reset();
    restackRows();
    showApplSupport_ = false;
    // Only the window where the view was removed shows the notice and stores the choice.
    if (fromThisWindow) {
        searchPanelCntrl_.installInfoTimer(kApplSupportRemoved);
        setPreference(false, kShowApplicationsSupportPreference);
    }
    // The criteria panes forget every kind of library.
    for (const QString& type : {QStringLiteral("isiTunes"), QStringLiteral("isiPod"), QStringLiteral("isIPhoto"),
                                QStringLiteral("isAperture"), QStringLiteral("isMail")})
        center.post(kAppsSupportWasTouched, windowId(),
                    {{QStringLiteral("type"), type}, {QStringLiteral("isChecked"), false}, {QStringLiteral("isImage"), false},
                     {QStringLiteral("isMusic"), false}, {QStringLiteral("isMail"), false}, {QStringLiteral("needsUpdate"), true}});
}

void QVSVScanListCntrl::applicationSupportItemVisibilityChanged(bool show)
{
    const QPointer<QVSVScanListCntrl> self(this);
    if (show) {
        reinstallApplicationSupport(true);
        // Adding the view can wait for an animation and run events meanwhile, so the list may no
        // longer exist here.
        if (self)
            activateAllTriangleLocation(true);
        return;
    }
    if (appsSupport_) {
        // removeLocationItems works on the selection. The user's selection is therefore put aside,
        // the application support view alone is selected and removed, and the old selection is
        // brought back at the end.
        currLocSelectedAndUnselect();
        appsSupport_->locationView()->setIsSelected(true);
        const QStringList paths = removeLocationItems(true);
        if (!self)
            return;
        // Tells the lists of all windows which paths went; this list observes the message as well
        // and gets it too.
        pl::NotificationCenter::defaultCenter().post(kRemoveLocationItemsNotification, pl::bundleIdentifier(),
                                                     {{kPathsArrayKey, variantsOf(paths)}});
        selectSavedLocations();
    }
    // Reached without a view too, so that the choice to hide it is stored even if it was not
    // showing.
    showApplSupport_ = false;
    setPreference(false, kShowApplicationsSupportPreference);
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
}

