#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

// Small images written by the tests: a plain JPEG or PNG from QImage, then EXIF, TIFF and GPS
// properties added with the metadata library.
namespace photo_fixtures {

// One property: its key ("Exif.Photo.DateTimeOriginal") and its value as the library reads text:
// "2008:07:14 10:22:05" for a text, "6" for a number, "48/1 51/1 30/1" for rationals.
// type names another kind than the key's usual one ("Short", "Ascii", "Rational" ...).
struct Property {
    QString key;
    QString value;
    const char* type = nullptr;
};

// Writes an image of that size (format "JPEG" or "PNG") with those properties; false on failure.
bool writeImage(const QString& path, QSize size, const std::vector<Property>& properties,
                const char* format = "JPEG");
QByteArray imageBytes(QSize size, const std::vector<Property>& properties, const char* format = "JPEG");

}  // namespace photo_fixtures
