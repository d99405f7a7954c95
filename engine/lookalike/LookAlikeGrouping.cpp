#include "engine/lookalike/LookAlikeGrouping.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <numeric>

namespace lookalike {
namespace {

constexpr int kBandRadius = 2;  // bits a band may differ by and still be looked up

struct Band {
    int shift = 0;
    int width = 0;
    uint32_t of(uint64_t hash) const { return uint32_t((hash >> shift) & ((uint64_t(1) << width) - 1)); }
};

std::vector<Band> bandsFor(int radius)
{
    // With m bands, a distance of at most `radius` leaves one band within radius / m bits.
    const int count = std::max(1, (radius + kBandRadius + 1) / (kBandRadius + 1));
    std::vector<Band> bands;
    int shift = 0;
    for (int i = 0; i < count; ++i) {
        const int width = (64 - shift) / (count - i);
        bands.push_back({shift, width});
        shift += width;
    }
    return bands;
}

// The pictures of each band's value, as a compact index: value to a run of places.
class BandIndex {
public:
    BandIndex(const std::vector<DihedralHashes>& hashes, Band band) : band_(band)
    {
        absl::flat_hash_map<uint32_t, uint32_t> counts;
        for (const DihedralHashes& h : hashes)
            ++counts[band.of(h[0])];
        uint32_t start = 0;
        for (auto& [value, count] : counts) {
            runs_[value] = {start, 0};
            start += count;
        }
        places_.resize(hashes.size());
        for (uint32_t i = 0; i < hashes.size(); ++i) {
            auto& run = runs_[band.of(hashes[i][0])];
            places_[run.first + run.second++] = i;
        }
    }

    template <typename Visit> void visitNear(uint64_t hash, Visit&& visit) const
    {
        const uint32_t value = band_.of(hash);
        visitValue(value, visit);
        for (int a = 0; a < band_.width; ++a) {
            const uint32_t one = value ^ (uint32_t(1) << a);
            visitValue(one, visit);
            for (int b = a + 1; b < band_.width; ++b)
                visitValue(one ^ (uint32_t(1) << b), visit);
        }
    }

private:
    template <typename Visit> void visitValue(uint32_t value, Visit& visit) const
    {
        const auto found = runs_.find(value);
        if (found == runs_.end())
            return;
        for (uint32_t k = 0; k < found->second.second; ++k)
            visit(places_[found->second.first + k]);
    }

    Band band_;
    absl::flat_hash_map<uint32_t, std::pair<uint32_t, uint32_t>> runs_;  // value: first place, count
    std::vector<uint32_t> places_;
};

class DisjointSets {
public:
    explicit DisjointSets(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    uint32_t find(uint32_t x)
    {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void join(uint32_t a, uint32_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<uint32_t> parent_;
};

}  // namespace

int dihedralDistance(const DihedralHashes& a, const DihedralHashes& b)
{
    int least = 64;
    for (uint64_t turned : a)
        least = std::min(least, hammingDistance(turned, b[0]));
    return least;
}

std::vector<std::vector<uint32_t>> groupLookAlikes(const std::vector<DihedralHashes>& hashes, Tolerance tolerance)
{
    const int radius = hashRadius(tolerance);
    std::vector<BandIndex> indexes;
    for (const Band& band : bandsFor(radius))
        indexes.emplace_back(hashes, band);
    DisjointSets sets(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i) {
        for (uint64_t turned : hashes[i]) {
            for (const BandIndex& index : indexes) {
                index.visitNear(turned, [&](uint32_t j) {
                    if (j > i && hammingDistance(turned, hashes[j][0]) <= radius)
                        sets.join(i, j);
                });
            }
        }
    }
    std::vector<std::vector<uint32_t>> byRoot(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i)
        byRoot[sets.find(i)].push_back(i);
    std::vector<std::vector<uint32_t>> groups;
    for (auto& members : byRoot)
        if (members.size() > 1)
            groups.push_back(std::move(members));
    // Each root is its group's least place, so the groups come in the order of their first place.
    return groups;
}

}  // namespace lookalike
