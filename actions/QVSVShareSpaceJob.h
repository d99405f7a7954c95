#pragma once
#include "actions/QVSVJobRunner.h"
#include "actions/QVSVShareSpace.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// Makes copies share the space of their kept copies on a worker thread, one after the other, and says
// per item what it did and how much space came back, measured on each volume before and after. Every
// item shared and every one left is written to the logs.
class QVSVShareSpaceJob : public QObject {
    Q_OBJECT
public:
    struct ItemResult {
        quint64 id = 0;
        QString path;
        share_space::Refusal refusal = share_space::Refusal::None;
        int error = 0;
    };
    struct Result {
        QList<ItemResult> items;  // every item handled, in the job's order
        int handled = 0;
        int shared = 0;
        qint64 spaceBack = 0;   // the volumes' free space after less before
        bool measured = false;  // false when a volume's free space could not be read
        bool stopped = false;   // ended before its last item
    };

    explicit QVSVShareSpaceJob(QObject* parent = nullptr);
    // A running job is stopped; a worker stuck in a volume is let go after the grace.
    ~QVSVShareSpaceJob() override;

    // false when a job runs.
    bool start(QList<share_space::Candidate> candidates);
    bool isRunning() const { return runner_.isRunning(); }
    // The window's Stop: the job ends after the range in hand. A worker that has not ended within
    // kStopGrace (a volume that does not answer) is let go with what it did so far.
    void stop();
    static constexpr std::chrono::milliseconds kStopGrace{2000};
    // Joins a worker that ends by itself (a job without a window); its report is still queued.
    void waitForJob();
    const Result& lastResult() const { return lastResult_; }

signals:
    // At most ten a second, on the main thread.
    void progress(int handled, int total, const QString& name);
    // Exactly once per job, on the main thread.
    void finished(const QVSVShareSpaceJob::Result& result);

private:
    struct Run;
    void end(const Result& result);

    std::shared_ptr<Run> run_;  // shared with the worker, which outlives a job it was let go from
    Result lastResult_;
    actions::JobRunner runner_;  // last: its worker ends, or is let go, before the rest goes
};
