/*
 * Checks how items are put in the trash: which trash folder a path gets, what name the item takes
 * there, and what its info file says. The fixture deletes the home trash before each test, so
 * names and folder creation start from a known state. The tests then look at the result on disk as
 * well as at the returned paths, because an entry under files/ and its .trashinfo under info/ must
 * agree. The last test checks the info text alone, without touching the disk.
 */
#include "core/files/QVFilesUtilities.h"
#include "files_fixtures.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

using namespace files_fixtures;

namespace {

// A file that cannot be opened reads as empty, so comparing with expected non-empty text also
// fails when the file is missing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uses lstat so that a link reports its own mode. The zeroed struct makes a failed call give 0,
// which cannot pass for 0700.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeScratchFolder(QStringLiteral("trash"));
        QDir(pl::dataFolder() + QStringLiteral("/Trash")).removeRecursively();
    }
    QString homeTrash() const { return pl::dataFolder() + QStringLiteral("/Trash"); }
    QVFilesUtilities files;
    QString folder;
};

}  // namespace

TEST_F(Trash, TheHomeVolumeUsesTheHomeTrash)
{
    pl::TrashFolder trash;
    // Must come before the creating call: SetUp removed the folder, and with false the lookup
    // reports that instead of making it. The item "x" never exists, only its location counts.
    EXPECT_EQ(pl::trashFolderForItem(child(folder, QStringLiteral("x")), false, &trash), pl::kFileNotFoundErr);
    ASSERT_EQ(pl::trashFolderForItem(child(folder, QStringLiteral("x")), true, &trash), 0);
    EXPECT_TRUE(trash.isHomeTrash);
    EXPECT_EQ(trash.path, homeTrash());
    for (const QString& f : {trash.path, trash.filesFolder(), trash.infoFolder()}) {
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_EQ(modeOf(f), mode_t(0700)) << f.toStdString();
    }

    // Starts at 1 so that the zero expected below has to be written by one of the calls.
    qint32 status = 1;
    const pl::FSRef item = files.fsRefFromPath(folder, &status);
    const pl::FSRef ref = files.trashFSRefForItemRef(item, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ref.path(), homeTrash());
    files.trashFSRefForItemRef(pl::FSRef(), &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);
    files.startupTrashFSRef(&status);
    EXPECT_TRUE(status == 0 || status == pl::kAccessDeniedErr) << status;
}

TEST_F(Trash, OtherVolumesUseTheirTopFolderTrash)
{
    // /dev/shm is a file system of its own on most machines: its top folder holds .Trash-<uid>.
    struct stat shm {};
    struct stat home {};
    // Differing st_dev values show that the two paths lie on different file systems. Without that
    // the item would go to the home trash and the test would prove nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(folder).constData(), &home) != 0
        || shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable file system other than the home's";
    const QString trashPath = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
    // Noted before anything is trashed, so that the cleanup removes the whole folder only if this
    // test brought it into being.
    const bool existed = QFileInfo::exists(trashPath);
    const QString scratch = QStringLiteral("/dev/shm/sorvane-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    ASSERT_TRUE(writeFile(scratch + QStringLiteral("/deep/item name.txt"), "x"));

    pl::TrashFolder trash;
    const int status = pl::trashFolderForItem(scratch + QStringLiteral("/deep/item name.txt"), true, &trash);
    pl::TrashedItem trashed;
    const int moved = pl::moveToTrash(scratch + QStringLiteral("/deep/item name.txt"), &trashed);
    const QByteArray info = readAll(trashed.infoPath);
    // Cleanup runs before the first check on the results, because a failing ASSERT returns at once
    // and would leave files behind in /dev/shm. The info text has to be read before this point.
    if (moved == 0) {
        QFile::remove(trashed.trashedPath);
        QFile::remove(trashed.infoPath);
    }
    if (!existed)
        QDir(trashPath).removeRecursively();
    QDir(scratch).removeRecursively();

    ASSERT_EQ(status, 0);
    EXPECT_FALSE(trash.isHomeTrash);
    EXPECT_EQ(trash.topDirectory, QStringLiteral("/dev/shm"));
    EXPECT_EQ(trash.path, trashPath);
    // Ends the test if nothing was moved, as there is then no info to compare. In the path
    // expected below, mid(9) drops the nine characters of "/dev/shm/" and leaves a path that
    // starts with the scratch folder's name.
    ASSERT_EQ(moved, 0);
    // On a volume's own Trash the original path is written relative to its top folder.
    EXPECT_TRUE(info.contains(QByteArray("\nPath=" + QUrl::toPercentEncoding(scratch.mid(9), "/") + "/deep/item%20name.txt\n")))
        << info.constData();
}

TEST_F(Trash, MoveToTrashWritesTheInfoFileAndNeverOverwrites)
{
    const QString name = QStringLiteral("report 100% final.txt");
    const QString first = child(folder, name);
    ASSERT_TRUE(writeFile(first, "first"));
    pl::TrashedItem trashed;
    ASSERT_EQ(pl::moveToTrash(first, &trashed), 0);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(trashed.trashedPath, homeTrash() + QStringLiteral("/files/") + name);
    EXPECT_EQ(trashed.infoPath, homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    EXPECT_EQ(readAll(trashed.trashedPath), QByteArray("first"));

    const QByteArray info = readAll(trashed.infoPath);
    // A dot does not match a newline here, so the whole path has to stand on one line.
    const QRegularExpression form(QStringLiteral("^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n$"));
    const QRegularExpressionMatch match = form.match(QString::fromUtf8(info));
    ASSERT_TRUE(match.hasMatch()) << info.constData();
    // The slash is excluded from encoding and stays readable, while the space becomes %20 and the
    // percent sign %25. Decoding must then give back the exact original path.
    EXPECT_EQ(match.captured(1), QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")) + QStringLiteral("/report%20100%25%20final.txt"));
    EXPECT_EQ(QUrl::fromPercentEncoding(match.captured(1).toLatin1()), first);
    // The date carries no zone and is read as local time, like currentDateTime(). The 60 seconds
    // allow for a slow run.
    const QDateTime when = QDateTime::fromString(match.captured(2), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    EXPECT_LT(qAbs(when.secsTo(QDateTime::currentDateTime())), 60);

    // The same name again, an entry of files/ without its info, and an info without its entry: each is
    // passed over, nothing is replaced.
    ASSERT_TRUE(writeFile(first, "second"));
    ASSERT_TRUE(writeFile(homeTrash() + QStringLiteral("/files/report 100% final 2.txt"), "stray"));
    ASSERT_TRUE(writeFile(homeTrash() + QStringLiteral("/info/report 100% final 3.txt.trashinfo"), "orphan"));
    pl::TrashedItem second;
    ASSERT_EQ(pl::moveToTrash(first, &second), 0);
    // The plain name is held by the first move, 2 by the stray entry and 3 by the orphan info, so
    // 4 is the first number free in both folders. The number goes before the extension.
    EXPECT_EQ(second.trashedPath, homeTrash() + QStringLiteral("/files/report 100% final 4.txt"));
    EXPECT_EQ(readAll(second.trashedPath), QByteArray("second"));
    EXPECT_EQ(readAll(trashed.trashedPath), QByteArray("first"));
    EXPECT_EQ(readAll(homeTrash() + QStringLiteral("/files/report 100% final 2.txt")), QByteArray("stray"));
    EXPECT_EQ(readAll(homeTrash() + QStringLiteral("/info/report 100% final 3.txt.trashinfo")), QByteArray("orphan"));
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/report 100% final 3.txt")));

    // A name without an extension, a dot name and a folder.
    for (const QString& n : {QStringLiteral("README"), QStringLiteral(".profile"), QStringLiteral("Folder.d")}) {
        // The second round meets the name left by the first and so forces a numbered one.
        for (int i = 0; i < 2; ++i) {
            if (n.endsWith(QLatin1String(".d")))
                ASSERT_TRUE(writeFile(child(folder, n + QStringLiteral("/inside")), "i"));
            else
                ASSERT_TRUE(writeFile(child(folder, n), "x"));
            ASSERT_EQ(pl::moveToTrash(child(folder, n)), 0);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/README 2")));
    // The leading dot does not start an extension, so the number goes at the end. "Folder.d" does
    // have one and becomes "Folder 2.d".
    EXPECT_TRUE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/.profile 2")));
    EXPECT_TRUE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/Folder 2.d/inside")));
}

TEST_F(Trash, LinksAreTrashedThemselvesAndMissingItemsFail)
{
    const QString target = child(folder, QStringLiteral("target.txt"));
    ASSERT_TRUE(writeFile(target, "keep"));
    ASSERT_TRUE(makeLink(target, child(folder, QStringLiteral("link"))));
    pl::TrashedItem trashed;
    ASSERT_EQ(pl::moveToTrash(child(folder, QStringLiteral("link")), &trashed), 0);
    EXPECT_TRUE(QFileInfo(trashed.trashedPath).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("keep"));

    EXPECT_EQ(pl::moveToTrash(child(folder, QStringLiteral("missing"))), pl::kFileNotFoundErr);
    // A failed move must not leave an info file that describes nothing.
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + QStringLiteral("/info/missing.trashinfo")));
    EXPECT_NE(pl::moveToTrash(QStringLiteral("/")), 0);
}

TEST_F(Trash, InfoTextEncodesEveryUnsafeCharacter)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    // The format is line based, so a raw newline in a name would cut the Path entry short; it
    // becomes %0A. The accented letter is encoded by its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(pl::trashInfoText(QStringLiteral("/a b/new\nline/caf\u00e9"), when),
              QByteArray("[Trash Info]\nPath=/a%20b/new%0Aline/caf%C3%A9\nDeletionDate=2024-02-29T23:59:58\n"));
    // A name that is not UTF-8 keeps its own bytes, and they read back as they were.
    const QString odd = pl::decodeNativePath(QByteArray("/d/bad\xffname 100%.txt"));
    // The byte 0xFF never occurs in UTF-8, so the decoded string has to carry it in a form that
    // still comes out as %FF. A replacement character would lose the item's real name.
    const QByteArray text = pl::trashInfoText(odd, when);
    EXPECT_TRUE(text.contains("\nPath=/d/bad%FFname%20100%25.txt\n")) << text.constData();
    EXPECT_EQ(pl::trashInfoPathBytes(text), QByteArray("/d/bad\xffname 100%.txt"));
}
