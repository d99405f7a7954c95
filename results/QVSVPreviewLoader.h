#pragma once
#include "results/QVSVPreviewReaders.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThreadPool;
class QTimer;

// Reads one preview at a time on a worker, within a time budget. A new start, a cancel or a spent budget
// abandons the running read: its answer is dropped and the worker is told to stop (a child decoding a
// picture is killed at once; every other reader reads a bounded part of the file). A read that still
// waits on its volume gives its thread back to the pool until it returns. The readers never run on the
// window's thread.
class QVSVPreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kBudgetMs = 3000;

    explicit QVSVPreviewLoader(QObject* parent = nullptr);
    ~QVSVPreviewLoader() override;

    void start(const preview_readers::PreviewRequest& request, bool skipFont = false);
    void cancel();
    bool isRunning() const { return running_ != nullptr; }
    // The previews' workers busy now, abandoned reads included (a test seam).
    static int busyWorkers();

signals:
    void loaded(std::shared_ptr<preview_readers::PreviewContent> content);
    // The read took longer than the budget and was abandoned.
    void budgetSpent();

private:
    struct Job;
    void finish(const std::shared_ptr<Job>& job, std::shared_ptr<preview_readers::PreviewContent> content);

    std::shared_ptr<Job> running_;
    QTimer* budget_ = nullptr;
};
