// Trash, Move, Undo and Restore on a volume that refuses the no-replace rename and hard links (as FAT,
// exFAT and NTFS through FUSE, sshfs and NFS do), judged by the host folder behind the volume.
#include "safety_harness.h"

#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include "platform/claimnotes.h"

#include <QDir>
#include <QProcess>

#include <sys/mount.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::folderTree;
using testing_support::makeScratchFolder;
using testing_support::treeLines;
using testing_support::writeFile;

namespace {

// The user's own Trash folder at the top of a volume, named by user id: for id 1000 it is
// ".Trash-1000". The expected trees are built from it, so they hold for whichever user runs the
// tests.
const QString kTrash = QStringLiteral(".Trash-") + QString::number(::getuid());

// The engine keeps a pointer to questions. Members are destroyed in reverse order, so questions
// has to stay declared above engine to outlive it.
class RefusingVolumeJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before each test, because several tests expect recordFiles() to be empty at the
        // end, and something left by an earlier test could be counted here.
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("home side"));
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        engine.setSettings(settings);
        engine.setQuestions(&questions);
    }

    // Builds a Trash job when no destination is given, and a move into the destination otherwise.
    // Callers choose the kind of job by that argument alone.
    QVSVMoveRequest request(const QStringList& paths, const QString& destination = {})
    {
        QVSVMoveRequest r;
        r.isTrash = destination.isEmpty();
        r.destination = destination;
        // With this option the tests below expect a taken name to gain two spaces and a number:
        // "a.jpg" becomes "a  1.jpg".
        r.renameOption = 1;
        quint64 id = 1;
        // Ids run from 1 in the order of the paths, so no two items of one request share an id.
        for (const QString& path : paths)
            r.items.append(itemFor(path, id++));
        return r;
    }

    QString root;
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

}  // namespace

TEST_F(RefusingVolumeJobs, TrashedItemsGoToTheVolumesTrashAndRestoreBringsThemBack)
{
    // The string lists what the volume refuses: the rename that fails on an existing name, and
    // hard links. Without either, a job has to hold a name by other means before it puts an item
    // there.
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    // Mounting can be impossible on the machine that runs the tests. That skips the test with the
    // reason instead of failing it.
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("Photos/a.jpg"), "a"));
    ASSERT_TRUE(writeFile(volume.filePath("Photos/Album/b.jpg"), "b"));
    ASSERT_TRUE(writeFile(volume.filePath("Photos/c.jpg"), "c"));
    // An older trashed a.jpg with its own .trashinfo, so that the a.jpg trashed below meets a
    // taken name in both files/ and info/.
    ASSERT_TRUE(writeFile(volume.filePath(kTrash + "/files/a.jpg"), "trashed before"));
    ASSERT_TRUE(writeFile(volume.filePath(kTrash + "/info/a.jpg.trashinfo"), "[Trash Info]\nPath=a.jpg\n"));
    const QStringList items = {volume.filePath("Photos/a.jpg"), volume.filePath("Photos/Album"),
                               volume.filePath("Photos/c.jpg")};

    const QVSVMoveResult trashed = run(engine, request(items));
    // A folder counts as one item whatever it holds: a.jpg, Album and c.jpg make 3, and b.jpg
    // inside Album adds nothing.
    EXPECT_EQ(trashed.handledCount, 3);
    EXPECT_TRUE(trashed.failures.isEmpty());
    // The item and its .trashinfo have to take the same new name, "a  1.jpg", while the path
    // inside still says Photos/a.jpg, relative to the top of the volume. The older pair keeps its
    // name and content.
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Photos/", kTrash + "/", kTrash + "/files/", kTrash + "/files/a.jpg=trashed before",
                         kTrash + "/files/a  1.jpg=a", kTrash + "/files/Album/", kTrash + "/files/Album/b.jpg=b",
                         kTrash + "/files/c.jpg=c", kTrash + "/info/", kTrash + "/info/a.jpg.trashinfo=a.jpg",
                         kTrash + "/info/a  1.jpg.trashinfo=Photos/a.jpg",
                         kTrash + "/info/Album.trashinfo=Photos/Album", kTrash + "/info/c.jpg.trashinfo=Photos/c.jpg"}));
    EXPECT_EQ(trash_records::readRecord(trashed.recordPath).entries.size(), 3);

    // A folder of the same name made meanwhile takes the restored one's items beside its own.
    ASSERT_TRUE(writeFile(volume.filePath("Photos/Album/new.jpg"), "new"));
    const QVSVMoveResult restored = restore(engine, trashed.recordPath);
    // Album is merged into the folder that now stands in its place and still counts as one
    // restored item, so the count matches the 3 that were trashed.
    EXPECT_EQ(restored.restoredCount, 3);
    EXPECT_TRUE(restored.failures.isEmpty());
    // The .trashinfo files of the three restored items are gone with them. The pair that was in
    // the Trash before the job is still there, since the record did not list it.
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Photos/", "Photos/a.jpg=a", "Photos/Album/", "Photos/Album/b.jpg=b", "Photos/Album/new.jpg=new",
                         "Photos/c.jpg=c", kTrash + "/", kTrash + "/files/", kTrash + "/files/a.jpg=trashed before",
                         kTrash + "/info/", kTrash + "/info/a.jpg.trashinfo=a.jpg"}));
    // A record whose items have all gone back is removed, so there is nothing left to restore a
    // second time.
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}

TEST_F(RefusingVolumeJobs, MovesWithinTheVolumeAndOntoItAreUndoneWithoutReplacingAnything)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("Music/x.mp3"), "x"));
    ASSERT_TRUE(writeFile(volume.filePath("Music/Live/y.mp3"), "y"));
    // Takes the name that Music/x.mp3 would get in Kept. Its content "taken" shows in the trees
    // below whether the move or the undo replaced it.
    ASSERT_TRUE(writeFile(volume.filePath("Kept/x.mp3"), "taken"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/z.mp3"), "z"));
    const QStringList items = {volume.filePath("Music/x.mp3"), volume.filePath("Music/Live"),
                               root + QStringLiteral("/z.mp3")};

    // Within the volume the items move; from the home volume the item is copied and stays.
    const QVSVMoveResult moved = run(engine, request(items, volume.filePath("Kept")));
    // The copied item counts as handled like the two moved ones, hence 3.
    EXPECT_EQ(moved.handledCount, 3);
    EXPECT_TRUE(moved.failures.isEmpty());
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Kept/", "Kept/x.mp3=taken", "Kept/x  1.mp3=x", "Kept/Live/", "Kept/Live/y.mp3=y",
                         "Kept/z.mp3=z", "Music/"}));
    EXPECT_EQ(readAll(root + QStringLiteral("/z.mp3")), QByteArray("z"));

    const QVSVMoveResult undone = undo(engine);
    // Two, not three: x.mp3 and Live go back, while z.mp3 never left the home side. Its copy in
    // Kept is taken away, as the tree below shows, but that is not counted as a restored item.
    EXPECT_EQ(undone.restoredCount, 2);
    EXPECT_TRUE(undone.failures.isEmpty());
    // The moved file returns under its old name, so "x  1.mp3" is x.mp3 again in Music, and the
    // file that held the name in Kept is untouched.
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Kept/", "Kept/x.mp3=taken", "Music/", "Music/x.mp3=x", "Music/Live/", "Music/Live/y.mp3=y"}));
    EXPECT_EQ(readAll(root + QStringLiteral("/z.mp3")), QByteArray("z"));
}

TEST_F(RefusingVolumeJobs, AMoveThatFailsSaysWhyAndATrashThatMovesNothingLeavesNoRecord)
{
    // createin names a folder in which the volume refuses new items. The first volume shuts an
    // ordinary destination, the second the files/ folder of its own Trash, so both kinds of job
    // meet the refusal.
    RefusingVolume volume(QStringLiteral("noreplace,link,createin=Shut"));
    RefusingVolume shutTrash(QStringLiteral("noreplace,link,createin=") + kTrash + QStringLiteral("/files"));
    if (!volume.mounted() || !shutTrash.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("x.mp3"), "x"));
    // Made through the mounted path: the refusal concerns items inside Shut, not the making of
    // Shut itself.
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("Shut")));

    // A folder that takes no new item: said as a refusal, never as a name the volume refuses.
    const QVSVMoveResult moved = run(engine, request({volume.filePath("x.mp3")}, volume.filePath("Shut")));
    EXPECT_EQ(moved.handledCount, 0);
    EXPECT_EQ(moved.failures.value(QVSVFailureKind::NoPermission), 1);
    // The size counts kinds of failure, so 1 means that NoPermission is the only kind reported for
    // the item.
    EXPECT_EQ(moved.failures.size(), 1);
    // Nothing moved, so there must be nothing to undo.
    EXPECT_FALSE(engine.undoRecorder().isAvailable());
    EXPECT_EQ(folderTree(volume.backingPath()), treeLines({"Shut/", "x.mp3=x"}));

    // A Trash that takes no new item: the item stays, with no .trashinfo naming it and no record of it.
    ASSERT_TRUE(writeFile(shutTrash.filePath("p.jpg"), "p"));
    const QVSVMoveResult nothing = run(engine, request({shutTrash.filePath("p.jpg")}));
    EXPECT_EQ(nothing.handledCount, 0);
    EXPECT_EQ(nothing.failures.value(QVSVFailureKind::NoPermission), 1);
    EXPECT_EQ(nothing.failures.size(), 1);
    // The Trash folders themselves have been made and stay, but both are empty: the .trashinfo
    // written for p.jpg has to go again when the item cannot follow it.
    EXPECT_EQ(folderTree(shutTrash.backingPath()),
              treeLines({"p.jpg=p", kTrash + "/", kTrash + "/files/", kTrash + "/info/"}));
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());

    // With an item that goes, the record holds that one alone.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/q.jpg"), "q"));
    // One job over two volumes: p.jpg is refused by its own volume's Trash, while q.jpg lies on
    // the home side and goes to another Trash. The failure of the first must not stop the second.
    const QVSVMoveResult one = run(engine, request({shutTrash.filePath("p.jpg"), root + QStringLiteral("/q.jpg")}));
    EXPECT_EQ(one.handledCount, 1);
    EXPECT_EQ(one.failures.value(QVSVFailureKind::NoPermission), 1);
    const trash_records::ReadResult record = trash_records::readRecord(one.recordPath);
    // An assertion that ends the test, because first() on an empty list below would be undefined.
    ASSERT_EQ(record.entries.size(), 1);
    EXPECT_EQ(record.entries.first().oldPath.text(), root + QStringLiteral("/q.jpg"));
    EXPECT_EQ(record.movedCount(), 1);
    EXPECT_EQ(folderTree(shutTrash.backingPath()),
              treeLines({"p.jpg=p", kTrash + "/", kTrash + "/files/", kTrash + "/info/"}));
    const QVSVMoveResult restored = restore(engine, one.recordPath);
    EXPECT_EQ(restored.restoredCount, 1);
    EXPECT_EQ(readAll(root + QStringLiteral("/q.jpg")), QByteArray("q"));
}

namespace {

// Runs a job of the kill helper that kills itself at the step of its first claim; answers whether it did.
bool killedAtClaim(const char* step, const QStringList& job)
{
    // A process of its own, since the kill would otherwise end the test program too. Its error
    // output is forwarded, so a helper that fails for another reason can be read in the test's
    // output.
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(ACTIONS_KILL_HELPER), QStringList{QStringLiteral("--kill-at-claim"), QString::fromLatin1(step)} + job);
    // A helper that runs to its end exits normally and gives false, as does one still running
    // after 60 seconds. True therefore means that the process died by a signal.
    return helper.waitForFinished(60000) && helper.exitStatus() == QProcess::CrashExit;
}

}  // namespace

TEST_F(RefusingVolumeJobs, AJobCutShortAtItsClaimLeavesNoEmptyItemUnderTheUsersNameOnceTheProgramStartsAgain)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("Photos/a.jpg"), "a"));
    ASSERT_TRUE(writeFile(volume.filePath("Photos/b.jpg"), "b"));
    ASSERT_TRUE(QDir(volume.path()).mkpath(QStringLiteral("Kept")));
    const QVSVMoveResult trashed = run(engine, request({volume.filePath("Photos/a.jpg")}));
    ASSERT_EQ(trashed.handledCount, 1);
    // The state each cut-short job has to come back to: a.jpg in the Trash, b.jpg still in Photos
    // and Kept empty. It is compared again after every cleanup below.
    const std::string inTrash = folderTree(volume.backingPath());

    // A restore killed with the document's own name held by an empty file.
    ASSERT_TRUE(killedAtClaim("claimed", {QStringLiteral("--run"), QStringLiteral("restore"), trashed.recordPath}));
    EXPECT_EQ(readAll(volume.filePath("Photos/a.jpg")), QByteArray()) << "the cut left its empty file";
    // Stands for the next start of the program. It runs after each kill, so that the next cut
    // starts from the same tree and no leftover of one job hides that of another.
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(folderTree(volume.backingPath()), inTrash);

    // A move killed with the destination's name held; a Trash killed with the .trashinfo's name held,
    // which goes at once, however new.
    ASSERT_TRUE(killedAtClaim("claimed", {QStringLiteral("--run"), QStringLiteral("move"), volume.filePath("Kept"),
                                          volume.filePath("Photos/b.jpg")}));
    EXPECT_TRUE(QFileInfo::exists(volume.backingPath(QStringLiteral("Kept/b.jpg"))));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(folderTree(volume.backingPath()), inTrash);
    // The job is given the folder, in which b.jpg is the one file left, so the name held is that
    // of b.jpg.trashinfo.
    ASSERT_TRUE(killedAtClaim("claimed", {QStringLiteral("--run"), QStringLiteral("trash"), QStringLiteral("--folder"),
                                          volume.filePath("Photos")}));
    EXPECT_TRUE(QFileInfo::exists(volume.backingPath(kTrash + QStringLiteral("/info/b.jpg.trashinfo"))));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(folderTree(volume.backingPath()), inTrash);

    // The record has to survive the killed restore and the three cleanups, or a.jpg could no
    // longer be put back.
    const QVSVMoveResult restored = restore(engine, trashed.recordPath);
    EXPECT_EQ(restored.restoredCount, 1);
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Kept/", "Photos/", "Photos/a.jpg=a", "Photos/b.jpg=b", kTrash + "/", kTrash + "/files/",
                         kTrash + "/info/"}));
}

TEST_F(RefusingVolumeJobs, ARestoreOntoTheEmptyFileARestoreCutShortLeftTakesItsPlace)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("Photos/a.jpg"), "a"));
    const QVSVMoveResult trashed = run(engine, request({volume.filePath("Photos/a.jpg")}));
    ASSERT_EQ(trashed.handledCount, 1);
    // Killed at the "placed" step, not at "claimed" as above. The hook in the next test meets that
    // step between the claim and the rename.
    ASSERT_TRUE(killedAtClaim("placed", {QStringLiteral("--run"), QStringLiteral("restore"), trashed.recordPath}));

    // No start in between: the Restore window is used at once.
    const QVSVMoveResult restored = restore(engine, trashed.recordPath);
    // The empty file has to be recognised as the killed job's own. Taken for a file of the user's,
    // it would make the restore fail or choose a second name such as "a  1.jpg".
    EXPECT_EQ(restored.restoredCount, 1);
    EXPECT_TRUE(restored.failures.isEmpty());
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Photos/", "Photos/a.jpg=a", kTrash + "/", kTrash + "/files/", kTrash + "/info/"}));
}

TEST_F(RefusingVolumeJobs, APlaceholderTheVolumeRefusesToRemoveIsNamedInTheJobsResult)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("Music/x.mp3"), "x"));
    ASSERT_TRUE(QDir(volume.path()).mkpath(QStringLiteral("Kept")));
    // Encoded before the job starts. The hook refers to it and to the test's other locals, so it
    // has to be cleared while they still exist.
    const QByteArray mountPoint = QFile::encodeName(volume.path());
    // The volume turns read-only between the claim and the rename.
    pl::claim_faults::setHook([&](pl::claim_faults::Step step, const QByteArray&) {
        // A bind remount changes the flags of this mount point alone. The job can then neither
        // rename the item nor remove its placeholder, while the folder behind the volume can still
        // be read for the checks.
        if (step == pl::claim_faults::Step::Placed)
            ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    });
    const QVSVMoveResult moved = run(engine, request({volume.filePath("Music/x.mp3")}, volume.filePath("Kept")));
    // Cleared before the volume is made writable, so that a later claim cannot turn it read-only
    // again.
    pl::claim_faults::clear();
    ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr);

    EXPECT_EQ(moved.handledCount, 0);
    EXPECT_EQ(moved.failures.value(QVSVFailureKind::PlaceholderLeft), 1);
    // The path named is that of the placeholder in Kept, not that of the item, which is still in
    // Music.
    EXPECT_TRUE(moved.failedPaths.contains(qMakePair(QVSVFailureKind::PlaceholderLeft, volume.filePath("Kept/x.mp3"))));
    bool said = false;
    // The report was stored by ScriptedQuestions when the engine showed it. One line has to carry
    // both the title for a single item and exactly this one name.
    for (const QVSVErrorReportLine& line : questions.report)
        said = said || (line.titleKey == QStringLiteral("Placeholder_Left_Sing") && line.names == QStringList{volume.filePath("Kept/x.mp3")});
    EXPECT_TRUE(said) << "the error report names it";
    // "Kept/x.mp3=" with nothing after the sign is the empty placeholder. The real x.mp3 still has
    // its content in Music.
    EXPECT_EQ(folderTree(volume.backingPath()), treeLines({"Kept/", "Kept/x.mp3=", "Music/", "Music/x.mp3=x"}));

    // Writable again, the next start removes it.
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(folderTree(volume.backingPath()), treeLines({"Kept/", "Music/", "Music/x.mp3=x"}));
}
