#pragma once
#include "actions/QVSVShareSpaceJob.h"
#include "actions/ui/QVSVShareSpaceSheets.h"
#include "results/QVSVFoundItem.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QVSVFoundItemsController;

// A result window's road to sharing the space of its copies: the sheet with what the job will do, the job
// with its progress sheet and Stop, and the sheet of what it did. Nothing is moved, so there is no undo.
class QVSVShareSpaceAction : public QObject {
    Q_OBJECT
public:
    struct Context {
        QWidget* window = nullptr;
        QVSVFoundItemsController* foundItemsCntrl = nullptr;  // the window's every item, kept copies among them
        std::function<bool()> mayStart;  // the window's gate: no other job of the list runs
    };
    explicit QVSVShareSpaceAction(Context context, QObject* parent = nullptr);
    ~QVSVShareSpaceAction() override;

    // Shows the sheet for the chosen items; false (a beep) when the gate refuses or nothing is chosen.
    bool shareItems(const QVSVFoundItemList& chosen);
    // A sheet of it is up or its job runs: the window stays open and starts no other job.
    bool isBusy() const;

    QVSVShareSheet* sheet() const { return sheet_; }
    QVSVShareProgressSheet* progressSheet() const { return progress_; }
    QVSVShareResultSheet* resultSheet() const { return result_; }
    QVSVShareSpaceJob* job() const { return job_; }

signals:
    void jobFinished(const QVSVShareSpaceJob::Result& result);

private:
    void startJob();
    void jobEnded(const QVSVShareSpaceJob::Result& result);

    Context context_;
    QVSVShareSpaceJob* job_ = nullptr;
    QPointer<QVSVShareSheet> sheet_;
    QPointer<QVSVShareProgressSheet> progress_;
    QPointer<QVSVShareResultSheet> result_;
    QList<share_space::Candidate> planned_;
};
