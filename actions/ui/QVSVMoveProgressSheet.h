#pragma once
#include "actions/QVSVMoveToTrash.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class MoveProgress;
}

// The progress sheet of the move engine's jobs on a window: shown once a job has run half a second,
// closed when it completes. Stop (also Escape) asks the engine to stop after the current item and
// answers a question the job waits for; it is disabled while items are being put back.
class QVSVMoveProgressSheet : public QObject {
    Q_OBJECT
public:
    QVSVMoveProgressSheet(QVSVMoveToTrash* engine, QWidget* window);
    ~QVSVMoveProgressSheet() override;

    QDialog* panel() const { return panel_; }
    // Fills the sheet as a tick would (also used by the screenshots).
    void showProgress(const QVSVMoveProgress& progress);
    // The running job asks a question: the sheet comes up now, whatever the time, to hold it.
    void showWithQuestion();
    // How a window asks for the user's attention when its job ends (QApplication::alert unless set).
    static void setAttentionRequest(std::function<void(QWidget* window)> request);

signals:
    // The sheet came up on its window (a question already shown goes in front of it).
    void panelShown();

private:
    void showPanel(int mode);

    QPointer<QVSVMoveToTrash> engine_;
    std::unique_ptr<Ui::MoveProgress> ui_;
    QPointer<QDialog> panel_;  // a child of the window, which may go first
    bool panelAlreadyShown_ = false;
    bool stopping_ = false;  // Stop was pressed: the sheet says so until the job completes
    int mode_ = 1;
};
