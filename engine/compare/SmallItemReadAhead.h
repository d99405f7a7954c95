#pragma once
#include "engine/walk/SpinningLock.h"
#include "platform/nativepath.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

// Reads small items whole, a batch at a time, on a few worker threads, while the search thread
// compares the batch before. For a file of a few blocks the opening costs more than the bytes, so all
// of its blocks are read at once instead of the first block alone: a comparison that needs the rest
// then finds it in the cache rather than opening the file again.
//
// Every call is made on the search thread. The requests of a batch belong to the workers from submit()
// until takeOldest() hands them back; a batch never taken is freed with the reader, which stops and
// joins its workers first.
class SmallItemReadAhead {
public:
    struct Request {
        pl::NativePath path;
        uint64_t length = 0;       // the walked length; a file of any other length gives nothing
        uint32_t* crcs = nullptr;  // the block sums read, null when the item could not be read
        bool resourceKnownEmpty = false;  // the walk found no resource fork
        int64_t changeTime = 0;  // the walk's change time of the item (as SearchItemInfo holds it), 0: unknown
        // The sums were read whole, and the item was found after the read as the walk found it: its
        // length and change time. An item found changed comes back without sums.
        bool unchanged = false;
    };

    // The longest item read: each worker's buffer holds that and the byte more that tells a file grown
    // since the walk. A longer request comes back without sums, for the comparison to read.
    static constexpr uint64_t kLongestItem = 32767;

    // workers threads at the given nice value (the search's lowered priority).
    SmallItemReadAhead(unsigned workers, int niceValue);
    ~SmallItemReadAhead();
    SmallItemReadAhead(const SmallItemReadAhead&) = delete;
    SmallItemReadAhead& operator=(const SmallItemReadAhead&) = delete;

    // False when no worker could be started: nothing is read then.
    bool hasWorkers() const { return !workers_.empty(); }
    // Hands a batch to the workers; batches are read in the order they were submitted.
    void submit(std::vector<Request> batch);
    // Batches submitted and not yet taken.
    size_t batchesOut() const;
    // Waits for the oldest batch submitted and hands it back in its order; the caller owns every cache
    // in it (freed with releaseCRCsMemory). Empty when nothing is out.
    std::vector<Request> takeOldest();

private:
    using Lock = engine_walk::SpinningLock<std::mutex>;
    struct Batch {
        std::vector<Request> requests;
        size_t claimed = 0;  // requests given to a worker
        size_t done = 0;     // requests read (or failed)
    };

    void work(int niceValue);

    mutable Lock lock_;
    std::condition_variable_any wake_;      // a batch submitted, or stop
    std::condition_variable_any finished_;  // a batch read to its end
    bool stop_ = false;
    std::deque<std::unique_ptr<Batch>> batches_;  // submitted, oldest first
    std::vector<pthread_t> workers_;
};
