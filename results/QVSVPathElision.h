#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// A path too long for its cell loses folders from its front first, never the item's own folder and name,
// and a folder in which it differs from the other items it is shown with (the copies of its group) only
// after every other: that folder is what tells the copies apart.
namespace path_elision {

using TextWidth = std::function<int(const QString&)>;

// What the last part of a path is: an item's name (a Path cell, whose row shows the name in its own column)
// or the folder that holds the item (a Parent cell).
enum class LastPart { ItemName, Folder };

// The path as it fits in room (by width), with "…" for each run of folders left out; the path as it
// stands when it fits. When the item's folder and name alone do not fit: an item's name is shortened in
// its middle, then left out, and the folder that holds it is kept whole while it fits at all (it says
// where the item is), then shortened at its end; a last part that is that folder stays whole while the
// folder before it is shortened at its end, and alone when nothing else fits, for the cell to shorten.
QString elidedPath(const QString& path, const QStringList& others, int room, const TextWidth& width,
                   LastPart last = LastPart::Folder);

}  // namespace path_elision
