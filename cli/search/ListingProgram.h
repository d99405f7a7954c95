#pragma once
#include "cli/search/FindOptions.h"
#include "cli/search/SearchRun.h"

#include <functional>
#include <optional>

// The steps every sorvane-find run shares, and the run that only lists what it found.
namespace find_cli {

// How long a folder given may take to answer when no --timeout is given.
inline constexpr int kDefaultFolderBoundSeconds = 30;

// With the program's application object made: names it as the window's and reads its line, whose
// arguments are taken as the system's bytes (a folder named with bytes that are not UTF-8 is found too).
ParsedLine readProgramLine(int argc, char** argv);
// Ends the program with its output written. A search left running on a volume that does not answer is
// not waited for; the kernel takes back the memory and the threads.
[[noreturn]] void endProgram(int status);

// The parsed line's help, version or error said; nullopt when there is something to do.
std::optional<int> endOfParsedLine(const ParsedLine& line);
// The folders given (and --move-to's) looked at within the bound; nullopt when all can be used, else the
// status to end with, each problem said.
std::optional<int> problemsOfFolders(const FindOptions& options);
// The search, with its progress line; false (said) when it did not end within the bound or did not
// search a location.
bool searchFolders(const FindOptions& options, SearchFlags* flags,
                   const std::function<void(const QVariantMap& info)>& takeOver);
// Whether the line asks for what only the job program does (an action, a saved result).
bool needsJobs(const FindOptions& options);

// Searches and prints the groups (text or JSON); the exit status.
int runListing(const FindOptions& options);

}  // namespace find_cli
