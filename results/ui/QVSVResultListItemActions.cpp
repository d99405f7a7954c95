// The result list's actions on found items: Trash, move, removal from the list, export and burn, the gate
// they all pass, and the drag to the Trash.

#include "results/ui/QVSVResultList.h"

#include "actions/QVSVFoundItemMoves.h"
#include "actions/ui/QVSVExportHtml.h"
#include "actions/ui/QVSVResultListActions.h"
#include "actions/ui/QVSVShareSpaceAction.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "results/QVSVListColumns.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultListBurn.h"
#include "results/ui/QVSVResultPanel.h"

#include <QApplication>
#include <QTimer>

namespace {

// Turns the selected rows, or the whole basket, into requests for Trash, move, removal from the
// list, export or burning, and hands each to a helper object that is created on first use and then
// kept. Trash and move share the one QVSVResultListActions that moveActions() builds. listIsFree()
// tells whether the list itself is at work, actionsAreBusy() whether one of the helpers or a
// labelling is. Dropped items take the same path to the Trash once their ids are resolved against
// the controller.
inline const QString kTrashSelectionKey = QStringLiteral("Trash_Selection");
inline const QString kTrashBasketKey = QStringLiteral("Trash_Basket");
inline const QString kMoveSelectionKey = QStringLiteral("Move_Selection");
inline const QString kAskMoveLocationKey = QStringLiteral("ask_move_Location");
inline const QString kMoveBasketKey = QStringLiteral("Move_Basket");

}  // namespace

// ---- actions on found items ----

QVSVResultListActions* QVSVResultList::moveActions()
{
    // Built once and then reused, so the plain values put in the context stay as they were at the
    // first call. The callbacks are evaluated anew whenever they are called, which is why changing
    // state such as listIsFree() goes in as a lambda.
    if (actions_)
        return actions_.get();
    QVSVResultListActions::Context context;
    context.window = panel ? panel->panel() : listView->window();
    context.listId = QVariant::fromValue<qulonglong>(controller->handle());
    context.listIsFree = [this] { return listIsFree(); };
    context.isSameSearch = controller->isSameSearch();
    context.comparedContent = controller->comparedContent();
    context.isLookAlike = controller->isLookAlike();
    context.excludeFolder = controller->excludeFolder();
    context.flagColumnIsInstalled = [this] { return flagColumnIsInstalled(); };
    // The window of the folders a removal left empty offers no new search for empty folders.
    context.isASearchForEmptyFoldersAfterTrashed = isASearchForEmptyFoldersAfterTrashed_;
    // What the move engine took away leaves the list without a stop button: the job already ran.
    context.removeGone = [this](const QList<quint64>& ids, bool isTrashed) { return removeGoneItems(ids, isTrashed, true); };
    context.foundItemsCntrl = controller.get();
    context.isAperture = controller->isAperture();
    context.isMasterImages = controller->isMasterImages();
    context.basketCntrl = controller->basketCntrl();
    // The pointer is copied out first because the context is moved away on the next line.
    QWidget* window = context.window;
    actions_ = std::make_unique<QVSVResultListActions>(std::move(context));
    // Attaching the undo action to the window lets a shortcut it carries fire there.
    if (window)
        window->addAction(actions_->undoAction());
    return actions_.get();
}

bool QVSVResultList::trashSelection()
{
    return moveActions()->trashItems(moveItemsFromFoundItems(listView->selectedRows()), kTrashSelectionKey);
}

bool QVSVResultList::trashAction()
{
    return moveActions()->trashItems(moveItemsFromFoundItems(controller->items()), kTrashBasketKey);
}

bool QVSVResultList::moveSelection()
{
    return moveToChosenFolder(listView->selectedRows(), kMoveSelectionKey);
}

bool QVSVResultList::moveAction()
{
    return moveToChosenFolder(controller->items(), kMoveBasketKey);
}

bool QVSVResultList::moveToChosenFolder(const QVSVFoundItemList& items, const QString& infoKey)
{
    // The gate comes before the chooser, so nobody picks a folder for a move that is refused
    // anyway. Asking moveActions() here also creates the helper if there is none yet.
    if (items.empty() || !listIsFree() || moveActions()->isBusy()) {
        QApplication::beep();
        return false;
    }
    const QString folder = QVInterfaceUtilities::chooseFolderModally(listView->window(), pl::localizedString(kAskMoveLocationKey));
    // An empty path means no folder was chosen, so nothing moves and no beep sounds.
    if (folder.isEmpty())
        return false;
    // The items are converted here, before any wait, so a delayed move carries the set chosen now
    // even if the selection changes. True means the request was passed on, not that files have
    // moved.
    moveOnceListIsFree(moveItemsFromFoundItems(items), infoKey, folder);
    return true;
}

// The list may have begun showing a basket again while the panel was up (a fill that ended): the move
// the person chose waits for that show instead of being refused after the choice.
void QVSVResultList::moveOnceListIsFree(const QVSVMoveItems& items, const QString& infoKey, const QString& folder)
{
    if (!listIsFree()) {
        // Checks again every 20 ms and leaves the event loop running in between. A list that
        // becomes free after 50 ms is found busy at about 0, 20 and 40 ms and moves at about 60.
        // Passing this as the timer's context drops the pending call if the list is destroyed.
        QTimer::singleShot(20, this, [this, items, infoKey, folder] { moveOnceListIsFree(items, infoKey, folder); });
        return;
    }
    moveActions()->moveItems(items, infoKey, folder);
}

bool QVSVResultList::removeFromList()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    if (selected.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    QList<quint64> ids;
    for (const QVSVFoundItemPtr& item : selected)
        ids.append(item->id());
    // False says the items were not trashed: they only leave the list.
    return removeGoneItems(ids, false);
}

bool QVSVResultList::exportAction()
{
    const QVSVFoundItemList items = controller->items();
    if (items.empty() || !listIsFree()) {
        QApplication::beep();
        return false;
    }
    if (!exportHtml_)
        exportHtml_ = std::make_unique<QVSVExportHtml>();
    QVSVExportHtml::ExportRequest request;
    request.name = controller->currBasketTitle();
    request.items = items;
    request.window = listView->window();
    request.columns = controller->currentColumns();
    // Each known column gets an entry, with an empty title where it has no header key.
    for (const QVSVListColumn& column : QVSVListColumns::table())
        request.allColumnsDict.insert(column.identifier,
                                      column.headerKey.isEmpty() ? QString() : pl::localizedString(column.headerKey));
    // The callback holds a plain pointer, so the controller must outlive the export.
    QVSVFoundItemsController* model = controller.get();
    request.songHeadersInfo = [model] { model->songHeadersInfoWithArray(); };
    // The chooser runs as a modal window above the save sheet and serves this export only.
    request.chooseColumns = [this](const QVariantList& columns, const QStringList& toDisable,
                                   std::function<void(const QVariantList&)> answer) {
        // The chooser is kept between calls, while the columns and the answer callback are passed
        // afresh each time it is shown.
        if (!exportColumnsPanel_)
            exportColumnsPanel_ = std::make_unique<QVSVColumnsPanel>();
        QVSVColumnsPanel::ShowOptions options;
        options.columns = columns;
        options.toDisable = toDisable;
        options.answer = std::move(answer);
        exportColumnsPanel_->showPanelWithDict(options);
    };
    exportHtml_->openSavePanelWithDict(request);
    return true;
}

bool QVSVResultList::burnAction()
{
    const QVSVFoundItemList items = controller->items();
    if (items.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    // The controller pointer and window are fixed at the first burn; the items are handed over
    // anew for each sheet.
    if (!burn_)
        burn_ = std::make_unique<QVSVResultListBurn>(controller.get(), listView->window());
    burn_->showBurnSheet(items);
    return true;
}

bool QVSVResultList::listIsFree() const
{
    // jobDidTerminate_ is false while a labelling runs, so that job alone closes this gate.
    return jobDidTerminate_.load() && !isGatheringSize();
}

bool QVSVResultList::actionsAreBusy() const
{
    // A helper that was never created counts as idle, and asking does not create it.
    return (actions_ && actions_->isBusy()) || (exportHtml_ && exportHtml_->isRunning()) || isLabelling()
           || (burn_ && burn_->isBusy()) || (share_ && share_->isBusy());
}

// ---- drags ----

bool QVSVResultList::trashDroppedItems(const QMimeData* data)
{
    QList<quint64> ids;
    // Decoding needs the panel's window id, so a list without a panel takes no drop.
    if (!panel || !QVSVFoundItemsPasteboard::decode(data, panel->windowId(), &ids))
        return false;
    QVSVFoundItemList items;
    // An id may no longer resolve, or its item may already be marked removed; such ids are
    // skipped. Of three dragged ids with one removed, two go on to the Trash.
    for (const quint64 id : ids)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(id)); item && !item->isRemoved())
            items.push_back(item);
    if (items.empty())
        return false;
    return moveActions()->trashDraggedItems(moveItemsFromFoundItems(items));
}
