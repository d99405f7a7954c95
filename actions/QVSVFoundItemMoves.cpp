#include "actions/QVSVFoundItemMoves.h"

QVSVMoveItem moveItemFromFoundItem(const QVSVFoundItemPtr& item)
{
    QVSVMoveItem move;
    if (!item)
        return move;
    move.id = item->id();
    move.path = item->nativePath();
    if (const pl::FSRef* ref = item->ref())
        move.ref = *ref;
    move.name = item->name();
    move.isDirectory = item->isDirectory();
    move.isPackage = item->isPackage();
    move.isLibraryItem = item->isApertureItem();
    move.userFlag = item->userFlag();
    move.groupCount = item->groupCount();
    move.noFolderSize = item->noFolderSize();
    // 0 is no date the walk gives (it would be 1 January 1904): the item was made without one.
    if (!item->isDirectory() && item->dateCreated() != 0)
        move.foundDateCreated = item->dateCreated();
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
