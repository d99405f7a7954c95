#pragma once
#include "cli/search/FindOptions.h"
#include "engine/folders/FolderCopies.h"

#include <QByteArray>

// sorvane-find --folders: the folders that are copies, from a content search of the folders given.
namespace find_cli {

// One path a line, a blank line between groups.
QByteArray folderGroupsAsText(const folder_copies::Result& result);
// What the walk left uncompared, as lines for stderr; empty when nothing was.
QStringList leftOutNotes(const folder_copies::LeftOut& leftOut);

// Searches, groups and prints the copies; the exit status.
int runFolderListing(const FindOptions& options);

}  // namespace find_cli
