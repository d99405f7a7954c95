/*
 * Carries out the "share" action: pairs each planned copy with its group's master, runs the
 * share-space job on the pairs and sorts the item results into shared, already shared and refused.
 * The job reports by signals, so a local event loop keeps runSharing() waiting while progress,
 * timer ticks and the end of the job come in. A timer counts the seconds without a newly finished
 * copy and stops a job that stands still.
 */
#include "cli/jobs/HeadlessSharing.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVShareSpaceJob.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <QEventLoop>
#include <QTimer>

namespace find_cli {
namespace {

// One index moves through the masters for all items, so both plan lists must be in ascending group
// order, as planActions() leaves them. An item for which no master is found gets no pair and is
// not counted in the summary.
QList<share_space::Candidate> candidatesOf(const ActionPlan& plan)
{
    QList<share_space::Candidate> candidates;
    int index = 0;
    for (const QVSVMoveItem& item : plan.items)
        if (const QVSVMoveItem* master = alias_links::masterForGroup(plan.masters, &index, item.groupCount))
            candidates.append({item, *master});
    return candidates;
}

QString sizeInWords(qint64 bytes)
{
    // A negative amount is raised to 0 first; cast to unsigned as it is, -1 would read as an
    // enormous size.
    return QVNumberUtilities::sharedControl().sizeToFormatString(quint64(std::max<qint64>(bytes, 0)), 4, true);
}

}  // namespace

SharingOutcome runSharing(const ActionPlan& plan, const FindOptions& options,
                          const std::function<void(int done, int total)>& progress)
{
    SharingOutcome outcome;
    const QList<share_space::Candidate> candidates = candidatesOf(plan);
    QVSVShareSpaceJob job;
    QEventLoop loop;
    int lastDone = -1;
    int stillFor = 0;
    QObject::connect(&job, &QVSVShareSpaceJob::progress, &loop, [&](int done, int total, const QString&) {
        if (done != lastDone) {
            lastDone = done;
            stillFor = 0;
        }
        if (progress)
            progress(done, total);
    });
    QObject::connect(&job, &QVSVShareSpaceJob::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // The stopped flag makes the watch call stop() once only; ticks that follow find it set.
        if (++stillFor >= options.timeoutSeconds && !outcome.stopped) {
            outcome.stopped = true;
            job.stop();
        }
    });
    if (options.timeoutSeconds > 0)
        watch.start(1000);
    // Returns before the loop is entered, because a job that did not start would give it no end to
    // wait for. The summary stays empty then.
    if (!job.start(candidates)) {
        outcome.problems.append(QStringLiteral("the job could not start"));
        return outcome;
    }
    // A stop by the watch does not leave the loop by itself: the wait goes on until the job
    // signals that it has finished, and only then is its result read.
    loop.exec();
    watch.stop();

    const QVSVShareSpaceJob::Result& result = job.lastResult();
    outcome.stopped = outcome.stopped || result.stopped;
    for (const QVSVShareSpaceJob::ItemResult& item : result.items) {
        const QByteArray path = pl::encodeNativePath(item.path);
        const QString said = pl::displayPath(item.path) + QStringLiteral(": ")
                             + pl::localizedString(share_space::reasonKey(item.refusal));
        // "Already shared" is kept apart from the other refusals, because the caller treats
        // problems as an error.
        if (item.refusal == share_space::Refusal::None)
            outcome.doneLines += "shared\t" + path + '\n';
        else if (item.refusal == share_space::Refusal::AlreadyShared)
            outcome.alreadyShared.append(said);
        else
            outcome.problems.append(said);
    }
    // Both kinds of success count: 3 newly shared and 2 shared before, out of 6 pairs, give "5 of
    // 6 copies".
    outcome.summary = QStringLiteral("%1 of %2 copies share their kept copy's space")
                          .arg(result.shared + int(outcome.alreadyShared.size()))
                          .arg(candidates.size());
    outcome.summary += result.measured ? QStringLiteral(": %1 came back").arg(sizeInWords(result.spaceBack))
                                       : QStringLiteral("; the space that came back could not be measured");
    return outcome;
}

}  // namespace find_cli
