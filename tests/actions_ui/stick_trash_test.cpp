// Trash, Restore and Undo on a volume that numbers its items anew at each mount (FAT, exFAT, most FUSE
// file systems): pulled and plugged in again, or with what the kernel cached of its items dropped, its
// Trash is still known, the Restore window puts its items back, the next start keeps its records, and
// Edit > Undo of a move onto it still puts the items back, never one that changed since.
#include "safety_harness.h"

#include "actions/QVSVTrashRecord.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVRestore.h"
#include "actions/ui/QVSVResultListActions.h"
#include "platform/paths.h"
#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/stick_volume.h"
#include "tests/common/test_support.h"

#include "ui_MoveOptions.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::folderTree;
using testing_support::makeScratchFolder;
using testing_support::treeLines;
using testing_support::writeFile;

namespace {

const QString kTrash = QStringLiteral(".Trash-") + QString::number(::getuid());

// How the volume forgets what it numbered: pulled and plugged in again, or the kernel's cached
// dentries and inodes dropped.
enum class Forgetting { Replug, DroppedCaches };

struct Way {
    Forgetting forgetting;
    const char* acts;  // of the test volume
    const char* what;
};
// Dropped caches last: where the machine does not let them be dropped, that case alone is skipped.
const Way kWays[] = {
    {Forgetting::Replug, "newinodes", "replug"},
    {Forgetting::Replug, "newinodes,foldcase,ctimeismtime", "replug of an exFAT-like stick"},
    {Forgetting::DroppedCaches, "newinodes", "dropped caches"},
    {Forgetting::DroppedCaches, "lookupinodes,ctimeismtime", "a new number at every lookup (sshfs-like)"},
};

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(pl::encodeNativePath(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
}

class StickTrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("stick home"));
        context.listId = QStringLiteral("list-stick");
        context.removeGone = [](const QList<quint64>&, bool) { return true; };
        actions = std::make_unique<QVSVResultListActions>(context);
        actions->setQuestions(&questions);
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
        restore.setQuestions(&questions);
    }

    // As the result window does: the sheet answered with Continue.
    QVSVMoveResult trash(const QStringList& paths)
    {
        QVSVMoveItems items;
        for (const QString& path : paths)
            items.append(itemFor(path, quint64(items.size() + 1)));
        EXPECT_TRUE(actions->trashItems(items, QStringLiteral("Trash_Selection")));
        QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
        actions->moveDel()->waitForJob();
        return actions->moveDel()->lastResult();
    }
    QVSVMoveResult move(const QStringList& paths, const QString& destination)
    {
        QVSVMoveItems items;
        for (const QString& path : paths)
            items.append(itemFor(path, quint64(items.size() + 1)));
        EXPECT_TRUE(actions->moveItems(items, QStringLiteral("Move_Selection"), destination));
        actions->movePanel()->ui()->dirStructCheck->setChecked(false);
        QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
        actions->moveDel()->waitForJob();
        return actions->moveDel()->lastResult();
    }
    // Edit > Undo of the window.
    QVSVMoveResult undoLast()
    {
        EXPECT_TRUE(actions->undoAction()->isEnabled());
        actions->undoAction()->trigger();
        actions->moveDel()->waitForJob();
        return actions->moveDel()->lastResult();
    }
    // The Restore window opened, the row of the record ticked once its looks have answered, Restore pressed.
    bool restoreRecord(const QString& record)
    {
        restore.showWindow();
        int row = -1;
        const bool shown = QTest::qWaitFor([&] {
            for (row = 0; row < restore.items().size(); ++row)
                if (restore.items().at(row).path == record && restore.items().at(row).looks
                    && restore.items().at(row).looks->answeredCount() == restore.items().at(row).looks->size())
                    return true;
            return false;
        }, 5000);
        if (!shown)
            return false;
        restore.setChecked(row, true);
        QTest::mouseClick(restore.panel()->findChild<QPushButton*>(QStringLiteral("restoerBtn")), Qt::LeftButton);
        return true;
    }
    // Makes the volume forget its numbers; false when the machine does not let the caches be dropped
    // (the test then skips).
    static bool forget(RefusingVolume& volume, Forgetting forgetting)
    {
        if (forgetting == Forgetting::Replug) {
            EXPECT_TRUE(volume.remount()) << volume.skipReason().toStdString();
            return true;
        }
        return RefusingVolume::dropKernelCaches();
    }
    QStringList reportKeys() const
    {
        QStringList keys;
        for (const QVSVErrorReportLine& line : questions.report)
            keys << line.titleKey;
        return keys;
    }

    QString root;
    QVSVResultListActions::Context context;
    std::unique_ptr<QVSVResultListActions> actions;
    ScriptedQuestions questions;
    QVSVRestore restore;
};

}  // namespace

TEST_F(StickTrash, ItemsTrashedOnAStickComeBackThroughTheRestoreWindowOnceItForgotItsNumbers)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        resetTrashAndLogs();
        RefusingVolume volume(QString{}, QString::fromLatin1(way.acts));
        if (!volume.mounted())
            GTEST_SKIP() << volume.skipReason().toStdString();
        ASSERT_TRUE(writeFile(volume.filePath("DCIM/a.jpg"), "photo a"));
        ASSERT_TRUE(writeFile(volume.filePath("DCIM/Album/b.jpg"), "photo b"));
        const QVSVMoveResult trashed = trash({volume.filePath("DCIM/a.jpg"), volume.filePath("DCIM/Album")});
        ASSERT_EQ(trashed.handledCount, 2);
        const ino_t before = inodeOf(volume.filePath(kTrash + "/files/a.jpg"));
        ASSERT_NE(before, ino_t(0));

        if (!forget(volume, way.forgetting))
            GTEST_SKIP() << "the kernel's caches cannot be dropped here";
        if (way.forgetting == Forgetting::Replug) {
            EXPECT_NE(inodeOf(volume.filePath(kTrash + "/files/a.jpg")), before) << "the stick gives new numbers";
        }

        // The next start keeps the record: its items are in the Trash.
        QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
        ASSERT_TRUE(exists(trashed.recordPath));
        // The Restore window puts them back, bytes and all.
        ASSERT_TRUE(restoreRecord(trashed.recordPath));
        EXPECT_EQ(restore.resultText(), QStringLiteral("2 items put back where they came from."));
        EXPECT_TRUE(restore.notRestored().isEmpty());
        EXPECT_EQ(folderTree(volume.backingPath()),
                  treeLines({"DCIM/", "DCIM/a.jpg=photo a", "DCIM/Album/", "DCIM/Album/b.jpg=photo b", kTrash + "/",
                             kTrash + "/files/", kTrash + "/info/"}));
        EXPECT_FALSE(exists(trashed.recordPath));
        restore.restoreAction(2);
    }
}

// What is not the trashed item is never put back, and the record stays while the .trashinfo does: an
// item replaced in the Trash by another of another size and date, and an entry of a record written
// before records held the .trashinfo, which on such a volume cannot be told after a replug. An item
// emptied from the Trash is said as gone.
TEST_F(StickTrash, TheNextStartKeepsARecordWhileItsTrashInfoStandsAndARestoreSaysWhyNothingCameBack)
{
    RefusingVolume volume(QString{}, QStringLiteral("newinodes"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(writeFile(volume.filePath("x.jpg"), "x"));
    ASSERT_TRUE(writeFile(volume.filePath("y.jpg"), "y"));
    ASSERT_TRUE(writeFile(volume.filePath("old.jpg"), "old"));
    const QString record = trash({volume.filePath("x.jpg"), volume.filePath("y.jpg")}).recordPath;
    ASSERT_TRUE(exists(record));
    QTest::qWait(5);  // the next record gets a name of its own
    const QString olderRecord = trash({volume.filePath("old.jpg")}).recordPath;
    ASSERT_TRUE(exists(olderRecord));
    ASSERT_NE(olderRecord, record);
    // The older record as an earlier version wrote it: without the .trashinfo.
    trash_records::ReadResult older = trash_records::readRecord(olderRecord);
    ASSERT_EQ(older.entries.size(), 1);
    ASSERT_FALSE(older.entries.first().trashInfo.isEmpty());
    older.entries.first().trashInfo.clear();
    ASSERT_EQ(trash_records::rewriteRecord(olderRecord, older.entries, 1), 0);
    ASSERT_TRUE(volume.remount());

    // A file manager empties y.jpg; x.jpg in the Trash is replaced by another item of its name.
    ASSERT_TRUE(QFile::remove(volume.filePath(kTrash + "/files/y.jpg")));
    ASSERT_TRUE(QFile::remove(volume.filePath(kTrash + "/info/y.jpg.trashinfo")));
    ASSERT_TRUE(QFile::remove(volume.filePath(kTrash + "/files/x.jpg")));
    ASSERT_TRUE(writeFile(volume.filePath(kTrash + "/files/x.jpg"), "another x, longer"));

    // The next start: both records stay, their .trashinfo files stand.
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    ASSERT_TRUE(exists(record));
    ASSERT_TRUE(exists(olderRecord));

    ASSERT_TRUE(restoreRecord(record));
    EXPECT_EQ(restore.resultText(),
              QStringLiteral("0 items put back where they came from. "
                             "1 item is no longer in the Trash (emptied, or put back another way). "
                             "1 item changed in the Trash since it was trashed and was not put back. "
                             "1 item could not be put back and stays in the Trash:"));
    EXPECT_EQ(restore.notRestored(), QStringList{volume.filePath(kTrash + "/files/x.jpg")});
    EXPECT_EQ(reportKeys(), (QStringList{"Changed_In_Trash_Sing", "Gone_From_Trash_Sing"}));
    EXPECT_FALSE(exists(volume.filePath("x.jpg")));
    EXPECT_FALSE(exists(volume.filePath("y.jpg")));
    const trash_records::ReadResult left = trash_records::readRecord(record);
    ASSERT_EQ(left.entries.size(), 1);
    EXPECT_EQ(left.entries.first().oldPath.text(), volume.filePath("x.jpg"));
    EXPECT_EQ(left.movedCount(), 2);

    // The older record keeps today's rule: told by device and inode, its item is not put back, and its
    // record stays for the .trashinfo that stands.
    questions.report.clear();
    ASSERT_TRUE(restoreRecord(olderRecord));
    EXPECT_EQ(restore.resultText(), QStringLiteral("0 items put back where they came from. "
                                                   "1 item changed in the Trash since it was trashed and was not put back. "
                                                   "1 item could not be put back and stays in the Trash:"));
    EXPECT_EQ(reportKeys(), QStringList{"Changed_In_Trash_Sing"});
    EXPECT_FALSE(exists(volume.filePath("old.jpg")));
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(trash_records::readRecord(olderRecord).entries.size(), 1);
    EXPECT_EQ(trash_records::readRecord(record).entries.size(), 1);
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({kTrash + "/", kTrash + "/files/", kTrash + "/files/old.jpg=old",
                         kTrash + "/files/x.jpg=another x, longer", kTrash + "/info/",
                         kTrash + "/info/old.jpg.trashinfo=old.jpg", kTrash + "/info/x.jpg.trashinfo=x.jpg"}));

    // Once the Trash is emptied, the next start lets the records go.
    for (const QString& name : {QStringLiteral("old.jpg"), QStringLiteral("x.jpg")}) {
        ASSERT_TRUE(QFile::remove(volume.filePath(kTrash + "/files/" + name)));
        ASSERT_TRUE(QFile::remove(volume.filePath(kTrash + "/info/" + name + ".trashinfo")));
    }
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_FALSE(exists(record));
    EXPECT_FALSE(exists(olderRecord));
}

// One job onto the stick: an item of the stick moved within it, and items of the home volume copied onto
// it (the originals stay). After the stick forgot its numbers, Undo puts the moved item back and removes
// the copy, and leaves what changed since, saying so.
TEST_F(StickTrash, UndoOfAMoveOntoAStickPutsItBackOnceItForgotItsNumbersAndLeavesWhatChangedSince)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        questions.report.clear();
        RefusingVolume volume(QString{}, QString::fromLatin1(way.acts));
        if (!volume.mounted())
            GTEST_SKIP() << volume.skipReason().toStdString();
        ASSERT_TRUE(writeFile(volume.filePath("Music/x.mp3"), "x"));
        ASSERT_TRUE(writeFile(volume.filePath("Music/y.mp3"), "y"));
        ASSERT_TRUE(QDir().mkpath(volume.filePath("Kept")));
        const QString z = root + QStringLiteral("/z.mp3");
        const QString w = root + QStringLiteral("/w.mp3");
        ASSERT_TRUE(writeFile(z, "z"));
        ASSERT_TRUE(writeFile(w, "w"));
        const QVSVMoveResult moved =
            move({volume.filePath("Music/x.mp3"), volume.filePath("Music/y.mp3"), z, w}, volume.filePath("Kept"));
        ASSERT_EQ(moved.handledCount, 4);
        ASSERT_EQ(folderTree(volume.backingPath()),
                  treeLines({"Kept/", "Kept/w.mp3=w", "Kept/x.mp3=x", "Kept/y.mp3=y", "Kept/z.mp3=z", "Music/"}));

        if (!forget(volume, way.forgetting))
            GTEST_SKIP() << "the kernel's caches cannot be dropped here";
        // Changed since: the moved y.mp3 and the copy w.mp3 are written anew.
        ASSERT_TRUE(writeFile(volume.filePath("Kept/y.mp3"), "y, edited since"));
        ASSERT_TRUE(writeFile(volume.filePath("Kept/w.mp3"), "w, edited since"));

        const QVSVMoveResult undone = undoLast();
        EXPECT_EQ(undone.restoredCount, 1);
        EXPECT_EQ(undone.count(QVSVFailureKind::MovedChanged), 1);
        EXPECT_EQ(undone.count(QVSVFailureKind::CopyChanged), 1);
        EXPECT_EQ(undone.failures.size(), 2);
        EXPECT_EQ(reportKeys(), (QStringList{"Copy_Changed_Sing", "Moved_Changed_Sing"}));
        EXPECT_EQ(folderTree(volume.backingPath()),
                  treeLines({"Kept/", "Kept/w.mp3=w, edited since", "Kept/y.mp3=y, edited since", "Music/",
                             "Music/x.mp3=x"}));
        EXPECT_EQ(readAll(z), QByteArray("z"));
        EXPECT_EQ(readAll(w), QByteArray("w"));
        EXPECT_FALSE(actions->undoAction()->isEnabled());
    }
}

// The same on a real exFAT stick where exfat-fuse is installed (a volume of the location list, with a Trash
// of its own), pulled and plugged in again between the Trash and the Restore, and between a Move and its Undo.
TEST_F(StickTrash, ItemsTrashedOnARealExFatStickComeBackAfterAReplugAndAMoveOntoItIsUndone)
{
    {
        resetTrashAndLogs();
        StickVolume stick;
        if (!stick.mounted())
            GTEST_SKIP() << stick.skipReason().toStdString();
        ASSERT_TRUE(writeFile(stick.filePath("DCIM/a.jpg"), "photo a"));
        ASSERT_TRUE(writeFile(stick.filePath("DCIM/Album/b.jpg"), "photo b"));
        const QVSVMoveResult trashed = trash({stick.filePath("DCIM/a.jpg"), stick.filePath("DCIM/Album")});
        ASSERT_EQ(trashed.handledCount, 2) << reportKeys().join(QLatin1Char(',')).toStdString();
        ASSERT_FALSE(exists(stick.filePath("DCIM/a.jpg")));

        ASSERT_TRUE(stick.remount()) << stick.skipReason().toStdString();
        QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
        ASSERT_TRUE(exists(trashed.recordPath));
        ASSERT_TRUE(restoreRecord(trashed.recordPath));
        EXPECT_EQ(restore.resultText(), QStringLiteral("2 items put back where they came from."));
        EXPECT_EQ(readAll(stick.filePath("DCIM/a.jpg")), QByteArray("photo a"));
        EXPECT_EQ(readAll(stick.filePath("DCIM/Album/b.jpg")), QByteArray("photo b"));
        restore.restoreAction(2);

        // A move from home onto the stick, a replug, Edit > Undo: the copy goes, the original stays.
        ASSERT_TRUE(writeFile(root + "/c.jpg", "photo c"));
        const QVSVMoveResult moved = move({root + "/c.jpg"}, stick.filePath("DCIM"));
        ASSERT_EQ(moved.handledCount, 1);
        ASSERT_TRUE(exists(stick.filePath("DCIM/c.jpg")));
        ASSERT_TRUE(stick.remount()) << stick.skipReason().toStdString();
        const QVSVMoveResult undone = undoLast();
        EXPECT_TRUE(undone.failedPaths.isEmpty()) << reportKeys().join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(exists(stick.filePath("DCIM/c.jpg")));
        EXPECT_EQ(readAll(root + "/c.jpg"), QByteArray("photo c"));
    }
}
