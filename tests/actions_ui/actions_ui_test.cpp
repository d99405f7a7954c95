// The windows of the actions, driven offscreen: the move options sheet's answers, the gate and the road
// of a result list's Trash command, the queued removal, undo, and the Restore window.
#include "safety_harness.h"

#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVRestore.h"
#include "actions/ui/QVSVResultListActions.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "tests/common/test_support.h"

#include "ui_MoveOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

class FixedDelegate : public QVSVMovePanelDelegate {
public:
    int count = 2;
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* c) override
    {
        lastOption = option;
        *c += option == 2 ? 0 : count;
        return 10;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return emptiesSearch; }
    int lastOption = -1;
    bool emptiesSearch = false;
};

QVariantMap panelDict(bool isTrash, bool flagColumn = true)
{
    return {{QStringLiteral("isTrash"), isTrash}, {QStringLiteral("delegate"), QStringLiteral("list-7")},
            {QStringLiteral("info"), QStringLiteral("info text")}, {QStringLiteral("flagColumnIsInstalled"), flagColumn}};
}

QStringList keysOf(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

}  // namespace

TEST(MovePanel, AnswersCarryExactlyTheirKeys)
{
    QVSVMovePanel panel;
    FixedDelegate delegate;
    QSignalSpy answers(&panel, &QVSVMovePanel::continueToMove);
    QObject context;
    int posted = 0;
    pl::NotificationCenter::defaultCenter().addObserver(&context, kContinueToMoveNotification, QStringLiteral("list-7"),
        [&](const pl::Notification&) { ++posted; });

    panel.showPanelWithDict(panelDict(true), &delegate);
    EXPECT_FALSE(panel.ui()->renameCheck->isVisibleTo(panel.panel()));
    QTest::mouseClick(panel.ui()->continueBtn, Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(keysOf(answers.at(0).at(0).toMap()),
              (QStringList{"aliasDict", "isTrash", "neastedEmptied", "option", "reportEmptyFolders"}));
    EXPECT_EQ(posted, 1);

    panel.showPanelWithDict(panelDict(false), &delegate);
    EXPECT_TRUE(panel.ui()->renameCheck->isVisibleTo(panel.panel()));
    panel.ui()->renameCheck->setChecked(true);
    QTest::mouseClick(panel.ui()->continueBtn, Qt::LeftButton);
    const QVariantMap move = answers.at(1).at(0).toMap();
    EXPECT_EQ(keysOf(move), (QStringList{"aliasDict", "isTrash", "neastedEmptied", "option", "preserveDirOption",
                                         "renameOption", "reportEmptyFolders"}));
    EXPECT_EQ(move.value("renameOption").toInt(), 1);

    panel.showPanelWithDict(panelDict(true), &delegate);
    QTest::mouseClick(panel.ui()->closeBtn, Qt::LeftButton);
    EXPECT_EQ(keysOf(answers.at(2).at(0).toMap()), (QStringList{"cancel", "isTrash"}));
    EXPECT_EQ(answers.size(), 3);  // one answer per showing
}

TEST(MovePanel, SubsetCountsGateContinueAndCellsFollowTheFlagColumn)
{
    QVSVMovePanel panel;
    FixedDelegate delegate;
    panel.showPanelWithDict(panelDict(true, false), &delegate);
    EXPECT_EQ(panel.ui()->unflaggedCell->text(), pl::localizedString(QStringLiteral("Unchecked items")));
    EXPECT_EQ(panel.ui()->countFld->text(), QStringLiteral("2"));
    EXPECT_TRUE(panel.ui()->continueBtn->isEnabled());
    QTest::mouseClick(panel.ui()->flaggedCell, Qt::LeftButton);
    EXPECT_EQ(delegate.lastOption, 2);
    EXPECT_EQ(panel.ui()->countFld->text(), QStringLiteral("0"));
    EXPECT_FALSE(panel.ui()->continueBtn->isEnabled());
    panel.performAction(0);

    delegate.emptiesSearch = true;
    panel.showPanelWithDict(panelDict(true), &delegate);
    EXPECT_FALSE(panel.ui()->emptyFoldersCheck->isEnabled());
    EXPECT_FALSE(panel.ui()->includeEmptiesCheck->isEnabled());
    panel.performAction(0);
}

namespace {

class ListRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("road"));
        context.listId = QStringLiteral("list-1");
        context.listIsFree = [this] { return listFree; };
        context.removeGone = [this](const QList<quint64>& ids, bool isTrashed) {
            ++removalCalls;
            if (!listAcceptsRemoval)
                return false;
            removed += ids;
            removedAsTrashed = isTrashed;
            return true;
        };
        actions = std::make_unique<QVSVResultListActions>(context);
        actions->setQuestions(&questions);
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
    }

    QVSVMoveItems items(int n, const QString& prefix)
    {
        QVSVMoveItems list;
        for (int i = 0; i < n; ++i) {
            const QString path = root + QStringLiteral("/%1%2").arg(prefix).arg(i);
            EXPECT_TRUE(writeFile(path, path.toUtf8()));
            list.append(itemFor(path, quint64(i + 1)));
        }
        return list;
    }

    void finish()
    {
        actions->moveDel()->waitForJob();
        QTest::qWait(50);
    }

    QString root;
    QVSVResultListActions::Context context;
    std::unique_ptr<QVSVResultListActions> actions;
    ScriptedQuestions questions;
    bool listFree = true;
    bool listAcceptsRemoval = true;
    int removalCalls = 0;
    QList<quint64> removed;
    bool removedAsTrashed = false;
};

}  // namespace

TEST_F(ListRoad, TheGateRefusesEmptySelectionsBusyListsAndDragsDuringAJob)
{
    EXPECT_FALSE(actions->trashItems({}, QStringLiteral("Trash_Selection")));
    listFree = false;
    EXPECT_FALSE(actions->trashItems(items(1, QStringLiteral("busy")), QStringLiteral("Trash_Selection")));
    EXPECT_FALSE(actions->trashDraggedItems(items(1, QStringLiteral("drag"))));
    EXPECT_EQ(actions->refusals(), 3);
    EXPECT_FALSE(actions->movePanel()->panel()->isVisible());

    listFree = true;
    ASSERT_TRUE(actions->trashDraggedItems(items(2, QStringLiteral("first"))));
    EXPECT_TRUE(actions->isBusy());  // the window may not close now
    EXPECT_FALSE(actions->trashDraggedItems(items(1, QStringLiteral("second"))));
    finish();
    EXPECT_FALSE(actions->isBusy());
    EXPECT_EQ(removed.size(), 2);
    EXPECT_TRUE(removedAsTrashed);
}

TEST_F(ListRoad, TrashThroughTheSheetAndARemovalThatMeetsABusyListIsQueued)
{
    const QVSVMoveItems chosen = items(3, QStringLiteral("t"));
    ASSERT_TRUE(actions->trashItems(chosen, QStringLiteral("Trash_Selection")));
    QVSVMovePanel* panel = actions->movePanel();
    ASSERT_TRUE(panel->panel()->isVisible());
    EXPECT_EQ(panel->ui()->countFld->text(), QStringLiteral("3"));
    listAcceptsRemoval = false;  // a sort runs when the answer comes
    QTest::mouseClick(panel->ui()->continueBtn, Qt::LeftButton);
    finish();
    EXPECT_GE(removalCalls, 1);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(actions->isBusy());
    EXPECT_FALSE(actions->trashItems(items(1, QStringLiteral("later")), QStringLiteral("Trash_Selection")));
    listAcceptsRemoval = true;
    QTest::qWait(400);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (QList<quint64>{1, 2, 3}));
    EXPECT_FALSE(actions->isBusy());
    for (const QVSVMoveItem& item : chosen)
        EXPECT_FALSE(exists(item.path));
}

TEST_F(ListRoad, AMoveRegistersItsUndoOnTheWindowAndUndoPutsItBack)
{
    const QString destination = makeScratchFolder(QStringLiteral("to"));
    const QVSVMoveItems chosen = items(2, QStringLiteral("m"));
    ASSERT_TRUE(actions->moveItems(chosen, QStringLiteral("Move_Selection"), destination));
    QTest::mouseClick(actions->movePanel()->ui()->continueBtn, Qt::LeftButton);
    finish();
    ASSERT_TRUE(actions->undoAction()->isEnabled());
    EXPECT_FALSE(actions->undoAction()->text().isEmpty());
    EXPECT_FALSE(exists(chosen.first().path));
    actions->undoAction()->trigger();
    finish();
    EXPECT_FALSE(actions->undoAction()->isEnabled());
    for (const QVSVMoveItem& item : chosen)
        EXPECT_EQ(readAll(item.path), item.path.toUtf8());
}

TEST(RestoreWindow, ListsEachJobAndPutsTheTickedOnesBack)
{
    resetTrashAndLogs();
    EXPECT_FALSE(QVSVRestore::thereArePermanentFiles());
    const QString root = makeScratchFolder(QStringLiteral("restore"));
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    engine.setSettings(settings);
    QStringList first;
    QStringList second;
    for (int i = 0; i < 3; ++i) {
        first << root + QStringLiteral("/first%1").arg(i);
        ASSERT_TRUE(writeFile(first.last(), "1"));
    }
    second << root + QStringLiteral("/second");
    ASSERT_TRUE(writeFile(second.last(), "2"));
    for (const QStringList& job : {first, second}) {
        QVSVMoveRequest request;
        request.isTrash = true;
        for (const QString& path : job)
            request.items.append(itemFor(path, 1));
        run(engine, request);
        QTest::qWait(5);
    }
    EXPECT_TRUE(QVSVRestore::thereArePermanentFiles());
    const QString garbage = homeTrash() + QStringLiteral("/.Sorvane_1.5");
    ASSERT_TRUE(writeFile(garbage, "garbage"));

    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    ASSERT_EQ(restore.items().size(), 3);
    EXPECT_TRUE(restore.items().at(0).name.contains(QStringLiteral("(")) || !restore.items().at(0).name.isEmpty());
    EXPECT_TRUE(restore.items().at(1).name.startsWith(QStringLiteral("3 ")));
    EXPECT_TRUE(restore.items().at(2).name.startsWith(QStringLiteral("1 ")));
    restore.setChecked(1, true);
    restore.setChecked(0, true);  // the unreadable record: nothing happens to it
    restore.restoreAction(1);
    for (const QString& path : first)
        EXPECT_EQ(readAll(path), QByteArray("1"));
    EXPECT_FALSE(exists(second.first()));
    ASSERT_EQ(restore.items().size(), 2);
    EXPECT_EQ(readAll(garbage), QByteArray("garbage"));
    EXPECT_EQ(questions.report.size(), 1);  // the record that could not be read is said
    restore.restoreAction(2);
    EXPECT_FALSE(restore.panel()->isVisible());
}
