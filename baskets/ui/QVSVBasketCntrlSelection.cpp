#include "baskets/ui/QVSVBasketCntrl.h"

#include "baskets/ui/QVSVBasketSuperview.h"
#include "results/QVSVFoundItemsController.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <QThread>
#include <QToolButton>

// The basket column's selection, and the commands it refuses while the list is being rebuilt.

void QVSVBasketCntrl::selectBasketAtIndex(int index)
{
    selectBasket(index);
}

void QVSVBasketCntrl::selectBasket(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || index >= list->count())
        return;
    if (displayJobs.load() > 0) {
        pendingSelectionId = basket->basketId();
        return;
    }
    if (index == list->currentRow()) {
        selectionChanged(index);  // already key: shown (and computed) again
        return;
    }
    list->setCurrentRow(index);
}

bool QVSVBasketCntrl::refusedSelection(int row)
{
    if (displayJobs.load() == 0 || row == currSelected())
        return false;
    return refusedWhileDisplaying();
}

int QVSVBasketCntrl::selectableRowFrom(int row, int step) const
{
    for (; row >= 0 && row < list->count(); row += step) {
        QVSVBasketSuperview* basketView = viewAt(row);
        if (!basketView || !basketView->refusesSelection())
            return row;
    }
    return -1;
}

bool QVSVBasketCntrl::passedOverByKeys(int row, int step)
{
    // A smart basket filled at start-up refuses a key as it refuses a click: the move goes on to the
    // next basket that can be selected, and when there is none the selection stays where it was.
    const int selectable = selectableRowFrom(row, step);
    if (selectable == row)
        return false;
    if (selectable < 0 || selectable == currSelected()) {
        QVSVBasketSuperview* refusing = selectable < 0 ? viewAt(row) : nullptr;
        if (refusing)
            refusing->refuseSelection();
        const QSignalBlocker blocker(list);
        list->setCurrentRow(currSelected());
        return true;
    }
    list->setCurrentRow(selectable);
    return true;
}

void QVSVBasketCntrl::selectionChanged(int row)
{
    if (row < 0)
        return;
    if (displayJobs.load() > 0) {
        // Only the column's own calls change the row; one that came during a job waits for its end.
        if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(row))
            pendingSelectionId = basket->basketId();
        const QSignalBlocker blocker(list);
        list->setCurrentRow(currSelected());
        return;
    }
    if (const int step = std::exchange(keyMoveStep, 0); step != 0 && passedOverByKeys(row, step))
        return;
    currSelected_ = row;
    showKeyView(row);
    updateButtons();
    // A smart basket is computed when it is first shown.
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(row);
        basket && controller && basket->kind() == QVSVBasketKind::Smart && !basket->isComputed() && !basket->isFilling()
        && listMade.load())
        startFill(basket);
    showSelectedBasket();
}

void QVSVBasketCntrl::showSelectedBasket()
{
    if (!controller)
        return;
    if (displayJobs.load() > 0) {
        pendingShow = true;
        return;
    }
    // A location's basket is counted again each time the list shows it (on the list's worker).
    std::shared_ptr<QVSVBasketController> shown = basketAtIndex(currSelected());
    if (!shown || shown->kind() != QVSVBasketKind::Label) {
        controller->basketDidChange();
        return;
    }
    QPointer<QVSVBasketCntrl> self(this);
    QVSVFoundItemsController* foundItems = controller;
    controller->basketDidChange([self, shown, foundItems](const QVSVFoundItemList& items) {
        foundItems->wantPackageSizes(shown->countAndSize(items));
        QMetaObject::invokeMethod(qApp, [self, id = shown->basketId()] {
            if (self)
                self->refreshBasket(id);
        }, Qt::QueuedConnection);
    });
}

void QVSVBasketCntrl::jobForDisplayingDidStart()
{
    // Jobs may nest (a basket shown from inside a removal); the last end gives the column back.
    if (displayJobs.fetch_add(1) == 0) {
        alreadyHappened = false;
        setViewsDisplaying(true);
    }
}

void QVSVBasketCntrl::showKeyView(int row)
{
    for (int i = 0; i < list->count(); ++i)
        if (QVSVBasketSuperview* basketView = viewAt(i); basketView && basketView->isKey() != (i == row)) {
            basketView->setIsKey(i == row);
            basketView->update();
        }
}

QVSVBasketSuperview* QVSVBasketCntrl::viewAt(int index) const
{
    if (index < 0 || index >= list->count())
        return nullptr;
    return qobject_cast<QVSVBasketSuperview*>(list->itemWidget(list->item(index)));
}

void QVSVBasketCntrl::setViewsDisplaying(bool working)
{
    auto apply = [this, working] {
        const bool now = displayJobs.load() > 0;
        if (now != working)
            return;  // a later call already said otherwise
        for (int i = 0; i < list->count(); ++i)
            if (QVSVBasketSuperview* basketView = viewAt(i))
                basketView->setDiplayingIsWorking(working);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void QVSVBasketCntrl::basketViewClicked(int basketId, bool optionHeld)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket)
        return;
    if (refusedSelection(index)) {
        if (QVSVBasketSuperview* basketView = viewAt(index)) {
            basketView->setIsKey(false);
            basketView->update();
        }
        return;
    }
    if (optionHeld && basket->kind() == QVSVBasketKind::Smart && !basket->isFilling())
        emptySmartBasket(*basket);  // evaluated again when shown
    selectBasket(index);
}

void QVSVBasketCntrl::emptySmartBasket(QVSVBasketController& basket)
{
    const QVSVFoundItemList held = basket.forgetItems();
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        for (const QVSVFoundItemPtr& item : held)
            item->removeBasket(&basket);
    }
    refreshBasket(basket.basketId());
}

void QVSVBasketCntrl::jobForDisplayingDidEnd()
{
    int running = displayJobs.load();
    while (running > 0 && !displayJobs.compare_exchange_weak(running, running - 1)) {
    }
    if (running == 1) {
        alreadyHappened = false;
        setViewsDisplaying(false);
        QMetaObject::invokeMethod(this, &QVSVBasketCntrl::displayJobsEnded, Qt::QueuedConnection);
    }
}

void QVSVBasketCntrl::displayJobsEnded()
{
    if (closing.load() || displayJobs.load() > 0)
        return;
    const int selectId = std::exchange(pendingSelectionId, 0);
    const bool show = std::exchange(pendingShow, false);
    const int index = selectId ? indexOfBasketId(selectId) : -1;
    if (index >= 0 && index != currSelected())
        selectBasket(index);
    else if (show || index >= 0)
        showSelectedBasket();
}

void QVSVBasketCntrl::basketAction(int tag)
{
    if (tag == -8) {
        toggleSizeIconAction();
        return;
    }
    if (refusedWhileDisplaying())
        return;
    if (tag == -2)
        initializeSmartBasket({});
    else if (tag == -3)
        newManualBasket();
}

bool QVSVBasketCntrl::refusedWhileDisplaying()
{
    if (displayJobs.load() == 0)
        return false;
    QApplication::beep();
    if (!alreadyHappened.exchange(true)) {
        // No view tells it again during this job.
        for (int i = 0; i < list->count(); ++i)
            if (QVSVBasketSuperview* basketView = viewAt(i))
                basketView->setAlreadyHappened(true);
        emit userInfoMessage();
    }
    return true;
}

void QVSVBasketCntrl::updateButtons()
{
    // Only items of the selected manual basket that are selected in the list can be taken out.
    const bool rowsSelected = foundList && foundList->selectionModel() && foundList->selectionModel()->hasSelection();
    if (removeBtn)
        removeBtn->setEnabled(isBasketManualAtIndex(currSelected()) && rowsSelected);
}

void QVSVBasketCntrl::makeKeyAndShow(int index)
{
    selectBasket(index);
}
