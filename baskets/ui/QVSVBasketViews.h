#pragma once
#include "baskets/QVSVBasketController.h"

#include "baskets/ui/QVSVBasketSuperview.h"

namespace basket_views {

// The view of a basket of the given kind, loaded from the kind's window file with its texts localized:
// a title row (icon "image", title "titleFld", its editor "titleEditor", totals "counts" and, unless the
// basket is manual, the spinner "spinning"); the all-items view also holds its info box "infoView".
// The caller owns the view.
QVSVBasketSuperview* loadBasketView(QVSVBasketKind kind);

}  // namespace basket_views
