#pragma once
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

// A pop-up's list opens as wide as the pop-up, or as its longest text beside an icon, but the list also draws
// the mark of the chosen item before the texts, so the chosen item's text comes out shortened. This gives the
// list the width its widest item needs with that mark, as a menu of the same items would take.
inline void WidenListToItsItems(QComboBox* popup)
{
    if (!popup)
        return;
    QAbstractItemView* list = popup->view();
    QStyleOptionMenuItem option;
    option.initFrom(list);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NonExclusive;
    option.checked = true;
    option.maxIconWidth = popup->iconSize().width() + 4;
    option.font = list->font();
    const QFontMetrics metrics(option.font);
    int widest = 0;
    for (int i = 0; i < popup->count(); ++i) {
        option.text = popup->itemText(i);
        option.icon = popup->itemIcon(i);
        const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
        widest = std::max(widest, popup->style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, popup).width());
    }
    list->setMinimumWidth(widest + 2 * list->frameWidth());
}
