#pragma once
#include "engine/cache/ContentStore.h"

#include <QByteArray>
#include <QString>

#include <absl/container/flat_hash_map.h>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <thread>

struct SearchItemInfo;

namespace content_cache {

// Where and whether the programs of this process keep what their searches learned of files' contents.
struct Settings {
    bool enabled = false;
    QString storePath;                             // empty: defaultStorePath()
    // The most bytes the store's entries take: the sums of some 60 GB of files compared, all of which a
    // search holds in memory while it runs.
    int64_t byteLimit = int64_t(64) * 1024 * 1024;
};
// The window, sorvane-find and the benchmark's driver turn it on at their start; off, searches keep nothing.
void configure(const Settings& settings);
Settings currentSettings();
// The store in the user's cache folder ($XDG_CACHE_HOME/sorvane).
QString defaultStorePath();
// Where a store that cannot be used is told of, once in the process (the system log when none is set).
void setTroubleReporter(std::function<void(const QString& message)> reporter);
// Empties the store of the current settings, and the pictures' fingerprints beside it; false with *error
// when it cannot be done now.
bool clearStore(QString* error);

// What one content search knows of files from the searches before it, and what it learns for those
// after it. Used on the search thread only; the store is opened and read on a thread of its own from
// the cache's making, while the search walks, and written by save(), after the search's last read.
//
// On a volume whose inode numbers last and whose change times move with every write, a file is known by
// the volume's identity, its inode, size, modification time and change time: any write since, one that
// puts the modification time back included, makes it another file. Elsewhere it is known by its place
// on the volume, size and dates, which a copy program can put back: the sums are then a hint, and a job
// reads such a file against its copies before it acts (as it does on those volumes anyway). An entry of
// a volume that is not there is never asked for.
class ContentCache {
public:
    // The cache of a search, or null when the settings turn it off.
    static std::unique_ptr<ContentCache> forSearch();
    explicit ContentCache(const Settings& settings);
    ~ContentCache();
    ContentCache(const ContentCache&) = delete;
    ContentCache& operator=(const ContentCache&) = delete;

    // Whether sums of the item are known, so that nothing need read it ahead.
    bool knows(const SearchItemInfo& item);
    // Makes *crcs (null on entry) the item's known sums; false when none are known.
    bool fill(const SearchItemInfo& item, uint32_t** crcs);
    // Remembers what a comparison knows of the item now (its checksum cache).
    void learn(const SearchItemInfo& item, const uint32_t* crcs);
    // Writes what was learned to the store.
    void save();
    // What the item is known by in the store; empty when it is not kept.
    QByteArray keyFor(const SearchItemInfo& item);

private:
    struct Volume {
        QByteArray identity;  // empty: the item's place on no known volume
        QByteArray mountPoint;
        bool byInode = false;
    };
    const Volume& volumeOf(const SearchItemInfo& item);
    QByteArray keyOf(const SearchItemInfo& item);
    const KnownSums* lookUp(const SearchItemInfo& item);
    // Opens and reads the store; on the loading thread, or on the search thread when none could start.
    void load();
    // Waits for the loading to end; false when the store cannot be used.
    bool openStore();
    void giveUp(const QString& what, const QString& why);

    Settings settings_;
    std::unique_ptr<ContentStore> store_;
    std::thread loader_;
    bool loaded_ = false;
    QString loadTrouble_;  // what kept the store from being loaded, and why
    QString loadError_;
    bool tried_ = false;
    bool usable_ = true;
    KnownSumsByKey known_;
    KnownSumsByKey learned_;
    absl::flat_hash_map<dev_t, Volume> volumes_;
};

}  // namespace content_cache
