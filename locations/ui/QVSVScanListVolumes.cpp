#include "locations/ui/QVSVScanListCntrl.h"

#include "locations/LocationPaths.h"
#include "locations/LocationRowState.h"
#include "locations/WindowThreadHold.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanLocation.h"

#include <QApplication>
#include <QPointer>

#include <thread>

// Mounts and unmounts: the disks now mounted come in, the added folders on them come back, and the rows
// whose items went leave the view (the preferences keep them).

void QVSVScanListCntrl::updateListToScan()
{
    isWorking_ = true;
    readStoredLists();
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
    std::thread([list, volumes = WindowThreadHold(volumes_), notLoaded, shown] {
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
    // Each row added may wait for the one before it to come in, and the window may close meanwhile.
    const QPointer<QVSVScanListCntrl> self(this);
    storeFoldersAsFound(notLoaded, added);
    listedDisks_.clear();
    for (const QVariantMap& dict : disks)
        listedDisks_.append(location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString()));
    for (const QVariantMap& dict : disks) {
        const QString path = location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString());
        if (!removedDisks_.contains(path) && !isAlreadyLoaded(path))
            addNewLocationWithDict(dict);
        if (!self)
            return;
    }
    for (qsizetype i = 0; i < notLoaded.size() && i < added.size(); ++i) {
        if (!added.at(i).value(LocationRowState::kPathKey).toString().isEmpty() && !isAlreadyLoaded(notLoaded.at(i)))
            addNewLocationWithDict(added.at(i));
        if (!self)
            return;
    }
    if (!waitUntilAnimationIsTerminated())
        return;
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
    if (!self || !waitUntilAnimationIsTerminated())
        return;
    selectSavedLocations();
    isWorking_ = false;
    if (volumesChangedMeanwhile_) {
        volumesChangedMeanwhile_ = false;
        updateListToScan();
    }
}

