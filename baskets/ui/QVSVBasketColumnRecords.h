#pragma once
#include "baskets/QVSVBasketRecords.h"

#include <QVariantList>

#include <vector>

class QVSVBasketCntrl;

// The basket column's part of a saved result: one record per basket in column order when saving, and
// the totals and manual baskets put back into a restored window's column. Main thread.
namespace basket_column_records {

// One record per basket; *theAreManualBaskets is set when a manual basket is among them. A manual
// basket's items are given in manualItems (one list per manual record, in order) and their alias
// records left for basket_records::withManualItems to make on a worker: that looks at each item's file.
QVariantList allBasketsContentInfo(const QVSVBasketCntrl& column, bool* theAreManualBaskets,
                                   std::vector<QVSVFoundItemList>* manualItems);

// Applies the saved records to a column whose start-up baskets are filled: the totals go to the
// baskets that exist again (by id; the all-items basket's removed count grows by filesNotFoundCount),
// and every manual record becomes a new manual basket at the end of the column, in saved order, holding
// the items found for it (manualItems: one list per manual record). Answers the baskets made.
int setAllBasketsContentInfo(QVSVBasketCntrl& column, const std::vector<basket_records::BasketContentRecord>& records,
                             const std::vector<QVSVFoundItemList>& manualItems, uint32_t filesNotFoundCount);

}  // namespace basket_column_records
