#pragma once
#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;

namespace content_cache {

// What a search learned of a file's data: its length, whether its resource fork was empty, and the
// running sums of its leading blocks as far as they were read.
struct KnownSums {
    uint64_t length = 0;
    bool resourceEmpty = false;
    std::vector<uint32_t> sums;
    int64_t used = 0;  // when a search last used or learned them (ms since 1970), as the store holds it
};

struct KeyHash {
    size_t operator()(const QByteArray& key) const noexcept { return qHash(key); }
};
using KnownSumsByKey = absl::flat_hash_map<QByteArray, KnownSums, KeyHash>;

// The SQLite file that keeps the sums between searches. Several programs may use it at once: it is in
// write-ahead mode, waits a little for another's lock, and writes in short transactions. Every entry is
// sealed with a checksum of its key and value; one that does not match it, or whose value does not hold
// together, is never answered. A file that is not a store of ours is replaced: it only ever held sums.
// One object per thread.
class ContentStore {
public:
    // The store at path, made with its folder when missing; null with *error when it cannot be opened.
    // byteLimit: the most bytes its entries may take; the entries used least lately go first.
    static std::unique_ptr<ContentStore> open(const QString& path, int64_t byteLimit, QString* error);
    ~ContentStore();
    ContentStore(const ContentStore&) = delete;
    ContentStore& operator=(const ContentStore&) = delete;

    // Every sound entry; false with *error when the store cannot be read.
    bool loadAll(KnownSumsByKey* entries, QString* error);
    // Writes the entries (replacing those of the same keys) as used now, then trims the store to its bound
    // (which may have been lowered since the store was filled).
    bool save(const std::vector<std::pair<QByteArray, KnownSums>>& entries, QString* error);
    // Removes every entry of the store at path, if there is one; false with *error when it cannot.
    static bool clear(const QString& path, QString* error);

    // How an entry's value is kept, and read back (false for a value that does not hold together).
    static QByteArray encoded(const KnownSums& sums);
    static bool decoded(const QByteArray& value, KnownSums* sums);
    static int64_t sealOf(const QByteArray& key, const QByteArray& value);

private:
    ContentStore(sqlite3* db, const QString& path, int64_t byteLimit) : db_(db), path_(path), byteLimit_(byteLimit) {}
    void askForWholeFiles() const;
    bool trim(QString* error);
    sqlite3* db_;
    QString path_;
    int64_t byteLimit_;
};

}  // namespace content_cache
