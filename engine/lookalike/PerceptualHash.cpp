#include "engine/lookalike/PerceptualHash.h"

#include <algorithm>
#include <cmath>

namespace lookalike {
namespace {

constexpr int kKept = 16;  // frequencies kept along each side
constexpr int kCoarse = 8;  // of which the coarse hash reads these

// The first kKept rows of the DCT-II matrix of size kHashSide.
const std::array<std::array<float, kHashSide>, kKept>& dctRows()
{
    static const auto rows = [] {
        std::array<std::array<float, kHashSide>, kKept> m{};
        for (int u = 0; u < kKept; ++u)
            for (int x = 0; x < kHashSide; ++x)
                m[u][x] = float(std::cos(M_PI * (2 * x + 1) * u / (2.0 * kHashSide)));
        return m;
    }();
    return rows;
}

using Frequencies = std::array<std::array<float, kKept>, kKept>;  // [vertical][horizontal]

Frequencies lowFrequencies(const Luminance& image)
{
    const auto& c = dctRows();
    // Rows first: each image row to its kKept horizontal frequencies.
    std::array<std::array<float, kKept>, kHashSide> byRow{};
    for (int y = 0; y < kHashSide; ++y)
        for (int u = 0; u < kKept; ++u) {
            float sum = 0;
            for (int x = 0; x < kHashSide; ++x)
                sum += c[u][x] * image[size_t(y * kHashSide + x)];
            byRow[y][u] = sum;
        }
    Frequencies f{};
    for (int v = 0; v < kKept; ++v)
        for (int u = 0; u < kKept; ++u) {
            float sum = 0;
            for (int y = 0; y < kHashSide; ++y)
                sum += c[v][y] * byRow[y][u];
            f[v][u] = sum;
        }
    return f;
}

// Bits of every frequency of the side × side corner but the average, above the median of those
// frequencies or not, into words.
template <int side, size_t words>
std::array<uint64_t, words> hashOf(const Frequencies& f)
{
    std::array<float, side * side - 1> values{};
    size_t n = 0;
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u)
            if (u || v)
                values[n++] = f[v][u];
    std::array<float, side * side - 1> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const float median = sorted[sorted.size() / 2];
    std::array<uint64_t, words> hash{};
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] > median)
            hash[i / 64] |= uint64_t(1) << (i % 64);
    return hash;
}

// The frequencies of the picture mirrored left to right (a horizontal frequency u changes sign when odd),
// turned upside down (the same for a vertical one) or transposed (the two swap).
Frequencies transformed(const Frequencies& f, bool transpose, bool mirrorX, bool mirrorY)
{
    Frequencies t{};
    for (int v = 0; v < kKept; ++v)
        for (int u = 0; u < kKept; ++u) {
            float value = transpose ? f[u][v] : f[v][u];
            if ((mirrorX && (u & 1)) != (mirrorY && (v & 1)))
                value = -value;
            t[v][u] = value;
        }
    return t;
}

}  // namespace

PictureHashes pictureHashes(const Luminance& luminance)
{
    const Frequencies f = lowFrequencies(luminance);
    // Turning by 90° clockwise is a transpose then a left-right mirror; the mirrored ones mirror that.
    struct Step { bool transpose, mirrorX, mirrorY; };
    static constexpr Step steps[8] = {
        {false, false, false}, {true, true, false}, {false, true, true}, {true, false, true},
        {false, true, false},  {true, false, false}, {false, false, true}, {true, true, true},
    };
    PictureHashes hashes;
    for (size_t i = 0; i < 8; ++i) {
        const Frequencies turned = transformed(f, steps[i].transpose, steps[i].mirrorX, steps[i].mirrorY);
        hashes.coarse[i] = hashOf<kCoarse, 1>(turned)[0];
        hashes.fine[i] = hashOf<kKept, 4>(turned);
    }
    return hashes;
}

}  // namespace lookalike
