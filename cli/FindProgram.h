#pragma once
#include <QStringList>

// sorvane-find from its arguments to its exit status: 0 duplicates found (or the job done), 1 none found,
// 2 an error (said on stderr; nothing was changed unless said).
namespace find_cli {

inline constexpr int kFound = 0;
inline constexpr int kNoneFound = 1;
inline constexpr int kError = 2;
// How long a folder given may take to answer when no --timeout is given.
inline constexpr int kDefaultFolderBoundSeconds = 30;

int runFind(const QStringList& arguments);

}  // namespace find_cli
