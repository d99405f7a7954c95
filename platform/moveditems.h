#pragma once
#include "platform/fileref.h"

#include <functional>

// Finding an item again after it was renamed or moved on its volume: the entry with its (device, inode)
// near its old place. An inode freed is soon given to another file, so each candidate is also put to
// isTheItem (which compares what else is known of the item, such as its creation date). Where the
// volume's inode numbers do not last (sticks, cards, shares: pl::inodeNumbersLastAt) nothing is looked
// up by inode and both answer an invalid reference.
namespace pl {

using ItemCheck = std::function<bool(const FSRef& candidate)>;

// The item under another name in its old folder; an invalid reference when it is not there.
FSRef findRenamedInFolder(const FSRef& lost, const ItemCheck& isTheItem);
// The item in or under its old folder or up to three folders above it, at most about 20,000 entries
// looked at; folders looked through for one lost item are not walked again for the next ones for a few
// seconds. An invalid reference when it is not there. Safe from any thread.
FSRef findMovedOnVolume(const FSRef& lost, const ItemCheck& isTheItem);

}  // namespace pl
