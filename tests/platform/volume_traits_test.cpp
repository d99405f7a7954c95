/*
 * Tests two judgements about a file system: whether its inode numbers last and whether its change
 * times can be trusted. They are asked first by type name, then by path against a scripted mount
 * table, and last on a real mounted exFAT volume. The scripted table outlives the call that sets
 * it, so the test that sets it also resets it.
 */
#include <gtest/gtest.h>

#include "platform/volumetraits.h"
#include "platform/volumes.h"

namespace {

struct TypeCase {
    const char* fsType;
    bool inodesLast;
    bool changeTimesTrusted;
};

TEST(VolumeTraits, SticksCardsAndSharesAreNeverKnownByInodeAndFatKindsKeepNoChangeTime)
{
    // The two answers are independent: network shares fail on inode numbers but keep trusted
    // change times, while the FAT and FUSE types fail on both.
    const TypeCase cases[] = {
        {"ext4", true, true},        {"btrfs", true, true},       {"xfs", true, true},
        {"tmpfs", true, true},       {"ntfs3", true, true},       {"overlay", true, true},
        {"vfat", false, false},      {"msdos", false, false},     {"exfat", false, false},
        {"fuseblk", false, false},   {"fuse.exfat", false, false}, {"fuse.refusefs", false, false},
        {"fuse", false, false},      {"nfs", false, true},        {"nfs4", false, true},
        {"cifs", false, true},       {"smb3", false, true},       {"9p", false, true},
    };
    for (const TypeCase& c : cases) {
        const QString type = QString::fromLatin1(c.fsType);
        EXPECT_EQ(pl::inodeNumbersLastOnFileSystemType(type), c.inodesLast) << c.fsType;
        EXPECT_EQ(pl::changeTimesTrustedOnFileSystemType(type), c.changeTimesTrusted) << c.fsType;
    }
}

TEST(VolumeTraits, APathIsJudgedByTheInnermostMountThatHoldsIt)
{
    // In each line the fifth field is the mount point and the type follows the lone dash, so an
    // ext4 mount lies inside the vfat stick.
    pl::setMountInfoForTesting(
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/stick rw,relatime - vfat /dev/sdb1 rw\n"
        "41 40 0:50 / /media/stick/inner rw - ext4 /dev/sdc1 rw\n");
    EXPECT_TRUE(pl::inodeNumbersLastAt(QStringLiteral("/home/me/a.jpg")));
    EXPECT_FALSE(pl::inodeNumbersLastAt(QStringLiteral("/media/stick/DCIM/a.jpg")));
    EXPECT_FALSE(pl::changeTimesTrustedAt(QStringLiteral("/media/stick/a.jpg")));
    EXPECT_TRUE(pl::inodeNumbersLastAt(QStringLiteral("/media/stick/inner/a.jpg")));
    // Shares its first letters with /media/stick but is not below it, so the root's ext4 decides;
    // a plain prefix comparison would answer false.
    EXPECT_TRUE(pl::inodeNumbersLastAt(QStringLiteral("/media/sticker/a.jpg")));
    pl::setMountInfoForTesting({});
}

}  // namespace

#include "tests/common/stick_volume.h"

#include <sys/stat.h>

namespace {

TEST(VolumeTraits, ARealExFatStickIsJudgedAsAStick)
{
    {
        StickVolume stick;
        if (!stick.mounted())
            GTEST_SKIP() << stick.skipReason().toStdString();
        QFile file(stick.filePath(QStringLiteral("photo.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        file.close();
        EXPECT_FALSE(pl::inodeNumbersLastAt(stick.filePath(QStringLiteral("photo.jpg"))));
        EXPECT_FALSE(pl::changeTimesTrustedAt(stick.filePath(QStringLiteral("photo.jpg"))));
        struct stat st {};
        // The file was written as photo.jpg, so this succeeds only where names match without
        // regard to case.
        ASSERT_EQ(lstat(QFile::encodeName(stick.filePath(QStringLiteral("PHOTO.JPG"))).constData(), &st), 0)
            << "a stick finds a name whatever its case";
        // The change time just repeats the modification time, compared in whole seconds.
        EXPECT_EQ(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
        ASSERT_TRUE(stick.remount()) << stick.skipReason().toStdString();
        EXPECT_TRUE(QFile::exists(stick.filePath(QStringLiteral("photo.jpg"))));
    }
}

}  // namespace
