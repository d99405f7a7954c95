#pragma once
// A search's result in a real result window, shown as its user meets it.
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace results_testing {

class ResultWindowTest : public ::testing::Test {
protected:
    // The search's result in a shown window, once its list holds `rows` rows.
    void showResult(SearchIntoModel run, int rows)
    {
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        list = panel->resultList();
        ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == rows; }))
            << list->model()->rowCount() << " rows, from " << run.info.value(search_result_keys::resultCount).toInt();
        panel->setShowWindowTerminated(true);
        panel->panel()->resize(900, 600);
        panel->panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
    }

    std::unique_ptr<QVSVResultPanel> panel;
    QVSVResultList* list = nullptr;
};

// Its alerts answered with their default button.
class AnsweredResultWindowTest : public ResultWindowTest {
protected:
    void SetUp() override { QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<AnsweringAlerts>()); }
    void TearDown() override
    {
        panel.reset();
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }

    // A duplicates search over the roots, shown.
    void showSearch(const QStringList& roots, int rows)
    {
        QVariantList locations;
        for (const QString& root : roots)
            locations.append(testing_support::folderLocation(root));
        QObject window;
        testing_support::QuietSearchDelegate progress;
        showResult(runSearch(duplicateCriteria(), locations, progress, window), rows);
    }
};

}  // namespace results_testing
