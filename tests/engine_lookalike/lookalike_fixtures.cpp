/*
 * Paints reproducible test pictures from a seed and writes altered copies of them to disk, so that
 * one picture can be compared with changed versions of itself. A picture comes from the scene
 * painter, directly or through the variant that adds a subject and shifts the view, and then goes
 * to one of two writers. One writer re-encodes it after a single change; the other wraps it as the
 * preview of a small hand-built TIFF-style RAW file, whose directories are laid out byte by byte.
 * The writers report failure by returning false, so callers have to check the result.
 */
#include "lookalike_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cstring>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace lookalike_fixtures {

QImage scene(uint32_t seed, int width, int height)
{
    // All randomness is drawn from this one generator, so the order of the draws is part of the
    // picture: adding or moving one changes every scene made afterwards from the same seed.
    QRandomGenerator random(seed);
    // Noise of a few octaves, blown up smoothly, then shapes on top.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each finer layer is fainter, so the coarse one sets the overall look: with 4, 8, 16 and 32
    // cells the alpha is 255, 127, 63 and 31. The extra row keeps the noise at least one pixel
    // high for very wide pictures.
    for (int cells = 4; cells <= 32; cells *= 2) {
        QImage noise(cells, cells * height / width + 1, QImage::Format_ARGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), 255 * 4 / cells));
        painter.drawImage(QRect(0, 0, width, height), noise);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 200, int(random.bounded(64, 256))));
        // Boxes may start up to an eighth of the picture outside the left or top edge, so some
        // shapes are cut off.
        const QRect box(int(random.bounded(width)) - width / 8, int(random.bounded(height)) - height / 8,
                        int(random.bounded(width / 8, width / 3)), int(random.bounded(height / 8, height / 3)));
        if (i % 2)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    return picture;
}

// The subject is placed in the view before panning, so it appears at subject minus pan: {250, 170}
// with a pan of {8, -5} shows it at (242, 175). The background depends only on seed and size,
// which is what makes two shots show the same view.
QImage shot(uint32_t seed, QPoint subject, QPoint pan, int width, int height)
{
    // The view is painted a twentieth larger on each side, and a pan has to stay within that
    // margin; beyond it the copy would reach past the painted pixels. At a width of 400 that
    // allows 20 pixels sideways.
    const int marginX = width / 20, marginY = height / 20;
    QImage view = scene(seed, width + 2 * marginX, height + 2 * marginY);
    {
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(int(seed * 47 % 360), 220, 240));
        const int radius = width / 8;
        painter.drawEllipse(QPoint(subject.x() + marginX, subject.y() + marginY), radius, radius);
    }
    return view.copy(marginX + pan.x(), marginY + pan.y(), width, height);
}

namespace {

// One entry of a TIFF directory: its tag, type and values, little-endian.
struct TiffEntry {
    uint16_t tag, type;
    uint32_t count;
    QByteArray values;
};

// The count is in values, not bytes: three values of type 3 give a count of 3 and 6 bytes.
TiffEntry numbers(uint16_t tag, uint16_t type, std::initializer_list<uint32_t> values)
{
    QByteArray bytes;
    for (uint32_t v : values)
        for (int i = 0; i < (type == 3 ? 2 : type == 4 ? 4 : 1); ++i)
            bytes.append(char(uint8_t(v >> (8 * i))));
    return {tag, type, uint32_t(values.size()), bytes};
}

TiffEntry text(uint16_t tag, const char* value)
{
    // The terminating zero belongs to the value and its count, so "Test" takes 5 bytes and no
    // longer fits inside its entry.
    const QByteArray bytes(value, qsizetype(strlen(value) + 1));
    return {tag, 2, uint32_t(bytes.size()), bytes};
}

void putLittle(QByteArray* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->append(char(uint8_t(value >> (8 * i))));
}

// The directory at `offset`, the values that do not fit their entry right after it.
QByteArray directory(std::vector<TiffEntry> entries, uint32_t offset)
{
    // TIFF wants the entries of a directory in ascending tag order, so callers may list them in
    // any order.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    QByteArray head, overflow;
    putLittle(&head, uint32_t(entries.size()), 2);
    // Two bytes of entry count, 12 per entry and a 4-byte link come before the overflow. Sixteen
    // entries at offset 8 put it at 206.
    const uint32_t overflowAt = offset + 2 + 12 * uint32_t(entries.size()) + 4;
    for (const TiffEntry& e : entries) {
        putLittle(&head, e.tag, 2);
        putLittle(&head, e.type, 2);
        putLittle(&head, e.count, 4);
        if (e.values.size() <= 4) {
            head.append(e.values.leftJustified(4, '\0'));
        } else {
            putLittle(&head, overflowAt + uint32_t(overflow.size()), 4);
            overflow.append(e.values);
            // Padding keeps the next value on an even offset, as long as the directory starts on
            // one; the entry's count leaves the padding out.
            if (overflow.size() % 2)
                overflow.append('\0');
        }
    }
    // A zero link ends the chain, so the second directory is reached only through tag 330 of the
    // first.
    putLittle(&head, 0, 4);
    return head + overflow;
}

}  // namespace

// The orientation is only recorded in the first directory; the preview's pixels are stored as
// given, so the caller turns them beforehand.
bool writeDng(const QImage& preview, int orientation, const QString& path)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!preview.save(&buffer, "JPEG", 90))
            return false;
    }
    constexpr uint32_t kWidth = 64, kHeight = 48;
    const QByteArray sensor(kWidth * kHeight * 2, '\0');
    // The preview's directory first, as cameras write it, the sensor's in its sub-directory.
    const auto first = [&](uint32_t sub, uint32_t jpegAt) {
        return std::vector<TiffEntry>{
            numbers(254, 4, {1}), numbers(256, 4, {uint32_t(preview.width())}), numbers(257, 4, {uint32_t(preview.height())}),
            numbers(258, 3, {8, 8, 8}), numbers(259, 3, {7}), numbers(262, 3, {6}), text(271, "Sorvane"), text(272, "Test"),
            numbers(273, 4, {jpegAt}), numbers(274, 3, {uint32_t(orientation)}), numbers(277, 3, {3}),
            numbers(278, 4, {uint32_t(preview.height())}), numbers(279, 4, {uint32_t(jpeg.size())}), numbers(330, 4, {sub}),
            numbers(50706, 1, {1, 4, 0, 0}), text(50708, "Sorvane Test")};
    };
    const auto second = [&](uint32_t sensorAt) {
        return std::vector<TiffEntry>{
            numbers(254, 4, {0}), numbers(256, 4, {kWidth}), numbers(257, 4, {kHeight}), numbers(258, 3, {16}),
            numbers(259, 3, {1}), numbers(262, 3, {32803}), numbers(273, 4, {sensorAt}), numbers(277, 3, {1}),
            numbers(278, 4, {kHeight}), numbers(279, 4, {uint32_t(sensor.size())}), numbers(33421, 3, {2, 2}),
            numbers(33422, 1, {0, 1, 1, 2}), numbers(50717, 4, {65535})};
    };
    // The places depend only on the sizes of the directories, which the offsets in them do not change.
    const uint32_t subAt = 8 + uint32_t(directory(first(0, 0), 8).size());
    // With the first directory taking 232 bytes and the second 162, they start at 8 and 240, and
    // the JPEG at 402.
    const uint32_t jpegAt = subAt + uint32_t(directory(second(0), subAt).size());
    const uint32_t sensorAt = jpegAt + uint32_t(jpeg.size());
    // The explicit length keeps the zero byte, at which the literal would otherwise end.
    QByteArray file("II*\0", 4);
    putLittle(&file, 8, 4);
    // The parts have to be joined in the order in which their offsets were added up.
    file += directory(first(subAt, jpegAt), 8) + directory(second(sensorAt), subAt) + jpeg + sensor;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

namespace {

bool setOrientation(const QString& path, int orientation)
{
    try {
        auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // Reading first keeps the metadata already in the file when it is written back.
        file->readMetadata();
        file->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        file->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The format is always named, since a path may have no suffix from which Qt could tell it.
bool writeCopy(const QImage& picture, Copy copy, const QString& path)
{
    switch (copy) {
    case Copy::resized50:
        return picture.scaled(picture.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path, "JPEG", 90);
    case Copy::quality60: return picture.save(path, "JPEG", 60);
    case Copy::png: return picture.save(path, "PNG");
    case Copy::webp: return picture.save(path, "WEBP", 80);
    case Copy::rotated90: return picture.transformed(QTransform().rotate(90)).save(path, "JPEG", 90);
    case Copy::mirrored: return picture.mirrored(true, false).save(path, "PNG");
    case Copy::cropped3: {
        // Each side loses 1.5 percent, rounded down: 400 × 300 loses 6 and 4 pixels per side and
        // becomes 392 × 292.
        const int dx = picture.width() * 3 / 200, dy = picture.height() * 3 / 200;
        return picture.copy(picture.rect().adjusted(dx, dy, -dx, -dy)).save(path, "JPEG", 90);
    }
    case Copy::tinted: {
        // The fixed 32-bit format is what allows a row to be read as QRgb values below.
        QImage tinted = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < tinted.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            // Clamping matters because qRgb keeps only the low 8 bits: a red of 240 plus 30 would
            // wrap to 14 instead of staying at 255.
            for (int x = 0; x < tinted.width(); ++x)
                row[x] = qRgb(std::min(255, qRed(row[x]) + 30), qGreen(row[x]), std::max(0, qBlue(row[x]) - 20));
        }
        return tinted.save(path, "JPEG", 85);
    }
    // The file has to be saved first, because the orientation is then written into it.
    case Copy::exifTurned:
        // Orientation 6: the stored pixels are shown turned a quarter right.
        return picture.transformed(QTransform().rotate(-90)).save(path, "JPEG", 90) && setOrientation(path, 6);
    }
    return false;
}

}  // namespace lookalike_fixtures
