#include "engine/lookalike/LookAlikeGrouping.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <tuple>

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

// A leader within the hashes' reach of a picture, with how near and in which turn of the picture.
struct Candidate {
    int distance = 0;
    int fineDistance = 0;
    uint32_t leader = 0;
    uint8_t turn = 0;
    bool operator<(const Candidate& o) const
    {
        return std::tie(leader, distance, fineDistance, turn) < std::tie(o.leader, o.distance, o.fineDistance, o.turn);
    }
};

bool alignedMatch(const Thumbnail& picture, uint8_t turn, const Thumbnail& leader, Tolerance tolerance)
{
    const float limit = misfitLimit(tolerance);
    return misfit(turnedThumbnail(picture, turn), leader, cropPercent(tolerance), limit) <= limit;
}

}  // namespace

std::vector<std::vector<uint32_t>> groupLookAlikes(const std::vector<DihedralHashes>& hashes, Tolerance tolerance,
                                                   const std::vector<DihedralFineHashes>* fine,
                                                   const std::vector<Thumbnail>* thumbnails)
{
    const int radius = hashRadius(tolerance);
    const int fineLimit = fineRadius(tolerance);
    std::vector<BandIndex> indexes;
    for (const Band& band : bandsFor(radius))
        indexes.emplace_back(hashes, band);
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> leaderOf(hashes.size(), kNone);
    std::vector<Candidate> candidates;
    for (uint32_t i = 0; i < hashes.size(); ++i) {
        candidates.clear();
        for (size_t turn = 0; turn < 8; ++turn) {
            const uint64_t turned = hashes[i][turn];
            for (const BandIndex& index : indexes) {
                index.visitNear(turned, [&](uint32_t j) {
                    if (j >= i || leaderOf[j] != j)
                        return;
                    const int distance = hammingDistance(turned, hashes[j][0]);
                    if (distance > radius)
                        return;
                    const int fineDistance = fine ? hammingDistance((*fine)[i][turn], (*fine)[j][0]) : 0;
                    if (fineDistance > fineLimit)
                        return;
                    candidates.push_back({distance, fineDistance, j, uint8_t(turn)});
                });
            }
        }
        // A leader met in several bands is tried once in each turn that met it (a picture that is nearly
        // symmetric meets it in more than one); the nearest first.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [](const Candidate& a, const Candidate& b) { return a.leader == b.leader && a.turn == b.turn; }),
                         candidates.end());
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return std::tie(a.distance, a.fineDistance, a.leader) < std::tie(b.distance, b.fineDistance, b.leader);
        });
        uint32_t best = kNone;
        for (const Candidate& k : candidates) {
            if (!thumbnails || alignedMatch((*thumbnails)[i], k.turn, (*thumbnails)[k.leader], tolerance)) {
                best = k.leader;
                break;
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
