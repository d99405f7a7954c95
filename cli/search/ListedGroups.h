#pragma once
#include "cli/search/SearchRun.h"

#include <QByteArray>
#include <QVariantMap>

#include <vector>

// The groups of a search as sorvane-find lists them: each group's items by their paths' text, the groups
// by their first paths; an item outside any group is a group of its own.
namespace find_cli {

struct ListedItem {
    QByteArray path;        // native bytes
    quint64 size = 0;       // data and resource fork; 0 for a folder
    quint32 modified = 0;   // Mac time; 0 when not known
    bool isFolder = false;
};

struct ListedGroup {
    int number = 0;  // the engine's group number; 0 for an item outside any group
    std::vector<ListedItem> items;
};

struct ListedGroups {
    SearchFlags flags;
    std::vector<ListedGroup> groups;
};

// Takes over the result list of a "searchDidTerminate" into groups; its nodes go back to their engine on
// a thread of their own.
void takeOverListed(const QVariantMap& info, std::vector<ListedGroup>* groups);
// Sorts items and groups into the listed order.
void sortListed(std::vector<ListedGroup>* groups);

}  // namespace find_cli
