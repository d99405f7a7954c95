#pragma once
#include <QList>
#include <QVariantMap>

// The temporary baskets of the "Baskets" preference: location baskets ("Basket type" 5) and strategy
// baskets (6) made while the application runs, removed when it quits; location baskets left behind by a
// run that did not quit properly are removed at the next launch. Values that are not entries are skipped.
namespace basket_sweeps {

inline constexpr int kLocationBasketType = 5;
inline constexpr int kStrategyBasketType = 6;

// For each id, the first entry whose "Basket id" equals it is removed (under its criteria's "basketName").
QVariantMap withoutBasketIds(QVariantMap baskets, const QList<qint64>& basketIds);
// Every entry of "Basket type" 5 removed.
QVariantMap withoutLocationBaskets(QVariantMap baskets);

// The same on the shared preferences, saving them. deleteAllLocationBaskets does nothing at all (not even
// a save) when no temporary basket was made in this run.
void deleteAllLocationBaskets(const QList<qint64>& temporaryBasketIds);
void removeLocationBasketsIfAny();

}  // namespace basket_sweeps
