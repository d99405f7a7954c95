#include "results/QVSVPreviewLoader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace {

// The previews' own workers. Never torn down: a read that was abandoned may still be running when the
// application quits, and nobody must wait for it then.
QThreadPool& previewPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(10000);
        return made;
    }();
    return *pool;
}

// Threads lent to the pool in place of abandoned reads still running.
std::atomic<int> lentThreads{0};

}  // namespace

struct QVSVPreviewLoader::Job {
    enum State { queued, running, runningLent, done };
    std::atomic<bool> abandoned{false};
    std::atomic<int> state{queued};

    // A read left while it runs (a file on a volume that does not answer holds it in the kernel) no longer
    // counts against the pool: the pool may start one more thread until it returns.
    void abandon()
    {
        abandoned = true;
        int expected = running;
        if (state.compare_exchange_strong(expected, runningLent)) {
            ++lentThreads;
            previewPool().releaseThread();
        }
    }
    void end()
    {
        if (state.exchange(done) == runningLent) {
            previewPool().reserveThread();
            --lentThreads;
        }
    }
};

QVSVPreviewLoader::QVSVPreviewLoader(QObject* parent) : QObject(parent)
{
    budget_ = new QTimer(this);
    budget_->setSingleShot(true);
    budget_->setInterval(kBudgetMs);
    connect(budget_, &QTimer::timeout, this, [this] {
        cancel();
        emit budgetSpent();
    });
}

int QVSVPreviewLoader::busyWorkers()
{
    return previewPool().activeThreadCount() + lentThreads.load();
}

QVSVPreviewLoader::~QVSVPreviewLoader()
{
    cancel();
}

void QVSVPreviewLoader::start(const preview_readers::PreviewRequest& request, bool skipFont)
{
    cancel();
    auto job = std::make_shared<Job>();
    running_ = job;
    QThread* windowThread = thread();
    QPointer<QVSVPreviewLoader> self(this);
    previewPool().start([job, request, skipFont, windowThread, self] {
        int expected = Job::queued;
        if (job->abandoned || !job->state.compare_exchange_strong(expected, Job::running))
            return;
        auto content = std::make_shared<preview_readers::PreviewContent>(
            preview_readers::readPreview(request, job->abandoned, windowThread, skipFont));
        job->end();
        if (job->abandoned)
            return;
        // The answer goes back to the window's thread; there the loader checks that it still waits for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, content, self]() mutable {
                if (self)
                    self->finish(job, std::move(content));
            },
            Qt::QueuedConnection);
    });
    budget_->start();
}

void QVSVPreviewLoader::cancel()
{
    if (running_)
        running_->abandon();
    running_.reset();
    budget_->stop();
}

void QVSVPreviewLoader::finish(const std::shared_ptr<Job>& job, std::shared_ptr<preview_readers::PreviewContent> content)
{
    if (job != running_ || job->abandoned)
        return;
    running_.reset();
    budget_->stop();
    emit loaded(std::move(content));
}
