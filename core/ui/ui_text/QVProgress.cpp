/*
 * Shows a panel for a running job and carries the job's updates to it. Changes to the panel made
 * for the job pass through onMainThread, at once or queued. A run begins with showPanel, which
 * picks the sheet or the application-modal form, and ends with setJobIsTerminated(true), which
 * takes down whichever form is up. Stop goes the other way: button or Escape reaches stopAction,
 * which sets the flag and tells the delegate.
 */
#include "core/ui/ui_text/QVProgress.h"

#include "core/ui/state/ApplicationWindows.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "ui_Progress.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>

namespace {

// The job ends the panel: the window's close button does not. Escape is Stop.
class ProgressPanel : public QDialog {
public:
    std::function<void()> escape;
    void reject() override
    {
        if (escape)
            escape();
    }

protected:
    // QDialog's own closeEvent calls reject(), which here would press Stop, so the event is
    // ignored instead.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

QVProgress::QVProgress() : ui_(std::make_unique<Ui::Progress>()), panel_(new ProgressPanel)
{
    ui_->setupUi(panel_);
    static_cast<ProgressPanel*>(panel_.data())->escape = [this] {
        // click() would also work on a hidden button, so Escape checks that Stop is both enabled
        // and visible.
        if (ui_->stopBtn->isEnabled() && ui_->stopBtn->isVisible())
            ui_->stopBtn->click();
    };
    connect(ui_->stopBtn, &QPushButton::clicked, this, &QVProgress::stopAction);
    connect(panel_, &QDialog::finished, this, [this](int code) { removeSheetDidEnd(panel_, code); });
    startSpinning(false);
}

QVProgress::~QVProgress()
{
    // The QPointer is null if a parent window already destroyed the panel, and deleting null does
    // nothing.
    delete panel_.data();
}

QLabel* QVProgress::infoFld() const { return ui_->infoFld; }
QLabel* QVProgress::itemsInfoFld() const { return ui_->itemsInfoFld; }
QProgressBar* QVProgress::progressBar() const { return ui_->progressBar; }
QPushButton* QVProgress::stopBtn() const { return ui_->stopBtn; }

void QVProgress::onMainThread(std::function<void()> fn)
{
    // The panel goes with its parent window; once it is gone there is nothing left to update.
    auto guarded = [this, fn = std::move(fn)] {
        // Checked when fn runs rather than when it is queued, because the panel may go in between.
        if (panel_)
            fn();
    };
    if (pl::isMainThread())
        guarded();
    else
        QMetaObject::invokeMethod(this, std::move(guarded), Qt::QueuedConnection);
}

void QVProgress::startSpinning(bool spinning)
{
    // A range of 0..0 makes the bar spin; a full bar at rest shows the job has stopped.
    ui_->progressBar->setRange(0, spinning ? 0 : 1);
    ui_->progressBar->setValue(spinning ? 0 : 1);
}

void QVProgress::showPanel(const ShowPanelInfo& info)
{
    // Cleared at once on the caller's thread, not in the queued part, so a job polling wasStopped
    // straight afterwards does not see the previous run's Stop.
    wasStopped_.store(false);
    onMainThread([this, info] {
        startSpinning(true);
        delegate_ = info.delegate;
        setInfoField(pl::localizedString(info.info));
        setProcessedCount(0);
        // An application-modal panel holds back the menu bar and its keys; Quit's key reaches it here.
        if (QAction* quit = QuitItem())
            panel_->addAction(quit);
        if (info.window) {
            panel_->setParent(info.window, panel_->windowFlags() | Qt::Sheet);
            panel_->setWindowModality(Qt::WindowModal);
            isSheet_ = true;
            session_ = false;
            panel_->open();
            return;
        }
        // Undoes what an earlier sheet left behind. setParent hides a widget, so show() has to
        // come after it.
        panel_->setParent(nullptr, panel_->windowFlags() & ~Qt::Sheet);
        panel_->setWindowModality(Qt::ApplicationModal);
        isSheet_ = false;
        session_ = true;
        panel_->show();
        QApplication::processEvents();
    });
}

void QVProgress::setProcessedCount(qint32 count)
{
    onMainThread([this, count] {
        ui_->itemsInfoFld->setText(QVNumberUtilities::sharedControl().numberToFormatString(count));
    });
}

void QVProgress::setInfoField(const QString& text)
{
    {
        QMutexLocker lock(&infoMutex_);
        infoText_ = text;
    }
    onMainThread([this, text] { ui_->infoFld->setText(text); });
}

QString QVProgress::infoFieldContent() const
{
    QMutexLocker lock(&infoMutex_);
    return infoText_;
}

void QVProgress::enableStopBtn(bool enabled)
{
    onMainThread([this, enabled] { ui_->stopBtn->setEnabled(enabled); });
}

void QVProgress::setJobIsTerminated(bool terminated)
{
    if (!terminated)
        return;
    onMainThread([this] {
        startSpinning(false);
        if (isSheet_) {
            // done() emits finished, which runs removeSheetDidEnd before the next line is reached.
            panel_->done(0);  // the end handler closes the sheet
        } else if (session_) {
            session_ = false;
            panel_->hide();
        }
        if (dWindow_) {
            dWindow_->activateWindow();
            dWindow_->raise();
        }
    });
}

void QVProgress::stopAction()
{
    // Set before the delegate is told, so a delegate that reads wasStopped already gets true.
    wasStopped_.store(true);
    if (delegate_)
        delegate_->basketsDidTerminated();
}

void QVProgress::removeSheetDidEnd(QDialog* sheet, int)
{
    if (!sheet || !isSheet_)
        return;
    isSheet_ = false;
    sheet->hide();
    // Without a parent the panel no longer dies with the window and can be shown again.
    sheet->setParent(nullptr, sheet->windowFlags() & ~Qt::Sheet);
}
