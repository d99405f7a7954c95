/*
 * Turns the items of manual baskets into alias records for saving, and finds them again after a
 * restore. Saving goes through withManualItems(); restoring builds a FoundItemsByName over the
 * result's items and passes it to manualBasketItems(). Both directions pair lists with manual
 * records by position, so the order of the records must not change in between.
 */
#include "baskets/QVSVBasketRecords.h"

#include "platform/catalog.h"
#include "platform/aliasrecordpath.h"
#include "platform/volumetraits.h"

#include <QFileInfo>

#include <algorithm>

namespace basket_records {

// The answer can be shorter than the input: an item that is null, has no present file or yields an
// empty alias is skipped.
QList<QByteArray> itemsAliasData(const QVSVFoundItemList& items)
{
    QList<QByteArray> aliases;
    aliases.reserve(qsizetype(items.size()));
    for (const QVSVFoundItemPtr& item : items) {
        const std::optional<pl::FSRef> ref = item ? item->presentRef() : std::nullopt;
        if (!ref)
            continue;
        if (QByteArray alias = pl::makeAliasRecord(*ref); !alias.isEmpty())
            aliases.append(std::move(alias));
    }
    return aliases;
}

// With kinds 1, 4, 2, 4 the second and fourth records take manualItems[0] and [1]. A manual record
// without a matching list gets an empty one; other records pass unchanged.
QVariantList withManualItems(const QVariantList& records, const std::vector<QVSVFoundItemList>& manualItems)
{
    QVariantList made;
    made.reserve(records.size());
    size_t manual = 0;
    for (const QVariant& entry : records) {
        QVariantMap map = entry.toMap();
        if (map.value(keys::basketKindID).toInt() != kManual) {
            made.append(entry);
            continue;
        }
        QVariantList aliases;
        if (manual < manualItems.size())
            for (const QByteArray& alias : itemsAliasData(manualItems[manual]))
                aliases.append(alias);
        ++manual;
        map.insert(keys::itemInBasket, aliases);
        made.append(map);
    }
    return made;
}

FoundItemsByName::FoundItemsByName(const QVSVFoundItemList& items)
{
    byName.reserve(items.size());
    for (const QVSVFoundItemPtr& item : items) {
        if (item && !item->isRemoved())
            byName[item->name().toCaseFolded()].push_back(item);
    }
}

QVSVFoundItemPtr FoundItemsByName::itemForAlias(const QByteArray& alias) const
{
    // By path only, as the restored items were found; the file then decides among equal names.
    const QString path = pl::aliasRecordPath(alias);
    int status = 0;
    const pl::FSRef ref = path.isEmpty() ? pl::FSRef() : pl::makeFSRef(path, &status);
    if (status != pl::kNoErr || !ref.valid)
        return {};
    // The name must be folded exactly as in the constructor, or the lookup misses.
    const auto found = byName.find(QFileInfo(ref.path()).fileName().toCaseFolded());
    if (found == byName.end())
        return {};
    // Where the volume's numbers do not last (a stick, a share) the item is the one found at that place.
    const bool byPlace = !pl::inodeNumbersLastAt(ref.path());
    for (const QVSVFoundItemPtr& item : found->second) {
        const pl::FSRef& stored = item->storedRef();
        // Device and inode are compared together, because an inode number is unique only within
        // its volume.
        if (byPlace ? stored.nativePath == ref.nativePath : (stored.device == ref.device && stored.inode == ref.inode))
            return item;
    }
    return {};
}

std::vector<QVSVFoundItemList> manualBasketItems(const std::vector<BasketContentRecord>& records,
                                                 const FoundItemsByName& lookup, const std::atomic<bool>& stop,
                                                 std::atomic<int>* processed)
{
    std::vector<QVSVFoundItemList> baskets;
    for (const BasketContentRecord& record : records) {
        if (record.basketKindID != kManual)
            continue;
        QVSVFoundItemList& items = baskets.emplace_back();
        for (const QByteArray& alias : record.itemInBasket) {
            // Leaves only the inner loop: later manual records still get their list, though empty,
            // so positions keep matching.
            if (stop.load())
                break;
            if (QVSVFoundItemPtr item = lookup.itemForAlias(alias)) {
                if (std::find(items.begin(), items.end(), item) == items.end())
                    items.push_back(std::move(item));
            }
            // Aliases that led to no item count as well, so the progress reaches the full number
            // unless stopped.
            if (processed)
                processed->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return baskets;
}

}  // namespace basket_records
