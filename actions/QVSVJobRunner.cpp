#include "actions/QVSVJobRunner.h"

#include <QElapsedTimer>

namespace actions {
namespace {

// How long the window waits for a stuck worker to be outside its state before it tries again.
constexpr std::chrono::milliseconds kTakeOverBound{300};

}  // namespace

JobRunner::JobRunner(const char* what, std::chrono::milliseconds grace, LetGo letGo, int* workersLetGo)
    : what_(what), letGo_(std::move(letGo)), workersLetGo_(workersLetGo)
{
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(grace);
    QObject::connect(&graceTimer_, &QTimer::timeout, &graceTimer_, [this] { letGoOfStuckWorker(false); });
}

JobRunner::~JobRunner()
{
    if (run_ && worker_.joinable()) {
        run_->stopRequested = true;
        // The item in hand may end within the grace; a worker still in the volume after it is let go.
        QElapsedTimer waited;
        waited.start();
        while (!run_->workerEnded.load() && waited.elapsed() < graceTimer_.interval())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!run_->workerEnded.load() && !run_->gate.takeOver(kTakeOverBound))
            run_->gate.abandon();
    }
    if (run_)
        run_->dropped = true;
    if (!worker_.joinable())
        return;
    if (run_ && !run_->workerEnded.load()) {
        if (workersLetGo_)
            ++*workersLetGo_;
        worker_.detach();
    } else {
        worker_.join();
    }
}

void JobRunner::waitForJob()
{
    if (worker_.joinable())
        worker_.join();
}

bool JobRunner::stop()
{
    if (!running_ || !run_)
        return false;
    run_->stopRequested = true;
    if (!graceTimer_.isActive())
        graceTimer_.start();
    return true;
}

void JobRunner::letGoOfStuckWorker(bool quitting)
{
    if (!running_ || !run_ || run_->workerEnded.load())
        return;  // it ended meanwhile: its own end follows
    const bool tookOver = run_->gate.takeOver(kTakeOverBound);
    if (tookOver && run_->workerEnded.load())
        return;
    if (!tookOver) {
        if (!quitting) {
            graceTimer_.start();  // it holds its state: tried again, the window stays live meanwhile
            return;
        }
        run_->gate.abandon();
    }
    qWarning("%s did not end after Stop (a volume does not answer): it is left to the end of the process", what_);
    if (workersLetGo_)
        ++*workersLetGo_;
    run_->dropped = true;
    if (worker_.joinable())
        worker_.detach();
    letGo_(tookOver);
}

void JobRunner::ended()
{
    graceTimer_.stop();
    running_ = false;
}

}  // namespace actions
