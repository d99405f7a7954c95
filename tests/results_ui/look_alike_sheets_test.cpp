// A result of pictures that look alike in a real result window: the Trash and Move sheets say that they
// are not the same bytes and offer no links, and the last picture of a group stays.
#include "actions/QVSVFoundItemMoves.h"
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "engine/criteria/CriteriaKeys.h"
#include "lookalike_fixtures.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVLookAlikeComparison.h"
#include "results/ui/QVSVResultDrawer.h"
#include "tests/results/move_sheet_fixture.h"
#include "tests/results/results_support.h"
#include "ui_MoveOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace results_testing;
using lookalike_fixtures::Copy;
namespace k = criteria_keys;

namespace {

// Keeps the last member of a group whenever asked, and says nothing else.
class KeepingQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString& name, int) override
    {
        asked << name;
        return {};
    }
    void showStopExecutionError(const QString&) override {}
    void showErrorReport(const QList<QVSVErrorReportLine>&) override {}
    QStringList asked;
};

class LookAlikeSheetsTest : public MoveSheetWindowTest {
protected:
    // One group: a picture and three copies that look like it.
    void SetUp() override
    {
        root = makeTree({});
        const QImage picture = lookalike_fixtures::scene(11);
        ASSERT_TRUE(picture.save(root + QStringLiteral("/photo.png"), "PNG"));
        ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::resized50, root + QStringLiteral("/photo-half.jpg")));
        ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::rotated90, root + QStringLiteral("/photo-turned.jpg")));
        ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::webp, root + QStringLiteral("/photo.webp")));
        QObject window;
        testing_support::QuietSearchDelegate progress;
        const QVariantMap criteria{{k::isLookAlike, true}, {k::lookAlikeStruct, QVariantMap{{k::tolerance, 2}}}};
        ASSERT_NO_FATAL_FAILURE(
            showWithMoveSheet(runSearch(criteria, {testing_support::folderLocation(root)}, progress, window), 4));
    }

    void selectAllRows()
    {
        QVSVFoundListView* view = list->list();
        QApplication::setActiveWindow(panel->panel());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel->panel(); }, 2000));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(0, 0)).center());
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(view->selectedRows().size(), 4u);
    }
};

}  // namespace

TEST_F(LookAlikeSheetsTest, TheSheetsSayTheyLookAlikeAndOfferNoLinks)
{
    QTemporaryDir destination;
    ASSERT_TRUE(destination.isValid());
    for (const bool trash : {true, false}) {
        SCOPED_TRACE(trash ? "Trash" : "Move");
        selectAllRows();
        if (trash)
            QTest::keyClick(list->list(), Qt::Key_Delete);
        else
            ASSERT_TRUE(actions->moveItems(moveItemsFromFoundItems(list->list()->selectedRows()), QStringLiteral("Move"),
                                           destination.path()));
        ASSERT_TRUE(sheetIsUp());
        EXPECT_TRUE(ui().lookAlikeNoteFld->isVisible());
        EXPECT_TRUE(ui().lookAlikeNoteFld->text().contains(QStringLiteral("look alike, not the same bytes")));
        EXPECT_FALSE(ui().createAliasCheck->isVisible()) << "links would stand for pictures that only look alike";
        EXPECT_FALSE(ui().settingsAliasBtn->isVisible());
        QTest::mouseClick(ui().closeBtn, Qt::LeftButton);
        ASSERT_FALSE(sheet()->panel()->isVisible());
    }
}

// Every picture of the group chosen and sent to the Trash: the last one is asked about and stays, as the
// last copy of any group does.
TEST_F(LookAlikeSheetsTest, TheLastPictureOfAGroupStays)
{
    KeepingQuestions questions;
    actions->setQuestions(&questions);
    selectAllRows();
    QTest::keyClick(list->list(), Qt::Key_Delete);
    ASSERT_TRUE(sheetIsUp());
    QTest::mouseClick(ui().continueBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy() && !sheet()->panel()->isVisible(); }, 30000));
    EXPECT_EQ(questions.asked.size(), 1) << questions.asked.join(u' ').toStdString();
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 1) << QDir(root).entryList(QDir::Files).join(u' ').toStdString();
}

// The drawer shows the picture clicked beside its group's first, at one scale, each with its pixel size,
// file size and format.
TEST_F(LookAlikeSheetsTest, TheDrawerShowsTheSelectedPictureBesideTheGroupsFirstAtOneScale)
{
    QVSVResultDrawer* drawer = panel->drawer();
    if (!drawer->isOpen())
        drawer->openDrawer();
    ASSERT_TRUE(waitUntil([&] { return drawer->isOpen(); }, 10000));
    QVSVFoundListView* view = list->list();
    QVSVFoundItemsModel* model = list->model();
    const QString half = root + QStringLiteral("/photo-half.jpg");
    int row = 0;
    while (row < model->rowCount() && model->itemAtRow(row)->nativePath() != half)
        ++row;
    ASSERT_LT(row, model->rowCount());
    EXPECT_EQ(row, model->rowCount() - 1) << "the smallest picture comes last in its group";
    QApplication::setActiveWindow(panel->panel());
    const QModelIndex name = model->index(row, model->columnOf(QStringLiteral("Name")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
    auto* comparison = panel->panel()->findChild<QVSVLookAlikeComparison*>(QStringLiteral("lookAlikeComparison"));
    ASSERT_TRUE(comparison);
    ASSERT_TRUE(waitUntil([&] { return comparison->isVisible() && comparison->isReady(); }, 20000));
    // The group's first of the largest pictures by path: the turned one, 360 × 480; the half is 240 × 180.
    const QSize selected = comparison->shownSize(0);
    const QSize first = comparison->shownSize(1);
    EXPECT_NEAR(first.height(), QVSVLookAlikeComparison::kSide, 1);
    EXPECT_NEAR(first.width(), 360 * QVSVLookAlikeComparison::kSide / 480, 2);
    EXPECT_NEAR(selected.width(), 240 * QVSVLookAlikeComparison::kSide / 480, 2);
    EXPECT_NEAR(selected.height(), 180 * QVSVLookAlikeComparison::kSide / 480, 2);
    EXPECT_TRUE(comparison->caption(0).contains(QStringLiteral("240"))) << comparison->caption(0).toStdString();
    EXPECT_TRUE(comparison->caption(0).contains(QStringLiteral("JPEG")));
    EXPECT_TRUE(comparison->caption(1).contains(QStringLiteral("480")));
    EXPECT_GE(comparison->caption(1).count(u'\n'), 2) << "pixel size, file size and format";
}
