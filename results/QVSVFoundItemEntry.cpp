#include "results/QVSVFoundItemEntry.h"

#include <algorithm>

saved_result::FoundItemEntry foundItemEntryOf(const QVSVFoundItem& item, QByteArray alias)
{
    saved_result::FoundItemEntry entry;
    entry.alias = std::move(alias);
    entry.groupCount = item.groupCount();
    entry.itemsInGroup = uint16_t(std::min<uint64_t>(item.itemsInGroup(), 0xFFFF));
    entry.sorvaneLabel = item.sorvaneLabel();
    entry.userFlag = item.userFlag();
    entry.isMailItem = item.isMailItem();
    entry.isApertureItem = item.isApertureItem();
    entry.isPhotoItem = item.isPhotoItem();
    entry.isiTunesItem = item.isiTunesTrackID();
    entry.isSyncSong = item.isSyncSong();
    if (!entry.isMailItem)
        entry.trackID = item.trackID();
    // What the search saw in a copied folder, not what it holds now: a change since is found at the reopening.
    entry.heldContent = item.heldDigest();
    return entry;
}
