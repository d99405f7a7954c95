#pragma once
#include "baskets/QVSVBasketController.h"
#include "results/QVSVFoundItem.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class QVSVFoundItemsController;

namespace basket_jobs {

using UserBaskets = std::function<std::vector<QVSVItemBasket*>()>;

// Evaluates the criteria (the basket's, with "basketArray" in its in-memory form) over the window's
// items, on the calling (worker) thread, and registers the basket with every item it takes (under the
// window's lock). Never waits for the main thread.
QVSVFoundItemList collectSmartItems(QVSVFoundItemsController& controller, QVSVBasketController& basket,
                                    const QVariantMap& criteria, const UserBaskets& userBaskets);

// The default smart baskets in the order of their "Basket id", read from the bundle.
QVariantList defaultBasketRecords();

// The record of the given "Basket id" in a list of records, or an empty map.
QVariantMap recordWithBasketId(const QVariantList& records, int basketId);

}  // namespace basket_jobs
