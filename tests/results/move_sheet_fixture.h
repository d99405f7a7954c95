#pragma once
// A result window with its Trash and Move sheet, as the tests of that sheet meet it.
#include "actions/QVSVMoveToTrash.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "tests/results/result_window_fixture.h"
#include "ui_MoveOptions.h"

#include <QTest>

namespace results_testing {

class MoveSheetWindowTest : public ResultWindowTest {
protected:
    // The search's result shown, once its list holds `rows` rows; its Trash and Move write no log.
    void showWithMoveSheet(SearchIntoModel run, int rows)
    {
        ASSERT_NO_FATAL_FAILURE(showResult(std::move(run), rows));
        actions = list->moveActions();
        QVSVMoveSettings settings;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
    }

    // A sheet left up is closed, and its job let end.
    void TearDown() override
    {
        if (actions && sheet()->panel()->isVisible())
            QTest::mouseClick(ui().closeBtn, Qt::LeftButton);
        if (actions)
            waitUntil([&] { return !actions->isBusy(); }, 10000);
    }

    QVSVMovePanel* sheet() const { return actions->movePanel(); }
    Ui::MoveOptions& ui() const { return *sheet()->ui(); }

    bool sheetIsUp() const { return waitUntil([&] { return sheet()->panel()->isVisible(); }, 5000); }

    QString root;
    QVSVResultListActions* actions = nullptr;
};

}  // namespace results_testing
