#include "engine/compare/SmallItemReadAhead.h"

#include "engine/compare/QVCrc32.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/ThreadPriority.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t kWorkerStackSize = 256 * 1024;
// Requests a worker takes at once: few enough that the workers share a small batch, enough that they
// seldom meet on the lock.
constexpr size_t kClaim = 4;

}  // namespace

SmallItemReadAhead::SmallItemReadAhead(unsigned workers, int niceValue)
{
    // Fewer workers when threads run short; with none, nothing is submitted and the comparison reads alone.
    workers_ = engine_walk::startEngineThreads(workers, kWorkerStackSize, [this, niceValue] { work(niceValue); });
}

SmallItemReadAhead::~SmallItemReadAhead()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t worker : workers_)
        pthread_join(worker, nullptr);
    for (auto& batch : batches_) {
        for (Request& request : batch->requests)
            releaseCRCsMemory(&request.crcs);
    }
}

void SmallItemReadAhead::submit(std::vector<Request> requests)
{
    if (requests.empty() || workers_.empty())
        return;
    auto batch = std::make_unique<Batch>();
    batch->requests = std::move(requests);
    {
        std::lock_guard<std::mutex> guard(lock_);
        batches_.push_back(std::move(batch));
    }
    wake_.notify_all();
}

size_t SmallItemReadAhead::batchesOut() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return batches_.size();
}

std::vector<SmallItemReadAhead::Request> SmallItemReadAhead::takeOldest()
{
    std::unique_lock<std::mutex> guard(lock_);
    if (batches_.empty())
        return {};
    Batch* oldest = batches_.front().get();
    finished_.wait(guard, [oldest] { return oldest->done == oldest->requests.size(); });
    std::vector<Request> requests = std::move(oldest->requests);
    batches_.pop_front();
    return requests;
}

void SmallItemReadAhead::work(int niceValue)
{
    engine_walk::lowerCurrentThreadTo(niceValue);
    QVCrc32::ChunkBuffer buffer;
    std::unique_lock<std::mutex> guard(lock_);
    const auto unclaimed = [this]() -> Batch* {
        for (auto& batch : batches_) {
            if (batch->claimed < batch->requests.size())
                return batch.get();
        }
        return nullptr;
    };
    for (;;) {
        Batch* batch = nullptr;
        wake_.wait(guard, [&] { return stop_ || (batch = unclaimed()) != nullptr; });
        if (stop_)
            return;
        const size_t first = batch->claimed;
        const size_t end = std::min(batch->requests.size(), first + kClaim);
        batch->claimed = end;
        // Claimed requests are this thread's alone until they are counted done: the batch is not
        // taken before then, and nobody else touches them.
        guard.unlock();
        for (size_t i = first; i < end; ++i) {
            Request& request = batch->requests[i];
            if (!QVCrc32::readBlocksAhead(request.path.toByteArray(), request.length, UINT32_MAX, &request.crcs, buffer.data,
                                          nullptr, false, request.resourceKnownEmpty))
                releaseCRCsMemory(&request.crcs);
        }
        guard.lock();
        batch->done += end - first;
        if (batch->done == batch->requests.size())
            finished_.notify_all();
    }
}
