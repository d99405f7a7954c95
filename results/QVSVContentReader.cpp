#include "results/QVSVContentReader.h"

#include <cstdlib>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr size_t kItemsPerTask = 512;
constexpr int kEndingWaitMs = 1500;

}  // namespace

// Apart from the previews' workers, so that neither waits for the other.
QThreadPool& windowFileReaders()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(8);
        made->setExpiryTimeout(10000);
        // A read still running at the end would meet the tables it reads being torn down; one stuck on a
        // volume that stops answering is not waited for past the bound.
        std::atexit([] { windowFileReaders().waitForDone(kEndingWaitMs); });
        return made;
    }();
    return *pool;
}

QVSVContentReader::QVSVContentReader(QObject* parent) : QObject(parent) {}

QVSVContentReader::~QVSVContentReader()
{
    *alive_ = false;  // its batches stop reading
}

QString QVSVContentReader::kindToShow(const QVSVFoundItemPtr& item)
{
    if (!item)
        return QString();
    want(item);
    return item->kindToShow();
}

void QVSVContentReader::want(const QVSVFoundItemPtr& item)
{
    if (item && asked_.insert(item->id()).second) {
        wanted_.push_back(item);
        // The rows drawn in one pass go to one worker together.
        if (!batchQueued_) {
            batchQueued_ = true;
            QMetaObject::invokeMethod(this, &QVSVContentReader::startBatch, Qt::QueuedConnection);
        }
    }
}

void QVSVContentReader::startBatch()
{
    batchQueued_ = false;
    if (wanted_.empty())
        return;
    QPointer<QVSVContentReader> self(this);
    windowFileReaders().start([self, alive = alive_, batch = std::exchange(wanted_, {})] {
        QElapsedTimer spent;
        spent.start();
        QList<QVSVFoundItemId> read, notReached;
        for (const QVSVFoundItemPtr& item : batch) {
            if (spent.elapsed() > kBudgetMs || !alive->load()) {
                notReached.append(item->id());
                continue;
            }
            // Told whatever was read: tags or image properties of a file whose kind could not be told too.
            item->readContentValues();
            read.append(item->id());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, read, notReached] {
                if (!self)
                    return;
                for (const QVSVFoundItemId id : notReached)
                    self->asked_.erase(id);
                if (!read.isEmpty())
                    emit self->valuesRead(read);
            },
            Qt::QueuedConnection);
    });
}

void QVSVContentReader::readKinds(const QVSVFoundItemList& items, const std::function<bool()>& stopped)
{
    QVSVFoundItemList unread;
    for (const QVSVFoundItemPtr& item : items)
        if (item && !item->kindIfKnown(nullptr))
            unread.push_back(item);
    if (unread.empty())
        return;
    // Shared with the tasks: a task stuck on a dead volume outlives this wait.
    struct Progress {
        std::mutex lock;
        std::condition_variable changed;
        size_t tasksLeft = 0;
        std::atomic<size_t> itemsDone{0};
        std::atomic<bool> abandoned{false};
    };
    auto progress = std::make_shared<Progress>();
    auto shared = std::make_shared<const QVSVFoundItemList>(std::move(unread));
    const size_t tasks = (shared->size() + kItemsPerTask - 1) / kItemsPerTask;
    progress->tasksLeft = tasks;
    for (size_t task = 0; task < tasks; ++task) {
        windowFileReaders().start([progress, shared, task] {
            const size_t end = std::min(shared->size(), (task + 1) * kItemsPerTask);
            for (size_t i = task * kItemsPerTask; i < end && !progress->abandoned.load(); ++i) {
                (*shared)[i]->refineKind();
                progress->itemsDone.fetch_add(1, std::memory_order_relaxed);
            }
            std::lock_guard guard(progress->lock);
            --progress->tasksLeft;
            progress->changed.notify_all();
        });
    }
    std::unique_lock guard(progress->lock);
    auto lastAnswer = std::chrono::steady_clock::now();
    size_t lastDone = 0;
    while (progress->tasksLeft > 0) {
        progress->changed.wait_for(guard, std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        if (const size_t done = progress->itemsDone.load(); done != lastDone) {
            lastDone = done;
            lastAnswer = now;
        }
        if ((stopped && stopped()) || now - lastAnswer > std::chrono::milliseconds(kBudgetMs))
            break;
    }
    progress->abandoned = true;
}
