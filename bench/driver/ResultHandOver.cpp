#include "bench/driver/ResultHandOver.h"

#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"

#include <algorithm>
#include <deque>
#include <iterator>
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

// Runs job(k) for k in [0, count) on count - 1 threads and this one.
template <class Job>
void runOnThreads(size_t count, const Job& job)
{
    std::vector<std::thread> threads;
    for (size_t k = 1; k < count; ++k)
        threads.emplace_back(job, k);
    job(0);
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

FoundGroups::FoundGroups(const QVariantMap& searchResultInfo)
{
    const TakenOverResult result = takeOverResult(searchResultInfo);
    // The nodes go back to the engine on a thread of their own, each one as soon as its path is copied
    // (the copies share the paths' records, whose counts are atomic): letting them go takes longer
    // than everything else here, so it starts with the first node.
    release_ = std::thread([this, result] {
        releaseResult(result, [this](size_t index) {
            while (copied_.load(std::memory_order_acquire) <= index)
                std::this_thread::yield();
        });
    });
    // Kept in blocks, as every table here: blocks fit in the memory the search's tree gave back, where
    // one table of them all would be fresh memory and raise the driver's peak.
    std::deque<uint32_t> groupOf;  // the group number of each path, 0 for an item outside any group
    size_t copied = 0;
    for (const ArrayCStyle* at = result.cells; at; at = at->next) {
        const TreeToCheck& node = *at->node;
        groupOf.push_back(node.groupId);
        paths_.push_back(node.info.ref.nativePath);
        copied_.store(++copied, std::memory_order_release);
    }

    // Each path's place: the groups by their numbers, each one's paths in the list's order, then every
    // item outside any group as a group of one. The paths stay where they are; order_ names them.
    std::deque<uint32_t> firstOfGroup;
    size_t grouped = 0;
    for (const uint32_t group : groupOf) {
        if (group == 0)
            continue;
        if (group >= firstOfGroup.size())
            firstOfGroup.resize(size_t(group) + 1, 0);
        ++firstOfGroup[group];
        ++grouped;
    }
    uint32_t place = 0;
    for (uint32_t& first : firstOfGroup) {
        const uint32_t members = first;
        first = place;
        if (members > 0)
            groups_.push_back({place, place + members});
        place += members;
    }
    order_.resize(paths_.size());
    uint32_t nextUngrouped = uint32_t(grouped);
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (groupOf[i] == 0) {
            groups_.push_back({nextUngrouped, nextUngrouped + 1});
            order_[nextUngrouped++] = uint32_t(i);
        } else {
            order_[firstOfGroup[groupOf[i]]++] = uint32_t(i);
        }
    }
    groupOf = {};
    firstOfGroup = {};

    // Each group's paths in order, then the groups by their first paths, the work shared out among a
    // few threads: a thread more for every so many paths, since on a short result, or a busy machine,
    // starting threads costs more than the sort. The groups are sorted in runs, one a thread, then the
    // runs merged two at a time.
    constexpr size_t kPathsPerSorter = 16384;
    const size_t sorters = std::clamp<size_t>(paths_.size() / kPathsPerSorter, 1,
                                              std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    const auto pathBefore = [this](uint32_t a, uint32_t b) { return before(paths_[a], paths_[b]); };
    const auto firstPathBefore = [this](const Range& a, const Range& b) {
        return before(paths_[order_[a.begin]], paths_[order_[b.begin]]);
    };
    std::vector<size_t> bounds(sorters + 1, groups_.size());
    bounds[0] = 0;
    for (size_t k = 1, g = 0; k < sorters; ++k) {
        while (g < groups_.size() && groups_[g].end <= paths_.size() * k / sorters)
            ++g;
        bounds[k] = g;
    }
    runOnThreads(sorters, [&](size_t k) {
        for (size_t g = bounds[k]; g < bounds[k + 1]; ++g)
            std::sort(order_.begin() + groups_[g].begin, order_.begin() + groups_[g].end, pathBefore);
    });
    for (size_t k = 0; k <= sorters; ++k)
        bounds[k] = groups_.size() * k / sorters;
    runOnThreads(sorters, [&](size_t k) {
        std::sort(groups_.begin() + bounds[k], groups_.begin() + bounds[k + 1], firstPathBefore);
    });
    for (size_t width = 1; width < sorters; width *= 2) {
        std::deque<Range> merged;
        for (size_t first = 0; first < sorters; first += 2 * width) {
            const size_t middle = std::min(first + width, sorters);
            const size_t last = std::min(first + 2 * width, sorters);
            std::merge(groups_.begin() + bounds[first], groups_.begin() + bounds[middle],
                       groups_.begin() + bounds[middle], groups_.begin() + bounds[last], std::back_inserter(merged),
                       firstPathBefore);
        }
        groups_.swap(merged);
    }
}

FoundGroups::~FoundGroups()
{
    waitForRelease();
}

void FoundGroups::waitForRelease()
{
    if (release_.joinable())
        release_.join();
}
