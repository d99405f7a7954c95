// The windows of the actions: the move options sheet (Trash and move), the progress sheet, the Restore
// window. The controllers stay alive for the program's run: each shot shows the window they own.
#include "shots.h"

#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVRestore.h"

#include "platform/fileref.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace {

// Sets up each window of the actions with made-up figures or files and hands it over as a widget
// for its picture. The three options shots share movePanelShot, which picks one of two delegates
// to supply the count, the size and, for a single item, its name and path. The progress sheet gets
// its figures directly, while the Restore window needs real Trash jobs to be run first. The two
// message boxes come ready from QVSVMoveAlerts.
class ShotDelegate : public QVSVMovePanelDelegate {
public:
    // Adds to count and does not set it, so the caller's starting value matters. Option 2 stands
    // for a smaller set, 3 items of 3 MiB together; any other gives 128 items and 700 MiB
    // (734003200 bytes).
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* count) override
    {
        *count += option == 2 ? 3 : 128;
        return option == 2 ? 3u * 1048576u : 734003200u;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return false; }
};

// One item selected, deep in its folders.
class OneItemDelegate : public QVSVMovePanelDelegate {
public:
    // Has to agree with onlyParkedItemWithFlagOption below: option 2 has no item and no single
    // name, the others have exactly one.
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* count) override
    {
        *count += option == 2 ? 0 : 1;
        return option == 2 ? 0 : 2400000u;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return false; }
    bool onlyParkedItemWithFlagOption(int option, QString* name, QString* path) override
    {
        // Leaves name and path untouched; the return value alone says whether they were filled.
        if (option == 2)
            return false;
        *name = QStringLiteral("beach copy.jpg");
        *path = QStringLiteral("/home/sam/Pictures/2019/Summer holidays by the sea/Imported from the old camera/") + *name;
        return true;
    }
};

std::unique_ptr<QWidget> movePanelShot(bool isTrash, bool oneItem = false)
{
    // Static because the panel gets the delegate's address and is not deleted here: a local one
    // would be gone while the panel still exists.
    static ShotDelegate severalItems;
    static OneItemDelegate one;
    // The cast gives both branches the base type; the two delegates are unrelated classes, and the
    // choice between them would not compile without it.
    QVSVMovePanelDelegate& delegate = oneItem ? static_cast<QVSVMovePanelDelegate&>(one) : severalItems;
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

SORVANE_SCREENSHOT("actions_move_options_trash_one_item")
{
    return movePanelShot(true, true);
}

SORVANE_SCREENSHOT("actions_move_options_move")
{
    return movePanelShot(false);
}

SORVANE_SCREENSHOT("actions_move_progress")
{
    // No job is started. The sheet is built on an idle engine and shows the figures below: 1234 of
    // 10000 items, after 83 seconds, or 1:23.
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
    // Two Trash jobs of the shots' own home, so that the window has rows to show.
    const QString folder = QDir::homePath() + QStringLiteral("/Shots");
    QDir().mkpath(folder);
    // Makes one job of 3 files and one of 12. The count is part of each file name, from "copy
    // 3-0.jpg" to "copy 12-11.jpg", so the rounds cannot overwrite each other's files.
    for (const int count : {3, 12}) {
        QVSVMoveRequest request;
        request.isTrash = true;
        for (int i = 0; i < count; ++i) {
            const QString path = folder + QStringLiteral("/copy %1-%2.jpg").arg(count).arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("shot");
            file.close();
            QVSVMoveItem item;
            item.id = quint64(i + 1);
            item.path = path;
            // Made after the file is written and closed, so that there is something on the disk to
            // refer to.
            item.ref = pl::makeFSRef(path);
            request.items.append(item);
        }
        QVSVMoveToTrash engine;
        QVSVMoveSettings settings;
        // With 0 the job does not stop for the last-member question, which nobody could answer
        // here.
        settings.securityTrash = 0;
        settings.writeLog = false;
        engine.setSettings(settings);
        engine.moveWithDict(request);
        // The engine is local to this round, so its job has to be over before the round ends; it
        // also puts both jobs in the Trash before the Restore window opens.
        engine.waitForJob();
    }
    auto* restore = new QVSVRestore;
    restore->showWindow();
    restore->setChecked(0, true);
    restore->panel()->hide();
    return std::unique_ptr<QWidget>(restore->panel());
}

SORVANE_SCREENSHOT("actions_error_report")
{
    // The plural key goes with the count of 2; a single file is reported under Not_Found_Sing.
    std::unique_ptr<QMessageBox> box = QVSVMoveAlerts::reportBox({QStringLiteral("Not_Found_Plur"), 2}, nullptr);
    return box;
}

SORVANE_SCREENSHOT("actions_shared_volume_question")
{
    return QVSVMoveAlerts::sharedQuestionBox(nullptr);
}
