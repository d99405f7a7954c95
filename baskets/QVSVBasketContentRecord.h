#pragma once
#include "baskets/QVSVBasketTotals.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The record a saved result keeps of each basket of its column (its "basketsInfo"). Saved results come
// from anywhere: every value is checked for its type.
namespace basket_records {

namespace keys {
inline const QString basketKindID = QStringLiteral("basketKindID");
inline const QString ID = QStringLiteral("ID");
inline const QString foundSize = QStringLiteral("foundSize");
inline const QString foundCount = QStringLiteral("foundCount");
inline const QString trashedSize = QStringLiteral("trashedSize");
inline const QString trashedCount = QStringLiteral("trashedCount");
inline const QString removedSize = QStringLiteral("removedSize");
inline const QString removedCount = QStringLiteral("removedCount");
inline const QString basketTitle = QStringLiteral("basketTitle");
inline const QString itemInBasket = QStringLiteral("itemInBasket");
}  // namespace keys

// Basket kinds as the record writes them.
enum Kind { kAllItems = 1, kLabel = 2, kSmart = 3, kManual = 4 };

struct BasketContentRecord {
    int basketKindID = 0;
    int ID = 0;
    QVSVBasketTotals::Values totals;  // count and size are the found ones
    QString basketTitle;              // manual baskets
    QList<QByteArray> itemInBasket;   // manual baskets: one alias record per item
};

QVariantMap recordToMap(const BasketContentRecord& record);
// nullopt for a record without a kind and an id of the right type; other wrong-typed values read as 0.
std::optional<BasketContentRecord> recordFromMap(const QVariantMap& map);
std::vector<BasketContentRecord> recordsFromList(const QVariantList& list);
// The "foundCount" of the first record (the all-items basket), 0 without one.
int64_t firstFoundCount(const std::vector<BasketContentRecord>& records);

}  // namespace basket_records
