#pragma once
#include <cstdint>
#include <mutex>

// Count and size of the items a basket holds, and of those it lost to the trash. Guarded by its own
// lock so that a worker can count while the window reads; totals never go below zero.
class QVSVBasketTotals {
public:
    struct Values {
        int64_t count = 0;
        uint64_t size = 0;
        int64_t trashedCount = 0;
        uint64_t trashedSize = 0;
        // Items that left the results by another way than the Trash.
        int64_t removedCount = 0;
        uint64_t removedSize = 0;
        friend bool operator==(const Values&, const Values&) = default;
    };
    Values values() const;
    void set(int64_t count, uint64_t size);
    void add(int64_t count, uint64_t size);
    // Every total at once (a saved result's record); counts below zero read as zero.
    void setValues(const Values& values);
    // One held item of this size is gone; the trashed totals grow when trashed, else the removed ones.
    void remove(uint64_t size, bool isTrashed);
    // One item left the results: what it was counted in grows, the found totals stay as last listed.
    void addLeaving(uint64_t size, bool isTrashed);
    // One held item is gone: the found totals go down, and with countTrashed the trashed ones grow.
    void lowerFound(uint64_t size, bool countTrashed);
    void clear();

private:
    mutable std::mutex lock;
    Values v;
};
