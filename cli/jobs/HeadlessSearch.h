#pragma once
#include "cli/search/ListedGroups.h"
#include "cli/search/SearchRun.h"
#include "results/QVSVFoundItem.h"

#include <QVariantMap>

#include <vector>

// The found items of a search as its result window takes them over: one found item per node, the members
// of a group sharing one counter.
namespace find_cli {

struct FoundGroup {
    int number = 0;  // the engine's group number; 0 for an item outside any group
    std::vector<QVSVFoundItemPtr> items;  // by their paths' text
};

struct FoundResult {
    SearchFlags flags;
    std::vector<FoundGroup> groups;  // by their first paths
};

// Takes over the result list of a "searchDidTerminate" (every node goes back to its engine).
void takeOverFound(const QVariantMap& info, std::vector<FoundGroup>* groups);
// The same groups as the listing prints them.
ListedGroups listedOf(const FoundResult& result);

}  // namespace find_cli
