#pragma once
// Camera RAW files through libraw: the preview the camera embedded (a JPEG, or a bitmap), shown as the
// camera held it, at the size of the picture the sensor recorded. Decoding the sensor's data itself would
// cost seconds a picture for no better fingerprint. Only the hashing child includes it (the engine's
// library does not link libraw).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QTransform>

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

namespace raw_picture {
namespace detail {

struct Close {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
struct ClearImage {
    void operator()(libraw_processed_image_t* image) const { libraw_dcraw_clear_mem(image); }
};

inline QTransform turnOf(int flip)
{
    switch (flip) {
    case 3: return QTransform().rotate(180);
    case 5: return QTransform().rotate(-90);
    case 6: return QTransform().rotate(90);
    default: return {};
    }
}

}  // namespace detail

// Whether a file of this name is a camera's RAW file (by its extension, as most of them are TIFF files
// that Qt's TIFF reader would read otherwise, as their small first picture).
inline bool isRawName(const QByteArray& path)
{
    static const char* const kExtensions[] = {".crw", ".cr2", ".cr3", ".nef", ".nrw", ".raf", ".orf", ".mrw", ".srf", ".sr2",
                                              ".arw", ".dcr", ".kdc", ".dng", ".rw2", ".pef", ".srw", ".erf", ".3fr", ".x3f"};
    const QByteArray lower = path.toLower();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return lower.endsWith(e); });
}

struct Picture {
    bool opened = false;  // libraw knows the file
    QSize shownSize;      // of the sensor's picture, turned as shown
    QImage preview;       // null when there is none or it cannot be decoded
};

// The file's preview, decoded to fit `side` × `side`.
inline Picture read(const QByteArray& file, int side)
{
    Picture picture;
    const std::unique_ptr<libraw_data_t, detail::Close> raw(libraw_init(0));
    if (!raw || libraw_open_buffer(raw.get(), const_cast<char*>(file.constData()), size_t(file.size())) != LIBRAW_SUCCESS)
        return picture;
    picture.opened = true;
    const int flip = raw->sizes.flip;
    const QSize stored(raw->sizes.width, raw->sizes.height);
    picture.shownSize = (flip == 5 || flip == 6) ? stored.transposed() : stored;
    int error = 0;
    if (libraw_unpack_thumb(raw.get()) != LIBRAW_SUCCESS)
        return picture;
    const std::unique_ptr<libraw_processed_image_t, detail::ClearImage> thumb(libraw_dcraw_make_mem_thumb(raw.get(), &error));
    if (!thumb)
        return picture;
    QImage decoded;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char*>(thumb->data), qsizetype(thumb->data_size));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        decoded = reader.read();
    } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->colors == 3 && thumb->bits == 8) {
        decoded = QImage(thumb->data, thumb->width, thumb->height, thumb->width * 3, QImage::Format_RGB888).copy();
    }
    if (decoded.isNull())
        return picture;
    if (std::max(decoded.width(), decoded.height()) > side)
        decoded = decoded.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.preview = decoded.transformed(detail::turnOf(flip));
    return picture;
}

}  // namespace raw_picture
