#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// How the smart-basket editor stores what it made: the entries of the "Baskets" preference, keyed by
// the basket's name, with "Basket id", "Criteria" (saved form), "Description Data" and "Columns".
namespace sb_saving {

inline const QString kBasketIdKey = QStringLiteral("Basket id");
inline const QString kCriteriaKey = QStringLiteral("Criteria");
inline const QString kDescriptionDataKey = QStringLiteral("Description Data");
inline const QString kColumnsKey = QStringLiteral("Columns");
inline const QString kLastBasketIdKey = QStringLiteral("Last Basket id");
inline const QString kListViewSessionsKey = QStringLiteral("List View Sessions");

// The libraries a result window's search covered.
struct CoveredLibraries {
    bool iTunes = false, iPhoto = false, aperture = false, mail = false;
};
// A saved basket's library "is in" lists hold no found items (they are gathered again in each window):
// true when one of them is on for a library the search covered.
bool needsLibraryRefresh(const QVariantMap& criteria, const CoveredLibraries& covered);

// Keys of the editor's answer to a library refresh besides the criteria.
inline const QString kRefreshDescriptionKey = QStringLiteral("descr");
inline const QString kRefreshMissingKey = QStringLiteral("missingContainers");
struct RefreshedCriteria {
    QVariantMap criteria;
    QString description;
    QStringList missingContainers;
};
// The basket's criteria with the rows the editor collected again put over them; what only the basket
// holds ("basketName", "loadAlways", "basketArray") stays as it was, and a library rule the editor could
// not fill again stays on with an empty list, so that it takes nothing.
RefreshedCriteria mergeRefreshedCriteria(const QVariantMap& criteria, const QVariantMap& answer);

// At least one criterion is on; "loadAlways" and "basketArray" alone make no basket.
bool criteriaIsValid(const QVariantMap& criteria);
// Every flag the editor knows, off.
QVariantMap emptyCriteria();

// One item chosen in the leave-out pop-up.
struct LeftOutChoice {
    bool anyBasket = false;  // the item that stands for every user basket
    bool isSmart = false;
    int basketId = 0;
    QString title;
};
// The stored "basketArray" of the chosen items: ["ALL"] for the any-basket item, else the smart baskets'
// ids (manual baskets are not saved); empty when nothing remains. manualTitles gets the manual titles.
QVariantList savedBasketArray(const QList<LeftOutChoice>& chosen, QStringList* manualTitles);
// The library lists of the "is in" rules in their stored form: names as plain text, no found items.
QVariantMap removeFoundItems(const QVariantMap& criteria);

// The column set of a new basket ("List View Sessions" by session key, "1000" when missing).
QString columnSessionKey(bool isSongTags, bool isPhotoTag, bool isSameSearch, bool isSearchSong, bool isSearchExif);
QVariantList columnsForSession(const QVariantMap& listViewSessions, const QString& sessionKey);

// Ids up to this one are the default baskets'.
constexpr int kLastDefaultBasketId = 2;
// The id of a new basket: the one after "Last Basket id", stepping past any id an entry holds, so that
// a counter that lags behind its entries never gives one id to two baskets.
int nextBasketId(const QVariantMap& baskets);

// A basket saved into baskets under its name. Modifying keeps the old entry's id and columns and drops
// it under its old name; creating takes nextBasketId and makes it the new "Last Basket id". The answer
// is the basket's id.
struct Saved {
    QVariantMap entry;
    int basketId = 0;
};
Saved saveBasket(QVariantMap& baskets, const QString& name, const QVariantMap& savedCriteria,
                 const QString& descriptionHtml, const QVariantMap& oldEntry, const QVariantList& newColumns);
}  // namespace sb_saving
