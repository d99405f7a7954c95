#include "baskets/ui/QVSVBasketCntrl.h"

#include "baskets/ui/QVSVBasketSuperview.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsPasteboard.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>

// The basket list's keys, clicks, drags and drops.

bool QVSVBasketCntrl::acceptsDropAtIndex(int index) const
{
    // A search basket holds what the search found, and the selected basket is what the list shows.
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Manual && index != currSelected();
}

QMimeData* QVSVBasketCntrl::mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items)
{
    return QVSVFoundItemsPasteboard::mimeDataForItems(windowId, items);
}

bool QVSVBasketCntrl::dropItems(const QMimeData* data, int index)
{
    QList<quint64> ids;
    if (!data || !controller || !acceptsDropAtIndex(index) || !QVSVFoundItemsPasteboard::decode(data, windowId_, &ids))
        return false;
    QVSVFoundItemList items;
    for (const quint64 id : ids) {
        if (QVSVFoundItemPtr item = controller->itemWithId(id); item && !item->isRemoved())
            items.push_back(item);
    }
    if (items.empty())
        return false;
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QVSVFoundItemList added;
    {
        std::lock_guard itemsGuard(controller->notificationLock());
        const QVSVFoundItemList before = basket->items();
        basket->addItems(items);
        for (const QVSVFoundItemPtr& item : basket->items()) {
            if (std::find(before.begin(), before.end(), item) == before.end())
                item->addBasket(basket.get());
        }
    }
    countBasket(*basket, basket->items());
    refreshBasket(basket->basketId());
    if (index == currSelected())
        showSelectedBasket();
    return true;
}

void QVSVBasketCntrl::fitColumnToItsButtons()
{
    if (view)
        view->setMinimumWidth(std::max(kMinimumColumnWidth, view->minimumSizeHint().width()));
}

bool QVSVBasketCntrl::basketListKey(int key, Qt::KeyboardModifiers modifiers)
{
    static const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    if (std::find(std::begin(moves), std::end(moves), key) != std::end(moves)) {
        if (displayJobs.load() > 0) {
            refusedSelection(-1);
            return true;
        }
        // The list moves its current row, which is the selected basket; a basket it may not select is
        // passed over in the way of the move.
        const bool upwards = key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_End;
        keyMoveStep = upwards ? -1 : 1;
        QMetaObject::invokeMethod(this, [this] { keyMoveStep = 0; }, Qt::QueuedConnection);
        return false;
    }
    // With a modifier the other keys are the window's shortcuts.
    if (modifiers & ~Qt::KeypadModifier)
        return false;
    const int row = list->currentRow();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0 && row != currSelected() && !refusedSelection(row))
            selectBasket(row);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Left: {
        // As a tree's rows: Right opens the box of the basket under the focus, Left closes it.
        QVSVBasketSuperview* basketView = viewAt(row);
        QToolButton* triangle = basketView ? basketView->titleRowTriangle() : nullptr;
        if (triangle && triangle->isEnabled() && triangle->isVisible() && triangle->isChecked() != (key == Qt::Key_Right))
            triangle->click();
        return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!isBasketManualAtIndex(currSelected()))
            return false;
        deleteManualBasketAtIndex(currSelected());
        return true;
    default:
        return false;
    }
}

bool QVSVBasketCntrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view) {
        // Another font or style gives the buttons other sizes, and the column's layout asks again.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange)
            fitColumnToItsButtons();
        return false;
    }
    if (watched == list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The current basket shows whether the keyboard is in the list.
        list->viewport()->update();
        for (int i = 0; i < list->count(); ++i)
            if (QVSVBasketSuperview* basketView = viewAt(i))
                basketView->update();
        return false;
    }
    if (watched == list && event->type() == QEvent::KeyPress) {
        auto* press = static_cast<QKeyEvent*>(event);
        return basketListKey(press->key(), press->modifiers());
    }
    if (watched != list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // A click that reached the list goes to the basket's view under it, which decides.
        auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton)
            return false;
        const QPoint at = click->position().toPoint();
        QVSVBasketSuperview* basketView = viewAt(list->row(list->itemAt(at)));
        if (!basketView)
            return true;
        const QPoint inView = basketView->mapFrom(list->viewport(), at);
        if (event->type() == QEvent::MouseButtonPress)
            basketView->pressAt(inView);
        else
            basketView->releaseAt(inView, click->modifiers(), event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drag->position().toPoint()));
        auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(row));
        for (int i = 0; i < list->count(); ++i)
            if (auto* other = qobject_cast<QVSVManualBasket*>(viewAt(i)); other && other != manual && other->locHighlight())
                other->setLocHighlight(false);
        const bool foundItems = drag->mimeData()->hasFormat(kFoundItemsMimeType);
        if (foundItems && acceptsDropAtIndex(row)) {
            if (manual && !manual->locHighlight())
                manual->setLocHighlight(true);
            else if (manual)
                manual->dragMoved();
            drag->acceptProposedAction();
            return true;
        }
        if (manual)
            manual->setLocHighlight(false);
        // Found items are let in over any basket, for a drag that enters refused gets no more moves and
        // no drop, so a basket further on could never take them; the move that follows an enter, and
        // every later one, refuses them here.
        if (foundItems && event->type() == QEvent::DragEnter)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave: {
        for (int i = 0; i < list->count(); ++i)
            if (auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(i)); manual && manual->locHighlight())
                manual->setLocHighlight(false);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drop->position().toPoint()));
        if (auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(row)))
            manual->setLocHighlight(false);
        if (dropItems(drop->mimeData(), row))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}
