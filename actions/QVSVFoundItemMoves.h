#pragma once
#include "actions/QVSVMoveItem.h"
#include "results/QVSVFoundItem.h"

// The move engine's view of found items, and the way back from the ids it reports.
QVSVMoveItem moveItemFromFoundItem(const QVSVFoundItemPtr& item);
QVSVMoveItems moveItemsFromFoundItems(const QVSVFoundItemList& items);
