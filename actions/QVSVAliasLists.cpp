/*
 * Finds which files can serve as master for each duplicate group by walking two lists sorted by
 * group side by side. Both gather functions sort copies of their input, take the items to replace
 * one group at a time, and look the same group up in the other list from a position that moves
 * forward only. An item belongs to the ones being replaced when its id is in the set built for
 * that group. The item lists must hold no null pointers, since sorting reads the group of what
 * they point to.
 */
#include "actions/QVSVAliasLists.h"

#include "platform/paths.h"

#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace alias_lists {

namespace {

// From start, the index of the first item of the group; -1 at a higher group or at the end.
qsizetype firstOfGroup(const QVSVFoundItemList& items, qsizetype start, int group)
{
    // Needs items sorted by group. With groups 1, 1, 3 and a search for 2 from index 0, the walk
    // meets 3 and answers -1; the caller keeps its old position, so a later search for 3 still
    // finds it.
    for (qsizetype i = start; i < qsizetype(items.size()); ++i) {
        const int g = items[size_t(i)]->groupCount();
        if (g == group)
            return i;
        if (g > group)
            return -1;
    }
    return -1;
}

}  // namespace

bool GroupRow::allRemoved() const
{
    // A row without members also answers true, as none_of does on an empty range.
    return std::none_of(members.begin(), members.end(), [](const MemberRow& row) { return row.isEnabled; });
}

int GroupRow::chosenIndex() const
{
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].isEnabled && members[i].check)
            return int(i);
    return -1;
}

bool GroupRow::radioButtonAction(int member)
{
    if (member < 0 || member >= int(members.size()) || !members[size_t(member)].isEnabled)
        return false;
    MemberRow& row = members[size_t(member)];
    // Choosing the chosen member again clears it, which leaves the group with no choice and
    // chosenIndex() at -1. The other members are touched only when the flip turned this one on.
    row.check = !row.check;
    if (row.check)
        for (size_t i = 0; i < members.size(); ++i)
            if (int(i) != member)
                members[i].check = false;
    return true;
}

bool isAliasFile(const QVSVFoundItemPtr& item)
{
    if (!item)
        return false;
    if (item->isAlias())
        return true;
    // lstat looks at the link itself, where stat would follow it and report the target's kind. An
    // empty path or a failed lstat counts as no alias.
    struct stat st {};
    const QString path = item->storedRef().path();
    return !path.isEmpty() && ::lstat(pl::encodeNativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QVSVFoundItemList sortedByGroup(QVSVFoundItemList items)
{
    // The stable sort keeps the incoming order inside a group, which decides the item that stands
    // for a group and the order of its members.
    std::stable_sort(items.begin(), items.end(),
                     [](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) { return a->groupCount() < b->groupCount(); });
    return items;
}

int groupCount(const QVSVFoundItemList& sortedItems)
{
    int count = 0;
    int last = 0;
    bool first = true;
    for (const QVSVFoundItemPtr& item : sortedItems) {
        // The first flag is needed because last starts at 0: for groups 0, 0, 2 the answer is 2,
        // and without the flag the leading group 0 would be missed.
        if (first || item->groupCount() != last)
            ++count;
        first = false;
        last = item->groupCount();
    }
    return count;
}

std::vector<GroupRow> gatherManualMasters(const QVSVFoundItemList& toReplace, const QVSVFoundItemList& allItems,
                                          const std::atomic<bool>& working)
{
    const QVSVFoundItemList removed = sortedByGroup(toReplace);
    const QVSVFoundItemList all = sortedByGroup(allItems);
    std::vector<GroupRow> groups;
    qsizetype position = 0;
    size_t r = 0;
    while (r < removed.size()) {
        // A stop is noticed between groups, and the groups finished so far are still returned.
        if (!working.load())
            break;
        const int group = removed[r]->groupCount();
        QSet<QVSVFoundItemId> ofGroup;
        size_t next = r;
        // Ids are compared instead of pointers, so the two lists may hold different objects for
        // the same item.
        for (; next < removed.size() && removed[next]->groupCount() == group; ++next)
            ofGroup.insert(removed[next]->id());
        const qsizetype start = firstOfGroup(all, position, group);
        if (start < 0) {
            r = next;
            continue;
        }
        GroupRow row;
        row.group = group;
        row.item = removed[r];
        qsizetype i = start;
        for (; i < qsizetype(all.size()) && all[size_t(i)]->groupCount() == group; ++i) {
            const QVSVFoundItemPtr& member = all[size_t(i)];
            // Members to be replaced stay in the row but disabled, so the whole group is shown
            // while only a kept file can be chosen.
            if (!isAliasFile(member))
                row.members.push_back({member, !ofGroup.contains(member->id()), false});
        }
        position = i;
        // The count is taken after alias files were dropped: a group of two with one alias has a
        // single member left and gives no row.
        if (row.members.size() > 1) {
            std::stable_partition(row.members.begin(), row.members.end(), [](const MemberRow& m) { return m.isEnabled; });
            groups.push_back(std::move(row));
        }
        r = next;
    }
    return groups;
}

std::vector<BasketRow> gatherBasketMasters(const QVSVFoundItemList& toReplace, const std::vector<BasketSource>& baskets,
                                           const std::atomic<bool>& working)
{
    const QVSVFoundItemList removed = sortedByGroup(toReplace);
    std::vector<BasketRow> rows;
    for (const BasketSource& basket : baskets) {
        // The flag is read once per basket, so a basket already begun is finished and its row
        // kept.
        if (!working.load())
            break;
        if (basket.items.empty())
            continue;
        const QVSVFoundItemList items = sortedByGroup(basket.items);
        BasketRow row;
        row.index = basket.index;
        row.title = basket.title;
        row.label = basket.label;
        row.itemsCount = int(basket.items.size());
        qsizetype position = 0;
        size_t r = 0;
        while (r < removed.size()) {
            const int group = removed[r]->groupCount();
            QSet<QVSVFoundItemId> ofGroup;
            size_t next = r;
            for (; next < removed.size() && removed[next]->groupCount() == group; ++next)
                ofGroup.insert(removed[next]->id());
            // r moves on before the checks below, so that their continue statements go to the next
            // group instead of repeating this one.
            r = next;
            if (group == 0)
                continue;
            qsizetype start = firstOfGroup(items, position, group);
            if (start < 0)
                continue;
            // Every kept item of the group in the basket (alias files too): exactly one may be there.
            QVSVFoundItemPtr master;
            int kept = 0;
            qsizetype i = start;
            for (; i < qsizetype(items.size()) && items[size_t(i)]->groupCount() == group; ++i) {
                const QVSVFoundItemPtr& item = items[size_t(i)];
                if (ofGroup.contains(item->id()))
                    continue;
                if (!master && !isAliasFile(item))
                    master = item;
                if (master)
                    ++kept;  // from the master on, alias files too
            }
            position = i;
            // Two plain files kept in one basket make kept 2: the basket cannot tell which is the
            // master, so it gives none for this group.
            if (kept == 1 && master) {
                row.masters.push_back(master);
                ++row.groups;
            }
        }
        if (row.groups > 0)
            rows.push_back(std::move(row));
    }
    return rows;
}

Availability checkForBasketsAvailability(bool allItemsBasketSelected, int n, int a)
{
    if (n == 0)
        return Availability::NoItems;
    // When every item is to be replaced, no kept copy remains to link to. The test for 0 comes
    // first, so that n = 0 with a = 0 answers NoItems.
    if (n == a)
        return Availability::SameCount;
    return allItemsBasketSelected ? Availability::OnlyManualIfConfirmed : Availability::Available;
}

}  // namespace alias_lists
