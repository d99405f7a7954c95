#pragma once
#include "cli/jobs/HeadlessActions.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

// Making the copies a keep rule leaves share the disk space of their group's kept copy, from a shell,
// through the result window's job: each copy checked against what the search saw, the logs written.
namespace find_cli {

struct SharingOutcome {
    QByteArray doneLines;   // "shared\tPATH" for each copy that now shares its kept copy's space
    QStringList problems;   // "PATH: why" for each copy left as it was, and a stop's cause
    // "PATH: why" for each copy that shared its kept copy's space already: said, and no error (an earlier
    // run cut short, or another tool, did the job for it).
    QStringList alreadyShared;
    QString summary;        // how many were shared and the space that came back
    bool stopped = false;
};

// Runs the sharing of the plan's items with their masters and waits for its end; a job that makes no
// progress for options.timeoutSeconds (0: no bound) is stopped.
SharingOutcome runSharing(const ActionPlan& plan, const FindOptions& options,
                          const std::function<void(int done, int total)>& progress = {});

}  // namespace find_cli
