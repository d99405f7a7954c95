// The set of files already grouped: refusals by device, inode and path bytes, growth, and copies.
#include "engine/compare/GroupedFileSet.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

pl::FSRef refOf(const QByteArray& path, uint64_t inode, uint64_t device = 1)
{
    pl::FSRef ref;
    ref.nativePath = pl::NativePath(path);
    ref.inode = ino_t(inode);
    ref.device = dev_t(device);
    ref.valid = true;
    return ref;
}

}  // namespace

TEST(GroupedFileSet, RefusesOnlyTheSameFileAtTheSamePath)
{
    struct Case {
        const char* name;
        pl::FSRef second;
        bool accepted;
    };
    const pl::FSRef first = refOf("/x/a", 10);
    const Case cases[] = {
        {"the same key", refOf("/x/a", 10), false},
        {"another path to the inode", refOf("/x/b", 10), true},
        {"another inode at the path", refOf("/x/a", 11), true},
        {"another device", refOf("/x/a", 10, 2), true},
        {"a longer path", refOf("/x/a/", 10), true},
        {"a byte that is not UTF-8", refOf("/x/\xff", 10), true},
    };
    for (const Case& c : cases) {
        GroupedFileSet set;
        EXPECT_TRUE(set.insert(&first)) << c.name;
        EXPECT_FALSE(set.insert(&first)) << c.name;
        EXPECT_EQ(set.contains(c.second), !c.accepted) << c.name;
        EXPECT_EQ(set.insert(&c.second), c.accepted) << c.name;
        EXPECT_EQ(set.size(), c.accepted ? 2u : 1u) << c.name;
    }
}

TEST(GroupedFileSet, KeepsEveryMemberWhileItGrows)
{
    // Paths that share long prefixes and inodes that repeat: the hash has to mix all three keys.
    std::deque<pl::FSRef> refs;
    for (uint64_t i = 0; i < 20000; ++i)
        refs.push_back(refOf("/a/very/long/common/prefix/" + QByteArray::number(i % 1000), i / 1000, 1 + i % 3));
    GroupedFileSet set;
    for (size_t i = 0; i < refs.size(); ++i) {
        ASSERT_TRUE(set.insert(&refs[i])) << i;
        // The members so far are all still found after each growth.
        if ((i & (i + 1)) == 0) {
            for (size_t j = 0; j <= i; ++j)
                ASSERT_TRUE(set.contains(refs[j])) << i << " " << j;
        }
    }
    EXPECT_EQ(set.size(), refs.size());
    for (const pl::FSRef& ref : refs) {
        const pl::FSRef copy = ref;
        EXPECT_FALSE(set.insert(&copy));
    }
    EXPECT_FALSE(set.contains(refOf("/a/very/long/common/prefix/5", 99)));
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(refs.front()));
    EXPECT_TRUE(set.insert(&refs.front()));
}

TEST(GroupedFileSet, CopiesOutliveTheReferencesTheyWereMadeFrom)
{
    GroupedFileSet set;
    for (int i = 0; i < 300; ++i) {
        auto ref = std::make_unique<pl::FSRef>(refOf("/copied/" + QByteArray::number(i), uint64_t(i)));
        EXPECT_TRUE(set.insertCopy(*ref));
        EXPECT_FALSE(set.insertCopy(*ref));
    }
    // The originals are gone: the set answers from its copies.
    for (int i = 0; i < 300; ++i) {
        const pl::FSRef again = refOf("/copied/" + QByteArray::number(i), uint64_t(i));
        EXPECT_TRUE(set.contains(again)) << i;
        EXPECT_FALSE(set.insert(&again)) << i;
    }
    EXPECT_EQ(set.size(), 300u);
}
