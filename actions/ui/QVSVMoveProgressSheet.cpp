/*
 * Follows the jobs of one move engine through its signals and drives a modal panel from them.
 * jobStarted clears the state of the previous job, progressChanged brings the panel up when it is
 * due and fills it, and jobFinished hides it and asks for the user's attention. The panel is kept
 * and reused from job to job; the stop state outlives a single tick, so that later ticks cannot
 * overwrite the stopping text or enable the button again.
 */
#include "actions/ui/QVSVMoveProgressSheet.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"

#include "ui_MoveProgress.h"

#include <QApplication>

#include <functional>

namespace {
constexpr double kSheetDelaySeconds = 0.5;

// The sheet goes only when its job completes: Escape is the Stop button, never a close.
class ProgressPanel : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> escape;
    void reject() override
    {
        if (escape)
            escape();
    }
};

std::function<void(QWidget*)>& attentionRequest()
{
    // One request is shared by the sheets of all windows; being a local static it is made on first
    // use.
    static std::function<void(QWidget*)> request = [](QWidget* window) { QApplication::alert(window); };
    return request;
}

const QString kProcessed = QStringLiteral("Processed");
const QString kStop = QStringLiteral("Stop");
const QString kStopping = QStringLiteral("Stopping");
const QString kRestoringItems = QStringLiteral("Restoring_Items");
}  // namespace

QVSVMoveProgressSheet::QVSVMoveProgressSheet(QVSVMoveToTrash* engine, QWidget* window)
    : QObject(engine), engine_(engine), ui_(std::make_unique<Ui::MoveProgress>())
{
    auto* panel = new ProgressPanel(window);
    // Escape goes through the button's click, so a disabled Stop ignores it and both roads run the
    // same handler.
    panel->escape = [this] {
        if (ui_->stopBtn->isEnabled())
            ui_->stopBtn->click();
    };
    panel_ = panel;
    ui_->setupUi(panel_);
    ui_->stopBtn->setText(pl::localizedString(kStop));
    panel_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The sheet closes only when its job completes.
    panel_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    connect(ui_->stopBtn, &QPushButton::clicked, this, [this] {
        // Said at once: the job ends after its item, or is let go when its volume does not answer.
        stopping_ = true;
        ui_->stopBtn->setEnabled(false);
        ui_->infoFld->setText(pl::localizedString(kStopping));
        if (engine_)
            engine_->stopAction();
    });
    connect(engine, &QVSVMoveToTrash::jobStarted, this, [this](int mode) {
        panelAlreadyShown_ = false;
        stopping_ = false;
        mode_ = mode;
    });
    connect(engine, &QVSVMoveToTrash::progressChanged, this, [this](const QVSVMoveProgress& progress) {
        // With ticks at 0.2 and 0.6 seconds the first leaves the panel hidden and the second shows
        // it, then fills it at once below.
        if (!panelAlreadyShown_ && progress.elapsedSeconds >= kSheetDelaySeconds && engine_ && engine_->isDeleting())
            showPanel(progress.mode);
        if (panelAlreadyShown_)
            showProgress(progress);
    });
    // The window is held by a QPointer because it may be destroyed before the job ends.
    connect(engine, &QVSVMoveToTrash::jobFinished, this, [this, window = QPointer<QWidget>(window)] {
        if (panel_)
            panel_->hide();
        panelAlreadyShown_ = false;
        // A job that ran while the user looked elsewhere says it has ended.
        if (window && attentionRequest())
            attentionRequest()(window);
    });
}

void QVSVMoveProgressSheet::setAttentionRequest(std::function<void(QWidget* window)> request)
{
    attentionRequest() = request ? std::move(request) : [](QWidget* window) { QApplication::alert(window); };
}

QVSVMoveProgressSheet::~QVSVMoveProgressSheet()
{
    // Null when the window has already deleted the panel, its child; deleting null does nothing.
    delete panel_;
}

void QVSVMoveProgressSheet::showWithQuestion()
{
    // No progress is at hand here, so the mode is the one jobStarted left.
    if (!panelAlreadyShown_ && engine_ && engine_->isDeleting())
        showPanel(mode_);
}

void QVSVMoveProgressSheet::showPanel(int mode)
{
    if (!panel_)
        return;
    ui_->stopBtn->setEnabled(mode != 3 && !stopping_);
    if (stopping_)
        ui_->infoFld->setText(pl::localizedString(kStopping));
    else if (mode == 3)
        ui_->infoFld->setText(pl::localizedString(kRestoringItems));
    panel_->show();
    // Read back from the panel: if it did not come up, panelShown is not emitted and a later tick
    // tries again.
    panelAlreadyShown_ = panel_->isVisible();
    if (panelAlreadyShown_)
        emit panelShown();
}

void QVSVMoveProgressSheet::showProgress(const QVSVMoveProgress& progress)
{
    if (!panel_)
        return;
    const QVNumberUtilities numbers;
    ui_->infoFld->setText(pl::localizedString(stopping_ ? kStopping : progress.infoKey));
    ui_->itemsInfoFld->setText(FillPlaceholders(pl::localizedString(kProcessed),
                                                {numbers.numberToFormatString(progress.done),
                                                 numbers.numberToFormatString(progress.total)}));
    // The cast drops the fraction: 12.9 seconds are shown as 12.
    ui_->timeInfoFld->setText(numbers.secondsToFormatString(qint32(progress.elapsedSeconds)));
    ui_->stopBtn->setEnabled(progress.mode != 3 && !stopping_);
}
