#include "actions/ui/QVSVMoveProgressSheet.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"

#include "ui_MoveProgress.h"

namespace {
constexpr double kSheetDelaySeconds = 0.5;
const QString kProcessed = QStringLiteral("Processed");
const QString kRestoringItems = QStringLiteral("Restoring_Items");
}  // namespace

QVSVMoveProgressSheet::QVSVMoveProgressSheet(QVSVMoveToTrash* engine, QWidget* window)
    : QObject(engine), engine_(engine), ui_(std::make_unique<Ui::MoveProgress>()), panel_(new QDialog(window))
{
    ui_->setupUi(panel_);
    panel_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The sheet closes only when its job completes.
    panel_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    connect(ui_->stopBtn, &QPushButton::clicked, engine, &QVSVMoveToTrash::stopAction);
    connect(engine, &QVSVMoveToTrash::jobStarted, this, [this] { panelAlreadyShown_ = false; });
    connect(engine, &QVSVMoveToTrash::progressChanged, this, [this](const QVSVMoveProgress& progress) {
        if (!panelAlreadyShown_ && progress.elapsedSeconds >= kSheetDelaySeconds && engine_ && engine_->isDeleting())
            showPanel(progress.mode);
        if (panelAlreadyShown_)
            showProgress(progress);
    });
    connect(engine, &QVSVMoveToTrash::jobFinished, this, [this] {
        if (panel_)
            panel_->hide();
        panelAlreadyShown_ = false;
    });
}

QVSVMoveProgressSheet::~QVSVMoveProgressSheet()
{
    delete panel_;
}

void QVSVMoveProgressSheet::showPanel(int mode)
{
    if (!panel_)
        return;
    ui_->stopBtn->setEnabled(mode != 3);
    if (mode == 3)
        ui_->infoFld->setText(pl::localizedString(kRestoringItems));
    panel_->show();
    panelAlreadyShown_ = panel_->isVisible();
}

void QVSVMoveProgressSheet::showProgress(const QVSVMoveProgress& progress)
{
    if (!panel_)
        return;
    const QVNumberUtilities numbers;
    ui_->infoFld->setText(pl::localizedString(progress.infoKey));
    ui_->itemsInfoFld->setText(FillPlaceholders(pl::localizedString(kProcessed),
                                                {numbers.numberToFormatString(progress.done),
                                                 numbers.numberToFormatString(progress.total)}));
    ui_->timeInfoFld->setText(numbers.secondsToFormatString(qint32(progress.elapsedSeconds)));
    ui_->stopBtn->setEnabled(progress.mode != 3);
}
