#pragma once
#include "engine/cache/FingerprintCache.h"
#include "engine/lookalike/FingerprintPool.h"

#include <functional>
#include <vector>

struct SearchItemInfo;

namespace lookalike {

// Whether the file of an item is still as the walk saw it.
using StillAsWalked = std::function<bool(SearchItemInfo& item)>;

// The fingerprints of the items, in their order: those the cache (when there is one) knows of the files as
// they were walked from it, the others decoded by the pool. A picture whose file changed since the walk
// counts as unreadable, and only the others are learned by the cache, which keeps them.
std::vector<PictureFingerprint> fingerprintItems(const std::vector<SearchItemInfo*>& items,
                                                 content_cache::FingerprintCache* cache, const PoolBounds& bounds,
                                                 const StopAsked& stopped, const StillAsWalked& stillAsWalked);

}  // namespace lookalike
