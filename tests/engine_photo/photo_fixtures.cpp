/*
 * Makes test images in two passes: Qt encodes the pixels to a file, then Exiv2 reopens that file
 * and adds the requested properties. The byte version goes through the same writer on a scratch
 * file and reads the result back. Failures come back as false or as an empty array, not as
 * exceptions from Exiv2.
 */
#include "photo_fixtures.h"

#include "tests/common/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace photo_fixtures {

bool writeImage(const QString& path, QSize size, const std::vector<Property>& properties, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(path, format))
        return false;
    if (properties.empty())
        return true;
    try {
        Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        Exiv2::ExifData& exif = file->exifData();
        for (const Property& property : properties) {
            const Exiv2::ExifKey key(property.key.toStdString());
            const Exiv2::TypeId type =
                property.type ? Exiv2::TypeInfo::typeId(property.type) : key.defaultTypeId();
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
            if (value->read(property.value.toStdString()) != 0)
                return false;
            // add() clones the value, so the smart pointer still frees its own, and it doesn't
            // replace an earlier entry with the same key.
            exif.add(key, value.get());
        }
        // Properties exist in memory alone until this call; an earlier failure leaves the plain
        // image on disk.
        file->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray imageBytes(QSize size, const std::vector<Property>& properties, const char* format)
{
    const QString path = testing_support::makeScratchFolder(QStringLiteral("bytes")) + QStringLiteral("/image");
    QByteArray bytes;
    if (writeImage(path, size, properties, format)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    QFile::remove(path);
    return bytes;
}

}  // namespace photo_fixtures
