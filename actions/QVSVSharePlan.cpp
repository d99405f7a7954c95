/*
 * Pairs chosen items with the copy their duplicate group keeps, or notes why one cannot be shared.
 * Groups are gathered from the whole window first, so that a kept copy outside the selection is
 * still found. A chosen item then passes the group check, the kept copy check and the volume check
 * in that order, and the first that fails sets its row's refusal. Only rows without a refusal
 * become candidates and count towards the bytes to share.
 */
#include "actions/QVSVSharePlan.h"

#include "actions/QVSVFoundItemMoves.h"
#include "smart_baskets/SmartBasketKeepOrder.h"

#include <QHash>

#include <algorithm>

namespace share_space {
namespace {

keep_order::Member keepMember(const QVSVFoundItemPtr& item)
{
    keep_order::Member member;
    member.path = item->storedRef().nativePath;
    member.isLinkTarget = item->isLinkTarget();
    member.modified = item->dateModified();
    member.id = quint64(item->id());
    return member;
}

// groupCount() serves as the group's key in planSharing, and 0 means no group.
bool isACopy(const QVSVFoundItemPtr& item)
{
    return item && !item->isRemoved() && !item->isDirectory() && item->groupCount() > 0;
}

}  // namespace

QVSVFoundItemPtr keptCopyOf(const QVSVFoundItemList& members)
{
    if (members.empty())
        return nullptr;
    // A mark wins whatever the keep order says; the order is asked only when no member is marked.
    const auto marked = std::find_if(members.begin(), members.end(), [](const QVSVFoundItemPtr& item) { return item->isKeptCopy(); });
    if (marked != members.end())
        return *marked;
    const keep_order::Order order = keep_order::orderInForce();
    return *std::min_element(members.begin(), members.end(), [order](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) {
        return keep_order::keepsBefore(keepMember(a), keepMember(b), order);
    });
}

Plan planSharing(const QVSVFoundItemList& chosen, const QVSVFoundItemList& all, const pl::MountTable& mounts)
{
    QHash<int, QVSVFoundItemList> groups;
    for (const QVSVFoundItemPtr& item : all)
        if (isACopy(item))
            groups[item->groupCount()].push_back(item);
    QHash<int, QVSVFoundItemPtr> kept;
    Plan plan;
    for (const QVSVFoundItemPtr& item : chosen) {
        PlanRow row;
        row.item = item;
        row.path = item ? item->storedRef().path() : QString();
        uint64_t size = 0;
        item->sizeIfKnown(&size);
        row.size = size;
        const auto members = groups.constFind(item ? item->groupCount() : 0);
        // Removed items were left out of the groups, so a pair with one copy removed has one
        // member left and nothing to share with.
        if (!isACopy(item) || members == groups.constEnd() || members->size() < 2) {
            row.refusal = Refusal::NotACopy;
            plan.rows.append(row);
            continue;
        }
        // Null at the group's first row and filled once, so that later rows of the group name the
        // same kept copy without comparing again.
        QVSVFoundItemPtr& keptCopy = kept[item->groupCount()];
        if (!keptCopy)
            keptCopy = keptCopyOf(*members);
        row.keptPath = keptCopy->storedRef().path();
        if (keptCopy == item) {
            row.refusal = Refusal::IsKeptCopy;
            plan.rows.append(row);
            continue;
        }
        const Candidate candidate{moveItemFromFoundItem(item), moveItemFromFoundItem(keptCopy)};
        row.refusal = refusalByVolume(candidate, mounts);
        plan.rows.append(row);
        if (row.refusal != Refusal::None)
            continue;
        plan.candidates.append(candidate);
        plan.bytesToShare += row.size;
    }
    return plan;
}

}  // namespace share_space
