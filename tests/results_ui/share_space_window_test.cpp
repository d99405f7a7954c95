// Sharing the space of copies from a result window, driven as a person does: the contextual menu's item,
// the sheet that greys what cannot be shared with why, Share, the progress sheet's Stop, the result.
#include "actions/ui/QVSVShareSpaceAction.h"
#include "actions/ui/QVSVShareSpaceSheets.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/folder_panels.h"
#include "tests/common/sharing_volume.h"
#include "tests/results/result_window_fixture.h"
#include "tests/results/results_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

using namespace results_testing;
using testing_support::SharingVolume;

namespace {

// The same size and seed give the same bytes, which is how the tests make copies, and another seed
// makes another group. The fill goes by whole 32-bit numbers, so size must be a multiple of 4:
// with 10, only 8 bytes would be written and the last two left uninitialized. 600000 and 100000
// both divide evenly.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Asks the file system where the file's data starts on its device. Two files that share their
// space give the same offset, while separate copies of equal bytes do not. The result is 0 when
// the file cannot be opened, the request fails or no extent is mapped.
quint64 firstPhysical(const QString& path)
{
    // struct fiemap ends in an open array of extents, so the room for one extent has to be
    // allocated behind it. The zero fill also sets the start of the range to 0 and clears the
    // reserved fields.
    std::vector<char> buffer(sizeof(struct fiemap) + sizeof(struct fiemap_extent), 0);
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Has the file written out before it is mapped, since data still waiting in memory may have no
    // place on the device yet.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    // The kernel fills in at most this many extents, so a file in many pieces also reports 1
    // mapped extent: its first.
    map->fm_extent_count = 1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
    ::close(fd);
    return ok ? map->fm_extents[0].fe_physical : 0;
}

// A file that cannot be opened reads as empty. The tests write no empty file, so a lost or
// unreadable one shows up as a difference in content.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds the way in through the contextual menu, which the two tests that run the job share. The
// test of the Result menu does not use it, as its item needs no selection.
class ShareSpaceWindow : public AnsweredResultWindowTest {
protected:
    // Every row selected with the keyboard, then the contextual menu's item clicked.
    void shareEveryRowThroughTheMenu()
    {
        QVSVFoundListView* view = list->list();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // A fatal assertion only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end the test too. Without every row selected, the counts they
        // expect in the sheet would not hold.
        ASSERT_EQ(view->selectedRows().size(), size_t(list->model()->rowCount()));
        // visualRect is in the viewport's coordinates, so the click and the event below go to the
        // viewport and not to the view.
        const QPoint inRow = view->visualRect(list->model()->index(0, 0)).center();
        // A right click as the window system delivers it: the press, then the context menu event.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, inRow);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inRow, view->viewport()->mapToGlobal(inRow));
        QApplication::sendEvent(view->viewport(), &event);
        QMenu* menu = list->cMenu();
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 5000));
        // Found by object name, so the test does not depend on the language of the menu.
        QAction* item = menu->findChild<QAction*>(QStringLiteral("shareSelectionItem"));
        ASSERT_TRUE(item && item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
};

}  // namespace

// Two groups on btrfs share their kept copies' space; a group split between btrfs and another volume is
// greyed in the sheet with why, and each kept copy is greyed as the one the others share.
TEST_F(ShareSpaceWindow, TheSheetGreysWhatCannotBeSharedAndTheJobSharesTheRest)
{
    SharingVolume volume(QStringLiteral("btrfs"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString elsewhere = testing_support::makeScratchFolder(QStringLiteral("share elsewhere"));
    const QString root = volume.filePath(QStringLiteral("tree"));
    // The map is keyed by path, and the seed decides the group: 1 and 2 are pairs inside the
    // volume, 3 has one copy on each side. Every file has a duplicate, so all six must appear in
    // the list.
    const std::map<QString, QByteArray> files{{root + "/one/a.bin", randomBytes(2 << 20, 1)},
                                              {root + "/one/b.bin", randomBytes(2 << 20, 1)},
                                              {root + "/two/a.bin", randomBytes(1 << 20, 2)},
                                              {root + "/two/b.bin", randomBytes(1 << 20, 2)},
                                              {root + "/three/a.bin", randomBytes(600000, 3)},
                                              {elsewhere + "/three/b.bin", randomBytes(600000, 3)}};
    for (const auto& [path, bytes] : files)
        ASSERT_TRUE(testing_support::writeFile(path, bytes));
    ::sync();
    ASSERT_NO_FATAL_FAILURE(showSearch({root, elsewhere}, int(files.size())));
    ASSERT_NO_FATAL_FAILURE(shareEveryRowThroughTheMenu());

    QVSVShareSheet* sheet = list->shareSpace()->sheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }, 10000));
    QTreeWidget* rows = sheet->itemsList();
    ASSERT_EQ(rows->topLevelItemCount(), int(files.size()));
    QStringList greyed, enabled;
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = rows->topLevelItem(i);
        (row->flags() & Qt::ItemIsEnabled ? enabled : greyed).append(row->text(1));
    }
    // Of six rows, three are the kept copies, one for each group, and one is the copy of group
    // three across the volumes. That leaves one row to share in each of groups one and two.
    EXPECT_EQ(enabled.size(), 2) << enabled.join(u',').toStdString();
    EXPECT_EQ(greyed.count(pl::localizedString(QStringLiteral("Share_Is_Kept_Copy"))), 3) << greyed.join(u',').toStdString();
    EXPECT_EQ(greyed.count(pl::localizedString(QStringLiteral("Share_Other_Volume"))), 1) << greyed.join(u',').toStdString();
    ASSERT_TRUE(sheet->shareButton()->isEnabled());
    // Read after the files were synced and before Share is clicked, so that the difference
    // measured later comes from the job and not from writing the files.
    const quint64 freeBefore = volume.freeBytes();
    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);

    QVSVShareResultSheet* result = list->shareSpace()->resultSheet();
    ASSERT_TRUE(waitUntil([&] { return result->isVisible(); }, 60000));
    EXPECT_TRUE(list->actionsAreBusy() == false);
    EXPECT_TRUE(result->textLabel()->text().contains(QStringLiteral("2 copies"))) << result->textLabel()->text().toStdString();
    for (const char* group : {"one", "two"})
        EXPECT_EQ(firstPhysical(root + "/" + group + "/a.bin"), firstPhysical(root + "/" + group + "/b.bin")) << group;
    // Each pair gives back one copy: 2097152 + 1048576 = 3145728 bytes. Group three gives back
    // nothing. The one percent allowed, about 31457 bytes, leaves room for the file system's own
    // records.
    const double expected = double((2 << 20) + (1 << 20));
    EXPECT_NEAR(double(volume.freeBytes()) - double(freeBefore), expected, expected / 100);
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(contentOf(path), bytes) << path.toStdString();
    QTest::keyClick(result, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !result->isVisible(); }, 5000));
}

// Escape on the progress sheet is its Stop: the job ends before its last copy, every file whole, and the
// result says it was stopped.
TEST_F(ShareSpaceWindow, EscapeStopsTheJobAndTheResultSaysSo)
{
    SharingVolume volume(QStringLiteral("btrfs"), 1200ll * 1024 * 1024);
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString root = volume.filePath(QStringLiteral("tree"));
    const QByteArray bytes = randomBytes(40ll << 20, 4);
    // One group of fourteen, so one copy is kept and thirteen are left to share. At 40 MiB each
    // they take 560 MiB, and the job has enough to do for Escape to reach it midway.
    constexpr int kCopies = 14;
    for (int i = 0; i < kCopies; ++i)
        ASSERT_TRUE(testing_support::writeFile(root + QStringLiteral("/copy%1.bin").arg(i, 2, 10, QLatin1Char('0')), bytes));
    ::sync();
    ASSERT_NO_FATAL_FAILURE(showSearch({root}, kCopies));
    ASSERT_NO_FATAL_FAILURE(shareEveryRowThroughTheMenu());
    QVSVShareSpaceAction* road = list->shareSpace();
    ASSERT_TRUE(waitUntil([&] { return road->sheet()->isVisible(); }, 10000));
    QTest::mouseClick(road->sheet()->shareButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return road->progressSheet()->isVisible(); }, 10000));
    EXPECT_TRUE(list->actionsAreBusy());
    QTest::keyClick(road->progressSheet(), Qt::Key_Escape);
    // Checked without waiting: Escape must have disabled Stop by the time the key is handled,
    // though the job itself may end later.
    EXPECT_FALSE(road->progressSheet()->stopButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return road->resultSheet()->isVisible(); }, 60000));
    const QVSVShareSpaceJob::Result& done = road->job()->lastResult();
    EXPECT_TRUE(done.stopped);
    // A finished job would have shared 14 - 1 = 13 copies, so a stopped one must report 12 or
    // fewer.
    EXPECT_LT(done.shared, kCopies - 1);
    for (int i = 0; i < kCopies; ++i)
        EXPECT_EQ(contentOf(root + QStringLiteral("/copy%1.bin").arg(i, 2, 10, QLatin1Char('0'))), bytes) << i;
}

// The Result menu's item takes the shown list; on a volume that cannot share, every copy is greyed with
// that reason and Share stays disabled; Cancel leaves everything as it was.
TEST_F(ShareSpaceWindow, TheResultMenusItemTakesTheShownListAndGreysAVolumeThatCannotShare)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("share on ext4"));
    const QString type = pl::currentMountTable().fileSystemTypeForNativePath(root);
    // Where the scratch folder can share, no copy would be refused for its volume, so there is
    // nothing to test.
    if (share_space::canShareOnFileSystemType(type))
        GTEST_SKIP() << "the scratch folder is on " << type.toStdString() << ", which can share";
    for (const char* name : {"/a.bin", "/b.bin", "/c.bin"})
        ASSERT_TRUE(testing_support::writeFile(root + name, randomBytes(100000, 8)));
    ASSERT_NO_FATAL_FAILURE(showSearch({root}, 3));
    QMenu resultMenu;
    QAction* share = resultMenu.addAction(QStringLiteral("Share"));
    // The tag has to be set before setupResultMenu, which is handed only the menu and must know
    // the item from it.
    share->setProperty("tag", 12);
    list->setupResultMenu(&resultMenu);
    ASSERT_TRUE(share->isEnabled());
    share->trigger();
    QVSVShareSheet* sheet = list->shareSpace()->sheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }, 10000));
    QTreeWidget* rows = sheet->itemsList();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    int cannotShare = 0;
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        EXPECT_FALSE(rows->topLevelItem(i)->flags() & Qt::ItemIsEnabled);
        // Adds 1 for each row that gives this reason. The kept copy is greyed as well but for a
        // reason of its own, so three rows count 2.
        cannotShare += rows->topLevelItem(i)->text(1) == pl::localizedString(QStringLiteral("Share_Volume_Cannot_Share"));
    }
    EXPECT_EQ(cannotShare, 2) << "the third is the kept copy";
    EXPECT_FALSE(sheet->shareButton()->isEnabled());
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("shareCancelButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_FALSE(list->actionsAreBusy());
    EXPECT_FALSE(list->shareSpace()->job()->isRunning());
}

// A basket of many copies opens its sheet at once: what cannot be shared is listed first, the rest up to a
// bound, and a last row counts those left out.
TEST(ShareSpaceSheet, ListsWhatCannotBeSharedFirstAndCountsWhatItLeavesOut)
{
    // The plan is made by hand: the paths need not exist, and no search or result window is
    // involved.
    share_space::Plan plan;
    for (int i = 0; i < 2500; ++i) {
        share_space::PlanRow row;
        row.path = QStringLiteral("/srv/copies/%1.bin").arg(i);
        // Refuses rows 999 and 1999 only. The last index, 2499, leaves 499, so there is no third.
        row.refusal = i % 1000 == 999 ? share_space::Refusal::OtherVolume : share_space::Refusal::None;
        row.size = 100;
        plan.rows.append(row);
    }
    // 2500 rows less the 2 refused. Only the number of candidates is set here, and their entries
    // stay as default-made.
    plan.candidates.resize(2498);
    QVSVShareSheet sheet(nullptr);
    sheet.showPlan(plan);
    QTreeWidget* rows = sheet.itemsList();
    // 2000 rows of the plan and the one that counts the rest.
    ASSERT_EQ(rows->topLevelItemCount(), 2001);
    for (int i = 0; i < 2; ++i) {  // 999 and 1999
        EXPECT_FALSE(rows->topLevelItem(i)->flags() & Qt::ItemIsEnabled) << i;
        EXPECT_EQ(rows->topLevelItem(i)->text(1), pl::localizedString(QStringLiteral("Share_Other_Volume")));
    }
    // The first row after the two refused ones is a copy that can be shared.
    EXPECT_TRUE(rows->topLevelItem(2)->flags() & Qt::ItemIsEnabled);
    // Index 2000 is the last row, and 2500 - 2000 = 500 copies are left out.
    EXPECT_TRUE(rows->topLevelItem(2000)->text(0).contains(QStringLiteral("500"))) << rows->topLevelItem(2000)->text(0).toStdString();
    EXPECT_TRUE(sheet.shareButton()->isEnabled());
}
