/*
 * Keeps a basket's settings and, for smart, manual and search baskets, its own item list, and
 * makes the totals follow when items leave the window. A fill notes generation(), works out its
 * items elsewhere and hands them to setItemsOfGeneration(), which refuses them once forgetItems()
 * has dropped the list in between. Removals enter through removeFoundItem() or removeFoundItems();
 * a basket with its own list first takes the item out, then calls the virtual
 * countRemovedHeldItem(), where the subclass picks the totals to change. The list and settings
 * share one mutex, while the totals are guarded by their own.
 */
#include "baskets/QVSVBasketController.h"

#include "core/threads/InParts.h"

#include <algorithm>
#include <unordered_set>

namespace {
// Both limits go to in_parts::partsFor(), which decides in how many slices countAndSize() sums a
// list.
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

// The copy is made under the lock, so a setTitle() on another thread cannot change the string
// halfway through; the getters below work the same way.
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

// The list is emptied and the generation raised in one locked step: a fill's result is either
// already in the list and dropped here, or arrives later and is refused. Only the found totals go
// to zero; the trashed and removed ones stay.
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

// Items flagged as removed can still sit in items_, so they are filtered out on reading. The list
// must hold no null pointer, as entries are used here untested.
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

// True for an empty list and also for one whose items are all flagged as removed.
bool QVSVBasketController::holdsNoItem() const
{
    std::lock_guard guard(lock);
    return std::all_of(items_.begin(), items_.end(), [](const QVSVFoundItemPtr& item) { return item->isRemoved(); });
}

// Replaces the list whatever the generation, and leaves the totals alone: the caller has to
// recount. The flag is set after the list, so whoever sees isComputed() turn true finds the new
// items.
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
    // Comparing and storing share one lock with forgetItems(), so the generation cannot move
    // between the two. A fill begun at generation 3 is refused once forgetItems() has made it 4.
    std::lock_guard guard(lock);
    if (generation_.load() != generation)
        return false;
    items_ = std::move(items);
    computed = true;
    return true;
}

// Equality goes by id, and ids of held items flagged as removed count as held too. With 1 and 2
// held, adding 2, 3, 3 appends one item and answers 1. The totals are not touched.
int QVSVBasketController::addItems(const QVSVFoundItemList& items)
{
    std::lock_guard guard(lock);
    std::unordered_set<QVSVFoundItemId> held;
    for (const QVSVFoundItemPtr& item : items_)
        held.insert(item->id());
    int added = 0;
    for (const QVSVFoundItemPtr& item : items) {
        // The null test must come first. The insert both checks and records the id, which also
        // drops repeats within the incoming list.
        if (!item || item->isRemoved() || !held.insert(item->id()).second)
            continue;
        items_.push_back(item);
        ++added;
    }
    computed = true;
    return added;
}

// Matches by id, unlike forgetHeldItem(), which matches the object itself. The totals are left to
// the caller.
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

std::vector<QVSVFoundItemId> QVSVBasketController::countAndSize(const QVSVFoundItemList& items)
{
    // Each item's size is read under its own lock: a long list is summed in slices side by side. A
    // package not measured yet counts what is known of it (nothing): walking it here could hold the
    // window's thread on a volume that stops answering.
    const std::size_t parts = in_parts::partsFor(items.size(), kItemsPerCountingThread, kCountingThreads);
    struct Sum {
        int64_t count = 0;
        uint64_t size = 0;
        std::vector<QVSVFoundItemId> unmeasured;
    };
    // One sum per slice, allocated before the threads start: each slice writes only to its own
    // entry, so no lock is needed until they are merged below.
    std::vector<Sum> sums(parts);
    in_parts::run(items.size(), parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        Sum& sum = sums[part];
        for (std::size_t i = first; i < last; ++i) {
            QVSVFoundItem& item = *items[i];
            if (item.isRemoved())
                continue;
            ++sum.count;
            uint64_t bytes = 0;
            if (item.sizeIfKnown(&bytes))
                sum.size += bytes;
            else
                sum.unmeasured.push_back(item.id());
        }
    });
    int64_t count = 0;
    uint64_t size = 0;
    std::vector<QVSVFoundItemId> unmeasured;
    for (Sum& sum : sums) {
        count += sum.count;
        size += sum.size;
        unmeasured.insert(unmeasured.end(), sum.unmeasured.begin(), sum.unmeasured.end());
    }
    // Only the found count and size are replaced; what was trashed or removed earlier stays
    // counted.
    totals_.set(count, size);
    countedUnmeasured_ = !unmeasured.empty();
    return unmeasured;
}

uint64_t QVSVBasketController::countedSize(QVSVFoundItem& item)
{
    // What the totals counted of it: a package not measured yet counted nothing.
    uint64_t bytes = 0;
    return item.sizeIfKnown(&bytes) ? bytes : 0;
}

// Reached by baskets with their own list; the all-items and label baskets override it, since they
// have no list to search.
void QVSVBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    if (holdsOwnItems() && !forgetHeldItem(item))
        return;  // never held here: the totals stay
    countRemovedHeldItem(item, isTrashed);
}

// Moves the item from the found totals to the trashed or removed ones. Smart and manual baskets
// override this with their own rule.
void QVSVBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed)
{
    totals_.remove(countedSize(item), isTrashed);
}

void QVSVBasketController::removeFoundItems(const std::vector<QVSVFoundItem*>& items, bool isTrashed)
{
    if (!holdsOwnItems()) {
        // Goes through the virtual call, so that the all-items and label baskets apply their own
        // counting.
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
        // The predicate also collects: remove_if asks it once per entry and keeps the order of the
        // remaining items. Only items really found in the list reach the totals.
        const auto kept = std::remove_if(items_.begin(), items_.end(), [&](const QVSVFoundItemPtr& item) {
            if (!leaving.count(item.get()))
                return false;
            held.push_back(item.get());
            return true;
        });
        // The items stay alive until the list lets go of them here: the removal holds them too.
        items_.erase(kept, items_.end());
    }
    // Counted after the lock is released, so the list is not blocked while sizes are read. The
    // pointers are raw: the caller must keep the items alive until this loop ends.
    for (QVSVFoundItem* item : held)
        countRemovedHeldItem(*item, isTrashed);
}

// Compares addresses, so another object with the same id does not match.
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

// The found totals stay: with 10 found, trashing one leaves 10 found and raises the trashed count
// by 1.
void QVSVAllItemsBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().addLeaving(countedSize(item), isTrashed);
}

// Label 3 gets basket id 2000003. The label is also stored, as the base class starts with -1.
QVSVLabelBasketController::QVSVLabelBasketController(int16_t label, QString title)
    : QVSVBasketController(QVSVBasketKind::Label, kBasketIdBase + label, std::move(title))
{
    setSorvaneLabel(label);
}

void QVSVLabelBasketController::removeFoundItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().addLeaving(countedSize(item), isTrashed);
}

// An item that left without going to the Trash only lowers the found totals and is recorded
// nowhere else.
void QVSVSmartBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool isTrashed)
{
    totals().lowerFound(countedSize(item), isTrashed);
}

// Passes false even for a trashed item, so the trashed totals never rise here.
void QVSVManualBasketController::countRemovedHeldItem(QVSVFoundItem& item, bool)
{
    totals().lowerFound(countedSize(item), false);
}
