/*
 * Turns a freshly built widget tree into a usable window in one pass, using data stored in the
 * widgets themselves. awake first swaps the string keys held in the widgets for localized text,
 * then gives pop-up items and radio buttons their integer tags. It is meant to run once per tree,
 * because a second pass would look up the translated text as if it were keys.
 */
#include "strategy/ui/QVSVStrategyWindowFile.h"

#include "platform/strings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

namespace strategy_window_file {

namespace {

void localize(QWidget* widget, const QString& table)
{
    // An empty key stays empty without a lookup. The lambda holds the string table by reference,
    // so the table widget that reuses the name below does not affect it.
    const auto text = [&table](const QString& key) { return key.isEmpty() ? key : pl::localizedString(key, table); };
    widget->setAccessibleName(text(widget->accessibleName()));
    widget->setToolTip(text(widget->toolTip()));
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text(label->text()));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text(button->text()));
    else if (auto* field = qobject_cast<QLineEdit*>(widget))
        field->setPlaceholderText(text(field->placeholderText()));
    else if (auto* popup = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < popup->count(); ++i)
            popup->setItemText(i, text(popup->itemText(i)));
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // A column whose header item was never set returns null.
            if (QTableWidgetItem* header = table->horizontalHeaderItem(column))
                header->setText(text(header->text()));
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        if (QTreeWidgetItem* header = tree->headerItem()) {
            for (int column = 0; column < header->columnCount(); ++column)
                header->setText(column, text(header->text(column)));
        }
    }
}

void installItemTags(QComboBox* popup)
{
    // Tags pair with items by position: "1,-,3" gives the first item 1, makes the second a
    // separator and gives the third 3. Empty parts are dropped, so "1,,3" tags the first two
    // items. Surplus tags or items are left alone.
    const QStringList tags = popup->property(kItemTagsProperty).toString().split(u',', Qt::SkipEmptyParts);
    // From the last item up, so that a separator put in keeps the places of those above it.
    for (int i = int(std::min<qsizetype>(tags.size(), popup->count())) - 1; i >= 0; --i) {
        if (tags.at(i).trimmed() == u"-") {
            popup->removeItem(i);
            popup->insertSeparator(i);
        } else {
            popup->setItemData(i, tags.at(i).trimmed().toInt());
        }
    }
}

void installCellTags(QButtonGroup* matrix)
{
    // buttons() returns a list of its own, so the group can change during the loop. Adding a cell
    // again gives it its tag as id, or 0 if the property is not set.
    const QList<QAbstractButton*> cells = matrix->buttons();
    for (QAbstractButton* cell : cells) {
        matrix->removeButton(cell);
        matrix->addButton(cell, cell->property("tag").toInt());
    }
    matrix->setExclusive(true);
}

}  // namespace

void awake(QWidget* root, const QString& stringsTable)
{
    localize(root, stringsTable);
    for (QWidget* widget : root->findChildren<QWidget*>())
        localize(widget, stringsTable);
    for (QComboBox* popup : root->findChildren<QComboBox*>())
        installItemTags(popup);
    for (QButtonGroup* matrix : root->findChildren<QButtonGroup*>())
        installCellTags(matrix);
}

}  // namespace strategy_window_file
