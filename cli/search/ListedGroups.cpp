#include "cli/search/ListedGroups.h"

#include "engine/search/ResultRelease.h"
#include "platform/paths.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace find_cli {
namespace {

bool before(const QByteArray& a, const QByteArray& b)
{
    return pl::compareNativePaths(a, b) < 0;
}

}  // namespace

void takeOverListed(const QVariantMap& info, std::vector<ListedGroup>* groups)
{
    std::unordered_map<uint32_t, size_t> groupAt;
    const TakenOverResult taken = takeOverResult(info);
    visitResult(taken, [&](const TreeToCheck& node) {
        const SearchItemInfo& item = node.info;
        ListedItem listed{node.info.ref.nativePath.toByteArray(), item.isDirectory ? 0 : item.dataSize + item.resSize(),
                          item.dateMod, item.isDirectory != 0};
        if (node.groupId == 0) {
            groups->push_back({0, {std::move(listed)}});
            return;
        }
        const auto [at, added] = groupAt.try_emplace(node.groupId, groups->size());
        if (added)
            groups->push_back({int(node.groupId), {}});
        (*groups)[at->second].items.push_back(std::move(listed));
    });
    // Letting the nodes go takes longer than the rest of a listing: it runs beside the sorting and the
    // printing. The engine and its nodes are never torn down, so the process may end while it runs.
    std::thread([taken] { releaseResult(taken); }).detach();
}

void sortListed(std::vector<ListedGroup>* groups)
{
    for (ListedGroup& group : *groups)
        std::sort(group.items.begin(), group.items.end(),
                  [](const ListedItem& a, const ListedItem& b) { return before(a.path, b.path); });
    std::sort(groups->begin(), groups->end(), [](const ListedGroup& a, const ListedGroup& b) {
        return before(a.items.front().path, b.items.front().path);
    });
}

}  // namespace find_cli
