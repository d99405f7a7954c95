/*
 * Drives a photo search filter with one record at a time and checks which criteria let it through.
 * A test fills a fresh criteria object, usually in a callback given to passes(), which wraps the
 * record in an item and returns the filter's answer. The larger tests are tables whose rows name a
 * criteria flag by pointer to member, so a single loop can switch on a different operator for each
 * row. For dates, sizes and camera names, a photo lacking the property is expected to fail even
 * under a negative operator.
 */
#include "engine/tests/QVSVPhotoFilter.h"

#include "core/ui_text/QVDateUtilities.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Configure = std::function<void(QVSVSearchCriteria&)>;

// The item gets a pointer to a local copy, so the caller's const record can't be changed through
// it. The copy is declared before the item and therefore outlives it.
bool passes(const ExifInfo& exif, const Configure& configure)
{
    QVSVSearchCriteria criteria;
    criteria.isPhotoTag = true;
    configure(criteria);
    ExifInfo copy = exif;
    SearchItemInfo item;
    item.setExifInfo(&copy);
    return QVSVPhotoFilter(criteria).checkForExif(&item);
}

// Midnight in local time, which QDateTime uses when no zone is given. The date test builds its
// taken time the same way, so both sides convert alike.
MacTime dayStart(int year, int month, int day)
{
    return QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

// The width is set so that a date of 0 gives a photo with some property but no date, not a blank
// record.
ExifInfo photoTakenAt(MacTime dateTaken)
{
    ExifInfo exif;
    exif.dateTaken = dateTaken;
    exif.pixelWidth = 100;
    return exif;
}

TEST(PhotoFilter, RecordWithoutPhotoPropertiesFails)
{
    QVSVSearchCriteria criteria;
    SearchItemInfo item;
    EXPECT_FALSE(QVSVPhotoFilter(criteria).checkForExif(&item));
    EXPECT_FALSE(QVSVPhotoFilter(criteria).checkForExif(nullptr));
    // The criteria are unchanged, so the two rejections above come from the missing record and the
    // null item, not from a condition.
    ExifInfo exif;
    item.setExifInfo(&exif);
    EXPECT_TRUE(QVSVPhotoFilter(criteria).checkForExif(&item));  // no photo condition at all
}

// The photo is taken at 10:22:05 while each criterion holds a midnight, so the taken time has to
// be cut to its day first. Otherwise "after same day" would pass, as 10:22:05 is later than 00:00,
// and "is same day" would fail.
TEST(PhotoFilter, DateTakenComparesTheStartOfItsDay)
{
    const MacTime taken = QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(2008, 7, 14), QTime(10, 22, 5)));
    const MacTime day = dayStart(2008, 7, 14), before = dayStart(2008, 7, 13), after = dayStart(2008, 7, 15);
    // The "today" and "yesterday" rows supply their day in value like the others. Nothing here
    // depends on the clock, which is why a 2008 photo can count as taken today.
    struct Case {
        const char* name;
        bool QVSVSearchCriteria::*flag;
        MacTime value, between;
        bool passes;
    } cases[] = {
        {"is same day", &QVSVSearchCriteria::isDateTakenIs, day, 0, true},
        {"is other day", &QVSVSearchCriteria::isDateTakenIs, after, 0, false},
        {"today", &QVSVSearchCriteria::isDateTakenToday, day, 0, true},
        {"yesterday", &QVSVSearchCriteria::isDateTakenYesterday, before, 0, false},
        {"before next day", &QVSVSearchCriteria::isDateTakenBefore, after, 0, true},
        {"before same day", &QVSVSearchCriteria::isDateTakenBefore, day, 0, false},
        {"after previous day", &QVSVSearchCriteria::isDateTakenAfter, before, 0, true},
        {"after same day", &QVSVSearchCriteria::isDateTakenAfter, day, 0, false},
        {"between inclusive low", &QVSVSearchCriteria::isDateTakenBetween, day, after, true},
        {"between inclusive high", &QVSVSearchCriteria::isDateTakenBetween, before, day, true},
        {"between outside", &QVSVSearchCriteria::isDateTakenBetween, after, after, false},
        {"not between inside", &QVSVSearchCriteria::isDateTakenNotBetween, before, after, false},
        {"not between outside", &QVSVSearchCriteria::isDateTakenNotBetween, after, after, true},
        {"is not same day", &QVSVSearchCriteria::isDateTakenNot, day, 0, false},
        {"is not other day", &QVSVSearchCriteria::isDateTakenNot, before, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Configure configure = [&](QVSVSearchCriteria& criteria) {
            criteria.*c.flag = true;
            criteria.takenSecs = c.value;
            criteria.takenBetweenSecs = c.between;
        };
        EXPECT_EQ(passes(photoTakenAt(taken), configure), c.passes);
        // This matters most for the negative rows: 0 is neither 13 July nor within 15 July, so "is
        // not other day" and "not between outside" would pass if 0 were compared as a date.
        EXPECT_FALSE(passes(photoTakenAt(0), configure));  // no date taken never passes a date test
    }
}

// The filter sees one photo at a time here, so what is tested is that the needed property is
// present, not how photos compare. "Same" and "unique" therefore give equal results for each
// property.
TEST(PhotoFilter, SameOrUniqueKeysRejectPhotosLackingTheirProperty)
{
    ExifInfo bare;
    bare.pixelWidth = 10;
    ExifInfo full = bare;
    full.dateTaken = dayStart(2010, 1, 1);
    // The coordinates themselves stay at their defaults: a place counts as recorded through its
    // two hemisphere letters.
    full.latitudeRef = "N";
    full.longitudeRef = "W";
    full.camera = "Nikon";
    ExifInfo latitudeOnly = full;
    latitudeOnly.longitudeRef.clear();

    const std::pair<const char*, bool QVSVSearchCriteria::*> keys[] = {
        {"same date", &QVSVSearchCriteria::isSameDateTaken},
        {"unique date", &QVSVSearchCriteria::isUniqueDateTaken},
        {"same place", &QVSVSearchCriteria::isSameLocationTaken},
        {"unique place", &QVSVSearchCriteria::isUniqueLocationTaken},
        {"same camera", &QVSVSearchCriteria::isSameCameraModel},
        {"unique camera", &QVSVSearchCriteria::isUniqueCameraModel},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        // A structured binding can't be captured by name in C++17, hence the init-capture that
        // copies the member pointer.
        const Configure configure = [key = key](QVSVSearchCriteria& c) { c.*key = true; };
        EXPECT_FALSE(passes(bare, configure));
        EXPECT_TRUE(passes(full, configure));
    }
    EXPECT_FALSE(passes(latitudeOnly, [](QVSVSearchCriteria& c) { c.isSameLocationTaken = true; }));
}

// The tolerance widens a range at both ends, and the widened limits themselves are outside. With
// 40 to 50 and tolerance 1, 39.5 and 50.5 are in while 39 and 51 are out. "Less" than 40 accepts
// 40.5 but not 41, and "greater" accepts 39.5 but not 39. "Is" with tolerance 0 still matches an
// equal value.
TEST(PhotoFilter, PlaceTakenWithToleranceAndHemisphere)
{
    struct Case {
        const char* name;
        // Null in the "no operator" row, where 10 passes against 40: with no comparison chosen,
        // the matching hemisphere is enough.
        bool QVSVSearchCriteria::*flag;
        double value, between, tolerance;
        const char* criterionRef;
        double photo;
        // In the row without a letter, photo and criterion are both 0 with tolerance 1, so the
        // missing letter alone can cause the rejection.
        const char* photoRef;  // nullptr: not recorded
        bool passes;
    } cases[] = {
        {"is exact", &QVSVSearchCriteria::isLatitudeIs, 48.85, 0, 0, "N", 48.85, "N", true},
        {"is outside tolerance", &QVSVSearchCriteria::isLatitudeIs, 48.86, 0, 0.005, "N", 48.85, "N", false},
        {"is inside tolerance", &QVSVSearchCriteria::isLatitudeIs, 48.86, 0, 0.02, "N", 48.85, "N", true},
        {"other hemisphere", &QVSVSearchCriteria::isLatitudeIs, 48.85, 0, 0, "N", 48.85, "S", false},
        {"hemisphere not recorded", &QVSVSearchCriteria::isLatitudeIs, 0, 0, 1, "N", 0, nullptr, false},
        {"hemisphere case counts", &QVSVSearchCriteria::isLatitudeIs, 48.85, 0, 0, "N", 48.85, "n", false},
        {"between low edge", &QVSVSearchCriteria::isLatitudeBetween, 40, 50, 1, "N", 39.5, "N", true},
        {"between high edge", &QVSVSearchCriteria::isLatitudeBetween, 40, 50, 1, "N", 50.5, "N", true},
        {"between below", &QVSVSearchCriteria::isLatitudeBetween, 40, 50, 1, "N", 39, "N", false},
        {"between above", &QVSVSearchCriteria::isLatitudeBetween, 40, 50, 1, "N", 51, "N", false},
        {"not between below", &QVSVSearchCriteria::isLatitudeNotBetween, 40, 50, 1, "N", 38.9, "N", true},
        {"not between inside", &QVSVSearchCriteria::isLatitudeNotBetween, 40, 50, 1, "N", 39.5, "N", false},
        {"less within tolerance", &QVSVSearchCriteria::isLatitudeLess, 40, 0, 1, "N", 40.5, "N", true},
        {"less above", &QVSVSearchCriteria::isLatitudeLess, 40, 0, 1, "N", 41, "N", false},
        {"greater within tolerance", &QVSVSearchCriteria::isLatitudeGreater, 40, 0, 1, "N", 39.5, "N", true},
        {"greater below", &QVSVSearchCriteria::isLatitudeGreater, 40, 0, 1, "N", 39, "N", false},
        {"no operator", nullptr, 40, 0, 0, "N", 10, "N", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifInfo exif;
        exif.latitude = c.photo;
        if (c.photoRef)
            exif.latitudeRef = QString::fromLatin1(c.photoRef);
        EXPECT_EQ(passes(exif,
                         [&](QVSVSearchCriteria& criteria) {
                             criteria.isLatitudeLocation = true;
                             // Applying a null member pointer would be undefined behaviour.
                             if (c.flag)
                                 criteria.*c.flag = true;
                             criteria.latitude = c.value;
                             criteria.latitudeBetween = c.between;
                             criteria.locationTolerance = c.tolerance;
                             criteria.latitudeRef = QString::fromLatin1(c.criterionRef);
                         }),
                  c.passes);
    }
}

// The latitude matches in all three Paris checks (48.85 against 48.8, tolerance 0.1), so the
// longitude decides: 2.35 is 0.05 from 2.3 and passes, but 0.65 from 3.0 and fails. With "W" the
// same 2.3 fails.
TEST(PhotoFilter, LongitudeIsTestedAfterLatitude)
{
    ExifInfo paris;
    paris.latitude = 48.85;
    paris.latitudeRef = "N";
    paris.longitude = 2.35;
    paris.longitudeRef = "E";
    const auto place = [](double longitude, const char* ref) {
        // Captures by copy because the callback runs after place() has returned and its parameters
        // are gone.
        return [=](QVSVSearchCriteria& c) {
            c.isLatitudeLocation = c.isLatitudeIs = true;
            c.latitude = 48.8;
            c.latitudeRef = "N";
            c.isLongitudeLocation = c.isLongitudeIs = true;
            c.longitude = longitude;
            c.longitudeRef = ref;
            c.locationTolerance = 0.1;
        };
    };
    EXPECT_TRUE(passes(paris, place(2.3, "E")));
    EXPECT_FALSE(passes(paris, place(2.3, "W")));
    EXPECT_FALSE(passes(paris, place(3.0, "E")));
    // Longitude only: the latitude hemisphere is not asked for.
    ExifInfo longitudeOnly;
    longitudeOnly.longitude = 2.35;
    longitudeOnly.longitudeRef = "E";
    EXPECT_TRUE(passes(longitudeOnly, [](QVSVSearchCriteria& c) {
        c.isLongitudeLocation = c.isLongitudeGreater = true;
        c.longitude = 2;
        c.longitudeRef = "E";
    }));
}

// "Less" and "greater" are strict while "between" includes both ends: for 1000 to 2000, 2000
// passes and 2001 fails. With both dimensions switched on, both must pass: 1000 by 300 fails
// "greater" than 400 on its height, but passes with 250.
TEST(PhotoFilter, PixelSizes)
{
    struct Case {
        const char* name;
        bool QVSVSearchCriteria::*flag;
        bool width, height;
        int32_t value, between;
        // 0 stands for not recorded. It lies outside 1000 to 2000 and below 500, yet the rows for
        // "not between" and "less" both expect a rejection.
        int32_t photoWidth, photoHeight;
        bool passes;
    } cases[] = {
        {"width is", &QVSVSearchCriteria::isPixelsIs, true, false, 1000, 0, 1000, 500, true},
        {"width is other", &QVSVSearchCriteria::isPixelsIs, true, false, 1001, 0, 1000, 500, false},
        {"width less", &QVSVSearchCriteria::isPixelsLess, true, false, 1001, 0, 1000, 500, true},
        {"width less equal", &QVSVSearchCriteria::isPixelsLess, true, false, 1000, 0, 1000, 500, false},
        {"width greater", &QVSVSearchCriteria::isPixelsGreater, true, false, 999, 0, 1000, 500, true},
        {"width greater equal", &QVSVSearchCriteria::isPixelsGreater, true, false, 1000, 0, 1000, 500, false},
        {"width between low", &QVSVSearchCriteria::isPixelsBetween, true, false, 1000, 2000, 1000, 500, true},
        {"width between high", &QVSVSearchCriteria::isPixelsBetween, true, false, 1000, 2000, 2000, 500, true},
        {"width between above", &QVSVSearchCriteria::isPixelsBetween, true, false, 1000, 2000, 2001, 500, false},
        {"width not between inside", &QVSVSearchCriteria::isPixelsNotBetween, true, false, 1000, 2000, 1500, 500,
         false},
        {"width not between below", &QVSVSearchCriteria::isPixelsNotBetween, true, false, 1000, 2000, 999, 500,
         true},
        {"width not recorded", &QVSVSearchCriteria::isPixelsNotBetween, true, false, 1000, 2000, 0, 500, false},
        {"height is", &QVSVSearchCriteria::isPixelsIs, false, true, 500, 0, 1000, 500, true},
        {"height not recorded", &QVSVSearchCriteria::isPixelsLess, false, true, 500, 0, 1000, 0, false},
        {"both, height fails", &QVSVSearchCriteria::isPixelsGreater, true, true, 400, 0, 1000, 300, false},
        {"both pass", &QVSVSearchCriteria::isPixelsGreater, true, true, 250, 0, 1000, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifInfo exif;
        exif.pixelWidth = c.photoWidth;
        exif.pixelHeight = c.photoHeight;
        exif.camera = "any";  // keeps the record meaningful when both sizes are 0
        EXPECT_EQ(passes(exif,
                         [&](QVSVSearchCriteria& criteria) {
                             criteria.*c.flag = true;
                             criteria.isPixelsWidthSize = c.width;
                             criteria.isPixelsHeightSize = c.height;
                             criteria.pixelsWidth = criteria.pixelsHeight = c.value;
                             criteria.pixelsBetWidth = criteria.pixelsBetHeight = c.between;
                         }),
                  c.passes);
    }
}

// Entries are joined by "and" for negative operators too: {"nikon", "can"} fails for "Canon"
// because "can" is found in it, although "nikon" is not. Letter case is ignored but accents are
// not, so "CANON" starts "Canon, EOS 5D" while "Leica" is not "Leïca".
TEST(PhotoFilter, CameraEveryListEntryMustPass)
{
    struct Case {
        const char* name;
        bool QVSVSearchCriteria::*flag;
        QStringList entries;
        const char* camera;  // nullptr: not recorded
        bool passes;
    } cases[] = {
        {"contains both", &QVSVSearchCriteria::isCameraModelContains, {"canon", "5d"}, "Canon, EOS 5D", true},
        {"contains one only", &QVSVSearchCriteria::isCameraModelContains, {"canon", "7d"}, "Canon, EOS 5D", false},
        {"starts", &QVSVSearchCriteria::isCameraModelStart, {"CANON"}, "Canon, EOS 5D", true},
        {"starts longer", &QVSVSearchCriteria::isCameraModelStart, {"Canon, EOS 5D Mark"}, "Canon, EOS 5D", false},
        {"ends", &QVSVSearchCriteria::isCameraModelEnd, {"eos 5d"}, "Canon, EOS 5D", true},
        {"is model", &QVSVSearchCriteria::isCameraModelIs, {"eos 5d"}, "EOS 5D", true},
        {"is other", &QVSVSearchCriteria::isCameraModelIs, {"eos 5"}, "EOS 5D", false},
        {"is not", &QVSVSearchCriteria::isCameraModelIsNot, {"Nikon"}, "Canon", true},
        {"doesn't contain", &QVSVSearchCriteria::isCameraModelDoesntContain, {"nikon", "sony"}, "Canon", true},
        {"doesn't contain fails", &QVSVSearchCriteria::isCameraModelDoesntContain, {"nikon", "can"}, "Canon", false},
        {"accents count", &QVSVSearchCriteria::isCameraModelIs, {"Leica"}, "Leïca", false},
        {"not recorded", &QVSVSearchCriteria::isCameraModelDoesntContain, {"nikon"}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifInfo exif;
        exif.pixelWidth = 1;
        // One name is not ASCII; read as Latin-1, the two UTF-8 bytes of its "ï" would become two
        // characters.
        if (c.camera)
            exif.camera = QString::fromUtf8(c.camera);
        EXPECT_EQ(passes(exif,
                         [&](QVSVSearchCriteria& criteria) {
                             criteria.*c.flag = true;
                             criteria.cameraMakeModel = c.entries;
                         }),
                  c.passes);
    }
}

}  // namespace
