#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// A path too long for its cell loses folders from its front first, never the item's own folder and name,
// and a folder in which it differs from the other items it is shown with (the copies of its group) only
// after every other: that folder is what tells the copies apart.
namespace path_elision {

using TextWidth = std::function<int(const QString&)>;

// The path as it fits in room (by width), with "…" for each run of folders left out; the path as it
// stands when it fits. When the item's folder and name alone do not fit, the folder is shortened at its
// end; when the name alone does not fit, the name is returned and the cell shortens it.
QString elidedPath(const QString& path, const QStringList& others, int room, const TextWidth& width);

}  // namespace path_elision
