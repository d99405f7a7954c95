// Small items read whole on worker threads a batch at a time, handed to the duplicate tree as the search
// thread hands them (the next batch out while one is compared): the groups are those of a tree that
// reads alone, whatever the number of workers, the batch sizes and the order.
#include "engine/compare/SmallItemReadAhead.h"
#include "engine/compare/QVCrc32.h"
#include "engine/compare/SameSizeReadAhead.h"
#include "engine/walk/EngineThread.h"
#include "platform/paths.h"
#include "tests/common/test_support.h"
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace compare_support;

namespace {

constexpr qsizetype kSize = 2 * 4096 + 100;  // 3 blocks, below the least length of the long items' read-ahead
static_assert(kSize < int64_t(SameSizeReadAhead::kMinimumLength));
constexpr uint32_t kBlocks = 3;

struct Item {
    QString path;
    bool readable = true;  // a regular file of kSize bytes
};

using Groups = std::set<QStringList>;

struct Insertion {
    Groups groups;
    std::map<QString, uint32_t> blocksKnown;  // per item, the blocks read ahead when the tree took it
};

Insertion insert(const std::vector<Item>& items, unsigned workers, size_t batchSize)
{
    const QVSVSearchCriteria criteria = sizeCriteria(true, true, true);
    RecordingDelegate delegate;
    Insertion run;
    {
        DuplicateTree tree(criteria, delegate);
        SmallItemReadAhead ahead(workers, 0);
        std::vector<std::vector<const Item*>> batches;
        for (size_t at = 0; at < items.size(); at += batchSize) {
            batches.emplace_back();
            for (size_t i = at; i < std::min(items.size(), at + batchSize); ++i)
                batches.back().push_back(&items[i]);
        }
        const auto submit = [&](size_t b) {
            std::vector<SmallItemReadAhead::Request> requests;
            for (const Item* item : batches[b])
                requests.push_back({pl::NativePath(pl::encodeNativePath(item->path)), uint64_t(kSize), nullptr});
            ahead.submit(std::move(requests));
        };
        TreeToCheck* root = nullptr;
        if (!batches.empty())
            submit(0);
        for (size_t b = 0; b < batches.size(); ++b) {
            if (b + 1 < batches.size())
                submit(b + 1);
            std::vector<SmallItemReadAhead::Request> requests = ahead.takeOldest();
            EXPECT_EQ(requests.size(), workers ? batches[b].size() : 0u);
            for (size_t i = 0; i < batches[b].size(); ++i) {
                TreeToCheck* node = makeNode(batches[b][i]->path, kSize);
                if (i < requests.size()) {
                    EXPECT_EQ(requests[i].path, pl::encodeNativePath(batches[b][i]->path));
                    node->crcs = requests[i].crcs;
                }
                run.blocksKnown[node->info.ref.path()] = node->crcs ? node->crcs[0] : 0;
                tree.addNode(node, &root);
            }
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

class SmallReadAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::makeScratchFolder(QStringLiteral("small-read-ahead"));
        const QByteArray base = patternBytes(kSize, 23);
        QByteArray early = base, late = base, alone = base;
        early[100] = char(early[100] ^ 0x21);
        late[kSize - 1] = char(late[kSize - 1] ^ 0x01);
        alone[5] = char(alone[5] ^ 0x42);
        const auto file = [&](const char* name, const QByteArray& bytes) { return makeFile(folder, name, bytes); };
        items = {{file("twin1", base)}, {file("twin2", base)}, {file("twin3", base)}, {file("early1", early)},
                 {file("early2", early)}, {file("late1", late)}, {file("late2", late)}, {file("alone", alone)}};
        // Items that cannot be read as a file of the walked length: gone, changed in length, not a file.
        items.push_back({folder + "/gone", false});
        items.push_back({file("shorter", base.left(kSize - 4096)), false});
        items.push_back({file("longer", base + "x"), false});
        const QString pipe = folder + "/pipe";
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        items.push_back({pipe, false});
        EXPECT_TRUE(QDir(folder).mkdir("folder"));
        items.push_back({folder + "/folder", false});
        const QString link = folder + "/link";
        EXPECT_EQ(::symlink("twin1", QFile::encodeName(link).constData()), 0);
        items.push_back({link, false});
        if (::geteuid() != 0) {
            const QString locked = file("locked", base);
            ::chmod(QFile::encodeName(locked).constData(), 0);
            items.push_back({locked, false});
        }
        expected = {{folder + "/twin1", folder + "/twin2", folder + "/twin3"},
                    {folder + "/early1", folder + "/early2"},
                    {folder + "/late1", folder + "/late2"}};
    }

    QString folder;
    std::vector<Item> items;
    Groups expected;
};

}  // namespace

TEST_F(SmallReadAhead, GroupsEqualThoseOfATreeThatReadsAloneWhateverTheWorkersBatchesAndOrder)
{
    std::mt19937 random(13);
    std::vector<Item> order = items;
    for (int round = 0; round < 12; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const unsigned workers : {0u, 1u, 2u, 4u}) {
            for (const size_t batchSize : {size_t(1), size_t(3), order.size()}) {
                ASSERT_EQ(insert(order, workers, batchSize).groups, expected)
                    << "round " << round << ", " << workers << " workers, batches of " << batchSize;
            }
        }
    }
}

TEST_F(SmallReadAhead, ReadsEveryBlockOfAReadableItemAndHandsNothingOverForOneThatFails)
{
    const Insertion run = insert(items, 2, 4);
    for (const Item& item : items) {
        const uint32_t known = run.blocksKnown.at(item.path);
        EXPECT_EQ(known, item.readable ? kBlocks : 0u) << item.path.toStdString();
    }
}

// A worker reads an item in one read of one byte more than its walked length, into a buffer that holds
// the longest item and that byte: items up to that length come back with every sum, longer ones without
// any (for the comparison to read), and an item grown since the walk is told by the byte more.
TEST_F(SmallReadAhead, ItemsUpToTheLongestComeBackWholeAndLongerOnesWithoutSums)
{
    constexpr auto longest = int64_t(SmallItemReadAhead::kLongestItem);
    static_assert(longest + 1 >= int64_t(SameSizeReadAhead::kMinimumLength), "every item a search hands over fits");
    struct Case {
        const char* name;
        int64_t fileLength;
        int64_t walkedLength;
        bool read;
    };
    const Case cases[] = {
        {"one-byte", 1, 1, true},
        {"one-block", 4096, 4096, true},
        {"longest", longest, longest, true},
        {"one-more", longest + 1, longest + 1, false},
        {"grown-past-the-longest", longest + 1, longest, false},
        {"grown-by-a-block", longest, longest - 4096, false},
        {"many-blocks-more", 3 * longest, 3 * longest, false},
    };
    std::vector<QByteArray> contents;
    std::vector<SmallItemReadAhead::Request> requests;
    for (const Case& item : cases) {
        contents.push_back(patternBytes(item.fileLength, uint32_t(contents.size() + 40)));
        const QString path = makeFile(folder, item.name, contents.back());
        requests.push_back({pl::NativePath(pl::encodeNativePath(path)), uint64_t(item.walkedLength), nullptr});
    }
    for (const unsigned workers : {1u, 3u}) {
        SmallItemReadAhead ahead(workers, 0);
        ahead.submit(requests);
        std::vector<SmallItemReadAhead::Request> got = ahead.takeOldest();
        ASSERT_EQ(got.size(), std::size(cases));
        for (size_t i = 0; i < got.size(); ++i) {
            const Case& item = cases[i];
            uint32_t* whole = nullptr;
            if (item.read) {
                ASSERT_TRUE(QVCrc32::cacheWholeItem(reinterpret_cast<const unsigned char*>(contents[i].constData()),
                                                    uint64_t(item.fileLength), true, &whole));
                ASSERT_NE(got[i].crcs, nullptr) << item.name;
                ASSERT_EQ(got[i].crcs[0], whole[0]) << item.name;
                for (uint32_t k = 1; k <= whole[0]; ++k)
                    EXPECT_EQ(got[i].crcs[k], whole[k]) << item.name << ", block " << k;
            } else {
                EXPECT_EQ(got[i].crcs, nullptr) << item.name;
            }
            releaseCRCsMemory(&whole);
            releaseCRCsMemory(&got[i].crcs);
        }
    }
}

TEST_F(SmallReadAhead, AnItemWrittenSinceTheWalkComesBackWithoutSumsAndOneAsWalkedAsUnchanged)
{
    const auto changeTimeOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    };
    struct Case {
        const char* name;
        bool rewritten;       // other bytes of its length written in place after the walk, times put back
        bool changeTimeKnown;
        bool unchanged;
    };
    const Case cases[] = {
        {"as-walked", false, true, true},
        {"rewritten", true, true, false},
        {"change-time-unknown", false, false, true},
    };
    std::vector<SmallItemReadAhead::Request> requests;
    for (const Case& item : cases) {
        const QString path = makeFile(folder, item.name, patternBytes(kSize, 7));
        const int64_t walked = changeTimeOf(path);
        if (item.rewritten) {
            struct stat before {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
            // The change time moves by the clock's tick: wait for it to move.
            while (changeTimeOf(path) == walked) {
                ASSERT_TRUE(testing_support::writeFile(path, patternBytes(kSize, 8)));
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            }
        }
        requests.push_back({pl::NativePath(pl::encodeNativePath(path)), uint64_t(kSize), nullptr});
        requests.back().changeTime = item.changeTimeKnown ? walked : 0;
    }
    SmallItemReadAhead ahead(2, 0);
    ahead.submit(requests);
    std::vector<SmallItemReadAhead::Request> got = ahead.takeOldest();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].unchanged, cases[i].unchanged) << cases[i].name;
        EXPECT_EQ(got[i].crcs != nullptr, cases[i].unchanged) << cases[i].name;
        releaseCRCsMemory(&got[i].crcs);
    }
}

// Items are opened by name from the folders a worker holds open; a batch goes by size, so its items
// come from many folders. Twelve folders hold an item of one name each, of four contents, and half of
// them are let out of the page cache first, so that their reads wait for the disk.
TEST_F(SmallReadAhead, ItemsOfOneNameInManyFoldersAreEachReadFromTheirOwnFolderCachedOrNot)
{
    constexpr int kFolders = 12, kContents = 4;
    std::vector<Item> spread;
    std::vector<QStringList> byContent(kContents);
    for (int k = 0; k < kFolders; ++k) {
        const QString sub = folder + QStringLiteral("/sub%1").arg(k);
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString path = makeFile(sub, "item", patternBytes(kSize, uint32_t(100 + k % kContents)));
        spread.push_back({path});
        byContent[k % kContents].append(path);
        if (k % 2) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    // A name in a folder that is gone and one that is a folder itself: nothing read, nothing mixed up.
    spread.push_back({folder + "/gone-folder/item", false});
    spread.push_back({folder + "/sub0", false});
    Groups wanted;
    for (QStringList& paths : byContent) {
        paths.sort();
        wanted.insert(paths);
    }
    std::mt19937 random(29);
    for (int round = 0; round < 4; ++round) {
        std::shuffle(spread.begin(), spread.end(), random);
        for (const unsigned workers : {1u, 3u}) {
            const Insertion run = insert(spread, workers, spread.size());
            ASSERT_EQ(run.groups, wanted) << "round " << round << ", " << workers << " workers";
            for (const Item& item : spread)
                EXPECT_EQ(run.blocksKnown.at(item.path), item.readable ? kBlocks : 0u) << item.path.toStdString();
        }
    }
}

TEST_F(SmallReadAhead, EndsItsWorkersAndFreesWhatWasNeverTaken)
{
    const int threadsBefore = engine_walk::liveEngineThreads();
    for (int round = 0; round < 20; ++round) {
        SmallItemReadAhead ahead(3, 0);
        EXPECT_EQ(engine_walk::liveEngineThreads(), threadsBefore + 3);
        for (int b = 0; b < 3; ++b) {
            std::vector<SmallItemReadAhead::Request> requests;
            for (const Item& item : items)
                requests.push_back({pl::NativePath(pl::encodeNativePath(item.path)), uint64_t(kSize), nullptr});
            ahead.submit(std::move(requests));
        }
        EXPECT_EQ(ahead.batchesOut(), 3u);
        if (round % 2) {
            for (SmallItemReadAhead::Request& request : ahead.takeOldest())
                releaseCRCsMemory(&request.crcs);
            EXPECT_EQ(ahead.batchesOut(), 2u);
        }
        // Destroyed with reads under way or done and never taken.
    }
    EXPECT_EQ(engine_walk::liveEngineThreads(), threadsBefore);
}
