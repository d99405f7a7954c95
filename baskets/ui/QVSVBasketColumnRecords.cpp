/*
 * Turns the basket column into a list of records for saving, and applies such records to a column
 * again. Saving walks the column in order and hands the manual baskets' items out beside the
 * records. Restoring walks the records: manual ones become new baskets, the others only correct
 * the totals of a basket that is already there. Both directions pair records and items by
 * position, the n-th manual record with the n-th item list.
 */
#include "baskets/ui/QVSVBasketColumnRecords.h"

#include "baskets/ui/QVSVBasketCntrl.h"
#include "results/QVSVFoundItemsController.h"

#include <algorithm>

namespace basket_column_records {

namespace {

// Search baskets share the manual kind, so a saved search basket comes back as a manual one. The 0
// after the switch is for a value that none of the cases names.
int kindOf(QVSVBasketKind kind)
{
    switch (kind) {
    case QVSVBasketKind::All:
        return basket_records::kAllItems;
    case QVSVBasketKind::Label:
        return basket_records::kLabel;
    case QVSVBasketKind::Smart:
        return basket_records::kSmart;
    case QVSVBasketKind::Manual:
    case QVSVBasketKind::Search:
        return basket_records::kManual;
    }
    return 0;
}

}  // namespace

QVariantList allBasketsContentInfo(const QVSVBasketCntrl& column, bool* theAreManualBaskets,
                                   std::vector<QVSVFoundItemList>* manualItems)
{
    QVariantList records;
    for (int index = 0; index < column.basketsCount(); ++index) {
        const std::shared_ptr<QVSVBasketController> basket = column.basketAtIndex(index);
        if (!basket)
            continue;
        basket_records::BasketContentRecord record;
        record.basketKindID = kindOf(basket->kind());
        record.ID = basket->basketId();
        record.totals = basket->totals().values();
        if (record.basketKindID == basket_records::kManual) {
            record.basketTitle = basket->title();
            // Pushed for an empty basket too, or later lists would slip onto the wrong manual
            // records.
            if (manualItems)
                manualItems->push_back(basket->items());
            // Set here but never cleared, so the caller has to start it at false.
            if (theAreManualBaskets)
                *theAreManualBaskets = true;
        }
        records.append(basket_records::recordToMap(record));
    }
    return records;
}

int setAllBasketsContentInfo(QVSVBasketCntrl& column, const std::vector<basket_records::BasketContentRecord>& records,
                             const std::vector<QVSVFoundItemList>& manualItems, uint32_t filesNotFoundCount)
{
    int made = 0;
    size_t manualIndex = 0;
    for (const basket_records::BasketContentRecord& record : records) {
        if (record.basketKindID == basket_records::kManual) {
            const QVSVFoundItemList none;
            // With two lists and three manual records, the third has index 2, finds no list and
            // gets the empty one; its basket is still made.
            const QVSVFoundItemList& items = manualIndex < manualItems.size() ? manualItems[manualIndex] : none;
            ++manualIndex;
            const QString title = record.basketTitle.isEmpty() ? QStringLiteral("-") : record.basketTitle;
            const int index = column.newManualBasket(title);
            if (const std::shared_ptr<QVSVBasketController> basket = column.basketAtIndex(index)) {
                if (QVSVFoundItemsController* controller = column.foundItemsController()) {
                    // The basket's items and their links back to it change under one hold of the
                    // lock. Without a controller the basket stays empty but still counts as made.
                    std::lock_guard itemsGuard(controller->notificationLock());
                    basket->addItems(items);
                    for (const QVSVFoundItemPtr& item : basket->items())
                        item->addBasket(basket.get());
                }
                column.countBasket(*basket, basket->items());
                ++made;
            }
            continue;
        }
        const std::shared_ptr<QVSVBasketController> basket = column.basketWithId(record.ID);
        // The id alone is not enough: a record is dropped when its id now belongs to a basket of
        // another kind.
        if (!basket || kindOf(basket->kind()) != record.basketKindID)
            continue;
        // What was found is what the window lists now: the restored items, whose members may have changed
        // or gone since the save. What left the results before the save is the record's to tell.
        QVSVBasketTotals::Values values = basket->totals().values();
        values.trashedCount = record.totals.trashedCount;
        values.trashedSize = record.totals.trashedSize;
        // A smart basket keeps its current removed figures. With 3 removed in the record and 2
        // files not found, the all-items basket shows 5 and a label basket 3.
        if (record.basketKindID != basket_records::kSmart) {
            values.removedCount = record.totals.removedCount;
            values.removedSize = record.totals.removedSize;
            if (record.basketKindID == basket_records::kAllItems)
                values.removedCount += filesNotFoundCount;
        }
        basket->totals().setValues(values);
    }
    column.updateAllNeededBaskets();
    return made;
}

}  // namespace basket_column_records
