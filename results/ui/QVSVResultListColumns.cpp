// The result list's columns: which are shown, in what order and how wide, and the column chooser.

#include "results/ui/QVSVResultList.h"
#include "core/ui_text/QVDateUtilities.h"

#include "results/QVSVColumnChoice.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"

#include <QDateTime>
#include <QFontMetrics>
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
    fitColumnsInView();
}

void QVSVResultList::fitSizeColumnToItsTexts()
{
    // The largest size written in the chosen unit is about the widest text of the column ("4,700,000,000
    // bytes" needs more room than "4.70 GB"); the column grows to it and never shrinks here.
    const int section = itemsModel->columnOf(QStringLiteral("Size"));
    const auto column = QVSVListColumns::column(QStringLiteral("Size"));
    if (section < 0 || !column)
        return;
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
    if (column->maxWidth > 0)
        needed = std::min(needed, int(column->maxWidth));
    QHeaderView* header = listView->header();
    if (header->sectionSize(section) < needed)
        header->resizeSection(section, needed);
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

namespace {

// A column of the list as the fit sees it: the width it has and the width its shown cells and title ask for.
struct FittedColumn {
    int section;
    int width;
    int holds;
};

int surplusOf(const FittedColumn& column) { return std::max(0, column.width - column.holds); }
int lackOf(const FittedColumn& column) { return std::max(0, column.holds - column.width); }

// Moves up to amount pixels by measure (each column's surplus or lack), each column in proportion to its
// measure, the pixels rounding leaves going one each to the first that can take them; answers the amount moved.
qint64 share(std::vector<FittedColumn>& columns, qint64 amount, int (*measure)(const FittedColumn&), int sign)
{
    qint64 total = 0;
    for (const FittedColumn& column : columns)
        total += measure(column);
    amount = std::min(amount, total);
    if (amount <= 0)
        return 0;
    qint64 moved = 0;
    std::vector<int> given(columns.size(), 0);
    for (size_t i = 0; i < columns.size(); ++i) {
        given[i] = int(amount * measure(columns[i]) / total);
        moved += given[i];
    }
    for (size_t i = 0; i < columns.size() && moved < amount; ++i)
        if (given[i] < measure(columns[i])) {
            ++given[i];
            ++moved;
        }
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].width += sign * given[i];
    return amount;
}

}  // namespace

int QVSVResultList::roomColumnAsksFor(int section) const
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
    return std::max(listView->contentWidthOfColumn(section), title);
}

void QVSVResultList::fitColumnsInView()
{
    // Room goes by what the cells hold: columns wider than their shown texts and titles give their surplus,
    // first to bring every column into sight, then to the columns that cut their texts, which also take the
    // room the columns leave free. Past that the wide columns (but Size) give up width, each in proportion to
    // what it has beyond a readable least, until every column is in sight. The names are what the user reads:
    // their column gives up width last, and never below a name's worth of letters; past that the list scrolls
    // sideways. A date writes the form its width allows: it neither lends nor asks by its texts; a size only
    // asks.
    constexpr int kReadableLeast = 60;
    constexpr int kNameLetters = 20;
    QHeaderView* header = listView->header();
    const int available = listView->viewport()->width();
    fitAfterDisplay_ = false;
    if (!listView->isVisible() || available < 2 * kReadableLeast)
        return;
    // Widths the window gives itself are not the user's: they are not stored.
    const bool wasChanging = columnsChanging;
    columnsChanging = true;
    const QStringList identifiers = itemsModel->columnIdentifiers();
    const auto fitted = [&] {
        std::vector<FittedColumn> columns;
        for (int section = 0; section < identifiers.size(); ++section) {
            const auto column = QVSVListColumns::column(identifiers.at(section));
            if (!column || header->sectionResizeMode(section) != QHeaderView::Interactive || header->isSectionHidden(section))
                continue;
            const int width = header->sectionSize(section);
            int holds = identifiers.at(section).startsWith(QLatin1String("Date_")) ? width : roomColumnAsksFor(section);
            // A size column is never narrowed here: it keeps the width it has for the widest size of any row.
            if (identifiers.at(section) == QLatin1String("Size"))
                holds = std::max(holds, width);
            if (column->maxWidth > 0)
                holds = std::min(holds, int(column->maxWidth));
            holds = std::max(holds, int(column->minWidth));
            columns.push_back({section, width, holds});
        }
        return columns;
    };
    const auto apply = [&](const std::vector<FittedColumn>& columns) {
        for (const FittedColumn& column : columns)
            if (header->sectionSize(column.section) != column.width)
                header->resizeSection(column.section, column.width);
    };
    std::vector<FittedColumn> columns = fitted();
    const qint64 over = header->length() - available;
    if (over > 0)
        share(columns, over, surplusOf, -1);
    else if (over < 0)
        share(columns, -over, lackOf, +1);
    qint64 lacking = 0;
    for (const FittedColumn& column : columns)
        lacking += lackOf(column);
    std::vector<FittedColumn> lenders = columns;
    const qint64 lent = share(lenders, lacking, surplusOf, -1);
    for (size_t i = 0; i < columns.size(); ++i)
        if (lenders[i].width < columns[i].width)
            columns[i].width = lenders[i].width;
    share(columns, lent, lackOf, +1);
    apply(columns);

    if (header->length() > available)
        shrinkColumnsIntoView(kReadableLeast, kNameLetters);
    columnsChanging = wasChanging;
}

void QVSVResultList::shrinkColumnsIntoView(int readableLeast, int nameLetters)
{
    QHeaderView* header = listView->header();
    const int available = listView->viewport()->width();
    struct Shrinkable {
        int section;
        int width;
        int least;
    };
    const int nameLeast = std::max(readableLeast, listView->fontMetrics().averageCharWidth() * nameLetters);
    const int dateLeast = std::max(readableLeast, shortDateWidth());
    const auto shrink = [&](bool names) {
        std::vector<Shrinkable> columns;
        qint64 spare = 0;
        const QStringList identifiers = itemsModel->columnIdentifiers();
        for (int section = 0; section < identifiers.size(); ++section) {
            const auto column = QVSVListColumns::column(identifiers.at(section));
            if (!column || header->sectionResizeMode(section) != QHeaderView::Interactive || header->isSectionHidden(section))
                continue;
            // A size is never cut: its column keeps the width of its widest text.
            if (identifiers.at(section) == QLatin1String("Size"))
                continue;
            if ((identifiers.at(section) == QLatin1String("Name")) != names)
                continue;
            const bool isDate = identifiers.at(section).startsWith(QLatin1String("Date_"));
            const int least = std::max(names ? nameLeast : isDate ? dateLeast : readableLeast, int(column->minWidth));
            const int width = header->sectionSize(section);
            if (width > least) {
                columns.push_back({section, width, least});
                spare += width - least;
            }
        }
        const qint64 over = header->length() - available;
        if (spare <= 0 || over <= 0)
            return;
        for (const Shrinkable& column : columns) {
            const qint64 share = (over * (column.width - column.least) + spare - 1) / spare;
            header->resizeSection(column.section, column.width - int(std::min<qint64>(share, column.width - column.least)));
        }
    };
    shrink(false);
    shrink(true);
}
