#include "bench/driver/ResultHandOver.h"

#include "engine/search/ResultRelease.h"
#include "platform/paths.h"

#include <algorithm>

FoundGroups::FoundGroups(const QVariantMap& searchResultInfo)
{
    uint64_t ungrouped = uint64_t(1) << 32;  // above every group number
    takeOverAndReleaseResult(searchResultInfo, [&](const TreeToCheck& node) {
        items_.push_back({node.groupId ? uint64_t(node.groupId) : ungrouped++, node.info.ref.nativePath});
    });
    const auto before = [](const pl::NativePath& a, const pl::NativePath& b) {
        return pl::NativePath::compareAsText(a, b) < 0;
    };
    std::sort(items_.begin(), items_.end(), [&](const Item& a, const Item& b) {
        return a.group != b.group ? a.group < b.group : before(a.path, b.path);
    });
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i == 0 || items_[i].group != items_[i - 1].group)
            starts_.push_back(uint32_t(i));
    }
    std::sort(starts_.begin(), starts_.end(),
              [&](uint32_t a, uint32_t b) { return before(items_[a].path, items_[b].path); });
}

size_t FoundGroups::groupEnd(size_t group) const
{
    size_t end = starts_[group] + 1;
    while (end < items_.size() && items_[end].group == items_[starts_[group]].group)
        ++end;
    return end;
}
