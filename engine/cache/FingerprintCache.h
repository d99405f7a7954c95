#pragma once
#include "engine/cache/ContentCache.h"
#include "engine/lookalike/PictureFingerprint.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

struct sqlite3;

namespace content_cache {

class SqliteStatement;

// What the look-alike searches made of pictures, kept for the searches after them under the content
// cache's keys of the files (so that any write since makes the picture another one) in a store of its own
// beside the sums', with the same settings. A picture whose decoder ran out of time or failed is not kept:
// the next search tries again. Used on one thread; the store is read at the first question and written by
// save().
class FingerprintCache {
public:
    // The cache of a search, or null when the settings turn the content cache off.
    static std::unique_ptr<FingerprintCache> forSearch();
    explicit FingerprintCache(const Settings& settings);
    ~FingerprintCache();
    FingerprintCache(const FingerprintCache&) = delete;
    FingerprintCache& operator=(const FingerprintCache&) = delete;

    // The fingerprint a search made of the item as it is now, if one did.
    bool find(const SearchItemInfo& item, lookalike::PictureFingerprint* fingerprint);
    void learn(const SearchItemInfo& item, const lookalike::PictureFingerprint& fingerprint);
    void save();

    // The store beside the content sums' of the settings.
    static QString storePathFor(const Settings& settings);
    // Removes every fingerprint of the store at path; false with *error when it cannot.
    static bool clear(const QString& path, QString* error);

private:
    bool openStore();
    // Searches go on without the store: they decode every picture again.
    void giveUp();

    Settings settings_;
    ContentCache keys_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatement> select_;  // the look-up, prepared at the first
    bool tried_ = false;
    std::vector<std::pair<QByteArray, QByteArray>> learned_;  // key, value
    std::vector<QByteArray> used_;                            // keys found that were not marked used lately
};

}  // namespace content_cache
