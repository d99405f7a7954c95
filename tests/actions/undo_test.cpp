// Moves within a volume and copies to another, and their one undo level.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
using actions::lastComponent;
using actions::parentOf;
using actions::FileOps;

namespace {

// Fixture that drives one engine between two scratch folders and judges it mostly by the bytes
// found on disk. A test writes files below root, builds a request with moveOf, runs it and may
// then undo it. The undo has to go through the same engine, since that is where the undo recorder
// lives. Whatever the engine would ask or report goes to the scripted questions, so no window is
// needed, and a test can read back the report lines and stop errors.
class MoveAndUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("move"));
        destination = makeScratchFolder(QStringLiteral("dest"));
        QVSVMoveSettings settings;
        settings.writeLog = false;
        engine.setSettings(settings);
        engine.setQuestions(&questions);
    }

    // Takes a path relative to root and returns the full one, which requests and later checks both
    // need. The relative part may name folders that do not exist yet, as "Photos/2009/a.jpg" does.
    // A failed write is an EXPECT and not an ASSERT, because ASSERT cannot be used in a function
    // that returns a value; the test then goes on with the path.
    QString file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root + QLatin1Char('/') + relative;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Ids count from 1 in the order of the paths, so moveOf({a, b}) gives a the id 1 and b the id
    // 2, and checks of goneIds rely on that. Both options are off at 0 and on at 1. A test with
    // another target sets request.destination after this call.
    QVSVMoveRequest moveOf(const QStringList& paths, int rename = 0, int preserve = 0)
    {
        QVSVMoveRequest request;
        request.destination = destination;
        request.renameOption = rename;
        request.preserveDirOption = preserve;
        quint64 id = 1;
        for (const QString& path : paths)
            request.items.append(itemFor(path, id++));
        return request;
    }

    QString root;
    QString destination;
    // Declared before engine, so destroyed after it: members go in reverse order, and the engine
    // is given a pointer to this object in SetUp.
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

}  // namespace

// Three items move with the rename option on, one of them onto a taken name, so the undo has to
// map a changed name back to the old one: b.txt arrives as "b  1.txt" and must return as b.txt.
// The content of the file is its own first letter, which lets the loop after the undo tell the
// three apart.
TEST_F(MoveAndUndo, UndoPutsMovedItemsBackUnderTheirOldNames)
{
    const QStringList paths = {file(QStringLiteral("a.txt"), "a"), file(QStringLiteral("b.txt"), "b"),
                               file(QStringLiteral("c.txt"), "c")};
    // Has to stand there before the snapshot and before the run: it is the clash the move meets,
    // and also a file that must survive both the move and the undo.
    ASSERT_TRUE(writeFile(destination + QStringLiteral("/b.txt"), "taken"));
    SafetyHarness harness({root, destination}, QString());
    harness.snapshot();
    // Attached before the run, as a spy records just the signals sent after it was made.
    QSignalSpy undoChanged(&engine, &QVSVMoveToTrash::undoChanged);

    const QVSVMoveResult moved = run(engine, moveOf(paths, 1));
    EXPECT_EQ(moved.handledCount, 3);
    // The free name is built by putting two spaces and a number before the extension.
    EXPECT_EQ(readAll(destination + QStringLiteral("/b  1.txt")), QByteArray("b"));
    EXPECT_EQ(readAll(destination + QStringLiteral("/b.txt")), QByteArray("taken"));
    EXPECT_EQ(moved.goneIds.size(), 3);
    ASSERT_TRUE(engine.undoRecorder().isAvailable());
    EXPECT_EQ(engine.undoRecorder().actionName(),
              FillPlaceholders(pl::localizedString(QStringLiteral("move %@ items")), {QStringLiteral("3")}));
    // One signal for the whole job of three items, not one per item.
    ASSERT_EQ(undoChanged.size(), 1);
    EXPECT_TRUE(harness.nothingLost());

    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.restoredCount, 3);
    // For ".../a.txt" lastComponent gives "a.txt" and left(1) gives "a", the bytes written at the
    // start.
    for (const QString& path : paths)
        EXPECT_EQ(readAll(path), lastComponent(path).left(1).toUtf8());
    EXPECT_EQ(readAll(destination + QStringLiteral("/b.txt")), QByteArray("taken"));
    // The undo uses up the one level and does not become something that can itself be undone.
    EXPECT_FALSE(engine.undoRecorder().isAvailable());
    EXPECT_FALSE(engine.undoMove());  // a second undo finds none
    EXPECT_TRUE(harness.nothingLost());
}

// With the rename option off, a clash fails that one item and not the job: a.txt stays where it is
// and b.txt still moves, which gives one SameName failure and a handledCount of 1.
TEST_F(MoveAndUndo, ATakenNameWithoutTheRenameOptionStaysAndTheOthersGoOn)
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    const QString b = file(QStringLiteral("b.txt"), "b");
    ASSERT_TRUE(writeFile(destination + QStringLiteral("/a.txt"), "taken"));
    const QVSVMoveResult result = run(engine, moveOf({a, b}));
    EXPECT_EQ(result.count(QVSVFailureKind::SameName), 1);
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_EQ(questions.report.first().titleKey, QStringLiteral("Same_Name_Sing"));
    EXPECT_EQ(readAll(a), QByteArray("a"));
    EXPECT_EQ(readAll(destination + QStringLiteral("/a.txt")), QByteArray("taken"));
    // moveOf numbered a as 1 and b as 2. Just the item that really left may be listed, since a
    // result list drops its rows by these ids.
    EXPECT_EQ(result.goneIds, QList<quint64>{2});
}

TEST_F(MoveAndUndo, PreservedFolderStructureIsRebuiltAndRemovedByUndoWhenEmpty)
{
    const QString a = file(QStringLiteral("Photos/2009/a.jpg"), "a");
    const QString b = file(QStringLiteral("Photos/2010/b.jpg"), "b");
    const QVSVMoveResult moved = run(engine, moveOf({a, b}, 0, 1));
    EXPECT_EQ(moved.handledCount, 2);
    // With preserveDirOption the full old path is rebuilt below the destination. The old path
    // begins with a slash, so plain joining is enough: "/dest" and "/move/Photos/2009/a.jpg" give
    // "/dest/move/Photos/2009/a.jpg".
    const QString rebuiltA = destination + a;
    const QString rebuiltB = destination + b;
    EXPECT_EQ(readAll(rebuiltA), QByteArray("a"));
    EXPECT_EQ(readAll(rebuiltB), QByteArray("b"));
    // The user adds a file to one rebuilt folder: that folder stays.
    ASSERT_TRUE(writeFile(parentOf(rebuiltB) + QStringLiteral("/mine.txt"), "mine"));
    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.restoredCount, 2);
    EXPECT_EQ(readAll(a), QByteArray("a"));
    // Once a.jpg is back, its rebuilt 2009 folder is empty and goes. The 2010 folder still holds
    // mine.txt, so removing it would destroy a file the job did not bring.
    EXPECT_FALSE(exists(parentOf(rebuiltA)));
    EXPECT_EQ(readAll(parentOf(rebuiltB) + QStringLiteral("/mine.txt")), QByteArray("mine"));
    EXPECT_TRUE(exists(destination));
}

// The old place is taken again before the undo. The undo must count the item as NotRestored and
// leave both files alone: the newer one at the old path and the moved one in the destination, so
// neither content is lost.
TEST_F(MoveAndUndo, AClashOnUndoOverwritesNothing)
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    run(engine, moveOf({a}));
    ASSERT_TRUE(writeFile(a, "a new a"));
    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.restoredCount, 0);
    EXPECT_EQ(undone.count(QVSVFailureKind::NotRestored), 1);
    EXPECT_EQ(readAll(a), QByteArray("a new a"));
    EXPECT_EQ(readAll(destination + QStringLiteral("/a.txt")), QByteArray("a"));
}

// The one undo level is replaced by a job that handled something, not by one that merely ran. The
// second job meets a taken name and handles 0 items, so the undo on offer must still be the one
// for a.txt.
TEST_F(MoveAndUndo, AJobThatDidNothingKeepsTheEarlierUndo)
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    run(engine, moveOf({a}));
    // A single item has a text of its own, where several items use "move %@ items" with the number
    // filled in.
    ASSERT_EQ(engine.undoRecorder().actionName(), pl::localizedString(QStringLiteral("move 1 item")));
    const QString b = file(QStringLiteral("b.txt"), "b");
    ASSERT_TRUE(writeFile(destination + QStringLiteral("/b.txt"), "taken"));
    EXPECT_EQ(run(engine, moveOf({b})).handledCount, 0);
    ASSERT_TRUE(engine.undoRecorder().isAvailable());
    EXPECT_EQ(undo(engine).restoredCount, 1);
    EXPECT_EQ(readAll(a), QByteArray("a"));
}

// To another volume the items are copied, so goneIds is empty although handledCount is 2. The undo
// then deletes the copies and puts nothing back, which is why restoredCount is 0 after an undo
// that worked.
TEST_F(MoveAndUndo, CopiesToAnotherVolumeKeepTheOriginalsAndUndoDeletesOnlyTheCopies)
{
    const QString shm = QStringLiteral("/dev/shm");
    struct stat a {};
    struct stat b {};
    // Two paths lie on the same file system when their st_dev is equal. The job would then be a
    // plain move and the checks below would not fit, so the test is skipped, as it is when either
    // folder cannot be read.
    if (::stat("/dev/shm", &a) != 0 || ::stat(pl::encodeNativePath(root).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second volume";
    // The process id keeps two test programs that run at the same time out of each other's folder.
    const QString other = shm + QStringLiteral("/sorvane-actions-%1").arg(::getpid());
    ASSERT_TRUE(QDir().mkpath(other));
    const QString folder = root + QStringLiteral("/set");
    file(QStringLiteral("set/x.txt"), "x");
    // A relative link, so its copy leads to the copied x.txt beside it and not back to the
    // original.
    ASSERT_EQ(::symlink("x.txt", pl::encodeNativePath(folder + QStringLiteral("/link")).constData()), 0);
    const QString single = file(QStringLiteral("single.txt"), "single");
    SafetyHarness harness({root, other}, QString());
    harness.snapshot();
    QVSVMoveRequest request = moveOf({folder, single});
    request.destination = other;
    const QVSVMoveResult copied = run(engine, request);
    // A folder counts as one item together with its contents: the set folder and single.txt make
    // 2.
    EXPECT_EQ(copied.handledCount, 2);
    EXPECT_TRUE(copied.goneIds.isEmpty());
    EXPECT_EQ(readAll(other + QStringLiteral("/set/x.txt")), QByteArray("x"));
    // readlink writes no closing zero. The array starts as all zeros and the target takes 5 of its
    // 64 bytes, so the text is closed for the comparison below.
    char target[64] = {};
    EXPECT_GT(::readlink(pl::encodeNativePath(other + QStringLiteral("/set/link")).constData(), target, sizeof target), 0);
    EXPECT_STREQ(target, "x.txt");  // a link is copied as itself
    EXPECT_TRUE(harness.nothingLost());
    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.restoredCount, 0);
    EXPECT_FALSE(exists(other + QStringLiteral("/set")));
    EXPECT_FALSE(exists(other + QStringLiteral("/single.txt")));
    EXPECT_EQ(readAll(single), QByteArray("single"));
    EXPECT_TRUE(harness.nothingLost());
    QDir(other).removeRecursively();
}

// A destination that does not exist stops the job as a whole: one stop error is raised, nothing is
// handled and the item stays in place.
TEST_F(MoveAndUndo, AnUnusableDestinationIsSaid)
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    QVSVMoveRequest request = moveOf({a});
    request.destination = root + QStringLiteral("/missing");
    const QVSVMoveResult result = run(engine, request);
    EXPECT_EQ(result.handledCount, 0);
    EXPECT_EQ(questions.stopErrors.size(), 1);
    EXPECT_TRUE(exists(a));
}

namespace {

// Returns an empty string when there is no second volume, and callers skip the test on that.
// Otherwise the folder is made empty and the caller removes it at the end.
QString secondVolumeFolder(const QString& root, const QString& name)
{
    struct stat a {};
    struct stat b {};
    if (::stat("/dev/shm", &a) != 0 || ::stat(pl::encodeNativePath(root).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return QString();
    const QString other = QStringLiteral("/dev/shm/sorvane-%1-%2").arg(name).arg(::getpid());
    // Process ids come round again, so a run that ended early may have left files under this very
    // name; they would show up as clashes.
    QDir(other).removeRecursively();
    QDir().mkpath(other);
    return other;
}

}  // namespace

// The hook steps in after a copy is written and before it gets its final name. Both items must
// then fail with SameName, the other program's file and folder must stay whole, and nothing the
// copy made may be left beside them.
TEST_F(MoveAndUndo, ACopyMeetingATargetThatAppearsMeanwhileRemovesOnlyWhatItMade)
{
    const QString other = secondVolumeFolder(root, QStringLiteral("raced"));
    if (other.isEmpty())
        GTEST_SKIP() << "no second volume";
    const QString a = file(QStringLiteral("set/a.txt"), "a");
    const QString single = file(QStringLiteral("single.txt"), "mine");
    // Another program makes the very names the copies go to while they are being written.
    FileOps::setFaultHook([&](actions::FileOp op, const QString& path) {
        // For a Step the second argument is a marker for the point reached and not a file path.
        // Should the hook run again, it writes the same bytes and asks for a folder that is there,
        // so nothing changes.
        if (op == actions::FileOp::Step && path == QLatin1String("copy-written")) {
            writeFile(other + QStringLiteral("/single.txt"), "theirs");
            QDir().mkpath(other + QStringLiteral("/set/inner"));
            writeFile(other + QStringLiteral("/set/theirs.txt"), "theirs");
        }
        // 0 lets the operation go on; an errno value returned here would make it fail.
        return 0;
    });
    QVSVMoveRequest request = moveOf({root + QStringLiteral("/set"), single});
    request.destination = other;
    const QVSVMoveResult result = run(engine, request);
    // The hook is shared by the whole program and refers to this test's locals, so it has to be
    // taken off before they go out of scope.
    FileOps::setFaultHook({});
    EXPECT_EQ(result.handledCount, 0);
    EXPECT_EQ(result.count(QVSVFailureKind::SameName), 2);
    EXPECT_EQ(readAll(other + QStringLiteral("/single.txt")), QByteArray("theirs"));
    EXPECT_EQ(readAll(other + QStringLiteral("/set/theirs.txt")), QByteArray("theirs"));
    EXPECT_TRUE(exists(other + QStringLiteral("/set/inner")));
    // The file would be here if the copy had been merged into the folder the other program made.
    EXPECT_FALSE(exists(other + QStringLiteral("/set/a.txt")));
    // Hidden and System widen the listing to dot names, broken links and special files, so a
    // leftover temporary of such a kind would be seen too.
    QStringList names = QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("set"), QStringLiteral("single.txt")}));  // no temporary left
    EXPECT_EQ(readAll(a), QByteArray("a"));
    EXPECT_EQ(readAll(single), QByteArray("mine"));
    QDir(other).removeRecursively();
}

namespace {
// Lives outside the test because countBeep captures nothing; the test sets it back to 0 before its
// run.
std::atomic<int> beeps{0};
void countBeep() { ++beeps; }
}  // namespace

TEST_F(MoveAndUndo, ARebuiltFolderThatCannotBeMadeBeepsAndTheItemGoesIntoTheDestination)
{
    const QString a = file(QStringLiteral("Photos/a.jpg"), "a");
    pl::setBeepSound(&countBeep);
    beeps = 0;
    // Making folders alone is refused. The other operations get 0, so the move itself can succeed.
    FileOps::setFaultHook([](actions::FileOp op, const QString&) { return op == actions::FileOp::MakeFolder ? EACCES : 0; });
    const QVSVMoveResult moved = run(engine, moveOf({a}, 0, 1));
    FileOps::setFaultHook({});
    // Handles events still waiting for this thread, so that a beep sent that way is counted before
    // the sound is taken off.
    QCoreApplication::processEvents();
    pl::setBeepSound(nullptr);
    EXPECT_EQ(moved.handledCount, 1);
    EXPECT_EQ(readAll(destination + QStringLiteral("/a.jpg")), QByteArray("a"));
    EXPECT_EQ(beeps.load(), 1);
}

namespace {
// A path below folder whose relative part is given as its bytes (any, UTF-8 or not).
QString below(const QString& folder, const char* relative)
{
    return folder + QLatin1Char('/') + pl::decodeNativePath(QByteArray(relative));
}
}  // namespace

// The bytes \xe9, \xfc and \xff do not form valid UTF-8 here. They have to survive the rebuilt
// folders, the renaming, the undo record and the way back unchanged, or the undo would look for
// files that do not exist.
TEST_F(MoveAndUndo, NamesThatAreNotUtf8AreRebuiltMovedUnderAFreeNameAndUndoneByTheirBytes)
{
    const QString moved = below(root, "caf\xe9/men\xfc.txt");
    // A hex escape runs on for as long as hex digits follow, so the next character must not be 0-9
    // or a-f. Here the s ends it.
    const QString second = below(root, "\xffsub/b.txt");
    ASSERT_TRUE(writeNative(moved, "moved"));
    ASSERT_TRUE(writeNative(second, "second"));
    // The first item's rebuilt folder holds the user's file of the same name; the second one's is made.
    const QString taken = destination + moved;
    ASSERT_TRUE(writeNative(taken, "the user's own"));
    SafetyHarness harness({root, destination}, QString());
    harness.snapshot();

    const QVSVMoveResult done = run(engine, moveOf({moved, second}, 1, 1));
    EXPECT_EQ(done.handledCount, 2);
    // Turns each failed path into a test failure of its own, with its kind and a printable form of
    // the path.
    for (const auto& [kind, path] : done.failedPaths)
        ADD_FAILURE() << errorEntryKind(kind).toStdString() << " " << pl::displayPath(path).toStdString();
    EXPECT_EQ(readAll(taken), QByteArray("the user's own"));
    EXPECT_EQ(readAll(below(parentOf(taken), "men\xfc  1.txt")), QByteArray("moved"));
    EXPECT_EQ(readAll(destination + second), QByteArray("second"));
    EXPECT_FALSE(exists(moved));
    EXPECT_TRUE(harness.nothingLost());

    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.restoredCount, 2);
    EXPECT_TRUE(undone.failedPaths.isEmpty());
    EXPECT_EQ(readAll(moved), QByteArray("moved"));
    EXPECT_EQ(readAll(second), QByteArray("second"));
    EXPECT_FALSE(exists(parentOf(destination + second)));  // the folder the move made goes with it
    EXPECT_EQ(readAll(taken), QByteArray("the user's own"));
    EXPECT_TRUE(harness.nothingLost());
    for (const char* folder : {"caf\xe9", "\xffsub"})
        EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(below(root, folder))), 0);
    // Two steps up from the moved file is root, so this removes the rebuilt tree of root below the
    // destination. The undo had to leave it, as it holds the user's own file.
    EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(destination + parentOf(parentOf(moved)))), 0);
}

// The undo of a copied folder removes the files the copy wrote and keeps one added since, also
// when none of the names are UTF-8. The kept file is reported with its full path under CopyAdded.
TEST_F(MoveAndUndo, ACopyOfNamesThatAreNotUtf8IsUndoneByTheirBytesAndTheUsersOwnAdditionStays)
{
    const QString other = secondVolumeFolder(root, QStringLiteral("odd"));
    if (other.isEmpty())
        GTEST_SKIP() << "no second volume";
    const QString folder = below(root, "d\xe9j\xe0");
    ASSERT_TRUE(writeNative(below(folder, "\xe9t\xe9.txt"), "summer"));
    ASSERT_TRUE(writeNative(below(folder, "inner\xff/deep.txt"), "deep"));
    QVSVMoveRequest request = moveOf({folder});
    request.destination = other;
    const QVSVMoveResult copied = run(engine, request);
    EXPECT_EQ(copied.handledCount, 1);
    const QString copy = below(other, "d\xe9j\xe0");
    EXPECT_EQ(readAll(below(copy, "\xe9t\xe9.txt")), QByteArray("summer"));
    EXPECT_EQ(readAll(below(copy, "inner\xff/deep.txt")), QByteArray("deep"));
    // The user puts a file of their own into the copy: the undo leaves it, and says so by its name.
    const QString own = below(copy, "inner\xff/m\xefne.txt");
    ASSERT_TRUE(writeNative(own, "mine"));

    const QVSVMoveResult undone = undo(engine);
    EXPECT_EQ(undone.count(QVSVFailureKind::CopyAdded), 1);
    // The extra parentheses keep the commas inside the type and the braces from being read as
    // separators between macro arguments.
    EXPECT_EQ(undone.failedPaths, (QList<QPair<QVSVFailureKind, QString>>{{QVSVFailureKind::CopyAdded, own}}));
    EXPECT_EQ(readAll(own), QByteArray("mine"));
    EXPECT_FALSE(exists(below(copy, "\xe9t\xe9.txt")));
    EXPECT_FALSE(exists(below(copy, "inner\xff/deep.txt")));
    EXPECT_EQ(readAll(below(folder, "\xe9t\xe9.txt")), QByteArray("summer"));  // the original stays
    EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(folder)), 0);
    EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(other)), 0);
}
