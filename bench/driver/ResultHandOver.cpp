#include "bench/driver/ResultHandOver.h"

#include "engine/search/ResultRelease.h"
#include "platform/paths.h"

#include <algorithm>
#include <map>

std::vector<FoundGroup> takeOverResult(const QVariantMap& searchResultInfo)
{
    std::vector<FoundGroup> groups;
    std::map<unsigned, size_t> byGroup;
    takeOverAndReleaseResult(searchResultInfo, [&](const TreeToCheck& node) {
        const pl::NativePath& path = node.info.ref.nativePath;
        if (node.groupId == 0) {
            groups.push_back({0, {path}});
            return;
        }
        auto [it, added] = byGroup.emplace(node.groupId, groups.size());
        if (added)
            groups.push_back({node.groupId, {}});
        groups[it->second].paths.push_back(path);
    });
    return groups;
}

std::vector<FoundGroup> sortedGroups(std::vector<FoundGroup> groups)
{
    const auto before = [](const pl::NativePath& a, const pl::NativePath& b) {
        return pl::NativePath::compareAsText(a, b) < 0;
    };
    for (FoundGroup& group : groups)
        std::sort(group.paths.begin(), group.paths.end(), before);
    const pl::NativePath none;
    const auto first = [&](const FoundGroup& group) -> const pl::NativePath& {
        return group.paths.empty() ? none : group.paths.front();
    };
    std::sort(groups.begin(), groups.end(),
              [&](const FoundGroup& a, const FoundGroup& b) { return before(first(a), first(b)); });
    return groups;
}
