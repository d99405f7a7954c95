#include "baskets/QVSVBasketJobs.h"

#include "core/threads/InParts.h"
#include "platform/plist.h"
#include "platform/system.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketKeepOrder.h"
#include "smart_baskets/QVSVSmartBasketSearch.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <algorithm>
#include <iterator>

namespace basket_jobs {

namespace {
constexpr std::size_t kMarkingThreads = 4;
constexpr std::size_t kItemsPerMarkingThread = 16384;
const QString kAnItemOfEachGroupFile = QStringLiteral(":/baskets/An item of each duplicate group.xml");
const QString kAllButOneOfEachGroupFile = QStringLiteral(":/baskets/All but one item of each duplicate group.xml");
// A rule on membership of a library ("…Lib") can only be answered by a search of several locations that
// covered one of the libraries it names; in any other window the basket stays empty.
bool libraryRulesCannotBeMet(const QVSVFoundItemsController& controller, const QVariantMap& criteria)
{
    const std::pair<const sbcriteria::CriterionKeys*, bool> rules[] = {
        {&sbcriteria::kITunesLib, controller.isiTunes()},   {&sbcriteria::kIPodLib, controller.isiPod()},
        {&sbcriteria::kIPhotoLib, controller.isiPhoto()},   {&sbcriteria::kApertureLib, controller.isAperture()},
        {&sbcriteria::kMailLib, controller.isMail()}};
    bool anyRule = false;
    bool covered = false;
    for (const auto& [keys, searched] : rules) {
        if (!criteria.value(keys->flag).toBool())
            continue;
        anyRule = true;
        covered = covered || searched;
    }
    return anyRule && !(controller.searchedLocations().size() > 1 && covered);
}

}  // namespace

QVSVFoundItemList collectSmartItems(QVSVFoundItemsController& controller, QVSVBasketController& basket,
                                    const QVariantMap& criteria, const UserBaskets& userBaskets)
{
    QVSVFoundItemsSearchDelegate delegate(controller, userBaskets);
    QVSVSmartBasketSearch search({{kMaxSorvaneLabelKey, int(controller.currSorvaneLabel())},
                                  {kSongsTagAleadyTakenKey, false},
                                  {kIsSameSearchKey, controller.isSameSearch()},
                                  {kKeepOrderObjectKey, int(keep_order::orderInForce())}},
                                 &delegate);
    if (libraryRulesCannotBeMet(controller, criteria))
        return {};
    bool isSongTags = false;
    // Items taken out of the list (trashed, moved, gone) stay in it, flagged, until it is purged: a basket
    // never holds them, and their files are not asked for.
    const std::shared_ptr<const QVSVFoundItemList> all = controller.sharedAllItems();
    const auto isOut = [](const QVSVFoundItemPtr& item) { return !item || item->isRemoved(); };
    QVSVFoundItemList kept;
    const bool anyOut = std::any_of(all->begin(), all->end(), isOut);
    if (anyOut) {
        kept.reserve(all->size());
        std::remove_copy_if(all->begin(), all->end(), std::back_inserter(kept), isOut);
    }
    const QVSVFoundItemList& candidates = anyOut ? kept : *all;
    QVSVFoundItemList found = search.prepareToSearchIn(candidates, criteria, &isSongTags);
    {
        // Held while every item is marked, so that a reader of the baskets sees this one whole; each item's
        // own list is guarded by the item's lock, so a long list is marked in slices side by side.
        std::lock_guard guard(controller.notificationLock());
        in_parts::run(found.size(), in_parts::partsFor(found.size(), kItemsPerMarkingThread, kMarkingThreads),
                      [&](std::size_t first, std::size_t last, std::size_t) {
                          for (std::size_t i = first; i < last; ++i)
                              found[i]->addBasket(&basket);
                      });
    }
    return found;
}

QVariantList defaultBasketRecords()
{
    QVariantList records;
    for (const QString& file : {kAnItemOfEachGroupFile, kAllButOneOfEachGroupFile}) {
        QString error;
        const std::optional<QVariant> contents = pl::readPlistFile(file, &error);
        if (!contents || !contents->canConvert<QVariantMap>()) {
            pl::systemLog(QStringLiteral("Default basket %1 could not be read: %2").arg(file, error));
            continue;
        }
        records.append(contents->toMap());
    }
    std::stable_sort(records.begin(), records.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(basket_keys::basketId).toInt() < b.toMap().value(basket_keys::basketId).toInt();
    });
    return records;
}

QVariantMap recordWithBasketId(const QVariantList& records, int basketId)
{
    for (const QVariant& record : records) {
        const QVariantMap map = record.toMap();
        if (map.contains(basket_keys::basketId) && map.value(basket_keys::basketId).toInt() == basketId)
            return map;
    }
    return {};
}

}  // namespace basket_jobs
