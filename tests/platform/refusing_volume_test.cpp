// The test volume the other tests lean on refuses exactly what it is asked to, so that a test on it that
// passes shows the refusal was met, not missed.
#include "tests/common/refusing_volume.h"

#include "platform/fileref.h"
#include "platform/volumetraits.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool makeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("bytes") == 5;
}

TEST(RefusingVolume, RefusesTheCallsItIsAskedToAndPassesTheOthersThrough)
{
    RefusingVolume volume(QStringLiteral("noreplace,link,chmod,xattr,createin=Shut,list=Shut/Unlisted"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(makeFile(volume.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("Shut")));

    errno = 0;
    EXPECT_EQ(renameat2(AT_FDCWD, native(volume.filePath("a")), AT_FDCWD, native(volume.filePath("b")),
                        RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(link(native(volume.filePath("a")), native(volume.filePath("c"))), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(chmod(native(volume.filePath("a")), 0600), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_EQ(setxattr(native(volume.filePath("a")), "user.x", "1", 1, 0), -1);
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_FALSE(makeFile(volume.filePath(QStringLiteral("Shut/new"))));
    EXPECT_EQ(errno, EACCES);
    // The folder that is not listed is there, and what it holds can be reached by name.
    ASSERT_TRUE(QDir(volume.backingPath()).mkpath(QStringLiteral("Shut/Unlisted")));
    ASSERT_TRUE(makeFile(volume.backingPath(QStringLiteral("Shut/Unlisted/inside"))));
    DIR* unlisted = opendir(native(volume.filePath("Shut/Unlisted")));
    ASSERT_TRUE(unlisted);
    errno = 0;
    EXPECT_EQ(readdir(unlisted), nullptr);
    EXPECT_EQ(errno, EACCES);
    closedir(unlisted);
    EXPECT_TRUE(QFile::exists(volume.filePath(QStringLiteral("Shut/Unlisted/inside"))));
    EXPECT_EQ(QDir(volume.filePath(QStringLiteral("Shut"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Unlisted")});

    // What is not refused works, on the host folder behind it too.
    EXPECT_EQ(rename(native(volume.filePath("a")), native(volume.filePath("b"))), 0);
    EXPECT_TRUE(QFile::exists(volume.backingPath(QStringLiteral("b"))));
    EXPECT_EQ(lchown(native(volume.filePath("b")), getuid(), getgid()), 0);
    EXPECT_TRUE(makeFile(volume.backingPath(QStringLiteral("Shut/made-behind"))));
    QFile shutFile(volume.filePath(QStringLiteral("Shut/made-behind")));
    EXPECT_TRUE(shutFile.open(QIODevice::ReadWrite));
}

TEST(RefusingVolume, WithNothingRefusedBehavesAsTheHostFolder)
{
    RefusingVolume volume(QString{});
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(makeFile(volume.filePath(QStringLiteral("a"))));
    EXPECT_EQ(renameat2(AT_FDCWD, native(volume.filePath("a")), AT_FDCWD, native(volume.filePath("b")),
                        RENAME_NOREPLACE), 0);
    EXPECT_EQ(link(native(volume.filePath("b")), native(volume.filePath("c"))), 0);
    EXPECT_EQ(chmod(native(volume.filePath("c")), 0600), 0);
}

}  // namespace

namespace {

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(RefusingVolume, ActsAsAStickGivingNewNumbersAtEachMountFoldingCaseAndKeepingNoChangeTime)
{
    RefusingVolume volume(QString{}, QStringLiteral("newinodes,foldcase,ctimeismtime"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(makeFile(volume.filePath(QStringLiteral("photo.jpg"))));

    // Case: another case finds the item, a new item of another case is refused, a case-only rename renames.
    EXPECT_TRUE(QFile::exists(volume.filePath(QStringLiteral("PHOTO.jpg"))));
    EXPECT_EQ(open(native(volume.filePath("Photo.JPG")), O_CREAT | O_EXCL | O_WRONLY, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(rename(native(volume.filePath("photo.jpg")), native(volume.filePath("Photo.JPG"))), 0);
    EXPECT_EQ(QDir(volume.backingPath()).entryList(QDir::Files), QStringList{QStringLiteral("Photo.JPG")});

    // The change time is the modification time, even after a change of mode.
    ASSERT_EQ(chmod(native(volume.filePath("Photo.JPG")), 0600), 0);
    struct stat st {};
    ASSERT_EQ(lstat(native(volume.filePath("Photo.JPG")), &st), 0);
    EXPECT_EQ(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(st.st_ctim.tv_nsec, st.st_mtim.tv_nsec);

    // Numbers of this mount's own, others after a replug.
    const ino_t before = inodeOf(volume.filePath(QStringLiteral("Photo.JPG")));
    EXPECT_NE(before, inodeOf(volume.backingPath(QStringLiteral("Photo.JPG"))));
    ASSERT_TRUE(volume.remount()) << volume.skipReason().toStdString();
    const ino_t after = inodeOf(volume.filePath(QStringLiteral("Photo.JPG")));
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
}

// As sshfs once the kernel forgot an item: a new number at every lookup, of a file and of a folder alike.
// An item known from before is still there at its place, and gone once removed; two names of one folder
// are never one entry.
TEST(RefusingVolume, GivesANewNumberAtEveryLookupAndAnItemIsKnownByItsPlaceThere)
{
    RefusingVolume volume(QString{}, QStringLiteral("lookupinodes"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(makeFile(volume.filePath(QStringLiteral("one.jpg"))));
    ASSERT_TRUE(makeFile(volume.filePath(QStringLiteral("two.jpg"))));
    ASSERT_TRUE(QDir().mkpath(volume.filePath(QStringLiteral("Album"))));
    for (const char* name : {"one.jpg", "Album"}) {
        SCOPED_TRACE(name);
        const QString path = volume.filePath(QString::fromLatin1(name));
        const ino_t first = inodeOf(path);
        EXPECT_NE(first, 0u);
        EXPECT_NE(inodeOf(path), first);
    }
    ASSERT_FALSE(pl::inodeNumbersLastAt(volume.filePath(QStringLiteral("one.jpg"))));

    const pl::FSRef one = pl::makeFSRef(volume.filePath(QStringLiteral("one.jpg")));
    const pl::FSRef two = pl::makeFSRef(volume.filePath(QStringLiteral("two.jpg")));
    ASSERT_TRUE(one.valid);
    EXPECT_EQ(pl::itemAtPath(one), pl::ItemAtPath::Same);
    EXPECT_TRUE(pl::stillSameItem(one));
    EXPECT_FALSE(pl::sameDirectoryEntry(one, two));
    ASSERT_TRUE(QFile::remove(volume.filePath(QStringLiteral("one.jpg"))));
    EXPECT_EQ(pl::itemAtPath(one), pl::ItemAtPath::NotThere);
}

}  // namespace
