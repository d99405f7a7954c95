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
    QString toolTip() const;
    void setToolTip(const QString& toolTip);
    // A smart basket's description; the tool tip while it has none of its own.
    QString description() const;
    void setDescription(const QString& description);
    bool holdsOwnItems() const { return kind_ == QVSVBasketKind::Smart || kind_ == QVSVBasketKind::Manual || kind_ == QVSVBasketKind::Search; }

    // Own items (smart, manual, search), without the removed ones.
    QVSVFoundItemList items() const;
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
    bool isFilling() const { return filling.load(); }
    void setFilling(bool on) { filling = on; }

    QVSVBasketTotals& totals() { return totals_; }
    const QVSVBasketTotals& totals() const { return totals_; }
    // Sets the totals to those of the given items (the items still held, sizes measured here).
    void countAndSize(const QVSVFoundItemList& items);

    // QVSVItemBasket: a held item is gone from the window.
    void removeFoundItem(QVSVFoundItem& item, bool isTrashed) override;

    // The image of a location label: only labels 0 to 7 have one.
    static bool labelHasImage(int label) { return label >= 0 && label <= 7; }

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
    QVSVFoundItemList items_;
    std::atomic<bool> computed{false};
    std::atomic<bool> filling{false};
    std::atomic<int> generation_{0};
    QVSVBasketTotals totals_;
};
