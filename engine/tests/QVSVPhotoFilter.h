#pragma once
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/records/SearchItemInfo.h"

// The photo conditions of the criteria (date taken, place taken, pixel size, camera) tested on the
// photo properties of a record, which must already be read. Also rejects photos that lack a property
// a same or unique key of the duplicate tree compares. Reads the record and the criteria only, so any
// number of threads may use one filter at once.
class QVSVPhotoFilter {
public:
    explicit QVSVPhotoFilter(const QVSVSearchCriteria& criteria) : criteria(criteria) {}

    // True when the photo passes; a record without photo properties fails.
    bool checkForExif(const SearchItemInfo* item) const;

    // One place coordinate against a criterion value, its between-value and the tolerance.
    enum class LocationOperator { None, Is, Less, Greater, Between, NotBetween };
    static bool compareLocation(double value, double criterion, double betweenCriterion, double tolerance,
                                LocationOperator op);

private:
    bool passesDateTaken(const ExifInfo& exif) const;
    bool passesLocation(const ExifInfo& exif) const;
    bool passesPixelsSize(const ExifInfo& exif) const;
    bool passesCamera(const ExifInfo& exif) const;
    bool passesPixels(int32_t pixels, int32_t value, int32_t betweenValue) const;

    const QVSVSearchCriteria& criteria;
};
