#pragma once
#include "results/QVSVFoundItem.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <vector>

// A search run without a window: the request a search window hands its engine, and the found items as
// its result window takes them over (one found item per node, the group's shared member counter).
namespace find_cli {

struct FoundGroup {
    int number = 0;  // the engine's group number; 0 for an item outside any group
    std::vector<QVSVFoundItemPtr> items;  // by their paths' text
};

struct FoundResult {
    std::vector<FoundGroup> groups;  // by their first paths
    QVariantList locations;          // as searched
    QStringList missing;             // locations that were not searched
    bool isSameSearch = false;
    bool isSizeCompared = true;
    int comparedContent = 3;
    bool excludeFolder = false;
    bool isSearchSong = false;
    bool isSearchExif = false;
};

// The counts the engine reports while it searches; read from any thread.
struct SearchCounts {
    std::atomic<uint32_t> checked{0};
    std::atomic<uint32_t> found{0};
};

// The location dictionaries of folders given by their native paths (absolute or from the current folder).
QVariantList locationsOfFolders(const QStringList& folders);

enum class SearchEnd { Done, TimedOut };

// Searches locations with criteria on a fresh engine and waits for its end, at most timeoutSeconds (0:
// no bound). On TimedOut the engine is stopped and left to the end of the process (a worker may be stuck
// on a volume that does not answer): the caller ends without tearing it down.
SearchEnd runHeadlessSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutSeconds,
                            SearchCounts* counts, FoundResult* result);

}  // namespace find_cli
