#pragma once
#include <QString>
#include <QStringList>

// Paths as the location rules of smart baskets split and compare them.
namespace sbpaths {

// The components of a path: "/" first for an absolute path, then every name between slashes (empty
// names from doubled or trailing slashes are dropped).
QStringList pathComponents(const QString& path);

// True when path lies under folder at any depth: it begins with the folder's path followed by "/".
// A path equal to the folder's does not lie under it.
bool liesUnder(const QString& path, const QString& folder);

}  // namespace sbpaths
