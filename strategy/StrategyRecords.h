#pragma once
#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

// The saved form of a strategy (a StrategyRecord: {"viewHistory", "Description Data"}) and the search a
// finished strategy asks for.
namespace strategy_records {

// A copy of the history whose last entry holds the whole strategy: the current criteria with the basket
// named by the end step's name and "listToScan" the strategy's locations.
QVariantList strategyDataToSave(const QVariantList& viewHistory, const QVariantMap& endOptions,
                                const QVariantList& strategyLocations);
QVariantMap strategyRecord(const QVariantList& history, const QByteArray& descriptionData);
// The last entry's criteria: what a replay and the strategy's search start from.
QVariantMap lastCriteria(const QVariantList& history);
// The search request of a finished strategy: its criteria with "basketCriteria" and "listToScan", and
// "isMail" when a location searches Mail.
QVariantMap searchRequest(const QVariantList& history);

}  // namespace strategy_records
