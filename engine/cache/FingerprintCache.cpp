/*
 * Keeps picture fingerprints in an SQLite store between searches, each under a key made from its
 * file. A search looks an item up with find() and hands over what it had to compute with learn().
 * Both only queue in memory what is to be written: new fingerprints, and keys whose time of use
 * has grown old. save() then writes the two queues in short transactions and trims the store. The
 * first call that needs the store opens it, and one that cannot be used leaves the searches to go
 * on without it.
 */
#include "engine/cache/FingerprintCache.h"

#include "engine/cache/ContentStore.h"
#include "engine/cache/SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace content_cache {
namespace {

// Raised whenever a fingerprint is made otherwise: a store of another form is emptied, never misread.
constexpr int kStoreForm = 1;
constexpr int kBusyMilliseconds = 1500;
constexpr size_t kEntriesPerTransaction = 256;
constexpr int64_t kRefreshMilliseconds = int64_t(24) * 3600 * 1000;
// About what an entry takes in the store, key and row included: the bound on entries comes from it.
constexpr int64_t kBytesPerEntry = lookalike::protocol::kAnswerBytes + 96;
const QString kStoreFileName = QStringLiteral("picture-fingerprints.sqlite");

// The index on used serves the trim in save(), which orders the entries by it.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS fingerprints("
                       " key BLOB PRIMARY KEY, used INTEGER NOT NULL, seal INTEGER NOT NULL, value BLOB NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS fingerprints_used ON fingerprints(used);";

using Statement = SqliteStatement;

bool run(sqlite3* db, const char* text)
{
    return sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A new, empty database answers 0, which is not kStoreForm, so it takes the same path as a store
// of another form. -1 means that the file could not be read as a database.
int storeForm(sqlite3* db)
{
    Statement form(db, "PRAGMA user_version");
    if (!form || sqlite3_step(form.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(form.get(), 0);
}

// The store at path, set up for this form; null when it cannot be opened.
sqlite3* openAndSetUp(const QString& path)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK) {
        // Set before the first statement, so that the set-up too waits for another program's lock.
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        const int form = storeForm(db);
        // The form is written last: a set-up that stops halfway leaves the old number, and the
        // next opening starts it over.
        const bool ready = form >= 0 && run(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")
                           && (form == kStoreForm
                               || (run(db, "DROP TABLE IF EXISTS fingerprints;") && run(db, kSchema)
                                   && run(db, QByteArray("PRAGMA user_version=").append(QByteArray::number(kStoreForm)).constData())));
        if (ready)
            return db;
    }
    sqlite3_close(db);
    return nullptr;
}

// Only what the same bytes would give again is kept: not a picture that ran out of time, nor one that
// could not be decoded (a later reader may decode it).
bool isKept(const lookalike::PictureFingerprint& fingerprint)
{
    using lookalike::Outcome;
    // Asked both before an entry is queued and after one is read, so a stored outcome of another
    // kind is not answered either.
    return fingerprint.outcome == Outcome::fingerprinted || fingerprint.outcome == Outcome::tooLarge;
}

}  // namespace

std::unique_ptr<FingerprintCache> FingerprintCache::forSearch()
{
    const Settings settings = currentSettings();
    if (!settings.enabled)
        return nullptr;
    return std::make_unique<FingerprintCache>(settings);
}

FingerprintCache::FingerprintCache(const Settings& settings) : settings_(settings), keys_(settings) {}

FingerprintCache::~FingerprintCache()
{
    // SQLite does not close a connection that still has a prepared statement, and the members go
    // only after this body.
    select_.reset();
    sqlite3_close(db_);
}

QString FingerprintCache::storePathFor(const Settings& settings)
{
    // Only the folder of the sums' path counts: with sums at /a/b/sums.sqlite the store is
    // /a/b/picture-fingerprints.sqlite.
    const QString sums = settings.storePath.isEmpty() ? defaultStorePath() : settings.storePath;
    return QFileInfo(sums).absoluteDir().filePath(kStoreFileName);
}

// tried_ stays true, so openStore() answers false from here on and the store is not opened again
// by this object.
void FingerprintCache::giveUp()
{
    select_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
    learned_.clear();
    used_.clear();
}

bool FingerprintCache::openStore()
{
    if (tried_)
        return db_ != nullptr;
    // Set before the attempt, so a failure is remembered as well and not repeated for every
    // picture.
    tried_ = true;
    const QString path = storePathFor(settings_);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    db_ = openAndSetUp(path);
    if (!db_) {
        // Not a store, or a damaged one: it held nothing but fingerprints, so it is made anew.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        db_ = openAndSetUp(path);
    }
    return db_ != nullptr;
}

bool FingerprintCache::find(const SearchItemInfo& item, lookalike::PictureFingerprint* fingerprint)
{
    const QByteArray key = keys_.keyFor(item);
    if (key.isEmpty() || !openStore())
        return false;
    if (!select_)
        select_ = std::make_unique<SqliteStatement>(db_, "SELECT value, seal, used FROM fingerprints WHERE key = ?");
    sqlite3_stmt* select = select_->get();
    if (!select)
        return false;
    sqlite3_reset(select);
    // The statement outlives this call but key does not, so SQLite must take its own copy.
    sqlite3_bind_blob(select, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select) != SQLITE_ROW)
        return false;
    // Copied before the reset below, which ends the life of the column's memory.
    const QByteArray value(static_cast<const char*>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
    const int64_t seal = sqlite3_column_int64(select, 1);
    const int64_t used = sqlite3_column_int64(select, 2);
    sqlite3_reset(select);
    // The length is checked first because readAnswer() gets a bare pointer and no size. The seal
    // covers the key too, so a value under another entry's key does not match.
    if (value.size() != lookalike::protocol::kAnswerBytes || seal != ContentStore::sealOf(key, value))
        return false;
    const lookalike::PictureFingerprint known = lookalike::protocol::readAnswer(value.constData());
    if (!isKept(known))
        return false;
    *fingerprint = known;
    // Spares a write for each hit: an entry used 23 hours ago is left alone, one used 25 hours ago
    // is queued to be marked.
    if (QDateTime::currentMSecsSinceEpoch() - used >= kRefreshMilliseconds)
        used_.push_back(key);
    return true;
}

void FingerprintCache::learn(const SearchItemInfo& item, const lookalike::PictureFingerprint& fingerprint)
{
    if (!isKept(fingerprint))
        return;
    QByteArray key = keys_.keyFor(item);
    if (!key.isEmpty())
        learned_.emplace_back(std::move(key), lookalike::protocol::answer(fingerprint));
}

void FingerprintCache::save()
{
    if ((learned_.empty() && used_.empty()) || !openStore())
        return;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    Statement insert(db_, "INSERT OR REPLACE INTO fingerprints(key, used, seal, value) VALUES(?, ?, ?, ?)");
    Statement touch(db_, "UPDATE fingerprints SET used = ? WHERE key = ?");
    if (!insert || !touch)
        return giveUp();
    // 600 entries go in batches of 256, 256 and 88; none at all counts as success. After a failure
    // the batches already committed stay.
    const auto inTransactions = [&](size_t count, const auto& step) {
        for (size_t first = 0; first < count; first += kEntriesPerTransaction) {
            // Takes the write lock at once, so the wait for another program falls here and not in
            // the middle of a batch.
            if (!run(db_, "BEGIN IMMEDIATE"))
                return false;
            for (size_t i = first; i < std::min(count, first + kEntriesPerTransaction); ++i)
                step(i);
            if (!run(db_, "COMMIT")) {
                run(db_, "ROLLBACK");
                return false;
            }
        }
        return true;
    };
    const bool written = inTransactions(learned_.size(), [&](size_t i) {
        const auto& [key, value] = learned_[i];
        // No copy is needed: learned_ does not change until the loops are done.
        sqlite3_bind_blob(insert.get(), 1, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert.get(), 2, now);
        sqlite3_bind_int64(insert.get(), 3, ContentStore::sealOf(key, value));
        sqlite3_bind_blob(insert.get(), 4, value.constData(), int(value.size()), SQLITE_STATIC);
        sqlite3_step(insert.get());
        // A statement must be reset before new values can be bound to it.
        sqlite3_reset(insert.get());
    }) && inTransactions(used_.size(), [&](size_t i) {
        sqlite3_bind_int64(touch.get(), 1, now);
        sqlite3_bind_blob(touch.get(), 2, used_[i].constData(), int(used_[i].size()), SQLITE_STATIC);
        sqlite3_step(touch.get());
        sqlite3_reset(touch.get());
    });
    learned_.clear();
    used_.clear();
    if (!written)
        return giveUp();
    // The entries used least lately go first once the store holds more than its share of the bound.
    Statement trim(db_, "DELETE FROM fingerprints WHERE key IN"
                        " (SELECT key FROM fingerprints ORDER BY used DESC LIMIT -1 OFFSET ?)");
    if (trim) {
        // The bound is a number of entries, not measured bytes: with room for 1000 and 1003 held,
        // the three used longest ago go. At least one is kept, however small the limit.
        sqlite3_bind_int64(trim.get(), 1, std::max<int64_t>(1, settings_.byteLimit / kBytesPerEntry));
        sqlite3_step(trim.get());
    }
}

bool FingerprintCache::clear(const QString& path, QString* error)
{
    error->clear();
    // Asked first, since opening would create the store only to empty it.
    if (!QFileInfo::exists(path))
        return true;
    sqlite3* db = openAndSetUp(path);
    const bool cleared = db && run(db, "DELETE FROM fingerprints");
    // The message belongs to the connection, so it is copied before the close.
    if (!cleared)
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("it cannot be opened");
    sqlite3_close(db);
    return cleared;
}

}  // namespace content_cache
