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
        std::lock_guard<Lock> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    parked_.notify_all();
    for (pthread_t worker : workers_)
        pthread_join(worker, nullptr);
    for (auto& [key, slot] : slots_)
        releaseCRCsMemory(&slot->crcs);
}

void SameSizeReadAhead::plan(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty)
{
    if (path.isEmpty() || workers_.empty())
        return;
    std::lock_guard<Lock> guard(lock_);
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

bool SameSizeReadAhead::offer(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty, bool held)
{
    if (path.isEmpty() || workers_.empty())
        return false;
    if (held) {
        plan(path, length, key, resourceKnownEmpty);
        return true;
    }
    try {
        auto [at, added] = offers_.try_emplace(key);
        Offer& waiting = at->second;
        if (added) {
            waiting.path = path;
            waiting.length = length;
            waiting.resourceKnownEmpty = resourceKnownEmpty;
            return false;
        }
        if (!waiting.path.isEmpty()) {
            plan(waiting.path, waiting.length, key, waiting.resourceKnownEmpty);
            waiting = Offer();
        }
    } catch (const std::bad_alloc&) {
        return false;  // left to the comparison
    }
    plan(path, length, key, resourceKnownEmpty);
    return true;
}

bool SameSizeReadAhead::withdraw(const pl::NativePath& path, uint64_t length, uint64_t key, bool resourceKnownEmpty)
{
    const auto at = offers_.find(key);
    if (at == offers_.end())
        return false;
    const Offer waiting = std::move(at->second);
    offers_.erase(at);
    if (waiting.path.isEmpty() || waiting.path == path)
        return false;
    plan(waiting.path, waiting.length, key, waiting.resourceKnownEmpty);
    plan(path, length, key, resourceKnownEmpty);
    return true;
}

void SameSizeReadAhead::startPlanned()
{
    std::lock_guard<Lock> guard(lock_);
    // One wake-up per idle worker that has an item to take, none for a worker busy already.
    for (size_t woken = 0; woken < idle_ && woken < queue_.size(); ++woken)
        wake_.notify_one();
}

bool SameSizeReadAhead::isPlanned(const pl::NativePath& path) const
{
    std::lock_guard<Lock> guard(lock_);
    return slots_.count(path) != 0;
}

void SameSizeReadAhead::waitForPlanned()
{
    std::unique_lock<Lock> guard(lock_);
    if (workers_.empty())
        return;
    ++waiting_;
    finished_.wait(guard, [this] { return queue_.empty() && running_ == 0; });
    --waiting_;
}

size_t SameSizeReadAhead::pendingCount() const
{
    std::lock_guard<Lock> guard(lock_);
    return slots_.size();
}

uint32_t* SameSizeReadAhead::take(const pl::NativePath& path)
{
    std::unique_lock<Lock> guard(lock_);
    const auto at = slots_.find(path);
    if (at == slots_.end())
        return nullptr;
    Slot* slot = at->second.get();
    ++waiting_;
    finished_.wait(guard, [slot] { return slot->state != State::Running; });
    --waiting_;
    if (slot->state == State::Queued)
        queue_.erase(std::find(queue_.begin(), queue_.end(), slot));
    const auto entry = slot->firstKnown ? peers_.find({slot->key, slot->firstSum}) : peers_.end();
    if (entry != peers_.end()) {
        Peers& peers = entry->second;
        Slot* previous = nullptr;
        for (Slot* member = peers.members(); member; previous = member, member = member->nextPeer) {
            if (member != slot)
                continue;
            if (previous)
                previous->nextPeer = slot->nextPeer;
            else
                peers.setMembers(slot->nextPeer);
            break;
        }
        // The last member taken: the entry goes, so that the map holds the items under way rather than
        // every size met. An item of this size planned later learns from the search thread that the
        // tree's item begins as it does (noteComparedFirstBlock).
        if (peers.members())
            peers.markTaken();
        else
            peers_.erase(entry);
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
    const bool shared = peers.taken() || peers.members();
    slot->nextPeer = peers.members();
    peers.setMembers(slot);
    if (!shared)
        return;
    wantRestOfMembers(peers, slot);
}

void SameSizeReadAhead::wantRestOfMembers(Peers& peers, const Slot* except)
{
    // A member still Running is put back in the queue by its own worker once its read ends.
    for (Slot* peer = peers.members(); peer; peer = peer->nextPeer) {
        if (peer->wantsRest)
            continue;
        peer->wantsRest = true;
        if (peer != except && peer->state == State::Done && !peer->failed) {
            peer->state = State::Queued;
            queue_.push_back(peer);
            if (idle_ > 0)
                wake_.notify_one();
        }
    }
}

void SameSizeReadAhead::noteComparedFirstBlock(uint64_t key, uint32_t firstSum)
{
    if (workers_.empty())
        return;
    std::lock_guard<Lock> guard(lock_);
    try {
        Peers& peers = peers_[{key, firstSum}];
        if (peers.taken())
            return;
        peers.markTaken();
        wantRestOfMembers(peers, nullptr);
    } catch (const std::bad_alloc&) {
        // Left to the comparison, which reads what it needs itself.
    }
}

SameSizeReadAhead::Slot* SameSizeReadAhead::takeQueuedPeer(const Slot* slot)
{
    // Peers are planned side by side: a look at the next few queued items finds them.
    size_t looked = 0;
    for (auto at = queue_.begin(); at != queue_.end() && looked < kPeerLookahead; ++at, ++looked) {
        Slot* peer = *at;
        if (peer->key != slot->key || peer->firstKnown)
            continue;
        queue_.erase(at);
        peer->state = State::Running;
        ++running_;
        return peer;
    }
    return nullptr;
}

void SameSizeReadAhead::read(Slot* slot, unsigned char* buffer, unsigned depth, std::unique_lock<Lock>& guard)
{
    // While Running the slot's cache is this thread's alone: take() waits and nobody else reads it.
    const bool first = !slot->firstKnown;
    const uint32_t upTo = first ? 1u : UINT32_MAX;
    // Once the first block is known: the rest at once, through the same descriptor, when another item of
    // the size shares it. When none does yet, a queued peer's first block is read first, this item's
    // descriptor kept open meanwhile, so that the two need one opening each either way.
    const auto afterFirst = [this, slot, buffer, depth](uint32_t firstSum) -> uint32_t {
        std::unique_lock<Lock> noted(lock_);
        slot->firstSum = firstSum;
        noteFirstBlock(slot);
        while (!slot->wantsRest && depth < kPeerDepth && !stop_) {
            Slot* peer = takeQueuedPeer(slot);
            if (!peer)
                break;
            noted.unlock();
            read(peer, buffer, depth + 1, noted);
        }
        return slot->wantsRest ? UINT32_MAX : 1u;
    };
    const bool done = QVCrc32::readBlocksAhead(slot->path.toByteArray(), slot->length, upTo, &slot->crcs, buffer, &stop_, true,
                                               slot->resourceKnownEmpty, first ? std::function<uint32_t(uint32_t)>(afterFirst) : nullptr,
                                               &uncached_);
    if (!done && slot->crcs && slot->crcs[0] == 0)
        releaseCRCsMemory(&slot->crcs);
    guard.lock();
    --running_;
    slot->failed = !done;
    slot->state = State::Done;
    // A peer that begins as it does may have been noted after its first block was read and before
    // this read ended: the rest it now wants is read on the next turn rather than left to the
    // comparison, which would read it alone on the search thread.
    const uint64_t blocks = (slot->length + QVCrc32::kBlockSize - 1) / QVCrc32::kBlockSize;
    if (done && slot->wantsRest && slot->crcs && slot->crcs[0] < blocks && !stop_) {
        slot->state = State::Queued;
        queue_.push_back(slot);
        if (idle_ > 0)
            wake_.notify_one();
    }
    if (waiting_ > 0)
        finished_.notify_all();
}

void SameSizeReadAhead::takeDiskRequests(std::vector<DiskRequest>* requests)
{
    requests->clear();
    size_t looked = 0;
    for (auto at = queue_.begin(); at != queue_.end() && looked < kDiskLookahead && requests->size() < kDiskAhead;
         ++at, ++looked) {
        Slot* slot = *at;
        const uint64_t first = std::min<uint64_t>(slot->length, QVCrc32::kBlockSize);
        if (!slot->firstKnown && !slot->firstAsked) {
            slot->firstAsked = true;
            // The item whole, up to kDiskGuessBytes: items planned side by side mostly share their first
            // block and are then read to the end, so waiting for that block before asking for the rest
            // would cost the disk's wait twice.
            requests->push_back({slot->path.toByteArray(), 0, std::min(slot->length, kDiskGuessBytes)});
        } else if (slot->firstKnown && slot->wantsRest && !slot->restAsked && slot->length > first) {
            slot->restAsked = true;
            requests->push_back({slot->path.toByteArray(), first, slot->length - first});
        }
    }
}

void SameSizeReadAhead::work(int niceValue)
{
    engine_walk::lowerCurrentThreadTo(niceValue);
    const unsigned index = started_++;
    QVCrc32::ChunkBuffer buffer;
    std::vector<DiskRequest> requests;
    std::unique_lock<Lock> guard(lock_);
    for (;;) {
        if (index >= kWorkersOnTheDisk && uncached_.load(std::memory_order_relaxed)) {
            // Not counted idle: the wake-ups for planned items go to the workers that take them.
            parked_.wait(guard, [this] { return stop_.load(); });
            return;
        }
        ++idle_;
        wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        --idle_;
        if (stop_)
            return;
        Slot* slot = queue_.front();
        queue_.pop_front();
        slot->state = State::Running;
        ++running_;
        if (uncached_.load(std::memory_order_relaxed))
            takeDiskRequests(&requests);
        guard.unlock();
        for (const DiskRequest& request : requests)
            QVCrc32::askDiskFor(request.path, request.offset, request.length);
        requests.clear();
        read(slot, buffer.data, 0, guard);
    }
}
