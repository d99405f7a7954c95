// Items that arrive sorted keep the duplicate tree shallow, and balancing it changes no result.
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace compare_support;

namespace {

struct Entry {
    QString name;
    uint64_t size;
};

// The index goes into the path so that entries sharing a name still have distinct paths. Outcome
// stores paths in sets, where two equal ones would merge and a group of two would look like a
// single item.
TreeToCheck* namedNode(const Entry& entry, int index)
{
    TreeToCheck* node = makeNode(QStringLiteral("/nowhere/%1/%2").arg(index).arg(entry.name), entry.size);
    node->info.setName(entry.name);
    return node;
}

// Walks with its own stack of pending nodes, since a tree built from sorted items without
// balancing can become a long chain and recursion would need a call per level. No root gives 0, a
// lone root gives 1.
int depthOf(const TreeToCheck* root)
{
    int depth = 0;
    std::vector<std::pair<const TreeToCheck*, int>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        depth = std::max(depth, level);
        pending.push_back({node->left, level + 1});
        pending.push_back({node->right, level + 1});
    }
    return depth;
}

// The defaulted comparison covers every member, depth included, so a caller comparing runs with
// different tree shapes has to level the depths first.
struct Outcome {
    std::set<std::set<QString>> groups;  // same search: the paths of each group
    std::set<QString> alone;             // unique search: the items handed on
    uint64_t itemsFound = 0;
    uint64_t notDupes = 0;
    uint32_t groupCount = 0;
    int depth = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The delegate is declared outside the inner block so that it outlives the tree that calls it. It
// also owns the found nodes and deletes them on return, which is why the outcome keeps copies of
// the paths and no node pointers.
Outcome run(const QVSVSearchCriteria& criteria, const std::vector<Entry>& entries, bool balancing)
{
    RecordingDelegate delegate;
    Outcome outcome;
    {
        DuplicateTree tree(criteria, delegate);
        tree.setBalancingEnabled(balancing);
        TreeToCheck* root = nullptr;
        for (size_t i = 0; i < entries.size(); ++i)
            tree.addNode(namedNode(entries[i], int(i)), &root);
        // Has to come before freeUnusedTreeNodes, after which root can no longer be walked.
        outcome.depth = depthOf(root);
        tree.freeUnusedTreeNodes(root);
    }
    std::map<uint32_t, std::set<QString>> byGroup;
    for (const TreeToCheck* node : delegate.found) {
        if (criteria.isSameSearch())
            byGroup[node->groupId].insert(node->info.ref.path());
        else
            outcome.alone.insert(node->info.ref.path());
    }
    // The ids served only to gather the members; dropping them here lets two runs that number the
    // same groups differently compare equal.
    for (auto& [id, paths] : byGroup)
        outcome.groups.insert(paths);
    outcome.itemsFound = delegate.itemsFoundCount;
    outcome.notDupes = delegate.notDupesCount;
    outcome.groupCount = delegate.currGroupCount;
    return outcome;
}

}  // namespace

TEST(BalancedDuplicateTree, ItemsArrivingSortedKeepTheTreeShallow)
{
    QVSVSearchCriteria criteria;
    criteria.isSameName = true;
    constexpr int kItems = 20000;
    for (const bool rising : {true, false}) {
        std::vector<Entry> entries;
        for (int i = 0; i < kItems; ++i) {
            // Every tenth name is the one before it again: 2,000 groups of two.
            const int n = rising ? i - (i % 10 == 9) : kItems - i + (i % 10 == 9);
            // Six padded digits make text order follow number order: 000099 sorts before 000100.
            // Rising, i = 8 and i = 9 both give 8; falling, both give 19992.
            entries.push_back({QStringLiteral("track %1.mp3").arg(n, 6, 10, QLatin1Char('0')), 1000});
        }
        const Outcome balanced = run(criteria, entries, true);
        // log2(20000) is about 14.29; times 1.45 that is 20.7, cut to 20, and plus 2 it gives a
        // limit of 22 levels.
        EXPECT_LE(balanced.depth, int(1.45 * std::log2(double(kItems))) + 2) << (rising ? "rising" : "falling");
        EXPECT_EQ(balanced.groups.size(), size_t(kItems / 10));
        EXPECT_EQ(balanced.groupCount, uint32_t(kItems / 10));
    }
}

TEST(BalancedDuplicateTree, BalancingChangesNoResult)
{
    // Names and sizes drawn from small sets, so that many items meet; the same items in the same order
    // give the same groups, counters and survivors with and without balancing.
    struct Keys {
        const char* what;
        bool name, size, unique;
    };
    const Keys kinds[] = {{"same name", true, false, false},
                          {"same name and size", true, true, false},
                          {"unique name and size", true, true, true}};
    std::mt19937 random(12);
    for (const Keys& keys : kinds) {
        QVSVSearchCriteria criteria;
        criteria.isSameName = keys.name && !keys.unique;
        criteria.isUniqueName = keys.name && keys.unique;
        criteria.isSameSize = keys.size && !keys.unique;
        criteria.isUniqueSize = keys.size && keys.unique;
        criteria.isSameDataSize = keys.size;
        for (int round = 0; round < 20; ++round) {
            std::vector<Entry> entries;
            // 50 to 449 items over 60 names and 4 sizes, which makes 240 possible pairs.
            const int count = 50 + int(random() % 400);
            for (int i = 0; i < count; ++i)
                entries.push_back({QStringLiteral("Name %1").arg(random() % 60), 1 + random() % 4});
            // Odd rounds arrive sorted by name. The sort may reorder equal names, but both runs
            // below get the same vector.
            if (round % 2)
                std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
            Outcome balanced = run(criteria, entries, true);
            Outcome plain = run(criteria, entries, false);
            EXPECT_LE(balanced.depth, plain.depth);
            // Depth is the one member allowed to differ between the two runs.
            balanced.depth = plain.depth = 0;
            ASSERT_EQ(balanced, plain) << keys.what << ", round " << round;
        }
    }
}
