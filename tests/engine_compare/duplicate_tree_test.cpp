// The duplicate tree: groups, counters, the comparator chain, deep trees on small stacks, and the size
// index placing every node where the plain walk does.
#include "engine/compare/DuplicateTree.h"
#include "tests/common/finder_info.h"
#include "tests/common/test_support.h"
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace compare_support;

namespace {

constexpr size_t kSmallStack = 256 * 1024;

// Pre-order description of a tree: the path of each node and where it hangs.
QStringList shapeOf(const TreeToCheck* root)
{
    QStringList lines;
    std::vector<std::pair<const TreeToCheck*, QString>> stack{{root, QStringLiteral("^")}};
    while (!stack.empty()) {
        auto [node, place] = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        lines << place + u' ' + node->info.ref.path();
        stack.emplace_back(node->right, place + u'R');
        stack.emplace_back(node->left, place + u'L');
    }
    return lines;
}

QStringList pathsOf(const std::vector<TreeToCheck*>& nodes)
{
    QStringList paths;
    for (const TreeToCheck* node : nodes)
        paths << node->info.ref.path() + u'#' + QString::number(node->groupId) + u'/'
                     + QString::number(node->groupCount ? node->groupCount->members : 0);
    return paths;
}

// The same items in a tree placed by the size index and in one walked from the root, in the shape of
// the arrival order as the index keeps it.
struct IndexedAndWalked {
    explicit IndexedAndWalked(QVSVSearchCriteria searchCriteria)
        : criteria(std::move(searchCriteria)), indexed(criteria, withIndex), walked(criteria, withoutIndex)
    {
        walked.setSizeIndexEnabled(false);
        walked.setBalancingEnabled(false);
    }
    void freeBoth()
    {
        indexed.freeUnusedTreeNodes(indexedRoot);
        walked.freeUnusedTreeNodes(walkedRoot);
    }

    QVSVSearchCriteria criteria;  // the trees keep a reference to it
    RecordingDelegate withIndex, withoutIndex;
    DuplicateTree indexed, walked;
    TreeToCheck* indexedRoot = nullptr;
    TreeToCheck* walkedRoot = nullptr;
};

}  // namespace

TEST(DuplicateTree, SameSearchGroupsEqualContentOnly)
{
    const QString folder = testing_support::makeScratchFolder();
    const QByteArray same = patternBytes(9000, 1);
    const QByteArray other = patternBytes(9000, 2);
    const QString a = makeFile(folder, QStringLiteral("a"), same);
    const QString b = makeFile(folder, QStringLiteral("b"), same);
    const QString c = makeFile(folder, QStringLiteral("c"), other);
    const QString d = makeFile(folder, QStringLiteral("d"), patternBytes(100, 1));

    const QVSVSearchCriteria criteria = sizeCriteria(true, true);
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    ASSERT_NE(tree.crc32(), nullptr);
    TreeToCheck* root = nullptr;
    for (const QString& path : {a, c, d, b})
        tree.addNode(makeNode(path, QFileInfo(path).size()), &root);
    ASSERT_EQ(delegate.found.size(), 1u);  // b joined a's group at once
    EXPECT_EQ(delegate.found[0]->info.ref.path(), b);
    EXPECT_EQ(delegate.found[0]->crcs, nullptr);
    tree.freeUnusedTreeNodes(root);
    ASSERT_EQ(delegate.found.size(), 2u);
    EXPECT_EQ(delegate.found[1]->info.ref.path(), a);
    EXPECT_EQ(delegate.found[1]->groupId, 1u);
    EXPECT_EQ(delegate.found[0]->groupCount, delegate.found[1]->groupCount);
    EXPECT_EQ(delegate.found[1]->groupCount->members, 2u);
    EXPECT_EQ(delegate.found[1]->crcs, nullptr);
    EXPECT_EQ(delegate.itemsFoundCount, 2u);
    EXPECT_EQ(delegate.currGroupCount, 1u);
    EXPECT_EQ(delegate.releasedCount, 2u);  // c and d had no twin
}

TEST(DuplicateTree, UniqueSearchKeepsItemsThatNeverMatched)
{
    const QString folder = testing_support::makeScratchFolder();
    const QString a = makeFile(folder, QStringLiteral("a"), "twin");
    const QString b = makeFile(folder, QStringLiteral("b"), "twin");
    const QString c = makeFile(folder, QStringLiteral("c"), "odd!");
    const QVSVSearchCriteria criteria = sizeCriteria(false, true);
    ASSERT_TRUE(criteria.isUniqueSearch());
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    TreeToCheck* root = nullptr;
    for (const QString& path : {a, b, c})
        tree.addNode(makeNode(path, 4), &root);
    tree.freeUnusedTreeNodes(root);
    ASSERT_EQ(delegate.found.size(), 1u);
    EXPECT_EQ(delegate.found[0]->info.ref.path(), c);
    EXPECT_EQ(delegate.found[0]->groupCount, nullptr);
    EXPECT_EQ(delegate.notDupesCount, 2u);
}

TEST(DuplicateTree, UnreadableTwinsAreDroppedNotGrouped)
{
    const QString folder = testing_support::makeScratchFolder();
    const QVSVSearchCriteria criteria = sizeCriteria(true, true);
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    TreeToCheck* root = nullptr;
    // Both vanished after the walk saw them with the same size.
    tree.addNode(makeNode(folder + QStringLiteral("/gone1"), 10), &root);
    tree.addNode(makeNode(folder + QStringLiteral("/gone2"), 10), &root);
    tree.freeUnusedTreeNodes(root);
    EXPECT_TRUE(delegate.found.empty());
    EXPECT_EQ(delegate.currGroupCount, 0u);
    EXPECT_EQ(delegate.releasedCount, 2u);
}

TEST(DuplicateTree, GroupCounterDoesNotWrap)
{
    const QVSVSearchCriteria criteria = sizeCriteria(true, false);
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    TreeToCheck* root = nullptr;
    constexpr uint64_t members = 70000;
    for (uint64_t i = 0; i < members; ++i)
        tree.addNode(makeNode(QStringLiteral("/nowhere/%1").arg(i), 42), &root);
    tree.freeUnusedTreeNodes(root);
    ASSERT_EQ(delegate.found.size(), members);
    EXPECT_EQ(delegate.found.back()->groupCount->members, members);
    EXPECT_EQ(delegate.itemsFoundCount, members);
    for (const TreeToCheck* node : delegate.found)
        ASSERT_EQ(node->groupId, 1u);
}

TEST(DuplicateTree, MillionNodeChainOnASmallStack)
{
    // Increasing sizes: every newcomer is greater and hangs left of the last one.
    constexpr uint64_t count = 1000000;
    bool shapeRight = false;
    uint64_t handedOn = 0;
    bool deepestFirst = false;
    ASSERT_TRUE(runWithStack(kSmallStack, [&] {
        const QVSVSearchCriteria criteria = sizeCriteria(false, false);
        RecordingDelegate delegate;
        DuplicateTree tree(criteria, delegate);
        TreeToCheck* root = nullptr;
        for (uint64_t i = 0; i < count; ++i)
            tree.addNode(makeNode(QString(), i + 1), &root);
        uint64_t depth = 0;
        bool noRight = true;
        for (const TreeToCheck* node = root; node; node = node->left, ++depth)
            noRight = noRight && !node->right;
        shapeRight = noRight && depth == count;
        tree.freeUnusedTreeNodes(root);
        handedOn = delegate.found.size();
        deepestFirst = handedOn == count && delegate.found.front()->info.dataSize == count
                       && delegate.found.back()->info.dataSize == 1;
    }));
    EXPECT_TRUE(shapeRight);
    EXPECT_EQ(handedOn, count);
    EXPECT_TRUE(deepestFirst);
}

TEST(DuplicateTree, WalkedChainOnASmallStack)
{
    // A modification-date key is walked from the root every time; the walk is a loop, not a recursion.
    constexpr uint32_t count = 12000;
    uint64_t depth = 0;
    ASSERT_TRUE(runWithStack(kSmallStack, [&] {
        QVSVSearchCriteria criteria;
        criteria.isSameModified = true;
        RecordingDelegate delegate;
        DuplicateTree tree(criteria, delegate);
        tree.setBalancingEnabled(false);  // the shape of the arrival order: one chain
        TreeToCheck* root = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            TreeToCheck* node = makeNode(QString(), 0);
            node->info.dateMod = count - i;  // decreasing: every newcomer goes right
            tree.addNode(node, &root);
        }
        for (const TreeToCheck* node = root; node; node = node->right)
            ++depth;
        tree.freeUnusedTreeNodes(root);
    }));
    EXPECT_EQ(depth, count);
}

TEST(DuplicateTree, SizeIndexPlacesNodesWhereTheWalkDoes)
{
    // Files of a few sizes with a few contents each, some missing, offered in a random order to a tree
    // with the index and one without: the same shape, the same hand-overs, the same counters.
    const QString folder = testing_support::makeScratchFolder();
    struct Item {
        QString path;
        uint64_t size;
    };
    std::vector<Item> items;
    std::mt19937 random(20240611);
    const int64_t sizes[] = {0, 1, 4096, 5000, 9000, 20000};
    for (int i = 0; i < 600; ++i) {
        const int64_t size = sizes[random() % std::size(sizes)];
        const uint32_t variant = random() % 4;
        const QString name = QStringLiteral("f%1").arg(i);
        if (random() % 25 == 0) {
            items.push_back({folder + u'/' + name + QStringLiteral(".missing"), uint64_t(size)});
            continue;
        }
        QByteArray bytes = patternBytes(size, uint32_t(size) * 7 + 1);
        if (size > 0 && variant > 0)
            bytes[qsizetype(random() % size)] = char(variant);  // differs somewhere, early or late
        items.push_back({makeFile(folder, name, bytes), uint64_t(size)});
    }
    for (bool same : {true, false}) {
        const QVSVSearchCriteria criteria = sizeCriteria(same, true);
        RecordingDelegate withIndex, withoutIndex;
        DuplicateTree indexed(criteria, withIndex);
        DuplicateTree walked(criteria, withoutIndex);
        walked.setSizeIndexEnabled(false);
        walked.setBalancingEnabled(false);  // the index keeps the shape of the arrival order
    walked.setBalancingEnabled(false);  // the index keeps the shape of the arrival order
        TreeToCheck* indexedRoot = nullptr;
        TreeToCheck* walkedRoot = nullptr;
        for (const Item& item : items) {
            indexed.addNode(makeNode(item.path, item.size), &indexedRoot);
            walked.addNode(makeNode(item.path, item.size), &walkedRoot);
        }
        EXPECT_EQ(shapeOf(indexedRoot), shapeOf(walkedRoot)) << same;
        EXPECT_EQ(pathsOf(withIndex.found), pathsOf(withoutIndex.found)) << same;
        indexed.freeUnusedTreeNodes(indexedRoot);
        walked.freeUnusedTreeNodes(walkedRoot);
        EXPECT_EQ(pathsOf(withIndex.found), pathsOf(withoutIndex.found)) << same;
        EXPECT_EQ(withIndex.itemsFoundCount, withoutIndex.itemsFoundCount);
        EXPECT_EQ(withIndex.notDupesCount, withoutIndex.notDupesCount);
        EXPECT_EQ(withIndex.currGroupCount, withoutIndex.currGroupCount);
        EXPECT_EQ(withIndex.releasedCount, withoutIndex.releasedCount);
        EXPECT_GT(withIndex.currGroupCount, 3u);
    }
}

TEST(DuplicateTree, SizeIndexSurvivesSortedSizes)
{
    // Sizes in rising and falling runs with duplicates: index and walk agree.
    IndexedAndWalked trees(sizeCriteria(true, false));
    auto& [criteria, withIndex, withoutIndex, indexed, walked, indexedRoot, walkedRoot] = trees;
    std::vector<uint64_t> sizes;
    for (uint64_t i = 0; i < 300; ++i)
        sizes.push_back(i / 3);
    for (uint64_t i = 0; i < 300; ++i)
        sizes.push_back(1000 - i / 2);
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
        sizes.push_back(random() % 1200);
    int index = 0;
    for (uint64_t size : sizes) {
        const QString path = QStringLiteral("/n/%1").arg(index++);
        indexed.addNode(makeNode(path, size), &indexedRoot);
        walked.addNode(makeNode(path, size), &walkedRoot);
    }
    EXPECT_EQ(shapeOf(indexedRoot), shapeOf(walkedRoot));
    trees.freeBoth();
    EXPECT_EQ(pathsOf(withIndex.found), pathsOf(withoutIndex.found));
}

namespace {

// One arrival of an index case: a size, the content variant (files of one size and variant are equal),
// and whether it is a mail message, which the index leaves to the walk from then on.
struct Offer {
    uint64_t size;
    uint32_t variant = 0;
    bool mail = false;
};

std::vector<Offer> offersOf(const std::vector<uint64_t>& sizes, uint32_t variants, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Offer> offers;
    for (uint64_t size : sizes)
        offers.push_back({size, variants ? uint32_t(random() % variants) : 0});
    return offers;
}

std::vector<uint64_t> sizesFrom(uint64_t from, uint64_t to)
{
    std::vector<uint64_t> sizes;
    for (uint64_t size = from;; size = from < to ? size + 1 : size - 1) {
        sizes.push_back(size);
        if (size == to)
            return sizes;
    }
}

std::vector<uint64_t> severalOfEach(const std::vector<uint64_t>& sizes)
{
    std::vector<uint64_t> repeated;
    for (uint64_t size : sizes)
        repeated.insert(repeated.end(), 4, size);
    return repeated;
}

template <typename... Parts>
std::vector<Offer> joined(const Parts&... parts)
{
    std::vector<Offer> offers;
    (offers.insert(offers.end(), parts.begin(), parts.end()), ...);
    return offers;
}

}  // namespace

TEST(DuplicateTree, SizeIndexAgreesWithTheWalkOnEveryArrivalOrder)
{
    // Several nodes of one size are compared by content: between them lie nodes of other sizes that a
    // newcomer steps past. New sizes hang beside their neighbours in every order the sizes may come in.
    std::mt19937 random(4242);
    std::vector<uint64_t> randomSizes;
    for (int i = 0; i < 300; ++i)
        randomSizes.push_back(1 + random() % 90);
    // A first node of size 50, then sizes closing in on it from above and below, then more of size 50:
    // those walk down long runs of other sizes.
    const std::vector<Offer> closingIn = joined(offersOf({50}, 0, 1), offersOf(sizesFrom(120, 51), 0, 2),
                                                offersOf(std::vector<uint64_t>(12, 50), 6, 3),
                                                offersOf(sizesFrom(1, 49), 0, 4),
                                                offersOf(std::vector<uint64_t>(12, 50), 6, 5));
    // Far more sizes than the index keeps at hand, each met again long after it was first met.
    std::vector<uint64_t> manySizes;
    for (int i = 0; i < 6000; ++i)
        manySizes.push_back(1 + random() % 4000);
    std::vector<Offer> brokenMidway = offersOf(randomSizes, 3, 6);
    brokenMidway[150].mail = true;
    const std::vector<Offer> extremes
        = joined(offersOf({0, UINT64_MAX, 7, UINT64_MAX - 1, 0, 1, UINT64_MAX, 0}, 0, 7),
                 offersOf(sizesFrom(UINT64_MAX - 20, UINT64_MAX - 2), 0, 8), offersOf(sizesFrom(20, 2), 0, 9),
                 offersOf({UINT64_MAX, 0}, 0, 10));
    struct Case {
        const char* name;
        std::vector<Offer> offers;
        bool content;  // false: the files are never read, so any size goes
    };
    const Case cases[] = {
        {"rising sizes", offersOf(sizesFrom(1, 150), 3, 11), true},
        {"rising sizes, a few nodes each", offersOf(severalOfEach(sizesFrom(1, 60)), 4, 15), true},
        {"falling sizes", offersOf(sizesFrom(150, 1), 3, 12), true},
        {"falling sizes, a few nodes each", offersOf(severalOfEach(sizesFrom(60, 1)), 4, 16), true},
        {"random sizes", offersOf(randomSizes, 4, 13), true},
        {"one size", offersOf(std::vector<uint64_t>(120, 64), 9, 14), true},
        {"sizes closing in", closingIn, true},
        {"index broken midway", brokenMidway, true},
        {"0 and UINT64_MAX", extremes, false},
        {"more sizes than the index keeps at hand", offersOf(manySizes, 0, 17), false},
    };
    const QString folder = testing_support::makeScratchFolder();
    int fileNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QString, Offer>> items;
        for (const Offer& offer : c.offers) {
            const QString name = QStringLiteral("i%1").arg(fileNumber++);
            if (!c.content) {
                items.emplace_back(folder + QStringLiteral("/none/") + name, offer);
                continue;
            }
            QByteArray bytes = patternBytes(int64_t(offer.size), uint32_t(offer.size) * 7 + 1);
            if (offer.variant)
                bytes[qsizetype((offer.variant * 37) % offer.size)] ^= char(offer.variant);
            items.emplace_back(makeFile(folder, name, bytes), offer);
        }
        for (bool same : {true, false}) {
            IndexedAndWalked trees(sizeCriteria(same, c.content));
            auto& [criteria, withIndex, withoutIndex, indexed, walked, indexedRoot, walkedRoot] = trees;
            std::map<uint64_t, QString> firstOfSize;
            bool broken = false;
            for (const auto& [path, offer] : items) {
                for (auto [tree, root] : {std::pair{&indexed, &indexedRoot}, std::pair{&walked, &walkedRoot}}) {
                    TreeToCheck* node = makeNode(path, offer.size);
                    node->info.isMail = offer.mail;
                    tree->addNode(node, root);
                }
                broken = broken || offer.mail;
                firstOfSize.emplace(offer.size, path);
            }
            EXPECT_EQ(shapeOf(indexedRoot), shapeOf(walkedRoot)) << same;
            // The first node of each size is the one the read-ahead compares a newcomer of that size with.
            for (const auto& [size, path] : firstOfSize) {
                const TreeToCheck* first = indexed.firstNodeOfSize(size);
                if (broken)
                    EXPECT_EQ(first, nullptr) << size;
                else
                    EXPECT_TRUE(first && first->info.ref.path() == path) << size;
            }
            trees.freeBoth();
            EXPECT_EQ(pathsOf(withIndex.found), pathsOf(withoutIndex.found)) << same;
            EXPECT_EQ(withIndex.itemsFoundCount, withoutIndex.itemsFoundCount);
            EXPECT_EQ(withIndex.notDupesCount, withoutIndex.notDupesCount);
            EXPECT_EQ(withIndex.currGroupCount, withoutIndex.currGroupCount);
            EXPECT_EQ(withIndex.releasedCount, withoutIndex.releasedCount);
        }
    }
}

// A tree torn down takes its sizes with it: the next tree of the same sizes starts from its own nodes.
TEST(DuplicateTree, SizeIndexForgetsATreeTornDown)
{
    const QVSVSearchCriteria criteria = sizeCriteria(true, false);
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TreeToCheck* root = nullptr;
        for (uint64_t size = 1; size <= 40; ++size) {
            const QString path = QStringLiteral("/nowhere/%1-%2").arg(round).arg(size);
            tree.addNode(makeNode(path, size), &root);
            const TreeToCheck* first = tree.firstNodeOfSize(size);
            ASSERT_TRUE(first && first->info.ref.path() == path) << size;
        }
        tree.freeUnusedTreeNodes(root);
        for (uint64_t size = 1; size <= 40; ++size)
            EXPECT_EQ(tree.firstNodeOfSize(size), nullptr) << size;
    }
}

TEST(DuplicateTree, ComparatorChainKeys)
{
    QVSVSearchCriteria criteria;
    RecordingDelegate delegate;
    DuplicateTree tree(criteria, delegate);
    TreeToCheck one, two;
    // No key at all: not comparable.
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);

    criteria.isSameName = true;
    one.info.setName(QStringLiteral("Report.TXT"));
    two.info.setName(QStringLiteral("report.txt"));
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 0);
    two.info.setName(QStringLiteral("r\u00E9port.txt"));
    EXPECT_NE(tree.compareForSameUnique(&one, &two), 0);  // accents count
    two.info.setName(QStringLiteral("zeta"));
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 1);  // greater newcomer: left
    two.info.setName(QString());
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);
    criteria.isSameName = false;

    // A type key: no type code is equal only when the extension is a key too.
    criteria.isSameType = true;
    one.info.setFInfo(testing_support::finderInfo(0x54455854));  // 'TEXT'
    two.info.setFInfo(testing_support::finderInfo(0));
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);
    criteria.isSameExtension = true;
    one.info.setExtension(QStringLiteral("txt"));
    two.info.setExtension(QStringLiteral("TXT"));
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 0);
    criteria.isSameType = criteria.isSameExtension = false;

    // Creator: a newcomer without one is not comparable.
    criteria.isSameCreator = true;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);
    criteria.isSameCreator = false;

    // Durations take part only in the duration pass, and within the tolerance.
    criteria.isSameDuration = true;
    criteria.durationTolerance = 3;
    SongInfo songOne, songTwo;
    one.info.setSongInfo(&songOne);
    two.info.setSongInfo(&songTwo);
    songOne.duration = 180;
    songTwo.duration = 183;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);  // outside the pass: no key
    delegate.onlyDuration = true;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 1);
    criteria.durationTolerance = 4;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 0);
    one.info.setSongInfo(nullptr);
    two.info.setSongInfo(nullptr);
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);  // a song key without tags
    criteria.isSameDuration = false;
    delegate.onlyDuration = false;

    // Date taken: a newcomer without one is not comparable; equal dates fall to the subseconds.
    criteria.isSameDateTaken = true;
    ExifInfo exifOne, exifTwo;
    one.info.setExifInfo(&exifOne);
    two.info.setExifInfo(&exifTwo);
    exifOne.dateTaken = 100;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -2);
    exifTwo.dateTaken = 100;
    exifOne.subsecond = 5;
    exifTwo.subsecond = 3;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), -1);
    criteria.isSameDateTaken = false;

    // Pixel size: only the chosen side counts.
    criteria.isSamePixelsSize = true;
    criteria.isSameHeightPixelsSize = true;
    exifOne.pixelWidth = 10;
    exifTwo.pixelWidth = 20;
    exifOne.pixelHeight = exifTwo.pixelHeight = 30;
    EXPECT_EQ(tree.compareForSameUnique(&one, &two), 0);
    one.info.setExifInfo(nullptr);
    two.info.setExifInfo(nullptr);

    EXPECT_EQ(DuplicateTree::compareForSameNumber(5, 5), 0);
    EXPECT_EQ(DuplicateTree::compareForSameNumber(6, 5), -1);
    EXPECT_EQ(DuplicateTree::compareForSameNumber(5, 6), 1);
}

// Equal values are equal at every tolerance, the slider's 0 included; others within it only when they
// differ by less than it; outside it the answer is the reverse of the pair's reverse.
TEST(DuplicateTree, ToleranceComparisonsAtZeroAndAtTheirEdge)
{
    enum class Key { Duration, Latitude, Longitude };
    const struct {
        Key key;
        double tolerance, first, second;
        int16_t expected;
    } cases[] = {
        {Key::Duration, 0, 180, 180, 0},       {Key::Duration, 0, 180, 181, 1},
        {Key::Duration, 0, 181, 180, -1},      {Key::Duration, 3, 180, 183, 1},
        {Key::Duration, 3, 183, 180, -1},      {Key::Duration, 3, 180, 182, 0},
        {Key::Duration, 4, 180, 183, 0},       {Key::Duration, 0, 0, 0, 0},
        {Key::Latitude, 0, 48.85, 48.85, 0},   {Key::Latitude, 0, 48.85, 48.86, 1},
        {Key::Latitude, 0, 48.86, 48.85, -1},  {Key::Latitude, 0.5, 1.0, 1.5, 1},
        {Key::Latitude, 0.5, 1.5, 1.0, -1},    {Key::Latitude, 0.75, 1.0, 1.5, 0},
        {Key::Longitude, 0, -2.25, -2.25, 0},  {Key::Longitude, 0, -2.25, -2.5, -1},
        {Key::Longitude, 0.25, -2.25, -2.5, -1}, {Key::Longitude, 0.5, -2.25, -2.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << " tolerance " << c.tolerance << ": " << c.first << " against "
                                        << c.second);
        QVSVSearchCriteria criteria;
        RecordingDelegate delegate;
        TreeToCheck one, two;
        SongInfo songOne, songTwo;
        ExifInfo exifOne, exifTwo;
        if (c.key == Key::Duration) {
            criteria.isSameDuration = true;
            criteria.durationTolerance = int32_t(c.tolerance);
            delegate.onlyDuration = true;
            songOne.duration = int32_t(c.first);
            songTwo.duration = int32_t(c.second);
            one.info.setSongInfo(&songOne);
            two.info.setSongInfo(&songTwo);
        } else {
            criteria.isSameLocationTaken = true;
            criteria.locationTolerance = c.tolerance;
            for (ExifInfo* exif : {&exifOne, &exifTwo}) {
                exif->latitudeRef = QStringLiteral("N");
                exif->longitudeRef = QStringLiteral("W");
                exif->latitude = exif->longitude = 10;
            }
            (c.key == Key::Latitude ? exifOne.latitude : exifOne.longitude) = c.first;
            (c.key == Key::Latitude ? exifTwo.latitude : exifTwo.longitude) = c.second;
            one.info.setExifInfo(&exifOne);
            two.info.setExifInfo(&exifTwo);
        }
        DuplicateTree tree(criteria, delegate);
        EXPECT_EQ(tree.compareForSameUnique(&one, &two), c.expected);
        EXPECT_EQ(tree.compareForSameUnique(&two, &one), int16_t(-c.expected));
        one.info.setSongInfo(nullptr);
        two.info.setSongInfo(nullptr);
        one.info.setExifInfo(nullptr);
        two.info.setExifInfo(nullptr);
    }
}

TEST(DuplicateTree, ToleranceGroupsFollowArrivalOrder)
{
    const auto groupsFor = [](std::initializer_list<int32_t> durations) {
        QVSVSearchCriteria criteria;
        criteria.isSameDuration = true;
        criteria.durationTolerance = 2;
        RecordingDelegate delegate;
        delegate.onlyDuration = true;
        DuplicateTree tree(criteria, delegate);
        TreeToCheck* root = nullptr;
        for (int32_t duration : durations) {
            TreeToCheck* node = makeNode(QString::number(duration), 0);
            node->info.setSongInfo(new SongInfo);
            node->info.songInfo()->duration = duration;
            tree.addNode(node, &root);
        }
        tree.freeUnusedTreeNodes(root);
        return delegate.found.size();
    };
    EXPECT_EQ(groupsFor({201, 200, 202}), 3u);
    EXPECT_EQ(groupsFor({200, 201, 202}), 2u);
    EXPECT_EQ(groupsFor({202, 201, 200}), 2u);
}

TEST(DuplicateTree, DurationOnlyFirstPassKeepsEveryCandidate)
{
    for (bool same : {true, false}) {
        QVSVSearchCriteria criteria;
        (same ? criteria.isSameDuration : criteria.isUniqueDuration) = true;
        ASSERT_TRUE(criteria.isOnlySameDuration());
        RecordingDelegate delegate;
        DuplicateTree tree(criteria, delegate);
        TreeToCheck* root = nullptr;
        for (int i = 0; i < 4; ++i)
            tree.addNode(makeNode(QString::number(i), uint64_t(i)), &root);
        tree.freeUnusedTreeNodes(root);
        EXPECT_EQ(delegate.found.size(), 4u) << same;
        if (same) {
            EXPECT_EQ(delegate.currGroupCount, 1u);
            EXPECT_EQ(delegate.found.front()->groupCount->members, 4u);
        }
    }
}

TEST(DuplicateTree, MailItemsAndSecondPassesKeepTheWalksShape)
{
    // Mail messages compare by message size only with each other, so the index steps aside for them;
    // a torn-down tree starts the next pass afresh. Both trees must look as the walk makes them.
    const QVSVSearchCriteria criteria = sizeCriteria(true, false);
    RecordingDelegate withIndex, withoutIndex;
    DuplicateTree indexed(criteria, withIndex);
    DuplicateTree walked(criteria, withoutIndex);
    walked.setSizeIndexEnabled(false);
    walked.setBalancingEnabled(false);  // the index keeps the shape of the arrival order
    std::mt19937 random(99);
    for (int pass = 0; pass < 2; ++pass) {
        TreeToCheck* indexedRoot = nullptr;
        TreeToCheck* walkedRoot = nullptr;
        for (int i = 0; i < 400; ++i) {
            const uint64_t size = random() % 50;
            const bool mail = pass == 0 && i >= 150 && i < 170;
            const uint32_t messageSize = random() % 50;
            const QString path = QStringLiteral("/p%1/%2").arg(pass).arg(i);
            for (auto [tree, root] : {std::pair{&indexed, &indexedRoot}, std::pair{&walked, &walkedRoot}}) {
                TreeToCheck* node = makeNode(path, size);
                if (mail) {
                    node->info.isMail = 1;
                    node->info.setAppSuppInfo(new AppSuppInfo);
                    node->info.appSuppInfo()->messageSize = messageSize;
                }
                tree->addNode(node, root);
            }
        }
        EXPECT_EQ(shapeOf(indexedRoot), shapeOf(walkedRoot)) << pass;
        indexed.freeUnusedTreeNodes(indexedRoot);
        walked.freeUnusedTreeNodes(walkedRoot);
        EXPECT_EQ(pathsOf(withIndex.found), pathsOf(withoutIndex.found)) << pass;
    }
}

namespace {

struct Arrival {
    const char* path;
    uint64_t inode;
    uint64_t device = 1;
};

// A same search on the size alone, every item of one size: what ends in the one group, in path order.
QStringList groupOfArrivals(const std::vector<Arrival>& arrivals, bool nestedFolders = false, bool freeAtOnce = false)
{
    QVSVSearchCriteria criteria = sizeCriteria(true, false);
    criteria.isNestedEmptied = nestedFolders;
    struct FreeingDelegate : RecordingDelegate {
        bool freeAtOnce = false;
        QStringList seen;
        void processFoundItem(TreeToCheck* node) override
        {
            seen << node->info.ref.path();
            if (!freeAtOnce)
                return RecordingDelegate::processFoundItem(node);
            // As the folder tree does with a second path to a folder it holds.
            leaveGroupCount(*node);
            releaseUnusedMemoryItem(&node->info);
            delete node;
        }
    } delegate;
    delegate.freeAtOnce = freeAtOnce;
    {
        DuplicateTree tree(criteria, delegate);
        TreeToCheck* root = nullptr;
        for (const Arrival& arrival : arrivals) {
            TreeToCheck* node = makeNode(QString::fromUtf8(arrival.path), 100);
            node->info.ref.inode = ino_t(arrival.inode);
            node->info.ref.device = dev_t(arrival.device);
            tree.addNode(node, &root);
        }
        tree.freeUnusedTreeNodes(root);
    }
    delegate.seen.sort();
    return delegate.seen;
}

}  // namespace

TEST(DuplicateTree, AFileAlreadyInAGroupAtTheSamePathIsRefused)
{
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        QStringList group;
    };
    const Case cases[] = {
        {"the first member met again", {{"/a", 1}, {"/b", 2}, {"/a", 1}}, {"/a", "/b"}},
        {"a later member met again", {{"/a", 1}, {"/b", 2}, {"/c", 3}, {"/b", 2}, {"/c", 3}}, {"/a", "/b", "/c"}},
        {"two hard links at two paths", {{"/a", 1}, {"/link", 1}, {"/b", 2}}, {"/a", "/b", "/link"}},
        {"the same path after its inode changed", {{"/a", 1}, {"/b", 2}, {"/b", 7}}, {"/a", "/b", "/b"}},
        {"the same path and inode on another device", {{"/a", 1}, {"/b", 2}, {"/b", 2, 9}}, {"/a", "/b", "/b"}},
        {"paths that differ in one byte", {{"/a", 1}, {"/b\xc3\xa9", 2}, {"/b\xc3\xa8", 2}}, {"/a", "/b\xc3\xa8", "/b\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        QStringList expected = c.group;
        expected.sort();
        EXPECT_EQ(groupOfArrivals(c.arrivals), expected) << c.name;
        // The nested-folders search may free a found item at once; its refusals stay the same.
        EXPECT_EQ(groupOfArrivals(c.arrivals, true, true), expected) << c.name << " (freed at once)";
    }
}

TEST(DuplicateTree, ManyGroupedFilesEachMetTwiceStayListedOnce)
{
    // Enough members for the set of grouped files to grow several times while it is searched.
    std::vector<QByteArray> paths;
    std::vector<Arrival> arrivals;
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back("/many/f" + QByteArray::number(i));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFiles; ++i)
            arrivals.push_back({paths[size_t(i)].constData(), uint64_t(i + 1)});
    }
    QStringList group = groupOfArrivals(arrivals);
    EXPECT_EQ(group.size(), kFiles);
    EXPECT_EQ(group.removeDuplicates(), 0);
    EXPECT_EQ(groupOfArrivals(arrivals, true, true).size(), kFiles);
}
