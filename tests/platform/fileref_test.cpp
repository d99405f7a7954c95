// Whether two references of one file name one directory entry or two hard links, on real files.
#include "platform/fileref.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written through the bytes of the path: Qt's file names cannot hold every byte.
QByteArray writeFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, "the same bytes", 14), 14);
    ::close(fd);
    return path;
}

// A reference as the walk makes it, kept with the path exactly as given.
pl::FSRef refAt(const QByteArray& path)
{
    pl::FSRef ref = pl::makeFSRef(path);
    EXPECT_TRUE(ref.valid) << path.constData();
    ref.nativePath = pl::NativePath(path);
    return ref;
}

}  // namespace

TEST(SameDirectoryEntry, TellsAnotherPathToOneEntryFromAHardLink)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray root = pl::encodeNativePath(scratch.path());
    ASSERT_EQ(::mkdir(QByteArray(root + "/one").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(root + "/two").constData(), 0700), 0);
    const QByteArray single = writeFile(root + "/one/single");
    const QByteArray linked = writeFile(root + "/one/linked");
    ASSERT_EQ(::link(linked.constData(), QByteArray(root + "/one/linked-too").constData()), 0);
    ASSERT_EQ(::link(linked.constData(), QByteArray(root + "/two/linked").constData()), 0);
    const QByteArray odd = writeFile(root + "/one/odd\xff");
    ASSERT_EQ(::link(odd.constData(), QByteArray(root + "/two/odd\xff").constData()), 0);

    struct Case {
        const char* what;
        QByteArray one, two;
        bool sameEntry;
    };
    const Case cases[] = {
        {"one path", single, single, true},
        // "one/./x" names what "one/x" names, as a folder mounted at a second place would.
        {"another path to a file of one link", single, root + "/one/./single", true},
        {"another path to an entry of a linked file", linked, root + "/one/./linked", true},
        {"another path through the parent", linked, root + "/two/../one/linked", true},
        {"hard links in one folder", linked, root + "/one/linked-too", false},
        {"hard links of one name in two folders", linked, root + "/two/linked", false},
        {"hard links whose name is not UTF-8", odd, root + "/two/odd\xff", false},
        {"another path to a name that is not UTF-8", odd, root + "/one/./odd\xff", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pl::sameDirectoryEntry(refAt(c.one), refAt(c.two)), c.sameEntry) << c.what;
        EXPECT_EQ(pl::sameDirectoryEntry(refAt(c.two), refAt(c.one)), c.sameEntry) << c.what << ", turned round";
    }
    // Qt cannot name these to remove them with the folder.
    ::unlink(odd.constData());
    ::unlink(QByteArray(root + "/two/odd\xff").constData());
}

TEST(SameDirectoryEntry, OnlyThePathTellsWhenAPathNoLongerNamesTheFile)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray root = pl::encodeNativePath(scratch.path());
    const QByteArray kept = writeFile(root + "/kept");
    const QByteArray gone = QByteArray(root + "/gone");
    ASSERT_EQ(::link(kept.constData(), gone.constData()), 0);
    const pl::FSRef keptRef = refAt(kept);
    pl::FSRef goneRef = refAt(gone);
    ASSERT_EQ(::unlink(gone.constData()), 0);
    EXPECT_FALSE(pl::sameDirectoryEntry(keptRef, goneRef));
    writeFile(gone);  // another file at the path now
    EXPECT_FALSE(pl::sameDirectoryEntry(keptRef, goneRef));
    // No file known behind two references of one path: the same entry all the same.
    goneRef.inode = 0;
    EXPECT_TRUE(pl::sameDirectoryEntry(goneRef, goneRef));
}
