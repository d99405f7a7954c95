// Saved results of files on the tests' FUSE volume, a member rewritten after the save with its
// modification time put back: where the volume's change time moves, the saved change time tells it; where
// the change time is the modification time (as on FAT and exFAT) nothing tells it, and the Trash of the
// reopened window reads the member against another copy of its group before it goes.
#include "tests/app_ui/saved_result_round_trip.h"
#include "actions/ui/QVSVMovePanel.h"
#include "tests/common/refusing_volume.h"
#include "ui_MoveOptions.h"

using namespace saved_result_testing;

namespace {

class ReportingQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString& description) override { report << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        for (const QVSVErrorReportLine& line : lines) {
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
            names << line.names;
        }
    }
    QStringList report;
    QStringList names;
};

// The round trip's files on a FUSE volume of their own.
struct SavedResultOnAFuseVolume : SavedResultRoundTrip {
    void mountWith(const QString& acts)
    {
        volume = std::make_unique<RefusingVolume>(QString{}, acts);
        if (!volume->mounted())
            return;
        root = volume->filePath(QStringLiteral("tree"));
        for (const auto& [relative, bytes] : std::map<QString, QByteArray>{
                 {"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                 {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                 {"e.bin", QByteArray(200, 'y')},     {"lonely.txt", QByteArray(50, 'q')}})
            ASSERT_TRUE(testing_support::writeFile(root + QLatin1Char('/') + relative, bytes));
    }
    // The window's Trash of the rows of these paths, through its sheet's Continue.
    void trashRows(QVSVResultPanel* window, const QStringList& paths)
    {
        QVSVResultList* list = window->resultList();
        QItemSelectionModel* selection = list->list()->selectionModel();
        selection->clearSelection();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (const QVSVFoundItemPtr item = list->model()->itemAtRow(row); item && paths.contains(item->storedRef().path()))
                selection->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(list->list()->selectedRows().size(), size_t(paths.size()));
        QVSVResultListActions* actions = list->moveActions();
        QVSVMoveSettings settings;
        settings.writeLog = false;
        settings.securityTrash = 0;
        actions->moveDel()->setSettings(settings);
        actions->setQuestions(&questions);
        ASSERT_TRUE(list->trashSelection());
        QVSVMovePanel* sheet = actions->movePanel();
        ASSERT_TRUE(waitUntil([&] { return sheet->panel()->isVisible(); }, 10000));
        QTest::mouseClick(sheet->ui()->continueBtn, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }, 60000));
    }
    std::unique_ptr<RefusingVolume> volume;
    ReportingQuestions questions;
};

}  // namespace

TEST_F(SavedResultOnAFuseVolume, AMemberRewrittenWithItsModificationTimePutBackIsNoCopyByItsChangeTimeWhereThatMoves)
{
    ASSERT_NO_FATAL_FAILURE(mountWith(QString{}));
    if (!volume->mounted())
        GTEST_SKIP() << volume->skipReason().toStdString();
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    ASSERT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root), (QStringList{"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    // The same document as an older save wrote it: identities without change times.
    QFile saved(documentPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(saved.readAll());
    saved.close();
    ASSERT_TRUE(read);
    std::vector<saved_result::FoundItemEntry> older = read->items;
    for (saved_result::FoundItemEntry& entry : older) {
        ASSERT_TRUE(entry.identity && entry.identity->changeKnown);
        entry.identity->changeKnown = false;
    }
    const QString olderPath = QFileInfo(documentPath).path() + "/older.svli";
    writeDocument(olderPath, older, documentPath);
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'), true);

    QVSVResultPanel* restored = openAndWait(documentPath);
    ASSERT_TRUE(restored);
    EXPECT_EQ(groupedPaths(*restored->resultList()->foundItemsCntrl(), root),
              (QStringList{"a/one.txt,b/one.txt", "c.bin,d.bin", "e.bin"}));
    // Without the change times the member is its group's again; its Trash reads it against a kept copy.
    QVSVResultPanel* fromOlder = openAndWait(olderPath);
    ASSERT_TRUE(fromOlder);
    ASSERT_EQ(groupedPaths(*fromOlder->resultList()->foundItemsCntrl(), root), (QStringList{"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    ASSERT_NO_FATAL_FAILURE(trashRows(fromOlder, {root + "/e.bin"}));
    EXPECT_EQ(questions.report, QStringList{"Not_Same_As_Copies_Sing=1"});
    EXPECT_EQ(questions.names, QStringList{root + "/e.bin"});
    EXPECT_EQ(QByteArray(200, 'z'), [&] {
        QFile file(root + "/e.bin");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
}

// A stick's volume: its change time is its modification time, and it may also give a new inode number at
// every lookup, as sshfs does once the kernel forgot an item.
struct SavedResultOnAStick : SavedResultOnAFuseVolume, ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Volumes, SavedResultOnAStick, ::testing::Values("ctimeismtime", "lookupinodes,ctimeismtime"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "ChangeTimeIsModificationTime" : "NewNumberAtEveryLookup");
                         });

TEST_P(SavedResultOnAStick, AMemberRewrittenWhereTheChangeTimeIsTheModificationTimeStaysInItsGroupAndItsTrashLeavesIt)
{
    ASSERT_NO_FATAL_FAILURE(mountWith(QString::fromLatin1(GetParam())));
    if (!volume->mounted())
        GTEST_SKIP() << volume->skipReason().toStdString();
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(window);
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'), true);
    RefusingVolume::dropKernelCaches();

    QVSVResultPanel* restored = openAndWait(documentPath);
    ASSERT_TRUE(restored);
    // Nothing in the item's times tells the rewrite: it comes back in its group.
    ASSERT_EQ(groupedPaths(*restored->resultList()->foundItemsCntrl(), root), (QStringList{"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    // Trashed with a true copy of its group: the true copy goes, the rewritten member stays, named.
    ASSERT_NO_FATAL_FAILURE(trashRows(restored, {root + "/c.bin", root + "/e.bin"}));
    EXPECT_EQ(questions.report, QStringList{"Not_Same_As_Copies_Sing=1"});
    EXPECT_EQ(questions.names, QStringList{root + "/e.bin"});
    EXPECT_FALSE(QFileInfo::exists(root + "/c.bin"));
    EXPECT_TRUE(QFileInfo::exists(root + "/d.bin"));
    QFile file(root + "/e.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == QByteArray(200, 'z'));
}
