#include "bench/driver/ResultHandOver.h"

#include "engine/search/ResultRelease.h"

#include <algorithm>
#include <thread>

namespace {

// The order of the first difference of two byte strings when it is decided there: both bytes ASCII
// (bytes equal up to an ASCII byte decode alike before it). 0 when it is not decided there (no
// difference within the shorter one, or a byte that is not ASCII).
int asciiOrderAtFirstDifference(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const auto at = std::mismatch(a.begin(), a.begin() + common, b.begin());
    if (at.first == a.begin() + common)
        return 0;
    const uchar one = uchar(*at.first);
    const uchar two = uchar(*at.second);
    if (one >= 0x80 || two >= 0x80)
        return 0;
    return one < two ? -1 : 1;
}

// NativePath::compareAsText's order, read first from the shared folder records: the entries of one
// folder differ first in their names; entries of two folders that differ before either ends differ
// there. Every other case is compareAsText's.
bool before(const pl::NativePath& a, const pl::NativePath& b)
{
    if (a.sharesFolder() && b.sharesFolder()) {
        const QByteArrayView folderA = a.folderPart();
        const QByteArrayView folderB = b.folderPart();
        if (folderA.data() == folderB.data() && folderA.size() == folderB.size()) {
            const QByteArrayView nameA = a.lastComponent();
            const QByteArrayView nameB = b.lastComponent();
            if (const int order = asciiOrderAtFirstDifference(nameA, nameB))
                return order < 0;
            if (nameA.size() != nameB.size() && (nameA.startsWith(nameB) || nameB.startsWith(nameA)))
                return nameA.size() < nameB.size();
        } else if (const int order = asciiOrderAtFirstDifference(folderA, folderB)) {
            return order < 0;
        }
    }
    return pl::NativePath::compareAsText(a, b) < 0;
}

}  // namespace

FoundGroups::FoundGroups(const QVariantMap& searchResultInfo)
{
    const TakenOverResult result = takeOverResult(searchResultInfo);
    size_t count = 0;
    for (const ArrayCStyle* at = result.cells; at; at = at->next)
        ++count;
    items_.reserve(count);
    uint64_t ungrouped = uint64_t(1) << 32;  // above every group number
    visitResult(result, [&](const TreeToCheck& node) {
        items_.push_back({node.groupId ? uint64_t(node.groupId) : ungrouped++, node.info.ref.nativePath});
    });
    // The paths are copies (their records are shared, with atomic counts): the nodes go back to the
    // engine while the copies are sorted.
    std::thread release([result] { releaseResult(result); });

    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.group < b.group; });
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i == 0 || items_[i].group != items_[i - 1].group) {
            if (!groups_.empty())
                groups_.back().end = uint32_t(i);
            groups_.push_back({uint32_t(i), uint32_t(i)});
        }
    }
    if (!groups_.empty())
        groups_.back().end = uint32_t(items_.size());
    // Each group's paths in order, the groups shared out in runs of about equal items among a few threads.
    const auto sortGroups = [this](size_t first, size_t last) {
        for (size_t g = first; g < last; ++g)
            std::sort(items_.begin() + groups_[g].begin, items_.begin() + groups_[g].end,
                      [](const Item& a, const Item& b) { return before(a.path, b.path); });
    };
    const size_t sorters = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    size_t firstGroup = 0;
    for (size_t k = 1; k < sorters && firstGroup < groups_.size(); ++k) {
        const size_t share = items_.size() * k / sorters;
        size_t lastGroup = firstGroup;
        while (lastGroup < groups_.size() && groups_[lastGroup].end <= share)
            ++lastGroup;
        if (lastGroup > firstGroup)
            threads.emplace_back(sortGroups, firstGroup, lastGroup);
        firstGroup = lastGroup;
    }
    sortGroups(firstGroup, groups_.size());
    for (std::thread& thread : threads)
        thread.join();
    std::sort(groups_.begin(), groups_.end(),
              [&](const Range& a, const Range& b) { return before(items_[a.begin].path, items_[b.begin].path); });
    release.join();
}
