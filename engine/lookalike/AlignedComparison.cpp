#include "engine/lookalike/AlignedComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lookalike {
namespace {

constexpr int kSide = kThumbnailSide;
constexpr int kWindow = 4;     // cells along a side of the windows whose difference is weighed
constexpr int kWindowStep = 2;

// Where one side of the smaller view lies on the larger: u' = scale * u + offset, in fractions of a side.
struct Placement {
    float scale = 1, offset = 0;
};

// The placements of a side cropped by up to `cropPercent`: kept whole, or cropped by each step from
// either end or both equally.
std::vector<Placement> placementsFor(int cropPercent)
{
    std::vector<Placement> placements{{1, 0}};
    for (int step = 1; 2.5f * float(step) <= float(cropPercent) + 0.01f; ++step) {
        const float scale = 1 - 0.025f * float(step);
        placements.push_back({scale, (1 - scale) / 2});
        placements.push_back({scale, 0});
        placements.push_back({scale, 1 - scale});
    }
    return placements;
}

// Where each cell's centre of the smaller view falls on the larger, as a cell and a weight of the next.
struct Taps {
    std::array<int, kSide> cell{};
    std::array<float, kSide> weight{};
};

Taps tapsOf(Placement p)
{
    Taps taps;
    for (int i = 0; i < kSide; ++i) {
        const float at = std::clamp((p.scale * (float(i) + 0.5f) / kSide + p.offset) * kSide - 0.5f, 0.0f, float(kSide - 1));
        const int cell = std::min(int(at), kSide - 2);
        taps.cell[size_t(i)] = cell;
        taps.weight[size_t(i)] = at - float(cell);
    }
    return taps;
}

using Cells = std::array<float, kSide * kSide>;

// Mean 0 and deviation 1, so that a change of light or contrast counts for nothing.
void standardise(Cells& cells)
{
    double sum = 0, squares = 0;
    for (float c : cells) {
        sum += c;
        squares += double(c) * c;
    }
    const double mean = sum / double(cells.size());
    const double deviation = std::sqrt(std::max(0.0, squares / double(cells.size()) - mean * mean));
    // A flat picture has no contrast to match: its differences count in levels of 8 steps of brightness.
    const float scale = float(1.0 / std::max(deviation, 8.0));
    for (float& c : cells)
        c = float(c - mean) * scale;
}

float worstWindow(const Cells& small, const Cells& large)
{
    // The differences are smoothed before they are weighed: where the two are a little out of line they
    // differ one way on one side of an edge and the other way on the other, while a thing that moved
    // differs the same way all over it.
    Cells signedDifference;
    for (size_t i = 0; i < signedDifference.size(); ++i)
        signedDifference[i] = small[i] - large[i];
    Cells difference;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float sum = 0;
            int count = 0;
            for (int dy = std::max(0, y - 1); dy <= std::min(kSide - 1, y + 1); ++dy)
                for (int dx = std::max(0, x - 1); dx <= std::min(kSide - 1, x + 1); ++dx) {
                    sum += signedDifference[size_t(dy * kSide + dx)];
                    ++count;
                }
            difference[size_t(y * kSide + x)] = std::fabs(sum / float(count));
        }
    float worst = 0;
    for (int y = 0; y + kWindow <= kSide; y += kWindowStep)
        for (int x = 0; x + kWindow <= kSide; x += kWindowStep) {
            float sum = 0;
            for (int dy = 0; dy < kWindow; ++dy)
                for (int dx = 0; dx < kWindow; ++dx)
                    sum += difference[size_t((y + dy) * kSide + x + dx)];
            worst = std::max(worst, sum);
        }
    return worst / float(kWindow * kWindow);
}

// The misfit of `small` as a part of `large` placed by the two axes' taps.
float misfitPlaced(const Cells& small, const Thumbnail& large, const Taps& across, const Taps& down)
{
    Cells sampled;
    for (int y = 0; y < kSide; ++y) {
        const int row = down.cell[size_t(y)];
        const float wy = down.weight[size_t(y)];
        const uint8_t* top = large.data() + row * kSide;
        const uint8_t* bottom = top + kSide;
        for (int x = 0; x < kSide; ++x) {
            const int col = across.cell[size_t(x)];
            const float wx = across.weight[size_t(x)];
            const float upper = float(top[col]) + wx * float(top[col + 1] - top[col]);
            const float lower = float(bottom[col]) + wx * float(bottom[col + 1] - bottom[col]);
            sampled[size_t(y * kSide + x)] = upper + wy * (lower - upper);
        }
    }
    standardise(sampled);
    return worstWindow(small, sampled);
}

Cells standardised(const Thumbnail& thumbnail)
{
    Cells cells;
    std::copy(thumbnail.begin(), thumbnail.end(), cells.begin());
    standardise(cells);
    return cells;
}

// The two thumbnails, each standardised, and each way round: way 0 lays b (the smaller view) on a, way 1
// a on b.
struct Pair {
    Pair(const Thumbnail& a, const Thumbnail& b) : a(a), b(b), wholeA(standardised(a)), wholeB(standardised(b)) {}
    const Cells& small(int way) const { return way == 0 ? wholeB : wholeA; }
    const Thumbnail& large(int way) const { return way == 0 ? a : b; }
    const Thumbnail& a;
    const Thumbnail& b;
    Cells wholeA, wholeB;
};

struct Fit {
    float misfit = std::numeric_limits<float>::max();
    int way = 0;
    Placement across, down;
};

// The best of a coarse grid of crops, each way round; the first at most `enough` if one is.
Fit coarseFit(const Pair& pair, int cropPercent, float enough)
{
    const std::vector<Placement> placements = placementsFor(cropPercent);
    std::vector<Taps> taps;
    for (const Placement& p : placements)
        taps.push_back(tapsOf(p));
    Fit best;
    for (int way = 0; way < 2; ++way)
        for (size_t across = 0; across < taps.size(); ++across)
            for (size_t down = 0; down < taps.size(); ++down) {
                if (way == 1 && across == 0 && down == 0)
                    continue;  // the whole of each on the whole of the other: tried already
                const float m = misfitPlaced(pair.small(way), pair.large(way), taps[across], taps[down]);
                if (m < best.misfit)
                    best = {m, way, placements[across], placements[down]};
                if (best.misfit <= enough)
                    return best;
            }
    return best;
}

// Moves the fit's scale and offset by ever finer steps, one side at a time, while that lowers its misfit.
void refine(const Pair& pair, int cropPercent, float enough, Fit* best)
{
    const float largest = float(cropPercent) / 100;
    const auto moved = [&](Placement p, float scaleStep, float offsetStep) {
        p.scale = std::clamp(p.scale + scaleStep, 1 - largest, 1.0f);
        p.offset = std::clamp(p.offset + offsetStep, 0.0f, 1 - p.scale);
        return p;
    };
    for (const float step : {0.01f, 0.005f, 0.0025f})
        for (int side = 0; side < 2; ++side) {
            const Fit start = *best;
            for (int ds = -1; ds <= 1; ++ds)
                for (int dofs = -1; dofs <= 1; ++dofs) {
                    if (!ds && !dofs)
                        continue;
                    Fit tried = start;
                    Placement& placement = side == 0 ? tried.across : tried.down;
                    placement = moved(placement, float(ds) * step, float(dofs) * step);
                    tried.misfit = misfitPlaced(pair.small(tried.way), pair.large(tried.way), tapsOf(tried.across), tapsOf(tried.down));
                    if (tried.misfit < best->misfit)
                        *best = tried;
                    if (best->misfit <= enough)
                        return;
                }
        }
}

}  // namespace

Thumbnail thumbnailOf(const Luminance& luminance)
{
    constexpr int kCell = kHashSide / kSide;
    Thumbnail thumbnail{};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float sum = 0;
            for (int dy = 0; dy < kCell; ++dy)
                for (int dx = 0; dx < kCell; ++dx)
                    sum += luminance[size_t((y * kCell + dy) * kHashSide + x * kCell + dx)];
            thumbnail[size_t(y * kSide + x)] = uint8_t(std::clamp(std::lround(sum / (kCell * kCell)), 0L, 255L));
        }
    return thumbnail;
}

Thumbnail turnedThumbnail(const Thumbnail& thumbnail, int turn)
{
    // The same steps as the hashes': transpose, then mirror left to right, then top to bottom.
    struct Step { bool transpose, mirrorX, mirrorY; };
    static constexpr Step steps[8] = {
        {false, false, false}, {true, true, false}, {false, true, true}, {true, false, true},
        {false, true, false},  {true, false, false}, {false, false, true}, {true, true, true},
    };
    const Step step = steps[turn & 7];
    Thumbnail turned{};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int sy = step.mirrorY ? kSide - 1 - y : y;
            const int sx = step.mirrorX ? kSide - 1 - x : x;
            turned[size_t(y * kSide + x)] = step.transpose ? thumbnail[size_t(sx * kSide + sy)] : thumbnail[size_t(sy * kSide + sx)];
        }
    return turned;
}

float misfit(const Thumbnail& a, const Thumbnail& b, int cropPercent, float enough)
{
    const Pair pair(a, b);
    Fit best = coarseFit(pair, cropPercent, enough);
    if (best.misfit > enough && cropPercent > 0)
        refine(pair, cropPercent, enough, &best);
    return best.misfit;
}

}  // namespace lookalike
