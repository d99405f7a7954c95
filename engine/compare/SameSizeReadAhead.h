#pragma once
#include "engine/walk/SpinningLock.h"
#include "platform/nativepath.h"


#include <absl/container/flat_hash_map.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unordered_map>
#include <utility>
#include <vector>

// Reads the block sums of items that are about to be compared with items of their size on a few worker
// threads, while the search thread compares the items before them. It reads only what the comparison
// would read: an item's first block, and the rest of it only once another item of its size has the
// same first block (items that differ in their first block are told apart by it alone).
//
// Every call is made on the search thread. A cache being read belongs to its worker until take() hands
// it over; one never taken is freed with the reader, which stops and joins its workers first.
class SameSizeReadAhead {
public:
    // Items shorter than this are left to the comparison: their reading costs less than the hand-over.
    static constexpr uint64_t kMinimumLength = 32768;

    // workers threads at the given nice value (the search's lowered priority).
    SameSizeReadAhead(unsigned workers, int niceValue);
    ~SameSizeReadAhead();
    SameSizeReadAhead(const SameSizeReadAhead&) = delete;
    SameSizeReadAhead& operator=(const SameSizeReadAhead&) = delete;

    // Asks for an item's first block; key: its size as the comparison orders it, length: its walked
    // length. An item asked for already is left as it is.
    // resourceKnownEmpty: the walk found no resource fork.
    void plan(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty = false);
    // An item on its way to the comparison, not yet known to have a peer: planned at once when held (an
    // item of its size is in the tree), else once another item of its size is offered (both then).
    // Answers whether anything was planned.
    bool offer(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty, bool held);
    // The item goes to the tree as the first of its size: its offer is dropped, and an item of its size
    // offered before it without a peer is planned now, with it (the tree holds the size from now on).
    // Answers whether anything was planned.
    bool withdraw(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty);
    // An item of this size in the tree, compared already, begins with a block of this sum: an item
    // planned for its size that begins the same is read to its end at once, as when a peer of it went
    // to the comparison.
    void noteComparedFirstBlock(uint64_t key, uint32_t firstSum);
    // Wakes the workers for the items planned since the last call.
    void startPlanned();
    bool isPlanned(const pl::NativePath& path) const;
    // Waits until every planned read has been made (or has failed).
    void waitForPlanned();
    // Items planned and not yet taken.
    size_t pendingCount() const;
    // The block sums read for the item (null when none), waiting for a read under way; the caller owns
    // them (freed with releaseCRCsMemory).
    uint32_t* take(const pl::NativePath& path);

private:
    using Lock = engine_walk::SpinningLock<std::mutex>;
    enum class State { Queued, Running, Done };
    struct Slot {
        pl::NativePath path;
        uint64_t length = 0;
        uint64_t key = 0;
        uint32_t* crcs = nullptr;
        State state = State::Queued;
        bool resourceKnownEmpty = false;
        bool wantsRest = false;  // another item of its size begins as it does
        bool failed = false;
        bool firstKnown = false;
        bool firstAsked = false;  // asked of the disk ahead: its start (up to kDiskGuessBytes)
        bool restAsked = false;   // and its rest, once another item of its size begins as it does
        uint32_t firstSum = 0;
        Slot* nextPeer = nullptr;  // the next member of its Peers
    };
    // One word, the flag in the low bit of the (aligned) first member's address.
    class Peers {
    public:
        // Not yet taken, linked by nextPeer.
        Slot* members() const { return reinterpret_cast<Slot*>(bits_ & ~kTaken); }
        void setMembers(Slot* first) { bits_ = reinterpret_cast<uintptr_t>(first) | (bits_ & kTaken); }
        // An item with this first block went to the comparison.
        bool taken() const { return (bits_ & kTaken) != 0; }
        void markTaken() { bits_ |= kTaken; }

    private:
        static constexpr uintptr_t kTaken = 1;
        uintptr_t bits_ = 0;
    };
    static_assert(alignof(Slot) > 1, "the taken flag needs the low bit of a slot's address");

    void work(int niceValue);
    // Reads a Running slot's blocks, guard (on lock_) not held, and marks it Done, answering with guard
    // held; depth: peers read within peers.
    void read(Slot* slot, unsigned char* buffer, unsigned depth, std::unique_lock<Lock>& guard);
    // Under lock_: a queued item of the slot's size whose first block is unknown, now Running; else null.
    Slot* takeQueuedPeer(const Slot* slot);
    static constexpr size_t kPeerLookahead = 8;
    // Once the disk is being read (a first block was not in the page cache): under lock_, the reads that
    // the next queued items will make, at most kDiskAhead of them, taken from the queue's first
    // kDiskLookahead, so that the disk serves many at once rather than one per worker; answered as
    // (path, offset, length) to ask for with the lock released. The page cache holds what they bring,
    // none of it is the search's memory.
    struct DiskRequest {
        QByteArray path;
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    static constexpr size_t kDiskAhead = 16;
    static constexpr size_t kDiskLookahead = 32;
    static constexpr uint64_t kDiskGuessBytes = 2 * 1024 * 1024;
    void takeDiskRequests(std::vector<DiskRequest>* requests);
    std::atomic<bool> uncached_{false};
    // Workers that go on once the disk is being read: more wait for the disk side by side and spend
    // more time in the system without bringing the bytes sooner. The others wait for the end.
    static constexpr unsigned kWorkersOnTheDisk = 3;
    std::atomic<unsigned> started_{0};
    std::condition_variable_any parked_;  // stop
    static constexpr unsigned kPeerDepth = 3;
    // Under lock_: workers reading, workers waiting for an item, and callers waiting for a read.
    size_t running_ = 0;
    size_t idle_ = 0;
    size_t waiting_ = 0;
    // Under lock_: a first block is known; asks for the rest of every item that shares it.
    void noteFirstBlock(Slot* slot);
    // Under lock_: every member of the peers but `except` is to be read to its end.
    void wantRestOfMembers(Peers& peers, const Slot* except);

    mutable Lock lock_;
    std::condition_variable_any wake_;      // a slot queued, or stop
    std::condition_variable_any finished_;  // a slot done
    std::atomic<bool> stop_{false};
    std::deque<Slot*> queue_;
    struct PathHash {
        size_t operator()(const pl::NativePath& path) const noexcept { return qHash(path); }
    };
    std::unordered_map<pl::NativePath, std::unique_ptr<Slot>, PathHash> slots_;  // by path
    // By size and first sum, while an item of them is planned and not yet taken (or the search thread
    // told of a compared item that begins so).
    absl::flat_hash_map<std::pair<uint64_t, uint32_t>, Peers> peers_;
    // Offers without a peer yet, by size; an entry with an empty path: that size's items are planned.
    // The search thread's alone.
    struct Offer {
        pl::NativePath path;
        uint64_t length = 0;
        bool resourceKnownEmpty = false;
    };
    absl::flat_hash_map<uint64_t, Offer> offers_;
    std::vector<pthread_t> workers_;
};
