#pragma once
#include "baskets/QVSVBasketContentRecord.h"
#include "results/QVSVFoundItem.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <optional>
#include <unordered_map>
#include <vector>

// The lookup that finds a manual basket's saved items again among a restored result's items.
namespace basket_records {

// A manual basket's saved form: the alias records of its items that still exist.
QList<QByteArray> itemsAliasData(const QVSVFoundItemList& items);

// The basket records with each manual record's alias records made from its items (manualItems: one
// list per manual record, in record order). Off the window's thread: each item's file is looked at.
QVariantList withManualItems(const QVariantList& records, const std::vector<QVSVFoundItemList>& manualItems);

// The restored found items by name, compared without regard to case; a saved alias is matched by name
// first and by file among equal names.
class FoundItemsByName {
public:
    explicit FoundItemsByName(const QVSVFoundItemList& items);
    // The item the alias leads to, or none (the alias does not resolve, or no item has that file).
    QVSVFoundItemPtr itemForAlias(const QByteArray& alias) const;

private:
    std::unordered_map<QString, std::vector<QVSVFoundItemPtr>> byName;
};

// The items of each manual-basket record, in record order (one list per manual record), found again
// through the lookup; stops early (keeping what was found) when stop is set.
std::vector<QVSVFoundItemList> manualBasketItems(const std::vector<BasketContentRecord>& records,
                                                 const FoundItemsByName& lookup, const std::atomic<bool>& stop,
                                                 std::atomic<int>* processed);

}  // namespace basket_records
