#pragma once
#include "actions/QVSVMoveToTrash.h"
#include "cli/search/FindOptions.h"
#include "cli/jobs/HeadlessSearch.h"
#include "cli/jobs/KeepRules.h"

#include <QByteArray>
#include <QStringList>

// Trashing, moving or linking the copies of a search from a shell, through the move engine of the result
// window: the items a keep rule leaves, each checked against what the search saw, the Trash records the
// Restore window reads, the logs. No question is asked: whatever the window would ask leaves the item
// where it is.
namespace find_cli {

struct ActionPlan {
    QVSVMoveItems items;    // what goes, by ascending group
    QVSVMoveItems masters;  // the copy each group's links lead to (or it shares), by ascending group
    QHash<int, QList<pl::EncodedPath>> keptMembers;  // what stays of each group that has items going
    QByteArray lines;       // "keep\tPATH" and "trash\tPATH" / "move\tPATH" / "link\tPATH\tMASTER" /
                            // "share\tPATH\tMASTER" lines
};

ActionPlan planActions(const FoundResult& result, const KeepRule& rule, const FindOptions& options);

struct ActionOutcome {
    int handled = 0;
    QByteArray doneLines;       // "trashed\tPATH" / "moved\tPATH" for each item that went
    QStringList problems;       // "PATH: why" for each item left in place, and a stop's cause
    bool stopped = false;       // the job ended before its last item (a volume that did not answer)
    QString recordPath;         // the Trash record the Restore window puts the items back from
};

// Runs the plan's job and waits for its end; a job that makes no progress for timeoutSeconds (0: no
// bound) is stopped after its current item. progress, when set, sees "done of total" as the job goes.
ActionOutcome runActions(const ActionPlan& plan, const FoundResult& result, const FindOptions& options,
                         const std::function<void(int done, int total)>& progress = {});

// What a failure kind means, in words.
QString failureInWords(QVSVFailureKind kind);

}  // namespace find_cli
