#include "engine/readers/QVExifImage.h"
#include "engine/readers/RegularFile.h"
#include "platform/paths.h"

#include "core/ui_text/NaturalLanguageDateParser.h"
#include "core/ui_text/QVDateUtilities.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

// exiv2 0.27 still hands images and streams over in std::auto_ptr; images are moved into
// std::unique_ptr at once.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// EXIF
const char* const kDateTimeOriginalKey = "Exif.Photo.DateTimeOriginal";
const char* const kSubSecTimeOriginalKey = "Exif.Photo.SubSecTimeOriginal";
const char* const kPixelXDimensionKey = "Exif.Photo.PixelXDimension";
const char* const kPixelYDimensionKey = "Exif.Photo.PixelYDimension";
// TIFF
const char* const kOrientationKey = "Exif.Image.Orientation";
const char* const kMakeKey = "Exif.Image.Make";
const char* const kModelKey = "Exif.Image.Model";
// GPS
const char* const kLatitudeKey = "Exif.GPSInfo.GPSLatitude";
const char* const kLatitudeRefKey = "Exif.GPSInfo.GPSLatitudeRef";
const char* const kLongitudeKey = "Exif.GPSInfo.GPSLongitude";
const char* const kLongitudeRefKey = "Exif.GPSInfo.GPSLongitudeRef";

const QString kCameraFormat = QStringLiteral("%1, %2");
const QString kExifDateFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
constexpr int kDatePartLength = 10;

using ImagePtr = std::unique_ptr<Exiv2::Image>;

ImagePtr takeImage(Exiv2::Image::AutoPtr image) { return ImagePtr(image.release()); }

// What the metadata library made of a file.
struct Metadata {
    ImagePtr image;          // null unless its metadata were read
    bool recognized = false;  // the library knows the format, whether or not it could read the file
};

// The library reports problems by throwing (and, for some damaged files, by running out of memory);
// a file of a known format that it cannot read is damaged.
template <typename Open>
Metadata readMetadata(Open open)
{
    Metadata metadata;
    try {
        ImagePtr image = open();
        if (!image)
            return metadata;
        metadata.recognized = true;
        image->readMetadata();
        metadata.image = std::move(image);
    } catch (...) {
        metadata.image.reset();
    }
    return metadata;
}

const Exiv2::Exifdatum* findDatum(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() == 0 || !found->getValue().get())
        return nullptr;
    return &*found;
}

// An ASCII property up to its first NUL; nullopt for a missing one or one of another kind.
std::optional<QString> textOf(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = findDatum(exif, key);
    if (!datum || datum->typeId() != Exiv2::asciiString)
        return std::nullopt;
    std::string text = datum->toString();
    text.resize(std::min(text.size(), text.find('\0')));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isIntegerType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

// An integer property as a non-negative 32-bit number; 0 when missing or of another kind.
int32_t integerOf(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = findDatum(exif, key);
    if (!datum || !isIntegerType(datum->typeId()))
        return 0;
    const long value = datum->toLong(0);
    return int32_t(std::clamp<long>(value, 0, std::numeric_limits<int32_t>::max()));
}

double rationalAsDouble(const Exiv2::Rational& value)
{
    if (value.second == 0)
        return 0;
    return double(value.first) / double(value.second);
}

// Degrees, minutes and seconds as decimal degrees, as the hemisphere-less value the GPS block holds.
double degreesOf(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = findDatum(exif, key);
    if (!datum || (datum->typeId() != Exiv2::unsignedRational && datum->typeId() != Exiv2::signedRational))
        return 0;
    static constexpr double kDivisors[] = {1, 60, 3600};
    double degrees = 0;
    const long parts = std::min<long>(datum->count(), 3);
    for (long i = 0; i < parts; ++i)
        degrees += rationalAsDouble(datum->toRational(i)) / kDivisors[i];
    return std::isfinite(degrees) ? degrees : 0;
}

// The leading integer of a text (blanks and a sign allowed before it), as a number reads a string;
// saturated far above what a record keeps.
long leadingIntegerOf(const QString& text)
{
    constexpr long kLimit = 1000000000;
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i].unicode() - u'0'));
    return negative ? -value : value;
}

// The EXIF form year:month:day hours:minutes:seconds as local wall-clock Mac time; 0 when unreadable.
MacTime dateTakenFromText(QString text, const QVariantMap& dateWords)
{
    for (qsizetype i = 0; i < std::min<qsizetype>(text.size(), kDatePartLength); ++i) {
        if (text[i] == u':')
            text[i] = u'/';
    }
    QDateTime date = QDateTime::fromString(text, kExifDateFormat);
    if (!date.isValid()) {
        const std::optional<QDateTime> parsed = dateWithNaturalLanguageString(text, dateWords);
        if (!parsed || !parsed->isValid())
            return 0;
        date = *parsed;
    }
    return QVDateUtilities::macTimeFromDateTime(date);
}

QString cameraText(const Exiv2::ExifData& exif, int32_t options)
{
    const QString make = textOf(exif, kMakeKey).value_or(QString()).trimmed();
    const QString model = textOf(exif, kModelKey).value_or(QString()).trimmed();
    switch (options) {
    case QVExifImage::kCameraMakeAndModel:
        if (!make.isEmpty() && !model.isEmpty())
            return kCameraFormat.arg(make, model);
        return model.isEmpty() ? make : model;
    case QVExifImage::kCameraModel:
        return model;
    case QVExifImage::kCameraMake:
        return make;
    default:
        return {};
    }
}

// Fills a new record from the metadata and, for a pixel size the metadata lacks, from the image
// reader's header-only size. A damaged file of a format the library knows has no properties: it is not
// handed to a second parser.
ExifInfo* infoFromImage(const Metadata& metadata, const std::function<QSize()>& headerSize, int32_t options,
                        const QVariantMap& dateWords)
{
    if (metadata.recognized && !metadata.image)
        return nullptr;
    const Exiv2::Image* image = metadata.image.get();
    std::optional<QSize> fallbackSize;
    auto sizeFromHeader = [&] {
        if (!fallbackSize) {
            const QSize size = headerSize();
            fallbackSize = size.isValid() ? size : QSize(0, 0);
        }
        return *fallbackSize;
    };
    if (!image && sizeFromHeader().isEmpty())
        return nullptr;

    ExifInfo* info = QVExifImage::initializeInfoStruct();
    if (!info)
        return nullptr;

    if (image) {
        info->pixelWidth = std::max(0, image->pixelWidth());
        info->pixelHeight = std::max(0, image->pixelHeight());
    }
    if (info->pixelWidth == 0)
        info->pixelWidth = sizeFromHeader().width();
    if (info->pixelHeight == 0)
        info->pixelHeight = sizeFromHeader().height();

    if (image) {
        const Exiv2::ExifData& exif = image->exifData();
        info->orientation = integerOf(exif, kOrientationKey);

        if (const auto subsecond = textOf(exif, kSubSecTimeOriginalKey)) {
            const long value = leadingIntegerOf(*subsecond);
            info->subsecond = value >= 1 ? int16_t(std::min<long>(value, std::numeric_limits<int16_t>::max())) : 0;
        }
        if (const auto date = textOf(exif, kDateTimeOriginalKey); date && !date->isEmpty())
            info->dateTaken = dateTakenFromText(*date, dateWords);
        if (info->pixelHeight == 0)
            info->pixelHeight = integerOf(exif, kPixelYDimensionKey);
        if (info->pixelWidth == 0)
            info->pixelWidth = integerOf(exif, kPixelXDimensionKey);

        const QString camera = cameraText(exif, options);
        if (!camera.isEmpty())
            info->camera = camera;

        info->latitude = degreesOf(exif, kLatitudeKey);
        if (const auto ref = textOf(exif, kLatitudeRefKey); ref && !ref->isEmpty())
            info->latitudeRef = *ref;
        info->longitude = degreesOf(exif, kLongitudeKey);
        if (const auto ref = textOf(exif, kLongitudeRefKey); ref && !ref->isEmpty())
            info->longitudeRef = *ref;
    }

    // Rotated orientations store the picture on its side: report the larger side as the height.
    if (info->orientation < 1 || info->orientation > 8)
        info->orientation = 1;
    if (info->orientation >= 5 && info->pixelHeight < info->pixelWidth)
        std::swap(info->pixelHeight, info->pixelWidth);

    QVExifImage::checkInformationsValidity(&info);
    return info;
}

std::atomic<QVExifImage::HeaderSizeReader> headerSizeReader{nullptr};

QSize headerSizeOf(QIODevice& device)
{
    const QVExifImage::HeaderSizeReader reader = headerSizeReader.load();
    return reader ? reader(device) : QSize();
}

const QVariantMap& dateWords()
{
    static const QVariantMap& words = *new QVariantMap(dateDesignationsForLocale(QLocale()));
    return words;
}

}  // namespace

QVExifImage::QVExifImage()
{
    // The XMP parser must be set up once before threads use the library; its warnings would only
    // reach the terminal.
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    (void)dateWords();
}

void QVExifImage::setHeaderSizeReader(HeaderSizeReader reader) { headerSizeReader.store(reader); }

QVExifImage& QVExifImage::sharedControl()
{
    static QVExifImage& shared = *new QVExifImage;
    return shared;
}

ExifInfo* QVExifImage::exifInfoWithFSRef(const pl::FSRef& ref, int32_t options) const
{
    // Only regular files: a pipe or a device would block or never end. The libraries get a name of the
    // file already open, so that what they open is the file that was checked.
    const found_files::RegularFile file(ref.nativePath.toByteArray());
    if (!file.isOpen())
        return nullptr;
    const std::string nativePath = file.procPath().toStdString();
    // Opened as a plain file so that no path is ever taken for a network address.
    const Metadata metadata = readMetadata([&] {
        return takeImage(Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(nativePath))));
    });
    auto headerSize = [&] {
        QFile device(file.procPath());
        return device.open(QIODevice::ReadOnly) ? headerSizeOf(device) : QSize();
    };
    return infoFromImage(metadata, headerSize, options, dateWords());
}

ExifInfo* QVExifImage::exifInfoWithData(const uint8_t* data, size_t size, int32_t options) const
{
    if (!data || size == 0 || size > kMaxDataSize)
        return nullptr;
    const Metadata metadata =
        readMetadata([&] { return takeImage(Exiv2::ImageFactory::open(data, long(size))); });
    auto headerSize = [&] {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return headerSizeOf(buffer);
    };
    return infoFromImage(metadata, headerSize, options, dateWords());
}

ExifInfo* QVExifImage::initializeInfoStruct() { return new (std::nothrow) ExifInfo(); }

void QVExifImage::checkInformationsValidity(ExifInfo** info)
{
    if (!info || !*info)
        return;
    const ExifInfo& record = **info;
    const bool holdsNothing = record.latitude == 0 && record.longitude == 0 && record.dateTaken == 0
        && record.latitudeRef.isNull() && record.longitudeRef.isNull() && record.camera.isNull()
        && record.pixelWidth == 0 && record.pixelHeight == 0;
    if (holdsNothing) {
        delete *info;
        *info = nullptr;
    }
}
