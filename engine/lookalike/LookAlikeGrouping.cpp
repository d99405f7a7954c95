#include "engine/lookalike/LookAlikeGrouping.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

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


}  // namespace

std::vector<std::vector<uint32_t>> groupLookAlikes(const std::vector<DihedralHashes>& hashes, Tolerance tolerance,
                                                   const std::vector<DihedralFineHashes>* fine)
{
    const int radius = hashRadius(tolerance);
    const int fineLimit = fineRadius(tolerance);
    std::vector<BandIndex> indexes;
    for (const Band& band : bandsFor(radius))
        indexes.emplace_back(hashes, band);
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> leaderOf(hashes.size(), kNone);
    for (uint32_t i = 0; i < hashes.size(); ++i) {
        uint32_t best = kNone;
        int bestDistance = radius + 1;
        for (size_t turn = 0; turn < 8; ++turn) {
            const uint64_t turned = hashes[i][turn];
            for (const BandIndex& index : indexes) {
                index.visitNear(turned, [&](uint32_t j) {
                    if (j >= i || leaderOf[j] != j)
                        return;
                    const int distance = hammingDistance(turned, hashes[j][0]);
                    if (distance > radius || (distance == bestDistance && j > best) || distance > bestDistance)
                        return;
                    if (fine && hammingDistance((*fine)[i][turn], (*fine)[j][0]) > fineLimit)
                        return;
                    best = j;
                    bestDistance = distance;
                });
            }
        }
        leaderOf[i] = best == kNone ? i : best;
    }
    std::vector<std::vector<uint32_t>> byLeader(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i)
        byLeader[leaderOf[i]].push_back(i);
    std::vector<std::vector<uint32_t>> groups;
    for (auto& members : byLeader)
        if (members.size() > 1)
            groups.push_back(std::move(members));
    // Each leader is its group's least place, so the groups come in the order of their first place.
    return groups;
}

}  // namespace lookalike
