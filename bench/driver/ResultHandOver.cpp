#include "bench/driver/ResultHandOver.h"

#include "engine/search/ResultRelease.h"

#include <algorithm>
#include <map>

std::vector<FoundGroup> takeOverResult(const QVariantMap& searchResultInfo)
{
    std::vector<FoundGroup> groups;
    std::map<unsigned, size_t> byGroup;
    takeOverAndReleaseResult(searchResultInfo, [&](const TreeToCheck& node) {
        const QString path = node.info.ref.path();
        if (node.groupId == 0) {
            groups.push_back({0, {path}});
            return;
        }
        auto [it, added] = byGroup.emplace(node.groupId, groups.size());
        if (added)
            groups.push_back({node.groupId, {}});
        groups[it->second].paths.append(path);
    });
    return groups;
}

std::vector<FoundGroup> sortedGroups(std::vector<FoundGroup> groups)
{
    for (FoundGroup& group : groups)
        group.paths.sort();
    std::sort(groups.begin(), groups.end(),
              [](const FoundGroup& a, const FoundGroup& b) { return a.paths.value(0) < b.paths.value(0); });
    return groups;
}
