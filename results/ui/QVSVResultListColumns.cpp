// The result list's columns: which are shown, in what order and how wide, and the column chooser.

#include "results/ui/QVSVResultList.h"
#include "core/ui_text/QVDateUtilities.h"

#include "results/QVSVColumnChoice.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultPanel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <vector>

// ---- columns ----

void QVSVResultList::setListColumnsWithArray(const QVariantList& columns)
{
    columnsChanging = true;
    installingColumns_ = true;
    bool userBasket = false;
    const QString session = controller->currentSession(&userBasket);
    QHash<QString, ShownWidth>& remembered = shownWidths_[session];
    QVariantList sorted = columns;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(column_record_keys::position).toInt() < b.toMap().value(column_record_keys::position).toInt();
    });
    QStringList identifiers;
    QList<int> widths;
    for (const QVariant& entry : sorted) {
        const QVariantMap record = entry.toMap();
        const QString identifier = record.value(column_record_keys::identifier).toString();
        if (!QVSVListColumns::column(identifier) || identifiers.contains(identifier))
            continue;  // unknown to the table: left in the stored array, not shown
        identifiers.append(identifier);
        widths.append(record.value(column_record_keys::width).toInt());
    }
    if (!identifiers.contains(QStringLiteral("Name"))) {
        identifiers.append(QStringLiteral("Name"));
        widths.append(200);
    }
    itemsModel->setColumnIdentifiers(identifiers);
    QHeaderView* header = listView->header();
    // The model's columns are in the installed order: the header shows them so.
    for (int section = 0; section < identifiers.size(); ++section) {
        if (header->visualIndex(section) != section)
            header->moveSection(header->visualIndex(section), section);
    }
    // A column set shown before in this window comes back as the window left it (the widths it gave its
    // columns are not stored), unless the stored width changed since.
    QHash<QString, ShownWidth> shown;
    for (int section = 0; section < identifiers.size(); ++section) {
        const auto column = QVSVListColumns::column(identifiers.at(section));
        const auto before = remembered.constFind(identifiers.at(section));
        int width = before != remembered.cend() && before->stored == widths.at(section) ? before->shown : widths.at(section);
        width = std::max(width, 16);
        if (column->minWidth > 0)
            width = std::max(width, int(column->minWidth));
        if (column->maxWidth > 0)
            width = std::min(width, int(column->maxWidth));
        header->resizeSection(section, width);
        header->setSectionResizeMode(section, column->userResizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        shown.insert(identifiers.at(section), {widths.at(section), header->sectionSize(section)});
    }
    remembered = shown;
    installingColumns_ = false;
    if (controller->currentSortDescriptors().empty() && descriptors.empty()) {
        const QString key = controller->isSameSearch() ? QStringLiteral("DuplicateGroup") : QStringLiteral("Name");
        descriptors = {{key, QVSVListColumns::column(key)->ascending}};
    }
    auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate());
    if (delegate)
        delegate->setShowBullet(showBullet());
    listView->setShadingEnabled(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    installHeader();
    columnsChanging = false;
    // Every column set of the window, a basket's too, shares the width as the window's last measure says.
    fitColumnsInView();
}

void QVSVResultList::optionListGroupViewChanged()
{
    if (auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate()))
        delegate->setShowBullet(showBullet());
    listView->setShadingEnabled(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    listView->viewport()->update();
}

bool QVSVResultList::showBullet() const
{
    return result_prefs::boolValue(result_prefs::showBulletGroup, true) && controller->isSameSearch();
}

// ---- column sizes, order and the chooser ----

bool QVSVResultList::flagColumnIsInstalled() const
{
    return itemsModel->columnIdentifiers().contains(QStringLiteral("Flag"));
}

void QVSVResultList::rememberShownWidth(const QString& identifier, int shown, std::optional<int> stored)
{
    bool userBasket = false;
    const QString session = controller->currentSession(&userBasket);
    auto& remembered = shownWidths_[session];
    auto entry = remembered.find(identifier);
    if (entry == remembered.end())
        entry = remembered.insert(identifier, {-1, shown});  // a stored width it never had: not taken again
    entry->shown = shown;
    if (stored)
        entry->stored = *stored;
}

void QVSVResultList::outlineViewColumnDidResize(int section, int newSize)
{
    if (installingColumns_)
        return;
    const QString identifier = itemsModel->columnIdentifiers().value(section);
    rememberShownWidth(identifier, newSize);
    if (columnsChanging)
        return;
    const auto column = QVSVListColumns::column(identifier);
    if (!column)
        return;
    // The column's limits: a drag beyond them leaves the column at the limit.
    int width = newSize;
    if (column->minWidth > 0 && width < column->minWidth)
        width = int(column->minWidth);
    if (column->maxWidth > 0 && width > column->maxWidth && section != listView->header()->logicalIndex(itemsModel->columnCount() - 1))
        width = int(column->maxWidth);
    if (width != newSize) {
        listView->header()->resizeSection(section, width);
        return;
    }
    const QVariantList stored = QVSVColumnChoice::storedColumns(*controller);
    if (stored.isEmpty())
        return;
    if (QVSVColumnChoice::storeColumns(*controller, QVSVColumnChoice::withWidth(stored, identifier, double(width))))
        rememberShownWidth(identifier, width, width);
    bool userBasket = false;
    userSizedColumns_[controller->currentSession(&userBasket)].insert(identifier);
    // The room the column gave or took goes to the column that takes the rest, at once, so that every
    // other column keeps its width from then on.
    if (headerPressed_)
        fitAfterColumnDrag_ = true;
    else
        fitColumnsInView();
}

void QVSVResultList::outlineViewColumnDidMove()
{
    if (columnsChanging || !jobDidTerminate_.load())
        return;
    const QVariantList stored = QVSVColumnChoice::storedColumns(*controller);
    if (stored.isEmpty())
        return;
    QHeaderView* header = listView->header();
    const QStringList identifiers = itemsModel->columnIdentifiers();
    const QVariantList moved = QVSVColumnChoice::withPositions(stored, [&](const QString& identifier) {
        const int section = int(identifiers.indexOf(identifier));
        return section < 0 ? -1 : header->visualIndex(section);
    });
    QVSVColumnChoice::storeColumns(*controller, moved);
}

void QVSVResultList::prepareToShowColumnsPanel(bool show)
{
    if (!show)
        return;
    if (!columnsPanel_)
        columnsPanel_ = std::make_unique<QVSVColumnsPanel>();
    QVSVColumnsPanel::ShowOptions options;
    options.window = listView->window();
    options.columns = controller->currentColumns();
    options.answer = [this](const QVariantList& columns) { changeChosenColumns(columns); };
    columnsPanel_->showPanelWithDict(options);
}

void QVSVResultList::changeChosenColumns(const QVariantList& columns)
{
    if (columns.isEmpty())
        return;
    // New columns leave the rows as they are: the selection, the current row and what the drawer shows stay
    // (the model is laid out anew, which forgets them).
    const QVSVFoundItemList selected = listView->selectedRows();
    const QModelIndex currentIndex = listView->currentIndex();
    const QVSVFoundItemPtr current = itemsModel->itemAtRow(currentIndex.row());
    const QString currentColumn = itemsModel->columnIdentifiers().value(currentIndex.column());
    const bool wasKeepingDrawer = std::exchange(isSort_, true);
    QVSVColumnChoice::storeColumns(*controller, columns);
    setListColumnsWithArray(columns);
    selectItemsAgain(selected);
    if (current) {
        const int row = itemsModel->rowOfItem(current.get());
        const int column = std::max(0, itemsModel->columnOf(currentColumn));
        if (row >= 0)
            listView->selectionModel()->setCurrentIndex(itemsModel->index(row, column), QItemSelectionModel::NoUpdate);
    }
    isSort_ = wasKeepingDrawer;
    if (panel)
        panel->columnsAskForMoreRoom();
    fitColumnsInView(true);
}

int QVSVResultList::sizeColumnNeeds() const
{
    // The largest size written in the chosen unit is about the widest text of the column ("4,700,000,000
    // bytes" needs more room than "4.70 GB").
    const auto column = QVSVListColumns::column(QStringLiteral("Size"));
    quint64 largest = 0;
    // The shared list is read in place: a copy would touch every item's count a second time.
    const QVSVCurrentListPtr current = controller->currentList();
    for (const QVSVFoundItemPtr& item : current->items) {
        uint64_t bytes = 0;
        if (item->sizeIfKnown(&bytes))
            largest = std::max<quint64>(largest, bytes);
    }
    const QFontMetrics metrics = listView->fontMetrics();
    int needed = metrics.horizontalAdvance(result_prefs::formattedSize(largest)) + metrics.horizontalAdvance(QLatin1Char('0'))
                 + 2 * listView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, listView) + 8;
    if (column && column->maxWidth > 0)
        needed = std::min(needed, int(column->maxWidth));
    return needed;
}

void QVSVResultList::fitColumnsToReadContent()
{
    if (!itemsShown_ || !listView->isVisible() || !jobDidTerminate_.load())
        return;
    const QStringList identifiers = itemsModel->columnIdentifiers();
    bool grew = false;
    for (int section = 0; section < identifiers.size(); ++section) {
        const QString& identifier = identifiers.at(section);
        if (!QVSVListColumns::showsContent(identifier) || listView->header()->isSectionHidden(section))
            continue;
        const int holds = measuredRoomOf(section, identifier);
        if (holds > columnsHold_.value(identifier)) {
            columnsHold_.insert(identifier, holds);
            grew = true;
        }
    }
    if (!grew)
        return;
    if (panel)
        panel->columnsAskForMoreRoom();
    fitColumnsInView();
}

void QVSVResultList::fitSizeColumnToItsTexts()
{
    // The column grows to its widest text and never shrinks here.
    const int section = itemsModel->columnOf(QStringLiteral("Size"));
    if (section < 0)
        return;
    const int needed = sizeColumnNeeds();
    columnsHold_.insert(QStringLiteral("Size"), std::max(columnsHold_.value(QStringLiteral("Size")), needed));
    QHeaderView* header = listView->header();
    // The window's own width, not the user's: it is not stored.
    const bool wasChanging = std::exchange(columnsChanging, true);
    if (header->sectionSize(section) < needed)
        header->resizeSection(section, needed);
    columnsChanging = wasChanging;
}

int QVSVResultList::shortDateWidth() const
{
    // A date cell writes the form that fits its width; the shortest ("21 Dec 2023") is kept whole. The widest
    // month of a two-digit day stands for every date.
    const QFontMetrics metrics = listView->fontMetrics();
    const int style = QVSVFoundListDelegate::dateStyleForWidth(0);
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime date(QDate(2028, month, 28), QTime(12, 0));
        const QString text = QVDateUtilities::sharedControl().stringWithSeconds(QVDateUtilities::macTimeFromDateTime(date),
                                                                                style, true, false);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest + QVSVFoundListDelegate::textMargins(listView) + metrics.horizontalAdvance(QLatin1Char('0'));
}

int QVSVResultList::titleRoomOf(int section) const
{
    // The title whole, and the sort arrow beside it in the sorted column only.
    QHeaderView* header = listView->header();
    QStyleOptionHeader option;
    option.initFrom(header);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
    int title = header->fontMetrics().horizontalAdvance(itemsModel->headerData(section, Qt::Horizontal).toString())
                + 2 * margin;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        title += header->height() + margin;
    return title;
}

int QVSVResultList::roomColumnAsksFor(int section) const
{
    return std::max(listView->contentWidthOfColumn(section), titleRoomOf(section));
}

int QVSVResultList::measuredRoomOf(int section, const QString& identifier) const
{
    // A date writes the form its width allows: it asks for its shortest form whole. A size asks for its
    // largest size written whole.
    if (identifier.startsWith(QLatin1String("Date_"))) {
        // A date no shown row has (pictures without a date taken) asks for its title alone.
        const int written = listView->contentWidthOfColumn(section);
        const bool empty = written <= QVSVFoundListDelegate::textMargins(listView) + listView->fontMetrics().averageCharWidth();
        return std::max(empty ? 0 : shortDateWidth(), titleRoomOf(section));
    }
    const int room = roomColumnAsksFor(section);
    return identifier == QLatin1String("Size") ? std::max(room, sizeColumnNeeds()) : room;
}

namespace {

// Whether a stored width is one the program gives (the column chooser's, or the one its column set starts
// with) rather than one the user set by dragging.
bool isGivenWidth(const QString& identifier, int width)
{
    if (identifier == QLatin1String("Name") && width == QVSVColumnChoice::nameRecord().value(column_record_keys::width).toInt())
        return true;
    for (const QVSVColumnChoiceCell& cell : QVSVColumnChoice::cells())
        if (cell.identifier == identifier && int(cell.width) == width)
            return true;
    static const QHash<QString, QSet<int>>& sessionWidths = *new QHash<QString, QSet<int>>([] {
        QHash<QString, QSet<int>> widths;
        const QVariantMap sessions = QVSVColumnSessions::defaultListViewSessions();
        for (const QVariant& session : sessions)
            for (const QVariant& entry : session.toList()) {
                const QVariantMap record = entry.toMap();
                widths[record.value(column_record_keys::identifier).toString()].insert(
                    record.value(column_record_keys::width).toInt());
            }
        return widths;
    }());
    if (sessionWidths.value(identifier).contains(width))
        return true;
    const auto column = QVSVListColumns::column(identifier);
    return column && int(column->width) == width;
}

}  // namespace

bool QVSVResultList::isSizedByUser(const QString& identifier, const QHash<QString, int>& stored) const
{
    // Dragged in this window, or stored at a width the program never gives (dragged in an earlier one).
    bool userBasket = false;
    if (userSizedColumns_.value(controller->currentSession(&userBasket)).contains(identifier))
        return true;
    const auto width = stored.constFind(identifier);
    return width != stored.cend() && !isGivenWidth(identifier, *width);
}

namespace {

// A column as the fit sees it: the width it asks for, the least it may be given, and what it gets.
struct FittedColumn {
    int section = 0;
    int asks = 0;
    int least = 0;
    int width = 0;
    bool isName = false;
    bool byUser = false;
};

// What the columns have beyond their least.
qint64 spareOf(const std::vector<FittedColumn*>& columns)
{
    qint64 spare = 0;
    for (const FittedColumn* column : columns)
        spare += column->width - column->least;
    return spare;
}

// Takes up to `over` pixels from the columns, each in proportion to what it has beyond its least.
qint64 narrow(std::vector<FittedColumn*>& columns, qint64 over)
{
    const qint64 spare = spareOf(columns);
    if (spare <= 0 || over <= 0)
        return over;
    const qint64 taken = std::min(over, spare);
    qint64 given = 0;
    for (FittedColumn* column : columns) {
        const qint64 share = taken * (column->width - column->least) / spare;
        column->width -= int(share);
        given += share;
    }
    for (FittedColumn* column : columns) {
        if (given >= taken)
            break;
        if (column->width > column->least) {
            --column->width;
            ++given;
        }
    }
    return over - taken;
}

// The room left once every column has what it asks goes to the last name or path column, which it lets
// show more of itself (a number or a date only looks lost in it, and the other columns keep their widths
// from one basket to the next); without one, to the last column. A column the user sized keeps its width.
void giveTheRest(std::vector<FittedColumn>& columns, int rest)
{
    auto taker = std::find_if(columns.rbegin(), columns.rend(),
                              [](const FittedColumn& column) { return column.isName && !column.byUser; });
    if (taker == columns.rend())
        taker = std::find_if(columns.rbegin(), columns.rend(), [](const FittedColumn& column) { return !column.byUser; });
    (taker != columns.rend() ? *taker : columns.back()).width += rest;
}

}  // namespace

void QVSVResultList::fitColumnsInView(bool measure)
{
    // Each column asks for what it holds (its widest shown cell and its title), a width the user set is kept,
    // and the names and paths take the room left. In a window too narrow for all, the names and paths give up
    // width first, never below a name's worth of letters (they are cut in their middle); then the columns
    // the user did not set, the last one too, each in proportion to what it has beyond a few words (a kind,
    // a folder's name), but only when that makes the row fit: otherwise they stay whole and the list
    // scrolls sideways, since cutting them would not spare the scrolling. A size or a date is never cut.
    constexpr int kReadableLeast = 60;
    constexpr int kNameLetters = 20;
    constexpr int kWordsLetters = 16;
    constexpr int kLongNameLetters = 48;
    // While the user drags a column's edge nothing else moves: the fit waits for the button to be let go.
    if (headerPressed_) {
        fitAfterColumnDrag_ = true;
        return;
    }
    QHeaderView* header = listView->header();
    const int available = listView->viewport()->width();
    fitAfterDisplay_ = false;
    if (!listView->isVisible() || available < 2 * kReadableLeast)
        return;
    // Widths the window gives itself are not the user's: they are not stored.
    const bool wasChanging = columnsChanging;
    columnsChanging = true;
    QHash<QString, int> stored;
    for (const QVariant& entry : controller->currentColumns()) {
        const QVariantMap record = entry.toMap();
        stored.insert(record.value(column_record_keys::identifier).toString(), record.value(column_record_keys::width).toInt());
    }
    const QStringList identifiers = itemsModel->columnIdentifiers();
    const int letter = listView->fontMetrics().averageCharWidth();
    const int nameLeast = std::max(kReadableLeast, letter * kNameLetters);
    const int wordsLeast = std::max(kReadableLeast, letter * kWordsLetters);
    std::vector<FittedColumn> columns;
    qint64 fixedWidths = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section))
            continue;
        const QString identifier = identifiers.value(section);
        const auto column = QVSVListColumns::column(identifier);
        if (!column || header->sectionResizeMode(section) != QHeaderView::Interactive) {
            fixedWidths += header->sectionSize(section);
            continue;
        }
        if (measure || !columnsHold_.contains(identifier))
            columnsHold_.insert(identifier, measuredRoomOf(section, identifier));
        FittedColumn fitted;
        fitted.section = section;
        // A name and a path are cut in their middle and keep what tells them apart.
        fitted.isName = identifier == QLatin1String("Name") || identifier == QLatin1String("Path");
        const bool setByUser = isSizedByUser(identifier, stored);
        fitted.byUser = setByUser;
        fitted.asks = setByUser ? stored.value(identifier) : columnsHold_.value(identifier);
        if (identifier == QLatin1String("Size"))
            fitted.asks = std::max(fitted.asks, columnsHold_.value(identifier));
        if (column->maxWidth > 0)
            fitted.asks = std::min(fitted.asks, int(column->maxWidth));
        fitted.asks = std::max({fitted.asks, int(column->minWidth), 16});
        if (setByUser || identifier == QLatin1String("Size"))
            fitted.least = fitted.asks;
        else if (fitted.isName)
            fitted.least = std::min(fitted.asks, nameLeast);
        else if (identifier.startsWith(QLatin1String("Date_")))
            fitted.least = fitted.asks;
        else
            fitted.least = std::min(fitted.asks, wordsLeast);
        fitted.width = fitted.asks;
        columns.push_back(fitted);
    }
    qint64 total = fixedWidths;
    // The room where nothing is cut but names and paths (to their least) and the list does not scroll.
    qint64 namesAtTheirLeast = fixedWidths;
    // The room where names and paths show whole too, each counted up to a long name's worth of letters.
    qint64 namesWhole = fixedWidths;
    const int longName = letter * kLongNameLetters;
    for (const FittedColumn& column : columns) {
        total += column.width;
        namesAtTheirLeast += column.isName ? column.least : column.width;
        namesWhole += column.isName ? std::max(column.least, std::min(column.asks, longName)) : column.width;
    }
    if (!columns.empty() && total < available) {
        giveTheRest(columns, int(available - total));
    } else if (total > available && !columns.empty()) {
        std::vector<FittedColumn*> others, names;
        for (FittedColumn& column : columns)
            (column.isName ? names : others).push_back(&column);
        const qint64 over = narrow(names, total - available);
        if (over <= spareOf(others)) {
            narrow(others, over);
        } else {
            // The list scrolls sideways whatever is cut: names and paths show whole too, up to a long
            // name's worth of letters.
            for (FittedColumn* name : names)
                name->width = std::max(name->width, std::min(name->asks, std::max(name->least, longName)));
        }
    }
    for (const FittedColumn& column : columns)
        if (header->sectionSize(column.section) != column.width)
            header->resizeSection(column.section, column.width);
    columnsChanging = wasChanging;
    if (!itemsShown_)
        return;
    namesAtTheirLeast_ = namesAtTheirLeast;
    namesWhole_ = namesWhole;
    if (panel)
        panel->listLacksRoom(int(namesAtTheirLeast - available), int(namesWhole - available));
}

bool QVSVResultList::roomLacked(int* lacking, int* lackingForWholeNames) const
{
    if (namesAtTheirLeast_ <= 0)
        return false;
    const int available = listView->viewport()->width();
    *lacking = int(namesAtTheirLeast_ - available);
    *lackingForWholeNames = int(namesWhole_ - available);
    return true;
}
