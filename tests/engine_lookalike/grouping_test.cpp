#include "engine/lookalike/LookAlikeGrouping.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <random>

using namespace lookalike;

namespace {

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

// The groups every pair's distance gives, compared one with another.
std::vector<std::vector<uint32_t>> groupsOfEveryPair(const std::vector<DihedralHashes>& hashes, Tolerance tolerance)
{
    std::vector<uint32_t> root(hashes.size());
    std::iota(root.begin(), root.end(), 0u);
    const auto find = [&](uint32_t x) {
        while (root[x] != x)
            x = root[x];
        return x;
    };
    for (uint32_t i = 0; i < hashes.size(); ++i)
        for (uint32_t j = i + 1; j < hashes.size(); ++j)
            if (dihedralDistance(hashes[i], hashes[j]) <= hashRadius(tolerance)) {
                const uint32_t a = find(i), b = find(j);
                root[std::max(a, b)] = std::min(a, b);
            }
    std::vector<std::vector<uint32_t>> byRoot(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i)
        byRoot[find(i)].push_back(i);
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

TEST(LookAlikeGrouping, JoinsChainsAndLeavesLoneHashesOut)
{
    QRandomGenerator random(3);
    const uint64_t a = random.generate64();
    const uint64_t b = flipBits(a, 3, random);
    std::vector<DihedralHashes> hashes = {turnsOf(a, random), turnsOf(random.generate64(), random),
                                          turnsOf(b, random), turnsOf(flipBits(b, 3, random), random)};
    const std::vector<std::vector<uint32_t>> expected = {{0, 2, 3}};
    EXPECT_EQ(groupLookAlikes(hashes, Tolerance::exactLook), expected);
    EXPECT_TRUE(groupLookAlikes({}, Tolerance::loose).empty());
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
