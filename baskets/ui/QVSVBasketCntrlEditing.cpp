/*
 * Adds, renames, empties and deletes baskets, keeping the basket vector and the rows of the list
 * widget on the same index. A basket made without a title gets its row first, then openFieldName
 * swaps the row's label for an edit field, and titleAction later stores the text and swaps them
 * back. Baskets and items refer to each other, so both sides change under the controller's
 * notification lock, while columnLock covers the erase from the vector.
 */
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

// Manual and search baskets: made, renamed in their row, emptied of items and deleted.

using namespace basket_cntrl;

namespace {
const QString kNewManualBasketKey = QStringLiteral("New_Manually_Basket");

}  // namespace

// An empty title means the user is to choose one: a numbered proposal is stored at once, so the
// basket has a name whatever becomes of the edit, and the field opens on it. With
// manualCreatedCount at 2, the placeholder is filled with "3".
int QVSVBasketCntrl::newManualBasket(const QString& title)
{
    ++manualCreatedCount;
    const QString proposal = title.isEmpty() ? FillPlaceholders(pl::localizedString(kNewManualBasketKey),
                                                                {QString::number(manualCreatedCount)})
                                             : title;
    auto basket = std::make_shared<QVSVManualBasketController>(manualCreatedCount, proposal);
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    if (title.isEmpty())
        openFieldName(index);
    return index;
}

void QVSVBasketCntrl::openFieldName(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QWidget* row = basket && index < list->count() ? list->itemWidget(list->item(index)) : nullptr;
    if (!row)
        return;
    auto* editor = row->findChild<QLineEdit*>(kTitleEditor);
    row->findChild<QLabel*>(kTitleLabel)->setVisible(false);
    editor->setText(basket->title());
    editor->setVisible(true);
    editor->selectAll();
    editor->setFocus();
    list->scrollToItem(list->item(index));
}

void QVSVBasketCntrl::titleAction(int basketId)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QWidget* row = basket && index < list->count() ? list->itemWidget(list->item(index)) : nullptr;
    if (!row)
        return;
    auto* editor = row->findChild<QLineEdit*>(kTitleEditor);
    // A hidden field means the edit is already closed, so a repeated call for it changes nothing.
    if (!editor->isVisible())
        return;
    const QString text = editor->text().trimmed();
    // A smart basket's field stays open just for a name that is taken. Empty or unchanged text
    // closes it, and the label shows the title the basket had.
    if (basket->kind() == QVSVBasketKind::Smart) {
        if (!renameSmartBasketAtIndex(index, text) && !text.isEmpty() && text != basket->title()
            && saved_baskets::isNameAlreadyTaken(savedBaskets(), text))
            return;  // the name is taken: the field stays open
    } else {
        renameBasketAtIndex(index, text);
    }
    editor->setVisible(false);
    row->findChild<QLabel*>(kTitleLabel)->setVisible(true);
    refreshBasket(basketId);
}

int QVSVBasketCntrl::removeItemsFromSelectedBasket(const QVSVFoundItemList& items)
{
    const int index = currSelected();
    if (!isBasketManualAtIndex(index))
        return 0;
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    int removed = 0;
    if (controller) {
        // The basket's list and the items' links change in one hold of the lock, so another holder
        // does not see one without the other.
        std::lock_guard itemsGuard(controller->notificationLock());
        removed = basket->removeItems(items);
        for (const QVSVFoundItemPtr& item : items)
            item->removeBasket(basket.get());
    }
    countBasket(*basket, basket->items());
    refreshBasket(basket->basketId());
    showSelectedBasket();
    return removed;
}

void QVSVBasketCntrl::renameBasketAtIndex(int index, const QString& title)
{
    // Row 0 is the basket of all items, which keeps its title.
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index); basket && index > 0 && !title.isEmpty()) {
        basket->setTitle(title);
        refreshBasket(basket->basketId());
    }
}

bool QVSVBasketCntrl::deleteBasketAtIndex(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || !basket->holdsOwnItems() || basket->isFilling()) {
        if (basket)
            QApplication::beep();
        return false;
    }
    if (index == currSelected() && refusedWhileDisplaying())
        return false;  // the list shows it: it stays until the list is free
    if (controller) {
        // The items are linked by raw pointer, so the links go before the erase below can drop the
        // last shared reference.
        std::lock_guard itemsGuard(controller->notificationLock());
        for (const QVSVFoundItemPtr& item : basket->items())
            item->removeBasket(basket.get());
    }
    {
        std::lock_guard guard(columnLock);
        baskets.erase(baskets.begin() + index);
    }
    const bool wasSelected = index == currSelected();
    // Taking the row out can move the current row. With the list's signals blocked no selection
    // handler runs halfway through, so currSelected_ is set by hand below.
    const QSignalBlocker blocker(list);
    delete list->takeItem(index);
    // Deleting the selected basket falls back to row 0. Otherwise the selection stays on its
    // basket: with row 4 selected and row 2 deleted, the current row becomes 3.
    if (wasSelected || list->currentRow() < 0) {
        list->setCurrentRow(0);
        currSelected_ = 0;
        showSelectedBasket();
    } else {
        currSelected_ = list->currentRow();
    }
    showKeyView(currSelected());
    updateButtons();
    return true;
}

bool QVSVBasketCntrl::deleteManualBasketAtIndex(int index)
{
    // Tested before the question, so that the user is not asked in vain; deleteBasketAtIndex tests
    // again, as the list may have become busy while the question was open.
    if (!isBasketManualAtIndex(index) || (index == currSelected() && refusedWhileDisplaying()))
        return false;
    const int answer = QVSVErrorDelegate::sharedControl().askToTheUserWithView(
        kDeleteBasketKey, kDeleteBasketDescrKey, {basketTitleAtIndex(index)}, kDeleteButtonKey, kCancelButtonKey,
        QString(), kAskDeleteBasketPreference);
    return answer == 1 && deleteBasketAtIndex(index);
}

int QVSVBasketCntrl::removeSelectedItems()
{
    if (!selectedItems || !isBasketManualAtIndex(currSelected()))
        return 0;
    return removeItemsFromSelectedBasket(selectedItems());
}

void QVSVBasketCntrl::newSearchBasketWithDict(const QString& name, const QVSVFoundItemList& items)
{
    ++manualCreatedCount;
    const QStringList taken = allManualBasketsName();
    QString title = name;
    // With "Jazz" and "Jazz #1" taken, the loop ends at "Jazz #2".
    for (int n = 1; taken.contains(title); ++n)
        title = QStringLiteral("%1 #%2").arg(name).arg(n);
    auto basket = std::make_shared<QVSVManualBasketController>(manualCreatedCount, title, true);
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        basket->addItems(items);
        // The links follow what the basket holds after addItems, not the list handed in.
        for (const QVSVFoundItemPtr& item : basket->items())
            item->addBasket(basket.get());
    }
    countBasket(*basket, basket->items());
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    selectBasket(index);
}
