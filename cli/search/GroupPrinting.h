#pragma once
#include "cli/search/ListedGroups.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

// The found groups as a script reads them.
namespace find_cli {

// One native path a line, a blank line between groups, the paths as the system's bytes.
QByteArray groupsAsText(const ListedGroups& result);
// One JSON document: the criteria the items match by, and each group's number, items (path, size,
// modification date) and bytes.
QByteArray groupsAsJson(const ListedGroups& result, const QVariantMap& criteria);
// The criteria of a dictionary in words ("same name", "same content", "kind"), in the dictionary's order.
QStringList criteriaInWords(const QVariantMap& criteria);

}  // namespace find_cli
