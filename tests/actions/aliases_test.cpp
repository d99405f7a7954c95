// Duplicates replaced by links to the kept copy of their group: made only after the kept copy is
// checked, undone and restored byte for byte, and only our own links are ever removed.
#include "safety_harness.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVLinkTargets.h"
#include "platform/checkedfilewriter.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using actions::FileOp;
using actions::FileOps;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Gives the text stored in the link without following it, so it also works when the target doesn't
// exist. readlink writes no closing zero, hence the explicit length. A path that is missing or
// isn't a link gives an empty string.
QString linkText(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(pl::encodeNativePath(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : pl::decodeNativePath(QByteArray(buffer, int(length)));
}

// lstat looks at the link itself where stat would follow it, so a link with no target still
// counts. A missing path gives false too, which is why the tests pair a false answer with a look
// at the file's bytes.
bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(pl::encodeNativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

class Aliases : public ::testing::Test {
protected:
    // Each test starts from an empty Trash and two fresh folders.
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("aliases"));
        destination = makeScratchFolder(QStringLiteral("aliases-dest"));
        QVSVMoveSettings settings;
        settings.writeLog = false;
        settings.securityTrash = 0;
        engine.setSettings(settings);
        engine.setQuestions(&questions);
    }
    // The hook is static and so outlives the fixture. Clearing it here keeps an injected failure
    // out of the next test even when an assertion ends this one early.
    void TearDown() override { FileOps::setFaultHook({}); }

    // A write that fails is reported, but the path is returned all the same. Callers pass names
    // such as "b/deeper/copy-b.txt" without making the folders first and leave that to writeFile.
    QString file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root + QLatin1Char('/') + relative;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Items of group 1 (two copies) replaced by links to the master.
    QVSVMoveRequest replacement(const QStringList& copies, const QString& master, bool isTrash, int aliasType)
    {
        QVSVMoveRequest request;
        request.isTrash = isTrash;
        request.isSameSearch = true;
        request.excludeFolder = true;
        request.destination = isTrash ? QString() : destination;
        // Copies are numbered from 1 in the order given and the master is 100, so a test can name
        // the items it expects to be gone: two copies give {1, 2}. The group number 1, the same
        // for all, is what ties a copy to its master.
        quint64 id = 1;
        for (const QString& path : copies)
            request.items.append(itemFor(path, id++, 1));
        request.masters.append(itemFor(master, 100, 1));
        request.createAlias = true;
        request.aliasType = aliasType;
        return request;
    }

    QString root;
    QString destination;
    // Declared before the engine, which holds a pointer to it, so that it's destroyed after the
    // engine.
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

}  // namespace

TEST_F(Aliases, CopiesBecomeLinksToTheMasterAndComeBackWholeFromUndoAndRestore)
{
    struct Case {
        bool isTrash;
        int aliasType;
    };
    // Both ways of removing a copy, Trash and move, with both kinds of link text.
    for (const Case c : {Case{true, 0}, Case{true, 1}, Case{false, 0}, Case{false, 1}}) {
        SCOPED_TRACE(QStringLiteral("trash %1, type %2").arg(c.isTrash).arg(c.aliasType).toStdString());
        resetTrashAndLogs();
        const QString master = file(QStringLiteral("keep/master.txt"), "the one copy");
        const QStringList copies = {file(QStringLiteral("a/copy-a.txt"), "the one copy"),
                                    file(QStringLiteral("b/deeper/copy-b.txt"), "the one copy")};
        SafetyHarness harness({root, destination, homeTrash()}, QString());
        // Taken once the files exist and before the job runs. The comparison at the end of the
        // round is with this state.
        harness.snapshot();

        const QVSVMoveResult done = run(engine, replacement(copies, master, c.isTrash, c.aliasType));
        EXPECT_EQ(done.handledCount, 2);
        EXPECT_EQ(done.aliasesMade, 2);
        EXPECT_EQ(done.goneIds, (QList<quint64>{1, 2}));
        for (const QString& copy : copies) {
            ASSERT_TRUE(isLink(copy));
            // Type 0 writes an absolute path into the link, type 1 a relative one: the first
            // character tells them apart.
            EXPECT_EQ(linkText(copy).startsWith(QLatin1Char('/')), c.aliasType == 0) << linkText(copy).toStdString();
            EXPECT_EQ(readAll(copy), QByteArray("the one copy"));  // through the link, the master
        }
        EXPECT_EQ(readAll(master), QByteArray("the one copy"));
        // Were the master a link as well, the copies would lead to a link and the bytes might be
        // held nowhere.
        EXPECT_FALSE(isLink(master));

        if (c.isTrash) {
            const auto record = trash_records::readRecord(done.recordPath);
            ASSERT_EQ(record.entries.size(), 2);
            // The record notes that a link was put in the item's place. A restore needs to know
            // this, as the old path is then taken by the link.
            EXPECT_TRUE(record.entries.at(0).wasCreatedAlias);
            EXPECT_EQ(restore(engine, done.recordPath).restoredCount, 2);
        } else {
            EXPECT_EQ(undo(engine).restoredCount, 2);
        }
        for (const QString& copy : copies) {
            EXPECT_FALSE(isLink(copy));
            EXPECT_EQ(readAll(copy), QByteArray("the one copy"));
        }
        EXPECT_TRUE(harness.nothingLost());
        // This removes the root folder itself along with its content, so it's made again for the
        // next round.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
    }
}

TEST_F(Aliases, AMasterChangedSinceTheSearchIsRefusedAndNothingIsReplaced)
{
    const QString master = file(QStringLiteral("master.txt"), "same bytes");
    const QStringList copies = {file(QStringLiteral("one.txt"), "same bytes"), file(QStringLiteral("two.txt"), "same bytes")};
    for (const bool isTrash : {true, false}) {
        SCOPED_TRACE(isTrash ? "trash" : "move");
        // Built before the master's time is changed, as a search would have seen it. A request
        // made afterwards would describe the edited file and leave nothing to refuse.
        QVSVMoveRequest request = replacement(copies, master, isTrash, 0);
        // The master was edited after the search: same size, another modification time.
        struct timespec times[2] = {{0, UTIME_OMIT}, {isTrash ? 1000000000 : 1000005000, 0}};
        // UTIME_OMIT leaves the access time alone. The two rounds need different times: in the
        // second, the request is built when the master already has 1000000000, so setting that
        // value again would be no change; 1000005000 is one.
        ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(master).constData(), times, 0), 0);
        const QVSVMoveResult result = run(engine, request);
        // The failure is counted for each copy and not for the master: one changed master with two
        // copies gives 2.
        EXPECT_EQ(result.count(QVSVFailureKind::MasterChanged), 2);
        EXPECT_EQ(result.handledCount, 0);
        EXPECT_TRUE(result.goneIds.isEmpty());
        for (const QString& copy : copies) {
            EXPECT_FALSE(isLink(copy));
            EXPECT_EQ(readAll(copy), QByteArray("same bytes"));
        }
        EXPECT_TRUE(trashedNames().isEmpty());
        // Both refusals are told in one message, under the plural key. The count is 1 in the
        // second round too, so the report must hold the messages of the latest run and not pile
        // up.
        EXPECT_EQ(questions.report.size(), 1);
        EXPECT_EQ(questions.report.value(0).titleKey, QStringLiteral("Master_Changed_Plur"));
    }
}

TEST_F(Aliases, RestoreRemovesOnlyALinkItMadeAndLeavesWhatTheUserPutThere)
{
    const QString master = file(QStringLiteral("master.txt"), "kept");
    const QStringList copies = {file(QStringLiteral("mine.txt"), "kept"), file(QStringLiteral("other.txt"), "kept")};
    const QVSVMoveResult done = run(engine, replacement(copies, master, true, 0));
    ASSERT_EQ(done.aliasesMade, 2);
    // The user put a file of their own where one link was, and pointed the other link elsewhere.
    ASSERT_EQ(::unlink(pl::encodeNativePath(copies.at(0)).constData()), 0);
    ASSERT_TRUE(writeFile(copies.at(0), "the user's new file"));
    ASSERT_EQ(::unlink(pl::encodeNativePath(copies.at(1)).constData()), 0);
    // The target needn't exist: symlink stores the text as it is. The path is a link again, but
    // its text isn't the one the job wrote, and that difference must be enough to leave it alone.
    ASSERT_EQ(::symlink("/somewhere/else", pl::encodeNativePath(copies.at(1)).constData()), 0);

    const QVSVMoveResult restored = restore(engine, done.recordPath);
    EXPECT_EQ(restored.restoredCount, 0);
    EXPECT_EQ(restored.count(QVSVFailureKind::NotRestored), 2);
    // With both old paths taken, neither copy can go back. The record has to stay, since it's what
    // says where the two files in the Trash came from.
    EXPECT_TRUE(restored.recordKept);
    EXPECT_EQ(readAll(copies.at(0)), QByteArray("the user's new file"));
    EXPECT_EQ(linkText(copies.at(1)), QStringLiteral("/somewhere/else"));
    EXPECT_EQ(trashedNames().size(), 2);  // the copies wait in the Trash, with their record
}

TEST_F(Aliases, ALinkThatCannotBeMadePutsTheItemBackAtOnce)
{
    const QString master = file(QStringLiteral("master.txt"), "kept");
    const QStringList copies = {file(QStringLiteral("copy.txt"), "kept")};
    for (const bool isTrash : {true, false}) {
        SCOPED_TRACE(isTrash ? "trash" : "move");
        // The hook returns the error number the operation is to fail with, and 0 lets it run. Only
        // the making of the link fails, which comes after the copy has left its place, so the
        // engine has to bring the copy back.
        FileOps::setFaultHook([](FileOp op, const QString&) { return op == FileOp::MakeLink ? EIO : 0; });
        const QVSVMoveResult result = run(engine, replacement(copies, master, isTrash, 0));
        // Taken away before the checks and before the next round builds on the same files.
        FileOps::setFaultHook({});
        EXPECT_EQ(result.handledCount, 0);
        EXPECT_FALSE(result.stopDescription.isEmpty());
        EXPECT_FALSE(isLink(copies.at(0)));
        EXPECT_EQ(readAll(copies.at(0)), QByteArray("kept"));
        EXPECT_TRUE(trashedNames().isEmpty());
        // A trashed file has an information file beside it in the Trash's info folder. One left
        // there after the copy went back would describe an item the Trash no longer holds.
        EXPECT_TRUE(QDir(homeTrash() + QStringLiteral("/info")).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(destination).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        // The job took back what it had done, so there must be no step left for an undo to run.
        EXPECT_FALSE(engine.undoRecorder().isAvailable());
    }
}

TEST_F(Aliases, ALinkToAMasterOnAnotherVolumeWorksAndTheCopyComesBack)
{
    // On Linux /dev/shm is normally a file system in memory, and so another volume than the
    // scratch folder. The device numbers below decide: if they're equal, the test is skipped
    // because it would show nothing.
    QTemporaryDir other(QStringLiteral("/dev/shm/sorvane-alias-XXXXXX"));
    struct stat a {};
    struct stat b {};
    if (!other.isValid() || ::stat(pl::encodeNativePath(other.path()).constData(), &a) != 0
        || ::stat(pl::encodeNativePath(root).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second volume here";
    const QString master = other.path() + QStringLiteral("/master.bin");
    ASSERT_TRUE(writeFile(master, QByteArray(5000, 'm')));
    // A relative text can cross volumes as well as an absolute one, because a symbolic link holds
    // a path and not an inode number.
    for (const int aliasType : {0, 1}) {
        const QString copy = file(QStringLiteral("copy%1.bin").arg(aliasType), QByteArray(5000, 'm'));
        SafetyHarness harness({root, homeTrash()}, QString());
        harness.snapshot();
        const QVSVMoveResult done = run(engine, replacement({copy}, master, true, aliasType));
        ASSERT_EQ(done.aliasesMade, 1);
        EXPECT_EQ(readAll(copy), QByteArray(5000, 'm'));
        EXPECT_EQ(restore(engine, done.recordPath).restoredCount, 1);
        EXPECT_FALSE(isLink(copy));
        EXPECT_TRUE(harness.nothingLost());
    }
}

TEST_F(Aliases, NamesThatAreNotUtf8AreLinkedMovedUnderAFreeNameAndComeBackByTheirBytes)
{
    for (const bool isTrash : {true, false}) {
        SCOPED_TRACE(isTrash ? "trash" : "move");
        resetTrashAndLogs();
        const QString base = root + (isTrash ? QStringLiteral("/trash") : QStringLiteral("/move"));
        // Builds a path from raw bytes. A lone \xef, \xe9 or \xff isn't valid UTF-8, so decoding
        // must keep such bytes in a form that encoding turns back into the same ones. In these
        // literals the character after the escape must not be a hex digit, or the compiler would
        // take it into the escape.
        const auto odd = [&base](const char* relative) -> QString {
            return base + QLatin1Char('/') + pl::decodeNativePath(QByteArray(relative));
        };
        ASSERT_EQ(FileOps::makeFolder(pl::EncodedPath(base)), 0);
        const QString master = odd("keep/ma\xeftre.txt");
        const QStringList copies = {odd("a/cop\xe9.txt"), odd("b\xff/copy.txt")};
        ASSERT_EQ(::mkdir(pl::encodeNativePath(odd("b\xff")).constData(), 0755), 0);
        ASSERT_TRUE(writeNative(master, "same"));
        for (const QString& copy : copies)
            ASSERT_TRUE(writeNative(copy, "same"));
        // In a move the first name is taken at the destination: the item goes under a free one.
        const QString taken = destination + QLatin1Char('/') + pl::decodeNativePath(QByteArray("cop\xe9.txt"));
        if (!isTrash)
            ASSERT_TRUE(writeNative(taken, "the user's own"));
        SafetyHarness harness({root, destination, homeTrash()}, QString());
        harness.snapshot();

        QVSVMoveRequest request = replacement(copies, master, isTrash, 1);
        // With this option an item whose name is taken at the destination goes under a free one
        // instead of staying behind.
        request.renameOption = 1;
        const QVSVMoveResult done = run(engine, request);
        EXPECT_EQ(done.handledCount, 2);
        EXPECT_EQ(done.aliasesMade, 2);
        for (const QString& copy : copies) {
            EXPECT_TRUE(isLink(copy));
            EXPECT_EQ(readAll(copy), QByteArray("same"));  // through the link, the master
        }
        if (!isTrash) {
            EXPECT_EQ(readAll(taken), QByteArray("the user's own"));
            // The free name is the old one with two spaces and a number before the extension. The
            // bytes of the old name must come through the renaming unchanged.
            EXPECT_EQ(readAll(destination + QLatin1Char('/') + pl::decodeNativePath(QByteArray("cop\xe9  1.txt"))),
                      QByteArray("same"));
        }

        const QVSVMoveResult back = isTrash ? restore(engine, done.recordPath) : undo(engine);
        EXPECT_EQ(back.restoredCount, 2);
        for (const QString& copy : copies) {
            EXPECT_FALSE(isLink(copy));
            EXPECT_EQ(readAll(copy), QByteArray("same"));
        }
        EXPECT_TRUE(harness.nothingLost());
        // Qt cannot remove names that are not UTF-8: they go by their bytes.
        EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(base)), 0);
        // In the move round this file lies in the destination, outside the base folder, so it has
        // to be removed on its own.
        if (!isTrash)
            EXPECT_EQ(FileOps::removeTree(pl::EncodedPath(taken)), 0);
    }
}

TEST_F(Aliases, AGroupWithoutMasterIsHandledWithoutALinkAndAMasterIsNeverMoved)
{
    const QString master = file(QStringLiteral("master.txt"), "m");
    const QString copy = file(QStringLiteral("copy.txt"), "m");
    const QString loner = file(QStringLiteral("loner.txt"), "other group");
    // Three items in all: the copy of group 1, a file of group 2 that has no master, and the
    // master itself. The first two are handled, which gives 2, and only the first leaves a link,
    // which gives 1. The master is passed over because it's also in the list of masters.
    QVSVMoveRequest request = replacement({copy}, master, true, 1);
    request.items.append(itemFor(loner, 7, 2));
    request.items.append(itemFor(master, 100, 1));  // the master among the items: it stays
    const QVSVMoveResult done = run(engine, request);
    EXPECT_EQ(done.handledCount, 2);
    EXPECT_EQ(done.aliasesMade, 1);
    EXPECT_TRUE(isLink(copy));
    EXPECT_FALSE(exists(loner));
    EXPECT_EQ(readAll(master), QByteArray("m"));
    EXPECT_FALSE(isLink(master));
}

TEST(AliasLinks, TheMasterIsFoundForwardOnly)
{
    QVSVMoveItems masters;
    for (const int group : {2, 5, 9}) {
        QVSVMoveItem master;
        master.groupCount = group;
        masters.append(master);
    }
    // The index is kept between calls and moves forward only, so masters and questions must both
    // come in rising group order. Asking for 5 passes group 2 and stops on 5, where a second
    // question finds it again. Asking for 2 then gives null. Asking for 7 passes 5 and must stop
    // at 9 without stepping over it, or the last question would fail.
    int index = 0;
    EXPECT_EQ(alias_links::masterForGroup(masters, &index, 5), &masters[1]);
    EXPECT_EQ(alias_links::masterForGroup(masters, &index, 5), &masters[1]);
    EXPECT_EQ(alias_links::masterForGroup(masters, &index, 2), nullptr);  // lies before the index
    EXPECT_EQ(alias_links::masterForGroup(masters, &index, 7), nullptr);
    EXPECT_EQ(alias_links::masterForGroup(masters, &index, 9), &masters[2]);
}

TEST_F(Aliases, FoldersLeftBehindAreHandedOverOnceAndLibraryItemsAreSaidNotMarked)
{
    const QStringList paths = {file(QStringLiteral("f/1.txt"), "1"), file(QStringLiteral("f/2.txt"), "2"),
                               file(QStringLiteral("f/3.txt"), "3"), file(QStringLiteral("g/4.txt"), "4")};
    const QString library = file(QStringLiteral("Aperture/image.jpg"), "image");
    QVSVMoveRequest request;
    request.isTrash = true;
    request.reportEmptyFolders = 1;
    quint64 id = 1;
    for (const QString& path : paths)
        request.items.append(itemFor(path, id++));
    QVSVMoveItem libraryItem = itemFor(library, 50);
    libraryItem.isLibraryItem = true;
    request.items.append(libraryItem);
    int marks = 0;
    request.markLibraryItems = [&marks](const QVSVMoveItems& items, bool trash) {
        // One number checks two things: each item adds 1 when marked for the Trash and 100 for a
        // move. The expected 1 therefore means a single item, handed over once, in a Trash job.
        marks += int(items.size()) * (trash ? 1 : 100);
        return 0;  // the application cannot be reached
    };
    const QVSVMoveResult done = run(engine, request);
    // Three files leave f and one leaves g, yet each folder is named once. The library item's
    // folder isn't in the list, since its file stays where it is.
    EXPECT_EQ(done.foldersToCheckForEmpty, (QStringList{root + QStringLiteral("/f"), root + QStringLiteral("/g")}));
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(done.count(QVSVFailureKind::NotMarked), 1);
    EXPECT_EQ(readAll(library), QByteArray("image"));
    EXPECT_FALSE(done.goneIds.contains(50));
}

// The list of kept copies across jobs: each job's links merged in, a kept copy that went or whose links
// are all gone dropped, and a link met twice counted once.
TEST(LinkTargetList, EachJobMergesItsLinksAndDropsKeptCopiesNoLinkLeadsToAnyMore)
{
    // The list is a file shared by the tests of this program. Entries left by an earlier one would
    // break the comparisons of whole sets below.
    QFile::remove(link_targets::listPath());
    const QString root = makeScratchFolder(QStringLiteral("link-list"));
    struct Kept {
        QString path;
        struct stat st {};
    };
    // The status is kept with the path because a link is recorded with the device and inode of the
    // copy it leads to.
    auto keep = [&](const QString& name) {
        Kept kept{root + QLatin1Char('/') + name};
        EXPECT_TRUE(writeFile(kept.path, name.toUtf8()));
        ::stat(pl::encodeNativePath(kept.path).constData(), &kept.st);
        return kept;
    };
    // Makes a real link on disk and notes it in the job. Both are needed: the list counts the
    // links it still finds, not just the ones it was told of.
    auto linkTo = [&](const Kept& kept, const QString& name, link_targets::JobChanges& job) {
        const QString link = root + QLatin1Char('/') + name;
        EXPECT_EQ(::symlink(pl::encodeNativePath(kept.path).constData(), pl::encodeNativePath(link).constData()), 0);
        job.addLink(kept.path, kept.st.st_dev, kept.st.st_ino, link);
        return link;
    };
    const Kept one = keep(QStringLiteral("one")), two = keep(QStringLiteral("two")), three = keep(QStringLiteral("three"));

    link_targets::JobChanges first;
    const QString a = linkTo(one, QStringLiteral("a"), first);
    const QString b = linkTo(two, QStringLiteral("b"), first);
    linkTo(three, QStringLiteral("c"), first);
    first.addLink(one.path, one.st.st_dev, one.st.st_ino, a);  // the same link again
    ASSERT_TRUE(first.save());
    EXPECT_EQ(link_targets::masterPaths(), QSet<QString>({one.path, two.path, three.path}));
    EXPECT_EQ(link_targets::linksLeadingTo(one.path, one.st), 1);

    // Before the next job: b is put back (no link leads to two any more), three goes in that job.
    ASSERT_TRUE(QFile::remove(b));
    link_targets::JobChanges second;
    linkTo(one, QStringLiteral("d"), second);
    // The file three and its link c are both still on disk, so nothing but this call can take it
    // off the list. The file two goes the other way: no one reports it, but its one link is gone.
    second.forget(three.path);
    ASSERT_TRUE(second.save());
    EXPECT_EQ(link_targets::masterPaths(), QSet<QString>{one.path});
    // The link a from the first job and d from the second: the new save adds to the old entry and
    // doesn't replace it.
    EXPECT_EQ(link_targets::linksLeadingTo(one.path, one.st), 2);
}

namespace {

// Two jobs end together: the first one's save waits on its look at a link of a volume that stopped
// answering (until let go), the second's is handed to it. failSecondWrite makes the write of the
// second's changes fail as on a full volume.
void saveBehindAWaitingSave(bool failSecondWrite)
{
    QFile::remove(link_targets::listPath());
    const QString root = makeScratchFolder(QStringLiteral("link-wait"));
    struct Kept {
        QString path;
        struct stat st {};
    };
    auto keep = [&](const QString& name) {
        Kept kept{root + QLatin1Char('/') + name};
        EXPECT_TRUE(writeFile(kept.path, name.toUtf8()));
        ::stat(pl::encodeNativePath(kept.path).constData(), &kept.st);
        return kept;
    };
    auto linkTo = [&](const Kept& kept, const QString& name, link_targets::JobChanges& job) {
        const QString link = root + QLatin1Char('/') + name;
        EXPECT_EQ(::symlink(pl::encodeNativePath(kept.path).constData(), pl::encodeNativePath(link).constData()), 0);
        job.addLink(kept.path, kept.st.st_dev, kept.st.st_ino, link);
        return link;
    };
    const Kept one = keep(QStringLiteral("one")), two = keep(QStringLiteral("two"));
    // Puts link a on the list beforehand, so that the next save has an older link to look at, and
    // can be held up there.
    link_targets::JobChanges before;
    const QByteArray waitingLink = pl::encodeNativePath(linkTo(one, QStringLiteral("a"), before));
    ASSERT_TRUE(before.save());

    // The status of link a waits, off the window's thread, until let go (or, should the test fail, 5 s).
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, waiting = false, letGo = false;
    // The window's thread is let through because it's the one that sets letGo later: held here, it
    // would wait for itself. Only the first look from another thread is stopped; later ones return
    // at once, so the save can finish.
    pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
        if (access != pl::FileAccess::Status || path != waitingLink || QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        std::unique_lock guard(lock);
        if (entered)
            return;
        entered = waiting = true;
        changed.notify_all();
        // The wait gives up the lock, so the test can read the flags meanwhile. If the 5 s run
        // out, waiting turns false, and the check made further down while the save should still be
        // held notices it.
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return letGo; });
        waiting = false;
    });
    link_targets::JobChanges first;
    linkTo(two, QStringLiteral("b"), first);
    bool firstSaved = false;
    std::thread ending([&] { firstSaved = first.save(); });
    {
        std::unique_lock guard(lock);
        // The second job must not end before the first save is truly held at the link, or the two
        // saves would simply follow each other.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    // The count starts here, after the first job's earlier save. The save now held will do the
    // first rename for its own changes and the second for those handed to it, so the failure meets
    // only the latter.
    if (failSecondWrite)
        pl::checked_write_faults::failAt(pl::checked_write_faults::Step::Rename, 2, ENOSPC);
    link_targets::JobChanges second;
    linkTo(one, QStringLiteral("c"), second);
    struct Heard {
        bool heard = false;
        bool written = false;
        QString error;
    } secondHeard;
    // This call must return while the other save is still held. The outcome comes later, from the
    // save that does the writing and so possibly on its thread, which is why the callback takes
    // the lock.
    second.save([&](bool written, const QString& error) {
        std::lock_guard guard(lock);
        secondHeard = {true, written, error};
    });
    // The list can be read during the held save and shows its last written state: two isn't there
    // yet, although its link b already exists on disk.
    EXPECT_EQ(link_targets::masterPaths(), QSet<QString>{one.path}) << "the list as the last save left it";
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(waiting) << "the other job and the look waited for the save";
        EXPECT_FALSE(secondHeard.heard) << "no outcome before its changes are written";
        letGo = true;
    }
    changed.notify_all();
    // Joined before the watcher is taken away and before firstSaved is read: the thread uses both,
    // as well as the locals the watcher holds by reference.
    ending.join();
    pl::setFileAccessWatcher({});
    pl::checked_write_faults::clear();
    EXPECT_TRUE(firstSaved);
    // No events are processed between the join and this check, so the outcome has to be told
    // directly by the save and not through the event queue of the window's thread.
    ASSERT_TRUE(secondHeard.heard) << "the save under way tells the job it wrote for";
    EXPECT_EQ(link_targets::masterPaths(), QSet<QString>({one.path, two.path}));
    EXPECT_EQ(link_targets::linksLeadingTo(two.path, two.st), 1);
    if (failSecondWrite) {
        EXPECT_FALSE(secondHeard.written);
        EXPECT_TRUE(secondHeard.error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << secondHeard.error.toStdString();
        // Link c exists on disk but its record was never written, so just a is counted. The failed
        // write must leave the file of the first save whole.
        EXPECT_EQ(link_targets::linksLeadingTo(one.path, one.st), 1) << "the list as the first save left it";
    } else {
        EXPECT_TRUE(secondHeard.written) << secondHeard.error.toStdString();
        EXPECT_EQ(link_targets::linksLeadingTo(one.path, one.st), 2) << "a, and c of the job that ended meanwhile";
    }
}

}  // namespace

// A job's save whose look at a link waits on a volume that stopped answering holds no other job: the
// save of a job that ends meanwhile and the looks at the list answer at once, and the waiting save writes
// that job's links after its own once the volume answers, and tells that job so.
TEST(LinkTargetList, ASaveWaitingOnALinkOfAVolumeThatStoppedAnsweringHoldsNoOtherJob)
{
    // Nothing fails here, so both jobs' links must end up on the list: b for two, and a and c for
    // one.
    saveBehindAWaitingSave(false);
}

// The write of a job's changes that were handed to another save fails: that job hears its own failure
// with the reason, not a success.
TEST(LinkTargetList, ASaveHandedToAnotherHearsItsOwnFailure)
{
    // The same course with the second rename failing. The first save must still report success, as
    // its own changes were written before.
    saveBehindAWaitingSave(true);
}
