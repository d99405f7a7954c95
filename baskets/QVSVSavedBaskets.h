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
// An item's tool tip is the plain text of the entry's description.
// A menu with nothing to offer holds the disabled placeholder (tag -1000, title of "Default_Item_Title").
QList<MenuEntry> menuEntries(const QVariantMap& baskets, Menu menu, const std::function<bool(int)>& shown);

inline const QString kDescriptionDataKey = QStringLiteral("Description Data");
// The description an entry keeps in "Description Data": rich text (HTML) as the editor writes it, or
// plain UTF-8 text; empty when the entry has none.
QString descriptionHtml(const QVariantMap& entry);
QString descriptionText(const QVariantMap& entry);

inline const QString kLabelNotFoundKey = QStringLiteral("Sorvane_Label_Not_Found");
// A saved description shows each location label of a label rule as the label's image, one more
// character and the label's name closed by a double quote. Labels belong to one search, so the names
// are rewritten for this window: from *startLoc on, the next images get the images of the labels in
// order (their resource paths) and their names the titles of this window's label baskets; a label this
// window has no basket for (empty title) shows "Sorvane_Label_Not_Found" in red superscript. *startLoc
// ends after the last rewritten name, so that a second rule's labels are looked for after the first's.
struct LabelNames {
    std::function<QString(int)> title;
    std::function<QString(int)> image;
};
QString changeSavedLabelNames(const QString& html, const QList<int>& labels, int* startLoc, const LabelNames& names);
// The entry's description with its label rules' names rewritten for this window (label rule first,
// then the duplicate-in rule).
QString descriptionForWindow(const QVariantMap& entry, const LabelNames& names);
// The same for a description the editor has just made for these criteria.
QString descriptionForCriteria(const QString& description, const QVariantMap& criteria, const LabelNames& names);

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

inline const QString kBasketTypeKey = QStringLiteral("Basket type");
// "Basket type" of the temporary baskets, removed when the application quits: location baskets (the
// items inside one folder) and the baskets of strategies.
constexpr int kLocationBasketType = 5;
constexpr int kStrategyBasketType = 6;
inline const QString kLocationBasketNameKey = QStringLiteral("Location: # %d");

}  // namespace saved_baskets
