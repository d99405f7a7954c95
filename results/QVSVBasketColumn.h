#pragma once
#include "results/QVSVFoundItem.h"

#include <QIcon>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

// A basket that holds found items (a smart or manual basket controller); found items keep the baskets
// that hold them, so that a removal reaches each one.
class QVSVItemBasket {
public:
    virtual ~QVSVItemBasket() = default;
    // The item is gone from the window: count and size go down, the trashed totals up when trashed.
    virtual void removeFoundItem(QVSVFoundItem& item, bool isTrashed) = 0;
    // The same for many items at once (a removal of a hundred thousand goes through the list once).
    virtual void removeFoundItems(const std::vector<QVSVFoundItem*>& items, bool isTrashed)
    {
        for (QVSVFoundItem* item : items)
            removeFoundItem(*item, isTrashed);
    }
};

// What the found-items model asks of its window's basket column. Every method may be called from a
// worker thread; the column guards its own state. Indexes out of range answer the empty value.
class QVSVBasketColumn {
public:
    virtual ~QVSVBasketColumn() = default;

    // ---- the search's flags, handed over when the list is made ----
    virtual void setIsSameSearch(bool) {}
    virtual void setIsSearchSong(bool) {}
    virtual void setIsSearchExif(bool) {}
    virtual void setIsiTunes(bool) {}
    virtual void setIsiPod(bool) {}
    virtual void setIsiPhoto(bool) {}
    virtual void setIsMail(bool) {}
    virtual void setIsAperture(bool) {}
    virtual void setIsMulipleLocations(bool) {}
    virtual void setItemsCheckedCount(int32_t) {}

    // ---- baskets ----
    virtual int basketsCount() const = 0;
    virtual int currSelected() const = 0;
    virtual bool isBasketLabelAtIndex(int) const { return false; }
    virtual bool isBasketManualAtIndex(int) const { return false; }
    virtual bool isBasketSmartAtIndex(int) const { return false; }
    virtual bool isUserBasketAtIndex(int) const { return false; }
    virtual int labelIDAtIndex(int) const { return -1; }
    virtual QVSVFoundItemList manualItemsAtIndex(int) const { return {}; }
    // Empty while a smart basket was not computed.
    virtual QVSVFoundItemList smartItemsAtIndex(int) const { return {}; }
    virtual void setSmartBasketItems(const QVSVFoundItemList&, int) {}
    virtual QString basketTitleAtIndex(int) const { return {}; }
    // The image the column shows for the basket (main thread only); none when it shows none.
    virtual QIcon basketImageAtIndex(int) const { return {}; }

    // ---- sorts and columns remembered per basket ----
    virtual QVariantList currentSortDescriptorsAtIndex(int) const { return {}; }
    virtual void setCurrentSortDescriptors(const QVariantList&, int) {}
    virtual QVariantList smartBasketColumnsAtIndex(int) const { return {}; }
    virtual void setSmartBasketColumns(const QVariantList&, int) {}

    // ---- counts, icons, removal totals ----
    virtual void changeAllBasketIcon(int /*itemsCount*/) {}
    virtual void itemWillRemoveFromAllBasket(QVSVFoundItem&, bool /*isTrashed*/) {}
    virtual void itemWillRemoveFromLabelBasket(QVSVFoundItem&, int16_t /*label*/, bool /*isTrashed*/) {}
    // Both of the above for many items, each basket's row drawn again once.
    virtual void itemsWillRemove(const QVSVFoundItemList& items, bool isTrashed)
    {
        for (const QVSVFoundItemPtr& item : items) {
            itemWillRemoveFromAllBasket(*item, isTrashed);
            itemWillRemoveFromLabelBasket(*item, item->sorvaneLabel(), isTrashed);
        }
    }
    // On the main thread.
    virtual void updateAllNeededBaskets() {}
    // Items left the window: every computed smart basket is evaluated again over what is left, so that
    // none holds a group's last copy. On the removing thread, before the list is shown again; it
    // returns once the baskets hold their new content and never waits for the main thread.
    virtual void evaluateSmartBasketsAgain() {}
    // The same on a worker of the column, then the selected basket shown again; returns at once.
    virtual void fillSmartBasketsAgainLater() {}
    // Packages the baskets counted before they were measured have their sizes now; on the main thread.
    virtual void packageSizesKnown() {}
    // {"name", "items": the found items' ids as a list of numbers}; on the main thread.
    virtual void newSearchBasketWithDict(const QString& /*name*/, const QVSVFoundItemList& /*items*/) {}

    // ---- display jobs ----
    virtual void jobForDisplayingDidStart() {}
    virtual void jobForDisplayingDidEnd() {}
    // No display job of the list runs / no basket job runs: the window may close only when both hold.
    virtual bool jobDidTerminate() const { return true; }
    virtual bool basketsCurrJobs() const { return true; }

    // ---- the search's criteria text for the all-items basket ----
    virtual void setCriteriaDescription(const QString&, int /*index*/) {}
    virtual void setCriteriaDescriptionInfos(const QVariant&) {}
};
