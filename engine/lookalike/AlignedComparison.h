#pragma once
#include "engine/lookalike/PerceptualHash.h"

#include <array>
#include <cstdint>

// A check of two pictures the hashes put together, side by side: each one's small grey thumbnail, the
// first turned as its hash was, is laid on the other, moved and scaled a little for a crop, with its
// brightness and contrast matched. Copies then differ by a little everywhere; another shot of the same
// view differs much where its subject moved, which hashes of the whole picture can hardly tell from a crop.
namespace lookalike {

inline constexpr int kThumbnailSide = 16;
using Thumbnail = std::array<uint8_t, kThumbnailSide * kThumbnailSide>;  // row by row, from the top left

// From the luminance the hashes are made of.
Thumbnail thumbnailOf(const Luminance& luminance);

// The thumbnail turned or mirrored as the hash of the same place in DihedralHashes.
Thumbnail turnedThumbnail(const Thumbnail& thumbnail, int turn);

// How far the two differ where they differ most, once aligned as well as crops of up to `cropPercent` of a
// side allow: the mean difference over the worst small window, in standard deviations of brightness. The
// search stops at the first alignment whose misfit is at most `enough`.
float misfit(const Thumbnail& a, const Thumbnail& b, int cropPercent, float enough = 0);

}  // namespace lookalike
