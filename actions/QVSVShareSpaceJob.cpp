#include "actions/QVSVShareSpaceJob.h"

#include "actions/QVSVJobGate.h"
#include "actions/QVSVLogController.h"
#include "actions/QVSVMoveToTrash.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::chrono::milliseconds kTakeOverBound{300};

using share_space::Candidate;
using share_space::Refusal;

// The mount points the job's kept copies lie on: the volumes whose free space is measured.
QStringList volumesOf(const QList<Candidate>& candidates)
{
    const pl::MountTable mounts = pl::currentMountTable();
    QStringList points;
    for (const Candidate& candidate : candidates) {
        const QString point = mounts.mountPointForNativePath(candidate.kept.path);
        if (!point.isEmpty() && !points.contains(point))
            points.append(point);
    }
    return points;
}

bool freeBytesOf(const QStringList& volumes, QList<quint64>* free)
{
    free->clear();
    for (const QString& volume : volumes) {
        quint64 bytes = 0;
        if (!share_space::committedFreeBytes(volume, &bytes))
            return false;
        free->append(bytes);
    }
    return true;
}

void writeToLogs(QVSVLogController& logs, const QVSVShareSpaceJob::ItemResult& item)
{
    if (item.refusal == Refusal::None)
        logs.writeSuccessActionFromPath(item.path, QString(), 1, false);
    else
        logs.retainError(share_space::reasonKey(item.refusal), item.path);
}

}  // namespace

struct QVSVShareSpaceJob::Run {
    actions::JobGate gate;
    Result result;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> workerEnded{false};
    int total = 0;
    QVSVShareSpaceJob* owner = nullptr;  // null once the job was let go or is gone
};

QVSVShareSpaceJob::QVSVShareSpaceJob(QObject* parent) : QObject(parent)
{
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(kStopGrace);
    connect(&graceTimer_, &QTimer::timeout, this, &QVSVShareSpaceJob::letGoOfStuckWorker);
}

QVSVShareSpaceJob::~QVSVShareSpaceJob()
{
    if (run_) {
        run_->stopRequested = true;
        QElapsedTimer waited;
        waited.start();
        while (!run_->workerEnded.load() && waited.elapsed() < kStopGrace.count())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!run_->workerEnded.load() && !run_->gate.takeOver(kTakeOverBound))
            run_->gate.abandon();
        run_->owner = nullptr;
    }
    if (!worker_.joinable())
        return;
    if (run_ && !run_->workerEnded.load())
        worker_.detach();
    else
        worker_.join();
}

void QVSVShareSpaceJob::waitForJob()
{
    if (worker_.joinable())
        worker_.join();
}

void QVSVShareSpaceJob::stop()
{
    if (!running_ || !run_)
        return;
    run_->stopRequested = true;
    if (!graceTimer_.isActive())
        graceTimer_.start();
}

void QVSVShareSpaceJob::letGoOfStuckWorker()
{
    if (!running_ || !run_ || run_->workerEnded.load())
        return;
    if (!run_->gate.takeOver(kTakeOverBound)) {
        graceTimer_.start();  // it holds its state: tried again
        return;
    }
    if (run_->workerEnded.load())
        return;
    qWarning("A job sharing copies' space did not end after Stop (a volume does not answer): it is left to the end of the process");
    Result result = run_->result;
    result.stopped = true;
    result.measured = false;
    run_->owner = nullptr;
    if (worker_.joinable())
        worker_.detach();
    end(result);
}

void QVSVShareSpaceJob::end(const Result& result)
{
    graceTimer_.stop();
    running_ = false;
    lastResult_ = result;
    emit finished(result);
}

bool QVSVShareSpaceJob::start(QList<Candidate> candidates)
{
    if (running_.load())
        return false;
    waitForJob();
    running_ = true;
    run_ = std::make_shared<Run>();
    run_->total = int(candidates.size());
    run_->owner = this;
    QObject* const reports = QCoreApplication::instance();
    // The logs as the Trash and the links write them: when the preferences ask for them.
    const bool writeLog = QVSVMoveSettings::fromPreferences().writeLog;
    worker_ = std::thread([run = run_, reports, writeLog, candidates = std::move(candidates)] {
        run->gate.enter();
        Result& result = run->result;
        QVSVLogController logs(QVSVLogController::Share);
        if (writeLog) {
            const actions::JobGate::Away away;
            if (!logs.openLogFiles())
                qWarning("A job sharing copies' space could not open its logs");
        }
        const QStringList volumes = volumesOf(candidates);
        QList<quint64> before;
        result.measured = freeBytesOf(volumes, &before);
        auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
        for (const Candidate& candidate : candidates) {
            if (run->stopRequested.load()) {
                result.stopped = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kProgressInterval && reports) {
                lastReport = now;
                QMetaObject::invokeMethod(reports, [run, done = result.handled, name = candidate.item.name] {
                    if (run->owner)
                        emit run->owner->progress(done, run->total, name);
                }, Qt::QueuedConnection);
            }
            const share_space::Outcome outcome = share_space::shareOne(candidate, run->stopRequested);
            const ItemResult item{candidate.item.id, candidate.item.path, outcome.refusal, outcome.error};
            result.items.append(item);
            ++result.handled;
            if (outcome.refusal == Refusal::None)
                ++result.shared;
            {
                const actions::JobGate::Away away;
                writeToLogs(logs, item);
            }
            if (outcome.refusal == Refusal::Stopped) {
                result.stopped = true;
                break;
            }
        }
        QList<quint64> after;
        if (result.measured && freeBytesOf(volumes, &after)) {
            for (qsizetype i = 0; i < after.size(); ++i)
                result.spaceBack += qint64(after.at(i)) - qint64(before.at(i));
        } else {
            result.measured = false;
        }
        {
            const actions::JobGate::Away away;
            logs.writeEndSession(false);
            logs.closeLogsFiles();
        }
        if (reports)
            QMetaObject::invokeMethod(reports, [run, result] {
                if (run->owner)
                    run->owner->end(result);
            }, Qt::QueuedConnection);
        run->workerEnded = true;
        run->gate.leave();
    });
    return true;
}
