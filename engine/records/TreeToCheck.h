#pragma once
#include "engine/records/GroupCounter.h"
#include "engine/records/SearchItemInfo.h"

#include <cstdint>

// A node of the duplicate tree and, after the search, an element of the result. Allocated with new by
// the second pass or a saved-result restore, freed with delete by releaseSingleNode or the tree.
struct TreeToCheck {
    // Cache of the item's block checksums, owned by the content comparison; freed only with
    // releaseCRCsMemory (engine/compare/QVCrc32.h). While the node is in the duplicate tree, a
    // one-block item's sums may be held in the pointer itself (QVCrc32::holdInline): read it only
    // through QVCrc32; elsewhere only whether it is null counts.
    uint32_t* crcs = nullptr;
    TreeToCheck* left = nullptr;
    TreeToCheck* right = nullptr;
    // Its first fields are the rest of what a pass through the tree reads (SearchItemInfo.h).
    SearchItemInfo info;
    char grouped = 0;         // first member of a group (same search) or matched at least once (unique)
    int8_t balance = 0;       // height of the right subtree less that of the left, while in a balanced tree
    uint32_t groupId = 0;     // duplicate-group number from 1 in the order groups form; 0 = none
    // Member counter shared by all nodes of one duplicate group (same search only), allocated with new
    // when the group forms and deleted by the result window when it drops to zero.
    GroupCounter* groupCount = nullptr;
};

// The node leaves its group's member count; the last member to leave deletes the counter.
inline void leaveGroupCount(TreeToCheck& node)
{
    if (node.groupCount && --node.groupCount->members == 0)
        delete node.groupCount;
    node.groupCount = nullptr;
}

// A cell of the result list; new cells are pushed at the head.
struct ArrayCStyle {
    TreeToCheck* node = nullptr;
    ArrayCStyle* next = nullptr;
};

// A cell of the item queue between the threads that test items and the search thread. It is as large
// as a tree node: the search thread frees a cell just before it makes the node for the same item, and
// an allocation of the same size then takes the freed memory at once instead of leaving a hole.
struct ItemInfoArrayCStyle {
    SearchItemInfo info;
    ItemInfoArrayCStyle* next = nullptr;
    // info.originalName was left out on the way in: the last component of info.ref.nativePath gives it back.
    bool nameInPath = false;
    // Looked at by the read-ahead's planning already; set and read by the search thread alone.
    bool readAheadSeen = false;
    unsigned char spare[sizeof(TreeToCheck) - sizeof(SearchItemInfo) - sizeof(ItemInfoArrayCStyle*) - 2 * sizeof(bool)] = {};
};
static_assert(sizeof(ItemInfoArrayCStyle) == sizeof(TreeToCheck));
// A malloc chunk is the request and eight bytes, rounded up to 16: 152 bytes is all of a 160-byte one
// (a node of 153 would take 176).
static_assert(sizeof(TreeToCheck) <= 152);
