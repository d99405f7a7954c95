/*
 * Runs the title, the found items and the baskets through one SHA-256 hash in a fixed order and
 * returns the raw result. Numbers go in as the bytes they have in memory, so the order, the type
 * and the width of each value shape the digest just as its content does. Changing any of these
 * gives another digest for the same content.
 */
#include "results/ui/QVSVResultDigest.h"

#include "baskets/QVSVBasketController.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "results/QVSVFoundItemsController.h"

#include <QCryptographicHash>

namespace {

template <typename Number>
void addNumber(QCryptographicHash& hash, Number value)
{
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
}

void addText(QCryptographicHash& hash, const QString& text)
{
    // The length goes first to keep neighbouring texts apart: without it "ab" then "c" would feed
    // the same bytes as "a" then "bc".
    addNumber(hash, qint64(text.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar))));
}

}  // namespace

QByteArray resultContentDigest(const QString& title, const QVSVFoundItemsController& items,
                               const QVSVBasketCntrl* baskets)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addText(hash, title);
    const QVSVFoundItemList all = items.allItems();
    // Null entries count here although the loop skips them.
    addNumber(hash, quint64(all.size()));
    for (const QVSVFoundItemPtr& item : all) {
        if (!item)
            continue;
        addNumber(hash, quint64(item->id()));
        addNumber(hash, item->groupCount());
        addNumber(hash, item->itemsInGroup());
        addNumber(hash, item->userFlag());
        addNumber(hash, item->sorvaneLabel());
    }
    if (baskets) {
        addNumber(hash, baskets->itemsCheckedCount());
        addText(hash, baskets->criteriaDescriptionOfMainBasket());
        addNumber(hash, baskets->basketsCount());
        for (int index = 0; index < baskets->basketsCount(); ++index) {
            const std::shared_ptr<QVSVBasketController> basket = baskets->basketAtIndex(index);
            if (!basket)
                continue;
            addNumber(hash, int(basket->kind()));
            addNumber(hash, basket->basketId());
            addText(hash, basket->title());
            const QVSVBasketTotals::Values totals = basket->totals().values();
            for (const uint64_t value : {uint64_t(totals.count), totals.size, uint64_t(totals.trashedCount),
                                         totals.trashedSize, uint64_t(totals.removedCount), totals.removedSize})
                addNumber(hash, value);
            // Only a Manual basket adds its items, in their order; a null one goes in as 0 and so
            // keeps its place.
            if (basket->kind() == QVSVBasketKind::Manual) {
                const QVSVFoundItemList held = basket->items();
                addNumber(hash, quint64(held.size()));
                for (const QVSVFoundItemPtr& item : held)
                    addNumber(hash, item ? quint64(item->id()) : quint64(0));
            }
        }
    }
    return hash.result();
}
