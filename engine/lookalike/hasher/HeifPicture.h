#pragma once
// HEIF and HEIC pictures, which no Qt image plugin of the system reads, through libheif: the primary
// picture, turned and mirrored as the file says. Only the hashing child includes it (the engine's
// library does not link libheif).
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <libheif/heif.h>

#include <memory>

namespace heif_picture {
namespace detail {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};

// The file's context and its primary picture; both null when it cannot be read. The context reads the
// bytes in place: they outlive it.
struct Primary {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<const heif_image_handle, HandleRelease> handle;
};

inline Primary primaryOf(const QByteArray& file)
{
    Primary primary;
    primary.context.reset(heif_context_alloc());
    if (!primary.context)
        return primary;
    if (heif_context_read_from_memory_without_copy(primary.context.get(), file.constData(), size_t(file.size()), nullptr).code
        != heif_error_Ok)
        return primary;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(primary.context.get(), &handle).code == heif_error_Ok)
        primary.handle.reset(handle);
    return primary;
}

}  // namespace detail

// Whether the leading bytes are those of a HEIF file libheif decodes.
inline bool looksLikeHeif(const QByteArray& leadingBytes)
{
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(leadingBytes.constData()), int(leadingBytes.size()))
           == heif_filetype_yes_supported;
}

// The picture's size as shown, from its header; invalid when it cannot be read.
inline QSize shownSize(const QByteArray& file)
{
    const detail::Primary primary = detail::primaryOf(file);
    if (!primary.handle)
        return {};
    return QSize(heif_image_handle_get_width(primary.handle.get()), heif_image_handle_get_height(primary.handle.get()));
}

// The whole picture; null when it cannot be decoded.
inline QImage decoded(const QByteArray& file)
{
    const detail::Primary primary = detail::primaryOf(file);
    if (!primary.handle)
        return {};
    heif_image* decodedImage = nullptr;
    if (heif_decode_image(primary.handle.get(), &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return {};
    const std::unique_ptr<const heif_image, detail::ImageRelease> image(decodedImage);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    return QImage(pixels, width, height, stride, QImage::Format_RGB888).copy();
}

}  // namespace heif_picture
