#pragma once
#include "locations/ui/QVSVScanListCntrl.h"
#include "search_window/QVSVJobLocationList.h"

#include <QPointer>


// The window's location list as the basic-mode jobs see it.
class QVSVScanListJobLocations : public QVSVJobLocationList {
public:
    explicit QVSVScanListJobLocations(QVSVScanListCntrl* list = nullptr) : list_(list) {}
    void setScanList(QVSVScanListCntrl* list) { list_ = list; }

    void setListToScan(const QVariantMap& savedList, bool isBasicJob) override;
    void setExcludedApps(const QVariantList& excludedApps) override;
    bool iTunesIsAvailable() const override;
    bool iPhotoIsAvailable() const override;
    bool apertureIsAvailable() const override;
    bool mailIsAvailable() const override;

private:
    QPointer<QVSVScanListCntrl> list_;
};
