/*
 * Owns the application's single set of menus, built on a main window that never appears, and lends
 * the same QMenu objects to the menu bars of the real windows. Because the items are shared, their
 * state has to follow the active window: menuNeedsUpdate runs as a menu opens, drops what the
 * previous window left there and lets the active window's registered server fill it in.
 * validateAllItems then settles the items governed by general rules, and also runs on focus
 * changes and before possible shortcuts. Commands come in as callbacks, and unit choices go to the
 * preferences and out as notifications.
 */
#include "app/ui/QVSVApplicationMenus.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include "ui_MainMenu.h"

#include "app/help/HelpDocuments.h"
#include "app/menus/QVSVWindowMenu.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/documents/QVSVExportCriteria.h"
#include "baskets/QVSVSmartBasketEditor.h"
#include "search_window/StrategyAssistantInstall.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUrl>

namespace {

// In a menu, text after a tab is drawn in the shortcut column. The key is thus displayed without
// being registered as a shortcut of the action.
QString undoTitle(const QString& title)
{
    return title + u'\t' + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText);
}

// The QPointer lives on the heap and is never freed, so it can still be read while static objects
// are being destroyed. It turns null by itself when the menus object dies, which the free
// functions at the end rely on.
QPointer<QVSVApplicationMenus>& theMenus = *new QPointer<QVSVApplicationMenus>;

inline const QString kTrashBasketTitleKey = QStringLiteral("Menu_Trash_Basket");
inline const QString kMoveBasketTitleKey = QStringLiteral("Menu_Move_Basket");

// A missing tag also reads as 0, which is a real tag in the Help menu. Code that must tell the two
// apart asks hasTag first, as itemWithTag does.
int tagOf(const QAction* action)
{
    const QVariant tag = action ? action->property("tag") : QVariant();
    return tag.isValid() ? tag.toInt() : 0;
}

bool hasTag(const QAction* action)
{
    return action && action->property("tag").isValid();
}

// A result window's items lose their target and are disabled while no result window serves them.
void disableAndClear(QMenu* menu, std::initializer_list<int> tags)
{
    // The disconnect cuts all receivers of triggered, including those made in connectActions.
    // Listing the tag of an item connected there would silence it for good, since connectActions
    // runs once. Tags not found in the menu are skipped.
    for (int tag : tags) {
        if (QAction* item = QVSVApplicationMenus::itemWithTag(menu, tag)) {
            QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
            item->setEnabled(false);
        }
    }
}

}  // namespace

QVSVApplicationMenus::QVSVApplicationMenus(Commands commands, QObject* parent)
    : QObject(parent), commands_(std::move(commands)), ui_(std::make_unique<Ui::MainMenu>()),
      holder_(std::make_unique<QMainWindow>())
{
    // With this fallback in place, the later calls of openUrl need no check for an empty function.
    if (!commands_.openUrl)
        commands_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ui_->setupUi(holder_.get());
    holder_->setAttribute(Qt::WA_DontShowOnScreen);
    // The free functions at the end serve the instance constructed last.
    theMenus = this;

    // The user's decimal separator in the two precision titles.
    const QString separator = QLocale().decimalPoint();
    for (QAction* item : {ui_->precisionTwoItem, ui_->precisionOneItem})
        item->setText(QString(item->text()).replace(QLatin1Char(','), separator));

    // The Result menu's Trash and Move take the shown list (the selected basket's content), not the
    // selection (the list's contextual menu and the Delete key have those): the titles say so.
    ui_->trashItem->setText(pl::localizedString(kTrashBasketTitleKey));
    ui_->moveItem->setText(pl::localizedString(kMoveBasketTitleKey));

    SetFileMenu(ui_->fileMenu);
    SetQuitItem(ui_->quitItem);
    SetBasketWithFolderMenu(ui_->basketWithFolderMenu);
    SetBasketWithParentMenu(ui_->basketWithParentMenu);

    // The flag items of the Result menu, in the order that puts both back in place.
    const QList<QAction*> resultItems = ui_->resultMenu->actions();
    const qsizetype flagIndex = resultItems.indexOf(ui_->flagItem);
    // With flagItem at position 4, the list receives the item at 5 first and then the flag item at
    // 4. Nothing is recorded if flagItem is missing from the menu or is its last item.
    if (flagIndex >= 0 && flagIndex + 1 < resultItems.size()) {
        flagMenuItems_.append({{QStringLiteral("menu"), QVariant::fromValue<QObject*>(ui_->resultMenu)},
                               {QStringLiteral("mItem"), QVariant::fromValue<QObject*>(resultItems.at(flagIndex + 1))},
                               {QStringLiteral("index"), int(flagIndex + 1)},
                               {QStringLiteral("alreadyRemoved"), false}});
        flagMenuItems_.append({{QStringLiteral("menu"), QVariant::fromValue<QObject*>(ui_->resultMenu)},
                               {QStringLiteral("mItem"), QVariant::fromValue<QObject*>(ui_->flagItem)},
                               {QStringLiteral("index"), int(flagIndex)},
                               {QStringLiteral("alreadyRemoved"), false}});
    }

    // The key is the result window's own (it works there without the menu), shown beside the title.
    ui_->undoItem->setText(undoTitle(pl::localizedString(kUndoTitleKey)));
    connectActions();
    // The active window usually changes along with the focus, and the enabled states depend on
    // that window.
    connect(qApp, &QApplication::focusChanged, this, [this] { validateAllItems(); });
    qApp->installEventFilter(this);
}

bool QVSVApplicationMenus::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before it looks for a matching shortcut, and a disabled action's
    // shortcut does not fire. Refreshing the states here lets a key work, or stay dead, according
    // to the present window even if no menu was opened. The event is passed on through the base
    // class and not consumed.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isActiveWindow()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Plain typing, with or without Shift, skips the validation, and so do the repeats of a
        // held key. Control, Alt, Meta or a function key from F1 to F35 triggers it.
        const bool couldBeShortcut = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                                     || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
        if (couldBeShortcut && !key->isAutoRepeat())
            validateAllItems();
    }
    return QObject::eventFilter(watched, event);
}

QVSVApplicationMenus::~QVSVApplicationMenus()
{
    // The sheet is a child of some other window but works on the printer owned by this object, so
    // it has to go before the printer does. Deleting a null pointer is harmless if no sheet is
    // open.
    delete pageLayout_.data();
    // The menus die with holder_, so the pointers handed out in the constructor are withdrawn
    // first.
    SetFileMenu(nullptr);
    SetQuitItem(nullptr);
    SetBasketWithFolderMenu(nullptr);
    SetBasketWithParentMenu(nullptr);
}

QList<QMenu*> QVSVApplicationMenus::topLevelMenus() const
{
    return {ui_->applicationMenu, ui_->fileMenu,   ui_->editMenu,   ui_->viewMenu,   ui_->searchMenu, ui_->criteriaPanesMenu,
            ui_->resultMenu,      ui_->labelMenu,  ui_->basketMenu, ui_->windowMenu, ui_->helpMenu};
}

void QVSVApplicationMenus::installInto(QMainWindow* window)
{
    if (!window)
        return;
    QMenuBar* bar = window->menuBar();
    // The bar gets the menu's action, not a copy of the menu. A title, check mark or enabled state
    // changed later therefore shows in all windows that have the menus installed.
    for (QMenu* menu : topLevelMenus())
        bar->addMenu(menu);
}

void QVSVApplicationMenus::installInto(QWidget* window)
{
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        installInto(mainWindow);
        return;
    }
    // A plain widget carries its menu bar through its layout. Without a layout nothing is
    // installed, and a layout that already has a bar is left alone, so a second call adds no
    // second bar.
    if (!window || !window->layout() || window->layout()->menuBar())
        return;
    auto* bar = new QMenuBar(window);
    for (QMenu* menu : topLevelMenus())
        bar->addMenu(menu);
    window->layout()->setMenuBar(bar);
}

QAction* QVSVApplicationMenus::itemWithTag(const QMenu* menu, int tag)
{
    if (!menu)
        return nullptr;
    // Only the menu's direct items are searched, not its submenus, and the first match wins.
    for (QAction* item : menu->actions()) {
        if (hasTag(item) && tagOf(item) == tag)
            return item;
    }
    return nullptr;
}

void QVSVApplicationMenus::connectActions()
{
    // The command is copied when the connection is made, so replacing it in commands_ afterwards
    // has no effect on these items. An empty command makes the item do nothing.
    auto run = [](const std::function<void()>& command) {
        return [command] {
            if (command)
                command();
        };
    };
    connect(ui_->newItem, &QAction::triggered, this, run(commands_.newDocument));
    connect(ui_->openItem, &QAction::triggered, this, run(commands_.openDocument));
    connect(ui_->openSavedResultItem, &QAction::triggered, this, run(commands_.openSavedResult));
    connect(ui_->saveResultItem, &QAction::triggered, this, run(commands_.saveResult));
    connect(ui_->preferencesItem, &QAction::triggered, this, run(commands_.showPreferences));
    connect(ui_->aboutItem, &QAction::triggered, this, run(commands_.showAbout));
    connect(ui_->restoreItem, &QAction::triggered, this, run(commands_.restorePersistent));
    connect(ui_->quitItem, &QAction::triggered, this, run(commands_.quit));
    for (QAction* item : {ui_->webNewVersionItem, ui_->webSupportItem, ui_->checkForUpdatesItem})
        connect(item, &QAction::triggered, this, [this, item] { webMenuAction(item); });
    // These loops connect the items present at construction. One added to these menus later needs
    // its own connection.
    for (QAction* item : ui_->precMenu->actions())
        connect(item, &QAction::triggered, this, [this, item] { decimalPrecAction(item); });
    for (QAction* item : ui_->sizeScaleMenu->actions())
        connect(item, &QAction::triggered, this, [this, item] { sizeScaleAction(item); });
    connect(ui_->pageSetupItem, &QAction::triggered, this, &QVSVApplicationMenus::runPageLayout);
    connect(ui_->columnsItem, &QAction::triggered, this, &QVSVApplicationMenus::columnsMenuItemAction);
    for (QAction* item : ui_->helpMenu->actions())
        connect(item, &QAction::triggered, this, [this, item] { showUserManualAction(tagOf(item)); });
    connect(ui_->showStrategyItem, &QAction::triggered, this, &QVSVApplicationMenus::showStrategyAction);
    connect(ui_->closeItem, &QAction::triggered, this, [this] {
        if (QWidget* window = keyWindow())
            window->close();
    });
    connect(ui_->minimizeItem, &QAction::triggered, this, [this] {
        if (QWidget* window = keyWindow())
            window->showMinimized();
    });
    connect(ui_->zoomItem, &QAction::triggered, this, [this] {
        if (QWidget* window = keyWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    connect(ui_->bringAllToFrontItem, &QAction::triggered, this, [] {
        for (QWidget* window : QVSVWindowRegistry::shared().searchWindows())
            window->raise();
    });

    // aboutToShow arrives before the menu is drawn, so the user sees the refreshed items. A menu
    // left out of this list would open with whatever state it had last.
    const QList<QMenu*> served = {ui_->fileMenu,   ui_->searchMenu,          ui_->criteriaPanesMenu,
                                  ui_->resultMenu, ui_->labelMenu,           ui_->basketMenu,
                                  ui_->windowMenu, ui_->basketWithFolderMenu, ui_->basketWithParentMenu,
                                  ui_->viewMenu,   ui_->applicationMenu,     ui_->editMenu};
    for (QMenu* menu : served)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}

void QVSVApplicationMenus::setupUnitMenusFromPreferences()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    const int scale = prefs->objectForKey(kSizeScalePreference).toInt();
    for (QAction* item : ui_->sizeScaleMenu->actions())
        item->setChecked(tagOf(item) == scale);
    // True is the item with tag 1 and false the one with tag 2. decimalPrecAction stores by the
    // same rule, so the two must change together.
    const int precisionTag = prefs->objectForKey(kDoublePrecisionPreference).toBool() ? 1 : 2;
    for (QAction* item : ui_->precMenu->actions())
        item->setChecked(tagOf(item) == precisionTag);
}

void QVSVApplicationMenus::setupWebMenu()
{
    // The address is kept as the item's data, where webItemWorks and webMenuAction read it. Until
    // this has run the data is empty, so webItemWorks keeps both items disabled.
    ui_->webNewVersionItem->setData(pl::localizedString(kNewVersionAddressKey));
    ui_->webSupportItem->setData(pl::localizedString(kSupportAddressKey));
}

void QVSVApplicationMenus::insertQuickLookItem()
{
    // The tag lookup makes a repeated call harmless, as the item is inserted once.
    if (itemWithTag(ui_->fileMenu, kQuickLookTag))
        return;
    QAction* after = itemWithTag(ui_->fileMenu, kOpenFoundItemTag);
    const QList<QAction*> items = ui_->fileMenu->actions();
    const qsizetype index = items.indexOf(after);
    // insertAction places an item in front of another, so the one behind the open-found item is
    // needed. If that item is missing or last, the null pointer makes Qt append Quick Look at the
    // end.
    QAction* before = index >= 0 && index + 1 < items.size() ? items.at(index + 1) : nullptr;
    auto* quickLook = new QAction(pl::localizedString(kQuickLookTitleKey), ui_->fileMenu);
    quickLook->setProperty("tag", kQuickLookTag);
    quickLook->setToolTip(pl::localizedString(kQuickLookToolTipKey));
    quickLook->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    quickLook->setEnabled(false);
    ui_->fileMenu->insertAction(before, quickLook);
}

QWidget* QVSVApplicationMenus::keyWindow() const
{
    QWidget* window = QApplication::activeWindow();
    // The hidden holder is never reported as the user's window, so callers treat it like having no
    // active window at all.
    return window == holder_.get() ? nullptr : window;
}

bool QVSVApplicationMenus::keyWindowIsResultWindow() const
{
    return QVSVWindowRegistry::shared().isResultWindow(keyWindow());
}

menu_validation::State QVSVApplicationMenus::validationState() const
{
    menu_validation::State state;
    state.keyWindowIsResultWindow = keyWindowIsResultWindow();
    // An absent callback counts as having no permanent files.
    state.thereArePermanentFiles = commands_.thereArePermanentFiles && commands_.thereArePermanentFiles();
    state.hasKeyWindow = keyWindow() != nullptr;
    return state;
}

void QVSVApplicationMenus::validateAllItems()
{
    using menu_validation::MenuGroup;
    const menu_validation::State state = validationState();
    const bool result = state.keyWindowIsResultWindow;
    for (QAction* item : ui_->viewMenu->actions())
        item->setEnabled(menu_validation::validateMenuItem(MenuGroup::View, tagOf(item), state));
    for (QAction* item : ui_->precMenu->actions())
        item->setEnabled(menu_validation::validateMenuItem(MenuGroup::Precision, tagOf(item), state));
    for (QAction* item : ui_->sizeScaleMenu->actions())
        item->setEnabled(menu_validation::validateMenuItem(MenuGroup::SizeUnit, tagOf(item), state));
    ui_->restoreItem->setEnabled(menu_validation::validateMenuItem(MenuGroup::Other, tagOf(ui_->restoreItem), state));
    ui_->pageSetupItem->setEnabled(menu_validation::validateMenuItem(MenuGroup::PageLayout, 0, state));
    ui_->aboutItem->setEnabled(bool(commands_.showAbout));
    for (QAction* item : ui_->helpMenu->actions())
        item->setEnabled(helpItemWorks(tagOf(item)));
    for (QAction* item : {ui_->webNewVersionItem, ui_->webSupportItem})
        item->setEnabled(webItemWorks(item));
    ui_->checkForUpdatesItem->setEnabled(bool(commands_.checkForUpdatesNow));
    // The assistant and the smart-basket editor are there only once they registered.
    QWidget* key = keyWindow();
    // The assistant is opened by the window's panelId, so a search window that has not set the
    // property cannot offer it. showStrategyAction reads the same property.
    ui_->showStrategyItem->setEnabled(strategy_assistant::isInstalled() && QVSVWindowRegistry::shared().isSearchWindow(key)
                                      && key->property("panelId").isValid());
    // This step can only switch the item off. Whether it is on otherwise is decided elsewhere, for
    // example by the basket branch of menuNeedsUpdate, which runs before this.
    if (!smart_basket_editor::isInstalled())
        ui_->newSmartBasketItem->setEnabled(false);
    // Save Result… follows the key window, also for its key, which reaches it without the menu opening.
    ui_->saveResultItem->setEnabled(result);
    if (result) {
        // The key result window's own gate: all its items listed, no job, no folder sizes being measured.
        if (const QVSVWindowRegistry::MenuServer server = QVSVWindowRegistry::shared().menuServer(key))
            server(QVSVWindowRegistry::MenuRole::SaveResult, ui_->fileMenu);
    }
}

// Most branches first reset the items to a neutral state and then call the key window's server
// with the role of the menu. The reset must come first: the items are shared, so a connection left
// from another window would still act on that window, and repeated openings could stack
// connections. A window without a server gets the neutral state.
void QVSVApplicationMenus::menuNeedsUpdate(QMenu* menu)
{
    using Role = QVSVWindowRegistry::MenuRole;
    QVSVWindowRegistry& registry = QVSVWindowRegistry::shared();
    QWidget* window = keyWindow();
    const QVSVWindowRegistry::MenuServer server = registry.menuServer(window);
    const bool searchKey = registry.isSearchWindow(window);
    const bool resultKey = registry.isResultWindow(window);

    if (menu == ui_->basketWithFolderMenu || menu == ui_->basketWithParentMenu) {
        if (resultKey && server) {
            server(menu == ui_->basketWithFolderMenu ? Role::BasketWithFolder : Role::BasketWithParent, menu);
        } else {
            disableAndClear(menu, {1, 2, 3, 4, 5, 6});
        }
    } else if (menu == ui_->fileMenu) {
        // The export of criteria is the search window's to offer.
        disableAndClear(menu, {-1});
        // With a result window in front these items are left to its server, which is called just
        // below.
        if (!resultKey || !server) {
            disableAndClear(menu, {-2, -3, -4, -5, kQuickLookTag});
        }
        // The search window serves its own items (export criteria) too.
        if (server)
            server(Role::File, menu);
        // Placed after the server call so that an item the server switched on is still cut off
        // while no editor is installed.
        if (!smart_basket_editor::isInstalled())
            disableAndClear(menu, {-2});
        if (searchKey && commands_.exportCriteria) {
            ui_->exportCriteriaItem->setEnabled(!QVSVExportCriteria::sharedControl().isWriting());
            connect(ui_->exportCriteriaItem, &QAction::triggered, this, [this] { commands_.exportCriteria(); });
        }
    } else if (menu == ui_->windowMenu) {
        rebuildWindowMenu();
    } else if (menu == ui_->searchMenu || menu == ui_->criteriaPanesMenu) {
        if (searchKey && server) {
            server(menu == ui_->searchMenu ? Role::Search : Role::CriteriaPanes, menu);
        } else if (menu == ui_->searchMenu) {
            // The named sets and the drawer are a search window's; without one they stay off.
            for (int tag : {2, 5, 6, 7}) {
                if (QAction* item = itemWithTag(menu, tag))
                    item->setEnabled(false);
            }
        } else {
            // The panes are a search window's too.
            for (QAction* item : menu->actions())
                item->setEnabled(false);
        }
    } else if (menu == ui_->resultMenu || menu == ui_->labelMenu) {
        // The key result window aims the items it has commands for; the others stay off.
        if (menu == ui_->resultMenu)
            disableAndClear(menu, {5, 6, 7, 8, 9, 10, 11});
        else
            disableAndClear(menu, {1, 2});
        if (resultKey && server)
            server(menu == ui_->resultMenu ? Role::Result : Role::Label, menu);
    } else if (menu == ui_->editMenu) {
        // Target, state and title are all reset, so nothing of another window's last undoable step
        // remains if the server is not called or leaves the item alone.
        QObject::disconnect(ui_->undoItem, &QAction::triggered, nullptr, nullptr);
        ui_->undoItem->setEnabled(false);
        ui_->undoItem->setText(undoTitle(pl::localizedString(kUndoTitleKey)));
        if (resultKey && server)
            server(Role::Edit, menu);
    } else if (menu == ui_->basketMenu) {
        // The saved-basket submenus (Load, Hide, Modify, Delete) belong to the key result window.
        for (QAction* item : {ui_->loadBasketItem, ui_->hideBasketItem, ui_->modifyBasketItem, ui_->deleteBasketItem}) {
            // The entries of these submenus came from the window served before, so they are
            // emptied even when no result window is in front.
            if (item->menu())
                item->menu()->clear();
            item->setEnabled(resultKey && server);
        }
        if (resultKey && server) {
            // The snapshot separates the items already present from those the server adds during
            // the call. The former are enabled afterwards, whatever the server set, while the new
            // ones keep the state it gave them. The server must not delete an item of the
            // snapshot, because the pointers are used after it returns.
            const QList<QAction*> before = menu->actions();
            server(Role::Basket, menu);
            for (QAction* item : before)
                item->setEnabled(true);
        }
    }
    // Comes last so that the general rules have the final say over what the branches and the
    // server set.
    validateAllItems();
}

void QVSVApplicationMenus::rebuildWindowMenu()
{
    QMenu* menu = ui_->windowMenu;
    // windowItems_ holds just the rows added by the previous rebuild, so the fixed items of the
    // menu survive. Each row leaves the menu at once but is deleted later by the event loop.
    for (QAction* item : windowItems_) {
        menu->removeAction(item);
        item->deleteLater();
    }
    windowItems_.clear();

    QVSVWindowRegistry& registry = QVSVWindowRegistry::shared();
    QList<window_menu::SearchWindowGroup> groups;
    // The groups record which result windows belong to which search window, hidden ones included.
    // Visibility is tracked separately in openWindows, and arrange receives both.
    for (QWidget* search : registry.searchWindows()) {
        window_menu::SearchWindowGroup group;
        group.searchWindow = search;
        for (QWidget* result : registry.resultWindowsOf(search))
            group.resultWindows.append(result);
        groups.append(group);
    }
    QList<QObject*> openWindows;
    for (QWidget* window : registry.searchWindows()) {
        if (window->isVisible())
            openWindows.append(window);
        for (QWidget* result : registry.resultWindowsOf(window)) {
            if (result->isVisible())
                openWindows.append(result);
        }
    }
    // Adds the visible windows the registry did not supply, such as dialogs. The type test keeps
    // out popups and tool windows, and the contains test prevents a registered window from being
    // listed twice.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window != holder_.get() && window->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
            !QVSVWindowRegistry::isExcludedFromWindowsMenu(window) && !openWindows.contains(window))
            openWindows.append(window);
    }
    QWidget* active = keyWindow();
    for (const window_menu::Row& row : window_menu::arrange(groups, openWindows)) {
        QAction* item = nullptr;
        // A row without a window stands for a separator.
        if (!row.window) {
            item = menu->addSeparator();
        } else {
            // The cast holds because the groups and openWindows are filled with QWidget objects
            // only.
            auto* window = static_cast<QWidget*>(row.window);
            if (window->windowTitle().isEmpty())
                continue;  // an untitled window would be an item without a name
            const QString indent = row.indentation > 0 ? QStringLiteral("\u2003\u2003") : QString();
            item = menu->addAction(indent + window->windowTitle());
            item->setCheckable(true);
            item->setChecked(window == active);
            // The window may be destroyed while its row is still in the menu, since rows are
            // renewed only when the menu opens. The guarded pointer then turns null and the click
            // does nothing.
            QPointer<QWidget> target = window;
            connect(item, &QAction::triggered, this, [target] {
                if (!target)
                    return;
                // Raising does not restore a minimized window, so it is shown again first.
                if (target->isMinimized())
                    target->showNormal();
                target->raise();
                target->activateWindow();
            });
        }
        windowItems_.append(item);
    }
}

void QVSVApplicationMenus::decimalPrecAction(QAction* sender)
{
    // The check marks are set by hand so that exactly the chosen item carries one, even if the
    // user clicked the item that was already checked.
    for (QAction* item : ui_->precMenu->actions())
        item->setChecked(item == sender);
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(tagOf(sender) == 1, kDoublePrecisionPreference);
        prefs->saveDefaults();
    }
    // Precision and size unit share one notification. It is posted after the preference is stored,
    // so an observer that reads the preference in response finds the new value.
    pl::NotificationCenter::defaultCenter().post(kSizeScaleDidChange, pl::bundleIdentifier());
}

void QVSVApplicationMenus::sizeScaleAction(QAction* sender)
{
    for (QAction* item : ui_->sizeScaleMenu->actions())
        item->setChecked(item == sender);
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        // The tag itself is the stored scale, and setupUnitMenusFromPreferences compares it with
        // the tags to restore the check mark. Renumbering the items would change the meaning of
        // saved preferences.
        prefs->setObject(tagOf(sender), kSizeScalePreference);
        prefs->saveDefaults();
    }
    pl::NotificationCenter::defaultCenter().post(kSizeScaleDidChange, pl::bundleIdentifier());
}

void QVSVApplicationMenus::columnsMenuItemAction()
{
    pl::NotificationCenter::defaultCenter().post(kColumnsMenuItemChosen, pl::bundleIdentifier());
}

void QVSVApplicationMenus::showStrategyAction()
{
    QWidget* window = keyWindow();
    if (!window)
        return;
    // The key window's own id, when it is a search window that registered one.
    const QVariant windowId = window->property("panelId");
    if (windowId.isValid() && strategy_assistant::isInstalled()) {
        strategy_assistant::show(windowId.value<pl::HandleId>());
    }
}

QPrinter& QVSVApplicationMenus::sharedPrintInfo()
{
    // Created on first use and then kept, so page settings accepted in one sheet are the starting
    // point of the next, whichever window it opens on.
    if (!printInfo_)
        printInfo_ = std::make_unique<QPrinter>();
    return *printInfo_;
}

QPageSetupDialog* QVSVApplicationMenus::pageLayoutSheet() const
{
    return pageLayout_;
}

void QVSVApplicationMenus::runPageLayout()
{
    QWidget* window = keyWindow();
    if (!window) {
        pl::beep();
        return;
    }
    if (pageLayout_) {
        // One layout sheet at a time; a second request brings it to the front.
        pageLayout_->raise();
        pageLayout_->activateWindow();
        return;
    }
    // The sheet is a child of the window and is deleted with it or on closing, whichever comes
    // first. pageLayout_ then becomes null and a new sheet can open. open() returns at once, which
    // is why the sheet cannot be a local object.
    auto* sheet = new QPageSetupDialog(&sharedPrintInfo(), window);
    pageLayout_ = sheet;
    sheet->setObjectName(QStringLiteral("pageLayoutSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Serves both to enable the items and to guard showUserManualAction, so the two cannot disagree
// about what a tag needs. Tags other than 0, 1 and 2 are refused.
bool QVSVApplicationMenus::helpItemWorks(int tag) const
{
    switch (tag) {
    case 0:
        return !help_documents::helpDocumentPath(help_documents::kQuickStartGuide).isEmpty();
    case 1:
        return !help_documents::helpDocumentPath(help_documents::kUserManual).isEmpty();
    case 2:
        return !pl::localizedString(kMakerSiteKey).isEmpty();
    default:
        return false;
    }
}

bool QVSVApplicationMenus::webItemWorks(const QAction* item) const
{
    const QUrl url(item->data().toString());
    // The host test rejects text that parses as a URL but names no server. An address without its
    // scheme, for example, becomes a relative path with an empty host, and a mail address link has
    // no host either.
    return url.isValid() && !url.isEmpty() && !url.host().isEmpty();
}

void QVSVApplicationMenus::showUserManualAction(int tag)
{
    if (!helpItemWorks(tag))
        return;
    switch (tag) {
    case 0:
    case 1: {
        const QUrl document =
            help_documents::helpDocumentUrl(tag == 0 ? help_documents::kQuickStartGuide : help_documents::kUserManual);
        if (!document.isEmpty())
            QVSVQuickHelp::openHelpDocument(document, keyWindow(), commands_.openUrl);
        break;
    }
    case 2: {
        QString address = pl::localizedString(kMakerSiteKey);
        // The path is copied before the replacement because the constant is shared. The localized
        // "language" string fills the placeholder, so the page follows the interface language.
        address += QString(kOnlineHelpPath).replace(QStringLiteral("%1"), pl::localizedString(QStringLiteral("language")));
        commands_.openUrl(QUrl(address));
        break;
    }
    default:
        break;
    }
}

void QVSVApplicationMenus::webMenuAction(QAction* sender)
{
    // Tag 4 is the update check, which runs a command and needs no address, so it is exempt from
    // the address test. The other senders stop here if their data is unusable.
    if (tagOf(sender) != 4 && !webItemWorks(sender))
        return;
    if (tagOf(sender) == 4) {
        if (commands_.checkForUpdatesNow)
            commands_.checkForUpdatesNow();
        return;
    }
    const QUrl url(sender->data().toString());
    if (url.isValid() && !url.isEmpty())
        commands_.openUrl(url);
}

// Like the accessors below, this returns null when no menus object exists. The menu remains owned
// by that object, so a caller must not delete it or keep it beyond the object's life.
QMenu* SearchMenu()
{
    return theMenus ? theMenus->outlets().searchMenu : nullptr;
}

QMenu* CriteriaPanesMenu()
{
    return theMenus ? theMenus->outlets().criteriaPanesMenu : nullptr;
}

QMenu* ResultMenu()
{
    return theMenus ? theMenus->outlets().resultMenu : nullptr;
}

QMenu* LabelMenu()
{
    return theMenus ? theMenus->outlets().labelMenu : nullptr;
}

QMenu* BasketMenu()
{
    return theMenus ? theMenus->outlets().basketMenu : nullptr;
}

QVSVApplicationMenus* ApplicationMenus()
{
    return theMenus;
}
