/*
 * Keeps a basket's found, trashed and removed figures under one lock, so values() hands out a
 * consistent set. Items leave in one of three ways, which differ in whether the found figures drop
 * and where the item is recorded.
 */
#include "baskets/QVSVBasketTotals.h"

#include <algorithm>

QVSVBasketTotals::Values QVSVBasketTotals::values() const
{
    std::lock_guard guard(lock);
    return v;
}

void QVSVBasketTotals::set(int64_t count, uint64_t size)
{
    std::lock_guard guard(lock);
    v.count = count < 0 ? 0 : count;
    v.size = size;
}

// Negative counts become 0; sizes are unsigned and taken as given.
void QVSVBasketTotals::setValues(const Values& values)
{
    std::lock_guard guard(lock);
    v = values;
    v.count = std::max<int64_t>(v.count, 0);
    v.trashedCount = std::max<int64_t>(v.trashedCount, 0);
    v.removedCount = std::max<int64_t>(v.removedCount, 0);
}

void QVSVBasketTotals::add(int64_t count, uint64_t size)
{
    std::lock_guard guard(lock);
    // A negative count may be passed: 2 plus -5 gives 0.
    v.count = v.count + count < 0 ? 0 : v.count + count;
    v.size += size;
}

void QVSVBasketTotals::remove(uint64_t size, bool isTrashed)
{
    std::lock_guard guard(lock);
    if (v.count <= 0)
        return;  // nothing held: an item this basket never counted
    --v.count;
    // Sizes are unsigned: taking 8 from 5 must give 0, not wrap to a huge number.
    v.size = size > v.size ? 0 : v.size - size;
    if (isTrashed) {
        ++v.trashedCount;
        v.trashedSize += size;
    } else {
        ++v.removedCount;
        v.removedSize += size;
    }
}

void QVSVBasketTotals::addLeaving(uint64_t size, bool isTrashed)
{
    std::lock_guard guard(lock);
    if (isTrashed) {
        ++v.trashedCount;
        v.trashedSize += size;
    } else {
        ++v.removedCount;
        v.removedSize += size;
    }
}

// Unlike remove(), an item not sent to the Trash leaves no trace in the removed figures.
void QVSVBasketTotals::lowerFound(uint64_t size, bool countTrashed)
{
    std::lock_guard guard(lock);
    if (v.count <= 0)
        return;
    --v.count;
    v.size = size > v.size ? 0 : v.size - size;
    if (countTrashed) {
        ++v.trashedCount;
        v.trashedSize += size;
    }
}

void QVSVBasketTotals::clear()
{
    std::lock_guard guard(lock);
    v = {};
}
