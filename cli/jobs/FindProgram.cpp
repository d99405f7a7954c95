/*
 * Runs one find job from start to exit status: search, optional save, then either a listing or an
 * action on the copies a keep rule leaves. The folders and the keep rule's name are checked before
 * the search, so a mistyped option costs no search time. The FoundResult goes to planActions(),
 * and the plan is printed for a dry run or carried out by runSharing() or runActions(). Result
 * lines go through print(), and problems and remarks through say().
 */
#include "cli/jobs/FindProgram.h"

#include "actions/QVSVMoveToTrash.h"
#include "cli/jobs/HeadlessActions.h"
#include "cli/jobs/HeadlessSearch.h"
#include "cli/jobs/HeadlessSharing.h"
#include "cli/jobs/KeepRules.h"
#include "cli/jobs/SavedResultExport.h"
#include "cli/search/GroupPrinting.h"
#include "cli/search/ListingProgram.h"
#include "cli/search/Terminal.h"
#include "platform/paths.h"

namespace find_cli {
namespace {

QString windowNameOf(const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders)
        names.append(pl::displayPath(folder));
    return names.join(QStringLiteral(", "));
}

// Copies that shared their space before are told to the user but leave the status at kFound; a
// problem or a stopped job makes it kError.
int shareSpace(const ActionPlan& plan, const FindOptions& options)
{
    SharingOutcome outcome;
    {
        // The inner block ends the progress line's life before the first result line is printed.
        ProgressLine progress(!options.quiet);
        outcome = runSharing(plan, options, [&](int done, int total) {
            progress.show(QStringLiteral("%1 of %2 copies").arg(done).arg(total));
        });
    }
    print(outcome.doneLines);
    for (const QString& shared : outcome.alreadyShared)
        say(shared);
    for (const QString& problem : outcome.problems)
        say(problem);
    // With a timeout of 0 no watch runs, so a stop is not blamed on --timeout then.
    if (outcome.stopped && options.timeoutSeconds > 0)
        say(QStringLiteral("the job was stopped: it did not move on for %1 seconds (--timeout)").arg(options.timeoutSeconds));
    say(outcome.summary);
    return outcome.problems.isEmpty() && !outcome.stopped ? kFound : kError;
}

}  // namespace

int runJobs(const FindOptions& options)
{
    if (const std::optional<int> status = problemsOfFolders(options))
        return *status;
    // Stays null when no action is asked for; the listing branch below returns in that case,
    // before the rule is dereferenced.
    std::unique_ptr<KeepRule> rule;
    if (options.action != Action::None) {
        rule = keepRuleNamed(options.keepRule, options.keepOutside);
        if (!rule) {
            say(QStringLiteral("--keep: no such rule: %1").arg(options.keepRule));
            return kError;
        }
    }
    // What a job cut short left goes before the search, which would find it.
    if (options.action != Action::None)
        QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    FoundResult result;
    // searchFolders() fills the flags, the callback the groups.
    if (!searchFolders(options, &result.flags, [&](const QVariantMap& info) { takeOverFound(info, &result.groups); }))
        return kError;
    const bool found = !result.groups.empty();

    // Saving comes before any action: the saved result describes the items while they are still in
    // place, and a failed save ends the run with nothing moved.
    if (!options.savePath.isEmpty() && found) {
        const SaveOutcome saved = saveResult(result, options.savePath, windowNameOf(options.folders));
        if (!saved.written) {
            say(QStringLiteral("%1: not saved: %2").arg(pl::displayPath(options.savePath), saved.error));
            return kError;
        }
    }
    if (options.action == Action::None) {
        print(options.json ? groupsAsJson(listedOf(result), options.criteria) : groupsAsText(listedOf(result)));
        return found ? kFound : kNoneFound;
    }
    // This test follows the save and the listing, so a search without a "same" criterion can still
    // be saved or listed; only acting on it is refused.
    if (!result.flags.isSameSearch) {
        say(QStringLiteral("the criteria find no copies (no \"same\" criterion): there is nothing to keep and "
                           "nothing to act on"));
        return kError;
    }
    // Only the lowest bit counts here: a comparedContent of 2 gives 2 & 1 = 0 and is refused, 3
    // gives 1 and passes.
    if (options.link == LinkKind::Hard && (result.flags.comparedContent & 1) == 0) {
        say(QStringLiteral("--link=hard: the criteria compare no content, and a copy replaced by a hard link is "
                           "not kept anywhere: give --content or criteria that compare it"));
        return kError;
    }
    const ActionPlan plan = planActions(result, *rule, options);
    // A plan without items still prints its "keep" lines, for example when the rule keeps every
    // member.
    if (options.dryRun || plan.items.isEmpty()) {
        print(plan.lines);
        return found ? kFound : kNoneFound;
    }

    if (options.action == Action::Share)
        return shareSpace(plan, options);

    ActionOutcome outcome;
    {
        ProgressLine progress(!options.quiet);
        outcome = runActions(plan, result, options, [&](int done, int total) {
            progress.show(QStringLiteral("%1 of %2 items").arg(done).arg(total));
        });
    }
    print(outcome.doneLines);
    for (const QString& problem : outcome.problems)
        say(problem);
    if (outcome.stopped && options.timeoutSeconds > 0)
        say(QStringLiteral("the job was stopped: it did not move on for %1 seconds (--timeout)").arg(options.timeoutSeconds));
    // Shown only when the job left a record and handled at least one item; otherwise there is
    // nothing to put back.
    if (!outcome.recordPath.isEmpty() && outcome.handled > 0)
        say(QStringLiteral("Sorvane's Restore window puts back what went to the Trash"));
    return outcome.problems.isEmpty() && !outcome.stopped ? kFound : kError;
}

}  // namespace find_cli
