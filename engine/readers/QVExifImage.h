#pragma once
#include "engine/records/SearchItemInfo.h"
#include "platform/fileref.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class QIODevice;
class QSize;

// Reads what the photo criteria and the result windows need from an image file: the date the photo
// was taken, its pixel size and orientation, the GPS position and the camera. Every answer is a new
// record owned by the caller, or null when the image has none of those properties. Keeps no state
// between calls, so one instance serves every thread.
class QVExifImage {
public:
    // What the camera text is made of (the options of exifInfoWithFSRef); any other value: no camera text.
    enum CameraOption : int32_t { kCameraMakeAndModel = 0, kCameraModel = 1, kCameraMake = 2 };

    static QVExifImage& sharedControl();

    // The pixel size an image file's header gives, for images whose metadata lacks one; an invalid size
    // when the header cannot be read. The reader needs the Gui module: a program with windows sets it
    // (engine/ui's installImageHeaderSizeReader) before searching; without one only the metadata counts.
    using HeaderSizeReader = QSize (*)(QIODevice& device);
    static void setHeaderSizeReader(HeaderSizeReader reader);

    ExifInfo* exifInfoWithFSRef(const pl::FSRef& ref, int32_t options) const;
    // The same from a file held in memory; data must stay valid during the call.
    ExifInfo* exifInfoWithData(const uint8_t* data, size_t size, int32_t options) const;

    // A record with every number 0 and every text empty; null when there is no memory.
    static ExifInfo* initializeInfoStruct();
    // Frees the record and clears the pointer when it holds nothing a criterion could use.
    static void checkInformationsValidity(ExifInfo** info);

    // The largest in-memory image handed to the metadata library.
    static constexpr size_t kMaxDataSize = 64 * 1024 * 1024;

    QVExifImage(const QVExifImage&) = delete;
    QVExifImage& operator=(const QVExifImage&) = delete;

private:
    QVExifImage();
};
