/*
 * Lets a job put its own locations into the scan list without losing those the user ticked.
 * setListToScan notes the user's rows, loads the job's list, records which rows are now ticked and
 * then puts the user's rows back. The recorded paths last until the next call, where they tell a
 * job's ticks from the user's. The remaining methods pass straight to the list, and the
 * availability queries answer false once it is gone.
 */
#include "search_window/ui/basic/QVSVScanListJobLocations.h"

#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanLocation.h"
#include "locations/ui/QVSVScanListCntrl.h"

void QVSVScanListJobLocations::setListToScan(const QVariantMap& savedList, bool isBasicJob)
{
    if (!list_)
        return;
    struct Kept {
        QString path;
        QVariantMap record;
        bool excludeSystem = false;
    };
    QList<Kept> kept;
    for (QVSVLocationController* row : list_->locationViewsArray()) {
        const LocationRowState& state = row->state();
        // A ticked row whose path the last job did not record must be the user's.
        if (state.checkState() == 1 && !jobTickedPaths_.contains(row->path())) {
            // The row's own exclusions, given back as they were: nothing to look up in the location.
            QVariantMap record = state.locationToSearch();
            record.insert(LocationRowState::kExcludedCheckedKey, true);
            kept.append({row->path(), record, state.excludeSystemItems()});
        }
    }
    list_->setListToScan(savedList, isBasicJob);
    // Cleared only now, because the loop above still needed the previous job's paths.
    jobTickedPaths_.clear();
    for (QVSVLocationController* row : list_->locationViewsArray()) {
        if (row->state().checkState() != 0)
            jobTickedPaths_.append(row->path());
    }
    for (const Kept& user : std::as_const(kept)) {
        for (QVSVLocationController* row : list_->locationViewsArray()) {
            if (row->path() != user.path)
                continue;
            // A row the new job ticked as well keeps the job's settings.
            if (row->state().checkState() == 0)
                row->setLocation(user.record, user.excludeSystem);
            // The path now counts as the user's again. If the user ticked A and a job brings A and
            // B, only B stays recorded, so the next job keeps A and may drop B.
            jobTickedPaths_.removeAll(user.path);
            break;
        }
    }
}

void QVSVScanListJobLocations::setExcludedApps(const QVariantList& excludedApps)
{
    if (list_)
        list_->setExcludedApps(excludedApps);
}

bool QVSVScanListJobLocations::iTunesIsAvailable() const { return list_ && list_->iTunesIsAvailable(); }
bool QVSVScanListJobLocations::iPhotoIsAvailable() const { return list_ && list_->iPhotoIsAvailable(); }
bool QVSVScanListJobLocations::apertureIsAvailable() const { return list_ && list_->apertureIsAvailable(); }
bool QVSVScanListJobLocations::mailIsAvailable() const { return list_ && list_->mailIsAvailable(); }
