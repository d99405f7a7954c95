#include "results/ui/QVSVFoundListView.h"

#include <QApplication>

#include "core/ui_text/QVDateUtilities.h"
#include "platform/accessibletext.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVPathElision.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QVSVFoundListView::QVSVFoundListView(QWidget* parent) : QTreeView(parent)
{
    setAccessibleName(pl::accessibleText(QStringLiteral("found_list")));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(false);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAllColumnsShowFocus(true);
    setTextElideMode(Qt::ElideMiddle);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // Every column keeps the width it is given: a stretched last column would push a column added
    // after it out of sight (and its stretched width would be stored as its own).
    header()->setStretchLastSection(false);
    // The rows' width stays what it is whether a basket's list fills the view or not: a scroll bar that came
    // and went with the rows would take its width from the columns, or push the last one out of sight.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new QVSVFoundListDelegate(this));
}

void QVSVFoundListView::setFoundItemsModel(QVSVFoundItemsModel* model)
{
    itemsModel = model;
    setModel(model);
}

QVSVFoundItemList QVSVFoundListView::selectedRows() const
{
    QVSVFoundItemList items;
    if (!itemsModel || !selectionModel())
        return items;
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        if (QVSVFoundItemPtr item = itemsModel->itemAtRow(index.row()))
            items.push_back(item);
    }
    return items;
}

bool QVSVFoundListView::ruleAboveRow(const std::vector<uint8_t>& shades, const std::vector<int32_t>& groups,
                                     size_t row)
{
    if (row == 0)
        return true;
    if (row >= groups.size())
        return row == groups.size() && row - 1 < shades.size() && shades[row - 1] % 2 == 1;
    return groups[row] != groups[row - 1];
}

void QVSVFoundListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (shading && itemsModel) {
        const int shade = index.data(QVSVFoundItemsModel::ShadeRole).toInt();
        painter->fillRect(option.rect, shadeColor(shade));
        const int row = index.row();
        bool rule = row == 0;
        if (!rule) {
            const QModelIndex above = itemsModel->index(row - 1, 0);
            rule = above.data(QVSVFoundItemsModel::GroupRole).toInt() != index.data(QVSVFoundItemsModel::GroupRole).toInt();
        }
        if (rule) {
            painter->setPen(kLineColor);
            painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        }
    }
    QTreeView::drawRow(painter, option, index);
}

void QVSVFoundListView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!shading || !itemsModel || itemsModel->rowCount() == 0)
        return;
    // The rows after the last item: light, with a closing rule when the last group is dark.
    const QModelIndex last = itemsModel->index(itemsModel->rowCount() - 1, 0);
    const QRect lastRect = visualRect(last);
    if (!lastRect.isValid() || lastRect.bottom() >= viewport()->height())
        return;
    QPainter painter(viewport());
    painter.fillRect(QRect(0, lastRect.bottom() + 1, viewport()->width(), viewport()->height()), kLightShade);
    if (last.data(QVSVFoundItemsModel::ShadeRole).toInt() % 2 == 1) {
        painter.setPen(kLineColor);
        painter.drawLine(0, lastRect.bottom() + 1, viewport()->width(), lastRect.bottom() + 1);
    }
}

void QVSVFoundListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        emit spaceBarPressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void QVSVFoundListView::focusInEvent(QFocusEvent* event)
{
    // The view would make its first row current (drawn framed) when it gets the focus already filled,
    // but not when it got it empty: a window made key after its list was filled (a restored result)
    // would look unlike one made key before. Only the user's own moves and the Tab key give a current row.
    const bool hadCurrent = currentIndex().isValid();
    QTreeView::focusInEvent(event);
    const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!hadCurrent && !byTab && currentIndex().isValid() && selectionModel())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void QVSVFoundListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit rowDoubleClicked(index.row());
    QTreeView::mouseDoubleClickEvent(event);
}

// ---- cells ----

int QVSVFoundListDelegate::textMargins(const QWidget* view)
{
    const QStyle* style = view ? view->style() : QApplication::style();
    return 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

int QVSVFoundListDelegate::dateStyleForWidth(int width)
{
    if (width >= 160)
        return 4;
    if (width >= 100)
        return 3;
    return 1;
}

QSize QVSVFoundListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    const int icon = option.decorationSize.height() > 0 ? option.decorationSize.height() : 16;
    size.setHeight(std::max({size.height(), indicator + 4, icon + 2}));
    return size;
}

QStringList QVSVFoundListDelegate::groupNeighbours(const QModelIndex& index)
{
    // The rows of the same group next to this one (a list sorted by group shows a group's rows together).
    constexpr int kLookedAt = 32;
    QStringList texts;
    const QVariant group = index.data(QVSVFoundItemsModel::GroupRole);
    if (!group.isValid() || group.toLongLong() == 0)
        return texts;
    for (int step : {-1, 1})
        for (int row = index.row() + step, seen = 0; seen < kLookedAt; row += step, ++seen) {
            const QModelIndex other = index.sibling(row, index.column());
            if (!other.isValid() || other.data(QVSVFoundItemsModel::GroupRole) != group)
                break;
            texts << other.data(Qt::DisplayRole).toString();
        }
    return texts;
}

void QVSVFoundListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant seconds = index.data(QVSVFoundItemsModel::SecondsRole);
    if (seconds.isValid() && seconds.toULongLong() != 0) {
        // The form the width asks for, or a shorter one when this font writes it wider than the cell.
        const int room = option->rect.width() - textMargins(option->widget);
        for (int form = dateStyleForWidth(option->rect.width());; form = form == 4 ? 3 : 1) {
            option->text = QVDateUtilities::sharedControl().stringWithSeconds(uint32_t(seconds.toULongLong()), form,
                                                                              true, form == 4);
            if (form == 1 || option->fontMetrics.horizontalAdvance(option->text) <= room)
                break;
        }
    }
    if (index.data(QVSVFoundItemsModel::InvisibleRole).toBool() && !option->icon.isNull()) {
        const QSize size = option->decorationSize;
        QPixmap faded(option->icon.pixmap(size).size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, option->icon.pixmap(size));
        painter.end();
        option->icon = QIcon(faded);
    }
    // A label is told by its colour: a selected row draws its dot as it is, not tinted by the selection.
    if ((option->state & QStyle::State_Selected) && !option->icon.isNull()
        && index.data(QVSVFoundItemsModel::IdentifierRole).toString().endsWith(QLatin1String("Label"))) {
        const qreal ratio = option->widget ? option->widget->devicePixelRatioF() : 1.0;
        const QPixmap dot = option->icon.pixmap(option->decorationSize, ratio);
        QIcon untinted(dot);
        untinted.addPixmap(dot, QIcon::Selected);
        option->icon = untinted;
    }
    // A path or parent folder loses folders from its front, never the folder that holds the item, and those
    // where it parts from the copies shown next to it in its group last: they are what tells the copies apart.
    // A path's name, which its row shows in its own column, gives way before that folder. A size asked without
    // a cell (the room a column wants) measures the whole path.
    const QString identifier = index.data(QVSVFoundItemsModel::IdentifierRole).toString();
    if ((identifier == QLatin1String("Path") || identifier == QLatin1String("Parent")) && option->rect.width() > 0) {
        option->textElideMode = Qt::ElideMiddle;
        const QFontMetrics metrics = option->fontMetrics;
        int room = option->rect.width() - textMargins(option->widget);
        if (!option->icon.isNull())
            room -= option->decorationSize.width() + 4;
        if (metrics.horizontalAdvance(option->text) > room)
            option->text = path_elision::elidedPath(
                option->text, groupNeighbours(index), room, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
                identifier == QLatin1String("Path") ? path_elision::LastPart::ItemName : path_elision::LastPart::Folder);
    }
    option->backgroundBrush = Qt::NoBrush;
}

void QVSVFoundListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool bulletColumn = index.data(QVSVFoundItemsModel::IdentifierRole).toString() == QLatin1String("DuplicateGroup");
    if (!bulletColumn || !showBullet) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Room for the bullet at the right edge of every row; the bullet only in the rows of the selected group.
    constexpr int kBullet = 6;
    QStyleOptionViewItem textOption = option;
    textOption.rect.setRight(option.rect.right() - kBullet - 3);
    QStyledItemDelegate::paint(painter, textOption, index);
    if (selectedGroup != 0 && index.data(QVSVFoundItemsModel::GroupRole).toInt() == selectedGroup) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.highlight());
        painter->drawEllipse(QRectF(option.rect.right() - kBullet - 1, option.rect.center().y() - kBullet / 2.0,
                                    kBullet, kBullet));
        painter->restore();
    }
}
