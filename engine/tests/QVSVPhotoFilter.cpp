/*
 * Each condition has its own test, and checkForExif joins them so that the first failure rejects
 * the photo. A test whose criterion is off passes the photo, except that a same or unique key on
 * date, place or camera still demands that property. Once a criterion is on, a photo that lacks
 * the property fails whatever the operator, negative ones included. Operators come as separate
 * flags, read in a fixed order in which the first one set wins.
 */
#include "engine/tests/QVSVPhotoFilter.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/tests/QVSVAttributeFilter.h"

namespace {

using LocationOperator = QVSVPhotoFilter::LocationOperator;

// Without a latitude flag the answer is None; compareLocation then passes any value, and only the
// hemisphere is left to decide.
LocationOperator latitudeOperator(const QVSVSearchCriteria& c)
{
    if (c.isLatitudeIs)
        return LocationOperator::Is;
    if (c.isLatitudeLess)
        return LocationOperator::Less;
    if (c.isLatitudeGreater)
        return LocationOperator::Greater;
    if (c.isLatitudeBetween)
        return LocationOperator::Between;
    if (c.isLatitudeNotBetween)
        return LocationOperator::NotBetween;
    return LocationOperator::None;
}

LocationOperator longitudeOperator(const QVSVSearchCriteria& c)
{
    if (c.isLongitudeIs)
        return LocationOperator::Is;
    if (c.isLongitudeLess)
        return LocationOperator::Less;
    if (c.isLongitudeGreater)
        return LocationOperator::Greater;
    if (c.isLongitudeBetween)
        return LocationOperator::Between;
    if (c.isLongitudeNotBetween)
        return LocationOperator::NotBetween;
    return LocationOperator::None;
}

// The photo's hemisphere must be recorded and be the criterion's, exactly.
bool passesCoordinate(double value, const QString& ref, const QString& criterionRef, double criterion,
                      double betweenCriterion, double tolerance, LocationOperator op)
{
    // The empty test is needed because two empty references would otherwise count as equal, and a
    // photo without a position could pass.
    if (ref.isEmpty() || ref != criterionRef)
        return false;
    return QVSVPhotoFilter::compareLocation(value, criterion, betweenCriterion, tolerance, op);
}

}  // namespace

// The tolerance widens Is, Less, Greater and Between, and narrows NotBetween. With V = 10 and tol
// = 0.5, a value of 10.4 passes Is, Less and Greater alike: Less ends below 10.5 and Greater
// starts above 9.5.
bool QVSVPhotoFilter::compareLocation(double v, double V, double B, double tol, LocationOperator op)
{
    switch (op) {
    case LocationOperator::None:
        return true;
    case LocationOperator::Is:
        // With a tolerance of 0 the open range holds nothing, so equality has to be tested by
        // itself.
        return (V - tol < v && v < V + tol) || v == V;
    case LocationOperator::Less:
        return v < V + tol || v < V - tol;
    case LocationOperator::Greater:
        return v > V + tol || v > V - tol;
    case LocationOperator::Between:
        return V - tol < v && v < B + tol;
    case LocationOperator::NotBetween:
        return v < V - tol || v > B + tol;
    }
    return false;
}

bool QVSVPhotoFilter::passesDateTaken(const ExifInfo& exif) const
{
    const auto& c = criteria;
    if (!c.isDateTaken())
        return !((c.isSameDateTaken || c.isUniqueDateTaken) && exif.dateTaken == 0);
    // 0 stands for no date and must not reach the comparisons, where it would count as before any
    // later day.
    if (exif.dateTaken == 0)
        return false;
    // Only the photo's date is converted here; takenSecs and takenBetweenSecs are compared as they
    // stand and must already be in the converted form.
    const MacTime day = QVDateUtilities::sharedControl().convertDateOfCurrFile(exif.dateTaken);
    const MacTime value = c.takenSecs;
    const MacTime between = c.takenBetweenSecs;
    if (c.isDateTakenIs || c.isDateTakenToday || c.isDateTakenYesterday)
        return day == value;
    if (c.isDateTakenBefore)
        return day < value;
    if (c.isDateTakenAfter)
        return day > value;
    if (c.isDateTakenBetween)
        return value <= day && day <= between;
    if (c.isDateTakenNotBetween)
        return day < value || day > between;
    return day != value;  // is not
}

bool QVSVPhotoFilter::passesLocation(const ExifInfo& exif) const
{
    const auto& c = criteria;
    if (!c.isLocationTaken()) {
        if (c.isSameLocationTaken || c.isUniqueLocationTaken)
            return !exif.latitudeRef.isEmpty() && !exif.longitudeRef.isEmpty();
        return true;
    }
    if (c.isLatitudeLocation
        && !passesCoordinate(exif.latitude, exif.latitudeRef, c.latitudeRef, c.latitude, c.latitudeBetween,
                             c.locationTolerance, latitudeOperator(c)))
        return false;
    if (c.isLongitudeLocation
        && !passesCoordinate(exif.longitude, exif.longitudeRef, c.longitudeRef, c.longitude, c.longitudeBetween,
                             c.locationTolerance, longitudeOperator(c)))
        return false;
    return true;
}

bool QVSVPhotoFilter::passesPixels(int32_t pixels, int32_t value, int32_t betweenValue) const
{
    const auto& c = criteria;
    if (c.isPixelsIs)
        return pixels == value;
    if (c.isPixelsLess)
        return pixels < value;
    if (c.isPixelsGreater)
        return pixels > value;
    // Both ends belong to the range: for 100 to 200, the sizes 100 and 200 pass here and fail the
    // not-between test.
    if (c.isPixelsBetween)
        return value <= pixels && pixels <= betweenValue;
    if (c.isPixelsNotBetween)
        return pixels < value || pixels > betweenValue;
    return true;
}

bool QVSVPhotoFilter::passesPixelsSize(const ExifInfo& exif) const
{
    const auto& c = criteria;
    if (!c.isPixelsSize())
        return true;
    // 0 means the width is not known. Without this check an unknown width would pass a test such
    // as less than 800.
    if (c.isPixelsWidthSize && (exif.pixelWidth == 0 || !passesPixels(exif.pixelWidth, c.pixelsWidth, c.pixelsBetWidth)))
        return false;
    if (c.isPixelsHeightSize
        && (exif.pixelHeight == 0 || !passesPixels(exif.pixelHeight, c.pixelsHeight, c.pixelsBetHeight)))
        return false;
    return true;
}

bool QVSVPhotoFilter::passesCamera(const ExifInfo& exif) const
{
    const auto& c = criteria;
    if (!c.isCameraModel())
        return !((c.isSameCameraModel || c.isUniqueCameraModel) && exif.camera.isEmpty());
    if (exif.camera.isEmpty())
        return false;
    using Op = QVSVAttributeFilter::StringOperator;
    const Op op = c.isCameraModelContains ? Op::Contains
        : c.isCameraModelStart            ? Op::Starts
        : c.isCameraModelEnd              ? Op::Ends
        : c.isCameraModelIs               ? Op::Is
        : c.isCameraModelIsNot            ? Op::IsNot
                                          : Op::DoesntContain;
    // Every entry has to pass: with Contains the camera must hold all of them, with DoesntContain
    // none. An empty list passes any photo that names a camera.
    for (const QString& entry : c.cameraMakeModel) {
        if (!QVSVAttributeFilter::compareStrings(exif.camera, entry, op))
            return false;
    }
    return true;
}

bool QVSVPhotoFilter::checkForExif(const SearchItemInfo* item) const
{
    if (!item || !item->exifInfo())
        return false;
    const ExifInfo& exif = *item->exifInfo();
    return passesDateTaken(exif) && passesLocation(exif) && passesPixelsSize(exif) && passesCamera(exif);
}
