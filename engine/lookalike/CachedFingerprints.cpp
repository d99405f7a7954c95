/*
 * Fills one fingerprint per item in three passes: cache lookups, one pool run for the misses, then
 * a check of each usable result against its file. The cache learns only results that were decoded
 * here and passed that check.
 */
#include "engine/lookalike/CachedFingerprints.h"

#include "engine/records/SearchItemInfo.h"

namespace lookalike {

std::vector<PictureFingerprint> fingerprintItems(const std::vector<SearchItemInfo*>& items,
                                                 content_cache::FingerprintCache* cache, const PoolBounds& bounds,
                                                 const StopAsked& stopped, const StillAsWalked& stillAsWalked)
{
    std::vector<PictureFingerprint> fingerprints(items.size());
    std::vector<bool> known(items.size(), false);
    std::vector<size_t> unknown;
    std::vector<QByteArray> paths;
    for (size_t i = 0; i < items.size(); ++i) {
        if (cache && cache->find(*items[i], &fingerprints[i])) {
            known[i] = true;
            continue;
        }
        unknown.push_back(i);
        paths.push_back(items[i]->ref.nativePath.toByteArray());
    }
    std::vector<PictureFingerprint> decoded = fingerprintPictures(paths, bounds, stopped);
    // decoded follows the order of unknown: with misses at 1 and 3, decoded[1] goes to place 3.
    for (size_t k = 0; k < unknown.size(); ++k)
        fingerprints[unknown[k]] = std::move(decoded[k]);
    for (size_t i = 0; i < items.size(); ++i) {
        if (fingerprints[i].outcome == Outcome::unreadable || fingerprints[i].outcome == Outcome::tooSlow)
            continue;
        // Asked after decoding, so that a change made meanwhile is noticed too; results from the
        // cache are checked as well.
        if (!stillAsWalked(*items[i])) {
            fingerprints[i] = PictureFingerprint{};
            continue;
        }
        if (cache && !known[i])
            cache->learn(*items[i], fingerprints[i]);
    }
    if (cache)
        cache->save();
    return fingerprints;
}

}  // namespace lookalike
