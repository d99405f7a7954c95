#pragma once
#include "baskets/QVSVBasketController.h"

#include <QIcon>
#include <QLabel>
#include <QString>

// What the parts of the basket column share: the names of the rows' fields, the strings-table keys and
// preferences more than one part uses, and the basket images.
namespace basket_cntrl {

inline const QString kTitleLabel = QStringLiteral("titleFld");
inline const QString kImageLabel = QStringLiteral("image");
inline const QString kTitleEditor = QStringLiteral("titleEditor");

inline const QString kDeleteBasketKey = QStringLiteral("Delete_Basket");
inline const QString kDeleteBasketDescrKey = QStringLiteral("Delete_Basket_Descr");
inline const QString kDeleteButtonKey = QStringLiteral("Delete_Button");
inline const QString kCancelButtonKey = QStringLiteral("Cancel_Button");

inline const QString kBasketSizePreference = QStringLiteral("Basket Size");

inline const QString kSavedBasketIdKey = QStringLiteral("Basket id");
inline const QString kSavedBasketNameKey = QStringLiteral("basketName");

inline QString basketImagePath(const QString& name)
{
    return QStringLiteral(":/images/") + name + QStringLiteral(".svg");
}

// The image of a manual, smart or search basket, full or empty.
inline QString basketImageName(QVSVBasketKind kind, bool empty)
{
    static const QString images[3][2] = {{QStringLiteral("Smart_Basket"), QStringLiteral("Empty_Smart_Basket")},
                                         {QStringLiteral("Manual_Basket"), QStringLiteral("Empty_Manual_Basket")},
                                         {QStringLiteral("Search_Basket"), QStringLiteral("Empty_Search_Basket")}};
    const int row = kind == QVSVBasketKind::Smart ? 0 : kind == QVSVBasketKind::Manual ? 1 : 2;
    return images[row][empty ? 1 : 0];
}

inline void showBasketIcon(QLabel* image, const QString& name)
{
    if (!image)
        return;
    const QIcon icon(basketImagePath(name));
    image->setPixmap(icon.pixmap(image->size(), image->devicePixelRatioF()));
    image->setProperty("imageName", name);
}

}  // namespace basket_cntrl
