/*
 * Turns the raw result of a finished search into sorted groups of found items, and those groups
 * into the form the listing prints. takeOverFound() walks the result twice, first to count each
 * group's members and then to make the items, and releases it only after the second walk. Sorting
 * by path afterwards makes the order independent of the order in which the engine delivered the
 * nodes.
 */
#include "cli/jobs/HeadlessSearch.h"

#include "engine/search/ResultRelease.h"
#include "platform/paths.h"

#include <algorithm>
#include <unordered_map>

namespace find_cli {
namespace {

QByteArray pathOf(const QVSVFoundItemPtr& item)
{
    return item->storedRef().nativePath.toByteArray();
}

}  // namespace

void takeOverFound(const QVariantMap& info, std::vector<FoundGroup>* groups)
{
    // The members are counted first: each item is made with its group's counter at its full count.
    const TakenOverResult taken = takeOverResult(info);
    std::unordered_map<uint32_t, std::shared_ptr<QVSVGroupCounter>> counters;
    visitResult(taken, [&](const TreeToCheck& node) {
        if (node.groupId == 0)
            return;
        std::shared_ptr<QVSVGroupCounter>& counter = counters[node.groupId];
        if (!counter)
            counter = std::make_shared<QVSVGroupCounter>();
        ++counter->members;
    });
    std::unordered_map<uint32_t, size_t> groupAt;
    QVSVFoundItemId nextId = 0;
    visitResult(taken, [&](const TreeToCheck& node) {
        // An item outside any group becomes an entry of its own with number 0 and no counter.
        if (node.groupId == 0) {
            groups->push_back({0, {QVSVFoundItem::itemWithTreeNode(node, nullptr, ++nextId, false)}});
            return;
        }
        // Remembers a group's index, not its address, because push_back may move the vector's
        // contents. With group ids 5, 0, 5 in an empty list, group 5 gets index 0, the lone item
        // index 1, and the third node joins index 0.
        const auto [at, added] = groupAt.try_emplace(node.groupId, groups->size());
        if (added)
            groups->push_back({int(node.groupId), {}});
        (*groups)[at->second].items.push_back(
            QVSVFoundItem::itemWithTreeNode(node, counters.at(node.groupId), ++nextId, false));
    });
    // Must follow both walks, which read the nodes being given back here.
    releaseResult(taken);
    const auto before = [](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) {
        return pl::compareNativePaths(pathOf(a), pathOf(b)) < 0;
    };
    // Members are sorted before the groups, since a group's place depends on its first member. No
    // group is empty, so front() is valid.
    for (FoundGroup& group : *groups)
        std::sort(group.items.begin(), group.items.end(), before);
    std::sort(groups->begin(), groups->end(),
              [&](const FoundGroup& a, const FoundGroup& b) { return before(a.items.front(), b.items.front()); });
}

ListedGroups listedOf(const FoundResult& result)
{
    ListedGroups listed;
    listed.flags = result.flags;
    for (const FoundGroup& group : result.groups) {
        ListedGroup& out = listed.groups.emplace_back();
        out.number = group.number;
        for (const QVSVFoundItemPtr& item : group.items) {
            uint64_t size = 0;
            item->sizeIfKnown(&size);
            // Folders are listed with size 0, even where a size is known.
            out.items.push_back({pathOf(item), item->isDirectory() ? 0 : size, item->dateModified(), item->isDirectory()});
        }
    }
    return listed;
}

}  // namespace find_cli
