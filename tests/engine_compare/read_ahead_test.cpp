// Items whose block sums were read ahead on worker threads, handed to the duplicate tree as the search
// thread hands them: the groups are those of a tree that reads alone, whatever the number of workers
// and the order, and nothing is read that the comparison would not read.
#include "engine/compare/SameSizeReadAhead.h"
#include "engine/walk/EngineThread.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "tests/common/test_support.h"
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace compare_support;

namespace {

constexpr qsizetype kSize = 12 * 4096 + 100;  // 13 blocks, above the read-ahead's least length
static_assert(kSize >= int64_t(SameSizeReadAhead::kMinimumLength));

struct Item {
    QString path;
    bool readable = true;      // a regular file of kSize bytes
    bool firstShared = true;   // another item begins with the same block
};

using Groups = std::set<QStringList>;

struct Insertion {
    Groups groups;
    std::map<QString, uint32_t> blocksKnown;  // per item, the blocks read ahead when the tree took it
};

Insertion insert(const std::vector<Item>& items, unsigned workers, bool waitForReads)
{
    const QVSVSearchCriteria criteria = sizeCriteria(true, true);
    RecordingDelegate delegate;
    Insertion run;
    {
        DuplicateTree tree(criteria, delegate);
        SameSizeReadAhead ahead(workers, 0);
        // Planned and taken by the path the node holds, as the search thread does.
        std::vector<pl::NativePath> paths;
        for (const Item& item : items)
            paths.emplace_back(pl::encodeNativePath(item.path));
        for (const pl::NativePath& path : paths)
            ahead.plan(path, kSize, kSize);
        ahead.startPlanned();
        if (waitForReads)
            ahead.waitForPlanned();
        TreeToCheck* root = nullptr;
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            TreeToCheck* node = makeNode(item.path, kSize);
            node->info.ref.nativePath = paths[i];
            node->crcs = ahead.take(node->info.ref.nativePath);
            run.blocksKnown[item.path] = node->crcs ? node->crcs[0] : 0;
            tree.addNode(node, &root);
        }
        tree.freeUnusedTreeNodes(root);
    }
    std::map<uint32_t, QStringList> byId;
    for (const TreeToCheck* node : delegate.found) {
        if (node->groupId != 0)
            byId[node->groupId].append(node->info.ref.path());
    }
    for (auto& [id, paths] : byId) {
        paths.sort();
        run.groups.insert(paths);
    }
    return run;
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::makeScratchFolder(QStringLiteral("read-ahead"));
        const QByteArray base = patternBytes(kSize, 11);
        QByteArray early = base, late = base, alone = base;
        early[100] = char(early[100] ^ 0x21);
        late[kSize - 1] = char(late[kSize - 1] ^ 0x01);
        alone[5] = char(alone[5] ^ 0x42);
        const auto file = [&](const char* name, const QByteArray& bytes) { return makeFile(folder, name, bytes); };
        twins = {file("twin1", base), file("twin2", base), file("twin3", base)};
        items = {{twins[0]}, {twins[1]}, {twins[2]}, {file("early1", early)}, {file("early2", early)},
                 {file("late1", late)}, {file("late2", late)}, {file("alone", alone), true, false}};
        // Items that cannot be read as a file of the walked length.
        items.push_back({folder + "/gone", false, false});
        items.push_back({file("shorter", base.left(kSize - 4096)), false, false});
        items.push_back({file("longer", base + "x"), false, false});
        const QString pipe = folder + "/pipe";
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        items.push_back({pipe, false, false});
        EXPECT_TRUE(QDir(folder).mkdir("folder"));
        items.push_back({folder + "/folder", false, false});
        const QString link = folder + "/link";
        EXPECT_EQ(::symlink("twin1", QFile::encodeName(link).constData()), 0);
        items.push_back({link, false, false});
        if (::geteuid() != 0) {
            const QString locked = file("locked", base);
            ::chmod(QFile::encodeName(locked).constData(), 0);
            items.push_back({locked, false, false});
        }
        expected = {{twins[0], twins[1], twins[2]},
                    {folder + "/early1", folder + "/early2"},
                    {folder + "/late1", folder + "/late2"}};
    }

    QString folder;
    QStringList twins;
    std::vector<Item> items;
    Groups expected;
};

}  // namespace

TEST_F(ReadAhead, GroupsEqualThoseOfATreeThatReadsAloneWhateverTheWorkersAndOrder)
{
    std::mt19937 random(7);
    std::vector<Item> order = items;
    for (int round = 0; round < 12; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const unsigned workers : {0u, 1u, 2u, 4u}) {
            for (const bool wait : {false, true}) {
                ASSERT_EQ(insert(order, workers, wait).groups, expected)
                    << "round " << round << ", " << workers << " workers" << (wait ? ", reads done first" : "");
            }
        }
    }
}

TEST_F(ReadAhead, ReadsOnlyWhatTheComparisonWouldRead)
{
    const Insertion run = insert(items, 2, true);
    for (const Item& item : items) {
        const uint32_t known = run.blocksKnown.at(item.path);
        if (!item.readable)
            EXPECT_EQ(known, 0u) << item.path.toStdString() << ": nothing is handed over for an item that fails";
        else if (!item.firstShared)
            EXPECT_EQ(known, 1u) << item.path.toStdString() << ": a first block met by no other item is all it reads";
        else
            EXPECT_EQ(known, 13u) << item.path.toStdString();
    }
}

TEST_F(ReadAhead, AnItemPlannedAloneReadsItsFirstBlockOnly)
{
    // The second item of a size arrives later: the first one's rest waits for it.
    const Insertion lonely = insert({items[0]}, 2, true);
    EXPECT_EQ(lonely.blocksKnown.at(items[0].path), 1u);
    EXPECT_TRUE(lonely.groups.empty());
}

namespace {

// Drops a file's bytes from the page cache, so that the next read waits for the disk; false when they
// stay (a file system that keeps files in memory only).
bool evictFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat info {};
    bool evicted = false;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            std::vector<unsigned char> resident((size_t(info.st_size) + 4095) / 4096);
            evicted = ::mincore(map, size_t(info.st_size), resident.data()) == 0
                      && std::none_of(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; });
            ::munmap(map, size_t(info.st_size));
        }
    }
    ::close(fd);
    return evicted;
}

}  // namespace

TEST_F(ReadAhead, ItemsReadFromTheDiskGiveTheGroupsAndReadsOfItemsInThePageCache)
{
    // Once a first block is not in the page cache the workers ask the disk for the next items ahead of
    // reading them, and workers past the third wait for the end: what is handed over must not change.
    for (const unsigned workers : {1u, 3u, 6u}) {
        for (const bool wait : {false, true}) {
            for (const Item& item : items) {
                if (item.readable && !evictFromPageCache(item.path))
                    GTEST_SKIP() << "this file system keeps the files' bytes in memory";
            }
            const Insertion run = insert(items, workers, wait);
            ASSERT_EQ(run.groups, expected) << workers << " workers" << (wait ? ", reads done first" : "");
            if (!wait)
                continue;
            for (const Item& item : items) {
                const uint32_t known = run.blocksKnown.at(item.path);
                EXPECT_EQ(known, !item.readable ? 0u : item.firstShared ? 13u : 1u) << item.path.toStdString();
            }
        }
    }
}

TEST_F(ReadAhead, EndsItsWorkersAndFreesWhatWasNeverTaken)
{
    const int threadsBefore = engine_walk::liveEngineThreads();
    for (int round = 0; round < 20; ++round) {
        SameSizeReadAhead ahead(3, 0);
        EXPECT_EQ(engine_walk::liveEngineThreads(), threadsBefore + 3);
        std::vector<pl::NativePath> paths;
        for (const Item& item : items)
            paths.emplace_back(pl::encodeNativePath(item.path));
        for (const pl::NativePath& path : paths)
            ahead.plan(path, kSize, kSize);
        ahead.plan(paths[0], kSize, kSize);  // planned once only
        EXPECT_EQ(ahead.pendingCount(), items.size());
        ahead.startPlanned();
        if (round % 2) {
            uint32_t* taken = ahead.take(paths[round % items.size()]);  // the reader's to free
            releaseCRCsMemory(&taken);
        }
        // Destroyed with reads under way or done and never taken.
    }
    EXPECT_EQ(engine_walk::liveEngineThreads(), threadsBefore);
}

namespace {

// Content openings per path, on any thread, while it lives.
class OpeningCount {
public:
    OpeningCount()
    {
        pl::setFileAccessWatcher([this](pl::FileAccess access, const QByteArray& path) {
            if (access != pl::FileAccess::Content)
                return;
            std::lock_guard<std::mutex> guard(lock_);
            ++count_[QFile::decodeName(path)];
        });
    }
    ~OpeningCount() { pl::setFileAccessWatcher({}); }
    OpeningCount(const OpeningCount&) = delete;
    OpeningCount& operator=(const OpeningCount&) = delete;
    int of(const QString& path) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto at = count_.find(path);
        return at == count_.end() ? 0 : at->second;
    }

private:
    mutable std::mutex lock_;
    std::map<QString, int> count_;
};

}  // namespace

TEST_F(ReadAhead, EachItemIsOpenedOnceItsRestReadThroughTheDescriptorOfItsFirstBlock)
{
    // One worker, items in plan order: a first block that no item read so far shares is followed by a
    // queued peer's first block while its descriptor stays open, so that no item needs a second opening.
    struct Case {
        std::vector<const char*> names;
        std::vector<uint32_t> blocks;  // known after the reads, per name
    };
    const std::vector<Case> cases = {
        {{"twin1", "twin2"}, {13, 13}},
        {{"twin1", "twin2", "twin3"}, {13, 13, 13}},
        {{"alone", "twin1"}, {1, 1}},
        {{"late1", "late2"}, {13, 13}},
        {{"early1", "twin1", "early2"}, {13, 1, 13}},
        {{"early1", "twin1", "twin2", "early2"}, {13, 13, 13, 13}},
        {{"early1", "twin1", "alone", "early2", "twin2"}, {13, 13, 1, 13, 13}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* name : c.names)
            label += std::string(name) + " ";
        OpeningCount openings;
        SameSizeReadAhead ahead(1, 0);
        std::vector<pl::NativePath> paths;
        for (const char* name : c.names)
            paths.emplace_back(pl::encodeNativePath(folder + "/" + name));
        for (const pl::NativePath& path : paths)
            ahead.plan(path, kSize, kSize);
        ahead.startPlanned();
        ahead.waitForPlanned();
        for (size_t i = 0; i < paths.size(); ++i) {
            uint32_t* crcs = ahead.take(paths[i]);
            EXPECT_EQ(crcs ? crcs[0] : 0u, c.blocks[i]) << label << c.names[i];
            EXPECT_EQ(openings.of(folder + "/" + c.names[i]), 1) << label << c.names[i];
            releaseCRCsMemory(&crcs);
        }
    }
}

TEST_F(ReadAhead, AnOfferedItemIsPlannedOnlyOnceAnotherOfItsSizeIsOfferedHeldOrWithdrawn)
{
    // Steps on one size: offer (held or not) or withdraw (the item goes to the tree as the first of its
    // size); then how many items were planned.
    enum Kind { Offer, OfferHeld, Withdraw };
    struct Step {
        Kind kind;
        const char* name;
    };
    struct Case {
        std::vector<Step> steps;
        size_t planned;
    };
    const std::vector<Case> cases = {
        {{{Offer, "twin1"}}, 0},
        {{{Offer, "twin1"}, {Offer, "twin2"}}, 2},
        {{{Offer, "twin1"}, {Offer, "twin2"}, {Offer, "twin3"}}, 3},
        {{{OfferHeld, "twin1"}}, 1},
        {{{Offer, "twin1"}, {Withdraw, "twin1"}}, 0},
        {{{Offer, "twin1"}, {Withdraw, "twin2"}}, 2},
        {{{Offer, "twin1"}, {Withdraw, "twin1"}, {OfferHeld, "twin2"}}, 1},
        {{{Offer, "twin1"}, {Offer, "twin2"}, {Withdraw, "twin1"}, {OfferHeld, "twin3"}}, 3},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SameSizeReadAhead ahead(1, 0);
        for (const Step& step : cases[k].steps) {
            const pl::NativePath path(pl::encodeNativePath(folder + "/" + step.name));
            if (step.kind == Withdraw)
                ahead.withdraw(path, kSize, kSize, false);
            else
                ahead.offer(path, kSize, kSize, false, step.kind == OfferHeld);
        }
        EXPECT_EQ(ahead.pendingCount(), cases[k].planned) << "case " << k;
        ahead.startPlanned();
        ahead.waitForPlanned();
    }
}

TEST_F(ReadAhead, ItemsThatShareAFirstBlockAreReadToTheirEndHoweverTheWorkersMeetThem)
{
    // Pairs planned side by side, each pair of its own size: two workers often read a pair's first
    // blocks at once, and the second to see the shared block asks for the rest of the first while that
    // one is still being read. Every item must come out whole, none left for the search thread.
    constexpr int kPairs = 40;
    std::vector<std::pair<pl::NativePath, uint64_t>> planned;
    for (int pair = 0; pair < kPairs; ++pair) {
        const qsizetype size = kSize + pair * 97;
        const QByteArray bytes = patternBytes(size, 100 + pair);
        for (const char* twin : {"a", "b"}) {
            const QString path = makeFile(folder, QStringLiteral("pair%1%2").arg(pair).arg(QLatin1String(twin)), bytes);
            planned.emplace_back(pl::encodeNativePath(path), uint64_t(size));
        }
    }
    for (const unsigned workers : {2u, 3u, 6u}) {
        for (int round = 0; round < 8; ++round) {
            SameSizeReadAhead ahead(workers, 0);
            for (const auto& [path, size] : planned)
                ahead.plan(path, size, size);
            ahead.startPlanned();
            ahead.waitForPlanned();
            for (const auto& [path, size] : planned) {
                uint32_t* crcs = ahead.take(path);
                const uint32_t blocks = uint32_t((size + 4095) / 4096);
                ASSERT_EQ(crcs ? crcs[0] : 0u, blocks)
                    << workers << " workers, round " << round << ": " << path.toByteArray().constData();
                releaseCRCsMemory(&crcs);
            }
        }
    }
}

TEST_F(ReadAhead, AnItemThatBeginsAsAComparedItemOfItsSizeIsReadToItsEnd)
{
    // The tree's item of the size met a peer already: its sums are the tree's, and only its first
    // block's sum is told to the readers.
    uint32_t twinSum = 0;
    {
        SameSizeReadAhead ahead(1, 0);
        const pl::NativePath twin(pl::encodeNativePath(twins[1]));
        ahead.plan(twin, kSize, kSize);
        ahead.startPlanned();
        ahead.waitForPlanned();
        uint32_t* crcs = ahead.take(twin);
        ASSERT_TRUE(QVCrc32::firstBlockSum(crcs, &twinSum));
        releaseCRCsMemory(&crcs);
    }
    EXPECT_FALSE(QVCrc32::firstBlockSum(nullptr, &twinSum));
    struct Case {
        const char* name;
        bool noted;       // the compared item's first block is told before the item is planned
        uint32_t blocks;  // known once read
    };
    const std::vector<Case> cases = {
        {"twin1", true, 13},
        {"alone", true, 1},  // begins otherwise: its first block tells it apart
        {"twin1", false, 1},
    };
    for (const Case& c : cases) {
        SameSizeReadAhead ahead(2, 0);
        if (c.noted)
            ahead.noteComparedFirstBlock(kSize, twinSum);
        const pl::NativePath path(pl::encodeNativePath(folder + "/" + c.name));
        ahead.plan(path, kSize, kSize);
        ahead.startPlanned();
        ahead.waitForPlanned();
        uint32_t* crcs = ahead.take(path);
        EXPECT_EQ(crcs ? crcs[0] : 0u, c.blocks) << c.name << (c.noted ? ", noted" : "");
        releaseCRCsMemory(&crcs);
    }
}
