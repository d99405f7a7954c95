#pragma once
#include "actions/QVSVJobGate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace actions {

// What a job's worker and its window share; a job's own state derives from it. The worker holds the gate
// while it touches that state; the rest is atomic or the window's own.
struct WorkerRun {
    JobGate gate;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> workerEnded{false};  // it has posted its end and left the gate
    // The window's own: the job let go of this worker or is gone, and what it posts is dropped.
    bool dropped = false;
    QObject* reports = nullptr;  // where its reports go: the application, when there is one
};

// The worker of a job, one at a time: its start, the window's Stop with the grace the worker has to end
// its item, letting go of a worker still stuck in a volume after that grace, and the job's one end.
class JobRunner {
public:
    // On the window's thread, once a stuck worker was let go: the job ends there as stopped. tookOver
    // says whether what the worker did so far is the job's to report.
    using LetGo = std::function<void(bool tookOver)>;

    // `what` names the job in the log; workersLetGo, when given, counts the workers let go.
    JobRunner(const char* what, std::chrono::milliseconds grace, LetGo letGo, int* workersLetGo = nullptr);
    // A running worker is stopped: it has the grace to end its item, and is let go after it.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    bool isRunning() const { return running_.load(); }

    // Runs work() on a new worker, inside run's gate; false when a worker runs. work returns the job's
    // end, called on the window's thread while the worker is still the job's.
    template <typename Work>
    bool start(std::shared_ptr<WorkerRun> run, Work work)
    {
        if (running_.load())
            return false;
        waitForJob();
        running_ = true;
        run->reports = QCoreApplication::instance();
        run_ = run;
        worker_ = std::thread([run = std::move(run), work = std::move(work)]() mutable {
            run->gate.enter();
            post(run, work());
            run->workerEnded = true;
            run->gate.leave();
        });
        return true;
    }

    // On the worker: report() is called on the window's thread, unless the job let go of the worker or
    // is gone by then.
    template <typename Report>
    static void post(const std::shared_ptr<WorkerRun>& run, Report report)
    {
        if (!run->reports)
            return;
        QMetaObject::invokeMethod(run->reports, [run, report = std::move(report)]() mutable {
            if (!run->dropped)
                report();
        }, Qt::QueuedConnection);
    }

    // The window's Stop: the worker is asked to end, and let go when it has not within the grace. false
    // when no worker runs.
    bool stop();
    // After the grace: lets go of a worker still stuck. quitting: one that holds its state is let go too,
    // and what it did is not reported.
    void letGoOfStuckWorker(bool quitting);
    // The job's end, on the window's thread: its worker is no longer running.
    void ended();
    // Joins a worker that ends by itself (a job without a window); its end is still queued.
    void waitForJob();

private:
    const char* what_;
    LetGo letGo_;
    int* workersLetGo_;
    std::thread worker_;
    // Shared with the running job's worker, which outlives the job when it is let go.
    std::shared_ptr<WorkerRun> run_;
    std::atomic<bool> running_{false};
    QTimer graceTimer_;
};

}  // namespace actions
