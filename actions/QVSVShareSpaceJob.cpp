/*
 * Runs the sharing of a list of candidates on a worker and gathers what became of them in a Run
 * that the worker and this object both hold. The worker measures free space, shares the candidates
 * in order, logs each outcome and measures again; the difference is the space that came back. Its
 * last act is to hand the runner a closure that calls end(), which stores the result and emits
 * finished. A worker let go after the grace is reported through end() too, from the runner's
 * callback.
 */
#include "actions/QVSVShareSpaceJob.h"

#include "actions/QVSVJobGate.h"
#include "actions/QVSVLogController.h"
#include "actions/QVSVMoveToTrash.h"
#include "platform/volumes.h"

#include <QSet>

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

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

// Fills the list in the order of volumes, so that two measurements can be compared index by index.
// On false the list may be partly filled.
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

// Only None counts as a success: AlreadyShared and Stopped are logged as errors with their reason
// too.
void writeToLogs(QVSVLogController& logs, const QVSVShareSpaceJob::ItemResult& item)
{
    if (item.refusal == Refusal::None)
        logs.writeSuccessActionFromPath(item.path, QString(), 1, false);
    else
        logs.retainError(share_space::reasonKey(item.refusal), item.path);
}

}  // namespace

struct QVSVShareSpaceJob::Run : actions::WorkerRun {
    Result result;
};

QVSVShareSpaceJob::QVSVShareSpaceJob(QObject* parent)
    : QObject(parent), runner_("A job sharing copies' space", kStopGrace, [this](bool) {
          Result result = run_->result;
          result.stopped = true;
          // The second measurement may not have been made, so no figure for the space back is
          // claimed.
          result.measured = false;
          end(result);
      })
{
}

QVSVShareSpaceJob::~QVSVShareSpaceJob() = default;

void QVSVShareSpaceJob::waitForJob()
{
    runner_.waitForJob();
}

void QVSVShareSpaceJob::stop()
{
    runner_.stop();
}

void QVSVShareSpaceJob::end(const Result& result)
{
    runner_.ended();
    // Stored before the signal, so that a slot calling lastResult() sees this job's result.
    lastResult_ = result;
    emit finished(result);
}

bool QVSVShareSpaceJob::start(QList<Candidate> candidates)
{
    if (runner_.isRunning())
        return false;
    const auto run = std::make_shared<Run>();
    const int total = int(candidates.size());
    // The logs as the Trash and the links write them: when the preferences ask for them.
    const bool writeLog = QVSVMoveSettings::fromPreferences().writeLog;
    // Set before the start, because the grace callback reads the result through run_.
    run_ = run;
    return runner_.start(run, [this, run, total, writeLog, candidates = std::move(candidates)] {
        Result& result = run->result;
        QVSVLogController logs(QVSVLogController::Share);
        if (writeLog) {
            const actions::JobGate::Away away;
            if (!logs.openLogFiles())
                qWarning("A job sharing copies' space could not open its logs");
        }
        const QStringList volumes = volumesOf(candidates);
        QList<quint64> before;
        // A failure here does not hold up the sharing; it only leaves spaceBack at 0 and measured
        // false.
        result.measured = freeBytesOf(volumes, &before);
        // One interval in the past, so that the first item is reported at once.
        auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
        for (const Candidate& candidate : candidates) {
            if (run->stopRequested.load()) {
                result.stopped = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kProgressInterval) {
                lastReport = now;
                // Counts the items done before this one: the first report of a job of 5 says 0 of
                // 5, with the first item's name.
                actions::JobRunner::post(run, [this, done = result.handled, total, name = candidate.item.name] {
                    emit progress(done, total, name);
                });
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
            // An item stopped midway is listed and handled but not shared: stopped within the
            // third of 5, handled is 3 and shared at most 2. A stop noticed between two items adds
            // no entry for the next.
            if (outcome.refusal == Refusal::Stopped) {
                result.stopped = true;
                break;
            }
        }
        QList<quint64> after;
        if (result.measured && freeBytesOf(volumes, &after)) {
            // Signed before subtracting, as other writes may have used space meanwhile: 100 before
            // and 70 after gives -30. The volumes' differences are added up.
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
        return [this, result] { end(result); };
    });
}
