/*
 * Carries a parsed command line through to an exit status: the folders are checked, then searched,
 * and the groups found are sorted and printed. A step that may end the run reports its own problem
 * on stderr and hands back a status or a flag, so the caller can stop there. Groups reach stdout
 * only once the search has ended; messages and the progress line stay on stderr.
 */
#include "cli/search/ListingProgram.h"

#include "engine/cache/ContentCache.h"

#include "cli/search/FolderChecks.h"
#include "cli/search/FolderListing.h"
#include "cli/search/GroupPrinting.h"
#include "cli/search/ListedGroups.h"
#include "cli/search/Terminal.h"
#include "engine/search/QVSVQuietSearchDelegate.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace find_cli {

ParsedLine readProgramLine(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("sorvane.org"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(pl::decodeNativePath(QByteArray(argv[i])));
    return parseFindLine(arguments);
}

void endProgram(int status)
{
    // _Exit runs no destructors or exit handlers and is not bound to flush the streams, so
    // buffered output to a pipe or file could be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::optional<int> endOfParsedLine(const ParsedLine& line)
{
    if (line.options)
        return std::nullopt;
    // Exit code 0 sends the text to stdout unchanged; any other code sends it to stderr with the
    // program's prefix.
    if (line.exitCode == 0)
        print(line.text.toUtf8());
    else
        say(line.text);
    return line.exitCode;
}

std::optional<int> problemsOfFolders(const FindOptions& options)
{
    QStringList toCheck = options.folders;
    // The target is looked at together with the searched folders, so an unusable one ends the run
    // before a search is spent on it.
    if (options.action == Action::Move)
        toCheck.append(options.moveTo);
    // A --timeout of 5 bounds this check at 5 seconds; 0 leaves the search itself unbounded, but
    // the check still ends after 30.
    const int bound = options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultFolderBoundSeconds;
    const FolderProblems problems = checkFolders(toCheck, bound);
    if (!problems.answered) {
        say(QStringLiteral("a folder given did not answer within %1 seconds (its volume does not answer); nothing "
                           "was searched").arg(bound));
        return kError;
    }
    for (const QString& message : problems.messages)
        say(message);
    return problems.messages.isEmpty() ? std::nullopt : std::optional<int>(kError);
}

bool searchFolders(const FindOptions& options, SearchFlags* flags,
                   const std::function<void(const QVariantMap& info)>& takeOver)
{
    content_cache::Settings cache;
    cache.enabled = !options.noCache;
    content_cache::configure(cache);
    content_cache::setTroubleReporter([](const QString& message) { say(message); });
    // Left to the end of the process with a search that does not end in time.
    auto* counts = new QVSVQuietSearchDelegate;
    SearchEnd end;
    {
        // The block ends before anything is said below, so the destructor has cleared the progress
        // line by then. The timer is declared after the line and so goes first, which keeps its
        // lambda from using a destroyed one.
        ProgressLine progress(!options.quiet);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            progress.show(QStringLiteral("%1 items checked, %2 found").arg(counts->checked.load()).arg(counts->found.load()));
        });
        // The ticks arrive only while runSearch() runs its event loop on this thread.
        tick.start(200);
        end = runSearch(options.criteria, locationsOfFolders(options.folders), options.timeoutSeconds, counts, flags,
                        takeOver);
    }
    if (end == SearchEnd::TimedOut) {
        say(QStringLiteral("the search did not end within %1 seconds (--timeout): a volume does not answer, or the "
                           "search needs longer; nothing was changed").arg(options.timeoutSeconds));
        return false;
    }
    for (const QString& path : flags->missing)
        say(QStringLiteral("not searched: %1").arg(pl::displayPath(path)));
    if (flags->picturesLeftOut > 0)
        say(QStringLiteral("%1 picture(s) left out: damaged, too large or too slow to decode").arg(flags->picturesLeftOut));
    // One location not searched makes the whole run an error, while pictures left out are only
    // mentioned.
    return flags->missing.isEmpty();
}

bool needsJobs(const FindOptions& options)
{
    return options.action != Action::None || !options.savePath.isEmpty();
}

int runListing(const FindOptions& options)
{
    if (options.folderCopies)
        return runFolderListing(options);
    if (const std::optional<int> status = problemsOfFolders(options))
        return *status;
    ListedGroups listed;
    // The result is taken over inside this call, before it returns, so the lambda may hold listed
    // by reference.
    if (!searchFolders(options, &listed.flags,
                       [&](const QVariantMap& info) { takeOverListed(info, &listed.groups); }))
        return kError;
    // Sorting reads the first item of each group, which is there because takeOverListed() adds an
    // item to every group it makes.
    sortListed(&listed.groups);
    print(options.json ? groupsAsJson(listed, options.criteria) : groupsAsText(listed));
    return listed.groups.empty() ? kNoneFound : kFound;
}

}  // namespace find_cli
