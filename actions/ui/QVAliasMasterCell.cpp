/*
 * Draws and handles the rows that stand for the members of a duplicate group and leaves other rows
 * to the standard delegate; a row's IsMemberRole value decides which. Painting, tool tips and
 * mouse handling take their places from the same rectangle functions, so that what is drawn and
 * what can be clicked stay in step. attachTo must be called before clicks are followed: it sets
 * the delegate and puts an event filter on the view's viewport. The filter keeps a press in
 * pressedIndex_ and pressedArea_ until the release, which emits radioButtonAction when it falls
 * inside that area.
 */
#include "actions/ui/QVAliasMasterCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {
constexpr int kImageSize = 32;
constexpr int kRowHeight = 42;

// A font set in pixels answers -1 as its point size, so 9 points are taken then; a 10 point font
// gives 8.5.
QFont subtitleFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 9);
    return font;
}
}  // namespace

QVAliasMasterCell::QVAliasMasterCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect QVAliasMasterCell::imageRectForBounds(const QRect& b)
{
    return QRect(b.x() + 5, b.y() + 4, kImageSize, kImageSize);
}

QRect QVAliasMasterCell::radioButtonRectForBounds(const QRect& b)
{
    return QRect(b.x() + 41, b.y() + 5, 16, 16);
}

// The width is the text's plus 2, but at most the row's width less 78 (61 before the title and 17
// after it), and never negative: a row 200 wide leaves 122 for the name.
QRect QVAliasMasterCell::titleRectForBounds(const QRect& b, const QString& title, const QFont& font) const
{
    const QFontMetrics metrics(font);
    const int x = b.x() + 61;
    const int width = std::max(0, std::min(metrics.horizontalAdvance(title) + 2, b.x() + b.width() - 17 - x));
    return QRect(x, b.y() + 4, width, metrics.height());
}

// The 4 added pixels bridge the space between button and name, so the area ends where the title
// does: with a title 80 wide it runs from 41 to 41 + 16 + 80 + 4 = 141, which is 61 + 80. Its
// height stays the button's 16.
QRect QVAliasMasterCell::radioButtonRectWithBounds(const QRect& b, const QString& title, const QFont& font) const
{
    QRect area = radioButtonRectForBounds(b);
    area.setWidth(area.width() + titleRectForBounds(b, title, font).width() + 4);
    return area;
}

void QVAliasMasterCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(IsMemberRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect b = option.rect;
    const bool enabled = index.data(EnabledRole).toBool();
    const bool checked = index.data(CheckedRole).toBool();
    const bool selected = option.state & QStyle::State_Selected;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, option.widget);

    painter->save();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect imageRect = imageRectForBounds(b);
    if (!icon.isNull()) {
        painter->setOpacity(enabled ? 1.0 : 0.5);
        icon.paint(painter, imageRect);
        painter->setOpacity(1.0);
    } else {
        QPen pen(Qt::gray, 0, Qt::DashLine);
        pen.setDashPattern({4, 2});
        pen.setDashOffset(1);
        painter->setPen(pen);
        // An outline reaches one pixel past its rectangle to the right and below, so it is made
        // one smaller to stay within the image's 32 by 32.
        painter->drawRect(imageRect.adjusted(0, 0, -1, -1));
    }

    const QString title = index.data(Qt::DisplayRole).toString();
    const QRect titleRect = titleRectForBounds(b, title, option.font);
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(option.font).elidedText(title, Qt::ElideRight, titleRect.width()));

    const QString path = index.data(PathRole).toString();
    if (!path.isEmpty()) {
        const QFont small = subtitleFont(option.font);
        const QFontMetrics metrics(small);
        // Starts 20 left of the name, at 41, straight under the round button; setRight then gives
        // the width by moving the right edge alone.
        QRect subtitle(titleRect.x() - 20, titleRect.bottom() + 1, 0, titleRect.height());
        subtitle.setRight(b.right());
        QColor colour = Qt::gray;
        if (selected)
            colour = enabled ? QColor(Qt::white) : QColor(Qt::lightGray);
        painter->setFont(small);
        painter->setPen(colour);
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(path, Qt::ElideRight, subtitle.width()));
    }

    QStyleOptionButton radio;
    radio.rect = radioButtonRectForBounds(b);
    radio.state = (checked ? QStyle::State_On : QStyle::State_Off) | (enabled ? QStyle::State_Enabled : QStyle::State_None);
    // Shown pressed while the mouse is held inside the area; eventFilter repaints it as the mouse
    // leaves and comes back.
    if (enabled && mouseDownInRadioButton_ && pressedIndex_ == index)
        radio.state |= QStyle::State_Sunken;
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, option.widget);
    painter->restore();
}

QSize QVAliasMasterCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(IsMemberRole).toBool())
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 18);
    const int width = QFontMetrics(option.font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 58;
    return QSize(width, kRowHeight);
}

bool QVAliasMasterCell::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.data(IsMemberRole).toBool())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A name cut at its end is shown whole beside the mouse.
    const QString title = index.data(Qt::DisplayRole).toString();
    if (titleIsCut(option.rect, title, option.font)) {
        QToolTip::showText(event->globalPos(), title, view ? view->viewport() : nullptr,
                           titleRectForBounds(option.rect, title, option.font));
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

bool QVAliasMasterCell::titleIsCut(const QRect& b, const QString& title, const QFont& font) const
{
    // The same 2 pixels as in titleRectForBounds, so a name that fits compares equal: a text of
    // 100 needs 102, fits a row of 200 (122 free) and is cut in one of 170 (92 free).
    return QFontMetrics(font).horizontalAdvance(title) + 2 > titleRectForBounds(b, title, font).width();
}

void QVAliasMasterCell::attachTo(QAbstractItemView* view)
{
    view_ = view;
    view->setItemDelegate(this);
    view->viewport()->installEventFilter(this);
}

bool QVAliasMasterCell::eventFilter(QObject* watched, QEvent* event)
{
    if (!view_ || watched != view_->viewport())
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    // The second press of a quick pair comes as a double click; without it here that click would
    // be lost.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = view_->indexAt(point);
        if (!index.isValid() || !index.data(IsMemberRole).toBool())
            return false;
        const QRect area = radioButtonRectWithBounds(view_->visualRect(index), index.data(Qt::DisplayRole).toString(),
                                                     view_->font());
        // A click on the button or the name never changes the selection; the icon and the path are
        // left to the list.
        if (!area.contains(point))
            return false;
        if (index.data(EnabledRole).toBool()) {
            pressedIndex_ = index;
            pressedArea_ = area;
            mouseDownInRadioButton_ = true;
            view_->viewport()->update(area);
        }
        // A member that cannot be chosen swallows the press too, but holds nothing, so its release
        // chooses nothing.
        return true;
    }
    if (!pressedIndex_.isValid())
        return false;
    const bool inside = pressedArea_.contains(point);
    if (type == QEvent::MouseMove) {
        if (inside != mouseDownInRadioButton_) {
            mouseDownInRadioButton_ = inside;
            view_->viewport()->update(pressedArea_);
        }
        return true;
    }
    // The press is cleared before the signal goes out, so that a receiver that rebuilds the list
    // or runs an event loop finds no press still held.
    const QModelIndex index = pressedIndex_;
    pressedIndex_ = QPersistentModelIndex();
    mouseDownInRadioButton_ = false;
    view_->viewport()->update(pressedArea_);
    if (inside && index.isValid())
        emit radioButtonAction(index);
    return true;
}
