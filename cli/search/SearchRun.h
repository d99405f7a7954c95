#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QVSVQuietSearchDelegate;

// A search run without a window: the request a search window hands its engine, waited for to its end.
namespace find_cli {

// What the search says of its result besides its items.
struct SearchFlags {
    QVariantList locations;  // as searched
    QStringList missing;     // locations that were not searched
    bool isSameSearch = false;
    bool isSizeCompared = true;
    int comparedContent = 3;
    bool excludeFolder = false;
    bool isSearchSong = false;
    bool isSearchExif = false;
    uint32_t picturesLeftOut = 0;  // by a look-alike search: they could not be fingerprinted
};

// The location dictionaries of folders given by their native paths (absolute or from the current folder).
QVariantList locationsOfFolders(const QStringList& folders);

enum class SearchEnd { Done, TimedOut };

// Searches locations with criteria on a fresh engine and waits for its end, at most timeoutSeconds (0: no
// bound), with the delegate given (on the heap, never torn down: see TimedOut). takeOver gets the "searchDidTerminate" information, on this thread, and takes its result list
// over. On TimedOut the engine is stopped and left to the end of the process (a worker may be stuck on a
// volume that does not answer): the caller ends without tearing it down.
SearchEnd runSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutSeconds,
                    QVSVQuietSearchDelegate* delegate, SearchFlags* flags,
                    const std::function<void(const QVariantMap& info)>& takeOver);

}  // namespace find_cli
