#pragma once
#include "platform/nativepath.h"

#include <QVariantMap>
#include <vector>

// Takes over the result of a "searchDidTerminate" as a result window does: every node is read, handed
// back to its engine and its cell freed; a group's shared counter is freed with its last member.
struct FoundGroup {
    unsigned groupId = 0;
    std::vector<pl::NativePath> paths;  // shared with the found items, sorted as their texts
};

std::vector<FoundGroup> takeOverResult(const QVariantMap& searchResultInfo);
// Groups sorted by their first path; items outside any group come as groups of one.
std::vector<FoundGroup> sortedGroups(std::vector<FoundGroup> groups);
