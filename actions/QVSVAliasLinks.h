#pragma once
#include "actions/QVSVMoveItem.h"
#include "platform/paths.h"

#include <QString>

// Aliases left in place of replaced duplicates: symbolic links to the kept copy of their group, either
// absolute (alias type 0) or relative to the link's folder (any other type). Only a link whose text is
// the one recorded when it was made counts as ours; nothing else is ever removed in its name.
namespace alias_links {

// The text of a link standing at linkPath that leads to masterPath. A relative text is taken between
// the real folders of both, so that a folder reached through a link does not mislead it. Empty when
// the folders cannot be resolved.
QString linkTextFor(const QString& linkPath, const QString& masterPath, int aliasType);
// Makes the link; never replaces what stands at linkPath. Answers 0 or an errno.
int makeLink(const QString& linkPath, const QString& text);
int makeLink(const pl::EncodedPath& linkPath, const QString& text);
// True when a symbolic link stands at path and its text is the given one.
bool isOurLink(const QString& path, const QString& text);
bool isOurLink(const pl::EncodedPath& path, const QString& text);
// Removes the link at path only when it is ours. Answers 0 (removed), ENOENT (nothing there) or EEXIST
// (something else stands there and stays).
int removeOurLink(const QString& path, const QString& text);
int removeOurLink(const pl::EncodedPath& path, const QString& text);

// From *index onwards, the first master of the group; the index stays on it, so that the next item of
// the same group finds it at once and the search never goes back. nullptr without one.
const QVSVMoveItem* masterForGroup(const QVSVMoveItems& masters, int* index, int group);

}  // namespace alias_links
