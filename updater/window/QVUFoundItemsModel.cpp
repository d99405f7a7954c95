/*
 * Table model of the updates found, one row per feed item. A row keeps its whole feed map in
 * items_, and data() works out the cells from it by column identifier and language_. The check
 * state and the scaled icon are stored in the same map, so they stay with their item. Maps are
 * taken out as copies and must be written back to take effect.
 */
#include "updater/window/QVUFoundItemsModel.h"

#include "updater/check/UpdateFeed.h"

namespace {
const QString kCheckColumnId = QStringLiteral("check_column");
}

// The position in the list is the column number, so the order must agree with the column constants
// and the header titles. The list is never deleted, which keeps it valid during program exit.
const QStringList& QVUFoundItemsModel::columnIdentifiers()
{
    static const QStringList& ids = *new QStringList{kCheckColumnId, kQVUName, kQVUVersion, kQVUFileSize};
    return ids;
}

QVUFoundItemsModel::QVUFoundItemsModel(QObject* parent) : QAbstractTableModel(parent) {}

void QVUFoundItemsModel::appendItem(const QVariantMap& feed)
{
    // First and last new row are both the old size: with two items present, row 2 is inserted. The
    // views must hear of it before the list changes.
    beginInsertRows({}, int(items_.size()), int(items_.size()));
    items_.append(feed);
    endInsertRows();
}

void QVUFoundItemsModel::clear()
{
    beginResetModel();
    items_.clear();
    endResetModel();
}

// Data that cannot be decoded gives a null image. The result is a square, so an icon of other
// proportions is stretched.
QImage QVUFoundItemsModel::getIconFromData(const QByteArray& data)
{
    QImage image = QImage::fromData(data);
    if (image.isNull())
        return {};
    return image.scaled(kIconSide, kIconSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A valid parent is a cell, and cells of a flat table have no children.
int QVUFoundItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

int QVUFoundItemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QImage QVUFoundItemsModel::iconForRow(int row) const
{
    QVariantMap item = items_.at(row).toMap();
    // Tests for the key, not for a usable image, so a failed decoding is stored too and not tried
    // again at each drawing.
    if (!item.contains(kIconKey) && item.contains(kQVUIcon)) {
        // Made once, before the first drawing, and kept with the item.
        item.insert(kIconKey, getIconFromData(item.value(kQVUIcon).toByteArray()));
        // data() is const, yet the icon has to be kept. No dataChanged is needed, as the visible
        // value stays the same.
        const_cast<QVariantList&>(items_)[row] = item;
    }
    return item.value(kIconKey).value<QImage>();
}

QVariant QVUFoundItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const QVariantMap item = items_.at(index.row()).toMap();
    if (index.column() == CheckColumn) {
        if (role == Qt::CheckStateRole)
            return item.value(kIsCheckedKey).toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)  // the box is read as its row's name
            return localizedItemWithDict(item, columnIdentifiers().at(NameColumn), language_).toString();
        return {};
    }
    // The tool tip carries the full text, useful where a cell shows it shortened.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return localizedItemWithDict(item, columnIdentifiers().at(index.column()), language_).toString();
    if (role == Qt::DecorationRole && index.column() == NameColumn) {
        const QImage icon = iconForRow(index.row());
        // An invalid variant tells the view there is no decoration.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return {};
}

bool QVUFoundItemsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != CheckColumn || role != Qt::CheckStateRole)
        return false;
    QVariantMap item = items_.at(index.row()).toMap();
    // Only Qt::Checked counts as checked; a partial state is stored as unchecked.
    item.insert(kIsCheckedKey, value.toInt() == Qt::Checked);
    items_[index.row()] = item;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags QVUFoundItemsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the standard delegate ignores clicks on the box.
    if (index.isValid() && index.column() == CheckColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant QVUFoundItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Translated once, at the first request, so a translator must be installed before then. The
    // check column has an empty title.
    static const QStringList& titles = *new QStringList{QString(), tr("Name"), tr("Version"), tr("Size")};
    return titles.value(section);
}
