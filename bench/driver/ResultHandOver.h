#pragma once
#include "platform/nativepath.h"

#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

// The found items of a "searchDidTerminate", taken over as a result window does (every node is read,
// handed back to its engine and its cell freed; a group's shared counter is freed with its last member)
// and put in the driver's order: groups by their first path, each group's native paths (shared with the
// found items) in the order of their texts; items outside any group come as groups of one.
class FoundGroups {
public:
    explicit FoundGroups(const QVariantMap& searchResultInfo);
    ~FoundGroups();
    FoundGroups(const FoundGroups&) = delete;
    FoundGroups& operator=(const FoundGroups&) = delete;
    // The nodes are let go on a thread of their own, from the construction on; returns when they are.
    void waitForRelease();

    size_t groupCount() const { return groups_.size(); }
    // The paths of group `group`, in order, are path(i) for i in [groupBegin, groupEnd).
    size_t groupBegin(size_t group) const { return groups_[group].begin; }
    size_t groupEnd(size_t group) const { return groups_[group].end; }
    const pl::NativePath& path(size_t index) const { return paths_[order_[index]]; }

private:
    struct Range {
        uint32_t begin;
        uint32_t end;
    };
    // One path per item. In blocks: the driver's own memory stays small beside
    // the engine's.
    std::deque<pl::NativePath> paths_;  // in the result list's order
    std::deque<uint32_t> order_;         // the paths in the driver's order, by their places in paths_
    std::deque<Range> groups_;
    std::atomic<size_t> copied_{0};  // the paths copied so far: their nodes may be let go
    std::thread release_;
};
