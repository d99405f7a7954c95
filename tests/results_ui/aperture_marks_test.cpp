// Pictures of an Aperture library in a result window: a move to the Trash marks them for Aperture with
// the job's keyword (one script with their ids) instead of touching their files, and the list lets
// them go.
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/scriptrunner.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/test_support.h"
#include "tests/engine_aperture/aperture_fixture.h"
#include "tests/results/results_support.h"

#include <QFileInfo>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

using namespace results_testing;
using namespace aperture_fixture;

namespace {

class QuietQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString& description) override { stops << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        for (const QVSVErrorReportLine& line : lines)
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
    }
    QStringList report;
    QStringList stops;
};

QByteArray photo(char seed)
{
    QByteArray bytes(3000, seed);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + seed) & 0xff);
    return bytes;
}

class ApertureMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringAlerts>();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        runner = std::make_shared<pl::RecordingScriptRunner>();
        pl::setScriptRunner(runner);
    }
    void TearDown() override
    {
        pl::setScriptRunner(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        removePreferences();
    }
    std::shared_ptr<pl::RecordingScriptRunner> runner;
};

}  // namespace

TEST_F(ApertureMarks, TrashedMastersAreMarkedForApertureAndLeaveTheListWithTheirFilesKept)
{
    const QString library =
        makeLibrary(testing_support::makeScratchFolder(QStringLiteral("pictures")), QStringLiteral("Pier"), QStringLiteral("3.0"));
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), {});
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    const QString masters = library + QStringLiteral("/Masters/2011/Pier/");
    ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy.jpg"), photo('a')));
    ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy copy.jpg"), photo('a')));
    makeDatabase(library,
                 {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy.jpg"), QString()},
                  {QStringLiteral("M-2"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy copy.jpg"), QString()}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("M-2"), 1}});
    const QVariantMap location{{location_keys::isAppSupport, true},
                               {location_keys::isAperture, true},
                               {location_keys::aperturePath, QString()},
                               {location_keys::apertureName, QStringLiteral("Aperture")},
                               {location_keys::isMasterImages, true},
                               {location_keys::isAllProjects, true}};
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {location}, progress, window);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 2; }));
    panel->setShowWindowTerminated(true);

    // The copy is chosen and sent to the Trash through the list's move request.
    int copyRow = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->itemAtRow(row)->name() == QLatin1String("buoy copy.jpg"))
            copyRow = row;
    ASSERT_GE(copyRow, 0);
    ASSERT_TRUE(list->model()->itemAtRow(copyRow)->isApertureItem());
    list->list()->selectionModel()->select(list->model()->index(copyRow, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QuietQuestions questions;
    QVSVResultListActions* actions = list->moveActions();
    actions->setQuestions(&questions);
    ASSERT_TRUE(list->trashSelection());
    actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));

    QStringList marks;
    for (const QString& script : runner->scripts())
        if (script.contains(QLatin1String("Aperture")))
            marks << script;
    ASSERT_EQ(marks.size(), 1) << runner->scripts().join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(marks.first().contains(
        pl::localizedString(QStringLiteral("Duplicate_Master_to_trash"), QStringLiteral("Aperture"))))
        << marks.first().toStdString();
    EXPECT_TRUE(marks.first().contains(QLatin1String("V-2"))) << marks.first().toStdString();
    EXPECT_FALSE(marks.first().contains(QLatin1String("V-1"))) << "only the chosen picture";
    // Aperture keeps its file: the picture is marked, not trashed.
    EXPECT_TRUE(QFileInfo::exists(masters + QStringLiteral("buoy copy.jpg")));
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; })) << "the marked picture leaves the list";
    EXPECT_EQ(list->model()->itemAtRow(0)->name(), QStringLiteral("buoy.jpg"));
    EXPECT_TRUE(questions.stops.isEmpty()) << questions.stops.join(QLatin1Char('|')).toStdString();
    panel->windowWillClose();
}
