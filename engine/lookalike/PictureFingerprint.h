#pragma once
#include "engine/lookalike/AlignedComparison.h"
#include "engine/lookalike/PerceptualHash.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

namespace lookalike {

// What became of one picture.
enum class Outcome : uint8_t {
    fingerprinted = 0,
    unreadable,  // not a picture any installed reader knows, or it could not be opened
    damaged,     // its reader failed or its decoder died on it
    tooLarge,    // more pixels or bytes than a picture is decoded for
    tooSlow,     // its decoder took longer than a picture is given
};

struct PictureFingerprint {
    Outcome outcome = Outcome::unreadable;
    QSize pixelSize;    // as shown, once its EXIF orientation is applied
    QByteArray format;  // the reader's name: "jpeg", "png", "webp"...
    DihedralHashes hashes{};
    DihedralFineHashes fine{};
    Thumbnail thumbnail{};
};

// The bounds a picture is decoded under.
inline constexpr qint64 kMaxPictureBytes = 512LL * 1024 * 1024;
inline constexpr qint64 kMaxPicturePixels = 256LL * 1024 * 1024;
inline constexpr int kAllocationLimitMb = 1024;
inline constexpr int kDecodedSide = 256;  // pictures are decoded to fit this square, where the reader can
inline constexpr int kWaitMsPerPicture = 10000;

// The hashing child's messages: a request is a path's length then its bytes; an answer a fixed record.
namespace protocol {
QByteArray request(const QByteArray& path);
// Takes one whole request off the front of `buffer`; false while it is not all there.
bool takeRequest(QByteArray* buffer, QByteArray* path);
QByteArray answer(const PictureFingerprint& fingerprint);
inline constexpr int kAnswerBytes = 1 + 4 + 4 + 8 + 8 * 8 + 8 * 4 * 8 + kThumbnailSide * kThumbnailSide;
PictureFingerprint readAnswer(const char* bytes);
}  // namespace protocol

}  // namespace lookalike
