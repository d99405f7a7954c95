// A rename that never replaces, and the Trash, on a volume that refuses the no-replace rename and hard
// links (as libfuse-2 file systems, FAT and exFAT through FUSE, sshfs and NFS do), judged by the host folder
// behind the volume; the same cases run on a volume that refuses nothing, where the kernel's own
// no-replace rename answers.
#include "platform/fileref.h"
#include "platform/folders.h"
#include "platform/renames.h"
#include "platform/trash.h"

#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/stick_volume.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::folderTree;
using testing_support::treeLines;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int renamed(const RefusingVolume& volume, const QString& from, const QString& to)
{
    return pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(volume.filePath(from)).constData(), AT_FDCWD,
                                      QFile::encodeName(volume.filePath(to)).constData());
}

class RenameWithoutReplacing : public ::testing::TestWithParam<const char*> {};

TEST_P(RenameWithoutReplacing, MovesFilesFoldersAndLinksToFreeNamesAndReplacesNothing)
{
    RefusingVolume volume(QString::fromLatin1(GetParam()));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("file"), "file"));
    ASSERT_TRUE(writeFile(volume.filePath("taken"), "taken"));
    ASSERT_TRUE(writeFile(volume.filePath("folder/inside"), "inside"));
    ASSERT_TRUE(QDir(volume.path()).mkpath("empty folder"));
    ASSERT_TRUE(QDir(volume.path()).mkpath("Shut"));
    ASSERT_TRUE(QFile::link("taken", volume.filePath("link")));

    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // In order: each row meets what the rows before it left.
    const Case cases[] = {
        {"file", "taken", EEXIST},
        {"file", "empty folder", EEXIST},
        {"folder", "empty folder", EEXIST},  // a folder never replaces an empty one
        {"folder", "taken", EEXIST},
        {"folder", "folder/deeper", EINVAL},  // into itself: the name claimed inside it goes again
        {"file", "Shut/file", EACCES},        // the folder takes no new item: said as it is
        {"missing", "anywhere", ENOENT},
        {"file", "moved file", 0},
        {"folder", "moved folder", 0},
        {"link", "moved link", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renamed(volume, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.error)
            << c.from << " -> " << c.to;

    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Shut/", "empty folder/", "moved file=file", "moved folder/", "moved folder/inside=inside",
                           "moved link->taken", "taken=taken"}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, RenameWithoutReplacing,
                         ::testing::Values("noreplace,link,createin=Shut", "createin=Shut"));

TEST(TrashOnARefusingVolume, ItemsGoIntoTheVolumesTrashWithTheirInfoAndTakenNamesGetFreeOnes)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString trash = QStringLiteral(".Trash-") + QString::number(::getuid());
    ASSERT_TRUE(writeFile(volume.filePath("Album/song.mp3"), "song"));
    ASSERT_TRUE(writeFile(volume.filePath("Album/Copy/song.mp3"), "copy"));
    ASSERT_TRUE(writeFile(volume.filePath("song.mp3"), "top"));

    for (const char* item : {"Album/song.mp3", "Album/Copy/song.mp3", "Album/Copy"}) {
        pl::TrashedItem trashed;
        ASSERT_EQ(pl::moveToTrash(volume.filePath(QString::fromLatin1(item)), &trashed), pl::kNoErr) << item;
        EXPECT_EQ(trashed.originalPath, volume.filePath(QString::fromLatin1(item)));
    }
    // A .trashinfo whose name is taken already is passed over: nothing of another's is replaced.
    ASSERT_TRUE(writeFile(volume.backingPath(trash + "/info/song 3.mp3.trashinfo"), "another's"));
    ASSERT_EQ(pl::moveToTrash(volume.filePath("song.mp3")), pl::kNoErr);

    // Each .trashinfo names its item relative to the volume's top folder.
    EXPECT_EQ(folderTree(volume.backingPath()), treeLines({"Album/", trash + "/", trash + "/files/", trash + "/files/Copy/",
                                  trash + "/files/song 2.mp3=copy", trash + "/files/song 4.mp3=top",
                                  trash + "/files/song.mp3=song", trash + "/info/",
                                  trash + "/info/Copy.trashinfo=Album/Copy",
                                  trash + "/info/song 2.mp3.trashinfo=Album/Copy/song.mp3",
                                  trash + "/info/song 3.mp3.trashinfo=another's",
                                  trash + "/info/song 4.mp3.trashinfo=song.mp3",
                                  trash + "/info/song.mp3.trashinfo=Album/song.mp3"}));
}

}  // namespace

namespace {

// A volume that folds case (FAT, exFAT), with and without the no-replace rename, and one that answers a
// case-only rename as done without doing it (the kernel's FAT and exFAT): the new name of a case-only
// rename finds the item itself.
struct Folding {
    const char* refusals;
    const char* acts;
};

void PrintTo(const Folding& folding, std::ostream* out)
{
    *out << folding.refusals << " / " << folding.acts;
}

class CaseOnlyRename : public ::testing::TestWithParam<Folding> {};

TEST_P(CaseOnlyRename, RenamesTheItemItselfAndStillRefusesAnotherItemOfAFoldingName)
{
    RefusingVolume volume(QString::fromLatin1(GetParam().refusals), QString::fromLatin1(GetParam().acts));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("photo.jpg"), "photo"));
    ASSERT_TRUE(writeFile(volume.filePath("other.txt"), "other"));
    ASSERT_TRUE(writeFile(volume.filePath("Album/inside.jpg"), "inside"));

    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // In order: each row meets what the rows before it left.
    const Case cases[] = {
        {"photo.jpg", "Photo.JPG", 0},
        {"Album", "ALBUM", 0},
        {"other.txt", "PHOTO.jpg", EEXIST},    // another item's name, in any case
        {"other.txt", "album", EEXIST},
        {"Photo.JPG", "photo.jpg", 0},          // and back
    };
    for (const Case& c : cases)
        EXPECT_EQ(renamed(volume, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.error)
            << c.from << " -> " << c.to;
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"ALBUM/", "ALBUM/inside.jpg=inside", "other.txt=other", "photo.jpg=photo"}));
    EXPECT_TRUE(QDir(pl::stateFolder() + QStringLiteral("/claims")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Volumes, CaseOnlyRename,
                         ::testing::Values(Folding{"noreplace,link", "foldcase"}, Folding{"", "foldcase"},
                                           Folding{"noreplace,link", "foldcase,keepcase"},
                                           Folding{"", "foldcase,keepcase"}));

// The same rows on a real exFAT stick, where exfat-fuse is installed: it folds case and has no no-replace
// rename, so every rename takes the road of the claimed name.
TEST(CaseOnlyRename, OnARealExFatStickRenamesTheItemItselfAndStillRefusesAnotherItemOfAFoldingName)
{
    StickVolume stick;
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    ASSERT_TRUE(writeFile(stick.filePath("photo.jpg"), "photo"));
    ASSERT_TRUE(writeFile(stick.filePath("other.txt"), "other"));
    ASSERT_TRUE(writeFile(stick.filePath("Album/inside.jpg"), "inside"));
    auto renamedOnStick = [&stick](const char* from, const char* to) {
        return pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(stick.filePath(QString::fromLatin1(from))).constData(),
                                          AT_FDCWD, QFile::encodeName(stick.filePath(QString::fromLatin1(to))).constData());
    };
    EXPECT_EQ(renamedOnStick("photo.jpg", "Photo.JPG"), 0);
    EXPECT_EQ(renamedOnStick("Album", "ALBUM"), 0);
    EXPECT_EQ(renamedOnStick("other.txt", "PHOTO.jpg"), EEXIST);
    EXPECT_EQ(renamedOnStick("other.txt", "album"), EEXIST);
    ASSERT_TRUE(stick.remount()) << stick.skipReason().toStdString();
    EXPECT_EQ(folderTree(stick.path()), treeLines({"ALBUM/", "ALBUM/inside.jpg=inside", "Photo.JPG=photo", "other.txt=other"}));
    EXPECT_TRUE(QDir(pl::stateFolder() + QStringLiteral("/claims")).isEmpty());
}

TEST(CaseOnlyRename, OnAVolumeThatKeepsCaseASecondLinkUnderTheOtherCaseIsATakenName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("photo.jpg"), "photo"));
    ASSERT_EQ(::link(QFile::encodeName(folder.filePath("photo.jpg")).constData(),
                     QFile::encodeName(folder.filePath("Photo.JPG")).constData()), 0);
    EXPECT_EQ(pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(folder.filePath("photo.jpg")).constData(), AT_FDCWD,
                                         QFile::encodeName(folder.filePath("Photo.JPG")).constData()),
              EEXIST);
    EXPECT_EQ(folderTree(folder.path()), treeLines({"Photo.JPG=photo", "photo.jpg=photo"}));
}

}  // namespace
