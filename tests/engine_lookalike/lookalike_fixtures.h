#pragma once
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>

// Pictures drawn by the tests: a scene of soft noise and shapes from a seed, and the copies a person's
// folders hold of it (smaller, recompressed, converted, turned, mirrored, cropped, tinted).
namespace lookalike_fixtures {

QImage scene(uint32_t seed, int width = 480, int height = 360);

// A shot of a view (a scene a tenth larger each way) with its subject, a disc a quarter of the picture's
// width across, centred at `subject` (in the picture's pixels when it is not panned), and the camera panned
// by `pan` pixels: another shot of the same moment, or a second later, is another subject or pan.
QImage shot(uint32_t seed, QPoint subject, QPoint pan = {}, int width = 480, int height = 360);

enum class Copy { resized50, quality60, png, webp, rotated90, mirrored, cropped3, tinted, exifTurned };

// Writes a small DNG at `path`: a 64 × 48 sensor picture (all black) and `preview` as its embedded JPEG,
// with the TIFF orientation given; false on failure.
bool writeDng(const QImage& preview, int orientation, const QString& path);

// Writes the copy of `picture` at `path`; false on failure. An EXIF-turned copy holds the pixels turned
// a quarter left and the orientation that shows them upright.
bool writeCopy(const QImage& picture, Copy copy, const QString& path);

}  // namespace lookalike_fixtures
