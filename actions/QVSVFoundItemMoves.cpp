#include "actions/QVSVFoundItemMoves.h"

QVSVMoveItem moveItemFromFoundItem(const QVSVFoundItemPtr& item)
{
    QVSVMoveItem move;
    if (!item)
        return move;
    move.id = item->id();
    // The path and reference the search saw, read without touching the disk: the engine itself finds an
    // item gone or changed, reports it once and logs it under that path.
    const pl::FSRef& ref = item->storedRef();
    move.pathBytes = ref.nativePath.toByteArray();
    move.path = pl::decodeNativePath(move.pathBytes);
    if (ref.isValid())
        move.ref = ref;
    move.name = item->name();
    move.isDirectory = item->isDirectory();
    move.isPackage = item->isPackage();
    move.isLibraryItem = item->isApertureItem();
    move.userFlag = item->userFlag();
    move.claimSayingGone = [item] { return item->claimSayingGone(); };
    move.groupCount = item->groupCount();
    uint64_t total = 0;
    if (item->noFolderSizeIfKnown(&total)) {
        move.noFolderSize = total;
    } else {
        move.sizeKnown = false;
        move.measureSize = [item] { return quint64(item->noFolderSize()); };
    }
    // 0 is no date the walk gives (it would be 1 January 1904): the item was made without one.
    if (!item->isDirectory() && item->dateCreated() != 0)
        move.foundDateCreated = item->dateCreated();
    if (!item->isDirectory()) {
        move.foundSize = item->size();
        if (item->dateModified() != 0)
            move.foundDateModified = item->dateModified();
        if (item->changeTime() != 0)
            move.foundChangeTime = item->changeTime();
    }
    move.foundHeldDigest = item->heldDigest();
    if (item->itemsInGroup() > 0 || item->groupCount() > 0) {
        move.itemsInGroup = [item](int delta) {
            if (delta < 0)
                item->subtractUnitItemsInGroup();
            else if (delta > 0)
                item->addUnitItemsInGroup();
            return qint64(item->itemsInGroup());
        };
    }
    return move;
}

QVSVMoveItems moveItemsFromFoundItems(const QVSVFoundItemList& items)
{
    QVSVMoveItems moves;
    moves.reserve(qsizetype(items.size()));
    for (const QVSVFoundItemPtr& item : items)
        moves.append(moveItemFromFoundItem(item));
    return moves;
}
