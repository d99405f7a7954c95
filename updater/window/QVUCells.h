#pragma once
#include <QStyledItemDelegate>

// The text of a list cell: vertically centred, shortened with "…" to the width it has.
class QVTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text rectangle inside part for a text of height h (centred, one point lower).
    static QRect textFrame(const QRect& part, int textHeight);
    static void drawText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& part, const QString& text);
};

// An icon at the left of the text: the icon gets w + 3 points, the text the rest.
class QVImageAndTextCell : public QVTextCell {
    Q_OBJECT
public:
    using QVTextCell::QVTextCell;
    static constexpr int kImageMargin = 3;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the image goes in a cell frame: x + 3, centred vertically; empty without an image.
    static QRect imageFrameForCellFrame(const QRect& frame, const QSize& imageSize);
};
