#pragma once
#include <cstddef>
#include <optional>
#include <vector>

class QVSVFoundItem;

// Whether found items' files were still there when asked, one answer per item, the first one kept.
// Open addressing keyed by the item: learning half a million answers allocates one table, not one
// node per answer.
class SmartBasketPresence {
public:
    // Room for count answers without growing.
    void reserve(std::size_t count);
    void learn(const QVSVFoundItem* item, bool present);
    std::optional<bool> find(const QVSVFoundItem* item) const;
    void clear();

private:
    struct Slot {
        const QVSVFoundItem* item = nullptr;
        bool present = false;
    };
    std::size_t slotOf(const QVSVFoundItem* item) const;
    void grow(std::size_t slotCount);

    std::vector<Slot> table;
    std::size_t used = 0;
};
