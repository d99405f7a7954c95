/*
 * Runs the burn options sheet and carries a burn from the user's choice to its end. Continue
 * passes the options to the delegate, which gathers items and returns them through setBurnItems; a
 * main thread timer picks that list up and starts the job, and jobDidEnd closes the sheet and
 * emits the result. isWorking_ is true during gathering and again during the job, and its drop in
 * between lets the timer take the list. handOverLock guards the list and its handedOver flag. The
 * job's setup, question and progress calls are passed on to the helper panels.
 */
#include "actions/ui/QVBurn.h"

#include "actions/ui/QVBurnProgressPanel.h"
#include "actions/ui/QVBurnSetupPanel.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/disc.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"

#include "ui_BurnPanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kTimerMs = 100;
constexpr qint16 kSizeScale = 4;

QString formattedSize(quint64 bytes)
{
    return QVNumberUtilities::sharedControl().sizeToFormatString(
        bytes, kSizeScale, result_prefs::boolValue(result_prefs::doublePrecision, true));
}

QString formattedNumber(double number)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(number);
}

QString text(const char* key)
{
    return pl::localizedString(QString::fromLatin1(key));
}

}  // namespace

// The panel starts without a parent and gets one in showPanelWithDict. Stop in the progress panel
// reaches the same job_->stop() as the Cancel button here.
QVBurn::QVBurn()
    : ui_(std::make_unique<Ui::BurnPanel>()), panel_(new QDialog),
      job_(std::make_unique<QVBurnJob>(this)), setupPanel_(std::make_unique<QVBurnSetupPanel>()),
      progressPanel_(std::make_unique<QVBurnProgressPanel>([this] { job_->stop(); }))
{
    ui_->setupUi(panel_);
    // The ids come from each button's tag, because checkedId() is what the delegate receives as
    // the chosen option; ids that QButtonGroup assigns itself are negative.
    for (QAbstractButton* cell : ui_->optionsMtx->buttons())
        ui_->optionsMtx->setId(cell, cell->property("tag").toInt());
    connect(ui_->optionsMtx, &QButtonGroup::idClicked, this, [this] { optionsMtxAction(); });
    connect(ui_->cancelBtn, &QPushButton::clicked, this, [this] { performAction(0); });
    connect(ui_->continueBtn, &QPushButton::clicked, this, [this] { performAction(1); });
    // Escape is the Cancel button (Stop while working).
    connect(panel_, &QDialog::rejected, this, [this] {
        // Rejecting a QDialog hides it, so it is shown again while work goes on and stays up until
        // that work has ended.
        if (isWorking())
            panel_->show();
        performAction(0);
    });
    pTimer = new QTimer(this);
    pTimer->setInterval(kTimerMs);
    connect(pTimer, &QTimer::timeout, this, &QVBurn::updateProgressStatus);
    // The sheet goes with the window it was given to; its fields are no longer there to update.
    connect(panel_, &QObject::destroyed, pTimer, &QTimer::stop);
    connect(job_.get(), &QVBurnJob::finished, this, &QVBurn::jobDidEnd);
}

// The job is stopped and waited for first, as it holds a pointer to this object and may still call
// into it.
QVBurn::~QVBurn()
{
    job_->stop();
    job_->wait();
    delete panel_;
}

// True also when nothing runs yet but the options sheet is open.
bool QVBurn::isBusy() const
{
    return isWorking() || (panel_ && panel_->isVisible()) || (progressPanel_ && progressPanel_->isBurning());
}

void QVBurn::setProgressFieldsVisible(bool visible)
{
    for (QWidget* field : {static_cast<QWidget*>(ui_->itemsInfoFld), static_cast<QWidget*>(ui_->itemsInfoDescrFld),
                           static_cast<QWidget*>(ui_->sizeProcessedFld), static_cast<QWidget*>(ui_->sizeProcessedDescrFld),
                           static_cast<QWidget*>(ui_->spinning)})
        field->setVisible(visible);
}

void QVBurn::showPanelWithDict(QWidget* window, QVBurnListDelegate* delegate)
{
    window_ = window;
    delegate_ = delegate;
    setProgressFieldsVisible(false);
    ui_->itemsInfoFld->setText(QStringLiteral("0"));
    ui_->sizeProcessedFld->setText(QStringLiteral("0"));
    ui_->infoFld->setText(text("Burn_Basket"));
    ui_->cancelBtn->setText(text("Cancel"));
    {
        // A list left from an earlier run must not be taken by the first tick of this one.
        std::lock_guard guard(handOverLock);
        handedOver = false;
        burnItems.clear();
    }
    optionsMtxAction();
    if (window) {
        // The window flags are passed along with the parent; without them the dialog would be
        // embedded in the window as a plain child widget.
        panel_->setParent(window, Qt::Sheet | Qt::Dialog);
        panel_->setWindowModality(Qt::WindowModal);
    }
    panel_->open();
    ui_->nameFld->setFocus();
}

// Asks the delegate for the count and size of the selected option. With no delegate or a count of
// 0, Continue is disabled.
void QVBurn::optionsMtxAction()
{
    int count = 0;
    const quint64 size = delegate_ ? delegate_->sizeOfParkedItemsWithFlagOption(ui_->optionsMtx->checkedId(), &count) : 0;
    ui_->countFld->setText(formattedNumber(count));
    ui_->sizeFld->setText(formattedSize(size));
    ui_->continueBtn->setEnabled(count != 0);
}

void QVBurn::performAction(int tag)
{
    if (tag == 1) {
        if (isWorking())
            return;
        setProgressFieldsVisible(true);
        // jobDidEnd leaves this flag true, so it is cleared before gathering starts; otherwise
        // setBurnItems would hand over an empty list and the next tick would close the sheet.
        job_->counters().wasStopped = false;
        // Set before the delegate is called: if setBurnItems runs inside that call, its false must
        // be the last value written.
        isWorking_ = true;
        job_->counters().alreadyCheckedCount = 0;
        job_->counters().sizeToBurn = 0;
        ui_->cancelBtn->setText(text("Stop"));
        ui_->continueBtn->setEnabled(false);
        ui_->infoFld->setText(text("Preparing_Burn"));
        pTimer->start();
        // A name of blanks only, such as "  ", trims to empty and becomes the default disc name.
        QString name = ui_->nameFld->text().trimmed();
        if (name.isEmpty())
            name = burn_texts::kDefaultDiscName;
        if (delegate_)
            delegate_->doContinueBurn({{burn_keys::discName, name},
                                       {burn_keys::option, ui_->optionsMtx->checkedId()},
                                       {burn_keys::preserveDirOption, ui_->dirStructCheck->isChecked() ? 1 : 0}});
        return;
    }
    if (!isWorking()) {
        if (delegate_)
            delegate_->doContinueBurn({{burn_keys::cancel, true}});
        panel_->hide();
        return;
    }
    // This only requests the stop. The sheet stays up until jobDidEnd or a timer tick closes it.
    job_->stop();
}

// Blocks the caller until the main thread has set the text. Don't call it while holding
// handOverLock: the timer tick takes that lock on the main thread, and the two would wait for each
// other.
void QVBurn::updateFieldInfoWithString(const QString& info)
{
    pl::performOnMainThreadAndWait([this, info] { ui_->infoFld->setText(info); });
}

// Ends the gathering phase. After a stop the list is empty, but the call still clears isWorking_,
// which lets the tick close the sheet.
void QVBurn::setBurnItems(const QVSVFoundItemList& items, quint64 totSize, const QVariantMap& otherInfo)
{
    QList<QVBurnItem> handed;
    if (!wasStopped()) {
        for (const QVSVFoundItemPtr& item : items) {
            QVBurnItem entry;
            entry.path = item->path();
            entry.nativePath = item->nativePath();
            entry.isFolder = item->isDirectory();
            // Folders count as 0 here; the total comes separately in totSize.
            entry.size = item->isDirectory() ? 0 : item->noFolderSize();
            handed.append(entry);
        }
    }
    std::lock_guard guard(handOverLock);
    burnItems = std::move(handed);
    burnDict = otherInfo;
    burnSize = totSize;
    handedOver = true;
    isWorking_ = false;
}

// Each tick does one of three things: waits or closes when there is nothing to start, starts the
// job once a list is handed over, or refreshes the counters.
void QVBurn::updateProgressStatus()
{
    QVBurnCounters& counters = job_->counters();
    if (!isWorking()) {
        std::unique_lock guard(handOverLock);
        if (counters.wasStopped || !handedOver) {
            guard.unlock();
            if (counters.wasStopped)
                closeOptionsPanel();
            return;
        }
        // Clearing the flag under the lock makes one hand-over start one job.
        handedOver = false;
        QList<QVBurnItem> items = std::move(burnItems);
        const QVariantMap info = burnDict;
        guard.unlock();
        ui_->countFld->setText(formattedNumber(double(items.size())));
        isWorking_ = true;
        ui_->infoFld->setText(text("Creating_Burn"));
        job_->start(std::move(items), info);
    }
    ui_->itemsInfoFld->setText(formattedNumber(counters.alreadyCheckedCount.load()));
    if (counters.sizeToBurn.load() != 0) {
        ui_->sizeProcessedFld->setText(formattedSize(counters.sizeToBurn.load()));
        // While itemsToBurnCount is 0 or less, the total size field follows the running size as
        // well.
        if (counters.itemsToBurnCount.load() <= 0)
            ui_->sizeFld->setText(formattedSize(counters.sizeToBurn.load()));
    }
}

void QVBurn::closeOptionsPanel()
{
    if (!panel_->isVisible())
        return;
    pTimer->stop();
    ui_->cancelBtn->setText(text("Cancel"));
    ui_->continueBtn->setEnabled(true);
    ui_->infoFld->setText(text("Burn_Basket"));
    panel_->hide();
}

void QVBurn::jobDidEnd(const QVBurnJob::Result& result)
{
    // Set after a successful burn too, so a late tick closes the sheet instead of waiting for a
    // list.
    job_->counters().wasStopped = true;
    isWorking_ = false;
    // The sheet is closed before the signal, so receivers can open their own windows over the
    // parent.
    closeOptionsPanel();
    emit burnDidEnd(result);
}

std::unique_ptr<pl::DiscRecorder> QVBurn::runSetupPanel(const QVBurnSetupRequest& request)
{
    std::unique_ptr<pl::DiscRecorder> recorder = setupPanel_->runForDisc(request, window_);
    // Kept for burnProgressPanelDidFinish, which reports on an image file or a disc. No recorder
    // counts as not an image.
    currentIsImageFile = recorder && recorder->isImageFile();
    return recorder;
}

int QVBurn::askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                         const QString& defaultButton, const QString& alternateButton)
{
    return QVSVErrorDelegate::sharedControl().askToTheUser(title, message, additionalNames, defaultButton,
                                                           alternateButton, QString());
}

void QVBurn::beep()
{
    QApplication::beep();
}

void QVBurn::burnProgressPanelWillBegin(const QVBurnSetupRequest& disc, const QString& target, bool asSheet)
{
    // Without asSheet the progress panel gets no parent window.
    progressPanel_->burnProgressPanelWillBegin(disc, target, asSheet ? window_.data() : nullptr);
}

void QVBurn::burnProgress(quint64 done, quint64 total)
{
    progressPanel_->burnProgress(done, total);
}

void QVBurn::burnProgressPanelDidFinish(const QVBurnDiscResult& result, const QList<QVBurnLeftOut>& leftOut)
{
    progressPanel_->burnProgressPanelDidFinish(result, currentIsImageFile, leftOut);
}
