#include "bench/driver/ResultHandOver.h"

#include "engine/search/QVSVSearchController.h"

#include <algorithm>
#include <map>

std::vector<FoundGroup> takeOverResult(const QVariantMap& searchResultInfo)
{
    std::vector<FoundGroup> groups;
    QVSVSearchController* engine = QVSVSearchController::searchControllerOfResult(searchResultInfo);
    ArrayCStyle* cell = QVSVSearchController::takeResultList(searchResultInfo);
    std::map<unsigned, size_t> byGroup;
    while (cell) {
        TreeToCheck* node = cell->node;
        const QString path = node->info.ref.path;
        if (node->groupId == 0) {
            groups.push_back({0, {path}});
        } else {
            auto [it, added] = byGroup.emplace(node->groupId, groups.size());
            if (added)
                groups.push_back({node->groupId, {}});
            groups[it->second].paths.append(path);
        }
        if (node->groupCount && --*node->groupCount == 0)
            delete node->groupCount;
        node->groupCount = nullptr;
        if (engine)
            engine->releaseSingleNode(node);
        ArrayCStyle* next = cell->next;
        delete cell;
        cell = next;
    }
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
