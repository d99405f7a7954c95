/*
 * A hash table with linear probing, keyed by the item's address; the item itself is never read. A
 * null item marks a free slot, and answers leave only through clear, so a probe may stop at the
 * first free slot.
 */
#include "smart_baskets/SmartBasketPresence.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
constexpr std::size_t kLeastSlots = 16;
}

// A count of 1000 asks for 2048 slots; a table already that large is kept.
void SmartBasketPresence::reserve(std::size_t count)
{
    // At most half full, so that a probe ends after a few slots.
    const std::size_t wanted = std::bit_ceil(std::max(kLeastSlots, count * 2));
    if (wanted > table.size())
        grow(wanted);
}

// The mask needs a non-empty table whose size is a power of two, so callers check or grow first.
std::size_t SmartBasketPresence::slotOf(const QVSVFoundItem* item) const
{
    const auto bits = reinterpret_cast<std::uintptr_t>(item);
    return std::size_t((uint64_t(bits >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (table.size() - 1);
}

// Slots depend on the table size, so every answer is learned again. The new size must leave room
// for them, or learn would grow again midway.
void SmartBasketPresence::grow(std::size_t slotCount)
{
    std::vector<Slot> old;
    old.swap(table);
    table.assign(slotCount, Slot{});
    used = 0;
    for (const Slot& slot : old)
        if (slot.item)
            learn(slot.item, slot.present);
}

void SmartBasketPresence::learn(const QVSVFoundItem* item, bool present)
{
    if (!item)
        return;
    // Growing before the probe guarantees a free slot, without which the loop for a new item would
    // not end.
    if ((used + 1) * 2 > table.size())
        grow(std::max(kLeastSlots, table.size() * 2));
    for (std::size_t slot = slotOf(item);; slot = (slot + 1) & (table.size() - 1)) {
        if (table[slot].item == item)
            return;
        if (!table[slot].item) {
            table[slot] = {item, present};
            ++used;
            return;
        }
    }
}

std::optional<bool> SmartBasketPresence::find(const QVSVFoundItem* item) const
{
    if (table.empty() || !item)
        return std::nullopt;
    for (std::size_t slot = slotOf(item);; slot = (slot + 1) & (table.size() - 1)) {
        if (table[slot].item == item)
            return table[slot].present;
        if (!table[slot].item)
            return std::nullopt;
    }
}

void SmartBasketPresence::clear()
{
    table.clear();
    table.shrink_to_fit();
    used = 0;
}
