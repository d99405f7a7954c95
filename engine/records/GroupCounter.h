#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

// The member count of one duplicate group, shared by the group's nodes. Made with new when the group
// forms and deleted by whoever drops the count to zero (see TreeToCheck.h). A search makes one per
// group, so they come from slabs of their own: eight bytes each instead of a 32-byte malloc chunk. A
// deleted counter's place is not handed out again; its slab goes back to the heap when the last of its
// counters is deleted. Counters may be made and deleted on any thread.
struct GroupCounter final {
    // 64-bit so that a group of 65,536 members or more cannot wrap it to zero while members still
    // point at it.
    uint64_t members = 0;

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* counter) noexcept;
};
static_assert(sizeof(GroupCounter) == 8);
