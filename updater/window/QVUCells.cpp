/*
 * Draws list cells in layers: the style paints the row background alone, then the image and the
 * shortened text are drawn at positions worked out here. Both delegates share drawBackground and
 * drawText. In the image cell, painting and the editor's geometry use the same offset, image width
 * plus kImageMargin, and must change together.
 */
#include "updater/window/QVUCells.h"

#include "core/ui/ui_text/QVInterfaceUtilities.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace {
constexpr int kTruncateInTheMiddleOrEnd = 0x4000;

// Without an image the size is invalid, not zero, so callers test isValid() before using its width
// or height.
QSize imageSizeOf(const QModelIndex& index)
{
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    return image.isNull() ? QSize() : image.size();
}

// Text and icon are taken out because the style would otherwise draw them as well, beneath those
// drawn by the cell. The selection state stays, so the style still paints the highlight.
void drawBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    background.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}
}  // namespace

// For a part at y 10 with height 20 and a text height of 15, (20 - 15) / 2 is 2 and the extra
// point gives y 13.
QRect QVTextCell::textFrame(const QRect& part, int textHeight)
{
    const int y = part.y() + (part.height() - textHeight) / 2 + 1;
    return QRect(part.x(), y, part.width(), textHeight);
}

void QVTextCell::drawText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& part, const QString& text)
{
    const QFont font = QVInterfaceUtilities::themeFont(QVInterfaceUtilities::kThemeApplicationFont);
    const QFontMetrics metrics(font);
    // Measured with the same theme font that is set on the painter below; another font would make
    // the shortened text too long or too short.
    const QString shown = QVInterfaceUtilities::sharedControl().truncateString(
        text, kTruncateInTheMiddleOrEnd, QVInterfaceUtilities::kThemeApplicationFont, part.width());
    // The view uses one painter for many cells, so font and pen must be put back.
    painter->save();
    painter->setFont(font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textFrame(part, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

void QVTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The option passed in is const and lacks the item's own data, which initStyleOption fills
    // into the copy.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    drawBackground(painter, opt);
    drawText(painter, opt, opt.rect, index.data(Qt::DisplayRole).toString());
}

// Rounds a half point up: a 16-point image in a 17-point frame leaves 0.5, so it sits 1 below the
// top. An image taller than the frame starts above it.
QRect QVImageAndTextCell::imageFrameForCellFrame(const QRect& frame, const QSize& imageSize)
{
    if (!imageSize.isValid() || imageSize.isEmpty())
        return {};
    const int y = frame.y() + int(std::ceil((frame.height() - imageSize.height()) / 2.0));
    return QRect(QPoint(frame.x() + kImageMargin, y), imageSize);
}

void QVImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    drawBackground(painter, opt);
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    QRect textPart = opt.rect;
    if (!image.isNull()) {
        painter->drawImage(imageFrameForCellFrame(opt.rect, image.size()), image);
        // setLeft keeps the right edge, so the text gets narrower. With a 16-point image at left
        // 0, the image covers 3 to 18 and the text starts at 19.
        textPart.setLeft(opt.rect.left() + image.width() + kImageMargin);
    }
    drawText(painter, opt, textPart, index.data(Qt::DisplayRole).toString());
}

QSize QVImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    const QSize imageSize = imageSizeOf(index);
    size.rwidth() += (imageSize.isValid() ? imageSize.width() : 0) + kImageMargin;
    // Leaves a point above and below the image: 16 high asks for a row of at least 18.
    if (imageSize.isValid())
        size.setHeight(std::max(size.height(), imageSize.height() + 2));
    return size;
}

// Moves only the left edge, by 19 for a 16-point image, so that the editor leaves the icon
// visible; the base class then places it in the narrower rectangle.
void QVImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const QSize imageSize = imageSizeOf(index);
    opt.rect.setLeft(opt.rect.left() + (imageSize.isValid() ? imageSize.width() : 0) + kImageMargin);
    QStyledItemDelegate::updateEditorGeometry(editor, opt, index);
}
