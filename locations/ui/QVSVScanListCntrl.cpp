#include "locations/ui/QVSVScanListCntrl.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/ViewHandles.h"
#include "locations/LocationPaths.h"
#include "locations/ScanListRequest.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/fileref.h"
#include "platform/handles.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/SearchWindowMessages.h"
#include "search_window/SearchWindowState.h"

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <mutex>
#include <thread>

namespace {

QStringList stringsOf(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList())
        strings.append(item.toString());
    return strings;
}

QVariantList variantsOf(const QStringList& strings)
{
    QVariantList list;
    for (const QString& s : strings)
        list.append(s);
    return list;
}

constexpr int kFadeInDuration = 200;

// How long choosing a saved list waits (turning the event loop) for its folders to be looked up; those
// not answered by then are listed from their names.
constexpr int kSavedListLookWaitMs = 2000;

// A row's input made from the name alone, while its folder is looked up on a worker.
QVariantMap pendingRecord(const QString& storedPath)
{
    QString name = storedPath.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    if (name.isEmpty())
        name = storedPath;
    return {{LocationRowState::kPathKey, storedPath},
            {LocationRowState::kNameKey, name},
            {LocationRowState::kIsDiskKey, false},
            {LocationRowState::kIsSmartFolderKey, name.endsWith(QLatin1Char('.') + LocationRowState::kSmartFolderExtension)},
            {LocationRowState::kLookPendingKey, true}};
}

// What a worker found for one record of a saved list.
struct SavedRecordLook {
    QString path;      // the stored form of the folder it names, links resolved
    QVariantMap info;  // its row's input, looked into; empty when it is no location
    bool exists = false;
    bool isStartup = false;
    QVariantList existingExcluded;
};

struct SavedListLooks {
    std::mutex lock;
    bool done = false;
    bool startupValid = true;
    QList<SavedRecordLook> looks;
};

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
    for (const QVariant& item : record.value(LocationRowState::kExcludedKey).toList()) {
        const QString excluded = item.toString();
        if (excluded != QVSVScanListCntrl::kExcludeSystemMarker
            && LocationRowState::itemExists(location_paths::nativePath(location_paths::expandTilde(excluded))))
            look.existingExcluded.append(excluded);
    }
    return look;
}

}  // namespace

QVSVScanListCntrl::QVSVScanListCntrl(QVSVSearchPanelHost& searchPanelCntrl, std::shared_ptr<LocationVolumeProvider> volumes,
                                     QObject* parent)
    : QObject(parent),
      searchPanelCntrl_(searchPanelCntrl),
      volumes_(volumes ? std::move(volumes) : LocationVolumeProvider::systemProvider()),
      scrollView_(new QVSVScanListScroll)
{
    scrollView_->setWindowId(windowId());
    // A drag over the list asks which of its items are locations: a worker answers, as the list is highlighted.
    scrollView_->setLocationLook([this](const QStringList& paths, std::function<void(const QStringList&)> answer) {
        QList<QVariantMap> records;
        for (const QString& path : paths)
            records.append({{LocationRowState::kPathKey, location_paths::absoluteForm(path)}});
        lookUpOnAThread(records, true, false, [paths, answer = std::move(answer)](const QList<QVariantMap>& looked) {
            QStringList locations;
            for (qsizetype i = 0; i < paths.size() && i < looked.size(); ++i) {
                if (!looked.at(i).isEmpty())
                    locations.append(paths.at(i));
            }
            answer(locations);
        });
    });
}

QVSVScanListCntrl::~QVSVScanListCntrl()
{
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    if (runningAnimation_)
        runningAnimation_->deleteLater();
    qDeleteAll(locationViewsArray_);
    locationViewsArray_.clear();
    appsSupport_.reset();
    if (scrollView_ && !scrollView_->parent())
        delete scrollView_;
}

QWidget* QVSVScanListCntrl::scanListView() const
{
    return scrollView_ ? scrollView_->documentView() : nullptr;
}

QVariant QVSVScanListCntrl::windowId() const
{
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

void QVSVScanListCntrl::savePreferences(bool addedFolders, bool removedDisks)
{
    if (addedFolders)
        setPreference(variantsOf(addedFolders_), kAddedFoldersPreference);
    if (removedDisks)
        setPreference(variantsOf(removedDisks_), kRemovedDisksPreference);
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
}

// ---- Life ----

void QVSVScanListCntrl::awakeFromNib()
{
    lastLocTag_ = 0;
    errorAlreadyHappened_ = false;
    isWorking_ = true;
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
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
    scanListView()->resize(scanListView()->width(), 0);
}

void QVSVScanListCntrl::installSummaryNotification()
{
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
    for (const QString& path : stringsOf(preference(kAddedFoldersPreference)))
        absolute.append(location_paths::absoluteForm(path));
    addedFolders_ = absolute;
    savePreferences(true, false);
    qDeleteAll(locationViewsArray_);
    locationViewsArray_.clear();
}

void QVSVScanListCntrl::doShowLocations()
{
    buildStarted_ = true;
    initializeLocationViews();
    // The volumes' records (each asks its file system for its space) and the added folders are looked up on
    // a thread, as a mount that does not answer holds whoever asks it: the disks come in first, then the
    // folders, and the list is built ("jobDidTerminate", the window's spinner stops) once their rows are in.
    QPointer<QVSVScanListCntrl> list(this);
    pendingLooks_ += 2;
    std::thread([list, volumes = volumes_, removed = removedDisks_, folders = addedFolders_] {
        QList<QVariantMap> disks;
        for (const QVariant& volume : volumes->volumesLocationArray()) {
            QVariantMap dict = volume.toMap();
            if (removed.contains(location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString())))
                continue;
            LocationRowState::lookInto(dict);
            disks.append(dict);
        }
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
            infos.append(info);
        }
        QMetaObject::invokeMethod(
            qApp, [list, infos] {
                if (!list)
                    return;
                --list->pendingLooks_;
                list->addedFoldersWereLookedUp(infos);
            },
            Qt::QueuedConnection);
    }).detach();
}

void QVSVScanListCntrl::disksWereListed(const QList<QVariantMap>& disks)
{
    for (QVariantMap dict : disks) {
        dict.insert(kUseAnimationKey, false);
        dict.insert(kIndexKey, -1);
        addLocationViewWithDict(dict);
    }
    if (!addedFolders_.isEmpty() && !locationViewsArray_.isEmpty())
        locationViewsArray_.last()->locationView()->setImLastDisk(true, true);
    if (showApplSupport_)
        addASLocationView();
}

void QVSVScanListCntrl::lookUpOnAThread(const QList<QVariantMap>& records, bool resolve, bool lookInside,
                                        std::function<void(const QList<QVariantMap>&)> answer)
{
    ++pendingLooks_;
    QPointer<QVSVScanListCntrl> list(this);
    std::thread([list, volumes = volumes_, records, resolve, lookInside, answer = std::move(answer)] {
        QList<QVariantMap> looked;
        for (QVariantMap record : records) {
            if (resolve)
                record = volumes->directoryInfoForPath(
                    location_paths::nativePath(record.value(LocationRowState::kPathKey).toString()));
            if (lookInside && !record.value(LocationRowState::kPathKey).toString().isEmpty())
                LocationRowState::lookInto(record);
            looked.append(record);
        }
        QMetaObject::invokeMethod(
            qApp, [list, looked, answer] {
                if (!list)
                    return;
                --list->pendingLooks_;
                answer(looked);
            },
            Qt::QueuedConnection);
    }).detach();
}

void QVSVScanListCntrl::addedFoldersWereLookedUp(const QList<QVariantMap>& infos)
{
    for (QVariantMap dict : infos) {
        if (dict.value(LocationRowState::kPathKey).toString().isEmpty() || isAlreadyLoaded(dict.value(LocationRowState::kPathKey).toString()))
            continue;
        dict.insert(kUseAnimationKey, false);
        dict.insert(kIndexKey, -1);
        addLocationViewWithDict(dict);
    }
    isWorking_ = false;
    firstBuildDone_ = true;
    activateAllTriangleLocation(true);
    pl::NotificationCenter::defaultCenter().post(search_messages::kJobDidTerminate, windowId());
    if (volumesChangedMeanwhile_) {
        volumesChangedMeanwhile_ = false;
        updateListToScan();
    }
}

void QVSVScanListCntrl::waitUntilListIsBuilt()
{
    const NestedWaitScope scope;
    // A list whose building never began has nothing to wait for.
    while (buildStarted_ && !firstBuildDone_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// ---- Adding ----

QStringList QVSVScanListCntrl::rowPaths() const
{
    QStringList paths;
    for (const QVSVLocationController* row : locationViewsArray_)
        paths.append(row->path());
    return paths;
}

bool QVSVScanListCntrl::isAlreadyLoaded(const QString& path) const
{
    const QString wanted = location_paths::absoluteForm(path);
    for (const QVSVLocationController* row : locationViewsArray_) {
        if (row->path() == wanted)
            return true;
    }
    return false;
}

QVSVLocationController* QVSVScanListCntrl::rowWithPath(const QString& storedPath) const
{
    for (QVSVLocationController* row : locationViewsArray_) {
        if (row->path() == storedPath)
            return row;
    }
    return nullptr;
}

bool QVSVScanListCntrl::addChosenLocation(const QString& path)
{
    const QString expanded = location_paths::expandTilde(path);
    if (expanded.isEmpty())
        return false;
    const QString stored = location_paths::absoluteForm(expanded);
    if (isAlreadyLoaded(stored) || !addNewLocationWithDict(pendingRecord(stored)))
        return true;
    lookUpOnAThread({{{LocationRowState::kPathKey, stored}}}, true, true,
                    [this, stored](const QList<QVariantMap>& looked) { chosenLocationWasLookedUp(stored, looked.value(0)); });
    return true;
}

void QVSVScanListCntrl::chosenLocationWasLookedUp(const QString& pendingPath, const QVariantMap& looked)
{
    QVSVLocationController* row = rowWithPath(pendingPath);
    if (!row || !row->state().isLookPending())
        return;  // taken away meanwhile
    const QString found = location_paths::absoluteForm(looked.value(LocationRowState::kPathKey).toString());
    const bool asNamed = !looked.isEmpty() && found == pendingPath && !looked.value(LocationRowState::kIsDiskKey).toBool()
        && looked.value(LocationRowState::kIsSmartFolderKey).toBool() == row->isSmartFolder();
    if (asNamed) {
        row->lookedUp(looked);
        return;
    }
    // Not what its name told (no location, a link, a disk): the row goes, and the location found takes
    // its place, as an added item that is no location is left out.
    waitUntilAnimationIsTerminated();
    row = rowWithPath(pendingPath);
    if (!row || !row->state().isLookPending())
        return;
    if (addedFolders_.removeAll(pendingPath) > 0)
        savePreferences(true, false);
    const bool ticked = row->state().checkState() == 1;
    takeRowAwayAtOnce(row);
    if (looked.isEmpty() || isAlreadyLoaded(found) || !addNewLocationWithDict(looked))
        return;
    // A tick given to the row meanwhile goes to the one that took its place.
    waitUntilAnimationIsTerminated();
    if (QVSVLocationController* made = rowWithPath(found); made && ticked)
        made->setLocationCheckValue(1, true);
}

void QVSVScanListCntrl::takeRowAwayAtOnce(QVSVLocationController* row)
{
    if (!locationViewsArray_.removeOne(row))
        return;
    delete row;
    restackRows();
}

void QVSVScanListCntrl::addNewLocationItems(const QVariantList& items)
{
    for (const QVariant& item : items)
        addChosenLocation(item.toString());
}

int QVSVScanListCntrl::indexToInsertWithDict(const QVariantMap& dict)
{
    const bool isDisk = dict.value(LocationRowState::kIsDiskKey).toBool();
    for (int i = 0; i < locationViewsArray_.size(); ++i) {
        QVSVLocationController* row = locationViewsArray_.at(i);
        if (row->locationView()->imLastDisk() && row->isDisk() == isDisk) {
            row->locationView()->setImLastDisk(false, true);
            return i + 1;
        }
    }
    return isDisk ? 0 : -1;
}

bool QVSVScanListCntrl::addNewLocationWithDict(QVariantMap dict)
{
    const QString path = location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString());
    if (path.isEmpty() || isAlreadyLoaded(path))
        return false;
    const bool isDisk = dict.value(LocationRowState::kIsDiskKey).toBool();
    const int index = indexToInsertWithDict(dict);
    dict.insert(kIndexKey, index);
    dict.insert(kUseAnimationKey, true);
    addLocationViewWithDict(dict);
    if (index == -1 || index >= locationViewsArray_.size() - 1) {
        if (index == -1 && isDisk && !locationViewsArray_.isEmpty())
            locationViewsArray_.last()->locationView()->setImLastDisk(true, false);
        else if (index != -1 && rowAt(index))
            rowAt(index)->locationView()->setImLastDisk(true, false);
    } else if (QVSVLocationController* row = rowAt(index)) {
        row->locationView()->setImLastDisk(true, false);
    }
    bool removedChanged = false;
    bool addedChanged = false;
    if (isDisk) {
        removedChanged = removedDisks_.removeAll(path) > 0;
    } else if (!addedFolders_.contains(path)) {
        addedFolders_.append(path);
        addedChanged = true;
    }
    if (addedChanged || removedChanged)
        savePreferences(addedChanged, removedChanged);
    return true;
}

void QVSVScanListCntrl::addLocationViewWithDict(const QVariantMap& dict)
{
    if (addItemIsAnimating_)
        waitUntilAnimationIsTerminated();
    std::unique_ptr<QVSVLocationController> made = QVSVLocationController::initWithDict(dict, this);
    if (!made)
        return;
    QVSVLocationController* row = made.release();
    QWidget* list = scanListView();
    QVSVScanLocation* view = row->locationView();
    const int index = dict.value(kIndexKey, -1).toInt();
    const bool useAnimation = dict.value(kUseAnimationKey).toBool();
    view->setParent(list);
    view->setRowWidth(list->width());
    const int oldHeight = list->height();
    const int newHeight = oldHeight + view->height();
    QList<ViewAnimationEntry> entries;
    if (useAnimation)
        entries.append(ViewAnimationEntry::move(list, list->geometry(), QRect(list->pos(), QSize(list->width(), newHeight))));
    else
        list->resize(list->width(), newHeight);
    if (index < 0 || index >= locationViewsArray_.size()) {
        view->move(0, oldHeight);
        locationViewsArray_.append(row);
    } else {
        int y = locationViewsArray_.at(index)->locationView()->y();
        // A disk goes above the libraries row, which follows the disks.
        if (appsSupport_ && dict.value(LocationRowState::kIsDiskKey).toBool() && appsSupport_->locationView()->y() < y)
            y = appsSupport_->locationView()->y();
        entries += moveLocationViewDownGreaterThan(y, view->height(), true, useAnimation);
        view->move(0, y);
        locationViewsArray_.insert(index, row);
    }
    view->triangle()->setEnabled(true);
    view->setTag(++lastLocTag_);
    if (!useAnimation) {
        view->show();
        return;
    }
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    addItemIsAnimating_ = true;
    animatingView_ = view;
    view->hide();
    auto* move = new LocationViewAnimation(entries, LocationViewAnimation::durationForShift(shiftKeyDown_),
                                           LocationViewAnimation::Curve::EaseInOut, this);
    runningAnimation_ = move;
    connect(move, &LocationViewAnimation::finished, this, [this, move] {
        move->deleteLater();
        QList<ViewAnimationEntry> fade{ViewAnimationEntry::fade(animatingView_, ViewAnimationEntry::Effect::FadeIn)};
        if (animatingView_)
            animatingView_->show();
        animatingView_ = nullptr;
        const int duration = LocationViewAnimation::defaultDuration() == 0 ? 0 : kFadeInDuration;
        auto* fadeIn = new LocationViewAnimation(fade, duration, LocationViewAnimation::Curve::Linear, this);
        runningAnimation_ = fadeIn;
        connect(fadeIn, &LocationViewAnimation::finished, this, [this, fadeIn] {
            fadeIn->deleteLater();
            addItemIsAnimating_ = false;
        });
        fadeIn->start();
    });
    move->start();
}

QList<ViewAnimationEntry> QVSVScanListCntrl::moveLocationViewDownGreaterThan(int y, int offset, bool inclusive,
                                                                             bool withAnimation)
{
    QList<ViewAnimationEntry> entries;
    for (QWidget* view : rowViewsInOrder()) {
        if (view->y() > y || (inclusive && view->y() == y)) {
            const QRect moved = view->geometry().translated(0, offset);
            if (withAnimation)
                entries.append(ViewAnimationEntry::move(view, view->geometry(), moved));
            else
                view->move(moved.topLeft());
        }
    }
    return entries;
}

QList<ViewAnimationEntry> QVSVScanListCntrl::moveLocationViewUpGreaterThan(int y, int offset)
{
    QList<ViewAnimationEntry> entries;
    for (QWidget* view : rowViewsInOrder()) {
        if (view->y() > y)
            entries.append(ViewAnimationEntry::move(view, view->geometry(), view->geometry().translated(0, -offset)));
    }
    return entries;
}

void QVSVScanListCntrl::waitUntilAnimationIsTerminated()
{
    // This wait runs a nested event loop, which a quit cannot end: an animation that does not reach its
    // end in its own time (and a margin) is finished at once, so the wait always ends.
    constexpr qint64 kMarginMs = 1000;
    const NestedWaitScope scope;
    QElapsedTimer waited;
    waited.start();
    while (addItemIsAnimating_ || removeItemIsAnimating_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 limit = (runningAnimation_ ? runningAnimation_->duration() : 0) + kMarginMs;
        if (waited.elapsed() <= limit)
            continue;
        if (!runningAnimation_ || !runningAnimation_->isRunning())
            break;  // nothing left to finish: the rows stay as they are rather than the window hanging
        runningAnimation_->stopAndFinish();
        waited.restart();
    }
}

void QVSVScanListCntrl::activateAllTriangleLocation(bool enable)
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_))
        row->locationView()->triangle()->setEnabled(enable);
}

// ---- Removing ----

QStringList QVSVScanListCntrl::removeLocationItems(bool fromThisWindow)
{
    waitUntilAnimationIsTerminated();
    QStringList paths;
    QList<int> removed;
    bool addedChanged = false;
    bool removedChanged = false;
    int remaining = int(locationViewsArray_.size());
    if (appsSupport_ && appsSupport_->locationView()->isSelected() && remaining >= 1) {
        paths.append(kApplicationSupportMarker);
        removeASLocationView(fromThisWindow);
        if (fromThisWindow) {
            pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId());
            savePreferences(false, false);
        }
    }
    for (int i = int(locationViewsArray_.size()) - 1; i >= 0 && remaining > 1; --i) {
        QVSVLocationController* row = locationViewsArray_.at(i);
        if (!row->locationView()->isSelected())
            continue;
        removed.append(i);
        --remaining;
        if (!fromThisWindow)
            continue;
        if (row->isDisk()) {
            if (!removedDisks_.contains(row->path())) {
                removedDisks_.append(row->path());
                removedChanged = true;
            }
        } else if (addedFolders_.removeAll(row->path()) > 0) {
            addedChanged = true;
        }
        paths.append(row->path());
    }
    if (removed.isEmpty())
        return paths;
    if (fromThisWindow) {
        pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId());
        if (addedChanged || removedChanged)
            savePreferences(addedChanged, removedChanged);
    }

    // The rows fade out, then the rows below them move up.
    removeItemIsAnimating_ = true;
    indexesToRemove_.clear();
    QWidget* list = scanListView();
    QRect target = list->geometry();
    QList<ViewAnimationEntry> fades;
    QList<ViewAnimationEntry> moves;
    for (int index : std::as_const(removed)) {
        QVSVScanLocation* view = locationViewsArray_.at(index)->locationView();
        target.setHeight(target.height() - view->height());
        for (const ViewAnimationEntry& entry : moveLocationViewUpGreaterThan(view->y(), view->height())) {
            auto existing = std::find_if(moves.begin(), moves.end(),
                                         [&entry](const ViewAnimationEntry& e) { return e.target == entry.target; });
            if (existing != moves.end()) {
                existing->startFrame = entry.startFrame;
                existing->endFrame.translate(0, -view->height());
            } else {
                auto* rowView = qobject_cast<QVSVScanLocation*>(entry.target.data());
                if (!rowView || !rowView->isSelected())
                    moves.append(entry);
            }
        }
        fades.append(ViewAnimationEntry::fade(view, ViewAnimationEntry::Effect::FadeOut));
        indexesToRemove_.append(index);
    }
    // Rows being removed do not move.
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [](const ViewAnimationEntry& e) {
                                   auto* v = qobject_cast<QVSVScanLocation*>(e.target.data());
                                   return v && v->isSelected();
                               }),
                moves.end());
    moves.append(ViewAnimationEntry::move(list, list->geometry(), target));
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    const int duration = LocationViewAnimation::durationForShift(shiftKeyDown_);
    auto* fadeOut = new LocationViewAnimation(fades, duration, LocationViewAnimation::Curve::Linear, this);
    auto* move = new LocationViewAnimation(moves, duration, LocationViewAnimation::Curve::Linear, this);
    connect(fadeOut, &LocationViewAnimation::finished, this, [this, fadeOut, move] {
        fadeOut->deleteLater();
        runningAnimation_ = move;
        move->start();
    });
    // The rows themselves, not their positions: a row added meanwhile must not shift the choice.
    QList<QVSVLocationController*> doomed;
    for (int index : std::as_const(indexesToRemove_))
        doomed.append(locationViewsArray_.at(index));
    connect(move, &LocationViewAnimation::finished, this, [this, move, doomed] {
        move->deleteLater();
        indexesToRemove_.clear();
        takeRowsAway(doomed);
        removeItemIsAnimating_ = false;
    });
    runningAnimation_ = fadeOut;
    fadeOut->start();
    return paths;
}

void QVSVScanListCntrl::takeRowsAway(const QList<QVSVLocationController*>& rows)
{
    for (QVSVLocationController* row : rows) {  // lowest row first
        if (locationViewsArray_.removeOne(row))
            delete row;
    }
    // The rows left close up exactly (an animation may have been cut short).
    restackRows();
    searchPanelCntrl_.setLocationsSegmentEnabled(false, kRemoveSegment);
}

void QVSVScanListCntrl::removeAction()
{
    const QStringList paths = removeLocationItems(true);
    pl::NotificationCenter::defaultCenter().post(kRemoveLocationItemsNotification, pl::bundleIdentifier(),
                                                 {{kPathsArrayKey, variantsOf(paths)}});
}

void QVSVScanListCntrl::currLocSelectedAndUnselect()
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        QVSVScanLocation* view = row->locationView();
        if (view->isSelected()) {
            view->setIsSelected(false);
            view->setWasSelected(true);
        }
    }
}

void QVSVScanListCntrl::selectSavedLocations()
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        QVSVScanLocation* view = row->locationView();
        if (view->wasSelected()) {
            view->setIsSelected(true);
            view->setWasSelected(false);
        }
    }
}

void QVSVScanListCntrl::removeLocationItemsNotification(const QStringList& paths)
{
    waitUntilAnimationIsTerminated();
    if (paths.contains(kApplicationSupportMarker) && appsSupport_) {
        appsSupport_->setiTunesAvailability(false);
        appsSupport_->setiPhotoAvailability(false);
        appsSupport_->setApertureAvailability(false);
        appsSupport_->setMailAvailability(false);
        removeASLocationView(false);
    }
    currLocSelectedAndUnselect();
    bool any = false;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (paths.contains(row->path())) {
            row->locationView()->setIsSelected(true);
            row->locationView()->setWasSelected(false);
            any = true;
        }
    }
    if (any)
        removeLocationItems(false);
    waitUntilAnimationIsTerminated();
    selectSavedLocations();
}

// ---- Volumes ----

void QVSVScanListCntrl::updateListToScan()
{
    isWorking_ = true;
    // The volumes now mounted, the added folders that came back and the rows whose items went are asked on
    // a worker: a mount that does not answer must not hold the window.
    QStringList notLoaded;
    for (const QString& path : std::as_const(addedFolders_)) {
        if (!isAlreadyLoaded(path))
            notLoaded.append(path);
    }
    const QStringList shown = rowPaths();
    ++pendingLooks_;
    QPointer<QVSVScanListCntrl> list(this);
    std::thread([list, volumes = volumes_, notLoaded, shown] {
        QList<QVariantMap> disks;
        for (const QVariant& volume : volumes->volumesLocationArray()) {
            QVariantMap dict = volume.toMap();
            LocationRowState::lookInto(dict);
            disks.append(dict);
        }
        QList<QVariantMap> added;
        for (const QString& path : notLoaded) {
            QVariantMap info = volumes->directoryInfoForPath(location_paths::nativePath(path));
            if (!info.value(LocationRowState::kPathKey).toString().isEmpty())
                LocationRowState::lookInto(info);
            added.append(info);
        }
        QList<QVariantMap> rows;
        for (const QString& path : shown)
            rows.append(volumes->directoryInfoForPath(location_paths::nativePath(path)));
        QMetaObject::invokeMethod(
            qApp, [list, disks, notLoaded, added, shown, rows] {
                if (!list)
                    return;
                --list->pendingLooks_;
                list->volumesWereLookedUp(disks, notLoaded, added, shown, rows);
            },
            Qt::QueuedConnection);
    }).detach();
}

void QVSVScanListCntrl::volumesWereLookedUp(const QList<QVariantMap>& disks, const QStringList& notLoaded,
                                            const QList<QVariantMap>& added, const QStringList& shown,
                                            const QList<QVariantMap>& rows)
{
    for (qsizetype i = disks.size() - 1; i >= 0; --i) {
        const QVariantMap& dict = disks.at(i);
        const QString path = location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString());
        if (!removedDisks_.contains(path) && !isAlreadyLoaded(path))
            addNewLocationWithDict(dict);
    }
    for (qsizetype i = 0; i < notLoaded.size() && i < added.size(); ++i) {
        if (!added.at(i).value(LocationRowState::kPathKey).toString().isEmpty() && !isAlreadyLoaded(notLoaded.at(i)))
            addNewLocationWithDict(added.at(i));
    }
    waitUntilAnimationIsTerminated();
    currLocSelectedAndUnselect();
    bool any = false;
    for (qsizetype i = 0; i < shown.size() && i < rows.size(); ++i) {
        QVSVLocationController* row = rows.at(i).isEmpty() ? rowWithPath(shown.at(i)) : nullptr;
        if (row) {
            row->locationView()->setIsSelected(true);
            any = true;
        }
    }
    if (any)
        removeLocationItems(false);
    waitUntilAnimationIsTerminated();
    selectSavedLocations();
    isWorking_ = false;
    if (volumesChangedMeanwhile_) {
        volumesChangedMeanwhile_ = false;
        updateListToScan();
    }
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
        const bool on = row->locationView()->locCheck()->checkState() == Qt::Checked;
        row->setLocationCheckValue(on ? 0 : 1, false);
        if (row->excludeSystemCheck()->isEnabled())
            remembered.append(row->locationView());
    }
    if (appsSupport_ && appsSupport_->locationView()->isSelected()) {
        appsSupport_->restoreExcludedAction(true);
        QCheckBox* main = appsSupport_->locationView()->mainCheck();
        if (main->isEnabled()) {
            const ToggleHold hold(appsSupport_->locationView()->actionFlag());
            main->toggle();
            appsSupport_->locationView()->appsCheckAction(main);
        }
    }
    if (remembered.isEmpty() && !locationViewsArray_.isEmpty())
        remembered.append(locationViewsArray_.last()->locationView());
    for (QVSVScanLocation* view : std::as_const(remembered))
        view->checkAction(view->locCheck());
}

void QVSVScanListCntrl::uncheckAll(const QList<QVSVLocationController*>* rows, bool needsUpdate)
{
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
    if (!appsSupport_)
        addASLocationView();
}

bool QVSVScanListCntrl::iTunesIsAvailable() const { return appsSupport_ && appsSupport_->iTunesIsAvailable(); }
bool QVSVScanListCntrl::iPhotoIsAvailable() const { return appsSupport_ && appsSupport_->iPhotoIsAvailable(); }
bool QVSVScanListCntrl::apertureIsAvailable() const { return appsSupport_ && appsSupport_->apertureIsAvailable(); }
bool QVSVScanListCntrl::mailIsAvailable() const { return appsSupport_ && appsSupport_->mailIsAvailable(); }

QList<QWidget*> QVSVScanListCntrl::rowViewsInOrder() const
{
    QList<QWidget*> views;
    for (QVSVLocationController* row : locationViewsArray_)
        views.append(row->locationView());
    if (appsSupport_) {
        QWidget* libraries = appsSupport_->locationView();
        const auto below = std::find_if(views.begin(), views.end(), [libraries](QWidget* v) { return v->y() > libraries->y(); });
        views.insert(below, libraries);
    }
    return views;
}

void QVSVScanListCntrl::restackRows()
{
    int y = 0;
    for (QWidget* view : rowViewsInOrder()) {
        view->move(0, y);
        y += view->height();
    }
    scanListView()->resize(scanListView()->width(), y);
}

void QVSVScanListCntrl::addASLocationView()
{
    waitUntilAnimationIsTerminated();
    appsSupport_ = std::make_unique<QVSVASLocationCntrl>(windowId());
    QVSVASLocation* view = appsSupport_->locationView();
    QWidget* list = scanListView();
    // Right after the disks.
    int y = 0;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (!row->isDisk())
            break;
        y = row->locationView()->y() + row->locationView()->height();
    }
    view->setParent(list);
    view->resize(list->width(), view->height());
    moveLocationViewDownGreaterThan(y, view->height(), true, false);
    view->move(0, y);
    view->setTag(++lastLocTag_);
    list->resize(list->width(), list->height() + view->height());
    view->show();
    connect(appsSupport_.get(), &QVSVASLocationCntrl::heightChanged, this, [this] {
        if (!isAnimating())
            restackRows();
    });
    // The libraries are known a moment later: what offers them (the basic jobs) looks again then.
    connect(appsSupport_.get(), &QVSVASLocationCntrl::librariesFound, this, [] {
        pl::NotificationCenter::defaultCenter().post(kAppSupportChangedAvailability, pl::bundleIdentifier(),
                                                     {{kIsAvailableKey, true}});
    });
    appsSupport_->installNotification();
    pl::NotificationCenter::defaultCenter().post(kAppSupportChangedAvailability, pl::bundleIdentifier(),
                                                 {{kIsAvailableKey, true}});
}

void QVSVScanListCntrl::removeASLocationView(bool fromThisWindow)
{
    if (!appsSupport_)
        return;
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    center.post(kAppSupportChangedAvailability, pl::bundleIdentifier(), {{kIsAvailableKey, false}});
    appsSupport_.reset();
    restackRows();
    showApplSupport_ = false;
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
    if (show) {
        reinstallApplicationSupport(true);
        activateAllTriangleLocation(true);
        return;
    }
    if (appsSupport_) {
        currLocSelectedAndUnselect();
        appsSupport_->locationView()->setIsSelected(true);
        const QStringList paths = removeLocationItems(true);
        pl::NotificationCenter::defaultCenter().post(kRemoveLocationItemsNotification, pl::bundleIdentifier(),
                                                     {{kPathsArrayKey, variantsOf(paths)}});
        selectSavedLocations();
    }
    showApplSupport_ = false;
    setPreference(false, kShowApplicationsSupportPreference);
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
}

// ---- Size ----

void QVSVScanListCntrl::changeAllLocationsSize()
{
    waitUntilAnimationIsTerminated();
    const bool small = preference(kLocationSizePreference).toBool();
    QWidget* list = scanListView();
    QRect target = list->geometry();
    QList<ViewAnimationEntry> entries;
    int y = 0;
    const QList<QWidget*> order = rowViewsInOrder();
    for (QWidget* view : order) {
        QVSVLocationController* row = nullptr;
        for (QVSVLocationController* r : std::as_const(locationViewsArray_))
            if (r->locationView() == view)
                row = r;
        const int oldHeight = view->height();
        const int newHeight = row ? int(row->changeViewInSmallSize(small, true, &entries))
                                  : int(appsSupport_->changeViewInSmallSize(small, true, &entries));
        QRect end = view->geometry();
        end.setHeight(newHeight);
        end.moveTop(y);
        y += newHeight;
        entries.prepend(ViewAnimationEntry::move(view, view->geometry(), end));
        target.setHeight(target.height() + newHeight - oldHeight);
    }
    entries.prepend(ViewAnimationEntry::move(list, list->geometry(), target));
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    auto* animation = new LocationViewAnimation(entries, LocationViewAnimation::durationForShift(shiftKeyDown_),
                                                LocationViewAnimation::Curve::EaseInOut, this);
    animation->setProgressMarkStep(0.1f);
    connect(animation, &LocationViewAnimation::progressMarkReached, this, [this, small](float p) {
        for (QVSVLocationController* row : std::as_const(locationViewsArray_))
            row->locationView()->setAnimatioProgress(small ? 1.0f - p : p);
        if (appsSupport_)
            appsSupport_->locationView()->setAnimatioProgress(small ? 1.0f - p : p);
    });
    connect(animation, &LocationViewAnimation::finished, this, [this, animation] {
        animation->deleteLater();
        for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
            row->setOldMasks();
            row->locationViewChanged();
        }
        if (appsSupport_) {
            appsSupport_->setOldMasks();
            appsSupport_->locationViewChanged();
        }
        restackRows();
        scanListView()->update();
    });
    runningAnimation_ = animation;
    animation->start();
}

// ---- The request ----

bool QVSVScanListCntrl::listToScan(QVariantMap& request, bool showFeedback)
{
    namespace r = scan_list_request;
    QList<r::RowAnswer> answers;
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
        errorAlreadyHappened_ = false;
        request.insert(r::kListToScanKey, result.records);
        request.insert(r::kIsMailKey, result.isMail);
        if (appsSupport_) {
            const QVariantList excluded = appsSupport_->excludedAppItems();
            if (!excluded.isEmpty())
                request.insert(r::kExcludedAppsKey, excluded);
        }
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

void QVSVScanListCntrl::setListToScan(const QVariantMap& savedList, bool isBasicJob)
{
    // A list chosen while the rows are still being made is matched against all of them, when their looks
    // answer in time; a row restored later joins those listed meanwhile.
    {
        const NestedWaitScope scope;
        QElapsedTimer waited;
        waited.start();
        while (buildStarted_ && !firstBuildDone_ && waited.elapsed() < kSavedListLookWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    const QVariantList savedRecords = savedList.value(scan_list_request::kListToScanKey).toList();
    // Every record's folder is looked up on a worker (links resolved, its system items, which of its
    // exclusions exist); the window turns its event loop meanwhile, for a while at most: a record not
    // answered by then is listed from its name and filled in when its look answers.
    auto shared = std::make_shared<SavedListLooks>();
    std::thread([shared, volumes = volumes_, savedRecords] {
        const pl::FSRef startup = pl::makeFSRef(location_paths::nativePath(location_paths::absoluteForm(QStringLiteral("/"))));
        QList<SavedRecordLook> looks;
        for (const QVariant& value : savedRecords) {
            const QVariantMap record = value.toMap();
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
                const std::lock_guard guard(shared->lock);
                answered = shared->done;
            }
            if (answered)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }
    struct Entry {
        QVariantMap record;
        SavedRecordLook look;
    };
    QList<Entry> entries;
    {
        const std::lock_guard guard(shared->lock);
        if (answered && !shared->startupValid)
            return;
        for (qsizetype i = 0; i < savedRecords.size(); ++i) {
            Entry entry{savedRecords.at(i).toMap(), answered ? shared->looks.value(i) : SavedRecordLook{}};
            if (!answered) {
                entry.look.path = location_paths::absoluteForm(entry.record.value(LocationRowState::kPathKey).toString());
                entry.look.exists = true;
            }
            entries.append(entry);
        }
    }
    uncheckAll(nullptr, false);
    auto matchPass = [&] {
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
            QStringList excluded = stringsOf(record.value(LocationRowState::kExcludedKey));
            bool excludeSystem = excluded.removeAll(kExcludeSystemMarker) > 0;
            if (!excludeSystem && IsFromTask() && look.isStartup)
                excludeSystem = true;
            if (record.contains(LocationRowState::kExcludedKey))
                record.insert(LocationRowState::kExcludedKey, variantsOf(excluded));
            if (excludeSystem) {
                // Only what exists joins the system items: the worker kept those.
                if (answered)
                    record.insert(LocationRowState::kExcludedKey, look.existingExcluded);
                record.insert(LocationRowState::kExcludedCheckedKey, true);
            }
            entries.removeAt(i);
            row->setLocation(record, excludeSystem);
        }
    };
    matchPass();
    QStringList missing;
    bool silence = false;
    if (!entries.isEmpty()) {
        for (const Entry& entry : std::as_const(entries)) {
            if (entry.record.value(scan_list_request::kIsAppSupportKey).toBool()) {
                reinstallApplicationSupport(false);
                continue;
            }
            if (!answered) {
                addChosenLocation(entry.look.path);
                continue;
            }
            if (entry.look.info.value(LocationRowState::kPathKey).toString().isEmpty()) {
                missing.append(entry.look.path);
                if (entry.record.contains(kNoShowErrorKey))
                    silence = true;
                continue;
            }
            if (!isAlreadyLoaded(entry.look.path))
                addNewLocationWithDict(entry.look.info);
        }
        waitUntilAnimationIsTerminated();
        activateAllTriangleLocation(true);
        matchPass();
    }
    if (missing.isEmpty() || silence || IsFromTask() || isBasicJob)
        return;
    QVSVErrorDelegate& errors = QVSVErrorDelegate::sharedControl();
    if (missing.size() == 1)
        errors.showError(kNoItemAtPathSingular, QString(), {pl::displayPath(missing.first())});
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
    waitUntilAnimationIsTerminated();
    if (appsSupport_)
        appsSupport_->setExcludedApps(excludedApps);
}

QVariantList QVSVScanListCntrl::locationsArray()
{
    QVariantMap request;
    if (!listToScan(request, true))
        return {};
    return request.value(scan_list_request::kListToScanKey).toList();
}

int QVSVScanListCntrl::checkForLocations(QVariantList* locations)
{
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
