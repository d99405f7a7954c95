// The windows of the actions: the move options sheet (Trash and move), the progress sheet, the Restore
// window. The controllers stay alive for the program's run: each shot shows the window they own.
#include "shots.h"

#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVRestore.h"

#include <QDialog>

namespace {

class ShotDelegate : public QVSVMovePanelDelegate {
public:
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* count) override
    {
        *count += option == 2 ? 3 : 128;
        return option == 2 ? 3u * 1048576u : 734003200u;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return false; }
};

std::unique_ptr<QWidget> movePanelShot(bool isTrash)
{
    static ShotDelegate delegate;
    auto* panel = new QVSVMovePanel;  // lives as long as the program
    panel->showPanelWithDict({{QStringLiteral("isTrash"), isTrash},
                              {QStringLiteral("delegate"), QStringLiteral("shot")},
                              {QStringLiteral("sAvailable"), isTrash},
                              {QStringLiteral("flagColumnIsInstalled"), true},
                              {QStringLiteral("info"), isTrash ? QStringLiteral("Move the selected items to the Trash")
                                                               : QStringLiteral("Move the selected items to a folder")}},
                             &delegate);
    panel->panel()->hide();
    return std::unique_ptr<QWidget>(panel->panel());
}

}  // namespace

SORVANE_SCREENSHOT("actions_move_options_trash")
{
    return movePanelShot(true);
}

SORVANE_SCREENSHOT("actions_move_options_move")
{
    return movePanelShot(false);
}

SORVANE_SCREENSHOT("actions_move_progress")
{
    auto* engine = new QVSVMoveToTrash;
    auto* sheet = new QVSVMoveProgressSheet(engine, nullptr);
    QVSVMoveProgress progress;
    progress.infoKey = QStringLiteral("Trashing");
    progress.done = 1234;
    progress.total = 10000;
    progress.elapsedSeconds = 83;
    sheet->showProgress(progress);
    return std::unique_ptr<QWidget>(sheet->panel());
}

SORVANE_SCREENSHOT("actions_restore_window")
{
    auto* restore = new QVSVRestore;
    return std::unique_ptr<QWidget>(restore->panel());
}
