#pragma once
#include <array>
#include <cstdint>

// A picture's perceptual hash: the low frequencies of its luminance, shrunk to a square of
// kHashSide × kHashSide, each above or below their median. Resizing, recompression, a change of
// format and a colour shift leave most bits as they are; a small crop moves a few. The eight turns and
// mirrors of the square only move or negate frequencies, so the hashes the turned and mirrored picture
// would give come from the same frequencies.
namespace lookalike {

inline constexpr int kHashSide = 32;
using Luminance = std::array<float, kHashSide * kHashSide>;  // row by row, from the top left

// The hashes of the picture as it is (first), then turned by 90°, 180°, 270°, and the same four mirrored.
using DihedralHashes = std::array<uint64_t, 8>;

DihedralHashes dihedralHashes(const Luminance& luminance);

inline int hammingDistance(uint64_t a, uint64_t b) { return __builtin_popcountll(a ^ b); }

}  // namespace lookalike
