// A rename over a claimed name cut short at each step of its road (a process of its own killed there), on
// a volume without the no-replace rename, also when the volume is pulled and plugged in again before the
// next start: that start's clean-up removes the empty placeholder and nothing of the user's, a rename
// onto a noted placeholder takes its place, and one that the volume refuses to remove is said.
#include "platform/claimnotes.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/renames.h"
#include "platform/volumes.h"

#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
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
        const char* step;  // the job is cut there
        std::function<void(const QString& held)> change;  // on the host, behind the volume
        const char* line;
    } cases[] = {
        {"written.txt", "placed", [](const QString& held) { writeFile(held, "written since"); }, "To/written.txt=written since"},
        {"replaced.txt", "placed",
         [](const QString& held) {
             QFile::remove(held);
             writeFile(held, "");
             const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, QFile::encodeName(held).constData(), times, 0);
         },
         "To/replaced.txt="},
        {"folder.txt", "placed",
         [](const QString& held) {
             QFile::remove(held);
             QDir().mkpath(held);
         },
         "To/folder.txt/"},
        // Cut before the placeholder's identity was noted; the user removed it and made an empty file of
        // that name an hour later.
        {"made later.txt", "claimed",
         [](const QString& held) {
             QFile::remove(held);
             writeFile(held, "");
             struct timespec later {};
             ::clock_gettime(CLOCK_REALTIME, &later);
             later.tv_sec += 3600;
             const struct timespec times[2] = {later, later};
             ::utimensat(AT_FDCWD, QFile::encodeName(held).constData(), times, 0);
         },
         "To/made later.txt="},
    };
    QStringList lines{QStringLiteral("From/"), QStringLiteral("To/")};
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("From/") + name), "source"));
        ASSERT_TRUE(QDir().mkpath(volume->backingPath(QStringLiteral("To"))));
        ASSERT_TRUE(killedAt(QString::fromLatin1(c.step), {QStringLiteral("rename"), volume->filePath(QStringLiteral("From/") + name),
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

TEST_P(ClaimCutShort, AClaimWhoseNoteCannotTakeThePlaceholdersIdentityIsGivenUp)
{
    ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("a.txt")), "a"));
    // The home refuses to let the note grow once the name is claimed, as a full one would.
    const auto restore = [] {
        const struct rlimit unlimited {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
    };
    const sighandler_t before = ::signal(SIGXFSZ, SIG_IGN);
    pl::claim_faults::setHook([&](pl::claim_faults::Step step, const QByteArray&) {
        if (step != pl::claim_faults::Step::Claimed)
            return;
        struct stat note {};
        ASSERT_EQ(notes().size(), 1);
        ASSERT_EQ(::stat(QFile::encodeName(pl::stateFolder() + QStringLiteral("/claims/") + notes().first()).constData(), &note), 0);
        const struct rlimit full {rlim_t(note.st_size), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
    });
    const int error = renamed(volume->filePath(QStringLiteral("a.txt")), volume->filePath(QStringLiteral("b.txt")));
    restore();
    pl::claim_faults::clear();
    ::signal(SIGXFSZ, before);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(folderTree(volume->backingPath()), treeLines({"a.txt=a"})) << "the placeholder goes with the claim";
    EXPECT_TRUE(pl::takeLeftPlaceholders().isEmpty());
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


QString claimsFolder()
{
    return pl::stateFolder() + QStringLiteral("/claims");
}

// Empties the claims folder for the next case; a link there goes, never what it leads to.
void resetClaimsFolder()
{
    const QByteArray folder = QFile::encodeName(claimsFolder());
    struct stat st {};
    if (::lstat(folder.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(folder.constData());
    else
        QDir(claimsFolder()).removeRecursively();
}

// Runs what the program runs on a thread; answers whether it came back within the time. Meanwhile
// `unblock` is called now and then once the time is up, as a volume that answers again would.
template <typename Result>
bool cameBack(std::future<Result>& running, std::chrono::milliseconds within, const std::function<void()>& unblock = {})
{
    const bool answered = running.wait_for(within) == std::future_status::ready;
    while (running.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        if (unblock)
            unblock();
    return answered;
}

// Lets a reader blocked on opening the pipe go on: a writer comes and goes.
void openAndCloseForWriting(const QString& pipe)
{
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
        QThread::msleep(50);
        ::close(fd);
    }
}

// A note as a process that no longer runs (no process has this number) would have left it.
QString foreignNoteName(int serial)
{
    return QStringLiteral("2147483646-%1").arg(serial);
}

QByteArray noteTime(const struct timespec& time)
{
    return QByteArray::number(qint64(time.tv_sec)) + '.' + QByteArray::number(qint64(time.tv_nsec));
}

// A note that names the user's item at path, claimed long ago for the item at source, which still stands.
QByteArray claimNoteNaming(const QString& path, bool isFolder, const QString& source)
{
    struct stat st {};
    ::lstat(QFile::encodeName(source).constData(), &st);
    return "Path=" + QFile::encodeName(path).toPercentEncoding("/") + "\nKind=" + (isFolder ? "folder" : "file")
        + "\nDevice=" + QByteArray::number(quint64(st.st_dev)) + "\nSource=" + QFile::encodeName(source).toPercentEncoding("/")
        + "\nSourceInode=" + QByteArray::number(quint64(st.st_ino)) + "\nSourceKind=file\nSourceSize="
        + QByteArray::number(qint64(st.st_size)) + "\nSourceModified=" + noteTime(st.st_mtim) + "\nNoted=1000000000.0\n";
}

bool mountTmpfs(const QString& at, const char* options)
{
    QDir().mkpath(at);
    return ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options) == 0;
}

// The serial of this process's last note, seen while a rename on the volume is noted.
int lastNoteSerial(const RefusingVolume& volume)
{
    int serial = 0;
    pl::claim_faults::setHook([&](pl::claim_faults::Step step, const QByteArray&) {
        if (step == pl::claim_faults::Step::Noted)
            for (const QString& name : notes())
                if (name.startsWith(QString::number(::getpid()) + QLatin1Char('-')))
                    serial = qMax(serial, name.section(QLatin1Char('-'), 1).toInt());
    });
    writeFile(volume.filePath(QStringLiteral("probe.txt")), "probe");
    renamed(volume.filePath(QStringLiteral("probe.txt")), volume.filePath(QStringLiteral("probed.txt")));
    QFile::remove(volume.filePath(QStringLiteral("probed.txt")));
    pl::claim_faults::clear();
    return serial;
}

// Names this process's next notes would take.
QStringList ownNextNoteNames(int lastSerial)
{
    QStringList names;
    for (int serial = lastSerial + 1; serial <= lastSerial + 20; ++serial)
        names << QStringLiteral("%1-%2").arg(::getpid()).arg(serial);
    names.sort();
    return names;
}

// The user's own files, a few of which look like notes or are empty as a placeholder is.
const char* const kUserLines[] = {
    "Documents/",
    "Documents/2023-report.txt=the report",
    "Documents/2147483000-7=my numbers",
    "Documents/Empty Folder/",
    "Documents/Pictures/",
    "Documents/Pictures/beach.jpg=beach",
    "Documents/empty.txt=",
    "Documents/photo.jpg=photo",
};

struct HostileState {
    const char* name;
    // Makes the state folder hostile; documents is the user's folder.
    std::function<bool(const QString& documents)> make;
    bool holdsNotes;  // a claim can still be noted there
    QStringList kept;  // names in the claims folder that are no notes of ours and stay
    std::function<void()> unblock;
    std::function<void()> undo;
};

TEST(HostileStateFolder, NothingOfTheUsersIsTouchedAndNothingWaitsForGood)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    const QString claims = claimsFolder();
    const QString state = pl::stateFolder();
    const auto link = [&](const QString& to) {
        QDir().mkpath(state);
        return QFile::link(to, claims);
    };
    QStringList nextNoteNames;
    const auto inClaims = [&](const QString& name) -> QString { return claims + QLatin1Char('/') + name; };
    const HostileState cases[] = {
        {"the claims folder is a link to the user's folder", [&](const QString& to) { return link(to); }, false, {}, {}, {}},
        {"foreign files in the claims folder",
         [&](const QString& docs) {
             return QDir().mkpath(claims) && writeFile(inClaims("2023-report.txt"), "a report put here")
                 && writeFile(inClaims("photo.jpg"), "a photo put here") && writeFile(inClaims(".hidden"), "hidden")
                 && writeFile(inClaims("old/kept.txt"), "kept")
                 && QFile::link(docs + QStringLiteral("/2023-report.txt"), inClaims(foreignNoteName(1)))
                 && ::link(QFile::encodeName(docs + QStringLiteral("/photo.jpg")).constData(),
                           QFile::encodeName(inClaims(foreignNoteName(2))).constData()) == 0
                 && writeFile(inClaims(foreignNoteName(3)), QByteArray(70 * 1024, 'x'))
                 && writeFile(inClaims(foreignNoteName(4)), "a letter, not a note")
                 && writeFile(inClaims(foreignNoteName(5)), claimNoteNaming(docs + QStringLiteral("/empty.txt"), false,
                                                                           docs + QStringLiteral("/photo.jpg")))
                 && ::chown(QFile::encodeName(inClaims(foreignNoteName(5))).constData(), 12345, 12345) == 0;
         },
         true,
         {QStringLiteral(".hidden"), QStringLiteral("2023-report.txt"), foreignNoteName(1), foreignNoteName(2),
          foreignNoteName(3), foreignNoteName(4), foreignNoteName(5), QStringLiteral("old"), QStringLiteral("photo.jpg")},
         {}, {}},
        {"a named pipe under a note's name",
         [&](const QString&) {
             return QDir().mkpath(claims) && ::mkfifo(QFile::encodeName(inClaims(foreignNoteName(1))).constData(), 0600) == 0;
         },
         true, {foreignNoteName(1)}, [&] { openAndCloseForWriting(inClaims(foreignNoteName(1))); }, {}},
        {"foreign notes naming the user's files and folders",
         [&](const QString& docs) {
             const QString photo = docs + QStringLiteral("/photo.jpg");
             return QDir().mkpath(claims)
                 && writeFile(inClaims(foreignNoteName(1)), claimNoteNaming(docs + QStringLiteral("/empty.txt"), false, photo))
                 && writeFile(inClaims(foreignNoteName(2)), claimNoteNaming(docs + QStringLiteral("/Empty Folder"), true, photo))
                 && writeFile(inClaims(foreignNoteName(3)),
                              claimNoteNaming(docs + QStringLiteral("/Pictures/../empty.txt"), false, photo))
                 && writeFile(inClaims(foreignNoteName(4)),
                              "Aside=" + QFile::encodeName(photo).toPercentEncoding("/") + "\nPath="
                                  + QFile::encodeName(docs + QStringLiteral("/Pictures/photo.jpg")).toPercentEncoding("/")
                                  + "\nNewPath=" + QFile::encodeName(docs + QStringLiteral("/Pictures/Photo.jpg")).toPercentEncoding("/")
                                  + '\n');
         },
         true, {foreignNoteName(3), foreignNoteName(4)}, {}, {}},
        {"files left long ago under the names of this process's next notes",
         [&](const QString&) {
             bool made = QDir().mkpath(claims);
             nextNoteNames = ownNextNoteNames(lastNoteSerial(volume));
             for (const QString& name : nextNoteNames)
                 made = made && writeFile(inClaims(name), "a letter, not a note");
             return made;
         },
         true, {}, {}, {}},
        {"the claims folder belongs to another user",
         [&](const QString&) {
             return QDir().mkpath(claims) && writeFile(inClaims(foreignNoteName(1)), "")
                 && ::chown(QFile::encodeName(claims).constData(), 12345, 12345) == 0;
         },
         false, {foreignNoteName(1)}, {}, {}},
        {"the state folder on a full volume",
         [&](const QString&) {
             if (!mountTmpfs(state, "size=64k"))
                 return false;
             QFile filler(state + QStringLiteral("/filler"));
             if (!filler.open(QIODevice::WriteOnly))
                 return false;
             const QByteArray block(4096, 'f');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
             return true;
         },
         false, {}, {}, [&] { ::umount2(QFile::encodeName(state).constData(), MNT_DETACH); }},
        {"the state folder on a read-only volume",
         [&](const QString&) {
             return mountTmpfs(state, "size=1m") && QDir().mkpath(claims)
                 && ::mount(nullptr, QFile::encodeName(state).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         false, {}, {}, [&] { ::umount2(QFile::encodeName(state).constData(), MNT_DETACH); }},
    };
    const QStringList userLines(std::begin(kUserLines), std::end(kUserLines));
    const std::string stickTree = treeLines({"Stick/", "Stick/doc.txt=doc", "Stick/taken.txt=taken"});
    const QString doc = volume.filePath(QStringLiteral("Stick/doc.txt"));
    for (const HostileState& c : cases) {
        SCOPED_TRACE(c.name);
        resetClaimsFolder();
        QDir(documents).removeRecursively();
        for (const char* line : kUserLines) {
            const QString text = QString::fromLatin1(line);
            if (text.endsWith(QLatin1Char('/')))
                ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QLatin1Char('/') + text));
            else
                ASSERT_TRUE(writeFile(QDir::homePath() + QLatin1Char('/') + text.section(QLatin1Char('='), 0, 0),
                                      text.section(QLatin1Char('='), 1).toUtf8()));
        }
        QDir(volume.backingPath()).removeRecursively();
        ASSERT_TRUE(writeFile(volume.backingPath(QStringLiteral("Stick/doc.txt")), "doc"));
        ASSERT_TRUE(writeFile(volume.backingPath(QStringLiteral("Stick/taken.txt")), "taken"));
        ASSERT_TRUE(c.make(documents)) << strerror(errno);

        // The start's sweep, a rename onto a taken name, one onto a free name, one cut at its claim.
        auto sweep = std::async(std::launch::async, [] { return pl::removeClaimLeftovers(); });
        EXPECT_TRUE(cameBack(sweep, std::chrono::milliseconds(pl::kClaimSweepWaitMs + 10000), c.unblock)) << "the sweep";
        auto ontoTaken = std::async(std::launch::async, [&] { return renamed(doc, volume.filePath(QStringLiteral("Stick/taken.txt"))); });
        EXPECT_TRUE(cameBack(ontoTaken, std::chrono::milliseconds(10000), c.unblock)) << "the rename onto a taken name";
        EXPECT_EQ(ontoTaken.get(), EEXIST);
        const int ontoFree = renamed(doc, volume.filePath(QStringLiteral("Stick/new.txt")));
        if (c.holdsNotes) {
            EXPECT_EQ(ontoFree, 0);
            EXPECT_EQ(renamed(volume.filePath(QStringLiteral("Stick/new.txt")), doc), 0);
        } else {
            EXPECT_NE(ontoFree, 0) << "a name whose note cannot be written is not claimed";
        }
        EXPECT_EQ(killedAt(QStringLiteral("claimed"), {QStringLiteral("rename"), doc, volume.filePath(QStringLiteral("Stick/cut.txt"))}),
                  c.holdsNotes);
        auto nextSweep = std::async(std::launch::async, [] { return pl::removeClaimLeftovers(); });
        EXPECT_TRUE(cameBack(nextSweep, std::chrono::milliseconds(pl::kClaimSweepWaitMs + 10000), c.unblock)) << "the next sweep";

        EXPECT_EQ(folderTree(documents), treeLines(QStringList(userLines).replaceInStrings(QStringLiteral("Documents/"), QString())
                                                       .filter(QRegularExpression(QStringLiteral(".+")))));
        EXPECT_EQ(folderTree(volume.backingPath()), stickTree);
        const QStringList kept = c.kept.isEmpty() ? nextNoteNames : c.kept;
        if (!kept.isEmpty()) {
            QStringList names = QDir(claims).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            EXPECT_EQ(names, kept);
        }
        nextNoteNames.clear();
        if (c.undo)
            c.undo();
    }
    resetClaimsFolder();
}

// The serial of the mount path lies on (statx's STATX_MNT_ID_UNIQUE), where the system gives one.
std::optional<quint64> mountSerialAt(const QString& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, 0x4000U, &st) != 0 || !(st.stx_mask & 0x4000U))
        return std::nullopt;
    return quint64(st.stx_mnt_id);
}

// Two sticks of one label and no identifier, each mounted on a folder named after it ("STICK"), and notes
// of two claims cut short on the first, one written before it was pulled and plugged in again: each
// placeholder stands, and so does an empty file of the user's of the same name and time on the second (a
// FAT stick keeps times to two seconds). A label does not tell the sticks apart: no note is acted on while
// the other stick is mounted, and on the first only the note of the very mount it is on now.
TEST(StickKnownByItsLabelAlone, ItsNotesAreActedOnOnlyOnTheMountTheyWereWrittenOn)
{
    QTemporaryDir scratch;
    const QString first = scratch.filePath(QStringLiteral("first/STICK"));
    const QString second = scratch.filePath(QStringLiteral("second/STICK"));
    ASSERT_TRUE(writeFile(first + QStringLiteral("/a.txt"), "a"));
    const struct timespec claimed[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const QString& item : QStringList{first + QStringLiteral("/b.txt"), first + QStringLiteral("/c.txt"), second + QStringLiteral("/b.txt")}) {
        ASSERT_TRUE(writeFile(item, ""));
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(item).constData(), claimed, 0), 0);
    }
    // The stand-ins lie on one real mount: the serial of another mount is that one's plus one.
    const std::optional<quint64> serial = mountSerialAt(first);
    resetClaimsFolder();
    const auto note = [&](const QString& name, std::optional<quint64> mountSerial) -> QByteArray {
        struct stat placeholder {};
        ::stat(QFile::encodeName(first + QLatin1Char('/') + name).constData(), &placeholder);
        return claimNoteNaming(first + QLatin1Char('/') + name, false, first + QStringLiteral("/a.txt")) + "Volume="
            + QFile::encodeName(first).toPercentEncoding("/") + "\nVolumeUUID=\nVolumeLabel=STICK\n"
            + (mountSerial ? "VolumeMountSerial=" + QByteArray::number(*mountSerial) + '\n' : QByteArray()) + "Inode="
            + QByteArray::number(quint64(placeholder.st_ino)) + "\nPlaceholderDevice=" + QByteArray::number(quint64(placeholder.st_dev))
            + "\nModified=1700000000.0\nEnd\n";
    };
    ASSERT_TRUE(writeFile(claimsFolder() + QLatin1Char('/') + foreignNoteName(1), note(QStringLiteral("b.txt"), serial)));
    ASSERT_TRUE(writeFile(claimsFolder() + QLatin1Char('/') + foreignNoteName(2),
                          note(QStringLiteral("c.txt"), serial ? std::optional<quint64>(*serial + 1) : std::nullopt)));
    // The sticks stand in as vfat volumes of the test's own mount table, the one mounted or the other.
    pl::setVolumeIdentitiesForTesting({{QStringLiteral("/dev/sdx1"), {QString(), QStringLiteral("STICK")}},
                                       {QStringLiteral("/dev/sdy1"), {QString(), QStringLiteral("STICK")}}});
    const auto mounted = [](const QString& at, const char* source) {
        pl::setMountInfoForTesting("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n10 1 250:1 / " + QFile::encodeName(at)
                                   + " rw - vfat " + source + " rw\n");
    };
    QStringList sticks{"first/", "first/STICK/", "first/STICK/a.txt=a", "first/STICK/b.txt=", "first/STICK/c.txt=",
                       "second/", "second/STICK/", "second/STICK/b.txt="};
    const QStringList bothNotes{foreignNoteName(1), foreignNoteName(2)};

    mounted(second, "/dev/sdy1");
    EXPECT_EQ(pl::removeClaimLeftovers(), 0);
    EXPECT_EQ(folderTree(scratch.path()), treeLines(sticks)) << "something of the other stick went";
    EXPECT_EQ(notes().join(' ').toStdString(), bothNotes.join(' ').toStdString()) << "the notes wait";

    mounted(first, "/dev/sdx1");
    if (serial) {
        EXPECT_EQ(pl::removeClaimLeftovers(), 1);
        sticks.removeOne(QStringLiteral("first/STICK/b.txt="));
    } else {
        EXPECT_EQ(pl::removeClaimLeftovers(), 0) << "no mount can be told from another here";
    }
    EXPECT_EQ(folderTree(scratch.path()), treeLines(sticks));
    EXPECT_EQ(notes().join(' ').toStdString(), (serial ? QStringList{foreignNoteName(2)} : bothNotes).join(' ').toStdString());

    pl::setMountInfoForTesting({});
    pl::setVolumeIdentitiesForTesting({});
    resetClaimsFolder();
}

// A volume whose server stops answering while a note of its own waits: the sweep comes back and judges
// the other volume's note, a rename onto a taken name elsewhere answers at once, and the silent volume's
// placeholder goes once it answers again.
TEST(SilentVolume, HoldsUpOnlyItsOwnNotes)
{
    RefusingVolume silent(QStringLiteral("noreplace,link"));
    RefusingVolume other(QStringLiteral("noreplace,link"));
    if (!silent.mounted() || !other.mounted())
        GTEST_SKIP() << silent.skipReason().toStdString() << other.skipReason().toStdString();
    resetClaimsFolder();
    for (RefusingVolume* volume : {&silent, &other}) {
        ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("a.txt")), "a"));
        ASSERT_TRUE(writeFile(volume->backingPath(QStringLiteral("taken.txt")), "taken"));
        ASSERT_TRUE(killedAt(QStringLiteral("placed"), {QStringLiteral("rename"), volume->filePath(QStringLiteral("a.txt")),
                                                        volume->filePath(QStringLiteral("b.txt"))}));
    }
    for (RefusingVolume* volume : {&silent, &other})
        ASSERT_TRUE(QFileInfo::exists(volume->backingPath(QStringLiteral("b.txt")))) << "no placeholder was left";
    QTemporaryDir home;
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("a.txt")), "a"));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("taken.txt")), "taken"));
    // Each of the server's threads stopped before the sweep begins: one still running could answer it.
    ASSERT_TRUE(silent.stopAnswering());
    const auto answerAgain = [&] { silent.answerAgain(); };

    auto sweep = std::async(std::launch::async, [] { return pl::removeClaimLeftovers(); });
    const bool sweepCameBack = sweep.wait_for(std::chrono::milliseconds(pl::kClaimSweepWaitMs + 5000)) == std::future_status::ready;
    EXPECT_TRUE(sweepCameBack) << "the sweep waits for good";
    auto onOther = std::async(std::launch::async, [&] {
        return renamed(other.filePath(QStringLiteral("a.txt")), other.filePath(QStringLiteral("taken.txt")));
    });
    auto atHome = std::async(std::launch::async, [&] {
        return renamed(home.filePath(QStringLiteral("a.txt")), home.filePath(QStringLiteral("taken.txt")));
    });
    EXPECT_TRUE(onOther.wait_for(std::chrono::seconds(5)) == std::future_status::ready) << "a rename on another volume waits";
    EXPECT_TRUE(atHome.wait_for(std::chrono::seconds(5)) == std::future_status::ready) << "a rename on the home disk waits";
    EXPECT_EQ(folderTree(other.backingPath()), treeLines({"a.txt=a", "taken.txt=taken"})) << "the other volume's placeholder goes";
    EXPECT_TRUE(RefusingVolume::isWhollyStopped(pid_t(silent.serverPid()))) << "something else made the silent server go on";
    EXPECT_EQ(folderTree(silent.backingPath()), treeLines({"a.txt=a", "b.txt=", "taken.txt=taken"}))
        << "the silent volume's placeholder went while it did not answer";

    answerAgain();
    cameBack(sweep, std::chrono::seconds(10), answerAgain);
    EXPECT_EQ(onOther.get(), EEXIST);
    EXPECT_EQ(atHome.get(), EEXIST);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(silent.backingPath(QStringLiteral("b.txt"))); }, 10000))
        << "the silent volume's placeholder goes once it answers";
    EXPECT_TRUE(QTest::qWaitFor([] { return notes().isEmpty(); }, 10000));
    EXPECT_EQ(folderTree(silent.backingPath()), treeLines({"a.txt=a", "taken.txt=taken"}));
}

}  // namespace
