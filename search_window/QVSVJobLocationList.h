#pragma once
#include <QVariantList>
#include <QVariantMap>

// What a basic-mode job needs of its window's location list: a chosen job replaces the list's rows and
// excluded libraries, and the library collections follow which libraries the list can search.
class QVSVJobLocationList {
public:
    virtual ~QVSVJobLocationList() = default;

    // savedList: {"listToScan": the job's "Locations"}; isBasicJob silences the missing-folder alert.
    virtual void setListToScan(const QVariantMap& savedList, bool isBasicJob) = 0;
    virtual void setExcludedApps(const QVariantList& excludedApps) = 0;

    virtual bool iTunesIsAvailable() const = 0;
    virtual bool iPhotoIsAvailable() const = 0;
    virtual bool apertureIsAvailable() const = 0;
    virtual bool mailIsAvailable() const = 0;
};
