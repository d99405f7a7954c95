/*
 * Carries one item from its producer to the queue, or drops it on the way. The folder and file
 * entries turn away what the criteria rule out by kind, then hand the record to a common test:
 * attribute filter, comparison name, library exclusion, queue. Once that test has begun, a
 * rejected record goes to the host to have its objects freed, while a passing one is moved into
 * the queue and must not be touched afterwards. Producers share the progress counters, so they are
 * changed here only under the host's progress lock.
 */
#include "engine/tests/QVSVItemProcessing.h"

#include "engine/tests/QVSVAttributeFilter.h"
#include "engine/tests/QVSVComparisonName.h"
#include "platform/launchservices.h"

#include <algorithm>
#include <array>

namespace {

using pl::fourCharCode;

// The top bit of the 16-bit Finder flags: 0x8400 & 0x8000 is nonzero, so such a file counts as an
// alias whatever its other flags say.
constexpr uint16_t kAliasBit = 0x8000;

// Types of system and application files.
constexpr std::array<pl::OSType, 48> kSystemTypes{
    fourCharCode("????"), fourCharCode("APPC"), fourCharCode("APPL"), fourCharCode("BNDL"), fourCharCode("BTFL"),
    fourCharCode("FFIL"), fourCharCode("INIT"), fourCharCode("KEXT"), fourCharCode("LWFN"), fourCharCode("MEXE"),
    fourCharCode("PRER"), fourCharCode("STOR"), fourCharCode("ZSYS"), fourCharCode("cdev"), fourCharCode("clpp"),
    fourCharCode("clpt"), fourCharCode("clss"), fourCharCode("dam+"), fourCharCode("dspi"), fourCharCode("dtpl"),
    fourCharCode("ecpg"), fourCharCode("expt"), fourCharCode("fbnd"), fourCharCode("ffil"), fourCharCode("fs  "),
    fourCharCode("help"), fourCharCode("ilht"), fourCharCode("ilma"), fourCharCode("kndr"), fourCharCode("lam+"),
    fourCharCode("lcfl"), fourCharCode("ndrv"), fourCharCode("otnc"), fourCharCode("otsl"), fourCharCode("otst"),
    fourCharCode("plug"), fourCharCode("poco"), fourCharCode("pref"), fourCharCode("scri"), fourCharCode("sdev"),
    fourCharCode("sfil"), fourCharCode("shlb"), fourCharCode("sicf"), fourCharCode("tbnd"), fourCharCode("tfil"),
    fourCharCode("thme"), fourCharCode("ttvf"), fourCharCode("utbl")};

}  // namespace

QVSVItemProcessing::QVSVItemProcessing(ItemTestHost& host) : host(host) {}

void QVSVItemProcessing::processFolderItem(SearchItemInfo item)
{
    if (host.searchCriteria().excludeFolder) {
        item.originalName = QString();
        return;
    }
    performTestOneForItem(std::move(item));
}

void QVSVItemProcessing::processFileItem(SearchItemInfo item)
{
    const auto& criteria = host.searchCriteria();
    if (criteria.isFolderEmpty || criteria.isFolderNotEmpty) {
        item.originalName = QString();
        return;
    }
    performTestOneForItem(std::move(item));
}

uint32_t QVSVItemProcessing::raise(uint32_t* counter)
{
    // The new value is copied out while the lock is held, so the caller reports the number its own
    // increment produced.
    std::lock_guard<std::recursive_mutex> lock(*host.counters().progressLock);
    return ++*counter;
}

void QVSVItemProcessing::performTestOneForItem(SearchItemInfo item)
{
    const auto& criteria = host.searchCriteria();
    const bool sameOrUnique = host.sameSearch() || host.uniqueSearch();
    const ItemTestCounters counters = host.counters();

    // A plain search counts the item before testing it. A same or unique search waits until the
    // filter has rejected the item or it is about to be queued, so items dropped in between for
    // their name or library are not counted.
    if (!sameOrUnique)
        host.countItemToCheck();

    if (!QVSVAttributeFilter(host).checkForNoSameUniqueCriteria(&item)) {
        if (sameOrUnique)
            host.countItemToCheck();
        host.setItemsCheckedProgress(raise(counters.checkedFilesCount));
        if (host.uniqueSearch()) {
            uint32_t found;
            {
                // Both steps share one lock so that the found count matches the two totals it
                // comes from: 10 checked and 3 not dupes, raised to 4, give 6 found.
                std::lock_guard<std::recursive_mutex> lock(*counters.progressLock);
                ++*counters.notDupesCount;
                *counters.itemsFoundCount = *counters.checkedFilesCount - *counters.notDupesCount;
                found = *counters.itemsFoundCount;
            }
            // Reported from the local copy after the lock is released, so the host call does not
            // hold up other threads.
            host.setItemsFoundProgress(found);
        }
        host.releaseUnusedMemoryItem(&item);
        return;
    }

    // Does no work twice when the record already has its comparison name. A failure here leaves
    // the checked counter as it was.
    if (!nameForSearch(item.originalName, &item)) {
        host.releaseUnusedMemoryItem(&item);
        return;
    }

    const bool durationAlreadyRead = criteria.isDuration() && host.isTimeAlreadyGot();
    const bool excludesLibraries = criteria.excludeiTunesItems || !criteria.excludeiPodItemsDict.isEmpty()
        || !criteria.excludeiPhotoItemsDict.isEmpty() || !criteria.excludeApertureItemsDict.isEmpty()
        || !criteria.excludeMailsItemsDict.isEmpty();
    // Skipped once the durations have been read, since a parked song coming back has already been
    // through this check.
    if (!durationAlreadyRead && excludesLibraries) {
        // Without a tree nothing is excluded, and only the result -2 drops the item.
        if (FSRefTree* libraryFiles = host.libraryOwnedFiles();
            libraryFiles && host.appItemAlreadyExists(libraryFiles, item) == -2) {
            host.releaseUnusedMemoryItem(&item);
            return;
        }
    }

    if (sameOrUnique)
        host.countItemToCheck();
    host.pushItemToQueue(std::move(item));
}

bool QVSVItemProcessing::nameForSearch(const QString& name, SearchItemInfo* itemInfo) const
{
    return QVSVComparisonName(host.searchCriteria(), host.fileUtility()).nameForSearch(name, itemInfo);
}

QString QVSVItemProcessing::stringExpression(const QString& name) const
{
    return QVSVComparisonName(host.searchCriteria(), host.fileUtility()).stringExpression(name);
}

QString QVSVItemProcessing::originalName(const QByteArray& catalogName)
{
    return QVSVComparisonName::originalName(catalogName);
}

bool QVSVItemProcessing::isntRight(const SearchItemInfo* item)
{
    const pl::OSType type = item->fInfo().fileType;
    // One match is enough: a listed type, the creator code, the alias bit or the application flag.
    return std::find(kSystemTypes.begin(), kSystemTypes.end(), type) != kSystemTypes.end()
        || item->fInfo().fileCreator == fourCharCode("MACS") || (item->fInfo().finderFlags & kAliasBit) != 0
        || item->isApplication;
}
