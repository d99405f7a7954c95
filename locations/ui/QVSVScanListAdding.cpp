#include "locations/ui/QVSVScanListCntrl.h"

#include "locations/DiskRowOrder.h"
#include "locations/LocationPaths.h"
#include "locations/LocationRowState.h"
#include "locations/WindowThreadHold.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVScanLocation.h"

#include <QApplication>
#include <QPointer>

#include <thread>

// Rows asked for by the user: a folder chosen in the window's Add panel or dropped on the list, and the
// items a row's menu adds; each is listed at once from its name and looked up on a worker.

namespace {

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

}  // namespace

void QVSVScanListCntrl::installDropLook()
{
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

void QVSVScanListCntrl::lookUpOnAThread(const QList<QVariantMap>& records, bool resolve, bool lookInside,
                                        std::function<void(const QList<QVariantMap>&)> answer)
{
    ++pendingLooks_;
    QPointer<QVSVScanListCntrl> list(this);
    // The answer goes to the window's thread with the look: what it holds is let go there.
    std::thread([list, volumes = WindowThreadHold(volumes_), records, resolve, lookInside, answer = std::move(answer)]() mutable {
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
            qApp, [list, looked, answer = std::move(answer)] {
                if (!list)
                    return;
                --list->pendingLooks_;
                answer(looked);
            },
            Qt::QueuedConnection);
    }).detach();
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
    if (isAlreadyLoaded(stored))
        return true;
    readStoredLists();
    const bool wasStored = addedFolders_.contains(stored);
    if (!addNewLocationWithDict(pendingRecord(stored)))
        return true;
    lookUpOnAThread({{{LocationRowState::kPathKey, stored}}}, true, true, [this, stored, wasStored](const QList<QVariantMap>& looked) {
        chosenLocationWasLookedUp(stored, wasStored, looked.value(0));
    });
    return true;
}

void QVSVScanListCntrl::chosenLocationWasLookedUp(const QString& pendingPath, bool wasStored, const QVariantMap& looked)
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
    if (!waitUntilAnimationIsTerminated())
        return;
    row = rowWithPath(pendingPath);
    if (!row || !row->state().isLookPending())
        return;
    // Only the entry this choice made goes; one stored before (a link kept by an earlier start) stays,
    // as the location it leads to.
    if (wasStored) {
        storeFoldersAsFound({pendingPath}, {looked});
    } else {
        readStoredLists();
        if (addedFolders_.removeAll(pendingPath) > 0)
            savePreferences(true, false);
    }
    const bool ticked = row->state().checkState() == 1;
    takeRowAwayAtOnce(row);
    if (looked.isEmpty() || isAlreadyLoaded(found) || !addNewLocationWithDict(looked))
        return;
    // A tick given to the row meanwhile goes to the one that took its place.
    if (!waitUntilAnimationIsTerminated())
        return;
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
    const QPointer<QVSVScanListCntrl> self(this);
    for (const QVariant& item : items) {
        if (!self)
            return;
        addChosenLocation(item.toString());
    }
}

int QVSVScanListCntrl::indexToInsertWithDict(const QVariantMap& dict)
{
    if (!dict.value(LocationRowState::kIsDiskKey).toBool())
        return -1;
    QStringList shownDisks;
    for (const QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (!row->isDisk())
            break;
        shownDisks.append(row->path());
    }
    const QString path = location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString());
    return int(diskRowIndex(shownDisks, listedDisks_, path));
}

void QVSVScanListCntrl::markLastDisk()
{
    QVSVScanLocation* lastDisk = nullptr;
    bool foldersFollow = false;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        row->locationView()->setImLastDisk(false, false);
        if (row->isDisk())
            lastDisk = row->locationView();
        else
            foldersFollow = true;
    }
    if (lastDisk && foldersFollow)
        lastDisk->setImLastDisk(true, false);
}

bool QVSVScanListCntrl::addNewLocationWithDict(QVariantMap dict)
{
    const QString path = location_paths::absoluteForm(dict.value(LocationRowState::kPathKey).toString());
    if (path.isEmpty() || isAlreadyLoaded(path))
        return false;
    const bool isDisk = dict.value(LocationRowState::kIsDiskKey).toBool();
    dict.insert(kIndexKey, indexToInsertWithDict(dict));
    dict.insert(kUseAnimationKey, true);
    dict.insert(kIntoSightKey, !isDisk);
    const QPointer<QVSVScanListCntrl> self(this);
    addLocationViewWithDict(dict);
    if (!self)
        return false;
    markLastDisk();
    bool removedChanged = false;
    bool addedChanged = false;
    readStoredLists();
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

