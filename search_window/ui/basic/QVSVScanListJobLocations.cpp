#include "search_window/ui/basic/QVSVScanListJobLocations.h"

#include "locations/ui/QVSVScanListCntrl.h"

void QVSVScanListJobLocations::setListToScan(const QVariantMap& savedList, bool isBasicJob)
{
    if (list_)
        list_->setListToScan(savedList, isBasicJob);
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
