/*
 * Edits the map of baskets held in the preferences: two functions return a map with entries taken
 * out, and two wrappers read the stored map, pass it through one of them, store it again and save.
 */
#include "app/QVSVBasketSweeps.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"

namespace {
const QString kBasketsKey = QStringLiteral("Baskets");
const QString kBasketIdKey = QStringLiteral("Basket id");
const QString kBasketTypeKey = QStringLiteral("Basket type");

bool isEntry(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap;
}
}  // namespace

namespace basket_sweeps {

QVariantMap withoutBasketIds(QVariantMap baskets, const QList<qint64>& basketIds)
{
    for (qint64 basketId : basketIds) {
        for (auto it = baskets.begin(); it != baskets.end(); ++it) {
            if (!isEntry(it.value()))
                continue;
            bool isNumber = false;
            // A missing id also converts to 0, so without isNumber an entry that has none would
            // match basket id 0.
            const qint64 entryId = it.value().toMap().value(kBasketIdKey).toLongLong(&isNumber);
            if (isNumber && entryId == basketId) {
                // The entry that has the id goes, whatever name it carries: a name that differs from its
                // key must never take another basket with it.
                baskets.erase(it);
                // The erase has invalidated the iterator, so the inner loop must end here; the
                // next id starts again from the beginning.
                break;
            }
        }
    }
    return baskets;
}

QVariantMap withoutLocationBaskets(QVariantMap baskets)
{
    for (auto it = baskets.begin(); it != baskets.end();) {
        // Erasing yields the next entry, so the iterator is advanced only when the entry stays.
        if (isEntry(it.value()) && short(it.value().toMap().value(kBasketTypeKey).toInt()) == kLocationBasketType)
            it = baskets.erase(it);
        else
            ++it;
    }
    return baskets;
}

void deleteAllLocationBaskets(const QList<qint64>& temporaryBasketIds)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs || temporaryBasketIds.isEmpty())
        return;
    prefs->setObject(withoutBasketIds(prefs->objectForKey(kBasketsKey).toMap(), temporaryBasketIds), kBasketsKey);
    prefs->saveDefaults();
}

void removeLocationBasketsIfAny()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    // Stores and saves even when no location basket was found.
    prefs->setObject(withoutLocationBaskets(prefs->objectForKey(kBasketsKey).toMap()), kBasketsKey);
    prefs->saveDefaults();
}

}  // namespace basket_sweeps
