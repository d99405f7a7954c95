/*
 * Supplies a host's default behaviour: the shared file utility, and a count raised under the lock
 * but reported after its release.
 */
#include "engine/tests/ItemTestHost.h"

#include "core/files/QVFilesUtilities.h"

QVFilesUtilities& ItemTestHost::fileUtility() const
{
    return QVFilesUtilities::sharedControl();
}

void ItemTestHost::countItemToCheck()
{
    const ItemTestCounters c = counters();
    uint32_t count;
    {
        std::lock_guard<std::recursive_mutex> lock(*c.progressLock);
        count = ++*c.itemsToCheck;
    }
    setItemsToCheckProgress(count);
}
