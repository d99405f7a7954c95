#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QVSVItemBasket;

// The saved smart baskets of the "Baskets" preference (basket name -> entry, plus the "Last Basket id"
// counter) as the basket column reads and changes them. Entries are always found by their "Basket id":
// a title may have been changed in another window.
namespace saved_baskets {

inline const QString kBasketsPreference = QStringLiteral("Baskets");
inline const QString kLastBasketIdKey = QStringLiteral("Last Basket id");
inline const QString kDefaultItemTitleKey = QStringLiteral("Default_Item_Title");
constexpr int kPlaceholderTag = -1000;
// Ids 1 and 2 are the default baskets: never modified or deleted.
constexpr int kFirstUserBasketId = 3;

enum class Menu { Load = 1, Hide = 2, Modify = 3, Delete = 4 };

struct MenuEntry {
    QString title;
    int tag = kPlaceholderTag;
    QString toolTip;
    bool enabled = true;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The dictionary entries only, by ascending "Basket id" (stable for equal ids).
QVariantList sortedByIdBasketsDictionary(const QVariantMap& baskets);
// The key (basket name) of the first entry with that id, by ascending id; empty when none.
QString keyOfBasketId(const QVariantMap& baskets, int basketId);
QVariantMap entryWithBasketId(const QVariantMap& baskets, int basketId);
// Entries a new result window installs: "loadAlways" in their criteria, or "isDefaultBasket".
bool isLoadedAtStart(const QVariantMap& entry);

// The items of one of the four menus; shown(id) tells whether this window shows a basket of that id.
// A menu with nothing to offer holds the disabled placeholder (tag -1000, title of "Default_Item_Title").
QList<MenuEntry> menuEntries(const QVariantMap& baskets, Menu menu, const std::function<bool(int)>& shown);

// Every key of the preference counts, "Last Basket id" too; compared case-sensitively.
bool isNameAlreadyTaken(const QVariantMap& baskets, const QString& name);

enum class RenameResult { Renamed, Unchanged, NameTaken, Missing };
// Moves the entry of that id to the new name and sets its criteria's "basketName"; its other keys stay.
RenameResult renameEntry(QVariantMap& baskets, int basketId, const QString& newName);
// Removes the entry of that id; false when there is none.
bool removeEntryWithBasketId(QVariantMap& baskets, int basketId);

// The in-memory form of a saved "basketArray": a first string (any basket) becomes the one number
// 1001; ids become the baskets this window shows with those ids, in order, ids without one dropped.
QVariantMap resolveBasketArray(const QVariantMap& criteria, const std::function<QVSVItemBasket*(int)>& basketWithId);

}  // namespace saved_baskets
