#include "engine/compare/SameSizeReadAhead.h"

#include "engine/compare/QVCrc32.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

constexpr size_t kWorkerStackSize = 256 * 1024;

}  // namespace

SameSizeReadAhead::SameSizeReadAhead(unsigned workers, int niceValue)
{
    // Fewer workers when threads run short; with none, nothing is planned and the comparison reads alone.
    workers_ = engine_walk::startEngineThreads(workers, kWorkerStackSize, [this, niceValue] { work(niceValue); });
}

SameSizeReadAhead::~SameSizeReadAhead()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t worker : workers_)
        pthread_join(worker, nullptr);
    for (auto& [key, slot] : slots_)
        releaseCRCsMemory(&slot->crcs);
}

void SameSizeReadAhead::plan(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty)
{
    if (path.isEmpty() || workers_.empty())
        return;
    std::lock_guard<std::mutex> guard(lock_);
    auto [at, added] = slots_.try_emplace(path);
    if (!added)
        return;
    try {
        at->second = std::make_unique<Slot>();
        at->second->path = path;
        at->second->length = length;
        at->second->key = key;
        at->second->resourceKnownEmpty = resourceKnownEmpty;
        queue_.push_back(at->second.get());
    } catch (const std::bad_alloc&) {
        slots_.erase(at);
    }
}

void SameSizeReadAhead::startPlanned()
{
    wake_.notify_all();
}

bool SameSizeReadAhead::isPlanned(const pl::NativePath& path) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return slots_.count(path) != 0;
}

void SameSizeReadAhead::waitForPlanned()
{
    std::unique_lock<std::mutex> guard(lock_);
    if (workers_.empty())
        return;
    finished_.wait(guard, [this] { return queue_.empty() && running_ == 0; });
}

size_t SameSizeReadAhead::pendingCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return slots_.size();
}

uint32_t* SameSizeReadAhead::take(const pl::NativePath& path)
{
    std::unique_lock<std::mutex> guard(lock_);
    const auto at = slots_.find(path);
    if (at == slots_.end())
        return nullptr;
    Slot* slot = at->second.get();
    finished_.wait(guard, [slot] { return slot->state != State::Running; });
    if (slot->state == State::Queued)
        queue_.erase(std::find(queue_.begin(), queue_.end(), slot));
    if (slot->firstKnown) {
        Peers& peers = peers_[{slot->key, slot->firstSum}];
        peers.members.erase(std::remove(peers.members.begin(), peers.members.end(), slot), peers.members.end());
        peers.taken = true;
    }
    uint32_t* crcs = slot->crcs;
    slot->crcs = nullptr;
    slots_.erase(at);
    return crcs;
}

void SameSizeReadAhead::noteFirstBlock(Slot* slot)
{
    slot->firstKnown = true;
    Peers& peers = peers_[{slot->key, slot->firstSum}];
    const bool shared = peers.taken || !peers.members.empty();
    peers.members.push_back(slot);
    if (!shared)
        return;
    for (Slot* peer : peers.members) {
        if (peer->wantsRest)
            continue;
        peer->wantsRest = true;
        if (peer != slot && peer->state == State::Done && !peer->failed) {
            peer->state = State::Queued;
            queue_.push_back(peer);
            wake_.notify_one();
        }
    }
}

void SameSizeReadAhead::work(int niceValue)
{
    engine_walk::lowerCurrentThreadTo(niceValue);
    QVCrc32::ChunkBuffer buffer;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        if (stop_)
            return;
        Slot* slot = queue_.front();
        queue_.pop_front();
        slot->state = State::Running;
        ++running_;
        // While Running the slot's cache is this thread's alone: take() waits and nobody else reads it.
        const bool first = !slot->firstKnown;
        const uint32_t upTo = first ? 1u : UINT32_MAX;
        guard.unlock();
        const bool read = QVCrc32::readBlocksAhead(slot->path.toByteArray(), slot->length, upTo, &slot->crcs, buffer.data, &stop_, true,
                                                   slot->resourceKnownEmpty);
        if (!read && slot->crcs && slot->crcs[0] == 0)
            releaseCRCsMemory(&slot->crcs);
        const uint32_t firstSum = read && first ? slot->crcs[1] : 0;
        guard.lock();
        --running_;
        slot->failed = !read;
        if (read && first) {
            slot->firstSum = firstSum;
            noteFirstBlock(slot);
        }
        if (read && first && slot->wantsRest) {
            slot->state = State::Queued;
            queue_.push_front(slot);  // its rest next, while its blocks are in the page cache's hot end
        } else {
            slot->state = State::Done;
        }
        finished_.notify_all();
    }
}
