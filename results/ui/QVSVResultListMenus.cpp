// The result list's menus: the application menus aimed at the list, its contextual menu, and the simple
// commands they carry out on the selection.

#include "results/ui/QVSVResultList.h"

#include "actions/ui/QVSVResultListActions.h"
#include "app/menus/QVSVMenuValidation.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "core/ui/bridges/AESendEvent.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultListInternal.h"
#include "results/ui/QVSVResultPanel.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

namespace {

// Aims menus at this list and runs what they ask on the rows selected at that moment. The setup
// and update methods find their items by tag (the Undo item by object name), cut an item's old
// connections, connect it to this list and set its enabled state from the selection, the focus or
// the running jobs. The contextual menu is built once and refreshed before each popup. Both kinds
// end in the same small commands, which read the selection again when they run.
inline const QString kUndoKey = QStringLiteral("Undo");
inline const QString kQuickLookKey = QStringLiteral("Quick Look");
inline const QString kCloseQuickLookKey = QStringLiteral("Close Quick Look");
inline const QString kQuickLookItemKey = QStringLiteral("Quick Look %@");
inline const QString kQuickLookItemsKey = QStringLiteral("Quick Look %@ items");
constexpr int kBurnTag = 5;
constexpr int kExportTag = 8;
constexpr int kFlagTag = 10;
constexpr int kInfoTag = 11;
inline const QString kFlagItemKey = QStringLiteral("Mark_As_Flagged");
inline const QString kRevealKey = QStringLiteral("Show_In_File_Manager");
inline const QString kOpenKey = QStringLiteral("Open_Item");
inline const QString kOpenWithKey = QStringLiteral("Open_With");
inline const QString kRemoveFromListKey = QStringLiteral("Remove_From_List");
inline const QString kTrashSelectionItemKey = QStringLiteral("Command_Trash_Selection");
inline const QString kMoveSelectionItemKey = QStringLiteral("Command_Move_Selection");
inline const QString kBasketOfFolderKey = QStringLiteral("Basket_Of_Folder");
inline const QString kBasketOfParentKey = QStringLiteral("Basket_Of_Parent");

// A reveal or an open the desktop did not take: the alert titled by its status.
void reportFinderStatus(QWidget* window, qint16 status)
{
    // Zero passes in silence; another status becomes the alert's title as a bare number, so 12 is
    // shown as "12".
    if (status != 0)
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window, QString::number(status), QString(), {});
}

}  // namespace

using result_list_internal::menuItemWithTag;
using result_list_internal::formattedNumber;

// Sets the flag straight on the items, so the view is not told of the change and has to be
// repainted by hand. The list is sorted again only when its first sort key is the flag or check
// column, since no other leading key can have put the rows out of order here.
void QVSVResultList::markAsFlagged()
{
    for (const QVSVFoundItemPtr& item : listView->selectedRows())
        item->setUserFlag();
    listView->viewport()->update();
    if (!descriptors.empty() && (descriptors.front().key == QLatin1String("Flag")
                                 || descriptors.front().key == QLatin1String("Check")))
        startToSort(descriptors);
}

// ---- application menus ----

void QVSVResultList::setupResultMenu(QMenu* menu)
{
    if (!menu)
        return;
    namespace tags = menu_validation::result_menu;
    // The selection is counted once, so that every item set up in this call is judged by the same
    // count.
    const menu_validation::ResultListState state{true, int(listView->selectedRows().size())};
    // A tag the menu does not hold is skipped, so the menu may lack some of these items.
    auto aim = [&](int tag, void (QVSVResultList::*run)()) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            return;
        // Drops every receiver of the signal, those of another window's list too. Without it each
        // setup would add one more connection, and a single click would run the command several
        // times or on another list.
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        // With the list as context object, Qt drops the connection when the list is destroyed.
        connect(item, &QAction::triggered, this, [this, run] { (this->*run)(); });
        item->setEnabled(menu_validation::validateResultMenuItem(tag, state));
    };
    aim(tags::kMoveTag, &QVSVResultList::moveActionCommand);
    aim(tags::kTrashTag, &QVSVResultList::trashActionCommand);
    aim(tags::kShareTag, &QVSVResultList::shareActionCommand);
    aim(tags::kRemoveTag, &QVSVResultList::removeFromListCommand);
    // The flag item and the one after it are there only while a flag column is shown.
    const QList<QAction*> items = menu->actions();
    if (QAction* flag = menuItemWithTag(menu, kFlagTag)) {
        const bool shown = flagColumnIsInstalled();
        flag->setVisible(shown);
        // The second flag item is found by its place, right after the flag item, and not by a tag.
        // With the flag item last, at index 4 of 5, the sum is 5 and no neighbour is touched.
        const qsizetype index = items.indexOf(flag);
        if (index + 1 < items.size()) {
            // The second flag item has no command of this list.
            items.at(index + 1)->setVisible(shown);
            items.at(index + 1)->setEnabled(false);
        }
        disconnect(flag, &QAction::triggered, nullptr, nullptr);
        connect(flag, &QAction::triggered, this, &QVSVResultList::markAsFlagged);
        // Shown and enabled are separate: with a flag column but nothing selected the item stays
        // visible and grey.
        flag->setEnabled(shown && state.selectedCount > 0);
    }
    if (QAction* item = menuItemWithTag(menu, kExportTag)) {
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this] { exportAction(); });
        // Export is judged by the list's item count and not by the selection, so it is enabled
        // with no row selected. The burn item below follows the same rule.
        item->setEnabled(controller->numberOfItems() > 0);
    }
    // Without a drawer the item is left as it was found, its old connections included.
    if (QAction* info = menuItemWithTag(menu, kInfoTag); info && drawer) {
        disconnect(info, &QAction::triggered, nullptr, nullptr);
        connect(info, &QAction::triggered, drawer, &QVSVResultDrawer::toolBarInfoAction);
        info->setEnabled(true);
    }
    if (QAction* item = menuItemWithTag(menu, kBurnTag)) {
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this] { burnAction(); });
        item->setEnabled(controller->numberOfItems() > 0);
    }
}

// Mirrors the undo action of the list's actions in the application's menu. Nothing is changed when
// the menu has no item named "undoItem" or the list has no actions object yet.
void QVSVResultList::setupEditMenu(QMenu* menu)
{
    if (!menu)
        return;
    QAction* undoItem = nullptr;
    for (QAction* item : menu->actions())
        if (item->objectName() == QLatin1String("undoItem"))
            undoItem = item;
    if (!undoItem || !actions_)
        return;
    QAction* undo = actions_->undoAction();
    disconnect(undoItem, &QAction::triggered, nullptr, nullptr);
    // The click is passed on to the undo action itself, so the menu and the action's own shortcut
    // take the same road.
    connect(undoItem, &QAction::triggered, undo, &QAction::trigger);
    undoItem->setEnabled(undo->isEnabled());
    // The window answers the key itself (undo's own shortcut); the item shows it beside the title.
    const QString key = u'\t' + undo->shortcut().toString(QKeySequence::NativeText);
    // With the undo text "Move" and the key Ctrl+Z, an English title reads "Undo Move", a tab,
    // "Ctrl+Z". Qt menus draw what follows the tab in the shortcut column without registering a
    // second shortcut, which would compete with the window's own.
    if (undo->isEnabled())
        undoItem->setText(pl::localizedString(kUndoKey) + QLatin1Char(' ') + undo->text() + key);
    else
        undoItem->setText(pl::localizedString(kUndoKey) + key);
}

// ---- the window's other parts follow the selection ----

QVSVFoundItemPtr QVSVResultList::singleSelectedItem() const
{
    const QVSVFoundItemList selected = listView->selectedRows();
    // None and several selected both give null; path(), openWithPath() and openWithItemIsPackage()
    // turn that into an empty string or false.
    return selected.size() == 1 ? selected.front() : nullptr;
}

// The panel also calls this on each selection change to fill the path pane, so an empty result has
// to stay a normal answer.
QString QVSVResultList::path() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item ? item->path() : QString();
}

QString QVSVResultList::openWithPath() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item ? item->nativePath() : QString();
}

bool QVSVResultList::openWithItemIsPackage() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item && item->isPackage();
}

QWidget* QVSVResultList::openWithWindow() const
{
    return listView->window();
}

// ---- commands ----

void QVSVResultList::revealInFinder()
{
    const QString target = path();
    // Also ends the command when several rows are selected, because path() answers for a single
    // one only.
    if (target.isEmpty())
        return;
    // The list is handed over along with the callback, and the window for the alert is looked up
    // when the status arrives, not now.
    AESendEvent::revealLater(target, this, [this](qint16 status) { reportFinderStatus(listView->window(), status); });
}

// Opens the whole selection with one request, so there is one status and at most one alert for all
// of it. Rows with an empty path are left out, and nothing is sent when none remain.
void QVSVResultList::launchWithFinder()
{
    QStringList paths;
    for (const QVSVFoundItemPtr& item : listView->selectedRows()) {
        const QString itemPath = item->path();
        if (!itemPath.isEmpty())
            paths.append(itemPath);
    }
    if (paths.isEmpty())
        return;
    AESendEvent::launchItemsLater(paths, this, [this](qint16 status) { reportFinderStatus(listView->window(), status); });
}

// The one switch behind the contextual menu's items. Tag 4 has no case, since Open With acts
// through its submenu, and an unknown tag does nothing. A tag added in installContextualMenu()
// needs its case here and, unless any selection will do, its rule in menuNeedsUpdate().
void QVSVResultList::contextualMenuAction(int tag)
{
    switch (tag) {
    case 1:
        markAsFlagged();
        break;
    case 2:
        revealInFinder();
        break;
    case 3:
        launchWithFinder();
        break;
    case 5:
        removeFromList();
        break;
    case 6:
        trashSelection();
        break;
    case 7:
        moveSelection();
        break;
    // Tags 8 and 9 differ only in the first argument: the selected folder itself, or the folder
    // that holds the selected item.
    case 8:
        newLocationBasketWithParent(false, 1);
        break;
    case 9:
        newLocationBasketWithParent(true, 1);
        break;
    case kShareSelectionTag:
        shareSelection();
        break;
    default:
        break;
    }
}

void QVSVResultList::fileMenuAction(int tag)
{
    if (tag == -5)
        launchWithFinder();
    else if (tag == -4)
        revealInFinder();
}

void QVSVResultList::installContextualMenu()
{
    // The list view is the menu's parent and deletes it.
    cMenu_ = new QMenu(listView);
    auto add = [this](int tag, const QString& key) {
        QAction* item = cMenu_->addAction(pl::localizedString(key));
        // The tag is kept as a property because menuNeedsUpdate() reads it back to choose each
        // item's rule.
        item->setProperty("tag", tag);
        // The Open With item only opens its submenu, so it gets no command of its own.
        if (tag != 4)
            connect(item, &QAction::triggered, this, [this, tag] { contextualMenuAction(tag); });
        return item;
    };
    add(1, kFlagItemKey);
    // This separator must stay at index 1, right after the flag item: menuNeedsUpdate() shows and
    // hides the two by position.
    cMenu_->addSeparator();  // the second flag item
    add(2, kRevealKey);
    add(3, kOpenKey);
    QAction* openWith = add(4, kOpenWithKey);
    openWMenu = QVSVOpenWithMenu::sharedControl().newMenuWithDelegate(this, listView);
    openWith->setMenu(openWMenu);
    cMenu_->addSeparator();
    add(5, kRemoveFromListKey);
    add(6, kTrashSelectionItemKey);
    add(7, kMoveSelectionItemKey);
    addShareItem();
    cMenu_->addSeparator();
    add(8, kBasketOfFolderKey);
    add(9, kBasketOfParentKey);
    // Qt emits customContextMenuRequested only under this policy.
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Refreshed before it is shown, so the items match the selection of this very click.
        menuNeedsUpdate();
        // A scroll area reports the point in its viewport's coordinates; mapping from the view
        // itself would shift the menu by the header's height.
        cMenu_->popup(listView->viewport()->mapToGlobal(at));
    });
}

void QVSVResultList::menuNeedsUpdate()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    const qsizetype n = qsizetype(selected.size());
    const QList<QAction*> items = cMenu_->actions();
    // The flag items are there only while a flag column is shown.
    const bool flags = flagColumnIsInstalled();
    items.at(0)->setVisible(flags);
    items.at(1)->setVisible(flags);
    for (QAction* item : items) {
        if (item->isSeparator())
            continue;
        const int tag = item->property("tag").toInt();
        // Any selection is enough unless a tag below narrows it. With two rows selected, tags 2,
        // 4, 8 and 9 are off while 1, 3, 5, 6 and 7 stay on. With one plain file that is still
        // there, 9 is on and 8 is off. The n == 1 test stands first in each condition, so front()
        // is not reached on an empty selection.
        bool enabled = n > 0;
        if (tag == 2)
            enabled = n == 1;
        else if (tag == 4)
            enabled = n == 1 && !selected.front()->isPlainFolder();
        else if (tag == 8 || tag == 9)
            enabled = n == 1 && !selected.front()->wasFoundGone() && (tag == 9 || selected.front()->isPlainFolder());
        item->setEnabled(enabled);
    }
}

bool QVSVResultList::validateToolbarMenuItem(int tag) const
{
    if (tag == -1000)
        return true;
    // These two act on the selection, whereas tag 1 below needs only a list that is not empty.
    if (tag == 6 || tag == 7)
        return !listView->selectedRows().empty();
    if (tag == 1)
        return controller->numberOfItems() > 0;
    return true;
}

void QVSVResultList::updateFileMenuItems(QMenu* menu)
{
    if (!menu)
        return;
    QWidget* focused = QApplication::focusWidget();
    // The pane sets up the reveal and open items itself when its rows have the focus, so that they
    // act on the folder chosen there.
    if (pathCntrl && focused == pathCntrl->list()) {
        pathCntrl->updateFileMenuItems(menu);
    } else {
        const qsizetype n = qsizetype(listView->selectedRows().size());
        const bool listFocused = focused == listView;
        for (const int tag : {-4, -5}) {
            QAction* item = menuItemWithTag(menu, tag);
            if (!item)
                continue;
            disconnect(item, &QAction::triggered, nullptr, nullptr);
            // Revealing takes exactly one row, opening takes any number; both need the focus in
            // the list, so that the menu does not act on a selection the user has left.
            const bool enabled = listFocused && (tag == -4 ? n == 1 : n > 0);
            if (enabled)
                connect(item, &QAction::triggered, this, [this, tag] { fileMenuAction(tag); });
            item->setEnabled(enabled);
        }
    }
    if (QAction* quickLook = menuItemWithTag(menu, -6); quickLook && drawer) {
        disconnect(quickLook, &QAction::triggered, nullptr, nullptr);
        const QVSVFoundItemList selected = listView->selectedRows();
        const qsizetype n = qsizetype(selected.size());
        // While the preview is open the item closes it, whatever is selected; this is why it is
        // enabled here without a look at the count.
        if (QuickLookIsActive()) {
            quickLook->setText(pl::localizedString(kCloseQuickLookKey));
            connect(quickLook, &QAction::triggered, drawer, &QVSVResultDrawer::quickLookAction);
            quickLook->setEnabled(true);
        } else {
            // One item is called by its displayed name, several by their formatted number, as in
            // "Quick Look 3 items"; with none the plain title stays, disabled.
            if (n == 1)
                quickLook->setText(FillPlaceholders(pl::localizedString(kQuickLookItemKey), {pl::displayPath(selected.front()->name())}));
            else if (n > 1)
                quickLook->setText(FillPlaceholders(pl::localizedString(kQuickLookItemsKey), {formattedNumber(double(n))}));
            else
                quickLook->setText(pl::localizedString(kQuickLookKey));
            if (n > 0)
                connect(quickLook, &QAction::triggered, drawer, &QVSVResultDrawer::quickLookAction);
            quickLook->setEnabled(n > 0);
        }
    }
    updateSaveResultItem(menu);
}

bool QVSVResultList::canSaveResult() const
{
    // Folder sizing is asked for separately because jobDidTerminate_ stays true from its start
    // until updateFolderSizeProgress() claims the progress line.
    return controller->numberOfAllItems() > 0 && jobDidTerminate_.load() && !isGatheringSize()
        && !isASearchForEmptyFoldersAfterTrashed_;
}

void QVSVResultList::updateSaveResultItem(QMenu* menu) const
{
    if (!menu)
        return;
    // Only the enabled state is set; the item's connections are left alone.
    if (QAction* item = menuItemWithTag(menu, -8))
        item->setEnabled(canSaveResult());
}

void QVSVResultList::updateBasketQuicklyItems(QMenu* menu)
{
    if (!menu)
        return;
    // The focused list is the target: the found list, or the path pane's rows (a folder of the path).
    QWidget* focused = QApplication::focusWidget();
    const bool paneFocused = pathCntrl && focused == pathCntrl->list();
    const bool listFocused = focused == listView;
    const QVSVFoundItemList selected = listView->selectedRows();
    // Needed for the path pane too: its rows describe the list's one selected item, so without
    // that item there is nothing to aim at.
    const bool one = selected.size() == 1 && !selected.front()->wasFoundGone();
    for (const int tag : {1, 2, 3, 4, 5, 6}) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            continue;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        bool enabled = one && (listFocused || paneFocused);
        // Tags 1 to 3 make a basket of the item itself, which must be a folder; 4 to 6 take its
        // parent, so a file will do.
        if (enabled && tag <= 3)
            enabled = paneFocused ? pathCntrl->selectedItemIsFolder() : selected.front()->isPlainFolder();
        if (enabled && paneFocused)
            connect(item, &QAction::triggered, pathCntrl, [pane = pathCntrl, tag] { pane->basketQuicklyAction(tag); });
        else if (enabled)
            connect(item, &QAction::triggered, this, [this, tag] { basketQuicklyAction(tag); });
        item->setEnabled(enabled);
    }
}

void QVSVResultList::basketQuicklyAction(int tag)
{
    // Tags 1 to 3 and 4 to 6 carry the same three options. Tag 5 gives (5 - 1) % 3 + 1 = 2 with
    // the parent folder, tag 2 gives 2 with the item itself. A tag outside 1 to 6 gives option 0
    // without the parent.
    const int option = tag >= 1 && tag <= 6 ? (tag - 1) % 3 + 1 : 0;
    newLocationBasketWithParent(tag >= 4 && tag <= 6, option);
}

void QVSVResultList::newLocationBasketWithParent(bool parent, int option)
{
    const QVSVFoundItemList selected = listView->selectedRows();
    // The selection is checked again here, since it may have changed after the menu was set up.
    if (selected.size() != 1 || !panel)
        return;
    QString path = selected.front()->path();
    // Cuts at the last slash but keeps at least one character: "/a/b" becomes "/a", and "/a"
    // becomes "/" rather than an empty path.
    if (parent && !path.isEmpty())
        path = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
    if (path.isEmpty())
        return;
    // The basket is not made here: the folder and the option go out in a notification that carries
    // this window's id, which tells one result window's request from another's.
    pl::NotificationCenter::defaultCenter().post(QVSVBasketCntrl::kCreateBasketWithLocationNotification,
                                                 QVariant::fromValue<qulonglong>(panel->windowId()),
                                                 {{QStringLiteral("path"), path}, {QStringLiteral("option"), option}});
}
