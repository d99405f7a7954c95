#pragma once
#include "cli/search/FindOptions.h"

// What sorvane-find hands to its job program: a search whose result is acted on (trashed, moved, linked)
// or saved. The exit status: 0 found (and every item of the job done), 1 none found, 2 an error.
namespace find_cli {

int runJobs(const FindOptions& options);

}  // namespace find_cli
