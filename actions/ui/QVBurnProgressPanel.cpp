/*
 * Shows the write of one disc in a dialog that is used again for the next one. A write goes
 * through begin, progress and finish in that order, and the flag set by begin and cleared by
 * finish decides whether progress is still taken and what Escape does. Stop merely passes the
 * request on through the callback, so the panel stays in its running state until the finish call
 * brings the outcome.
 */
#include "actions/ui/QVBurnProgressPanel.h"

#include "core/ui/views/KeepWrappedTextsWhole.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/accessibletext.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"

#include "ui_BurnProgress.h"

#include <QDialog>
#include <QPushButton>

namespace {

QString text(const char* key)
{
    return pl::localizedString(QString::fromLatin1(key));
}

QString formattedSize(quint64 bytes)
{
    return QVNumberUtilities::sharedControl().sizeToFormatString(
        bytes, 4, result_prefs::boolValue(result_prefs::doublePrecision, true));
}

}  // namespace

QVBurnProgressPanel::QVBurnProgressPanel(std::function<void()> stop)
    : ui_(std::make_unique<Ui::BurnProgress>()), panel_(new QDialog), stop_(std::move(stop))
{
    ui_->setupUi(panel_);
    new KeepWrappedTextsWhole(panel_);
    ui_->progressBar->setAccessibleName(pl::accessibleText(QStringLiteral("burn_progress")));
    ui_->leftOutFld->setAccessibleName(pl::accessibleText(QStringLiteral("burn_left_out")));
    // Disabled at the first click, so one write asks for its stop once; the next begin enables the
    // button again.
    connect(ui_->stopBtn, &QPushButton::clicked, this, [this] {
        ui_->stopBtn->setEnabled(false);
        if (stop_)
            stop_();
    });
    connect(ui_->closeBtn, &QPushButton::clicked, panel_, &QDialog::hide);
    // Escape stops a running write; it closes the panel only once the write has ended.
    connect(panel_, &QDialog::rejected, this, [this] {
        // QDialog has already hidden itself when rejected arrives, so the panel is shown again.
        // click() does nothing on a disabled button, so a second Escape sends no second stop.
        if (burning) {
            panel_->show();
            ui_->stopBtn->click();
        }
    });
}

QVBurnProgressPanel::~QVBurnProgressPanel()
{
    // A sheet is a child of the result window and may have been deleted with it; the QPointer is
    // then null and the delete does nothing.
    delete panel_;
}

QStringList QVBurnProgressPanel::leftOutLines(const QList<QVBurnLeftOut>& leftOut)
{
    QStringList lines;
    for (const QVBurnLeftOut& item : leftOut) {
        const char* key = "Burn_Reason_Not_Regular";
        switch (item.reason) {
        case QVBurnLeftOut::Reason::NotRegular: key = "Burn_Reason_Not_Regular"; break;
        case QVBurnLeftOut::Reason::Missing: key = "Burn_Reason_Missing"; break;
        case QVBurnLeftOut::Reason::Unreadable: key = "Burn_Reason_Unreadable"; break;
        case QVBurnLeftOut::Reason::NoFolder: key = "Burn_Reason_No_Folder"; break;
        case QVBurnLeftOut::Reason::NoPath: key = "Burn_Reason_No_Path"; break;
        }
        lines.append(FillPlaceholders(text(key), {pl::displayPath(item.path)}));
    }
    return lines;
}

void QVBurnProgressPanel::burnProgressPanelWillBegin(const QVBurnSetupRequest& disc, const QString& target, QWidget* window)
{
    burning = true;
    ui_->titleFld->setText(FillPlaceholders(text("Burn_Writing"), {disc.discName, target}));
    ui_->statusFld->setText(FillPlaceholders(text("Burn_Progress"), {formattedSize(0), formattedSize(disc.currSizeToBurn)}));
    ui_->progressBar->setValue(0);
    ui_->leftOutFld->clear();
    ui_->leftOutFld->hide();
    ui_->stopBtn->setEnabled(true);
    ui_->stopBtn->show();
    ui_->closeBtn->setEnabled(false);
    // setParent hides the dialog even when it was visible, so show() has to come after it. As a
    // sheet it blocks the result window alone; without a window it blocks nothing.
    if (window) {
        panel_->setParent(window, Qt::Sheet | Qt::Dialog);
        panel_->setWindowModality(Qt::WindowModal);
    } else {
        panel_->setParent(nullptr, Qt::Dialog);
        panel_->setWindowModality(Qt::NonModal);
    }
    panel_->show();
}

void QVBurnProgressPanel::burnProgress(quint64 done, quint64 total)
{
    // A zero total would divide by zero, and a late call after the finish would overwrite the
    // outcome's text.
    if (!burning || total == 0)
        return;
    // Integer division rounds down: 999 of 1000 bytes shows 99, so 100 stands for a complete
    // count.
    ui_->progressBar->setValue(int(done * 100 / total));
    ui_->statusFld->setText(FillPlaceholders(text("Burn_Progress"), {formattedSize(done), formattedSize(total)}));
}

void QVBurnProgressPanel::burnProgressPanelDidFinish(const QVBurnDiscResult& result, bool isImageFile,
                                                     const QList<QVBurnLeftOut>& leftOut)
{
    burning = false;
    switch (result.outcome) {
    case QVBurnDiscResult::Outcome::Written:
        // Set by hand because the last progress call may have come short of the total; a stopped
        // or failed write leaves the bar where it was.
        ui_->progressBar->setValue(100);
        ui_->statusFld->setText(FillPlaceholders(text("Burn_Written"), {result.discName, result.target}));
        break;
    case QVBurnDiscResult::Outcome::Stopped:
        ui_->statusFld->setText(
            FillPlaceholders(text(isImageFile ? "Burn_Stopped_Image" : "Burn_Stopped"), {result.discName}));
        break;
    case QVBurnDiscResult::Outcome::Failed:
        ui_->statusFld->setText(FillPlaceholders(text("Burn_Failed"), {result.discName, result.failure}));
        break;
    }
    // Listed whatever the outcome, so a failed or stopped write names its missing items too.
    const QStringList lines = leftOutLines(leftOut);
    if (!lines.isEmpty()) {
        ui_->leftOutFld->setPlainText(text("Burn_Left_Out") + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
        ui_->leftOutFld->show();
    }
    ui_->stopBtn->hide();
    // Enabled before it takes the focus, as a disabled widget cannot receive it.
    ui_->closeBtn->setEnabled(true);
    ui_->closeBtn->setFocus();
}
