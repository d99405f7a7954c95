/*
 * Fills the application's basket submenus, builds the contextual menu of a single basket, and
 * sends each choice on to the column's loading, hiding, modifying and deleting methods.
 * setupBasketMenus finds the submenus by tag and has setupMenu refill them from the saved baskets.
 * Menu items keep basket ids, not rows: where a method wants a row, it is looked up when the item
 * is chosen, so rows may shift while a menu exists. A smart basket's contextual items pass through
 * contextualBasketMenuAction and end in the same calls as the submenus.
 */
#include "baskets/ui/QVSVBasketCntrl.h"

#include "core/ui/bridges/AESendEvent.h"
#include "platform/strings.h"

#include <QListWidget>
#include <QMenu>

// The basket menus: Load, Hide, Modify and Delete, and the baskets' contextual menus.

namespace {
const QString kHideBasketItemKey = QStringLiteral("Hide_Basket_Item");
const QString kModifyBasketItemKey = QStringLiteral("Modify_Basket_Item");
const QString kDeleteBasketItemKey = QStringLiteral("Delete_Basket_Item");
const QString kRevealLocationItemKey = QStringLiteral("Reveal_Location_Item");
const char* const kTagProperty = "tag";
// Counted from 1, so the 0 read from an action without the property matches none of them. These
// are separate from the saved_baskets::Menu values, which setupBasketMenus reads from a property
// of the same name.
enum ContextualTag { kHideTag = 1, kModifyTag = 2, kDeleteTag = 3 };

}  // namespace

QList<saved_baskets::MenuEntry> QVSVBasketCntrl::menuEntries(saved_baskets::Menu menu) const
{
    return saved_baskets::menuEntries(savedBaskets(), menu,
                                      [this](int basketId) { return isBasketSmartAtIndex(indexOfBasketId(basketId)); });
}

void QVSVBasketCntrl::setupMenu(QMenu* menu, saved_baskets::Menu which)
{
    // The menu is refilled on every call; clearing deletes the actions it owns and their
    // connections, so entries do not pile up.
    menu->clear();
    for (const saved_baskets::MenuEntry& entry : menuEntries(which)) {
        QAction* action = menu->addAction(entry.title);
        action->setData(entry.tag);
        action->setToolTip(entry.toolTip);
        // Modifying needs the editor: without one the saved baskets are listed but cannot be chosen.
        action->setEnabled(entry.enabled && (which != saved_baskets::Menu::Modify || canEditSmartBaskets()));
        // Copied because the entry belongs to a list that is gone by the time the action is
        // triggered.
        const int basketId = entry.tag;
        connect(action, &QAction::triggered, this, [this, which, basketId] {
            switch (which) {
            case saved_baskets::Menu::Load:
                activateBasketWithId(basketId);
                break;
            case saved_baskets::Menu::Hide:
                hideBasketWithId(basketId);
                break;
            case saved_baskets::Menu::Modify:
                modifyAction(basketId);
                break;
            case saved_baskets::Menu::Delete:
                deleteSavedBasketWithId(basketId);
                break;
            }
        });
    }
    if (which == saved_baskets::Menu::Delete)
        appendManualBasketsToDeleteMenu(menu);
}

void QVSVBasketCntrl::appendManualBasketsToDeleteMenu(QMenu* menu)
{
    // The window's manual and search baskets follow the saved ones: they are deleted the same way.
    std::vector<std::pair<int, QString>> manual;
    {
        // Ids and titles are copied under the lock, and the menu is built from the copies after it
        // is released.
        std::lock_guard guard(columnLock);
        for (const std::shared_ptr<QVSVBasketController>& basket : baskets)
            if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
                manual.emplace_back(basket->basketId(), basket->title());
    }
    if (manual.empty())
        return;
    // A lone placeholder gives way to these baskets, while real entries stay and get a separator:
    // two saved and one manual basket make two entries, a separator and one more.
    const QList<QAction*> items = menu->actions();
    if (items.size() == 1 && items.front()->data().toInt() == saved_baskets::kPlaceholderTag)
        delete items.front();
    else if (!items.isEmpty())
        menu->addSeparator();
    for (const auto& [basketId, title] : manual) {
        QAction* action = menu->addAction(title);
        connect(action, &QAction::triggered, this,
                [this, basketId = basketId] { deleteManualBasketAtIndex(indexOfBasketId(basketId)); });
    }
}

void QVSVBasketCntrl::modifyAction(int basketId)
{
    // An entry deleted meanwhile in another window leaves the editor to make a new basket.
    initializeSmartBasket(saved_baskets::entryWithBasketId(savedBaskets(), basketId));
}

void QVSVBasketCntrl::contextualBasketMenuAction(int index, int tag)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    // The row was looked up again when the item was chosen, and by then the basket may be gone.
    if (!basket || basket->kind() != QVSVBasketKind::Smart)
        return;
    switch (tag) {
    case kHideTag:
        hideBasketWithId(basket->basketId());
        break;
    case kModifyTag:
        modifyAction(basket->basketId());
        break;
    case kDeleteTag:
        deleteSavedBasketWithId(basket->basketId());
        break;
    default:
        break;
    }
}

// Returns a new menu at each call, or null where there is no basket or its kind has no menu. The
// list is its parent, so a menu nobody deletes sooner lives as long as the list.
QMenu* QVSVBasketCntrl::contextualMenuForBasketAtIndex(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket)
        return nullptr;
    if (basket->kind() == QVSVBasketKind::Label) {
        auto* menu = new QMenu(list);
        // The path is taken when the menu is built, so the item needs no basket when it is chosen.
        const QString path = label_baskets::revealPath(basket->labelInfo());
        QAction* reveal = menu->addAction(pl::localizedString(kRevealLocationItemKey), this, [this, path] {
            AESendEvent::revealLater(path, this, [](qint16) {});
        });
        reveal->setEnabled(!path.isEmpty());
        return menu;
    }
    if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search) {
        auto* menu = new QMenu(list);
        const int basketId = basket->basketId();
        QAction* remove = menu->addAction(pl::localizedString(kDeleteBasketItemKey), this,
                                          [this, basketId] { deleteManualBasketAtIndex(indexOfBasketId(basketId)); });
        // The tag only marks the item: contextualBasketMenuAction turns away baskets that are not
        // smart, so the lambda deletes directly.
        remove->setProperty(kTagProperty, kDeleteTag);
        return menu;
    }
    if (basket->kind() != QVSVBasketKind::Smart)
        return nullptr;
    auto* menu = new QMenu(list);
    const std::pair<int, QString> items[] = {
        {kHideTag, kHideBasketItemKey}, {kModifyTag, kModifyBasketItemKey}, {kDeleteTag, kDeleteBasketItemKey}};
    const int basketId = basket->basketId();
    for (const auto& [tag, key] : items) {
        QAction* action = menu->addAction(pl::localizedString(key), this, [this, basketId, tag = tag] {
            contextualBasketMenuAction(indexOfBasketId(basketId), tag);
        });
        action->setProperty(kTagProperty, tag);
        if (tag == kModifyTag)
            action->setEnabled(canEditSmartBaskets());
        else if (tag == kDeleteTag)
            action->setEnabled(basketId >= saved_baskets::kFirstUserBasketId);
    }
    return menu;
}

void QVSVBasketCntrl::setupBasketMenus(QMenu* basketMenu)
{
    if (!basketMenu)
        return;
    for (QAction* item : basketMenu->actions()) {
        const int tag = item->property(kTagProperty).toInt();
        // Items without a tag read as 0. The test and the cast below rely on Load and Delete being
        // the lowest and highest menu values.
        if (tag < int(saved_baskets::Menu::Load) || tag > int(saved_baskets::Menu::Delete))
            continue;
        // The submenu belongs to the application's menu; its items aim at this window while it is key.
        QMenu* sub = item->menu();
        if (!sub) {
            // Made once and found again by later calls. setMenu takes no ownership, so the basket
            // menu is made the parent.
            sub = new QMenu(basketMenu);
            item->setMenu(sub);
        }
        setupMenu(sub, saved_baskets::Menu(tag));
    }
}
