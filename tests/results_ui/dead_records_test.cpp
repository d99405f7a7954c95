// The panel of dead library records, as a search that found some opens it: listing, sorting, the
// clipboard, and deletion through the library bridge (which cannot reach the applications here).
#include "actions/ui/QVSNBDeadRecords.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/criteria/CriteriaKeys.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/engine_music_libraries/library_fixtures.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/scriptrunner.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Dead records as the library reader makes them from a generated library: two library tracks, an iPod
// song whose id equals one of them, and a record whose id is not a number.
QVariantList generatedTracks()
{
    return {
        QVariantMap{{"Track ID", 201}, {"Name", "Zebra"}, {"Artist", "B"}, {"Location", "file:///Music/Zebra%20song.mp3"}},
        QVariantMap{{"Track ID", 105}, {"Name", "Apple"}, {"Artist", "A"}, {"Location", "file:///Music/Apple.mp3"}},
        QVariantMap{{"Track ID", 201}, {"Name", "Pod"}, {"isiPodItem", true}, {"Location", "file:///iPod/Pod.mp3"}},
        QVariantMap{{"Track ID", "7\" end tell"}, {"Name", "Crafted"}, {"Location", "file:///Music/x.mp3"}},
    };
}

class DeadRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        runner = std::make_shared<pl::RecordingScriptRunner>();
        pl::setScriptRunner(runner);
        // The search window's wiring is what installs the panel as the model's dead-records handler.
        QVSVFoundItemsController::setDeadRecordsHandler(&QVSNBDeadRecords::showDeadRecords);
    }
    void TearDown() override
    {
        QVSNBDeadRecords::sharedControl().closeAction();
        pl::setScriptRunner(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }
    static void selectRows(QTreeView* list, const QList<int>& rows)
    {
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static int rowNamed(QTreeView* list, const QString& name)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == name)
                return row;
        return -1;
    }
    AnsweringAlerts* presenter = nullptr;
    std::shared_ptr<pl::RecordingScriptRunner> runner;
};

}  // namespace

TEST_F(DeadRecordsTest, TheSearchsRecordsAreListedSortedAndCopied)
{
    QVSVFoundItemsController::showDeadRecordsPanel(generatedTracks(), false);
    QVSNBDeadRecords& deads = QVSNBDeadRecords::sharedControl();
    ASSERT_TRUE(deads.panel()->isVisible());
    EXPECT_EQ(deads.foundCountFld()->text(), "4");
    QTreeView* list = deads.recsList();
    EXPECT_FALSE(deads.deleteBtn()->isEnabled()) << "nothing selected";
    const int location = 3;
    EXPECT_EQ(list->model()->index(rowNamed(list, "Zebra"), location).data().toString(), "file:///Music/Zebra song.mp3");
    // A click on the Name header sorts by name.
    list->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Apple");
    EXPECT_EQ(deads.deadsTree().front().toMap().value("Name"), "Apple") << "records in list order";
    // A double click copies the name and asks for the library view (no application answers here).
    const QModelIndex pod = list->model()->index(rowNamed(list, "Pod"), 0);
    list->setCurrentIndex(pod);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pod).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pod).center());
    EXPECT_EQ(QApplication::clipboard()->text(), "Pod");
    ASSERT_FALSE(runner->scripts().isEmpty());
    EXPECT_TRUE(runner->scripts().back().startsWith("property dbType : \"1\" \n")) << "an iPod song shows the iPod";

    // Showing with no records shows 0.
    QVSVFoundItemsController::showDeadRecordsPanel({}, false);
    EXPECT_EQ(deads.foundCountFld()->text(), "0");
}

TEST_F(DeadRecordsTest, DeletionGoesThroughTheBridgeAndAFailureKeepsEveryRecord)
{
    QVSVFoundItemsController::showDeadRecordsPanel(generatedTracks(), false);
    QVSNBDeadRecords& deads = QVSNBDeadRecords::sharedControl();
    QTreeView* list = deads.recsList();
    selectRows(list, {0, 1, 2, 3});
    EXPECT_TRUE(deads.deleteBtn()->isEnabled());

    // The Linux bridge: the application is not running, nothing is deleted, the panel says so.
    runner->setAnswers({{false, {}, {pl::kScriptAppNotRunning, pl::UnavailableScriptRunner::kNotRunningMessage}}});
    QSignalSpy ended(&deads, &QVSNBDeadRecords::deletionDidEnd);
    QTest::mouseClick(deads.deleteBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_FALSE(ended.front().front().toBool());
    EXPECT_EQ(list->model()->rowCount(), 4) << "nothing lost";
    EXPECT_EQ(deads.infofld()->text(), pl::localizedString("deadsNotDeleted"));
    EXPECT_EQ(runner->scripts().size(), 2) << "iPod source and library source, one script each";
    for (const QString& script : runner->scripts())
        EXPECT_FALSE(script.contains("end tell\"")) << "a crafted id never reaches a script";
    EXPECT_TRUE(runner->scripts().at(0).contains("\"1\"") && runner->scripts().at(0).contains("\"201\""));

    // One success drops every selected record whose id went into a script; the crafted one stays.
    runner->setAnswers({{true, {}, {}}});
    selectRows(list, {0, 1, 2, 3});
    QTest::mouseClick(deads.deleteBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
    EXPECT_TRUE(ended.back().front().toBool());
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Crafted");
    EXPECT_EQ(deads.foundCountFld()->text(), "1");
    EXPECT_FALSE(deads.deleteBtn()->isEnabled()) << "the selection is cleared";
}

// A search of the library that asks for its dead tracks and a playlist of what it finds: once the result
// window's baskets are filled, the panel lists the track whose file is gone and the playlist is asked
// for with the found songs.
TEST_F(DeadRecordsTest, AResultWindowShowsItsSearchsDeadTracksAndMakesItsPlaylistOnceItsBasketsAreFilled)
{
    const QString music = testing_support::makeScratchFolder("dead-library");
    QVariantMap tracks;
    const QByteArray song(700, 's');
    for (int id : {11, 12, 13}) {
        const QString path = music + QStringLiteral("/Music/Song %1.mp3").arg(id);
        if (id != 13)
            testing_support::writeFile(path, song);  // 13's file is gone
        tracks.insert(QString::number(id), QVariantMap{{"Track ID", qint64(id)},
                                                       {"Name", QStringLiteral("Song %1").arg(id)},
                                                       {"Track Type", "File"},
                                                       {"Location", library_fixtures::fileURL(path)}});
    }
    const QString library = music + "/iTunes Music Library.xml";
    testing_support::writeFile(library, library_fixtures::plistXml({{"Tracks", tracks}}));
    QVariantMap criteria = duplicateCriteria();
    criteria.insert(criteria_keys::songOptionsStruct, QVariantMap{{criteria_keys::isReportDeads, true},
                                                                  {criteria_keys::isPlaylist, true},
                                                                  {criteria_keys::playlistName, "Twins"}});
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(criteria, {library_fixtures::iTunesLocation(library)}, progress, window);
    ASSERT_EQ(run.info.value("deadItems").toList().size(), 1);

    QVSNBDeadRecords& deads = QVSNBDeadRecords::sharedControl();
    deads.closeAction();
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    panel->panel()->show();
    ASSERT_TRUE(waitUntil([&] { return deads.panel()->isVisible(); }, 20000)) << "the dead tracks are shown";
    EXPECT_EQ(deads.foundCountFld()->text(), "1");
    EXPECT_EQ(deads.recsList()->model()->index(0, 0).data().toString(), "Song 13");
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& script : runner->scripts())
            if (script.contains("Twins"))
                return true;
        return false;
    }, 5000)) << "the playlist is asked for";
    QString playlist;
    for (const QString& script : runner->scripts())
        if (script.contains("Twins"))
            playlist = script;
    EXPECT_TRUE(playlist.contains("11") && playlist.contains("12"));
    EXPECT_FALSE(playlist.contains("13")) << "a dead track is no found song";
    EXPECT_FALSE(static_cast<QVSVBasketCntrl*>(panel->basketCntrl())->isWorking()) << "after the baskets are filled";
}
