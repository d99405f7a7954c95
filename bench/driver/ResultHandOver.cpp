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
    // The members of each group counted first, so that every path goes straight to its group's place:
    // the groups by their numbers, then every item outside any group as a group of one.
    std::vector<uint32_t> nextOfGroup;
    size_t count = 0;
    size_t grouped = 0;
    for (const ArrayCStyle* at = result.cells; at; at = at->next) {
        ++count;
        if (const uint32_t group = at->node->groupId) {
            if (group >= nextOfGroup.size())
                nextOfGroup.resize(size_t(group) + 1, 0);
            ++nextOfGroup[group];
            ++grouped;
        }
    }
    uint32_t place = 0;
    for (uint32_t& next : nextOfGroup) {
        const uint32_t members = next;
        next = place;
        if (members > 0)
            groups_.push_back({place, place + members});
        place += members;
    }
    paths_.resize(count);
    size_t nextUngrouped = grouped;
    visitResult(result, [&](const TreeToCheck& node) {
        const size_t at = node.groupId ? nextOfGroup[node.groupId]++ : nextUngrouped++;
        if (!node.groupId)
            groups_.push_back({uint32_t(at), uint32_t(at + 1)});
        paths_[at] = node.info.ref.nativePath;
    });
    // The paths are copies (their records are shared, with atomic counts): the nodes go back to the
    // engine while the copies are sorted and printed.
    release_ = std::thread([result] { releaseResult(result); });

    const size_t sorters = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const auto byText = [this](const Range& a, const Range& b) { return before(paths_[a.begin], paths_[b.begin]); };
    // Each group's paths in order, then the groups by their first paths: the groups shared out in runs
    // of about equal items (then of equal groups) among a few threads, the runs of groups then merged.
    std::vector<size_t> bounds(sorters + 1, groups_.size());
    bounds[0] = 0;
    for (size_t k = 1, g = 0; k < sorters; ++k) {
        while (g < groups_.size() && groups_[g].end <= paths_.size() * k / sorters)
            ++g;
        bounds[k] = g;
    }
    runOnThreads(sorters, [&](size_t k) {
        for (size_t g = bounds[k]; g < bounds[k + 1]; ++g)
            std::sort(paths_.begin() + groups_[g].begin, paths_.begin() + groups_[g].end, before);
    });
    for (size_t k = 0; k <= sorters; ++k)
        bounds[k] = groups_.size() * k / sorters;
    runOnThreads(sorters, [&](size_t k) {
        std::sort(groups_.begin() + bounds[k], groups_.begin() + bounds[k + 1], byText);
    });
    for (size_t width = 1; width < sorters; width *= 2) {
        const size_t merges = (sorters + 2 * width - 1) / (2 * width);
        runOnThreads(merges, [&](size_t m) {
            const size_t first = 2 * width * m;
            const size_t middle = std::min(first + width, sorters);
            const size_t last = std::min(first + 2 * width, sorters);
            if (middle < last)
                std::inplace_merge(groups_.begin() + bounds[first], groups_.begin() + bounds[middle],
                                   groups_.begin() + bounds[last], byText);
        });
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
