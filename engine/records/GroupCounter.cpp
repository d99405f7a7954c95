#include "engine/records/GroupCounter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// A slab is aligned to its size, so that a counter's address gives its slab.
constexpr std::size_t kSlabBytes = 4096;

struct Slab {
    // Counters handed out and not yet deleted, plus one while the slab still hands out counters.
    // Counters may be deleted on any thread.
    std::atomic<uint32_t> holds{1};
    uint32_t used = 0;  // counters handed out; changed under gFillingLock only
};
constexpr std::size_t kFirstSlot = (sizeof(Slab) + sizeof(GroupCounter) - 1) / sizeof(GroupCounter);
constexpr std::size_t kSlots = kSlabBytes / sizeof(GroupCounter) - kFirstSlot;

std::mutex gFillingLock;
Slab* gFilling = nullptr;  // the slab new counters come from

void dropHold(Slab* slab) noexcept
{
    if (slab->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~Slab();
        std::free(slab);
    }
}

}  // namespace

void* GroupCounter::operator new(std::size_t, const std::nothrow_t&) noexcept
{
    std::lock_guard guard(gFillingLock);
    if (gFilling && gFilling->used == kSlots) {
        dropHold(gFilling);
        gFilling = nullptr;
    }
    if (!gFilling) {
        void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!memory)
            return nullptr;
        gFilling = new (memory) Slab;
    }
    gFilling->holds.fetch_add(1, std::memory_order_relaxed);
    auto* slots = reinterpret_cast<GroupCounter*>(gFilling);
    return slots + kFirstSlot + gFilling->used++;
}

void* GroupCounter::operator new(std::size_t size)
{
    if (void* counter = operator new(size, std::nothrow))
        return counter;
    throw std::bad_alloc();
}

void GroupCounter::operator delete(void* counter) noexcept
{
    if (!counter)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(counter);
    dropHold(reinterpret_cast<Slab*>(address & ~std::uintptr_t(kSlabBytes - 1)));
}
