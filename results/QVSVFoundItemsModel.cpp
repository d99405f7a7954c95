/*
 * Shows the controller's current list to Qt views as a flat table: rows are the items of one
 * constant list, columns the chosen identifiers. reload swaps in the controller's list of the
 * moment, and data() gets most cell values through valueInfoForItem, which turns a column
 * identifier into a value. File content and package sizes are only asked for when a cell's value
 * is wanted; signals of the content reader and the path checks, or a call of sizesChanged, then
 * have cells drawn again. Rows can also be ticked and dragged out.
 */
#include "results/QVSVFoundItemsModel.h"

#include "results/QVSVPathChecks.h"

#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/accessibletext.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"

#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QSet>
#include <QThreadPool>

#include <unordered_map>

namespace {

// A longer list is freed on a worker.
constexpr size_t kListFreedHere = 10000;

// The four characters of a code, when all of them can be shown.
QString codeText(uint32_t code)
{
    // The high byte comes first: 0x54455854 gives "TEXT". One byte outside 0x20 to 0x7E makes the
    // whole answer empty, so a code is never shown in part.
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((code >> shift) & 0xFF);
        if (byte < 0x20 || byte > 0x7E)
            return QString();
        text.append(QLatin1Char(byte));
    }
    return text;
}

}  // namespace

QVSVFoundItemsModel::QVSVFoundItemsModel(QVSVFoundItemsController* itemsController, QObject* parent)
    : QAbstractItemModel(parent), controller(itemsController)
{
    // Queued, so that reload runs from the event loop of the model's thread, even when the signal
    // is sent from another thread or in the middle of a call from the view.
    if (controller)
        connect(controller, &QVSVFoundItemsController::currentListChanged, this, &QVSVFoundItemsModel::reload,
                Qt::QueuedConnection);
    // Only the rows on screen are drawn again.
    auto drawAgain = [this] {
        // The last row and column are counts less one, so an empty list or no columns would put
        // invalid indexes into the signal.
        if (!rows->items.empty() && !columns.isEmpty())
            emit dataChanged(index(0, 0), index(int(rows->items.size()) - 1, int(columns.size()) - 1));
    };
    connect(&kinds, &QVSVContentReader::valuesRead, this, drawAgain);
    connect(&QVSVPathChecks::shared(), &QVSVPathChecks::pathsChanged, this, drawAgain);
}

void QVSVFoundItemsModel::setColumnIdentifiers(const QStringList& identifiers)
{
    // The same columns again leave the list as it is: a reset lays out every row of the view again.
    if (identifiers == columns)
        return;
    beginResetModel();
    columns = identifiers;
    // Kept for flags(), which views ask for cell by cell. It is -1 when the column is not shown,
    // and no valid index has that column.
    checkColumn = int(columns.indexOf(QStringLiteral("Check")));
    endResetModel();
}

void QVSVFoundItemsModel::reload()
{
    beginResetModel();
    // Without a controller an empty list is made, so that rows can be used elsewhere without a
    // null test. After the swap taken holds the old list, which is let go only when the reset is
    // over; a use count of one then means that no other holder is left.
    QVSVCurrentListPtr taken = controller ? controller->currentList() : std::make_shared<const QVSVCurrentList>();
    rows.swap(taken);
    endResetModel();
    // The list let go of may hold the last references to items that left (a removal of a hundred
    // thousand): they are freed off the window's thread.
    if (taken.use_count() == 1 && taken->items.size() > kListFreedHere)
        QThreadPool::globalInstance()->start([old = std::move(taken)]() mutable { old.reset(); });
}

void QVSVFoundItemsModel::sizesChanged()
{
    // Only the text of this one column is announced, so icons, ticks and the other columns need
    // not be asked for again.
    const int column = columnOf(QStringLiteral("Size"));
    if (column >= 0 && !rows->items.empty())
        emit dataChanged(index(0, column), index(int(rows->items.size()) - 1, column), {Qt::DisplayRole});
}

QVSVFoundItemPtr QVSVFoundItemsModel::itemAtRow(int row) const
{
    if (row < 0 || size_t(row) >= rows->items.size())
        return nullptr;
    return rows->items[size_t(row)];
}

int QVSVFoundItemsModel::rowOfItem(const QVSVFoundItem* item) const
{
    const QVSVFoundItemList& items = rows->items;
    // Compares addresses and may walk the whole list; for several items rowsOfItems does it in one
    // walk.
    for (size_t row = 0; row < items.size(); ++row) {
        if (items[row].get() == item)
            return int(row);
    }
    return -1;
}

std::vector<int> QVSVFoundItemsModel::rowsOfItems(const QVSVFoundItemList& items) const
{
    // One walk over the list serves all wanted items. The map keeps every position of a repeated
    // item: for items c, a, c and a list a, b, c the answer is 2, 0, 2. An item not in the list
    // keeps -1, and the walk ends once nothing is wanted any more.
    std::unordered_map<const QVSVFoundItem*, std::vector<size_t>> wanted;
    wanted.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        wanted[items[i].get()].push_back(i);
    std::vector<int> found(items.size(), -1);
    const QVSVFoundItemList& list = rows->items;
    for (size_t row = 0; row < list.size() && !wanted.empty(); ++row) {
        const auto entry = wanted.find(list[row].get());
        if (entry == wanted.end())
            continue;
        for (size_t i : entry->second)
            found[i] = int(row);
        wanted.erase(entry);
    }
    return found;
}

QVariant QVSVFoundItemsModel::valueInfoForItem(QVSVFoundItem& item, const QString& id) const
{
    // The type of the answer carries meaning: data() takes an unsigned 64-bit value for a date and
    // leaves its text blank, so a new column must not return one unless it is a date. An unknown
    // identifier gives an invalid QVariant.
    QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    if (id == QLatin1String("DuplicateGroup")) {
        // An item out of every group (a member that changed since a saved result) has no number to show.
        const int32_t group = item.groupCount();
        return controller && controller->isSameSearch() && group > 0 ? numbers.numberToFormatString(group) : QString();
    }
    if (id == QLatin1String("SystemLabel")) {
        // The table is keyed by twice the label index, as the Finder flags hold it.
        const int key = item.systemLabel();
        return key > 0 ? QVariant(SystemLabelImageWithKey(key, &ResourceBundle::mainBundle())) : QVariant();
    }
    if (id == QLatin1String("SorvaneLabel")) {
        const int label = item.sorvaneLabel();
        // Labels with an image run from 0 to 7. The image list is checked on its own, so a shorter
        // one gives an empty cell.
        if (!result_prefs::boolValue(result_prefs::showSorvaneLabel, true) || label < 0 || label >= 8)
            return QVariant();
        const QList<QIcon> images = Labelmages();
        return label < images.size() ? QVariant(images.at(label)) : QVariant();
    }
    if (id == QLatin1String("Name"))
        return pl::displayPath(item.name());
    if (id == QLatin1String("Date_Modified"))
        return QVariant::fromValue<qulonglong>(item.dateModified());
    if (id == QLatin1String("Date_Created"))
        return QVariant::fromValue<qulonglong>(item.dateCreated());
    if (id == QLatin1String("Size")) {
        if (item.isPlainFolder() && !QVSVFoundItemServices::current().calculateFolderSize())
            return QStringLiteral("-");
        uint64_t bytes = 0;
        // The cell does not wait for a missing size: it shows a dash and reports the item's id
        // through packageSizeWanted, when that is set. This happens each time the value is asked
        // for until the size is known, so the receiver has to expect the same id again.
        // sizesChanged() has the column drawn anew.
        if (!item.sizeIfKnown(&bytes)) {
            if (packageSizeWanted)
                packageSizeWanted(item.id());
            return QStringLiteral("-");
        }
        return result_prefs::formattedSize(bytes);
    }
    if (id == QLatin1String("Type"))
        return item.type() != 0 ? codeText(item.type()) : QString();
    if (id == QLatin1String("Creator"))
        return item.type() != 0 ? codeText(item.creator()) : QString();
    if (id == QLatin1String("Extension"))
        return pl::displayPath(item.extension());
    if (id == QLatin1String("Kind"))
        return item.kindToShow();
    if (id == QLatin1String("Parent"))
        return pl::displayPath(item.parent());
    // The path a shell or a file manager opens, never the stored "/Volumes/<name>" form.
    if (id == QLatin1String("Path"))
        return pl::displayPath(item.nativePath());
    if (id == QLatin1String("Song_Name"))
        return item.songName();
    if (id == QLatin1String("Artist"))
        return item.artist();
    if (id == QLatin1String("Album"))
        return item.album();
    if (id == QLatin1String("Genre"))
        return item.genre();
    if (id == QLatin1String("Year"))
        return item.year();
    if (id == QLatin1String("Duration"))
        return numbers.secondsToFormatString(item.duration());
    if (id == QLatin1String("Bit_Rate")) {
        const int rate = item.bitRate();
        return rate >= 1 ? QStringLiteral("%1 kbps").arg(rate) : QString();
    }
    if (id == QLatin1String("Flag"))
        return item.userFlag() ? QVariant(FlagImage(&ResourceBundle::mainBundle())) : QVariant();
    if (id == QLatin1String("Check"))
        return item.userFlag() ? 1 : 0;
    if (id == QLatin1String("Date_Taken")) {
        // Zero stands for no date and becomes an empty text, so that data() does not treat it as a
        // date.
        const uint32_t taken = item.dateTaken();
        return taken == 0 ? QVariant(QString()) : QVariant::fromValue<qulonglong>(taken);
    }
    if (id == QLatin1String("Latitude"))
        return item.formattedLatitude();
    if (id == QLatin1String("Longitude"))
        return item.formattedLongitude();
    if (id == QLatin1String("Pixels_Width"))
        return item.width() == 0 ? QString() : numbers.numberToFormatString(item.width());
    if (id == QLatin1String("Pixels_Height"))
        return item.height() == 0 ? QString() : numbers.numberToFormatString(item.height());
    if (id == QLatin1String("Camera"))
        return item.camera();
    if (id == QLatin1String("Orientation"))
        return item.orientation();
    return QVariant();
}

QModelIndex QVSVFoundItemsModel::index(int row, int column, const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children. The index holds only row and column:
    // after a reload the same numbers may mean another item.
    if (parent.isValid() || row < 0 || column < 0 || size_t(row) >= rows->items.size() || column >= columns.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex QVSVFoundItemsModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int QVSVFoundItemsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has to give 0 here; otherwise a tree view would find all the rows again
    // beneath each row.
    return parent.isValid() ? 0 : int(rows->items.size());
}

int QVSVFoundItemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns.size());
}

bool QVSVFoundItemsModel::isShownKept(const QVSVFoundItem& item)
{
    // A kept copy is marked only while its group has another member.
    return item.isKeptCopy() && item.groupCount() > 0 && item.itemsInGroup() > 1;
}

QVariant QVSVFoundItemsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the present list, because an index made before a reload can point
    // past its end.
    if (!index.isValid() || size_t(index.row()) >= rows->items.size() || index.column() >= columns.size())
        return QVariant();
    QVSVFoundItem& item = *rows->items[size_t(index.row())];
    const QString& id = columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        // Content is requested from here, and so only for rows whose text is asked for; valuesRead
        // then has the cells drawn again.
        if (QVSVListColumns::showsContent(id))
            kinds.want(rows->items[size_t(index.row())]);
        // These four are drawn from the check state or the decoration, so they answer no text.
        if (id == QLatin1String("Check") || id == QLatin1String("Flag") || id == QLatin1String("SystemLabel")
            || id == QLatin1String("SorvaneLabel"))
            return QVariant();
        const QVariant value = valueInfoForItem(item, id);
        if (value.typeId() == QMetaType::ULongLong)
            return QVariant();  // dates: the delegate writes them by the column's width
        return value;
    }
    case Qt::DecorationRole:
        if (id == QLatin1String("Name"))
            return item.fileIcon();
        if (id == QLatin1String("Flag") || id == QLatin1String("SystemLabel") || id == QLatin1String("SorvaneLabel"))
            return valueInfoForItem(item, id);
        return QVariant();
    case Qt::CheckStateRole:
        if (id == QLatin1String("Check"))
            return item.userFlag() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (const auto column = QVSVListColumns::column(id))
            return QVariant::fromValue(column->cellAlignment);
        return QVariant();
    case Qt::AccessibleTextRole: {
        // What a screen reader reads of a cell drawn without text: the box by its row's item, a date as
        // written, an image column by its title.
        if (id == QLatin1String("Check"))
            return valueInfoForItem(item, QStringLiteral("Name"));
        const QVariant value = valueInfoForItem(item, id);
        if (value.typeId() == QMetaType::ULongLong)
            return value.toULongLong() == 0 ? QString()
                                            : QVDateUtilities::sharedControl().stringWithSeconds(uint32_t(value.toULongLong()), 1, true, true);
        if (id == QLatin1String("SystemLabel") && item.systemLabel() > 0) {
            SystemLabelImageWithKey(item.systemLabel(), &ResourceBundle::mainBundle());  // builds the table once
            return SystemLabelNameWithKey(item.systemLabel());
        }
        if (id == QLatin1String("Flag") || id == QLatin1String("SystemLabel") || id == QLatin1String("SorvaneLabel")) {
            const auto column = QVSVListColumns::column(id);
            return column && !column->headerKey.isEmpty() ? pl::localizedString(column->headerKey)
                                                          : pl::accessibleText(QStringLiteral("column_") + id);
        }
        // A cell with text answers an invalid value, at which Qt's accessibility reads the display
        // text instead.
        if (value.toString().isEmpty())
            return pl::accessibleText(QStringLiteral("cell_empty"));
        return QVariant();
    }
    case Qt::FontRole:
        // The copy of its group that stays is underlined: a mark that takes no more room than the name,
        // whenever the baskets set it.
        if (id == QLatin1String("Name") && isShownKept(item)) {
            QFont underlined;
            underlined.setUnderline(true);
            return underlined;
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (id == QLatin1String("Name") && isShownKept(item))
            return QString(pl::localizedString(QStringLiteral("Kept_Copy_Tip")) + QLatin1Char('\n') + valueInfoForItem(item, id).toString());
        if (id == QLatin1String("Name") || id == QLatin1String("Path"))
            return valueInfoForItem(item, id);
        // This cell is only an image, so the tip borrows the label's name from what a screen
        // reader gets.
        if (id == QLatin1String("SystemLabel") && item.systemLabel() > 0)
            return data(index, Qt::AccessibleTextRole);
        return QVariant();
    case ItemIdRole:
        return QVariant::fromValue<qulonglong>(item.id());
    case GroupRole:
        return item.groupCount();
    case ShadeRole:
        // A row beyond the stored shades answers 2, so shades may be shorter than the list.
        return size_t(index.row()) < rows->shades.size() ? int(rows->shades[size_t(index.row())]) : 2;
    case InvisibleRole:
        return item.isInvisible();
    case SecondsRole:
        // DisplayRole leaves dates blank; this role carries their bare number, and a missing date
        // taken comes as 0.
        if (id == QLatin1String("Date_Modified"))
            return QVariant::fromValue<qulonglong>(item.dateModified());
        if (id == QLatin1String("Date_Created"))
            return QVariant::fromValue<qulonglong>(item.dateCreated());
        if (id == QLatin1String("Date_Taken"))
            return QVariant::fromValue<qulonglong>(item.dateTaken());
        return QVariant();
    case IdentifierRole:
        return id;
    default:
        return QVariant();
    }
}

bool QVSVFoundItemsModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    // The new value is not looked at: what the flag becomes is left to setUserFlag().
    if (!index.isValid() || role != Qt::CheckStateRole || columns.value(index.column()) != QLatin1String("Check"))
        return false;
    QVSVFoundItemPtr item = itemAtRow(index.row());
    if (!item)
        return false;
    item->setUserFlag();
    // The whole row is announced, since the Flag column shows the same user flag as the box.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns.size()) - 1));
    emit userFlagChanged();
    return true;
}

Qt::ItemFlags QVSVFoundItemsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == checkColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant QVSVFoundItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size())
        return QVariant();
    const auto column = QVSVListColumns::column(columns.at(section));
    if (!column)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // A column with a header image gets an empty title, so the picture stands alone. A key of
        // a single character is shown as it is, without a lookup among the localized strings.
        if (!column->headerImage.isEmpty())
            return QString();
        return column->headerKey.size() == 1 ? column->headerKey : pl::localizedString(column->headerKey);
    case Qt::DecorationRole:
        if (!column->headerImage.isEmpty())
            return ResourceBundle::mainBundle().image(column->headerImage);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->headerAlignment);
    case IdentifierRole:
        return column->identifier;
    default:
        return QVariant();
    }
}

QStringList QVSVFoundItemsModel::mimeTypes() const
{
    return {QVSVFoundItemsPasteboard::kFoundItemsPboardType, QStringLiteral("text/uri-list")};
}

QMimeData* QVSVFoundItemsModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> selectedRows;
    QSet<int> seen;
    // A view hands over one index per cell, so a selected row in a list of five columns comes five
    // times; seen lets it through once. Sorting then puts the rows in list order, whatever order
    // they were selected in.
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && !seen.contains(index.row())) {
            seen.insert(index.row());
            selectedRows.append(index.row());
        }
    }
    std::sort(selectedRows.begin(), selectedRows.end());
    QVSVFoundItemList items;
    for (const int row : selectedRows)
        if (QVSVFoundItemPtr item = itemAtRow(row))
            items.push_back(item);
    // With a null answer Qt's views start no drag; otherwise the caller owns the returned object.
    if (items.empty())
        return nullptr;
    return QVSVFoundItemsPasteboard::mimeDataForItems(windowId_, items);
}
