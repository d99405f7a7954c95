/*
 * Paints the lines of a contents outline and turns a press on a line's exclude button into the
 * excludeAction signal. Painting and mouse handling share excludeButtonRect, so the square drawn
 * is the square hit. A press remembers its line and starts tracking, moves refresh the pressed
 * look, and the release emits only while the pointer is on that line's button. The delegate has
 * its own copy of the pressed flag and rectangle, which setPressed hands over before it asks for a
 * repaint.
 */
#include "locations/ui/QVSVLocationOutlineView.h"

#include "core/ui/state/ResourceBundle.h"
#include "locations/LocationContentsModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QVSVImageAndTextCell::QVSVImageAndTextCell(QObject* parent)
    : QStyledItemDelegate(parent), eImage_(ResourceBundle::mainBundle().image(kExcludeImageName))
{
}

void QVSVImageAndTextCell::setExcludedIsSelected(bool selected, const QRect& rect)
{
    excludeIsSelected_ = selected;
    excludeRect_ = rect;
}

QRect QVSVImageAndTextCell::excludeButtonRect(const QRect& f)
{
    // Rounding up puts an odd spare pixel above the button: in a line at y 40 and 19 high, (19 -
    // 14) / 2 is 2.5, so the button starts at 43.
    return QRect(f.x() + 3, f.y() + int(std::ceil((f.height() - kButtonSide) / 2.0)), kButtonSide, kButtonSide);
}

QRect QVSVImageAndTextCell::iconRect(const QRect& f, int iconWidth, int iconHeight)
{
    // With a 16 pixel icon the parts follow each other without overlap: the button covers x + 3 to
    // x + 16, the icon x + 20 to x + 35, and textRect starts at x + 36.
    return QRect(f.x() + iconWidth + 4, f.y() + int(std::ceil((f.height() - iconHeight) / 2.0)), iconWidth, iconHeight);
}

QRect QVSVImageAndTextCell::textRect(const QRect& f, int iconWidth)
{
    return f.adjusted(iconWidth + 20, 0, 0, 0);
}

QSize QVSVImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(size.width() + kIconSide + 3);
    // At least 18, so that the 16 pixel icon keeps a pixel above and below. Row heights are
    // uniform, so one line's hint serves for the others too.
    size.setHeight(qMax(size.height(), 18));
    return size;
}

void QVSVImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect f = option.rect;
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    const bool excluded = index.data(LocationContentsModel::IsExcludedRole).toBool();
    const bool invisible = index.data(LocationContentsModel::IsInvisibleRole).toBool();

    // Selection and background as the style draws them, without its own icon and text.
    QStyleOptionViewItem back = opt;
    back.text.clear();
    back.icon = QIcon();
    back.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);

    QRect text = f;
    // An item without an icon gets no button either, and its text starts at the left edge of the
    // frame.
    if (!icon.isNull()) {
        const QRect button = excludeButtonRect(f);
        if (!excluded) {
            eImage_.paint(painter, button);
            // Only the tops are compared: excludeRect_ holds the top of the pressed line, not that
            // of its button.
            if (excludeIsSelected_ && excludeRect_.y() == f.y()) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(0, 0, 0, 128));
                painter->drawEllipse(QRectF(button).adjusted(1, 1, -1, -1));
                painter->restore();
            }
        }
        painter->save();
        painter->setOpacity(invisible || excluded ? 0.5 : 1.0);
        icon.paint(painter, iconRect(f, kIconSide, kIconSide));
        painter->restore();
        text = textRect(f, kIconSide);
    }
    // The inset is taken off the room as well, since the text is drawn that much further right: a
    // 100 pixel wide frame leaves 97 for the name.
    const QString shortened = opt.fontMetrics.elidedText(opt.text, Qt::ElideMiddle, text.width() - kTextInset);
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // The text cell's own inset from its frame.
    painter->drawText(text.adjusted(kTextInset, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shortened);
    painter->restore();
}

// The view is the delegate's parent and so deletes it; setItemDelegateForColumn does not take
// ownership.
QVSVLocationOutlineView::QVSVLocationOutlineView(QWidget* parent) : QTreeView(parent), cell_(new QVSVImageAndTextCell(this))
{
    setItemDelegateForColumn(0, cell_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setIconSize(QSize(QVSVImageAndTextCell::kIconSide, QVSVImageAndTextCell::kIconSide));
}

void QVSVLocationOutlineView::setPressed(bool inside)
{
    excludeIsSelected_ = inside;
    // The delegate paints from its own copy, so it must have the new state before the repaint
    // runs.
    cell_->setExcludedIsSelected(excludeIsSelected_, excludeRect_);
    viewport()->update();
}

void QVSVLocationOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Both flags are reset first, so a press elsewhere cannot inherit the tracking of an earlier
    // one. An excluded line has no button, and a press there goes to the tree view as usual.
    excludeIsSelected_ = false;
    tracking_ = false;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::LeftButton && index.isValid()
        && !index.data(LocationContentsModel::IsExcludedRole).toBool()) {
        const QRect line = visualRect(index);
        const QRect hit = QVSVImageAndTextCell::excludeButtonRect(line);
        if (hit.contains(point)) {
            tracking_ = true;
            pressedIndex_ = index;
            // The top is the line's, because paint compares it with the frame: for a line at y 40
            // and 18 high, 40 is stored although the button starts at 42.
            excludeRect_ = QRect(hit.x(), line.y(), QVSVImageAndTextCell::kButtonSide, QVSVImageAndTextCell::kButtonSide);
            setPressed(true);
            // The tree view never sees this press, so it neither changes the selection nor starts
            // a drag.
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void QVSVLocationOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // Taken anew from the persistent index at each move, so the button is still found if its line
    // has shifted during the press.
    const QRect line = pressedIndex_.isValid() ? visualRect(pressedIndex_) : QRect();
    setPressed(QVSVImageAndTextCell::excludeButtonRect(line).contains(event->position().toPoint()));
}

void QVSVLocationOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    tracking_ = false;
    const QRect line = pressedIndex_.isValid() ? visualRect(pressedIndex_) : QRect();
    const bool inside = QVSVImageAndTextCell::excludeButtonRect(line).contains(event->position().toPoint());
    // The index is copied and the tracking state cleared before the signal goes out, as a slot may
    // change the model or the view.
    const QModelIndex index = pressedIndex_;
    pressedIndex_ = QPersistentModelIndex();
    setPressed(false);
    // The index is tested too, as the hit alone proves nothing: for an empty line rectangle
    // excludeButtonRect still gives a 14 by 14 square near the origin.
    if (inside && index.isValid())
        emit excludeAction(index);
}
