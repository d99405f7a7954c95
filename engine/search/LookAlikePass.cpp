// The look-alike pass: the pictures the tree gathered (each group there shares the search's other keys)
// are fingerprinted together, on every core, and grouped again by how they look.
#include "engine/search/QVSVSearchController.h"

#include "engine/compare/DuplicateTree.h"
#include "engine/lookalike/CachedFingerprints.h"
#include "engine/lookalike/LookAlikeGrouping.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

extern std::atomic<int64_t> gLiveNodes;

namespace {
// Looked up by setMainInfoName, which shows an empty text when the key has no entry.
const QString kComparingPicturesKey = QStringLiteral("comparing_Pictures");
}

// Each node taken from lookAlikeItems ends in one of two ways: it goes to processFoundItem with a
// new group, or it is released. A new exit from this method has to keep to that, or nodes leak.
void QVSVSearchController::groupLookAlikes()
{
    lookAlikeGrouped = true;
    std::vector<TreeToCheck*> nodes;
    // The swap leaves the member empty, so the nodes are reachable through this local list alone.
    nodes.swap(lookAlikeItems);
    // The node leaves its group's counter first, because releaseSingleNode ends its life.
    const auto release = [this](TreeToCheck* node) {
        leaveGroupCount(*node);
        releaseSingleNode(node);
    };
    if (searchIsStopped()) {
        std::for_each(nodes.begin(), nodes.end(), release);
        return;
    }
    setMainInfoName(kComparingPicturesKey);
    std::vector<SearchItemInfo*> items;
    // Same order and length as nodes, so index i means the same picture in nodes, items and
    // fingerprints.
    items.reserve(nodes.size());
    for (TreeToCheck* node : nodes)
        items.push_back(&node->info);
    const std::unique_ptr<content_cache::FingerprintCache> cache = content_cache::FingerprintCache::forSearch();
    const std::vector<lookalike::PictureFingerprint> fingerprints = lookalike::fingerprintItems(
        items, cache.get(), {}, [this] { return searchIsStopped(); },
        [](SearchItemInfo& item) { return stillAsWalked(item); });
    // A stop may have cut the fingerprinting short, so no result of it is used and every node is
    // released.
    if (searchIsStopped()) {
        std::for_each(nodes.begin(), nodes.end(), release);
        return;
    }

    // The pictures the first keys put together, fingerprinted and unchanged since the walk.
    absl::flat_hash_map<uint32_t, std::vector<uint32_t>> byFirstGroup;
    std::vector<bool> kept(nodes.size(), false);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const lookalike::PictureFingerprint& f = fingerprints[i];
        // Counted before the filter below, so that pictures which drop out are still reported;
        // postResult passes the total on.
        lookAlikeLeftOut_.count(f.outcome);
        if (f.outcome != lookalike::Outcome::fingerprinted)
            continue;
        if (ExifInfo* exif = nodes[i]->info.exifInfo()) {
            exif->pixelWidth = f.pixelSize.width();
            exif->pixelHeight = f.pixelSize.height();
        }
        // groupId still holds the tree's group here; it is overwritten further down, once the new
        // groups are known.
        byFirstGroup[nodes[i]->groupId].push_back(i);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        // The tree's groups and finds no longer count: ids start again at 1 and the found count is
        // built up from the new groups.
        currGroupCount = 0;
        itemsFoundCount = 0;
    }
    std::vector<uint32_t> firstGroups;
    for (const auto& [group, members] : byFirstGroup)
        firstGroups.push_back(group);
    // A hash map has no fixed order; sorting the old ids gives the new groups their numbers in a
    // repeatable order.
    std::sort(firstGroups.begin(), firstGroups.end());
    for (const uint32_t firstGroup : firstGroups) {
        // The largest pictures lead their groups: the others are compared with them.
        std::vector<uint32_t> members = byFirstGroup[firstGroup];
        // Multiplied in 64 bits: 50000 by 50000 pixels is 2,500,000,000, more than a 32-bit int
        // holds.
        const auto pixels = [&](uint32_t i) { return qint64(fingerprints[i].pixelSize.width()) * fingerprints[i].pixelSize.height(); };
        // Stable, so pictures of equal size keep their order from nodes.
        std::stable_sort(members.begin(), members.end(), [&](uint32_t a, uint32_t b) { return pixels(a) > pixels(b); });
        // These three lists run parallel to members, so the places that groupLookAlikes returns
        // index members, not nodes: with members 7, 2, 5, place 1 is nodes[2].
        std::vector<lookalike::DihedralHashes> hashes;
        std::vector<lookalike::DihedralFineHashes> fine;
        std::vector<lookalike::Thumbnail> thumbnails;
        hashes.reserve(members.size());
        fine.reserve(members.size());
        thumbnails.reserve(members.size());
        for (uint32_t i : members) {
            hashes.push_back(fingerprints[i].hashes);
            fine.push_back(fingerprints[i].fine);
            thumbnails.push_back(fingerprints[i].thumbnail);
        }
        for (const std::vector<uint32_t>& group :
             lookalike::groupLookAlikes(hashes, criteria.lookAlikeTolerance, &fine, &thumbnails)) {
            // One counter is shared by all nodes of the group. If it can't be allocated the group
            // is skipped, and its nodes, not marked as kept, are released at the end.
            auto* counter = new (std::nothrow) GroupCounter{0};
            if (!counter)
                continue;
            uint32_t id;
            {
                std::lock_guard<std::recursive_mutex> lock(progressLock);
                id = ++currGroupCount;
                itemsFoundCount += uint32_t(group.size());
            }
            for (uint32_t place : group) {
                TreeToCheck* node = nodes[members[place]];
                // The old counter has to be left before groupCount is pointed at the new one, or
                // the old group would keep counting this node.
                leaveGroupCount(*node);
                node->groupId = id;
                node->grouped = 1;
                node->groupCount = counter;
                ++counter->members;
                kept[members[place]] = true;
                processFoundItem(node);
            }
        }
    }
    // Releases what had no usable fingerprint, no look-alike or no counter.
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (!kept[i])
            release(nodes[i]);
    // The counters were set back and rebuilt without telling the delegate, so the display is
    // brought up to date here.
    setProgressVariables();
}
