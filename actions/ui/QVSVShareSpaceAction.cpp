/*
 * Carries a space-sharing command from the chosen items to its result. shareItems plans them
 * against all found items and opens a sheet; accepting it starts the job, whose signals drive the
 * progress sheet and then the result sheet. The planned candidates wait in planned_ from the plan
 * until the job ends.
 */
#include "actions/ui/QVSVShareSpaceAction.h"

#include "actions/QVSVSharePlan.h"
#include "actions/ui/QVSVShareSpaceSheets.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsController.h"

#include <QApplication>
#include <QPushButton>

QVSVShareSpaceAction::QVSVShareSpaceAction(Context context, QObject* parent)
    : QObject(parent), context_(std::move(context))
{
    job_ = new QVSVShareSpaceJob(this);
    // The sheets are the window's children: they go with it.
    sheet_ = new QVSVShareSheet(context_.window);
    progress_ = new QVSVShareProgressSheet(context_.window);
    result_ = new QVSVShareResultSheet(context_.window);
    connect(sheet_, &QDialog::accepted, this, &QVSVShareSpaceAction::startJob);
    connect(progress_, &QVSVShareProgressSheet::stopRequested, job_, &QVSVShareSpaceJob::stop);
    connect(job_, &QVSVShareSpaceJob::progress, progress_, &QVSVShareProgressSheet::showProgress);
    connect(job_, &QVSVShareSpaceJob::finished, this, &QVSVShareSpaceAction::jobEnded);
}

QVSVShareSpaceAction::~QVSVShareSpaceAction()
{
    delete sheet_;
    delete progress_;
    delete result_;
}

// An open plan sheet counts as busy too, since a second plan would replace planned_ beneath it.
// The result sheet does not count: planned_ is already cleared when it opens.
bool QVSVShareSpaceAction::isBusy() const
{
    return job_->isRunning() || (sheet_ && sheet_->isVisible()) || (progress_ && progress_->isVisible());
}

// True means only that the sheet was opened. A plan without candidates is still shown, and
// startJob refuses it with a beep.
bool QVSVShareSpaceAction::shareItems(const QVSVFoundItemList& chosen)
{
    if (chosen.empty() || isBusy() || !context_.foundItemsCntrl || (context_.mayStart && !context_.mayStart())) {
        QApplication::beep();
        return false;
    }
    const share_space::Plan plan =
        share_space::planSharing(chosen, context_.foundItemsCntrl->allItems(), pl::currentMountTable());
    planned_ = plan.candidates;
    sheet_->showPlan(plan);
    sheet_->open();
    return true;
}

void QVSVShareSpaceAction::startJob()
{
    if (planned_.isEmpty() || !job_->start(planned_)) {
        QApplication::beep();
        return;
    }
    progress_->stopButton()->setEnabled(true);
    progress_->showProgress(0, int(planned_.size()), QString());
    progress_->open();
}

void QVSVShareSpaceAction::jobEnded(const QVSVShareSpaceJob::Result& result)
{
    progress_->hide();
    // The planned count must be read before the list is cleared: with 5 candidates the sheet gets
    // 5, not 0.
    result_->showResult(result, int(planned_.size()));
    planned_.clear();
    result_->open();
    QApplication::alert(context_.window);
    emit jobFinished(result);
}
