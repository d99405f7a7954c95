#pragma once
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

namespace testing_support {

// The paths of found items as groups: each group's paths sorted, groups sorted by their first path, and
// every item outside a group (groupId 0) a group of its own. Item needs `path` and `groupId`.
template <class Item>
std::vector<QStringList> groupsOfFoundItems(const std::vector<Item>& items)
{
    std::map<unsigned, QStringList> byId;
    std::vector<QStringList> result;
    for (const Item& item : items) {
        if (item.groupId == 0)
            result.push_back({item.path});
        else
            byId[item.groupId].append(item.path);
    }
    for (auto& [id, paths] : byId)
        result.push_back(paths);
    for (QStringList& group : result)
        group.sort();
    std::sort(result.begin(), result.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    return result;
}

}  // namespace testing_support
