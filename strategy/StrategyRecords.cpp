/*
 * Turns a walked history into the form that is saved, and a history into a search request.
 * strategyDataToSave completes the last entry, and lastCriteria and searchRequest read that same
 * entry, so the request finds the locations once the history has been completed.
 */
#include "strategy/StrategyRecords.h"

#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "strategy/StrategyKeys.h"

namespace strategy_records {

namespace k = strategy_keys;

QVariantList strategyDataToSave(const QVariantList& viewHistory, const QVariantMap& endOptions,
                                const QVariantList& strategyLocations)
{
    QVariantList history = viewHistory;
    if (history.isEmpty())
        return history;
    const QVariantMap last = history.last().toMap();
    QVariantMap criteria = last.value(k::criteria).toMap();
    QVariantMap basket = criteria.value(k::basketCriteria).toMap();
    basket.insert(sbcriteria::kBasketNameKey, endOptions.value(k::name).toString());
    criteria.insert(k::basketCriteria, basket);
    criteria.insert(k::listToScan, strategyLocations);
    // The entry is built anew from view, criteria and values; another key would not be carried
    // over. An entry without values stays without them.
    QVariantMap entry{{k::view, last.value(k::view)}, {k::criteria, criteria}};
    if (last.contains(k::values))
        entry.insert(k::values, last.value(k::values));
    history.last() = entry;
    return history;
}

QVariantMap strategyRecord(const QVariantList& history, const QByteArray& descriptionData)
{
    return {{k::viewHistory, history}, {k::descriptionData, descriptionData}};
}

QVariantMap lastCriteria(const QVariantList& history)
{
    return history.isEmpty() ? QVariantMap() : history.last().toMap().value(k::criteria).toMap();
}

QVariantMap searchRequest(const QVariantList& history)
{
    QVariantMap request = lastCriteria(history);
    bool mail = false;
    // One Mail location is enough. The flag is written in either case, so without locations it is
    // false.
    for (const QVariant& location : request.value(k::listToScan).toList())
        mail = mail || location.toMap().value(k::isMail).toBool();
    request.insert(k::isMail, mail);
    return request;
}

}  // namespace strategy_records
