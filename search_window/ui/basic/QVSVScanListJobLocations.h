#pragma once
#include "locations/ui/QVSVScanListCntrl.h"
#include "search_window/QVSVJobLocationList.h"

#include <QPointer>
#include <QStringList>


// The window's location list as the basic-mode jobs see it. A job brings its own locations, and the
// locations the user ticked stay ticked beside them.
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
    // The rows the last job ticked: the next job may untick them, never a row the user ticked.
    QStringList jobTickedPaths_;
};
