#include "lookalike_fixtures.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace lookalike_fixtures {

QImage scene(uint32_t seed, int width, int height)
{
    QRandomGenerator random(seed);
    // Noise of a few octaves, blown up smoothly, then shapes on top.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
        const QRect box(int(random.bounded(width)) - width / 8, int(random.bounded(height)) - height / 8,
                        int(random.bounded(width / 8, width / 3)), int(random.bounded(height / 8, height / 3)));
        if (i % 2)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    return picture;
}

QImage shot(uint32_t seed, QPoint subject, QPoint pan, int width, int height)
{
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

bool setOrientation(const QString& path, int orientation)
{
    try {
        auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        file->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        file->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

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
        const int dx = picture.width() * 3 / 200, dy = picture.height() * 3 / 200;
        return picture.copy(picture.rect().adjusted(dx, dy, -dx, -dy)).save(path, "JPEG", 90);
    }
    case Copy::tinted: {
        QImage tinted = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < tinted.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            for (int x = 0; x < tinted.width(); ++x)
                row[x] = qRgb(std::min(255, qRed(row[x]) + 30), qGreen(row[x]), std::max(0, qBlue(row[x]) - 20));
        }
        return tinted.save(path, "JPEG", 85);
    }
    case Copy::exifTurned:
        // Orientation 6: the stored pixels are shown turned a quarter right.
        return picture.transformed(QTransform().rotate(-90)).save(path, "JPEG", 90) && setOrientation(path, 6);
    }
    return false;
}

}  // namespace lookalike_fixtures
