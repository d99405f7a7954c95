/*
 * Turns a list of found items into the members that its duplicate groups contribute to a smart
 * basket. The items are gathered into runs, one per group number, holding places in the list
 * rather than items, so the list must not change while the runs are in use. For the report rules
 * the runs are then ordered, the disk is asked which copies are still there, and the kept copies
 * are marked. Finally a short path for the kept-copy rules, or a chain of extreme, duplicate-in
 * and label tests, picks members from the runs in ascending group number.
 */
#include "smart_baskets/QVSVSmartBasketSearch.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "core/threads/InParts.h"
#include "platform/paths.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketKeepOrder.h"
#include "smart_baskets/SmartBasketMatching.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <unordered_set>

using namespace sbmatch;

namespace {

// Sort keys of the group extremes.
const QString kDateModifiedSortKey = QStringLiteral("Date_Modified");
const QString kDateCreatedSortKey = QStringLiteral("Date_Created");
const QString kSizeSortKey = QStringLiteral("Size");
const QString kBitRateSortKey = QStringLiteral("Bit_Rate");

constexpr std::size_t kPresenceThreads = 8;
constexpr std::size_t kRunsPerPresenceThread = 4096;
// The group rules' passes over the items are shared out between a few threads: two baskets fill side by
// side at start-up, and the window's own thread keeps a core.
constexpr std::size_t kPassThreads = 4;
// Passes shared out by runs use half of this figure, because a run of two copies already stands
// for two items: 16384 such runs are 32768 items.
constexpr std::size_t kItemsPerPassThread = 32768;

// A member of one group while the group is put in order: its path is copied, so that the order holds
// even if the item gets a new path meanwhile.
struct RunMember {
    pl::NativePath path;
    QVSVFoundItemId id;
    // Index into the list of items, not into the run, so that the sorted members can be written
    // straight back as places.
    uint32_t place;
};

// The id breaks ties between equal paths. std::sort does not preserve the order of equal elements,
// so without it the result could depend on the order in which the items arrived.
bool runMemberLess(const RunMember& a, const RunMember& b)
{
    if (const int order = pl::NativePath::compareAsText(a.path, b.path); order != 0)
        return order < 0;
    return a.id < b.id;
}

}  // namespace

// ---- groups ----

QVSVFoundItemList QVSVSmartBasketSearch::prepareTSearchForEachGroup(const QVSVFoundItemList& items,
                                                                    bool isFromBitRate)
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    GroupRuns runs = groupRuns(items);
    // The order of these steps matters. The keep order looks at the link targets, so they are
    // learnt first. Presence is asked from the front of a run up to the first copy found, so the
    // run must already have its final order. The marks come last because they rely on the learnt
    // presence.
    if (c.isEachReport()) {
        learnLinkTargets();
        if (keepOrder == keep_order::Order::BestCopyFirst)
            putRunsInKeepOrder(items, runs);
        learnPresenceOfKeptCopies(items, runs);
        markKeptCopies(items, runs);
    }
    // These tests can refuse a group or shrink it before the kept copy is chosen, as can leaving
    // out the items of other baskets. In either case the choice needs a member list of its own,
    // and the short path below does not apply.
    const bool hasGroupTests = c.isDupeInSorvaneLabelIs() || c.isDupeInSorvaneLabelNot() || c.isSorvaneLabelIs()
        || c.isSorvaneLabelNot();
    // "One item" and "all but one" alone need no list of their own per group.
    const bool keptCopyRuleOnly = !isFromBitRate && !hasGroupTests && (c.isEachAnItem() || c.isEachAllButOne())
        && !(c.isEachReport() && c.isDoNotRAlreadyInBasket() && !leftOutBaskets.empty());

    // groupRuns() closes the list of starts with an end mark even when there are no groups, so the
    // subtraction cannot wrap below zero and an empty list gives zero runs.
    const std::size_t runCount = runs.starts.size() - 1;
    // A group whose other copies have left the window is no longer a duplicate group.
    const auto isStillAGroup = [&](std::size_t r) { return items[runs.places[runs.starts[r]]]->itemsInGroup() != 1; };
    if (keptCopyRuleOnly) {
        // Each group's choice depends on that group alone: the runs are shared out between threads, and
        // their choices joined in the runs' order.
        const std::size_t parts = in_parts::partsFor(runCount, kItemsPerPassThread / 2, kPassThreads);
        // Each part fills its own list, so the threads need no lock for their choices. Joining by
        // part number keeps the outcome independent of which thread finishes first.
        std::vector<QVSVFoundItemList> chosen(parts);
        in_parts::run(runCount, parts, [&](std::size_t firstRun, std::size_t lastRun, std::size_t part) {
            QVSVFoundItemList& selection = chosen[part];
            selection.reserve(c.isEachAllButOne() ? runs.starts[lastRun] - runs.starts[firstRun] : lastRun - firstRun);
            for (std::size_t r = firstRun; r < lastRun; ++r)
                if (isStillAGroup(r))
                    chooseFromRun(items, runs.places.data() + runs.starts[r], runs.starts[r + 1] - runs.starts[r],
                                  selection);
        });
        return in_parts::joined(chosen);
    }

    QVSVFoundItemList selection;
    selection.reserve(c.isEachAllButOne() ? items.size() : runs.places.size() / 2 + 1);
    Group run;
    for (std::size_t r = 0; r < runCount; ++r) {
        const uint32_t* places = runs.places.data() + runs.starts[r];
        const std::size_t count = runs.starts[r + 1] - runs.starts[r];
        if (!isStillAGroup(r))
            continue;
        run.clear();
        for (std::size_t i = 0; i < count; ++i)
            run.push_back(items[places[i]]);

        Group chosen;
        if (isFromBitRate) {
            chosen = itemsFromGroup(run, true);
        } else if (!hasGroupTests) {
            chosen = itemsFromGroup(run, false);  // the duplicate-in and label test would keep the group whole
        } else if (c.isEachDateMod() || c.isEachSize()) {
            // The extreme is sought in the whole run and the tests are applied to the outcome.
            // With "newest by modification" and a wanted label of 2, the newest member of the run
            // is picked and then dropped if its label is not 2, even when an older member carries
            // that label.
            chosen = itemsFromGroup(run, false);
            if (!chosen.empty())
                chosen = itemsFromDuplicateInAndSorvaneLabels(chosen);
        } else {
            // Here the order is reversed: the tests narrow the run first, and the rule chooses
            // among what is left. "One item" thus gives a copy that has a wanted label, and "all
            // but one" may see a partial group and look for copies outside it.
            chosen = itemsFromDuplicateInAndSorvaneLabels(run);
            if (!chosen.empty())
                chosen = itemsFromGroup(chosen, false);
        }
        selection.insert(selection.end(), chosen.begin(), chosen.end());
    }
    return selection;
}

// Packs group number and place into one 64-bit key, so that sorting plain integers brings the
// members of a group together. Items in groups 7, 3, 7 give the keys (7,0), (3,1), (7,2); sorted,
// the places are 1, 0, 2 and the starts 0, 1, 3. Places are kept in 32 bits, which limits the
// length of the list.
QVSVSmartBasketSearch::GroupRuns QVSVSmartBasketSearch::groupRuns(const QVSVFoundItemList& items)
{
    // The group number above the place: sorting the integers (unless in group order already) gathers each group.
    const std::size_t keyParts = in_parts::partsFor(items.size(), kItemsPerPassThread, kPassThreads);
    std::vector<std::vector<uint64_t>> partKeys(keyParts);
    in_parts::run(items.size(), keyParts, [&](std::size_t first, std::size_t last, std::size_t part) {
        std::vector<uint64_t>& keys = partKeys[part];
        keys.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            // A removed item (-1) or one outside any group belongs to no duplicate group.
            if (const int32_t group = items[i]->groupCount(); group > 0)
                keys.push_back(uint64_t(uint32_t(group)) << 32 | uint32_t(i));
        }
    });
    std::vector<uint64_t> keys = in_parts::joined(partKeys);
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    GroupRuns runs;
    runs.places.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The upper half of the key is the group number; a new run starts where it changes.
        if (i == 0 || keys[i] >> 32 != keys[i - 1] >> 32)
            runs.starts.push_back(uint32_t(i));
        // The conversion to 32 bits cuts the group number off and leaves the place.
        runs.places.push_back(uint32_t(keys[i]));
    }
    // The end mark lets the length of a run be read as the next start minus its own, for the last
    // run too. Without any group the list of starts is just {0}.
    runs.starts.push_back(uint32_t(keys.size()));
    keys = {};
    // Each run is put in order on its own: the runs are shared out between threads.
    const std::size_t runCount = runs.starts.size() - 1;
    in_parts::run(runCount, in_parts::partsFor(runCount, kItemsPerPassThread / 2, kPassThreads),
            [&](std::size_t firstRun, std::size_t lastRun, std::size_t) {
                std::vector<RunMember> members;
                for (std::size_t r = firstRun; r < lastRun; ++r) {
                    // A run belongs to one part, so the threads write to separate stretches of
                    // places and need no lock.
                    uint32_t* places = runs.places.data() + runs.starts[r];
                    const std::size_t count = runs.starts[r + 1] - runs.starts[r];
                    if (count < 2)
                        continue;
                    if (count == 2) {
                        // One comparison: the paths are read where they are.
                        const QVSVFoundItem& a = *items[places[0]];
                        const QVSVFoundItem& b = *items[places[1]];
                        const int order =
                            pl::NativePath::compareAsText(a.storedRef().nativePath, b.storedRef().nativePath);
                        // This must stay the same order as runMemberLess(); otherwise groups of
                        // two would follow a different rule from larger ones.
                        if (order > 0 || (order == 0 && b.id() < a.id()))
                            std::swap(places[0], places[1]);
                        continue;
                    }
                    members.clear();
                    for (std::size_t i = 0; i < count; ++i) {
                        const QVSVFoundItem& item = *items[places[i]];
                        members.push_back({item.storedRef().nativePath, item.id(), places[i]});
                    }
                    std::sort(members.begin(), members.end(), runMemberLess);
                    for (std::size_t i = 0; i < count; ++i)
                        places[i] = members[i].place;
                }
            });
    return runs;
}

// Goes through the whole window's found items, not just those under evaluation, so a link that an
// earlier stage dropped still protects the position of its target in the keep order. It reads
// foundItems and therefore needs a running evaluation; further calls on the same evaluator return
// at once.
void QVSVSmartBasketSearch::learnLinkTargets()
{
    if (linkTargetsLearnt)
        return;
    linkTargetsLearnt = true;
    for (const QVSVFoundItemPtr& item : *foundItems) {
        if (!item->isAlias() || item->isRemoved())
            continue;
        const QByteArray native = item->storedRef().nativePath.toByteArray();
        struct stat link {};
        struct stat target {};
        // lstat() looks at the item itself and confirms that it is a symbolic link, while stat()
        // follows it to the final file. For a link that leads nowhere stat() fails and nothing is
        // recorded. Device and inode identify the target whatever path the link was written with.
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(native.constData(), &target) == 0)
            linkTargets.emplace(target.st_dev, target.st_ino);
    }
}

// Reorders places inside each run but leaves the run's boundaries alone, so the starts remain
// valid. Runs of one have nothing to order and are skipped before their files are looked at.
void QVSVSmartBasketSearch::putRunsInKeepOrder(const QVSVFoundItemList& items, GroupRuns& runs)
{
    std::vector<std::pair<keep_order::Member, uint32_t>> members;
    for (std::size_t r = 0; r + 1 < runs.starts.size(); ++r) {
        uint32_t* places = runs.places.data() + runs.starts[r];
        const std::size_t count = runs.starts[r + 1] - runs.starts[r];
        if (count < 2)
            continue;
        // Byte copies have one size, and so one bit rate and one picture: their files are not read.
        bool sizesDiffer = false;
        uint64_t firstSize = 0, size = 0;
        items[places[0]]->sizeIfKnown(&firstSize);
        // A later member whose size is not known does not count as different. The search ends at
        // the first difference, since one is enough to make bit rates and picture sizes worth
        // reading.
        for (std::size_t i = 1; i < count && !sizesDiffer; ++i)
            sizesDiffer = items[places[i]]->sizeIfKnown(&size) && size != firstSize;
        members.clear();
        for (std::size_t i = 0; i < count; ++i) {
            QVSVFoundItem& item = *items[places[i]];
            const pl::FSRef ref = item.storedRef();
            keep_order::Member member;
            member.path = ref.nativePath;
            member.id = item.id();
            member.modified = item.dateModified();
            member.isLinkTarget = ref.valid && linkTargets.count({ref.device, ref.inode}) != 0;
            const QByteArray native = ref.nativePath.toByteArray();
            member.isLossless = keep_order::isLosslessSound(native);
            // A negative bit rate is raised to 0 before the conversion to unsigned, where -1 would
            // turn into 4294967295 and look like an enormous rate. For pictures the width is
            // widened first, so that the product is formed in 64 bits.
            if (sizesDiffer && keep_order::isSound(native))
                member.bitRate = uint32_t(std::max<int32_t>(0, item.bitRate()));
            else if (sizesDiffer && item.isImage())
                member.pixels = uint64_t(item.width()) * item.height();
            members.emplace_back(std::move(member), places[i]);
        }
        // Members that the keep order does not tell apart stay in the path order that groupRuns()
        // gave them, so the kept copy does not change from one evaluation to the next by chance.
        // That is why the sort has to be stable.
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return keep_order::keepsBefore(a.first, b.first, keep_order::Order::BestCopyFirst);
        });
        for (std::size_t i = 0; i < count; ++i)
            places[i] = members[i].second;
    }
}

// The link mark is set on every member of the runs, but the kept mark only where the run holds the
// whole group. With two of a group's three members in the list, the kept marks of those two are
// left as they were.
void QVSVSmartBasketSearch::markKeptCopies(const QVSVFoundItemList& items, const GroupRuns& runs) const
{
    for (std::size_t r = 0; r + 1 < runs.starts.size(); ++r) {
        const uint32_t* places = runs.places.data() + runs.starts[r];
        const std::size_t count = runs.starts[r + 1] - runs.starts[r];
        for (std::size_t i = 0; i < count; ++i) {
            QVSVFoundItem& item = *items[places[i]];
            const pl::FSRef ref = item.storedRef();
            item.setLinkTarget(ref.valid && linkTargets.count({ref.device, ref.inode}) != 0);
        }
        // Only a whole group says which copy stays: a basket of a few locations sees part of it.
        if (count < 2 || count != items[places[0]]->itemsInGroup())
            continue;
        const std::size_t kept = keptMember(count, [&](std::size_t i) -> const QVSVFoundItemPtr& { return items[places[i]]; });
        for (std::size_t i = 0; i < count; ++i)
            items[places[i]]->setKeptCopy(i == kept);
    }
}

// Relies on the order of the run: the first member still there wins. If none is there it answers
// 0, so "one item" still gives a member and "all but one" still leaves one out. It also answers 0
// for a count of zero, so callers must pass a group with at least one member.
template <typename MemberAt>
std::size_t QVSVSmartBasketSearch::keptMember(std::size_t count, MemberAt memberAt) const
{
    for (std::size_t i = 0; i < count; ++i)
        if (isPresent(*memberAt(i)))
            return i;
    return 0;
}

// A run shorter than its group may be taken whole if a copy survives elsewhere. For a group of
// four with two members in the run, both are taken when one of the other two is still there;
// otherwise the kept one of the pair stays out. A complete run skips that lookup, since nothing
// lies outside it. The count must be at least one.
template <typename MemberAt>
void QVSVSmartBasketSearch::allButOneOf(std::size_t count, MemberAt memberAt, QVSVFoundItemList& chosen)
{
    const QVSVFoundItem& first = *memberAt(0);
    if (count < first.itemsInGroup()) {
        Group run;
        run.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            run.push_back(memberAt(i));
        if (groupHasPresentMemberOutside(first.groupCount(), run)) {
            chosen.insert(chosen.end(), run.begin(), run.end());  // a copy still there stays outside
            return;
        }
    }
    const std::size_t kept = keptMember(count, memberAt);
    for (std::size_t i = 0; i < count; ++i)
        if (i != kept)
            chosen.push_back(memberAt(i));
}

// Anything other than "one item" is treated as "all but one", so the caller must have checked that
// one of the two rules is set. It may run on several threads at once, each with its own selection.
void QVSVSmartBasketSearch::chooseFromRun(const QVSVFoundItemList& items, const uint32_t* places, std::size_t count,
                                          QVSVFoundItemList& selection)
{
    const auto memberAt = [&](std::size_t i) -> const QVSVFoundItemPtr& { return items[places[i]]; };
    if (criteria_->isEachAnItem())
        selection.push_back(memberAt(keptMember(count, memberAt)));
    else
        allButOneOf(count, memberAt, selection);
}

// The rules are tried in a fixed order and the first one set decides: one item, all but one, date,
// size, bit rate. With none of them set the group passes unchanged.
QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsFromGroup(const Group& run, bool isFromBitRate)
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    Group kept;
    const Group* groupOf = &run;
    // Members dropped here still count as copies outside the run. In a group of three with one
    // member left out but still on disk, "all but one" takes both others, because allButOneOf()
    // finds that third copy.
    if (c.isEachReport() && c.isDoNotRAlreadyInBasket() && !leftOutBaskets.empty()) {
        kept = run;
        excludeItemsInBakets(kept);
        if (kept.empty())
            return kept;
        groupOf = &kept;
    }
    const Group& group = *groupOf;
    if (c.isEachAnItem())
        return itemFromGroupAnItem(group);
    if (c.isEachAllButOne())
        return itemsFromGroupAllButOne(group);
    if (c.isEachDate()) {
        const bool isNot = c.isEachDateNot().value_or(false);
        // searchForEachGroup() takes "is" from the front of its sorted values and cuts "is not"
        // off the back, so negation turns the direction round. For dates 10, 20, 30 and "not the
        // oldest" the order is 30, 20, 10, and cutting the back leaves 30 and 20. Size and bit
        // rate below work in the same way.
        const bool ascending = (c.isEachDateOldest() && !isNot) || (c.isEachDateNewest() && isNot);
        if (c.isEachDateMod()) {
            Group chosen = searchForEachGroup(group, kDateModifiedSortKey, ascending, isFromBitRate);
            if (c.isEachDateCreated() && !chosen.empty())
                chosen = searchForEachGroup(chosen, kDateCreatedSortKey, ascending, isFromBitRate);
            return chosen;
        }
        return searchForEachGroup(group, kDateCreatedSortKey, ascending, isFromBitRate);
    }
    if (c.isEachSize()) {
        const bool isNot = c.isEachSizeNot().value_or(false);
        const bool ascending = (c.isEachSizeSmallest() && !isNot) || (c.isEachSizeBiggest() && isNot);
        return searchForEachGroup(group, kSizeSortKey, ascending, isFromBitRate);
    }
    if (c.isEachBitRate()) {
        const bool isNot = c.isEachBitRateNot().value_or(false);
        const bool ascending = (c.isEachBitRateLowest() && !isNot) || (c.isEachBitRateHighest() && isNot);
        return searchForEachGroup(group, kBitRateSortKey, ascending, isFromBitRate);
    }
    return group;
}

// The group must not be empty, because the place that keptMember() answers is used as an index
// without a check.
QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemFromGroupAnItem(const Group& group) const
{
    // The kept copy of the group, the one "all but one" leaves out.
    return {group[keptMember(group.size(), [&group](std::size_t i) -> const QVSVFoundItemPtr& { return group[i]; })]};
}

QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsFromGroupAllButOne(const Group& group)
{
    Group chosen;
    chosen.reserve(group.size());
    allButOneOf(group.size(), [&group](std::size_t i) -> const QVSVFoundItemPtr& { return group[i]; }, chosen);
    return chosen;
}

// A learnt answer takes precedence over the disk, so that marking and choosing agree even if a
// file disappears between them. An answer fetched here is not stored: the function may be called
// from several threads at once, and the learnt answers are then only read.
bool QVSVSmartBasketSearch::isPresent(const QVSVFoundItem& item) const
{
    if (const std::optional<bool> known = presence.find(&item))
        return *known;
    return item.presentRef().has_value();
}

void QVSVSmartBasketSearch::learnPresenceOfKeptCopies(const QVSVFoundItemList& items, const GroupRuns& runs)
{
    // The copy a group keeps is its first member whose file is still there; asking the file system is
    // the slow part of the group rules, so the groups are asked on several threads at once.
    const std::size_t runCount = runs.starts.size() - 1;
    // Asks a run's members in order and stops at the first one present, so the members after it
    // remain unknown. The absent ones before it are reported as well; with those answers
    // keptMember() can settle the same run without going back to the disk.
    const auto askRuns = [&](std::size_t first, std::size_t last, auto&& learnt) {
        for (std::size_t r = first; r < last; ++r)
            for (uint32_t i = runs.starts[r]; i < runs.starts[r + 1]; ++i) {
                const QVSVFoundItem* item = items[runs.places[i]].get();
                const bool present = item->presentRef().has_value();
                learnt(item, present);
                if (present)
                    break;
            }
    };
    // Room for one answer per run, plus an eighth for runs whose first members turn out to be
    // gone: 8000 runs reserve 9000.
    presence.reserve(runCount + runCount / 8);
    const std::size_t parts = in_parts::partsFor(runCount, kRunsPerPresenceThread, kPresenceThreads);
    if (parts == 1) {
        askRuns(0, runCount, [this](const QVSVFoundItem* item, bool present) { presence.learn(item, present); });
        return;
    }
    // The threads collect their answers in separate lists, and the calling thread enters them into
    // the shared store afterwards, so that the store is never written by two threads.
    std::vector<std::vector<std::pair<const QVSVFoundItem*, bool>>> found(parts);
    in_parts::run(runCount, parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        found[part].reserve(last - first);
        askRuns(first, last, [&learnt = found[part]](const QVSVFoundItem* item, bool present) { learnt.emplace_back(item, present); });
    });
    
    std::size_t total = 0;
    for (const auto& part : found)
        total += part.size();
    presence.reserve(total);
    for (const auto& part : found)
        for (const auto& [item, present] : part)
            presence.learn(item, present);
}

// Looks at the group's members in the whole window, so copies that an earlier stage or the
// basket's paths removed from the list are found too. A group number without any member answers
// false, and the caller then keeps one copy back.
bool QVSVSmartBasketSearch::groupHasPresentMemberOutside(int32_t group, const Group& run)
{
    {
        // Asked from several threads at once when the runs are shared out; made by the first.
        std::lock_guard guard(membersByGroupLock);
        // The flag is checked under the lock, so a thread that arrives during the filling waits
        // for the finished map. After that the map is only read here, which is why the lookup
        // below takes no lock.
        if (!membersByGroupMade) {
            for (const QVSVFoundItemPtr& item : *foundItems)
                if (item->groupCount() > 0)
                    membersByGroup[item->groupCount()].push_back(item.get());
            membersByGroupMade = true;
        }
    }
    const auto members = membersByGroup.find(group);
    if (members == membersByGroup.end())
        return false;
    std::unordered_set<const QVSVFoundItem*> inRun;
    for (const QVSVFoundItemPtr& item : run)
        inRun.insert(item.get());
    // Membership of the run is tested before presence, so the disk is not asked about members that
    // could not count anyway.
    for (const QVSVFoundItem* member : members->second)
        if (!inRun.count(member) && isPresent(*member))
            return true;
    return false;
}

// Picks the members at one end of the sorted values, or those away from the other end. The caller
// chooses the direction; the criteria say whether "is" or "is not" applies and whether ties are
// taken together. With neither set the result is empty.
QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::searchForEachGroup(const Group& group, const QString& key,
                                                                       bool ascending, bool isFromBitRate) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    std::optional<bool> is, isNot, multiple;
    if (isFromBitRate) {
        is = c.isEachBitRateIs(), isNot = c.isEachBitRateNot(), multiple = c.isEachBitRateMultiple();
    } else if (c.isEachSize()) {
        is = c.isEachSizeIs(), isNot = c.isEachSizeNot(), multiple = c.isEachSizeMultiple();
    } else {
        is = c.isEachDateIs(), isNot = c.isEachDateNot(), multiple = c.isEachDateMultiple();
    }

    // The very value that is compared is the one sorted by: a package's measured size, the bit rate
    // read from the header, never a filler that stands for a value not read yet.
    std::vector<std::pair<uint64_t, std::size_t>> values;
    values.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        QVSVFoundItem& item = *group[i];
        uint64_t value = 0;
        if (key == kDateModifiedSortKey)
            value = item.dateModified();
        else if (key == kDateCreatedSortKey)
            value = item.dateCreated();
        else if (key == kSizeSortKey)
            value = item.noFolderSize();
        else
            value = uint64_t(std::max<int32_t>(0, item.bitRate()));
        values.emplace_back(value, i);
    }
    // Stable, so members with equal values keep the order of the group, and a single pick among
    // ties is the earliest of them.
    std::stable_sort(values.begin(), values.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });

    Group chosen;
    // When the first and last sorted values are equal, no member stands out and the group gives
    // nothing. A group of one falls under this as well.
    if (values.empty() || values.front().first == values.back().first)
        return chosen;
    // For sizes 5, 5, 9 in ascending order, the first 5 is taken alone, or both when multiple
    // picks are allowed.
    if (is.value_or(false)) {
        chosen.push_back(group[values.front().second]);
        if (multiple.value_or(false))
            for (std::size_t i = 1; i < values.size() && values[i].first == values.front().first; ++i)
                chosen.push_back(group[values[i].second]);
        return chosen;
    }
    // Every member that ties with the last value is cut off, whatever the multiple setting says.
    // "Not the smallest" of 9, 5, 5 moves the end from 2 to 1 and leaves 9. Since the first and
    // last values differ, at least one member remains.
    if (isNot.value_or(false)) {
        std::size_t end = values.size() - 1;
        while (end > 0 && values[end - 1].first == values.back().first)
            --end;
        for (std::size_t i = 0; i < end; ++i)
            chosen.push_back(group[values[i].second]);
    }
    return chosen;
}

QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsFromDuplicateInAndSorvaneLabels(const Group& group) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    Group chosen = itemsDuplicateIn(group);
    // With a duplicate-in test set, itemsDuplicateIn() has already applied the labels to what it
    // returns, so they are applied here only when it passed the group through untested.
    if (!chosen.empty() && !(c.isDupeInSorvaneLabelIs() || c.isDupeInSorvaneLabelNot()))
        chosen = itemsWithLabels(chosen);
    return chosen;
}

// Judges the group as a whole: it is either refused entirely or handed on to the label test, which
// then works member by member. An empty group returns early, which the later use of its first
// member depends on.
QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsDuplicateIn(const Group& group) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (!(c.isDupeInSorvaneLabelIs() || c.isDupeInSorvaneLabelNot()) || group.empty())
        return group;
    bool meets = false;
    if (c.isInASorvaneLocationOnly()) {
        const int16_t first = group.front()->sorvaneLabel();
        meets = std::all_of(group.begin(), group.end(),
                            [first](const QVSVFoundItemPtr& item) { return item->sorvaneLabel() == first; });
    } else if (c.isAllSorvaneLocations()) {
        std::vector<int16_t> labels;
        labels.reserve(group.size());
        for (const QVSVFoundItemPtr& item : group)
            labels.push_back(item->sorvaneLabel());
        std::sort(labels.begin(), labels.end());
        int changes = 0;
        for (std::size_t i = 1; i < labels.size(); ++i)
            if (labels[i] != labels[i - 1])
                ++changes;
        // The number of changes in the sorted labels is the number of different labels less one.
        // Labels 0, 2, 1, 2 sort to 0, 1, 2, 2 with two changes, which meets the test for a
        // maxSorvaneLabel of 2.
        meets = changes == maxSorvaneLabel;
    } else {
        const QList<int>& chosenLabels = c.dupeInSorvaneLabels();
        meets = std::any_of(group.begin(), group.end(), [&chosenLabels](const QVSVFoundItemPtr& item) {
            return chosenLabels.contains(item->sorvaneLabel());
        });
    }
    const bool taken = c.isDupeInSorvaneLabelIs() ? meets : !meets;
    return taken ? itemsWithLabels(group) : Group();
}

QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsWithLabels(const Group& group) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (!c.isSorvaneLabelIs() && !c.isSorvaneLabelNot())
        return group;
    Group chosen;
    // One comparison serves both tests: with "is" set a member's label must be in the list, and
    // with just "not" set it must be missing from it. If both are set, "is" decides.
    for (const QVSVFoundItemPtr& item : group)
        if (c.sorvaneLabels().contains(item->sorvaneLabel()) == c.isSorvaneLabelIs())
            chosen.push_back(item);
    return chosen;
}
