#pragma once
#include "baskets/QVSVBasketTotals.h"
#include "baskets/QVSVLabelBaskets.h"
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItem.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <mutex>

enum class QVSVBasketKind { All, Label, Smart, Manual, Search };

// Record keys of a basket as the "Baskets" preference and the default-basket files keep it.
namespace basket_keys {
inline const QString basketId = QStringLiteral("Basket id");
inline const QString criteria = QStringLiteral("Criteria");
inline const QString basketName = QStringLiteral("basketName");
inline const QString loadAlways = QStringLiteral("loadAlways");
inline const QString toolTip = QStringLiteral("ToolTip");
inline const QString isDefaultBasket = QStringLiteral("isDefaultBasket");
inline const QString columns = QStringLiteral("Columns");
}  // namespace basket_keys

// One basket of a result window's column. The all-items and label baskets take their items from the
// window's store; smart, manual and search baskets hold their own list. Its lock guards the list only.
class QVSVBasketController : public QVSVItemBasket {
public:
    QVSVBasketController(QVSVBasketKind kind, int basketId, QString title);

    QVSVBasketKind kind() const { return kind_; }
    int basketId() const { return basketId_; }
    QString title() const;
    void setTitle(const QString& title);
    int16_t theSorvaneLabel() const { return label_; }
    void setSorvaneLabel(int16_t label) { label_ = label; }
    // A label basket's location or library entry (set once, before the basket is shown).
    const label_baskets::LabelBasketInfo& labelInfo() const { return labelInfo_; }
    void setLabelInfo(label_baskets::LabelBasketInfo info) { labelInfo_ = std::move(info); }
    // The text id the alias sheet reads: a label basket's path, else the number.
    QString basketIdString() const;
    QVariantMap criteria() const;
    void setCriteria(const QVariantMap& criteria);
    // The list's column set while this smart basket is selected (its entry's "Columns").
    QVariantList columns() const;
    void setColumns(const QVariantList& columns);
    // The list's sort while this basket is selected; an empty list keeps the one stored.
    QVariantList currentSortDescriptors() const;
    void setCurrSortDescriptors(const QVariantList& descriptors);
    QString toolTip() const;
    void setToolTip(const QString& toolTip);
    // A smart basket's description; the tool tip while it has none of its own.
    QString description() const;
    void setDescription(const QString& description);
    bool holdsOwnItems() const { return kind_ == QVSVBasketKind::Smart || kind_ == QVSVBasketKind::Manual || kind_ == QVSVBasketKind::Search; }

    // Own items (smart, manual, search), without the removed ones.
    QVSVFoundItemList items() const;
    // Whether items() would be empty, without copying the list.
    bool holdsNoItem() const;
    // Replaces the list (a smart basket's evaluation) and marks the basket computed.
    void setItems(QVSVFoundItemList items);
    // Appends the items not held yet; answers how many were added.
    int addItems(const QVSVFoundItemList& items);
    // Takes the items out of the list; answers how many were held.
    int removeItems(const QVSVFoundItemList& items);
    bool isComputed() const { return computed.load(); }
    // Drops the items of a smart basket so that it is computed again; answers those it held.
    QVSVFoundItemList forgetItems();
    // Changes whenever the items are dropped: a fill that began before must not apply its result.
    int generation() const { return generation_.load(); }
    // The evaluation of a smart basket's items (answers false when the items changed generation
    // meanwhile, so that a result of old rules or of items that have left is never applied).
    bool setItemsOfGeneration(QVSVFoundItemList items, int generation);
    bool isFilling() const { return filling.load(); }
    void setFilling(bool on) { filling = on; }
    // Marks the basket as filling; answers whether a fill was running already.
    bool startFilling() { return filling.exchange(true); }

    QVSVBasketTotals& totals() { return totals_; }
    const QVSVBasketTotals& totals() const { return totals_; }
    // Sets the totals to those of the given items (the items still held), without walking: a package not
    // measured yet counts nothing until it is. Answers those packages.
    std::vector<QVSVFoundItemId> countAndSize(const QVSVFoundItemList& items);
    // The last count left out packages not measured yet.
    bool countedUnmeasured() const { return countedUnmeasured_.load(); }
    // The size the totals count for an item.
    static uint64_t countedSize(QVSVFoundItem& item);

    // QVSVItemBasket: a held item is gone from the window.
    void removeFoundItem(QVSVFoundItem& item, bool isTrashed) override;
    void removeFoundItems(const std::vector<QVSVFoundItem*>& items, bool isTrashed) override;

    // The image of a location label: only labels 0 to 7 have one.
    static bool labelHasImage(int label) { return label >= 0 && label <= 7; }

protected:
    // Takes a held item out of the list; false when it was not held.
    bool forgetHeldItem(const QVSVFoundItem& item);
    // A held item left the list: the totals follow.
    virtual void countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed);

private:
    const QVSVBasketKind kind_;
    const int basketId_;
    int16_t label_ = -1;
    label_baskets::LabelBasketInfo labelInfo_;
    mutable std::mutex lock;
    QString title_;
    QString toolTip_;
    QString description_;
    QVariantMap criteria_;
    QVariantList columns_;
    QVariantList cDescriptors;
    QVSVFoundItemList items_;
    std::atomic<bool> computed{false};
    std::atomic<bool> filling{false};
    std::atomic<int> generation_{0};
    std::atomic<bool> countedUnmeasured_{false};
    QVSVBasketTotals totals_;
};

// The all-items basket (index 0): every item of the search. Items that leave are counted as removed or
// trashed; the found totals stay as the list last counted them.
class QVSVAllItemsBasketController : public QVSVBasketController {
public:
    static constexpr int kBasketId = 1000000;
    explicit QVSVAllItemsBasketController(QString title) : QVSVBasketController(QVSVBasketKind::All, kBasketId, std::move(title)) {}
    void removeFoundItem(QVSVFoundItem& item, bool isTrashed) override;
};

// The items found in one searched location or library entry; totals as the all-items basket's.
class QVSVLabelBasketController : public QVSVBasketController {
public:
    static constexpr int kBasketIdBase = 2000000;
    QVSVLabelBasketController(int16_t label, QString title);
    void removeFoundItem(QVSVFoundItem& item, bool isTrashed) override;
};

// Items picked by saved criteria: an item that leaves lowers the found totals, and one that went to the
// Trash is counted as trashed.
class QVSVSmartBasketController : public QVSVBasketController {
public:
    QVSVSmartBasketController(int basketId, QString title) : QVSVBasketController(QVSVBasketKind::Smart, basketId, std::move(title)) {}

protected:
    void countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed) override;
};

// Items put in by hand, or a search basket (the items the window's search found); it keeps no
// trashed totals.
class QVSVManualBasketController : public QVSVBasketController {
public:
    static constexpr int kBasketIdBase = 1000000;
    // count: the creation number in the window, from 1.
    QVSVManualBasketController(int count, QString title, bool isSearchBasket = false)
        : QVSVBasketController(isSearchBasket ? QVSVBasketKind::Search : QVSVBasketKind::Manual, kBasketIdBase + count,
                               std::move(title))
    {
    }

protected:
    void countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed) override;
};
