#pragma once
#include "engine/compare/GroupedFileSet.h"
#include "engine/compare/QVCrc32.h"
#include "engine/records/TreeToCheck.h"

#include <QString>
#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QVSVSearchCriteria;
namespace content_cache {
class ContentCache;
}

// Whether an item whose compared bytes have all been read is still the file the walk saw: at its path,
// of its walked length and change time (which any write, even one that puts the modification time
// back, moves). A file that grew or was rewritten while it was read is no copy of anything; the log
// names it. Asked once per item, after its last read.
bool stillAsWalked(SearchItemInfo& walked);

// What the duplicate tree needs from the search controller that owns it. Called on the search thread.
class DuplicateTreeDelegate {
public:
    virtual ~DuplicateTreeDelegate() = default;
    // A node found: to the result list, or to the nodes waiting for their durations.
    virtual void processFoundItem(TreeToCheck* node) = 0;
    // -2 when the two name the same folder or the second's folder is already in the folder tree, else 0.
    virtual int16_t folderAlreadyExists(TreeToCheck* treeNode, TreeToCheck* node) = 0;
    // Releases the objects and sub-records of an item, not the item itself.
    virtual void releaseUnusedMemoryItem(SearchItemInfo* item) = 0;
    // itemsFoundCount += 1, reported to the progress sheet.
    virtual void itemsFoundDidIncrease() = 0;
    // notDupesCount += 1 (an item of a unique search that is not unique).
    virtual void notDupesDidIncrease() = 0;
    // currGroupCount += 1; answers the new value, the number of the group being formed.
    virtual uint32_t nextGroupId() = 0;
    // True during the re-test of the duration pass, when durations take part in the comparison.
    virtual bool isOnlyDuration() const = 0;
};

// The duplicate tree of a same or unique search and its comparator chain. Items are ordered by the
// chosen keys, a greater key descending to the left. Insertion and teardown walk the tree in loops,
// never by recursion, so a tree of any depth fits on any stack.
//
// Where the order is total (every key but a duration or place compared with a tolerance), the tree is
// kept balanced (AVL): a newcomer then meets the one node equal to it whatever the shape, so balancing
// changes no group, and items that arrive sorted (library tracks in name order) cost log n each instead
// of a walk past every earlier item. With a tolerance the shape decides which items meet, so the tree
// keeps the shape of the arrival order.
//
// When the only key is the size (the common duplicate search), an index of the tree by size finds the
// first node of a newcomer's size, or its neighbours when the size is new, without walking down to them;
// it places every node exactly where the walk would, and runs the same comparisons in the same order,
// so results are the same.
//
// Answers of every comparison: 0 equal, 1 the newcomer's key is greater (it goes left), -1 smaller
// (right), -2 not comparable (the newcomer is dropped).
class DuplicateTree {
public:
    DuplicateTree(const QVSVSearchCriteria& criteria, DuplicateTreeDelegate& delegate);
    ~DuplicateTree();
    DuplicateTree(const DuplicateTree&) = delete;
    DuplicateTree& operator=(const DuplicateTree&) = delete;

    // Takes over node: it ends in the tree below *slot, in the result list, or freed.
    void addNode(TreeToCheck* node, TreeToCheck** slot);
    // Tears the tree down children first: group first members (same search) or items that never met a
    // twin (unique search) go to processFoundItem, the rest are released and deleted.
    void freeUnusedTreeNodes(TreeToCheck* root);

    // The comparator chain for a tree node (first) and a newcomer (second).
    int16_t compareForSameUnique(TreeToCheck* first, TreeToCheck* second);
    // Size, then content when the criteria compare content.
    int16_t compareForSameSize(TreeToCheck* first, TreeToCheck* nodeTwo);

    static int16_t compareForSameString(const QString& first, const QString& second);
    static int16_t compareForSameNumber(uint64_t first, uint64_t second);
    int16_t compareSameTimeDuration(int32_t first, int32_t second) const;
    int16_t compareSameLocationTaken(double first, double second) const;

    // Whether the content of item will be compared only with the items of its size, and then under
    // which key; true when the tree, at *slot, already holds an item of that size in *held.
    bool contentKeyFor(const SearchItemInfo& item, TreeToCheck* const* slot, uint64_t* key, bool* held) const;
    // The first node of that size in the tree the index describes, else null. The only node of its size
    // that may not have met another one yet.
    TreeToCheck* firstNodeOfSize(uint64_t key) const;

    // The checksum object of the search (made when the criteria compare content), else null.
    QVCrc32* crc32() const { return crc32_.get(); }
    // The size index is on by default; off, every insertion walks the tree from its root.
    void setSizeIndexEnabled(bool enabled) { sizeIndexEnabled_ = enabled; }
    // Balancing is on by default where the order is total; off, the tree keeps the arrival order's shape.
    void setBalancingEnabled(bool enabled) { balancingEnabled_ = enabled; }
    // Where the sums of the items compared are kept for later searches (null: nowhere).
    void setContentCache(content_cache::ContentCache* cache) { contentCache_ = cache; }

private:
    // The nodes of one size. The bucket's own tree is the duplicate tree itself: a newcomer of this size
    // starts at the root and steps past the nodes of other sizes between the bucket's nodes.
    struct SizeBucket {
        TreeToCheck* root = nullptr;   // the first node of the size to arrive: every other one lies below it
        TreeToCheck* first = nullptr;  // leftmost node of the size in the duplicate tree's order
        TreeToCheck* last = nullptr;   // rightmost
    };

    int16_t answerFor(TreeToCheck* treeNode, TreeToCheck* node);
    void dropNode(TreeToCheck* node);
    void releaseNode(TreeToCheck* node);
    // True (and the node remembered) when no group holds this file at this path yet.
    bool rememberGroupedFile(const TreeToCheck* node);
    void joinGroup(TreeToCheck* treeNode, TreeToCheck* node);
    bool sizeIndexApplies() const;
    bool balancingApplies() const;
    // Restores the balance after a node was hung below the last slot of path_.
    void rebalanceAfterInsertion();
    bool sizeIsTheOnlyKey() const;
    uint64_t sizeKey(const SearchItemInfo& info) const;
    uint64_t sizeKey(const TreeToCheck* node) const;
    bool addNodeThroughIndex(TreeToCheck* node, TreeToCheck** slot);
    void resetIndex();
    // The first node of a size held, else null; through the cache of the sizes met last.
    TreeToCheck* rootOfSize(uint64_t key) const;
    TreeToCheck* cachedRootOfSize(uint64_t key) const;
    void rememberRootOfSize(uint64_t key, TreeToCheck* root) const;
    static size_t rootCacheSlot(uint64_t key);

    const QVSVSearchCriteria& criteria_;
    DuplicateTreeDelegate& delegate_;
    std::unique_ptr<QVCrc32> crc32_;
    content_cache::ContentCache* contentCache_ = nullptr;
    bool isSameSearch_ = false;
    bool isUniqueSearch_ = false;
    // The criteria do not change during a search: what they say about the chain is read once.
    bool onlySameDuration_ = false;
    bool sizeIsTheOnlyKey_ = false;

    bool sizeIndexEnabled_ = true;
    bool balancingEnabled_ = true;
    bool treeFromIndex_ = false;             // the current tree's nodes were placed by the size index
    // The slots walked by an insertion into a balanced tree, and the side taken at each (-1 left, 1 right).
    std::vector<std::pair<TreeToCheck**, int8_t>> path_;
    bool indexBroken_ = false;               // the tree met an item the index cannot order
    TreeToCheck** indexedSlot_ = nullptr;    // the tree the index describes
    // Ascending sizes; a B-tree holds a few dozen bytes per size where a red-black tree's node holds 80.
    absl::btree_map<uint64_t, SizeBucket> buckets_;
    // Where a walk from a node's child slot past nodes of other sizes last stopped, for the runs longer
    // than kLongRun nodes.
    static constexpr uint32_t kLongRun = 8;
    absl::flat_hash_map<TreeToCheck**, TreeToCheck**> runEnds_;
    // The first node of a size never changes while the index lives: a few hundred sizes met lately are
    // found by one probe instead of a descent of the B-tree, three times per item (the read-ahead's
    // planning, the choice of its sums, the insertion). An empty slot holds no root.
    struct CachedRoot {
        uint64_t key = 0;
        TreeToCheck* root = nullptr;
    };
    static constexpr unsigned kRootCacheBits = 9;
    mutable std::array<CachedRoot, size_t(1) << kRootCacheBits> rootCache_{};

    // The files in groups so far, so that one file reached twice (two library records, overlapping
    // locations) is never listed twice nor called its own duplicate. Only grouped items are kept, by
    // their nodes' own references: a grouped node lives on, in the tree or in the found items, until
    // the teardown clears the set. The nested-folders search alone may free a found folder at once (a
    // second path to a folder already found), so there the set holds copies of the references.
    GroupedFileSet groupedFiles_;
};
