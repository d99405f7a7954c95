#include "baskets/QVSVBasketController.h"

#include "core/threads/InParts.h"

#include <algorithm>
#include <unordered_set>

namespace {
constexpr std::size_t kCountingThreads = 4;
constexpr std::size_t kItemsPerCountingThread = 16384;
}  // namespace

QVSVBasketController::QVSVBasketController(QVSVBasketKind kind, int basketId, QString title)
    : kind_(kind), basketId_(basketId), title_(std::move(title))
{
}

QString QVSVBasketController::basketIdString() const
{
    return kind_ == QVSVBasketKind::Label ? labelInfo_.path : QString::number(basketId_);
}

QString QVSVBasketController::title() const
{
    std::lock_guard guard(lock);
    return title_;
}

void QVSVBasketController::setTitle(const QString& title)
{
    std::lock_guard guard(lock);
    title_ = title;
}

QVariantList QVSVBasketController::columns() const
{
    std::lock_guard guard(lock);
    return columns_;
}

void QVSVBasketController::setColumns(const QVariantList& columns)
{
    std::lock_guard guard(lock);
    columns_ = columns;
}

QVariantMap QVSVBasketController::criteria() const
{
    std::lock_guard guard(lock);
    return criteria_;
}

void QVSVBasketController::setCriteria(const QVariantMap& criteria)
{
    std::lock_guard guard(lock);
    criteria_ = criteria;
}

QVariantList QVSVBasketController::currentSortDescriptors() const
{
    std::lock_guard guard(lock);
    return cDescriptors;
}

void QVSVBasketController::setCurrSortDescriptors(const QVariantList& descriptors)
{
    std::lock_guard guard(lock);
    if (!descriptors.isEmpty())
        cDescriptors = descriptors;
}

QString QVSVBasketController::toolTip() const
{
    std::lock_guard guard(lock);
    return toolTip_;
}

void QVSVBasketController::setToolTip(const QString& toolTip)
{
    std::lock_guard guard(lock);
    toolTip_ = toolTip;
}

QString QVSVBasketController::description() const
{
    std::lock_guard guard(lock);
    return description_;
}

void QVSVBasketController::setDescription(const QString& description)
{
    std::lock_guard guard(lock);
    description_ = description;
}

QVSVFoundItemList QVSVBasketController::forgetItems()
{
    QVSVFoundItemList held;
    {
        std::lock_guard guard(lock);
        held.swap(items_);
        ++generation_;
        computed = false;
    }
    totals_.set(0, 0);
    return held;
}

QVSVFoundItemList QVSVBasketController::items() const
{
    std::lock_guard guard(lock);
    QVSVFoundItemList held;
    held.reserve(items_.size());
    for (const QVSVFoundItemPtr& item : items_) {
        if (!item->isRemoved())
            held.push_back(item);
    }
    return held;
}

bool QVSVBasketController::holdsNoItem() const
{
    std::lock_guard guard(lock);
    return std::all_of(items_.begin(), items_.end(), [](const QVSVFoundItemPtr& item) { return item->isRemoved(); });
}

void QVSVBasketController::setItems(QVSVFoundItemList items)
{
    {
        std::lock_guard guard(lock);
        items_ = std::move(items);
    }
    computed = true;
}

bool QVSVBasketController::setItemsOfGeneration(QVSVFoundItemList items, int generation)
{
    std::lock_guard guard(lock);
    if (generation_.load() != generation)
        return false;
    items_ = std::move(items);
    computed = true;
    return true;
}

int QVSVBasketController::addItems(const QVSVFoundItemList& items)
{
    std::lock_guard guard(lock);
    std::unordered_set<QVSVFoundItemId> held;
    for (const QVSVFoundItemPtr& item : items_)
        held.insert(item->id());
    int added = 0;
    for (const QVSVFoundItemPtr& item : items) {
        if (!item || item->isRemoved() || !held.insert(item->id()).second)
            continue;
        items_.push_back(item);
        ++added;
    }
    computed = true;
    return added;
}

int QVSVBasketController::removeItems(const QVSVFoundItemList& items)
{
    std::lock_guard guard(lock);
    std::unordered_set<QVSVFoundItemId> gone;
    for (const QVSVFoundItemPtr& item : items)
        gone.insert(item->id());
    const auto before = items_.size();
    std::erase_if(items_, [&](const QVSVFoundItemPtr& item) { return gone.count(item->id()) != 0; });
    return int(before - items_.size());
}

void QVSVBasketController::countAndSize(const QVSVFoundItemList& items)
{
    // Each item's size is read under its own lock: a long list is summed in slices side by side.
    const std::size_t parts = in_parts::partsFor(items.size(), kItemsPerCountingThread, kCountingThreads);
    std::vector<std::pair<int64_t, uint64_t>> sums(parts);
    in_parts::run(items.size(), parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        auto& [count, size] = sums[part];
        for (std::size_t i = first; i < last; ++i) {
            QVSVFoundItem& item = *items[i];
            if (item.isRemoved())
                continue;
            ++count;
            size += item.size();
        }
    });
    int64_t count = 0;
    uint64_t size = 0;
    for (const auto& [partCount, partSize] : sums) {
        count += partCount;
        size += partSize;
    }
    totals_.set(count, size);
}

void QVSVBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    if (holdsOwnItems() && !forgetHeldItem(item))
        return;  // never held here: the totals stay
    countRemovedHeldItem(item, isTrashed);
}

void QVSVBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed)
{
    totals_.remove(item.size(), isTrashed);
}

void QVSVBasketController::removeFoundItems(const std::vector<QVSVFoundItem*>& items, bool isTrashed)
{
    if (!holdsOwnItems()) {
        for (QVSVFoundItem* item : items)
            removeFoundItem(*item, isTrashed);
        return;
    }
    // One pass over the held list for all of them: one at a time, each would look through it and close
    // the gap it leaves.
    std::unordered_set<const QVSVFoundItem*> leaving(items.begin(), items.end());
    std::vector<QVSVFoundItem*> held;
    {
        std::lock_guard guard(lock);
        const auto kept = std::remove_if(items_.begin(), items_.end(), [&](const QVSVFoundItemPtr& item) {
            if (!leaving.count(item.get()))
                return false;
            held.push_back(item.get());
            return true;
        });
        // The items stay alive until the list lets go of them here: the removal holds them too.
        items_.erase(kept, items_.end());
    }
    for (QVSVFoundItem* item : held)
        countRemovedHeldItem(*item, isTrashed);
}

bool QVSVBasketController::forgetHeldItem(const QVSVFoundItem& item)
{
    std::lock_guard guard(lock);
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const QVSVFoundItemPtr& held) { return held.get() == &item; });
    if (found == items_.end())
        return false;
    items_.erase(found);
    return true;
}

void QVSVAllItemsBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().addLeaving(item.size(), isTrashed);
}

QVSVLabelBasketController::QVSVLabelBasketController(int16_t label, QString title)
    : QVSVBasketController(QVSVBasketKind::Label, kBasketIdBase + label, std::move(title))
{
    setSorvaneLabel(label);
}

void QVSVLabelBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().addLeaving(item.size(), isTrashed);
}

void QVSVSmartBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().lowerFound(item.size(), isTrashed);
}

void QVSVManualBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool)
{
    totals().lowerFound(item.size(), false);
}
