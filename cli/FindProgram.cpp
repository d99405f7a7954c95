/*
 * Takes the command line through one search and at most one action on the copies it found, and
 * sums up the run in the exit status. The order is parse, check the folders, choose the keep rule,
 * search, save if asked, then either list the groups or plan and run the action. Each step that
 * fails says why and returns at once, so no later step works on a half-valid state. Results go to
 * stdout, while messages and the progress line go to stderr, so piped output holds results alone.
 */
#include "cli/FindProgram.h"

#include "cli/FindOptions.h"
#include "cli/FolderChecks.h"
#include "cli/GroupPrinting.h"
#include "cli/HeadlessActions.h"
#include "cli/HeadlessSearch.h"
#include "cli/KeepRules.h"
#include "cli/SavedResultExport.h"
#include "platform/paths.h"

#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace find_cli {
namespace {

void say(const QString& message)
{
    const QByteArray text = "sorvane-find: " + message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

void print(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// A line on the terminal that shows how far the work is, rewritten in place; nothing when stderr is no
// terminal (a pipe, a file, a script's log).
class ProgressLine {
public:
    // Both conditions are settled once here, so show() and clear() write nothing for a quiet run
    // or a redirected stderr.
    explicit ProgressLine(bool wanted) : shown_(wanted && ::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { clear(); }
    void show(const QString& text)
    {
        if (!shown_)
            return;
        // The carriage return goes back to the line's start and the escape sequence erases to its
        // end, so a shorter text leaves no remains of a longer one.
        const QByteArray line = "\r\033[K" + text.toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        dirty_ = true;
    }
    void clear()
    {
        // Erases only what show() has put there, so the destructor adds nothing after an explicit
        // clear().
        if (shown_ && dirty_)
            std::fputs("\r\033[K", stderr);
        dirty_ = false;
    }

private:
    bool shown_;
    bool dirty_ = false;
};

QString windowNameOf(const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders)
        names.append(pl::displayPath(folder));
    return names.join(QStringLiteral(", "));
}

}  // namespace

int runFind(const QStringList& arguments)
{
    const ParsedLine line = parseFindLine(arguments);
    // Without options the run ends here: text with exit status 0 was asked for and goes to stdout,
    // anything else is an error for stderr.
    if (!line.options) {
        if (line.exitCode == 0) {
            print(line.text.toUtf8());
        } else {
            say(line.text);
        }
        return line.exitCode;
    }
    const FindOptions& options = *line.options;

    QStringList toCheck = options.folders;
    if (options.action == Action::Move)
        toCheck.append(options.moveTo);
    // With --timeout 5 the folders get 5 seconds to answer; with 0 they get the default 30.
    const int folderBound = options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultFolderBoundSeconds;
    const FolderProblems problems = checkFolders(toCheck, folderBound);
    if (!problems.answered) {
        say(QStringLiteral("a folder given did not answer within %1 seconds (its volume does not answer); nothing "
                           "was searched").arg(folderBound));
        return kError;
    }
    if (!problems.messages.isEmpty()) {
        for (const QString& message : problems.messages)
            say(message);
        return kError;
    }
    // Made before the search, so that an unknown rule name fails at once and not after a long
    // wait. It stays null when no action is wanted, and that case returns before the rule is used.
    std::unique_ptr<KeepRule> rule;
    if (options.action != Action::None) {
        rule = keepRuleNamed(options.keepRule, options.keepOutside);
        if (!rule) {
            say(QStringLiteral("--keep: no such rule: %1").arg(options.keepRule));
            return kError;
        }
    }

    FoundResult result;
    {
        SearchCounts counts;
        ProgressLine progress(!options.quiet);
        QTimer tick;
        // Runs from the event loop inside runHeadlessSearch, every 200 ms, and reads the atomic
        // counts while the search may be updating them.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            progress.show(QStringLiteral("%1 items checked, %2 found").arg(counts.checked.load()).arg(counts.found.load()));
        });
        tick.start(200);
        const SearchEnd end = runHeadlessSearch(options.criteria, locationsOfFolders(options.folders),
                                                options.timeoutSeconds, &counts, &result);
        tick.stop();
        progress.clear();
        if (end == SearchEnd::TimedOut) {
            say(QStringLiteral("the search did not end within %1 seconds (--timeout): a volume does not answer, "
                               "or the search needs longer; nothing was changed").arg(options.timeoutSeconds));
            return kError;
        }
    }
    // One location left out fails the whole run, even if the others gave results: nothing is
    // saved, listed or acted on.
    if (!result.missing.isEmpty()) {
        for (const QString& path : result.missing)
            say(QStringLiteral("not searched: %1").arg(pl::displayPath(path)));
        return kError;
    }
    const bool found = !result.groups.empty();

    if (!options.savePath.isEmpty()) {
        const SaveOutcome saved = saveResult(result, options.savePath, windowNameOf(options.folders));
        // A result that was not written is an error only if something was found; with no groups
        // the run goes on to its normal end.
        if (!saved.written && found) {
            say(QStringLiteral("%1: not saved: %2").arg(pl::displayPath(options.savePath), saved.error));
            return kError;
        }
    }

    if (options.action == Action::None) {
        print(options.json ? groupsAsJson(result, options.criteria) : groupsAsText(result));
        return found ? kFound : kNoneFound;
    }
    if (!result.isSameSearch) {
        say(QStringLiteral("the criteria find no copies (no \"same\" criterion): there is nothing to keep and "
                           "nothing to act on"));
        return kError;
    }
    const ActionPlan plan = planActions(result, *rule, options);
    // An empty plan ends like a dry run. The status still tells whether groups were found, so
    // copies with nothing to act on give kFound.
    if (options.dryRun || plan.items.isEmpty()) {
        print(plan.lines);
        return found ? kFound : kNoneFound;
    }

    ActionOutcome outcome;
    {
        // The block ends the progress line's life, which clears it before the outcome is printed.
        ProgressLine progress(!options.quiet);
        outcome = runActions(plan, result, options, [&](int done, int total) {
            progress.show(QStringLiteral("%1 of %2 items").arg(done).arg(total));
        });
    }
    print(outcome.doneLines);
    // stdout is buffered, so without the flush the problems on stderr could appear ahead of the
    // lines for finished items.
    std::fflush(stdout);
    for (const QString& problem : outcome.problems)
        say(problem);
    if (outcome.stopped && options.timeoutSeconds > 0)
        say(QStringLiteral("the job was stopped: it did not move on for %1 seconds (--timeout)").arg(options.timeoutSeconds));
    if (!outcome.recordPath.isEmpty() && outcome.handled > 0)
        say(QStringLiteral("Sorvane's Restore window puts back what went to the Trash"));
    // A single problem or a stop gives kError, even when other items were handled: 9 of 10 done
    // still exits with 2.
    return outcome.problems.isEmpty() && !outcome.stopped ? kFound : kError;
}

}  // namespace find_cli
