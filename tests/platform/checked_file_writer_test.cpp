#include "platform/checkedfilewriter.h"
#include "platform/paths.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using pl::CheckedFileWriter;
using pl::LinkRule;
namespace faults = pl::checked_write_faults;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path, bool follow = true)
{
    struct stat st {};
    const QByteArray native = pl::encodeNativePath(path);
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return 0;
    return st.st_mode;
}

// Every name in folder: a failed write leaves no temporary behind.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each case runs on both roads: into an unnamed file named at the commit, and (where the file system has
// no unnamed files) into a named temporary from the start.
struct CheckedFileWriterTest : ::testing::TestWithParam<bool> {
    QString folder = testing_support::makeScratchFolder(QStringLiteral("writer"));
    QString file = folder + QStringLiteral("/settings.plist");
    const QByteArray old = QByteArray(654, 'o');

    void SetUp() override
    {
        faults::refuseUnnamedTemporaries(GetParam());
        ASSERT_TRUE(testing_support::writeFile(file, old));
        ASSERT_EQ(::chmod(pl::encodeNativePath(file).constData(), 0640), 0);
    }
    void TearDown() override { faults::clear(); }
};

}  // namespace

TEST_P(CheckedFileWriterTest, AWholeWriteReplacesTheFileAndKeepsItsPermissionBits)
{
    QString error;
    ASSERT_TRUE(pl::writeFileWhole(file, "fresh", &error)) << error.toStdString();
    EXPECT_EQ(contentOf(file), QByteArray("fresh"));
    EXPECT_EQ(modeOf(file) & 07777, mode_t(0640));
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("settings.plist")});
}

// Each step that can meet a full volume: the old file stays byte for byte, with its bits, the temporary
// goes, and the caller hears the system's own words for the cause.
TEST_P(CheckedFileWriterTest, AFailureAtAnyStepKeepsTheOldFileWholeAndSaysTheRealCause)
{
    const struct {
        faults::Step step;
        int nth;
        int error;
    } cases[] = {
        {faults::Step::Write, 1, ENOSPC},
        {faults::Step::Write, 3, ENOSPC},  // after two pieces went out
        {faults::Step::Sync, 1, ENOSPC},   // the bytes placed only when synced, as on a full volume
        {faults::Step::Sync, 1, EIO},
        {faults::Step::Rename, 1, EACCES},
        {faults::Step::Link, 1, EMLINK},  // the unnamed file cannot be named
    };
    for (const auto& c : cases) {
        if (c.step == faults::Step::Link && GetParam())
            continue;  // the named road has no link
        SCOPED_TRACE(::testing::Message() << "step " << int(c.step) << ", call " << c.nth << ", " << std::strerror(c.error));
        faults::failAt(c.step, c.nth, c.error);
        CheckedFileWriter writer(file);
        bool ok = writer.open();
        for (int piece = 0; ok && piece < 4; ++piece)
            ok = writer.write(QByteArray(4096, 'n'));
        ok = ok && writer.commit();
        faults::clear();
        faults::refuseUnnamedTemporaries(GetParam());
        EXPECT_FALSE(ok);
        EXPECT_EQ(writer.errorNumber(), c.error);
        EXPECT_EQ(writer.errorString(), QString::fromLocal8Bit(std::strerror(c.error)));
        EXPECT_EQ(contentOf(file), old);
        EXPECT_EQ(modeOf(file) & 07777, mode_t(0640));
        EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("settings.plist")});
    }
}

TEST_P(CheckedFileWriterTest, ADiscardedWriteLeavesNothing)
{
    {
        CheckedFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("half"));
    }  // dropped without commit, as a stopped job does
    EXPECT_EQ(contentOf(file), old);
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("settings.plist")});
}

// What may stand at the path, and what each rule does with it.
TEST_P(CheckedFileWriterTest, OnlyRegularFilesAreWrittenAndALinkIsFollowedOnlyForAUsersFile)
{
    const QString outside = testing_support::makeScratchFolder(QStringLiteral("outside")) + QStringLiteral("/dotfile");
    ASSERT_TRUE(testing_support::writeFile(outside, "kept elsewhere"));
    ASSERT_EQ(::chmod(pl::encodeNativePath(outside).constData(), 0600), 0);
    const QString pipe = folder + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(pl::encodeNativePath(pipe).constData(), 0600), 0);
    auto linkAt = [&](const QString& name, const QString& target) {
        const QString link = folder + QLatin1Char('/') + name;
        EXPECT_EQ(::symlink(pl::encodeNativePath(target).constData(), pl::encodeNativePath(link).constData()), 0);
        return link;
    };

    // A user's linked dotfile: written through, the link kept, the target's bits kept.
    const QString linked = linkAt(QStringLiteral("linked"), outside);
    QString error;
    ASSERT_TRUE(pl::writeFileWhole(linked, "through the link", &error)) << error.toStdString();
    EXPECT_TRUE(S_ISLNK(modeOf(linked, false)));
    EXPECT_EQ(contentOf(outside), QByteArray("through the link"));
    EXPECT_EQ(modeOf(outside) & 07777, mode_t(0600));

    // What is refused, and why; nothing at the path changes.
    const QString toPipe = linkAt(QStringLiteral("to-pipe"), pipe);
    const QString dangling = linkAt(QStringLiteral("dangling"), folder + QStringLiteral("/nothing"));
    const struct {
        QString path;
        QString why;
    } refused[] = {
        {pipe, QStringLiteral("it is a named pipe")},
        {toPipe, QStringLiteral("it is a symbolic link to a named pipe")},
        {folder, QStringLiteral("it is a folder")},
        {dangling, QStringLiteral("it is a symbolic link that leads to no file")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        error.clear();
        EXPECT_FALSE(pl::writeFileWhole(c.path, "never", &error));
        EXPECT_EQ(error, c.why);
    }
    EXPECT_TRUE(S_ISFIFO(modeOf(pipe, false)));
    EXPECT_TRUE(S_ISLNK(modeOf(toPipe, false)));

    // Sorvane's own state file: a link in its place is set aside and never written through.
    const QString state = linkAt(QStringLiteral("state.plist"), outside);
    CheckedFileWriter writer(state, LinkRule::SetAside);
    ASSERT_TRUE(writer.open() && writer.write("our own") && writer.commit()) << writer.errorString().toStdString();
    EXPECT_EQ(contentOf(outside), QByteArray("through the link"));
    EXPECT_TRUE(S_ISREG(modeOf(state, false)));
    EXPECT_EQ(contentOf(state), QByteArray("our own"));
    EXPECT_EQ(writer.setAsidePath(), state + QStringLiteral(".link"));
    EXPECT_EQ(QFileInfo(writer.setAsidePath()).symLinkTarget(), outside);
    // A special file stays refused under that rule too.
    EXPECT_FALSE(pl::writeFileWhole(pipe, "never", &error, LinkRule::SetAside));
    EXPECT_EQ(error, QStringLiteral("it is a named pipe"));
}

TEST_P(CheckedFileWriterTest, AnAppendOnlyFileIsNeverOpenedThroughALinkOrOnASpecialFile)
{
    const QString pipe = folder + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(pl::encodeNativePath(pipe).constData(), 0600), 0);
    const QString link = folder + QStringLiteral("/link");
    ASSERT_EQ(::symlink(pl::encodeNativePath(file).constData(), pl::encodeNativePath(link).constData()), 0);
    const struct {
        QString path;
        QString why;
    } refused[] = {
        {pipe, QStringLiteral("it is a named pipe")},  // and the open does not wait for a reader
        {link, QStringLiteral("it is a symbolic link")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        QString why;
        EXPECT_EQ(pl::openRegularFile(pl::encodeNativePath(c.path), O_WRONLY | O_APPEND | O_CREAT, 0600, &why), -1);
        EXPECT_EQ(why, c.why);
    }
    const int fd = pl::openRegularFile(pl::encodeNativePath(file), O_WRONLY | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "+", 1), 1);
    ::close(fd);
    EXPECT_EQ(contentOf(file), old + "+");
}

// A real full volume, where this machine lets the test mount one.
TEST_P(CheckedFileWriterTest, OnAFullVolumeTheOldFileStaysByteEqual)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the fault seam covers the same road";
    const QString volume = testing_support::makeScratchFolder(QStringLiteral("full"));
    if (::mount("tmpfs", pl::encodeNativePath(volume).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    const QString onVolume = volume + QStringLiteral("/kept.svli");
    ASSERT_TRUE(testing_support::writeFile(onVolume, old));
    // Fill what is left.
    QFile filler(volume + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
    }
    filler.close();

    QString error;
    EXPECT_FALSE(pl::writeFileWhole(onVolume, QByteArray(20000, 'n'), &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(contentOf(onVolume), old);
    EXPECT_EQ(namesIn(volume), QStringList({QStringLiteral("filler"), QStringLiteral("kept.svli")}));
    ::umount2(pl::encodeNativePath(volume).constData(), MNT_DETACH);
}

// What a kill leaves while the bytes are written: nothing on the unnamed road, the one temporary on the
// named one; once in place, only the file.
TEST_P(CheckedFileWriterTest, WhileTheBytesAreWrittenOnlyTheNamedRoadShowsATemporary)
{
    CheckedFileWriter writer(file);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.write(QByteArray(100000, 'n')));
    const QStringList during = namesIn(folder);
    if (GetParam()) {
        ASSERT_EQ(during.size(), 2);
        const QString temporary = during.at(during.indexOf(QStringLiteral("settings.plist")) == 0 ? 1 : 0);
        EXPECT_TRUE(pl::isWriterTemporaryName(pl::encodeNativePath(temporary), "settings.plist")) << temporary.toStdString();
    } else {
        EXPECT_EQ(during, QStringList{QStringLiteral("settings.plist")});
    }
    ASSERT_TRUE(writer.commit()) << writer.errorString().toStdString();
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("settings.plist")});
    EXPECT_EQ(contentOf(file), QByteArray(100000, 'n'));
    EXPECT_EQ(modeOf(file) & 07777, mode_t(0640));
    // A new file gets a program's bits, the umask taken off, on both roads.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString fresh = folder + QStringLiteral("/fresh.svli");
    ASSERT_TRUE(pl::writeFileWhole(fresh, "new"));
    EXPECT_EQ(modeOf(fresh) & 07777, mode_t(0666 & ~mask));
}

// A volume that keeps no modes or owners (chmod answers ENOSYS, chown EPERM, as FAT sticks and many
// shares do): a file on it is replaced again and again, never with more bits than it had.
TEST_P(CheckedFileWriterTest, OnAVolumeThatKeepsNoModesOrOwnersAFileIsReplacedAgainAndAgain)
{
    RefusingVolume volume(QStringLiteral("chmod,chown"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString onVolume = volume.filePath(QStringLiteral("kept.svli"));
    ASSERT_TRUE(testing_support::writeFile(volume.backingPath(QStringLiteral("kept.svli")), old));
    const QByteArray behind = pl::encodeNativePath(volume.backingPath(QStringLiteral("kept.svli")));
    ASSERT_EQ(::chmod(behind.constData(), 0640), 0);
    // Another owner, so that root's writer tries to give the file back to it.
    ASSERT_EQ(::chown(behind.constData(), ::geteuid() + 1234, ::getegid() + 1234), 0);
    const mode_t mask = ::umask(022);
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second")}) {
        QString error;
        EXPECT_TRUE(pl::writeFileWhole(onVolume, bytes, &error)) << error.toStdString();
        EXPECT_EQ(contentOf(onVolume), bytes);
        EXPECT_EQ(modeOf(onVolume) & 07777, mode_t(0640)) << "the old bits, less the umask, from the start";
    }
    ::umask(mask);
    EXPECT_EQ(namesIn(volume.path()), QStringList{QStringLiteral("kept.svli")});
}

// A folder where the user may change a file but not create one: the file is not written over in place.
// It stays byte for byte, and the cause names the folder's permission, never free space.
TEST_P(CheckedFileWriterTest, WhereNoFileMayBeMadeBesideItTheFileStaysWholeAndTheFoldersPermissionIsSaid)
{
    RefusingVolume volume(QStringLiteral("createin=Shut"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(QDir().mkpath(volume.backingPath(QStringLiteral("Shut"))));
    ASSERT_TRUE(testing_support::writeFile(volume.backingPath(QStringLiteral("Shut/kept.svli")), old));
    const QString shut = volume.filePath(QStringLiteral("Shut"));
    CheckedFileWriter writer(shut + QStringLiteral("/kept.svli"));
    const bool written = writer.open() && writer.write("new") && writer.commit();
    EXPECT_FALSE(written);
    EXPECT_EQ(writer.errorNumber(), EACCES);
    EXPECT_EQ(writer.errorString(),
              QStringLiteral("you have no permission to create files in the folder “%1”").arg(pl::displayPath(shut)));
    EXPECT_EQ(contentOf(shut + QStringLiteral("/kept.svli")), old);
    EXPECT_EQ(namesIn(shut), QStringList{QStringLiteral("kept.svli")});
}

INSTANTIATE_TEST_SUITE_P(Roads, CheckedFileWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& road) {
                             return road.param ? std::string("NamedTemporary") : std::string("UnnamedFile");
                         });

namespace {

void makeOld(const QString& path, const QByteArray& bytes = "left")
{
    ASSERT_TRUE(testing_support::writeFile(path, bytes));
    const struct timespec times[2] = {{::time(nullptr) - pl::kWriterLeftoverAgeSeconds - 60, 0},
                                      {::time(nullptr) - pl::kWriterLeftoverAgeSeconds - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// Only the writer's own temporaries go, by their exact name, once old enough; anything a user may have
// named alike stays.
TEST(WriterLeftovers, OnlyTheWritersOwnOldTemporariesAreRemoved)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("leftovers"));
    const QString ours = QStringLiteral(".result.svli.sorvane-0123456789abcdef");
    const QString record = QStringLiteral("..Sorvane_3.sorvane-fedcba9876543210");
    const QStringList lookAlikes = {
        QStringLiteral(".result.svli.sorvane-backup"),
        QStringLiteral(".result.svli.sorvane-0123456789abcde"),    // one digit short
        QStringLiteral(".result.svli.sorvane-0123456789abcdef0"),  // one too many
        QStringLiteral(".result.svli.sorvane-0123456789ABCDEF"),
        QStringLiteral("result.svli.sorvane-0123456789abcdef"),    // no leading dot
        QStringLiteral("..sorvane-0123456789abcdef"),              // no name
        QStringLiteral(".result.svli.sorvane-0123456789abcdef.txt"),
        QStringLiteral("result.svli"),
    };
    for (const QString& name : lookAlikes)
        makeOld(folder + QLatin1Char('/') + name);
    makeOld(folder + QLatin1Char('/') + ours);
    makeOld(folder + QLatin1Char('/') + record);
    // Ours by name, but fresh (a write under way), a folder, a link, or a file with a second name.
    const QString fresh = QStringLiteral(".fresh.sorvane-00000000000000aa");
    ASSERT_TRUE(testing_support::writeFile(folder + QLatin1Char('/') + fresh, "writing"));
    const QString asFolder = QStringLiteral(".folder.sorvane-00000000000000bb");
    ASSERT_TRUE(QDir(folder).mkdir(asFolder));
    const QString asLink = QStringLiteral(".link.sorvane-00000000000000cc");
    ASSERT_EQ(::symlink("result.svli", pl::encodeNativePath(folder + QLatin1Char('/') + asLink).constData()), 0);
    const QString linked = QStringLiteral(".linked.sorvane-00000000000000dd");
    makeOld(folder + QLatin1Char('/') + linked);
    ASSERT_EQ(::link(pl::encodeNativePath(folder + QLatin1Char('/') + linked).constData(),
                     pl::encodeNativePath(folder + QStringLiteral("/hard")).constData()), 0);

    // Beside one document: only that document's.
    EXPECT_EQ(pl::removeWriterLeftoversOf(folder + QStringLiteral("/other.svli")), 0);
    EXPECT_EQ(pl::removeWriterLeftoversOf(folder + QStringLiteral("/result.svli")), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + ours));
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + record));
    // The whole folder.
    EXPECT_EQ(pl::removeWriterLeftovers(folder), 1);
    QStringList left = lookAlikes;
    left << fresh << asFolder << asLink << linked << QStringLiteral("hard");
    left.sort();
    QStringList names = namesIn(folder);
    names.sort();
    EXPECT_EQ(names, left);
}

// A save killed at its commit left its temporary: the document's next save clears it.
TEST(WriterLeftovers, TheNextWriteOfAFileRemovesWhatAKilledWriteOfItLeft)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("next-write"));
    const QString leftover = folder + QStringLiteral("/.result.svli.sorvane-00000000deadbeef");
    const QString otherFiles = folder + QStringLiteral("/.notes.txt.sorvane-00000000deadbeef");
    makeOld(leftover);
    makeOld(otherFiles);
    ASSERT_TRUE(pl::writeFileWhole(folder + QStringLiteral("/result.svli"), "saved"));
    QStringList names = namesIn(folder);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".notes.txt.sorvane-00000000deadbeef"), QStringLiteral("result.svli")}));
}
