#include "smart_baskets/QVSVSmartBasketSearch.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "core/threads/InParts.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/fileaccess.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "platform/variants.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketDays.h"
#include "smart_baskets/SmartBasketMatching.h"
#include "smart_baskets/SmartBasketPaths.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

using namespace sbmatch;

namespace {

// Sort keys of the group extremes.
const QString kDateModifiedSortKey = QStringLiteral("Date_Modified");
const QString kDateCreatedSortKey = QStringLiteral("Date_Created");
const QString kSizeSortKey = QStringLiteral("Size");
const QString kBitRateSortKey = QStringLiteral("Bit_Rate");

const QString kMailExtension = QStringLiteral("eml");
const QString kMailMessageExtension = QStringLiteral("emlx");

constexpr pl::OSType kApplicationCodes[] = {pl::fourCharCode("APPL"), pl::fourCharCode("APPC"),
                                            pl::fourCharCode("cdev")};
constexpr pl::OSType kNotDocumentCodes[] = {
    pl::fourCharCode("APPL"), pl::fourCharCode("cdev"), pl::fourCharCode("APPC"), pl::fourCharCode("INIT"),
    pl::fourCharCode("pref"), pl::fourCharCode("FFIL"), pl::fourCharCode("LWFN"), pl::fourCharCode("tfil"),
    pl::fourCharCode("sfil"), pl::fourCharCode("BNDL"), pl::fourCharCode("COM "), pl::fourCharCode("Comp"),
    pl::fourCharCode("iLIB"), pl::fourCharCode("shlb"), pl::fourCharCode("stub")};

// Library tags, in the order the library rule walks them.
enum LibraryTag { kITunes, kIPod, kIPhoto, kAperture, kMail };

template <std::size_t N>
bool codeIn(pl::OSType code, const pl::OSType (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}


// A path in the one form both sides of a location test can take: "/Volumes/<startup volume>/x" and
// "/x" name the same folder, so both become the native path.
QString comparablePath(const QString& path)
{
    return path.startsWith(QLatin1String(pl::kVolumesFolder)) ? pl::nativePathFromVolumesPath(path) : path;
}

DayTest dayTest(bool is, bool today, bool yesterday, bool before, bool after, bool between, bool notBetween,
                bool isNot)
{
    if (is || today || yesterday)
        return DayTest::is;
    if (before)
        return DayTest::before;
    if (after)
        return DayTest::after;
    if (between)
        return DayTest::between;
    if (notBetween)
        return DayTest::notBetween;
    if (isNot)
        return DayTest::isNot;
    return DayTest::none;
}

RangeTest rangeTest(bool is, bool less, bool greater, bool between, bool notBetween)
{
    if (is)
        return RangeTest::is;
    if (less)
        return RangeTest::less;
    if (greater)
        return RangeTest::greater;
    if (between)
        return RangeTest::between;
    if (notBetween)
        return RangeTest::notBetween;
    return RangeTest::none;
}

NumberTest numberTest(bool is, bool less, bool greater)
{
    if (is)
        return NumberTest::is;
    if (less)
        return NumberTest::less;
    if (greater)
        return NumberTest::greater;
    return NumberTest::none;
}

constexpr std::size_t kPresenceThreads = 8;
constexpr std::size_t kRunsPerPresenceThread = 4096;
// The group rules' passes over the items are shared out between a few threads: two baskets fill side by
// side at start-up, and the window's own thread keeps a core.
constexpr std::size_t kPassThreads = 4;
constexpr std::size_t kItemsPerPassThread = 32768;

// A member of one group while the group is put in order: its path is copied, so that the order holds
// even if the item gets a new path meanwhile.
struct RunMember {
    pl::NativePath path;
    QVSVFoundItemId id;
    uint32_t place;
};

bool runMemberLess(const RunMember& a, const RunMember& b)
{
    if (const int order = pl::NativePath::compareAsText(a.path, b.path); order != 0)
        return order < 0;
    return a.id < b.id;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The found-items controller as delegate

QVSVFoundItemsSearchDelegate::QVSVFoundItemsSearchDelegate(QVSVFoundItemsController& controller,
                                                           UserBaskets userBaskets)
    : controller(controller), userBaskets(std::move(userBaskets))
{
}

QVSVFoundItemList QVSVFoundItemsSearchDelegate::iTunesItems() const { return controller.iTunesItems(); }
QVSVFoundItemList QVSVFoundItemsSearchDelegate::iPodItems() const { return controller.iPodItems(); }
QVSVFoundItemList QVSVFoundItemsSearchDelegate::iPhotoItems() const { return controller.iPhotoItems(); }
QVSVFoundItemList QVSVFoundItemsSearchDelegate::apertureItems() const { return controller.apertureItems(); }
QVSVFoundItemList QVSVFoundItemsSearchDelegate::mailItems() const { return controller.mailItems(); }

void QVSVFoundItemsSearchDelegate::songHeadersInfoWithArray(const QVSVFoundItemList&)
{
    controller.songHeadersInfoWithArray();
}

std::vector<QVSVItemBasket*> QVSVFoundItemsSearchDelegate::allNotEmptyUsersBaskets() const
{
    return userBaskets ? userBaskets() : std::vector<QVSVItemBasket*>();
}

std::recursive_mutex& QVSVFoundItemsSearchDelegate::basketsLock() const { return controller.notificationLock(); }

// ---------------------------------------------------------------------------------------------------
// Evaluation

QVSVSmartBasketSearch::QVSVSmartBasketSearch(const QVariantMap& object, QVSVSmartBasketSearchDelegate* delegate)
    : delegate(delegate),
      maxSorvaneLabel(criteria_values::intOf(object, kMaxSorvaneLabelKey)),
      songsTagAleadyTaken(criteria_values::boolOf(object, kSongsTagAleadyTakenKey)),
      isSameSearch(criteria_values::boolOf(object, kIsSameSearchKey))
{
}

QVSVSmartBasketSearch::~QVSVSmartBasketSearch() = default;

void QVSVSmartBasketSearch::setCriteria(const QVariantMap& criteria)
{
    criteria_ = std::make_unique<QVSVSmartBasketCriteria>(criteria);
}

QVSVFoundItemList QVSVSmartBasketSearch::prepareToSearchIn(const QVSVFoundItemList& items,
                                                           const QVariantMap& criteria, bool* isSongTags)
{
    setCriteria(criteria);
    const QVSVSmartBasketCriteria& c = *criteria_;
    QVSVFoundItemList result;
    if ((c.isSearchGroup() || c.isEachBitRate()) && !isSameSearch) {
        criteria_.reset();
        return result;
    }
    foundItems = &items;
    // The caller's list is read where it is; a copy is made only for a library rule or a left-out basket.
    startSet = &allItems;
    if (c.isAppSupportIsIn())
        allItems = appSuppIsInItems();
    if (c.isAppSupportLib())
        allItems = appSuppLibItems(c.isAppSupportIsIn() ? allItems : items);
    else if (!c.isAppSupportIsIn())
        startSet = &items;

    if (!startSet->empty()) {
        if (isSongTags)
            *isSongTags = c.isSongTags();
        if (c.isDoNotRAlreadyInBasket() && delegate) {
            // One consistent view of the baskets: basket threads add to them under this lock.
            std::lock_guard guard(delegate->basketsLock());
            const QVariantList& chosen = c.rAIBasketArray();
            // The number 1001 (or, not yet resolved, the stored "ALL") stands for every non-empty user basket.
            const QVariant& first = chosen.first();
            if (pl::isNumber(first)
                || (first.typeId() == QMetaType::QString && first.toString() == sbcriteria::kAllBasketsStoredValue)) {
                leftOutBaskets = delegate->allNotEmptyUsersBaskets();
            } else {
                for (const QVariant& basket : chosen)
                    if (basket.typeId() == QMetaType::fromType<QVSVItemBasket*>().id())
                        leftOutBaskets.push_back(basket.value<QVSVItemBasket*>());
            }
            if (!leftOutBaskets.empty()) {
                basketsOfItems.reserve(startSet->size());
                for (const QVSVFoundItemPtr& item : *startSet) {
                    std::vector<QVSVItemBasket*> baskets = item->baskets();
                    if (!baskets.empty())
                        basketsOfItems.emplace(item.get(), std::move(baskets));
                }
            }
        }
        result = doSearch();
    }
    criteria_.reset();
    allItems.clear();
    startSet = nullptr;
    foundItems = nullptr;
    basketsOfItems.clear();
    membersByGroup.clear();
    membersByGroupMade = false;
    presence.clear();
    leftOutBaskets.clear();
    return result;
}

QVSVFoundItemList QVSVSmartBasketSearch::doSearch()
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    QVSVFoundItemList result;
    // Every item of the start set passed the item tests: the start set is the result, not copied.
    bool startSetPassed = false;
    bool applied = false;
    const QVSVFoundItemList none;
    const auto input = [&]() -> const QVSVFoundItemList& {
        if (startSetPassed)
            return *startSet;
        if (!result.empty())
            return result;
        if (!applied && !c.alreadyChecked())
            return *startSet;
        return none;
    };

    if (c.isDoNotRAlreadyInBasket() && !c.isEachReport()) {
        applied = true;
        if (startSet != &allItems) {
            allItems = *startSet;
            startSet = &allItems;
        }
        excludeItemsInBakets(allItems);
    }

    if (!c.alreadyChecked() && !c.excludeFolder()) {
        // Every item passes a test that has nothing to test; later stages read the result, not the start set.
        startSetPassed = !startSet->empty();
    } else {
        result.reserve(startSet->size());
        for (const QVSVFoundItemPtr& item : *startSet)
            if (itemMatch(*item))
                result.push_back(item);
    }
    if (startSetPassed || !result.empty())
        applied = true;

    // Each stage reads its whole input before its answer replaces the result.
    if (c.isLocationIs() || c.isLocationNot()) {
        result = itemsMatchInPaths(input());
        startSetPassed = false;
        applied = true;
    }
    if (c.isSearchGroup()) {
        result = prepareTSearchForEachGroup(input(), false);
        startSetPassed = false;
        applied = true;
    }
    if (c.isSongTags() && c.isEachBitRate()) {
        const QVSVFoundItemList& in = input();
        if (c.isMediaHeader())
            requestSongHeaders(in);
        if (!in.empty()) {
            result = prepareTSearchForEachGroup(in, true);
            startSetPassed = false;
            applied = true;
        }
    }
    if (c.isSongTags() && c.isTags()) {
        const QVSVFoundItemList in = input();
        startSetPassed = false;
        result.clear();
        if (c.isMediaHeader())
            requestSongHeaders(in);
        for (const QVSVFoundItemPtr& item : in)
            if (itemMatchTag(*item))
                result.push_back(item);
    }
    if (startSetPassed)
        return *startSet;
    return result;
}

void QVSVSmartBasketSearch::requestSongHeaders(const QVSVFoundItemList& items)
{
    if (songsTagAleadyTaken || !delegate)
        return;
    delegate->songHeadersInfoWithArray(items);
    songsTagAleadyTaken = true;
}

bool QVSVSmartBasketSearch::isInLeftOutBasket(const QVSVFoundItem& item) const
{
    const auto found = basketsOfItems.find(&item);
    if (found == basketsOfItems.end())
        return false;
    for (QVSVItemBasket* basket : found->second)
        if (std::find(leftOutBaskets.begin(), leftOutBaskets.end(), basket) != leftOutBaskets.end())
            return true;
    return false;
}

void QVSVSmartBasketSearch::excludeItemsInBakets(QVSVFoundItemList& items) const
{
    if (leftOutBaskets.empty())
        return;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const QVSVFoundItemPtr& item) { return isInLeftOutBasket(*item); }),
                items.end());
}

// ---- location ----

QVSVFoundItemList QVSVSmartBasketSearch::itemsMatchInPaths(const QVSVFoundItemList& items) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    struct PathKey {
        QString path;
        QStringList components;
        std::size_t index;
    };
    std::vector<PathKey> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.push_back({comparablePath(items[i]->path()), {}, i});
    std::stable_sort(keys.begin(), keys.end(), [](const PathKey& a, const PathKey& b) { return a.path < b.path; });

    const auto insideFolder = [&c](PathKey& key, const QString& folder, const QStringList& folderComponents) {
        if (key.path.isEmpty() || folder.isEmpty())
            return false;
        if (key.components.isEmpty())
            key.components = sbpaths::pathComponents(key.path);
        const qsizetype count = folderComponents.size();
        const qsizetype k = key.components.size();
        if (k < count || !key.path.contains(folder))
            return false;
        for (qsizetype i = 0; i < count; ++i)
            if (key.components[i] != folderComponents[i])
                return false;
        return c.isSearchSubFolder() || k <= count + 1;
    };

    QVSVFoundItemList selection;
    if (!c.isMultipleLocations()) {
        const QString folder = comparablePath(c.location());
        const QStringList folderComponents = sbpaths::pathComponents(folder);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            const bool inside = insideFolder(*key, folder, folderComponents);
            if (inside == c.isLocationIs())
                selection.push_back(items[key->index]);
        }
        return selection;
    }
    if (c.isLocationIs()) {
        // An item met again moves to the end: its earlier place is left empty and skipped at the end, so
        // that every item is placed in constant time.
        constexpr std::size_t kNoPlace = std::numeric_limits<std::size_t>::max();
        std::vector<std::size_t> order;
        std::vector<std::size_t> placeOf(items.size(), kNoPlace);
        for (const QString& location : c.locationsArray()) {
            const QString folder = comparablePath(location);
            const QStringList folderComponents = sbpaths::pathComponents(folder);
            for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
                if (!insideFolder(*key, folder, folderComponents))
                    continue;
                if (placeOf[key->index] != kNoPlace)
                    order[placeOf[key->index]] = kNoPlace;
                placeOf[key->index] = order.size();
                order.push_back(key->index);
            }
        }
        for (std::size_t index : order)
            if (index != kNoPlace)
                selection.push_back(items[index]);
        return selection;
    }
    for (const PathKey& key : keys)
        if (checkForMutipleNotPaths(key.path))
            selection.push_back(items[key.index]);
    return selection;
}

bool QVSVSmartBasketSearch::checkForMutipleNotPaths(const QString& path) const
{
    for (const QString& folder : criteria_->locationsArray())
        if (sbpaths::liesUnder(path, comparablePath(folder)))
            return false;
    return true;
}

// ---- groups ----

QVSVFoundItemList QVSVSmartBasketSearch::prepareTSearchForEachGroup(const QVSVFoundItemList& items,
                                                                    bool isFromBitRate)
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    const GroupRuns runs = groupRuns(items);
    if (c.isEachReport())
        learnPresenceOfKeptCopies(items, runs);
    const bool hasGroupTests = c.isDupeInSorvaneLabelIs() || c.isDupeInSorvaneLabelNot() || c.isSorvaneLabelIs()
        || c.isSorvaneLabelNot();
    // "One item" and "all but one" alone need no list of their own per group.
    const bool keptCopyRuleOnly = !isFromBitRate && !hasGroupTests && (c.isEachAnItem() || c.isEachAllButOne())
        && !(c.isEachReport() && c.isDoNotRAlreadyInBasket() && !leftOutBaskets.empty());

    const std::size_t runCount = runs.starts.size() - 1;
    // A group whose other copies have left the window is no longer a duplicate group.
    const auto isStillAGroup = [&](std::size_t r) { return items[runs.places[runs.starts[r]]]->itemsInGroup() != 1; };
    if (keptCopyRuleOnly) {
        // Each group's choice depends on that group alone: the runs are shared out between threads, and
        // their choices joined in the runs' order.
        const std::size_t parts = in_parts::partsFor(runCount, kItemsPerPassThread / 2, kPassThreads);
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
            chosen = itemsFromGroup(run, false);
            if (!chosen.empty())
                chosen = itemsFromDuplicateInAndSorvaneLabels(chosen);
        } else {
            chosen = itemsFromDuplicateInAndSorvaneLabels(run);
            if (!chosen.empty())
                chosen = itemsFromGroup(chosen, false);
        }
        selection.insert(selection.end(), chosen.begin(), chosen.end());
    }
    return selection;
}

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
        if (i == 0 || keys[i] >> 32 != keys[i - 1] >> 32)
            runs.starts.push_back(uint32_t(i));
        runs.places.push_back(uint32_t(keys[i]));
    }
    runs.starts.push_back(uint32_t(keys.size()));
    keys = {};
    // Each run is put in order on its own: the runs are shared out between threads.
    const std::size_t runCount = runs.starts.size() - 1;
    in_parts::run(runCount, in_parts::partsFor(runCount, kItemsPerPassThread / 2, kPassThreads),
            [&](std::size_t firstRun, std::size_t lastRun, std::size_t) {
                std::vector<RunMember> members;
                for (std::size_t r = firstRun; r < lastRun; ++r) {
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

template <typename MemberAt>
std::size_t QVSVSmartBasketSearch::keptMember(std::size_t count, MemberAt memberAt) const
{
    for (std::size_t i = 0; i < count; ++i)
        if (isPresent(*memberAt(i)))
            return i;
    return 0;
}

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

void QVSVSmartBasketSearch::chooseFromRun(const QVSVFoundItemList& items, const uint32_t* places, std::size_t count,
                                          QVSVFoundItemList& selection)
{
    const auto memberAt = [&](std::size_t i) -> const QVSVFoundItemPtr& { return items[places[i]]; };
    if (criteria_->isEachAnItem())
        selection.push_back(memberAt(keptMember(count, memberAt)));
    else
        allButOneOf(count, memberAt, selection);
}

QVSVSmartBasketSearch::Group QVSVSmartBasketSearch::itemsFromGroup(const Group& run, bool isFromBitRate)
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    Group kept;
    const Group* groupOf = &run;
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
    presence.reserve(runCount + runCount / 8);
    const std::size_t parts = in_parts::partsFor(runCount, kRunsPerPresenceThread, kPresenceThreads);
    if (parts == 1) {
        askRuns(0, runCount, [this](const QVSVFoundItem* item, bool present) { presence.learn(item, present); });
        return;
    }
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

bool QVSVSmartBasketSearch::groupHasPresentMemberOutside(int32_t group, const Group& run)
{
    {
        // Asked from several threads at once when the runs are shared out; made by the first.
        std::lock_guard guard(membersByGroupLock);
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
    for (const QVSVFoundItem* member : members->second)
        if (!inRun.count(member) && isPresent(*member))
            return true;
    return false;
}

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
    std::stable_sort(values.begin(), values.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });

    Group chosen;
    if (values.empty() || values.front().first == values.back().first)
        return chosen;
    if (is.value_or(false)) {
        chosen.push_back(group[values.front().second]);
        if (multiple.value_or(false))
            for (std::size_t i = 1; i < values.size() && values[i].first == values.front().first; ++i)
                chosen.push_back(group[values[i].second]);
        return chosen;
    }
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
    if (!chosen.empty() && !(c.isDupeInSorvaneLabelIs() || c.isDupeInSorvaneLabelNot()))
        chosen = itemsWithLabels(chosen);
    return chosen;
}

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
    for (const QVSVFoundItemPtr& item : group)
        if (c.sorvaneLabels().contains(item->sorvaneLabel()) == c.isSorvaneLabelIs())
            chosen.push_back(item);
    return chosen;
}

// ---- start set ----

QVSVFoundItemList QVSVSmartBasketSearch::arrayNotInArray(const QVSVFoundItemList& array,
                                                         const QVSVFoundItemList& fromArray)
{
    std::unordered_set<const QVSVFoundItem*> excluded;
    for (const QVSVFoundItemPtr& item : array)
        excluded.insert(item.get());
    QVSVFoundItemList result;
    for (const QVSVFoundItemPtr& item : fromArray)
        if (!excluded.count(item.get()))
            result.push_back(item);
    return result;
}

QVSVFoundItemList QVSVSmartBasketSearch::appSuppIsInItems() const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    struct ListCriterion {
        bool on;
        bool isNot;
        const QVSVFoundItemList& items;
        QVSVFoundItemList (QVSVSmartBasketSearchDelegate::*library)() const;
    };
    const ListCriterion lists[] = {
        {c.isiTunesIsIn(), c.isiTunesIsInIsNot(), c.iTunesIsInItems(), &QVSVSmartBasketSearchDelegate::iTunesItems},
        {c.isiPhotoIsIn(), c.isiPhotoIsInIsNot(), c.iPhotoIsInItems(), &QVSVSmartBasketSearchDelegate::iPhotoItems},
        {c.isApertureIsIn(), c.isApertureIsInIsNot(), c.apertureIsInItems(),
         &QVSVSmartBasketSearchDelegate::apertureItems},
        {c.isMailIsIn(), c.isMailIsInIsNot(), c.mailIsInItems(), &QVSVSmartBasketSearchDelegate::mailItems},
    };
    QVSVFoundItemList items;
    for (const ListCriterion& list : lists) {
        // A criterion without a list takes nothing, "is not in" included.
        if (!list.on || list.items.empty())
            continue;
        if (!list.isNot) {
            items.insert(items.end(), list.items.begin(), list.items.end());
        } else if (delegate) {
            const QVSVFoundItemList others = arrayNotInArray(list.items, (delegate->*list.library)());
            items.insert(items.end(), others.begin(), others.end());
        }
    }
    return items;
}

QVSVFoundItemList QVSVSmartBasketSearch::appSuppLibItems(const QVSVFoundItemList& items) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    const std::pair<bool, bool> libraries[] = {{c.isiTunesLib(), c.isiTunesLibIsNot()},
                                               {c.isiPodLib(), c.isiPodLibIsNot()},
                                               {c.isiPhotoLib(), c.isiPhotoLibIsNot()},
                                               {c.isApertureLib(), c.isApertureLibIsNot()},
                                               {c.isMailLib(), c.isMailLibIsNot()}};
    QVSVFoundItemList gathered;
    bool first = true;
    for (int tag = kITunes; tag <= kMail; ++tag) {
        const auto [on, isNot] = libraries[tag];
        if (!on)
            continue;
        if (!isNot || (first && gathered.empty())) {
            const QVSVFoundItemList selection = appSuppLibItemsWithTag(items, tag, isNot);
            gathered.insert(gathered.end(), selection.begin(), selection.end());
        } else {
            gathered = appSuppLibItemsWithTag(gathered, tag, isNot);
        }
        first = false;
    }
    return gathered;
}

QVSVFoundItemList QVSVSmartBasketSearch::appSuppLibItemsWithTag(const QVSVFoundItemList& items, int tag,
                                                                bool isNot) const
{
    if (!delegate)
        return {};
    QVSVFoundItemList library;
    switch (tag) {
    case kITunes: library = delegate->iTunesItems(); break;
    case kIPod: library = delegate->iPodItems(); break;
    case kIPhoto: library = delegate->iPhotoItems(); break;
    case kAperture: library = delegate->apertureItems(); break;
    default: library = delegate->mailItems(); break;
    }
    if (library.empty() && !isNot)
        return {};

    // The same file as a library item: a member of the same duplicate group with an equal reference.
    std::unordered_map<int32_t, std::vector<pl::FSRef>> libraryRefs;
    for (const QVSVFoundItemPtr& item : library)
        if (std::optional<pl::FSRef> ref = item->presentRef())
            libraryRefs[item->groupCount()].push_back(std::move(*ref));
    std::unordered_set<const QVSVFoundItem*> same;
    for (const QVSVFoundItemPtr& item : items) {
        const auto refs = libraryRefs.find(item->groupCount());
        if (refs == libraryRefs.end() || !item->storedRef().valid)
            continue;
        if (std::find(refs->second.begin(), refs->second.end(), item->storedRef()) != refs->second.end())
            same.insert(item.get());
    }

    QVSVFoundItemList selection;
    for (const QVSVFoundItemPtr& item : items) {
        const bool isSame = same.count(item.get()) != 0;
        if (!isNot ? isSame : (!isSame && isOfLibraryKind(*item)))
            selection.push_back(item);
    }
    return selection;
}

bool QVSVSmartBasketSearch::isOfLibraryKind(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    const QString extension = item.extension();
    if (c.isiTunesLib() || c.isiPodLib()) {
        const uint32_t type = item.type();
        return files.isAACFile(type, extension) || files.isMP3File(type, extension)
            || files.isMediaSound(type, extension);
    }
    if (c.isiPhotoLib() || c.isApertureLib())
        return files.isImage(item.type(), extension);
    return extension == kMailMessageExtension || extension == kMailExtension;
}

// ---------------------------------------------------------------------------------------------------
// Per-item tests

bool QVSVSmartBasketSearch::stringContainsNumber(const QString* string) const
{
    return sbmatch::stringContainsNumber(string, criteria_ ? criteria_->separators() : QStringList());
}

int QVSVSmartBasketSearch::itemPermission(const pl::FSRef& ref, uint32_t* ownerID, uint16_t* mode)
{
    const QByteArray path = ref.nativePath.toByteArray();
    if (const int failure = pl::noteFileAccess(pl::FileAccess::Status, path))
        return pl::osStatusFromErrno(failure);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return pl::osStatusFromErrno(errno);
    *ownerID = uint32_t(status.st_uid);
    *mode = uint16_t(status.st_mode & 07777);
    return pl::kNoErr;
}

bool QVSVSmartBasketSearch::checkPermissions(uint32_t ownerID, uint16_t mode) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    PermissionTest test = PermissionTest::none;
    if (c.isPReadWrite())
        test = PermissionTest::readWrite;
    else if (c.isPRead())
        test = PermissionTest::read;
    else if (c.isPWrite())
        test = PermissionTest::write;
    else if (c.isPNoAccess())
        test = PermissionTest::noAccess;
    else if (c.isPOwnership())
        test = PermissionTest::ownership;
    else if (c.isPNotOwnership())
        test = PermissionTest::notOwnership;
    return permissionsPass(test, mode, ownerID, c.userID());
}

bool QVSVSmartBasketSearch::itemMatch(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;

    // 1. Location label (applied per group when the criteria hold a group rule).
    if (!c.isSearchGroup() && (c.isSorvaneLabelIs() || c.isSorvaneLabelNot())) {
        if (c.sorvaneLabels().contains(item.sorvaneLabel()) != c.isSorvaneLabelIs())
            return false;
    }
    // 2. Finder label.
    if (c.isLabelIs() || c.isLabelNot()) {
        if ((int(item.systemLabel()) == c.whichLabel()) != c.isLabelIs())
            return false;
    }
    // 3. Creator.
    if (c.isCreatorIs() || c.isCreatorNot()) {
        if ((item.creator() == c.creator()) != c.isCreatorIs())
            return false;
    }
    // 4. Type; with an extension criterion too, either of the two may pass.
    bool typeFailed = false;
    if (c.isTypeIs() || c.isTypeNot()) {
        const uint32_t type = item.type();
        const bool found = std::find(c.types().begin(), c.types().end(), type) != c.types().end();
        if (found != c.isTypeIs()) {
            if (!c.isExtensionNoSameUnique())
                return false;
            typeFailed = true;
        }
    }
    // 5, 6. Dates modified and created, as calendar days.
    const DayTest modified = dayTest(c.isModifiedIs(), c.isModifiedToday(), c.isModifiedYesterday(),
                                     c.isModifiedBefore(), c.isModifiedAfter(), c.isModifiedBetween(),
                                     c.isModifiedNotBetween(), c.isModifiedNot());
    if (modified != DayTest::none
        && !dayPasses(modified, sbdays::dayOfMacTime(item.dateModified()), c.modDay(), c.modBetweenDay()))
        return false;
    const DayTest created = dayTest(c.isCreatedIs(), c.isCreatedToday(), c.isCreatedYesterday(), c.isCreatedBefore(),
                                    c.isCreatedAfter(), c.isCreatedBetween(), c.isCreatedNotBetween(),
                                    c.isCreatedNot());
    if (created != DayTest::none
        && !dayPasses(created, sbdays::dayOfMacTime(item.dateCreated()), c.createdDay(), c.createdBetweenDay()))
        return false;
    // 7. Size.
    SizeTest size = SizeTest::none;
    if (c.isSizeIs())
        size = SizeTest::is;
    else if (c.isSizeLess())
        size = SizeTest::less;
    else if (c.isSizeGreater())
        size = SizeTest::greater;
    else if (c.isSizeBetween())
        size = SizeTest::between;
    else if (c.isSizeNotBetween())
        size = SizeTest::notBetween;
    if (size != SizeTest::none && !sizePasses(size, item.noFolderSize(), c.sizeValue(), c.sizeBetweenValue()))
        return false;
    // 8. Folder exclusion, and kinds other than folder.
    if (c.excludeFolder()) {
        if (item.isPlainFolder())
            return false;
        if ((c.isKindIs() || c.isKindNot())
            && (c.isKindAlias() || c.isKindApplication() || c.isKindFont() || c.isKindDocument() || c.isKindSound())) {
            const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
            const QString extension = item.extension();
            bool ofKind = false;
            if (c.isKindAlias()) {
                ofKind = item.isAlias();
            } else if (c.isKindApplication()) {
                ofKind = codeIn(item.type(), kApplicationCodes)
                    || file_content::isApplicationAtPath(pl::encodeNativePath(item.nativePath()));
            } else if (c.isKindFont()) {
                ofKind = files.isFont(item.type(), extension);
            } else if (c.isKindDocument()) {
                ofKind = !codeIn(item.type(), kNotDocumentCodes) && !item.isAlias()
                    && !file_content::isApplicationAtPath(pl::encodeNativePath(item.nativePath()));
            } else {
                ofKind = files.isMediaItem(item.type(), extension);
            }
            if (ofKind != c.isKindIs())
                return false;
        }
    }
    // 9. Kind folder.
    if (c.isKindFolder()) {
        if (c.isKindIs() && !item.isPlainFolder())
            return false;
        if (c.isKindNot() && item.isPlainFolder())
            return false;
    }
    // 10. Extension, compared exactly.
    if (c.isExtensionIs() || c.isExtensionNot()) {
        const QString extension = item.extension();
        if (extension.isEmpty())
            return false;
        const bool found = c.extensions().contains(extension);
        if (found != c.isExtensionIs() && !(c.isTypeNoSameUnique() && !typeFailed))
            return false;
    }
    // 11. Name, in the same decomposed form as the criterion's text.
    const int nameCode = textCode(c.isNameContains(), c.isNameStart(), c.isNameEnd(), c.isNameIs(), c.nameIsNot(),
                                  c.nameDoesntContains());
    if (nameCode != 0) {
        const QString name = QVFilesUtilities::sharedControl().normalizeString(item.name());
        if (!textPasses(nameCode, name, c.name()))
            return false;
    } else if (c.isNameEndWithNumber() || c.isNameDoesntEndWithNumber()) {
        const QString name = item.name();
        QString examined;
        const QString* part = nullptr;
        if (c.isBeforeExtension()) {
            examined = nameWithoutExtension(name);
            part = &examined;
        } else if (c.isAfterExtension()) {
            examined = item.extension();
            if (examined.isEmpty())
                examined = name;
            part = &examined;
        }
        if (stringContainsNumber(part) != c.isNameEndWithNumber())
            return false;
    }
    // 12. Permissions, of an item that is still there.
    if (c.isPermissions()) {
        if (const std::optional<pl::FSRef> ref = item.presentRef()) {
            uint32_t ownerID = 0;
            uint16_t mode = 0;
            if (itemPermission(*ref, &ownerID, &mode) != pl::kNoErr)
                return false;
            if (!checkPermissions(ownerID, mode))
                return false;
        }
    }
    // 13. Photo properties, last: they may read the image.
    if (c.isPhotoTag()) {
        if (!item.isImage())
            return false;
        return checkForExif(item);
    }
    return true;
}

bool QVSVSmartBasketSearch::itemMatchTag(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (!item.isSong())
        return false;
    if (c.isBitRate()
        && !numberPasses(numberTest(c.isBitRateIs(), c.isBitRateLess(), c.isBitRateGreater()), item.bitRate(),
                         c.bitRate()))
        return false;
    if (c.isDuration()
        && !durationPasses(numberTest(c.isDurationIs(), c.isDurationLess(), c.isDurationGreater()), item.duration(),
                           c.durationTime(), c.durationTolerance()))
        return false;
    if (c.isYear()) {
        const int32_t year = yearOfText(item.year());
        if (year == 0 || !numberPasses(numberTest(c.isYearIs(), c.isYearLess(), c.isYearGreater()), year, c.year()))
            return false;
    }
    const int songCode = textCode(c.isSongNameContains(), c.isSongNameStart(), c.isSongNameEnd(), c.isSongNameIs(),
                                  c.isSongNameIsNot(), c.isSongNameDoesntContain());
    if (songCode && !textPasses(songCode, item.songName(), c.songName()))
        return false;
    const int artistCode = textCode(c.isArtistContains(), c.isArtistStart(), c.isArtistEnd(), c.isArtistIs(),
                                    c.isArtistIsNot(), c.isArtistDoesntContain());
    if (artistCode && !textPasses(artistCode, item.artist(), c.artistName()))
        return false;
    const int albumCode = textCode(c.isAlbumContains(), c.isAlbumStart(), c.isAlbumEnd(), c.isAlbumIs(),
                                   c.isAlbumIsNot(), c.isAlbumDoesntContain());
    if (albumCode && !textPasses(albumCode, item.album(), c.albumName()))
        return false;
    const int genreCode = textCode(c.isGenreContains(), c.isGenreStart(), c.isGenreEnd(), c.isGenreIs(),
                                   c.isGenreIsNot(), c.isGenreDoesntContain());
    if (genreCode && !textPasses(genreCode, item.genre(), c.genreName()))
        return false;
    return true;
}

bool QVSVSmartBasketSearch::checkForExif(QVSVFoundItem& item) const
{
    const QVSVSmartBasketCriteria& c = *criteria_;
    if (c.isDateTaken()) {
        const uint32_t taken = item.dateTaken();
        if (taken == 0)
            return false;
        const DayTest test = dayTest(c.isDateTakenIs(), c.isDateTakenToday(), c.isDateTakenYesterday(),
                                     c.isDateTakenBefore(), c.isDateTakenAfter(), c.isDateTakenBetween(),
                                     c.isDateTakenNotBetween(), c.isDateTakenNot());
        if (!dayPasses(test, sbdays::dayOfMacTime(taken), c.takenDay(), c.takenBetweenDay()))
            return false;
    }
    if (c.isLatitudeLocation()) {
        const QString ref = item.latitudeRef();
        if (ref.isEmpty() || ref != c.latitudeRef())
            return false;
        const RangeTest test = rangeTest(c.isLatitudeIs(), c.isLatitudeLess(), c.isLatitudeGreater(),
                                         c.isLatitudeBetween(), c.isLatitudeNotBetween());
        if (!coordinatePasses(test, item.latitude(), c.latitude(), c.latitudeBetween(), c.locationTolerance()))
            return false;
    }
    if (c.isLongitudeLocation()) {
        const QString ref = item.longitudeRef();
        if (ref.isEmpty() || ref != c.longitudeRef())
            return false;
        const RangeTest test = rangeTest(c.isLongitudeIs(), c.isLongitudeLess(), c.isLongitudeGreater(),
                                         c.isLongitudeBetween(), c.isLongitudeNotBetween());
        if (!coordinatePasses(test, item.longitude(), c.longitude(), c.longitudeBetween(), c.locationTolerance()))
            return false;
    }
    const RangeTest pixels =
        rangeTest(c.isPixelsIs(), c.isPixelsLess(), c.isPixelsGreater(), c.isPixelsBetween(), c.isPixelsNotBetween());
    if (c.isPixelsWidthSize()) {
        const uint32_t width = item.width();
        if (width == 0 || !pixelsPass(pixels, width, uint32_t(c.pixelsWidth()), uint32_t(c.pixelsBetWidth())))
            return false;
    }
    if (c.isPixelsHeightSize()) {
        const uint32_t height = item.height();
        if (height == 0 || !pixelsPass(pixels, height, uint32_t(c.pixelsHeight()), uint32_t(c.pixelsBetHeight())))
            return false;
    }
    if (c.isOrientation()) {
        const QString orientation = item.orientation();
        if (!orientation.isEmpty()) {
            const bool equal = orientation.compare(c.orientation(), Qt::CaseInsensitive) == 0;
            if (c.isOrientationIs() ? !equal : (!c.isOrientationNot() || equal))
                return false;
        }
    }
    if (c.isCameraMake()) {
        const QString camera = item.camera();
        if (camera.isEmpty())
            return false;
        const int code = textCode(c.isCameraMakeContains(), c.isCameraMakeStart(), c.isCameraMakeEnd(),
                                  c.isCameraMakeIs(), c.isCameraMakeIsNot(), c.isCameraMakeDoesntContain());
        if (!textPasses(code, cameraMakeOf(camera), c.cameraMake()))
            return false;
    }
    if (c.isCameraModel()) {
        const std::optional<QString> model = cameraModelOf(item.camera());
        if (!model)
            return false;
        const int code = textCode(c.isCameraModelContains(), c.isCameraModelStart(), c.isCameraModelEnd(),
                                  c.isCameraModelIs(), c.isCameraModelIsNot(), c.isCameraModelDoesntContain());
        if (!textPasses(code, *model, c.cameraModel()))
            return false;
    }
    return true;
}
