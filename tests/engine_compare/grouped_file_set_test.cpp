// The set of files already grouped: refusals of the same entry, hard links kept, growth, and copies.
#include "engine/compare/GroupedFileSet.h"
#include "platform/paths.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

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

TEST(GroupedFileSet, RefusesOnlyTheSameFile)
{
    struct Case {
        const char* name;
        pl::FSRef second;
        bool accepted;
    };
    const pl::FSRef first = refOf("/x/a", 10);
    const Case cases[] = {
        {"the same key", refOf("/x/a", 10), false},
        {"another inode at the path", refOf("/x/a", 11), true},
        {"another device", refOf("/x/a", 10, 2), true},
        // Paths that name no file: only the path tells.
        {"another path to the inode", refOf("/x/b", 10), true},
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

// The holding folder is read from the entry's bytes: at the root, without any separator (the current
// folder), and through doubled separators, which the folders' identities tell apart from other folders.
TEST(GroupedFileSet, TellsTheHoldingFolderOfEveryFormOfPath)
{
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        bool accepted;
    };
    const Case cases[] = {
        {"an entry of the root twice", "/a", "/a", false},
        {"the root through a doubled separator", "/a", "//a", false},
        {"the current folder without and with its dot", "a", "./a", false},
        {"the current folder and the root", "a", "/a", true},
        {"two names at the root", "/a", "/b", true},
        {"a name in a folder and at the root", "/tmp/a", "/a", true},
    };
    ASSERT_NE(QDir::currentPath(), QStringLiteral("/"));
    for (const Case& c : cases) {
        GroupedFileSet set;
        const pl::FSRef first = refOf(c.first, 10);
        const pl::FSRef second = refOf(c.second, 10);
        EXPECT_TRUE(set.insert(&first)) << c.name;
        EXPECT_EQ(set.contains(second), !c.accepted) << c.name;
        EXPECT_EQ(set.insert(&second), c.accepted) << c.name;
    }
}

TEST(GroupedFileSet, KeepsHardLinksAndRefusesAnotherPathToAMember)
{
    const QString scratch = testing_support::makeScratchFolder();
    const QByteArray root = pl::encodeNativePath(scratch);
    const QByteArray file = root + "/file";
    QFile written(scratch + "/file");
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("bytes");
    written.close();
    ASSERT_EQ(::link(file.constData(), QByteArray(root + "/link").constData()), 0);
    const auto realRef = [](const QByteArray& path) {
        pl::FSRef ref = pl::makeFSRef(path);
        ref.nativePath = pl::NativePath(path);  // as given, not made canonical
        return ref;
    };
    const pl::FSRef member = realRef(file);
    const pl::FSRef hardLink = realRef(root + "/link");
    const pl::FSRef samePlace = realRef(root + "/./file");
    ASSERT_TRUE(member.valid && hardLink.valid && samePlace.valid);
    GroupedFileSet set;
    EXPECT_TRUE(set.insert(&member));
    EXPECT_TRUE(set.insert(&hardLink));
    EXPECT_TRUE(set.contains(samePlace));
    EXPECT_FALSE(set.insert(&samePlace));
    EXPECT_EQ(set.size(), 2u);
    QDir(scratch).removeRecursively();
}

TEST(GroupedFileSet, KeepsEveryMemberWhileItGrows)
{
    // Inodes that repeat on other devices, and paths that repeat: the hash has to mix device and inode.
    std::deque<pl::FSRef> refs;
    for (uint64_t i = 0; i < 20000; ++i)
        refs.push_back(refOf("/a/very/long/common/prefix/" + QByteArray::number(i % 1000), i / 3, 1 + i % 3));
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
    EXPECT_FALSE(set.contains(refOf("/a/very/long/common/prefix/5", 99999)));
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
