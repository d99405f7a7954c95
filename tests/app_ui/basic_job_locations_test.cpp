// A basic-mode job brings its own locations but never unticks a location the user ticked.
#include "app/ui/QVSVController.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QMainWindow>
#include <QTest>

using namespace results_testing;

namespace {

// Returns the paths the list would hand to a scan. An empty result can also mean that listToScan
// returned false, so the checks look for paths that must be present.
QStringList pathsToScan(QVSVScanListCntrl& list)
{
    QVariantMap request;
    QStringList paths;
    if (!list.listToScan(request, false))
        return paths;
    for (const QVariant& record : request.value("listToScan").toList())
        paths << record.toMap().value("path").toString();
    return paths;
}

// Asks the matrixes in turn and takes the first cell with the tag; null means that none has it,
// which the caller must check.
QAbstractButton* jobCell(QVSVBasicJobsView& jobs, int tag)
{
    for (QVSVJobMatrix* matrix : jobs.allMatrixes())
        if (QAbstractButton* cell = matrix->cellWithTag(tag))
            return cell;
    return nullptr;
}

TEST(BasicJobLocations, AJobKeepsTheLocationsTheUserTicked)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", true}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    // Neither part need be there when newDocument() returns, so the case waits for both before it
    // uses them.
    ASSERT_TRUE(waitUntil([&] { return search->mainBasicCntrl() && search->scanListCntrl(); }, 10000));
    QVSVScanListCntrl& list = *search->scanListCntrl();
    const QString mine = testing_support::makeScratchFolder("ticked-by-the-user");
    const QString jobFolder = QDir::homePath() + "/Pictures";
    ASSERT_TRUE(QDir().mkpath(jobFolder));
    ASSERT_TRUE(list.addChosenLocation(mine));
    list.waitUntilAnimationIsTerminated();
    // Everything is unticked first, then the row just added, the last one, is clicked as a user
    // would. That leaves exactly one path to scan.
    list.uncheckAll(nullptr, false);
    QVSVLocationController* row = list.locationViewsArray().last();
    row->locationView()->locCheck()->click();
    ASSERT_EQ(pathsToScan(list).size(), 1);
    // The path is taken as the list reports it, since its spelling may differ from the folder name
    // given above.
    const QString minePath = pathsToScan(list).first();

    QVSVBasicJobsView& jobs = *search->mainBasicCntrl()->jobsBasicView();
    struct Case {
        int job;  // Identical files (its folder is missing here), a photo job (its folder exists), the same again
        bool jobFolderTicked;
    };
    // The three steps show the job folder coming and going: 73 gives the user's folder without
    // Pictures, 1 adds Pictures, and 73 again drops it. The user's folder must be in the list
    // after each step.
    for (const Case& step : {Case{73, false}, Case{1, true}, Case{73, false}}) {
        SCOPED_TRACE(step.job);
        QAbstractButton* cell = jobCell(jobs, step.job);
        ASSERT_NE(cell, nullptr);
        cell->click();
        // The click may still be moving rows, so the list is read after its animation has ended.
        list.waitUntilAnimationIsTerminated();
        const QStringList paths = pathsToScan(list);
        EXPECT_TRUE(paths.contains(minePath)) << paths.join(", ").toStdString();
        EXPECT_EQ(std::any_of(paths.begin(), paths.end(), [](const QString& p) { return p.endsWith("/Pictures"); }),
                  step.jobFolderTicked)
            << "a job's own folder goes when the next job comes";
    }
    search->window()->close();
}

}  // namespace
