// Drives the image properties reader (EXIF, TIFF and GPS through the metadata library, then the
// header-only pixel size) with arbitrary file bytes held in memory.
#include "engine/readers/QVExifImage.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVExifImage& reader = QVExifImage::sharedControl();
    // Each camera option takes its own road through the make and model texts.
    const int32_t option = size > 0 ? int32_t(data[size - 1] % 4) : 0;
    std::unique_ptr<ExifInfo>(reader.exifInfoWithData(data, size, option));
    return 0;
}
