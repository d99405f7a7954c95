#pragma once
#include <QSet>
#include <QString>

#include <sys/stat.h>

// The kept copies that links replacing their duplicates lead to, with those links: a small list in the
// state folder ($XDG_STATE_HOME/Sorvane/link-targets.plist), so that a later Trash or move of a kept copy
// can say how many links it would leave pointing nowhere. Safe to use from any thread.
namespace link_targets {

QString listPath();
// A link at linkPath now leads to the kept copy at masterPath (device and inode as it is).
void remember(const QString& masterPath, dev_t device, ino_t inode, const QString& linkPath);
// The paths of every remembered kept copy.
QSet<QString> masterPaths();
// How many remembered links still lead to the item at path (st: its own lstat).
int linksLeadingTo(const QString& path, const struct stat& st);
// The kept copy at path is no longer one (it went): its entry goes.
void forget(const QString& path);

}  // namespace link_targets
