// A rename over a claimed name cut short at each step of its road (a process of its own killed there), on
// a volume without the no-replace rename, also when the volume is pulled and plugged in again before the
// next start: that start's clean-up removes the empty placeholder and nothing of the user's, a rename
// onto a noted placeholder takes its place, and one that the volume refuses to remove is said.
#include "platform/claimnotes.h"
#include "platform/folders.h"
#include "platform/renames.h"

#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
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

QStringList notes()
{
    return QDir(pl::stateFolder() + QStringLiteral("/claims")).entryList(QDir::Files | QDir::Hidden);
}

// Runs the driver, which kills itself at the step; answers whether it was killed.
bool killedAt(const QString& step, const QStringList& job)
{
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(CLAIM_KILL_DRIVER), QStringList{step} + job);
    if (!driver.waitForFinished(30000))
        return false;
    return driver.exitStatus() == QProcess::CrashExit;
}

int renamed(const QString& from, const QString& to)
{
    return pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                                      QFile::encodeName(to).constData());
}

struct Road {
    const char* acts;  // of the volume
    bool replug;       // pulled and plugged in again before the next start
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << (road.replug ? "replugged" : "in place");
}

class ClaimCutShort : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        for (const QString& note : notes())
            QFile::remove(pl::stateFolder() + QStringLiteral("/claims/") + note);
        volume = std::make_unique<RefusingVolume>(QStringLiteral("noreplace,link"), QString::fromLatin1(GetParam().acts));
        if (!volume->mounted())
            GTEST_SKIP() << volume->skipReason().toStdString();
    }
    // The next start, after the volume came back when the road pulls it.
    int nextStart(QStringList* left = nullptr)
    {
        if (GetParam().replug) {
            EXPECT_TRUE(volume->remount()) << volume->skipReason().toStdString();
        }
        return pl::removeClaimLeftovers(left);
    }
    std::unique_ptr<RefusingVolume> volume;
};

TEST_P(ClaimCutShort, AtEachStepTheNextStartRemovesThePlaceholderAndNothingOfTheUsers)
{
    struct Item {
        const char* name;
        const char* bytes;  // nullptr: a folder
    };
    // Empty items are the hard case: once renamed, the user's own empty item stands under the name.
    const Item items[] = {{"empty.txt", ""}, {"letter.txt", "letter"}, {"Empty Folder", nullptr}};
    const struct {
        const char* step;
        bool renamed;
    } steps[] = {{"noted", false}, {"claimed", false}, {"placed", false}, {"renamed", true}};
    for (const auto& step : steps) {
        for (const Item& item : items) {
            const QString where = QStringLiteral("%1, %2").arg(QLatin1String(step.step), QLatin1String(item.name));
            SCOPED_TRACE(where.toStdString());
            const QString name = QString::fromLatin1(item.name);
            const QString from = volume->filePath(QStringLiteral("From/") + name);
            const QString to = volume->filePath(QStringLiteral("To/") + name);
            QDir(volume->backingPath()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(volume->backingPath(QStringLiteral("To"))));
            if (item.bytes)
                ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("From/") + name), item.bytes));
            else
                ASSERT_TRUE(QDir().mkpath(volume->backingPath(QStringLiteral("From/") + name)));

            ASSERT_TRUE(killedAt(QString::fromLatin1(step.step), {QStringLiteral("rename"), from, to}));
            EXPECT_EQ(notes().size(), 1) << "the claim is noted before anything is claimed";
            nextStart();

            const QString line = item.bytes ? QString(name + QLatin1Char('=') + QLatin1String(item.bytes))
                                            : QString(name + QLatin1Char('/'));
            const QString expected = step.renamed ? QStringLiteral("To/") + line : QStringLiteral("From/") + line;
            EXPECT_EQ(folderTree(volume->backingPath()), treeLines({QStringLiteral("From/"), QStringLiteral("To/"), expected}));
            EXPECT_TRUE(notes().isEmpty());
        }
    }
}

TEST_P(ClaimCutShort, ANonEmptyOrReplacedItemUnderTheNameIsNeverRemoved)
{
    const struct {
        const char* name;
        std::function<void(const QString& held)> change;  // on the host, behind the volume
        const char* line;
    } cases[] = {
        {"written.txt", [](const QString& held) { writeFile(held, "written since"); }, "To/written.txt=written since"},
        {"replaced.txt",
         [](const QString& held) {
             QFile::remove(held);
             writeFile(held, "");
             const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, QFile::encodeName(held).constData(), times, 0);
         },
         "To/replaced.txt="},
        {"folder.txt",
         [](const QString& held) {
             QFile::remove(held);
             QDir().mkpath(held);
         },
         "To/folder.txt/"},
    };
    QStringList lines{QStringLiteral("From/"), QStringLiteral("To/")};
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("From/") + name), "source"));
        ASSERT_TRUE(QDir().mkpath(volume->backingPath(QStringLiteral("To"))));
        ASSERT_TRUE(killedAt(QStringLiteral("placed"), {QStringLiteral("rename"), volume->filePath(QStringLiteral("From/") + name),
                                                        volume->filePath(QStringLiteral("To/") + name)}))
            << c.name;
        c.change(volume->backingPath(QStringLiteral("To/") + name));
        lines << QStringLiteral("From/") + name + QStringLiteral("=source") << QString::fromLatin1(c.line);
    }
    EXPECT_EQ(nextStart(), 0);
    lines.sort();
    EXPECT_EQ(folderTree(volume->backingPath()), treeLines(lines));
    EXPECT_TRUE(notes().isEmpty()) << "a name another item holds now is done with";
}

TEST_P(ClaimCutShort, ARenameOntoANotedPlaceholderTakesItsPlaceAndOntoAnotherEmptyItemIsRefused)
{
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("Trash/doc.txt")), "the document"));
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("Trash/other.txt")), "another"));
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("Documents/other.txt")), ""));
    // A restore of the document cut short: an empty file holds its own name.
    ASSERT_TRUE(killedAt(QStringLiteral("claimed"), {QStringLiteral("rename"), volume->filePath(QStringLiteral("Trash/doc.txt")),
                                                      volume->filePath(QStringLiteral("Documents/doc.txt"))}));
    if (GetParam().replug)
        ASSERT_TRUE(volume->remount());

    EXPECT_EQ(renamed(volume->filePath(QStringLiteral("Trash/doc.txt")), volume->filePath(QStringLiteral("Documents/doc.txt"))), 0);
    EXPECT_EQ(renamed(volume->filePath(QStringLiteral("Trash/other.txt")), volume->filePath(QStringLiteral("Documents/other.txt"))),
              EEXIST);
    EXPECT_EQ(folderTree(volume->backingPath()),
              treeLines({"Documents/", "Documents/doc.txt=the document", "Documents/other.txt=", "Trash/",
                         "Trash/other.txt=another"}));
    EXPECT_TRUE(notes().isEmpty());
}

TEST_P(ClaimCutShort, APlaceholderTheVolumeRefusesToRemoveIsSaidAndGoesAtTheNextStartOnceItCan)
{
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("a.txt")), "a"));
    const QByteArray mountPoint = QFile::encodeName(volume->path());
    // The volume turns read-only between the claim and the rename.
    pl::claim_faults::setHook([&](pl::claim_faults::Step step, const QByteArray&) {
        if (step == pl::claim_faults::Step::Placed)
            ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << strerror(errno);
    });
    EXPECT_EQ(renamed(volume->filePath(QStringLiteral("a.txt")), volume->filePath(QStringLiteral("b.txt"))), EROFS);
    pl::claim_faults::clear();
    EXPECT_EQ(pl::takeLeftPlaceholders(), QStringList{volume->filePath(QStringLiteral("b.txt"))});
    EXPECT_TRUE(pl::takeLeftPlaceholders().isEmpty()) << "taken once";
    EXPECT_EQ(folderTree(volume->backingPath()), treeLines({"a.txt=a", "b.txt="}));

    QStringList left;
    EXPECT_EQ(pl::removeClaimLeftovers(&left), 0);
    EXPECT_EQ(left, QStringList{volume->filePath(QStringLiteral("b.txt"))}) << "still refused: it waits";
    ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0) << strerror(errno);
    EXPECT_EQ(nextStart(), 1);
    EXPECT_EQ(folderTree(volume->backingPath()), treeLines({"a.txt=a"}));
    EXPECT_TRUE(notes().isEmpty());
}

TEST_P(ClaimCutShort, ATrashJobCutAtEitherClaimLeavesNoEmptyTrashInfoNorEmptyItemInTheTrash)
{
    const QString trash = QStringLiteral(".Trash-") + QString::number(::getuid());
    // The first claim is the .trashinfo's name, the second the item's name in files/.
    for (const char* step : {"claimed#1", "placed#1", "claimed#2", "placed#2"}) {
        SCOPED_TRACE(step);
        QDir(volume->backingPath()).removeRecursively();
        ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("song.mp3")), "song"));
        ASSERT_TRUE(killedAt(QString::fromLatin1(step), {QStringLiteral("trash"), volume->filePath(QStringLiteral("song.mp3"))}));
        nextStart();
        const std::string tree = folderTree(volume->backingPath());
        const QStringList lines = QString::fromStdString(tree).split(QLatin1Char('\n'));
        EXPECT_FALSE(lines.contains(trash + QStringLiteral("/info/song.mp3.trashinfo="))) << tree;
        EXPECT_FALSE(lines.contains(trash + QStringLiteral("/files/song.mp3="))) << tree;
        EXPECT_TRUE(lines.contains(QStringLiteral("song.mp3=song"))) << tree;
        EXPECT_TRUE(notes().isEmpty());
    }
}

TEST_P(ClaimCutShort, ACaseOnlyRenameCutWhileItsItemIsUnderAHiddenNameGetsItBackAtTheNextStart)
{
    // A volume that takes a case-only rename for no change: the item goes through a hidden name.
    volume = std::make_unique<RefusingVolume>(QStringLiteral("noreplace,link"),
                                              QString::fromLatin1(GetParam().acts) + QStringLiteral(",foldcase,keepcase"));
    if (!volume->mounted())
        GTEST_SKIP() << volume->skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("photo.jpg")), "photo"));
    ASSERT_TRUE(killedAt(QStringLiteral("setaside"), {QStringLiteral("rename"), volume->filePath(QStringLiteral("photo.jpg")),
                                                       volume->filePath(QStringLiteral("Photo.JPG"))}));
    EXPECT_EQ(QDir(volume->backingPath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(volume->backingPath(QStringLiteral("photo.jpg")))) << "it is under its hidden name";
    nextStart();
    EXPECT_EQ(folderTree(volume->backingPath()), treeLines({"photo.jpg=photo"}));
    EXPECT_TRUE(notes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Volumes, ClaimCutShort,
                         ::testing::Values(Road{"", false}, Road{"newinodes", true}),
                         [](const auto& info) { return std::string(info.param.replug ? "Replugged" : "InPlace"); });

}  // namespace
