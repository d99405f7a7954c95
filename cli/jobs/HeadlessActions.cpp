/*
 * Turns a search result and a keep rule into a plan, then runs that plan through the move engine
 * without a user present. planActions() changes nothing on disk: it sorts each group's members
 * into those that stay and those that go, and writes the matching text lines. runActions()
 * translates plan and options into one engine request, waits for the job under a watchdog timer,
 * and turns the engine's result into done lines and problems. The plan's lists have to stay sorted
 * by group between the two steps, since masters are looked up in a forward walk.
 */
#include "cli/jobs/HeadlessActions.h"

#include "actions/QVSVFoundItemMoves.h"
#include "platform/paths.h"

#include <QDir>
#include <QTimer>

#include <algorithm>

namespace find_cli {
namespace {

// Whatever the window would ask, the answer leaves the item where it is.
class NonInteractiveQuestions final : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return false; }
    bool answerShared() override { return false; }  // never deleted for good
    SecurityAnswer answerSecurity(const QString&, int) override { return {false, true}; }
    bool answerLinkTarget(const QString&, int) override { return false; }
    // Remembered rather than shown: runActions() reports it when the engine's own result carries
    // no stop description.
    void showStopExecutionError(const QString& description) override { stopDescription = description; }
    // Nothing is lost by ignoring the report, as runActions() reads the failures from the engine's
    // last result.
    void showErrorReport(const QList<QVSVErrorReportLine>&) override {}
    QString stopDescription;
};

QByteArray bytesOf(const QVSVFoundItemPtr& item)
{
    return item->storedRef().nativePath.toByteArray();
}

}  // namespace

// Kinds without a wording of their own here fall through to errorEntryKind().
QString failureInWords(QVSVFailureKind kind)
{
    switch (kind) {
    case QVSVFailureKind::Locked: return QStringLiteral("locked");
    case QVSVFailureKind::NotFound: return QStringLiteral("no longer there");
    case QVSVFailureKind::Changed: return QStringLiteral("changed since the search");
    case QVSVFailureKind::NotSameAsKept: return QStringLiteral("its bytes are no longer those of a kept copy");
    case QVSVFailureKind::NotCompared: return QStringLiteral("no kept copy could be read to compare it with");
    case QVSVFailureKind::LastMember: return QStringLiteral("the last copy of its group");
    case QVSVFailureKind::NoPermission: return QStringLiteral("permission denied");
    case QVSVFailureKind::Busy: return QStringLiteral("in use");
    case QVSVFailureKind::DiskLocked: return QStringLiteral("its volume is read-only");
    case QVSVFailureKind::SameName: return QStringLiteral("an item of that name is in the way");
    case QVSVFailureKind::MasterChanged: return QStringLiteral("the kept copy changed since the search");
    case QVSVFailureKind::SameAsMaster: return QStringLiteral("a hard link of the kept copy");
    case QVSVFailureKind::OtherVolume: return QStringLiteral("on another volume than the kept copy: no hard link joins them");
    case QVSVFailureKind::NotCopied:
        return QStringLiteral("its kind, or something it carries, cannot be taken over there (a folder or a link is never "
                              "hard-linked)");
    default: return errorEntryKind(kind);
    }
}

// Goes group by group: builds the candidates, asks the rule, takes the first kept member as
// master, then files every member under "keep" or under the action. The result itself is left
// untouched, so a dry run can print the plan and stop.
ActionPlan planActions(const FoundResult& result, const KeepRule& rule, const FindOptions& options)
{
    ActionPlan plan;
    const QByteArray verb = options.action == Action::Move ? "move" : "trash";
    // A share, as a link, names the kept copy each copy is made one with.
    const bool withMaster = options.link != LinkKind::None || options.action == Action::Share;
    const QByteArray masterVerb = options.action == Action::Share ? "share" : "link";
    for (const FoundGroup& group : result.groups) {
        // Items outside a group have number 0, and a group of one has no copy to spare; neither
        // gets into the plan or its lines.
        if (group.number <= 0 || group.items.size() < 2)
            continue;
        std::vector<KeepCandidate> candidates;
        for (const QVSVFoundItemPtr& item : group.items) {
            // The 0 stands in for a size that is not known, so such a member does not win under
            // the "largest" rule against one with a known size.
            uint64_t size = 0;
            item->sizeIfKnown(&size);
            candidates.push_back({pl::decodeNativePath(bytesOf(item)), size, item->dateModified()});
        }
        // The flags run parallel to group.items, so an index into one is valid for the other.
        const std::vector<bool> kept = rule.kept(candidates);
        const auto firstKept = std::find(kept.begin(), kept.end(), true);
        if (firstKept == kept.end())
            continue;  // a rule that keeps none acts on none
        // With flags {false, true, true} the master is the member at index 1; the third member
        // stays too, but no link leads to it.
        const QVSVFoundItemPtr& master = group.items[size_t(firstKept - kept.begin())];
        const pl::FSRef masterRef = moveItemFromFoundItem(master).ref;
        QList<pl::EncodedPath> keptPaths;
        bool anyGoes = false;
        for (size_t i = 0; i < group.items.size(); ++i) {
            const QByteArray path = bytesOf(group.items[i]);
            // A hard link of the kept copy already is what --link=hard makes of a copy: it stays so.
            const bool linkedAlready = options.link == LinkKind::Hard && !kept[i] && masterRef.isValid()
                                       && moveItemFromFoundItem(group.items[i]).ref == masterRef;
            // A member already hard-linked to the master counts as kept although the rule did not
            // choose it: it gets a "keep" line and joins keptPaths. If all the others are such
            // links, anyGoes stays false and the group adds no work.
            if (kept[i] || linkedAlready) {
                keptPaths.append(pl::EncodedPath(pl::decodeNativePath(path), path));
                plan.lines += "keep\t" + path + '\n';
                continue;
            }
            anyGoes = true;
            plan.items.append(moveItemFromFoundItem(group.items[i]));
            if (withMaster)
                plan.lines += masterVerb + '\t' + path + '\t' + bytesOf(master) + '\n';
            else
                plan.lines += verb + '\t' + path + '\n';
        }
        // An empty line parts the groups in the printed plan.
        plan.lines += '\n';
        // A group from which nothing goes leaves its "keep" lines only; keptMembers and masters
        // hold just the groups with work to do.
        if (!anyGoes)
            continue;
        plan.keptMembers.insert(group.number, keptPaths);
        if (withMaster)
            plan.masters.append(moveItemFromFoundItem(master));
    }
    // The move engine looks each item's master up going forward through both lists: both by group.
    const auto byGroup = [](const QVSVMoveItem& a, const QVSVMoveItem& b) { return a.groupCount < b.groupCount; };
    std::stable_sort(plan.masters.begin(), plan.masters.end(), byGroup);
    // The groups arrive ordered by their first paths, so group 7 may come before group 3; sorting
    // puts 3 first. The sort is stable, which keeps the members of one group in path order.
    std::stable_sort(plan.items.begin(), plan.items.end(), byGroup);
    // Every group ends with an empty line, so the last one's is cut: "trash\tB\n\n" becomes
    // "trash\tB\n".
    if (plan.lines.endsWith("\n\n"))
        plan.lines.chop(1);
    return plan;
}

// Blocks until the engine's job has ended. Items that fail do not abort the report: each becomes a
// problem line, while those that went are listed in doneLines.
ActionOutcome runActions(const ActionPlan& plan, const FoundResult& result, const FindOptions& options,
                         const std::function<void(int done, int total)>& progress)
{
    ActionOutcome outcome;
    // Declared before the engine, which holds a pointer to it, so it is destroyed after the
    // engine.
    NonInteractiveQuestions questions;
    QVSVMoveToTrash engine;
    engine.setQuestions(&questions);
    // The user's preferences are the base; only the setting below is forced, whatever they say.
    QVSVMoveSettings settings = QVSVMoveSettings::fromPreferences();
    settings.securityTrash = 2;  // a group's last copy always stays
    engine.setSettings(settings);

    QVSVMoveRequest request;
    request.items = plan.items;
    // Trashing with or without symbolic links gives true; a move or a hard link gives false.
    request.isTrash = options.action != Action::Move && options.link != LinkKind::Hard;  // a hard link takes nothing away
    request.isSameSearch = result.flags.isSameSearch;
    request.excludeFolder = result.flags.excludeFolder;
    request.comparedContent = result.flags.comparedContent;
    // Hands over the paths that stay in each group that loses members, including the hard links
    // planActions() left alone.
    request.keptMembers = plan.keptMembers;
    if (options.link != LinkKind::None) {
        request.createAlias = true;
        request.masters = plan.masters;
        request.aliasType = options.link == LinkKind::Symbolic ? 0 : 1;
        request.hardLink = options.link == LinkKind::Hard;
    }
    if (options.action == Action::Move) {
        // A relative destination is resolved against the shell's current folder: "../dups" given
        // in /data/pics becomes /data/dups.
        request.destination = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(options.moveTo));
        request.renameOption = 1;       // a taken name becomes a free one
        request.preserveDirOption = 1;  // copies of one name keep their folders apart
    }

    // A job that does not move on for the bound is stopped: its worker waits on a volume.
    int lastDone = -1;
    int stillFor = 0;
    QTimer watch;
    // Only a changed item count resets the clock. Repeated reports with the same count still reach
    // the progress callback, but they do not hold off the timeout.
    QObject::connect(&engine, &QVSVMoveToTrash::progressChanged, &engine, [&](const QVSVMoveProgress& now) {
        if (now.done != lastDone) {
            lastDone = now.done;
            stillFor = 0;
        }
        if (progress)
            progress(now.done, now.total);
    });
    QObject::connect(&watch, &QTimer::timeout, &engine, [&] {
        // One tick comes each second: with a timeout of 30, the thirtieth tick in a row without a
        // finished item stops the job. The wasStopped() test keeps later ticks from stopping it
        // again while it winds down.
        if (++stillFor >= options.timeoutSeconds && !engine.wasStopped()) {
            outcome.stopped = true;
            engine.stopAction();
        }
    });
    // A QTimer ticks only while its thread processes events, so the watch relies on that happening
    // during waitForJob().
    if (options.timeoutSeconds > 0)
        watch.start(1000);
    if (!engine.moveWithDict(request)) {
        outcome.problems.append(QStringLiteral("the job could not start"));
        return outcome;
    }
    engine.waitForJob();
    watch.stop();

    const QVSVMoveResult& done = engine.lastResult();
    outcome.handled = done.handledCount;
    outcome.recordPath = done.recordPath;
    // Joins both sources: a stop by the watch above and one the engine reports itself.
    outcome.stopped = outcome.stopped || done.stopped;
    // Done lines come from the ids the engine reports as gone, not from the plan alone, so an item
    // left in place is never listed as done. Their order is the plan's.
    const QSet<quint64> gone(done.goneIds.cbegin(), done.goneIds.cend());
    // The hard link is tested first because its request has isTrash false and would otherwise read
    // "moved". A copy trashed and replaced by a symbolic link reads "trashed".
    const QByteArray verb = request.hardLink ? "linked" : request.isTrash ? "trashed" : "moved";
    for (const QVSVMoveItem& item : plan.items)
        if (gone.contains(item.id))
            outcome.doneLines += verb + '\t' + item.pathBytes + '\n';
    for (const auto& [kind, path] : done.failedPaths)
        outcome.problems.append(pl::displayPath(path) + QStringLiteral(": ") + failureInWords(kind));
    // At most one stop description is added; the engine's result goes before the one caught by the
    // questions object.
    if (!done.stopDescription.isEmpty())
        outcome.problems.append(done.stopDescription);
    else if (!questions.stopDescription.isEmpty())
        outcome.problems.append(questions.stopDescription);
    if (done.cancelled)
        outcome.problems.append(QStringLiteral("the logs could not be written: nothing was done"));
    if (done.sharedRefused)
        outcome.problems.append(QStringLiteral("items on a volume without a Trash were left in place"));
    return outcome;
}

}  // namespace find_cli
