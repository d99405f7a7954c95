#include "engine/lookalike/LookAlikeGrouping.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <random>

using namespace lookalike;

namespace {

// The least distance between a's hashes and b as it is.
int dihedralDistance(const DihedralHashes& a, const DihedralHashes& b)
{
    int least = 64;
    for (uint64_t turned : a)
        least = std::min(least, hammingDistance(turned, b[0]));
    return least;
}

DihedralHashes turnsOf(uint64_t hash, QRandomGenerator& random)
{
    DihedralHashes h{};
    h[0] = hash;
    for (size_t k = 1; k < 8; ++k)
        h[k] = random.generate64();
    return h;
}

uint64_t flipBits(uint64_t hash, int bits, QRandomGenerator& random)
{
    std::vector<int> places(64);
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), std::mt19937(random.generate()));
    for (int i = 0; i < bits; ++i)
        hash ^= uint64_t(1) << places[size_t(i)];
    return hash;
}

// The groups comparing each picture with every earlier leader gives: the closest leader within the
// radius, the first of them on a tie.
std::vector<std::vector<uint32_t>> groupsOfEveryPair(const std::vector<DihedralHashes>& hashes, Tolerance tolerance)
{
    std::vector<uint32_t> leader(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i) {
        leader[i] = i;
        int best = hashRadius(tolerance) + 1;
        for (uint32_t j = 0; j < i; ++j) {
            const int distance = dihedralDistance(hashes[i], hashes[j]);
            if (leader[j] == j && distance < best) {
                best = distance;
                leader[i] = j;
            }
        }
    }
    std::vector<std::vector<uint32_t>> byRoot(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i)
        byRoot[leader[i]].push_back(i);
    std::vector<std::vector<uint32_t>> groups;
    for (auto& g : byRoot)
        if (g.size() > 1)
            groups.push_back(g);
    return groups;
}

}  // namespace

// The banded index finds every pair within the radius, at every distance up to it and just past it,
// in whichever turn the near hash lies, and nothing farther.
TEST(LookAlikeGrouping, FindsWhatComparingEveryPairFinds)
{
    for (const Tolerance tolerance : {Tolerance::exactLook, Tolerance::close, Tolerance::loose}) {
        SCOPED_TRACE(int(tolerance));
        QRandomGenerator random(7 + uint32_t(tolerance));
        std::vector<DihedralHashes> hashes;
        for (int base = 0; base < 120; ++base) {
            const uint64_t hash = random.generate64();
            hashes.push_back(turnsOf(hash, random));
            const int distance = base % (hashRadius(tolerance) + 3);
            DihedralHashes near = turnsOf(random.generate64(), random);
            // The near one matches in one of its turns, or as it is.
            near[size_t(base % 8)] = flipBits(hash, distance, random);
            hashes.push_back(near);
        }
        std::shuffle(hashes.begin(), hashes.end(), std::mt19937(11));
        const auto groups = groupLookAlikes(hashes, tolerance);
        EXPECT_EQ(groups, groupsOfEveryPair(hashes, tolerance));
        EXPECT_GT(groups.size(), 40u);
    }
}

// A chain of small differences does not join its ends: each picture is compared with its group's leader.
TEST(LookAlikeGrouping, NeverChainsPicturesThatLookNothingAlike)
{
    QRandomGenerator random(3);
    const int step = hashRadius(Tolerance::exactLook);
    std::vector<DihedralHashes> hashes;
    uint64_t hash = random.generate64();
    for (int i = 0; i < 6; ++i) {
        hashes.push_back(turnsOf(hash, random));
        hash = flipBits(hash, step, random);
    }
    hashes.push_back(turnsOf(random.generate64(), random));
    for (const auto& group : groupLookAlikes(hashes, Tolerance::exactLook))
        for (uint32_t member : group)
            EXPECT_LE(dihedralDistance(hashes[member], hashes[group.front()]), step);
    EXPECT_TRUE(groupLookAlikes({}, Tolerance::loose).empty());
}

// The fine hashes turn a candidate away that the coarse ones let through.
TEST(LookAlikeGrouping, AskTheFineHashesToo)
{
    QRandomGenerator random(5);
    const uint64_t hash = random.generate64();
    const std::vector<DihedralHashes> hashes = {turnsOf(hash, random), turnsOf(flipBits(hash, 1, random), random)};
    DihedralFineHashes near{}, far{};
    for (size_t k = 0; k < 8; ++k)
        for (size_t w = 0; w < 4; ++w) {
            near[k][w] = random.generate64();
            far[k][w] = ~near[k][w];
        }
    const std::vector<DihedralFineHashes> alike = {near, near}, unlike = {near, far};
    EXPECT_EQ(groupLookAlikes(hashes, Tolerance::close, &alike).size(), 1u);
    EXPECT_TRUE(groupLookAlikes(hashes, Tolerance::close, &unlike).empty());
}

TEST(LookAlikeTolerance, ReadsItsWordsAndCodes)
{
    struct Case { const char* word; bool known; Tolerance tolerance; };
    for (const Case& c : {Case{"exact", true, Tolerance::exactLook}, Case{"Close", true, Tolerance::close},
                          Case{" loose ", true, Tolerance::loose}, Case{"fuzzy", false, Tolerance::close}}) {
        Tolerance t = Tolerance::close;
        EXPECT_EQ(toleranceFromWord(QString::fromLatin1(c.word), &t), c.known) << c.word;
        EXPECT_EQ(t, c.tolerance) << c.word;
    }
    EXPECT_EQ(toleranceFromCode(0), kDefaultTolerance);
    EXPECT_EQ(toleranceFromCode(3), Tolerance::loose);
    EXPECT_LT(hashRadius(Tolerance::exactLook), hashRadius(Tolerance::close));
    EXPECT_LT(hashRadius(Tolerance::close), hashRadius(Tolerance::loose));
}
