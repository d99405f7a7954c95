/*
 * Runs one smart basket search over a list of found items. prepareToSearchIn parses the criteria,
 * chooses the start set (the caller's items, stored lists or library items), notes which baskets
 * the items are in and hands over to doSearch. That applies its stages in a fixed order: left-out
 * baskets, item tests, location, group rule, song tags, each working on what the one before left.
 * The stages share the criteria, the start set and the basket notes through members that are valid
 * only inside prepareToSearchIn, so one object can run only one search at a time.
 */
#include "smart_baskets/QVSVSmartBasketSearch.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "platform/variants.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketMatching.h"
#include "smart_baskets/SmartBasketPaths.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

using namespace sbmatch;

namespace {

const QString kMailExtension = QStringLiteral("eml");
const QString kMailMessageExtension = QStringLiteral("emlx");

// Library tags, in the order the library rule walks them.
enum LibraryTag { kITunes, kIPod, kIPhoto, kAperture, kMail };

// A path in the one form both sides of a location test can take: "/Volumes/<startup volume>/x" and
// "/x" name the same folder, so both become the native path.
QString comparablePath(const QString& path)
{
    // Only a text that begins with the volumes folder is converted. An empty path stays empty,
    // which the location test relies on to reject it.
    return path.startsWith(QLatin1String(pl::kVolumesFolder)) ? pl::nativePathFromVolumesPath(path) : path;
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

// The controller's method takes no list, so the argument is left unnamed and has no influence on
// which songs are read.
void QVSVFoundItemsSearchDelegate::songHeadersInfoWithArray(const QVSVFoundItemList&)
{
    controller.songHeadersInfoWithArray();
}

std::vector<QVSVItemBasket*> QVSVFoundItemsSearchDelegate::allNotEmptyUsersBaskets() const
{
    // Without a callback the answer is an empty list, and the search then leaves no basket out.
    return userBaskets ? userBaskets() : std::vector<QVSVItemBasket*>();
}

// The mutex is recursive, so code called while prepareToSearchIn holds it may lock it again on the
// same thread without blocking itself.
std::recursive_mutex& QVSVFoundItemsSearchDelegate::basketsLock() const { return controller.notificationLock(); }

// ---------------------------------------------------------------------------------------------------
// Evaluation

QVSVSmartBasketSearch::QVSVSmartBasketSearch(const QVariantMap& object, QVSVSmartBasketSearchDelegate* delegate)
    : delegate(delegate),
      maxSorvaneLabel(criteria_values::intOf(object, kMaxSorvaneLabelKey)),
      songsTagAleadyTaken(criteria_values::boolOf(object, kSongsTagAleadyTakenKey)),
      isSameSearch(criteria_values::boolOf(object, kIsSameSearchKey)),
      keepOrder(object.contains(kKeepOrderObjectKey) && object.value(kKeepOrderObjectKey).toInt() == 0
                    ? keep_order::Order::BestCopyFirst
                    : keep_order::Order::PathOrder)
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
    // Group rules of this kind give an empty result unless the object was made for the same
    // search. Nothing but the criteria has been set up yet, so they are all there is to drop, and
    // *isSongTags keeps the caller's value.
    if ((c.isSearchGroup() || c.isEachBitRate()) && !isSameSearch) {
        criteria_.reset();
        return result;
    }
    foundItems = &items;
    // The caller's list is read where it is; a copy is made only for a library rule or a left-out basket.
    startSet = &allItems;
    // The order matters: lists first, then libraries. If the lists give 10 items and the library
    // rule keeps 4 of them, the start set is those 4. With a library rule alone it selects from
    // the caller's items, and with neither the caller's list is used directly.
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
            // Only the first entry is examined for this, and a number of any value counts; the
            // rest of the list is then ignored.
            if (pl::isNumber(first)
                || (first.typeId() == QMetaType::QString && first.toString() == sbcriteria::kAllBasketsStoredValue)) {
                leftOutBaskets = delegate->allNotEmptyUsersBaskets();
            } else {
                // Entries that are not basket pointers are passed over without an error.
                for (const QVariant& basket : chosen)
                    if (basket.typeId() == QMetaType::fromType<QVSVItemBasket*>().id())
                        leftOutBaskets.push_back(basket.value<QVSVItemBasket*>());
            }
            // Membership is copied while the lock is held, so that doSearch can run after the lock
            // is released. Items in no basket get no entry; isInLeftOutBasket reads a missing
            // entry as "in none".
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
    // From here on c refers to a destroyed object and must not be used. The rest is cleared as
    // well because it holds pointers to this search's items and baskets; the result is a list of
    // its own and is not affected.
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
    // Tells "no stage has answered yet" from "a stage answered with nothing". If 5 items go in and
    // the location stage keeps none, the result is empty but applied is true, so the next stage
    // gets none and not the 5 again.
    bool applied = false;
    // Must outlive the lambda's calls, since input() returns a reference to it.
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

    // Items are removed from allItems, so a start set that is still the caller's own list is
    // copied first and the caller's list stays whole.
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
        // Without this reset input() would go on handing out the full start set and the location
        // answer would be lost.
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
        // In this branch the condition holds in any case, since isMediaHeader() includes
        // isEachBitRate(). The headers must be requested before the groups are compared.
        if (c.isMediaHeader())
            requestSongHeaders(in);
        if (!in.empty()) {
            result = prepareTSearchForEachGroup(in, true);
            startSetPassed = false;
            applied = true;
        }
    }
    if (c.isSongTags() && c.isTags()) {
        // A copy, unlike the reference in the stage above: input() may return result itself, which
        // is cleared before the loop reads the items.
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
    // The headers are requested at most once for the life of this object, over later searches too,
    // or not at all if the constructor was told they are taken. The flag is set after the call, so
    // a call that throws can be repeated.
    if (songsTagAleadyTaken || !delegate)
        return;
    delegate->songHeadersInfoWithArray(items);
    songsTagAleadyTaken = true;
}

bool QVSVSmartBasketSearch::isInLeftOutBasket(const QVSVFoundItem& item) const
{
    // Works on the notes made by prepareToSearchIn and compares basket pointers, so a change to
    // the baskets during the search has no effect on it.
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
    // The index leads back from the sorted key to the item. Sorting is stable, so items with equal
    // paths keep their order here and come out in reverse where the keys are walked backwards.
    std::stable_sort(keys.begin(), keys.end(), [](const PathKey& a, const PathKey& b) { return a.path < b.path; });

    // Compares whole components, because text alone is not enough: "/a/bc" contains "/a/b", but
    // its last component "bc" differs from "b", so it is outside. The components are worked out
    // once for a key and kept for the next folder.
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
        // Without subfolders only the folder itself and its direct children count. For a folder of
        // 3 components a path of 4 passes, while one of 5 needs isSearchSubFolder.
        return c.isSearchSubFolder() || k <= count + 1;
    };

    QVSVFoundItemList selection;
    if (!c.isMultipleLocations()) {
        const QString folder = comparablePath(c.location());
        const QStringList folderComponents = sbpaths::pathComponents(folder);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            const bool inside = insideFolder(*key, folder, folderComponents);
            // One comparison serves both forms: "is" keeps what is inside, "is not" what is
            // outside. With an empty folder nothing is inside, so "is" gives no item and "is not"
            // gives them all. The result runs in descending path order.
            if (inside == c.isLocationIs())
                selection.push_back(items[key->index]);
        }
        return selection;
    }
    if (c.isLocationIs()) {
        // An item met again moves to the end: its earlier place is left empty and skipped at the end, so
        // that every item is placed in constant time.
        constexpr std::size_t kNoPlace = std::numeric_limits<std::size_t>::max();
        // If the first folder gives items 2, 1 and the second 1, 3, order grows to 2, 1, then 2,
        // empty, 1, and ends as 2, empty, 1, 3; the selection is 2, 1, 3.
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
    // Walked forwards, so this form gives ascending path order, unlike the two above.
    for (const PathKey& key : keys)
        if (checkForMutipleNotPaths(key.path))
            selection.push_back(items[key.index]);
    return selection;
}

bool QVSVSmartBasketSearch::checkForMutipleNotPaths(const QString& path) const
{
    // Expects path already in comparable form and converts only the folders. One folder that holds
    // the path is enough to reject it.
    for (const QString& folder : criteria_->locationsArray())
        if (sbpaths::liesUnder(path, comparablePath(folder)))
            return false;
    return true;
}


// ---- start set ----

QVSVFoundItemList QVSVSmartBasketSearch::arrayNotInArray(const QVSVFoundItemList& array,
                                                         const QVSVFoundItemList& fromArray)
{
    // Compares by pointer: two item objects for the same file count as different. The result keeps
    // the order of fromArray.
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
        // A pointer to the method, not its result, so a library is fetched only when an "is not
        // in" criterion needs it.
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
        // "Is in" adds the list itself; "is not in" adds the rest of that library, so 5 library
        // items with 2 listed add 3. Lists are appended without a check for repeats.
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
    // Indexed by LibraryTag below, so the rows must stay in the order of that enum.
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
        // An "is" library adds its items from the input. An "is not" library selects from the
        // input only if it comes first; later it narrows what was gathered. With iTunes "is"
        // keeping 4 items and Mail "is not" after it, only those 4 are tested. If iTunes kept
        // none, the list stays empty, because first is already false.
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
    // An empty library ends an "is" rule, but an "is not" rule goes on: no item can be in it, so
    // those of the right kind are kept.
    if (library.empty() && !isNot)
        return {};

    // The same file as a library item: a member of the same duplicate group with an equal reference.
    std::unordered_map<int32_t, std::vector<pl::FSRef>> libraryRefs;
    for (const QVSVFoundItemPtr& item : library)
        if (std::optional<pl::FSRef> ref = item->presentRef())
            libraryRefs[item->groupCount()].push_back(std::move(*ref));
    std::unordered_set<const QVSVFoundItem*> same;
    for (const QVSVFoundItemPtr& item : items) {
        // Looking up the duplicate group first limits the reference comparison to that group. An
        // item without a valid stored reference is never taken as the same file.
        const auto refs = libraryRefs.find(item->groupCount());
        if (refs == libraryRefs.end() || !item->storedRef().valid)
            continue;
        if (std::find(refs->second.begin(), refs->second.end(), item->storedRef()) != refs->second.end())
            same.insert(item.get());
    }

    QVSVFoundItemList selection;
    for (const QVSVFoundItemPtr& item : items) {
        const bool isSame = same.count(item.get()) != 0;
        // "Is not" asks for more than absence from the library: the item must also be of a kind
        // such a library holds, or unrelated files would all be selected.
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
    // The kind follows from the flags of the whole criteria, not from the library being walked,
    // and the first match decides: sound, then images, then mail.
    if (c.isiTunesLib() || c.isiPodLib()) {
        const uint32_t type = item.type();
        return files.isAACFile(type, extension) || files.isMP3File(type, extension)
            || files.isMediaSound(type, extension);
    }
    if (c.isiPhotoLib() || c.isApertureLib())
        return files.isImage(item.type(), extension);
    return extension == kMailMessageExtension || extension == kMailExtension;
}
