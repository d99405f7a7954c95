#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// A path too long for its cell loses folders from its middle, never its first folder, the item's own
// folder and name, nor a folder in which it differs from the other items it is shown with (the copies
// of its group): that folder is what tells the copies apart.
namespace path_elision {

using TextWidth = std::function<int(const QString&)>;

// The path as it fits in room (by width), with "…" for each run of folders left out; the path as it
// stands when it fits. When even the kept folders do not fit, the kept text is returned whole and the
// cell elides it in its middle.
QString elidedPath(const QString& path, const QStringList& others, int room, const TextWidth& width);

}  // namespace path_elision
