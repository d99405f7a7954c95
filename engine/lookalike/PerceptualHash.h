#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// A picture's perceptual hash: the low frequencies of its luminance, shrunk to a square of
// kHashSide × kHashSide, each above or below their median. Resizing, recompression, a change of
// format and a colour shift leave most bits as they are; a small crop moves a few. The eight turns and
// mirrors of the square only move or negate frequencies, so the hashes the turned and mirrored picture
// would give come from the same frequencies.
namespace lookalike {

inline constexpr int kHashSide = 32;
using Luminance = std::array<float, kHashSide * kHashSide>;  // row by row, from the top left

// The hashes of the picture as it is (first), then turned by 90°, 180°, 270°, and the same four mirrored:
// of the lowest 8 × 8 frequencies (to find candidates) and of the lowest 16 × 16 (to tell them apart).
using DihedralHashes = std::array<uint64_t, 8>;
using FineHash = std::array<uint64_t, 4>;
using DihedralFineHashes = std::array<FineHash, 8>;

struct PictureHashes {
    DihedralHashes coarse{};
    DihedralFineHashes fine{};
};

PictureHashes pictureHashes(const Luminance& luminance);
inline DihedralHashes dihedralHashes(const Luminance& luminance) { return pictureHashes(luminance).coarse; }

inline int hammingDistance(uint64_t a, uint64_t b) { return __builtin_popcountll(a ^ b); }
inline int hammingDistance(const FineHash& a, const FineHash& b)
{
    int bits = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        bits += __builtin_popcountll(a[i] ^ b[i]);
    return bits;
}

}  // namespace lookalike
