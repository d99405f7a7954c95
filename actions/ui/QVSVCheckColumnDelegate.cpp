/*
 * Paints a cell that holds just a check box, moved from the style's usual place to the middle, and
 * moves the clickable area with it. Painting and event handling both take the shift from
 * centringOffset, so a change to the position belongs there.
 */
#include "actions/ui/QVSVCheckColumnDelegate.h"

#include <QApplication>
#include <QPainter>

namespace {

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    // An option may carry no widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

int QVSVCheckColumnDelegate::centringOffset(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem laidOut = option;
    initStyleOption(&laidOut, index);
    const QRect box = styleOf(laidOut)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &laidOut, laidOut.widget);
    // For a cell from x 0 to 99 and a box from 3 to 18, the centres are 49 and 10, so the box
    // moves 39 to the right.
    return laidOut.rect.center().x() - box.center().x();
}

void QVSVCheckColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The style frames the current cell's text area; this cell has none, the frame would stand empty.
    cell.state &= ~QStyle::State_HasFocus;
    cell.text.clear();
    cell.features &= ~QStyleOptionViewItem::HasDisplay;
    QStyle* style = styleOf(cell);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, cell.widget);
    // An item without a check state gets its background only.
    if (!(cell.features & QStyleOptionViewItem::HasCheckIndicator))
        return;
    QStyleOptionViewItem box = cell;
    box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, cell.widget)
                   .translated(centringOffset(option, index), 0);
    // Cleared first so that exactly one of the three states is set below.
    box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    switch (cell.checkState) {
    case Qt::Unchecked: box.state |= QStyle::State_Off; break;
    case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
    case Qt::Checked: box.state |= QStyle::State_On; break;
    }
    painter->save();
    // In a column narrower than the box, the clip keeps it from painting over the neighbouring
    // cells.
    painter->setClipRect(cell.rect);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
    painter->restore();
}

bool QVSVCheckColumnDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    // A click ticks the box where it is drawn.
    QStyleOptionViewItem centred = option;
    // The base class works out the box's place from this rectangle, so shifting the whole
    // rectangle shifts the area that takes the click.
    centred.rect.translate(centringOffset(option, index), 0);
    return QStyledItemDelegate::editorEvent(event, model, centred, index);
}
