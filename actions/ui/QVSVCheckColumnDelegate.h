#pragma once
#include <QStyledItemDelegate>

// The check column of a list: the item's box alone, centred in its cell, with no text area and no
// current-cell frame (the row's highlight shows which row the keys act on). A click on the box, or
// Space on its cell, ticks it.
class QVSVCheckColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // How far the style's box, laid out at the left of the cell, moves to stand in its middle.
    int centringOffset(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
