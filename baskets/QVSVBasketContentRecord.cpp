/*
 * Converts basket records to variant maps and back. Writing stores just the fields that belong to
 * the record's kind; reading looks for every field whatever the kind, so one that was not written
 * comes back as zero or stays at its default. Input is checked as it is read: a map without a
 * usable kind and ID gives no record, while other bad values are replaced or dropped.
 */
#include "baskets/QVSVBasketContentRecord.h"

#include "platform/variants.h"

#include <algorithm>
#include <limits>

namespace basket_records {

namespace {

int64_t count(const QVariantMap& map, const QString& key)
{
    return std::max<qint64>(pl::integerValue(map, key).value_or(0), 0);
}

uint64_t size(const QVariantMap& map, const QString& key)
{
    // Clamped before the cast: a stored -1 would otherwise turn into 2^64 - 1 bytes.
    return uint64_t(std::max<qint64>(pl::integerValue(map, key).value_or(0), 0));
}

}  // namespace

QVariantMap recordToMap(const BasketContentRecord& record)
{
    QVariantMap map{{keys::basketKindID, record.basketKindID}, {keys::ID, record.ID}};
    const QVSVBasketTotals::Values& t = record.totals;
    // A manual basket stores its title and aliases and returns here, so its totals are not kept.
    if (record.basketKindID == kManual) {
        QVariantList aliases;
        aliases.reserve(record.itemInBasket.size());
        for (const QByteArray& alias : record.itemInBasket)
            aliases.append(alias);
        map.insert(keys::basketTitle, record.basketTitle);
        map.insert(keys::itemInBasket, aliases);
        return map;
    }
    if (record.basketKindID == kAllItems || record.basketKindID == kLabel || record.basketKindID == kSmart) {
        // Capped because a size above INT64_MAX would turn negative as qint64 and be read back as
        // 0.
        map.insert(keys::foundSize, qint64(std::min<uint64_t>(t.size, INT64_MAX)));
        map.insert(keys::foundCount, qint64(t.count));
        map.insert(keys::trashedSize, qint64(std::min<uint64_t>(t.trashedSize, INT64_MAX)));
        map.insert(keys::trashedCount, qint64(t.trashedCount));
    }
    if (record.basketKindID == kAllItems || record.basketKindID == kLabel) {
        map.insert(keys::removedSize, qint64(std::min<uint64_t>(t.removedSize, INT64_MAX)));
        map.insert(keys::removedCount, qint64(t.removedCount));
    }
    return map;
}

std::optional<BasketContentRecord> recordFromMap(const QVariantMap& map)
{
    const std::optional<qint64> kind = pl::integerValue(map, keys::basketKindID);
    const std::optional<qint64> id = pl::integerValue(map, keys::ID);
    // The ID is rejected when out of int range, since narrowing it could yield another basket's
    // ID. The kind is clamped instead: 5000 becomes 1000, -3 becomes 0.
    if (!kind || !id || *id < INT32_MIN || *id > INT32_MAX)
        return std::nullopt;
    BasketContentRecord record;
    record.basketKindID = int(std::clamp<qint64>(*kind, 0, 1000));
    record.ID = int(*id);
    record.totals.size = size(map, keys::foundSize);
    record.totals.count = count(map, keys::foundCount);
    record.totals.trashedSize = size(map, keys::trashedSize);
    record.totals.trashedCount = count(map, keys::trashedCount);
    record.totals.removedSize = size(map, keys::removedSize);
    record.totals.removedCount = count(map, keys::removedCount);
    const QVariant title = map.value(keys::basketTitle);
    if (title.metaType().id() == QMetaType::QString)
        record.basketTitle = title.toString();
    const QVariant aliases = map.value(keys::itemInBasket);
    if (aliases.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& alias : aliases.toList()) {
            // Entries of another type are dropped, so the list can come back shorter.
            if (alias.metaType().id() == QMetaType::QByteArray)
                record.itemInBasket.append(alias.toByteArray());
        }
    }
    return record;
}

std::vector<BasketContentRecord> recordsFromList(const QVariantList& list)
{
    std::vector<BasketContentRecord> records;
    for (const QVariant& value : list) {
        // An unreadable entry is skipped without failing the rest, so positions in the result may
        // differ from those in the list.
        if (value.metaType().id() != QMetaType::QVariantMap)
            continue;
        if (std::optional<BasketContentRecord> record = recordFromMap(value.toMap()))
            records.push_back(std::move(*record));
    }
    return records;
}

int64_t firstFoundCount(const std::vector<BasketContentRecord>& records)
{
    // Depends on record order; no records count as 0.
    return records.empty() ? 0 : records.front().totals.count;
}

}  // namespace basket_records
