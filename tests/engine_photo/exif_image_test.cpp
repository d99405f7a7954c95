/*
 * Checks what the EXIF reader takes from image files and from bytes in memory: date, position,
 * camera text, orientation and pixel size. The fixture writes a small picture with chosen
 * properties and reads it back as an ExifInfo owned by a unique_ptr. Several tests rest on one
 * rule, tested directly at the end: a record survives only if it holds something useful, and the
 * pixel size alone is enough. So a readable picture with bad metadata still gives a record with
 * default fields, while a file that cannot be read as an image gives null.
 */
#include "engine/readers/QVExifImage.h"

#include "core/ui_text/QVDateUtilities.h"
#include "photo_fixtures.h"
#include "tests/common/test_support.h"
#include "engine/ui/ImageHeaderSize.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using photo_fixtures::Property;

namespace {

// The application reads the header sizes with Qt's image readers; so do these tests.
[[maybe_unused]] const bool headerSizeReaderInstalled = (installImageHeaderSizeReader(), true);


using InfoPtr = std::unique_ptr<ExifInfo>;

// GoogleTest builds a new fixture object for each test, so the file counter starts again at zero
// every time.
class ExifImageTest : public ::testing::Test {
protected:
    QString folder = testing_support::makeScratchFolder(QStringLiteral("photos"));
    int counter = 0;

    // Names run photo1.jpeg, photo2.jpeg and so on, with the format in lower case as extension, so
    // a test can write several pictures without replacing an earlier one.
    QString write(QSize size, const std::vector<Property>& properties, const char* format = "JPEG")
    {
        const QString path = folder + QStringLiteral("/photo%1.%2").arg(++counter).arg(QString::fromLatin1(format).toLower());
        EXPECT_TRUE(photo_fixtures::writeImage(path, size, properties, format));
        return path;
    }
    // The reader hands out a raw pointer that the caller must delete; wrapping it at once frees it
    // even when an assertion leaves the test early.
    static InfoPtr read(const QString& path, int32_t options = QVExifImage::kCameraMakeAndModel)
    {
        return InfoPtr(QVExifImage::sharedControl().exifInfoWithFSRef(pl::makeFSRef(path), options));
    }
};

// Builds the time in the machine's local zone, so the expected values hold wherever the tests run.
MacTime localMacTime(int year, int month, int day, int hours, int minutes, int seconds)
{
    return QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(year, month, day), QTime(hours, minutes, seconds)));
}

TEST_F(ExifImageTest, DateTakenIsLocalWallClockAndPlaceIsAbsentWithoutGps)
{
    const InfoPtr info = read(write({64, 48}, {{"Exif.Photo.DateTimeOriginal", "2008:07:14 10:22:05"},
                                               {"Exif.Photo.SubSecTimeOriginal", "042"}}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dateTaken, localMacTime(2008, 7, 14, 10, 22, 5));
    // Mac time counts wall-clock seconds, so the time of day is readable back without any zone.
    EXPECT_EQ(info->dateTaken % 86400, 10u * 3600 + 22 * 60 + 5);
    // Read as a decimal number: the leading zero must not make it octal, which would give 34.
    EXPECT_EQ(info->subsecond, 42);
    EXPECT_EQ(info->latitude, 0);
    EXPECT_EQ(info->longitude, 0);
    // A latitude of 0 is also a real place on the equator, so the null reference is what shows
    // that no position was recorded.
    EXPECT_TRUE(info->latitudeRef.isNull());
    EXPECT_TRUE(info->longitudeRef.isNull());
    EXPECT_TRUE(info->camera.isNull());
    EXPECT_EQ(info->pixelWidth, 64);
    EXPECT_EQ(info->pixelHeight, 48);
    // Without a recorded orientation the reader answers 1, the upright one.
    EXPECT_EQ(info->orientation, 1);
}

TEST_F(ExifImageTest, UnreadableDatesLeaveZero)
{
    // Zeros, plain text, blanks, and a well-formed date that lies before 1904, where Mac time
    // starts.
    for (const char* text : {"0000:00:00 00:00:00", "not a date", "    :  :     :  :  ", "1850:01:01 00:00:00"}) {
        SCOPED_TRACE(text);
        const InfoPtr info = read(write({16, 16}, {{"Exif.Photo.DateTimeOriginal", text}}));
        ASSERT_TRUE(info);  // the pixel size keeps the record
        EXPECT_EQ(info->dateTaken, 0u);
    }
}

TEST_F(ExifImageTest, RotatedOrientationsReportTheLargerSideAsHeight)
{
    // For 5, 6 and 8 the larger side becomes the height, which is not the same as swapping: 300 x
    // 200 with orientation 6 is reported as 200 x 300, but 200 x 300 with orientation 8 stays as
    // it is. Values outside 1 to 8, such as 0 and 9, read as 1.
    struct Case {
        const char* orientation;  // nullptr: not recorded
        QSize stored;
        int32_t orientationRead, width, height;
    } cases[] = {
        {"6", {300, 200}, 6, 200, 300}, {"5", {300, 200}, 5, 200, 300}, {"8", {200, 300}, 8, 200, 300},
        {"3", {300, 200}, 3, 300, 200}, {"1", {300, 200}, 1, 300, 200}, {"0", {300, 200}, 1, 300, 200},
        {"9", {300, 200}, 1, 300, 200}, {nullptr, {300, 200}, 1, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation ? c.orientation : "none");
        std::vector<Property> properties;
        if (c.orientation)
            properties.push_back({"Exif.Image.Orientation", c.orientation});
        const InfoPtr info = read(write(c.stored, properties));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, c.orientationRead);
        EXPECT_EQ(info->pixelWidth, c.width);
        EXPECT_EQ(info->pixelHeight, c.height);
    }
}

TEST_F(ExifImageTest, CameraTextFollowsTheOption)
{
    // Option 0 joins make and model with a comma, 1 gives the model, 2 the make, and 3 or -1 no
    // text. Outer spaces are trimmed first, and a part that is blank counts as missing, so
    // \"Canon\" with a model of spaces gives no trailing comma.
    struct Case {
        const char* make;
        const char* model;
        int32_t option;
        QString camera;  // null: no camera text
    } cases[] = {
        {"Canon ", " EOS 5D", 0, "Canon, EOS 5D"},
        {"Canon ", " EOS 5D", 1, "EOS 5D"},
        {"Canon ", " EOS 5D", 2, "Canon"},
        {"Canon ", " EOS 5D", 3, QString()},
        {"Canon ", " EOS 5D", -1, QString()},
        {nullptr, "EOS 5D", 0, "EOS 5D"},
        {"Canon", nullptr, 0, "Canon"},
        {"Canon", "   ", 0, "Canon"},
        {"Canon", nullptr, 1, QString()},
        {nullptr, "EOS 5D", 2, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(c.make).arg(c.model).arg(c.option).toStdString());
        std::vector<Property> properties;
        if (c.make)
            properties.push_back({"Exif.Image.Make", c.make});
        if (c.model)
            properties.push_back({"Exif.Image.Model", c.model});
        const InfoPtr info = read(write({8, 8}, properties), c.option);
        ASSERT_TRUE(info);
        // Checked separately because QString treats a null and an empty string as equal; the
        // comparison below would not notice the difference.
        EXPECT_EQ(info->camera.isNull(), c.camera.isNull());
        EXPECT_EQ(info->camera, c.camera);
    }
}

TEST_F(ExifImageTest, GpsPositionAsDecimalDegreesWithHemispheres)
{
    struct Case {
        const char* latitudeRef;
        const char* longitudeRef;
    } cases[] = {{"N", "E"}, {"S", "W"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitudeRef);
        // Each part is a fraction: 2105/100 is 21.05 minutes, so the longitude is 2 + 21.05 / 60,
        // about 2.3508 degrees.
        const InfoPtr info = read(write({8, 8}, {{"Exif.GPSInfo.GPSLatitudeRef", c.latitudeRef},
                                                 {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 30/1"},
                                                 {"Exif.GPSInfo.GPSLongitudeRef", c.longitudeRef},
                                                 {"Exif.GPSInfo.GPSLongitude", "2/1 2105/100 0/1"}}));
        ASSERT_TRUE(info);
        // The numbers are positive in both cases. South and west are told only by the reference
        // letters, so code that needs a signed position has to look at both.
        EXPECT_NEAR(info->latitude, 48 + 51 / 60.0 + 30 / 3600.0, 1e-9);
        EXPECT_NEAR(info->longitude, 2 + 21.05 / 60, 1e-9);
        EXPECT_EQ(info->latitudeRef, QString::fromLatin1(c.latitudeRef));
        EXPECT_EQ(info->longitudeRef, QString::fromLatin1(c.longitudeRef));
    }
}

TEST_F(ExifImageTest, ZeroDenominatorsReadAsZeroNotInfinity)
{
    const InfoPtr info = read(write({8, 8}, {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                             {"Exif.GPSInfo.GPSLatitude", "48/0 30/1 0/0"}}));
    ASSERT_TRUE(info);
    // The degrees 48/0 and the seconds 0/0 count as 0, which leaves 30 minutes: 30 / 60 = 0.5.
    EXPECT_DOUBLE_EQ(info->latitude, 0.5);
}

TEST_F(ExifImageTest, PngWithoutMetadataGivesOnlyItsSize)
{
    const InfoPtr info = read(write({120, 80}, {}, "PNG"));
    // No metadata is not a failure: the size from the PNG header is enough to keep the record.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pixelWidth, 120);
    EXPECT_EQ(info->pixelHeight, 80);
    EXPECT_EQ(info->orientation, 1);
    EXPECT_EQ(info->dateTaken, 0u);
    EXPECT_TRUE(info->camera.isNull());
    EXPECT_TRUE(info->latitudeRef.isNull());
    EXPECT_TRUE(info->longitudeRef.isNull());
}

TEST_F(ExifImageTest, FilesWithoutImagePropertiesAnswerNull)
{
    const QString jpeg = write({64, 48}, {{"Exif.Photo.DateTimeOriginal", "2008:07:14 10:22:05"},
                                          {"Exif.Image.Make", "Canon"}});
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes of a good picture with a date and a make are the source of the cut files below, so
    // a null answer is due to the cut and not to missing properties.
    const QByteArray bytes = file.readAll();

    const QString text = folder + QStringLiteral("/notes.jpg");
    const QString truncated = folder + QStringLiteral("/truncated.jpg");
    const QString headerOnly = folder + QStringLiteral("/header.jpg");
    const QString empty = folder + QStringLiteral("/empty.jpg");
    ASSERT_TRUE(testing_support::writeFile(text, "This is not an image at all.\n"));
    ASSERT_TRUE(testing_support::writeFile(truncated, bytes.left(40)));  // cut inside the EXIF block
    // Two bytes hold no more than the marker that opens a JPEG file.
    ASSERT_TRUE(testing_support::writeFile(headerOnly, bytes.left(2)));
    ASSERT_TRUE(testing_support::writeFile(empty, {}));
    const QString missing = folder + QStringLiteral("/missing.jpg");
    // A path that does not exist and a folder must answer null in the same way as unreadable
    // contents.
    for (const QString& path : {text, truncated, headerOnly, empty, missing, folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(read(path));
    }
    EXPECT_FALSE(InfoPtr(QVExifImage::sharedControl().exifInfoWithFSRef(pl::FSRef(), 0)));
}

TEST_F(ExifImageTest, BytesInMemoryReadAsTheFile)
{
    const std::vector<Property> properties = {{"Exif.Photo.DateTimeOriginal", "2010:01:02 03:04:05"},
                                              {"Exif.Image.Model", "X100"},
                                              {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                                              {"Exif.GPSInfo.GPSLatitude", "33/1 52/1 0/1"}};
    const QByteArray bytes = photo_fixtures::imageBytes({30, 20}, properties);
    ASSERT_FALSE(bytes.isEmpty());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The bytes stay owned by the array above, so it has to live until the call returns.
    const InfoPtr fromBytes(QVExifImage::sharedControl().exifInfoWithData(data, size_t(bytes.size()), 0));
    const InfoPtr fromFile = read(write({30, 20}, properties));
    ASSERT_TRUE(fromBytes);
    ASSERT_TRUE(fromFile);
    // The two records are compared with each other as well as with fixed values, so memory and
    // file reading cannot drift apart unnoticed.
    EXPECT_EQ(fromBytes->dateTaken, fromFile->dateTaken);
    EXPECT_EQ(fromBytes->camera, QStringLiteral("X100"));
    EXPECT_EQ(fromBytes->latitudeRef, QStringLiteral("S"));
    EXPECT_EQ(fromBytes->latitude, fromFile->latitude);
    EXPECT_EQ(fromBytes->pixelWidth, 30);
    EXPECT_EQ(fromBytes->pixelHeight, 20);

    // A length of 40 cuts the same good bytes short, so the reader has to go by the size it is
    // given. The next call makes sure that a null pointer with length 0 is answered with null,
    // too.
    EXPECT_FALSE(InfoPtr(QVExifImage::sharedControl().exifInfoWithData(data, 40, 0)));
    EXPECT_FALSE(InfoPtr(QVExifImage::sharedControl().exifInfoWithData(nullptr, 0, 0)));
}

TEST_F(ExifImageTest, PropertiesOfTheWrongKindReadAsAbsent)
{
    // The third text sets the stored type, so these properties are present but of a kind the
    // reader does not expect. The model is the one property with its normal type.
    const InfoPtr info = read(write({300, 200}, {{"Exif.Photo.DateTimeOriginal", "2008", "Short"},
                                                 {"Exif.Image.Make", "7", "Short"},
                                                 {"Exif.Image.Model", "Z50"},
                                                 {"Exif.Image.Orientation", "6", "Ascii"},
                                                 {"Exif.GPSInfo.GPSLatitude", "48 51 30", "Ascii"},
                                                 {"Exif.GPSInfo.GPSLatitudeRef", "78", "Short"}}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dateTaken, 0u);
    // No make and no comma: a make stored as a number is left out as if it were not there.
    EXPECT_EQ(info->camera, QStringLiteral("Z50"));
    EXPECT_EQ(info->orientation, 1);
    // Orientation 6 would have made the width 200. Stored as text it is ignored, so the picture
    // keeps its stored sides.
    EXPECT_EQ(info->pixelWidth, 300);
    EXPECT_EQ(info->latitude, 0);
    EXPECT_TRUE(info->latitudeRef.isNull());
}

TEST_F(ExifImageTest, SeveralThreadsReadAtOnce)
{
    const QString path = write({40, 30}, {{"Exif.Photo.DateTimeOriginal", "2012:12:24 18:00:00"},
                                          {"Exif.Image.Make", "Fujifilm"},
                                          {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                          {"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"}});
    const MacTime expected = localMacTime(2012, 12, 24, 18, 0, 0);
    // The threads only count good reads, and the check is made once after they are joined. A wrong
    // or missing record shows up as a total below 4 * 25 = 100.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // Every thread goes through the one shared control object, which is what is being
                // tested; the record it gets back is its own.
                const InfoPtr info = read(path);
                if (info && info->dateTaken == expected && info->camera == QStringLiteral("Fujifilm")
                    && info->latitude == 10 && info->pixelWidth == 40)
                    ++good;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good, 100);
}

// A PNG whose compressed EXIF text block the metadata library refuses; handing it on to the image
// reader made the PNG library inflate that block for half a minute before giving up.
TEST_F(ExifImageTest, DamagedFileOfAKnownFormatIsNotReadAgain)
{
    const QByteArray damagedPng = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309294500007e7a5458745261772070726f"
        "66696c652028747970652065786966000078da558ec10d80400804ff546109c87208e518a3891d58be1cf87142602100"
        "94d6caf90529dc49c7e616669c6868c89ec2b911e67546561edfc8ba5af8c6ca6598901cfc63385630ba9926441fd41e"
        "e1fcfb21e9ce0dc25e6266913c0094d6caf905bda2aa267d8c700663000000097048597300000ec400000ec401952b0e"
        "1b000000144944415408d763646868608001260624809b030032840108e2448e400000000049454e44ae426082");
    const auto* data = reinterpret_cast<const uint8_t*>(damagedPng.constData());
    const QString path = folder + QStringLiteral("/damaged.png");
    ASSERT_TRUE(testing_support::writeFile(path, damagedPng));
    // One time limit covers both ways in, from memory and from the file. The null answers alone
    // would prove little, since the slow path also ended in failure.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(InfoPtr(QVExifImage::sharedControl().exifInfoWithData(data, size_t(damagedPng.size()), 0)));
    EXPECT_FALSE(read(path));
    EXPECT_LT(timer.elapsed(), testing_support::stretchedMs(5000));
}

TEST(ExifInfoValidity, RecordIsKeptWhenAnyUsefulPropertyIsThere)
{
    using Setter = void (*)(ExifInfo&);
    // Each setter fills a single field of a fresh record, so every one of the eight has to be
    // enough by itself. The lambdas capture nothing, which lets them be stored as plain function
    // pointers.
    const Setter keeps[] = {
        [](ExifInfo& i) { i.latitude = 1; },       [](ExifInfo& i) { i.longitude = -1; },
        [](ExifInfo& i) { i.dateTaken = 1; },      [](ExifInfo& i) { i.latitudeRef = "N"; },
        [](ExifInfo& i) { i.longitudeRef = "E"; }, [](ExifInfo& i) { i.camera = "X"; },
        [](ExifInfo& i) { i.pixelWidth = 1; },     [](ExifInfo& i) { i.pixelHeight = 1; },
    };
    for (const Setter set : keeps) {
        ExifInfo* info = QVExifImage::initializeInfoStruct();
        ASSERT_TRUE(info);
        set(*info);
        // Takes the address of the pointer because it sets the caller's pointer to null when the
        // record holds nothing useful.
        QVExifImage::checkInformationsValidity(&info);
        EXPECT_TRUE(info);
        // A record that was kept still belongs to the caller.
        delete info;
    }
    ExifInfo* onlyOrientation = QVExifImage::initializeInfoStruct();
    // Orientation and subsecond only add to other data, so with these two alone the record is
    // dropped.
    onlyOrientation->orientation = 6;
    onlyOrientation->subsecond = 5;
    QVExifImage::checkInformationsValidity(&onlyOrientation);
    EXPECT_EQ(onlyOrientation, nullptr);
}

}  // namespace
