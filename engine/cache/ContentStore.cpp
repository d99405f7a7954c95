#include "engine/cache/ContentStore.h"
#include "engine/cache/SqliteStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

namespace content_cache {
namespace {

// Raised when the form of the entries changes: a store of another form is emptied, never misread.
constexpr int kStoreForm = 1;
// How long a statement waits for another program's lock before the store is given up for this search.
constexpr int kBusyMilliseconds = 1500;
// Entries written per transaction, so that another program never waits long for the lock. Each
// transaction writes every page it changed to the log again, and the keys of one search fall all over
// the table: a search's entries go in as few transactions as that allows.
constexpr size_t kEntriesPerTransaction = 8192;

// The small columns first: the trimming reads them without the pages of the values.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS sums("
                       " key BLOB PRIMARY KEY, used INTEGER NOT NULL, bytes INTEGER NOT NULL,"
                       " seal INTEGER NOT NULL, value BLOB NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS sums_used ON sums(used);";

QString lastError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

using Statement = SqliteStatement;

bool run(sqlite3* db, const char* text, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, text, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message ? QString::fromUtf8(message) : lastError(db);
    sqlite3_free(message);
    return false;
}

int storeForm(sqlite3* db)
{
    Statement form(db, "PRAGMA user_version");
    if (!form || sqlite3_step(form.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(form.get(), 0);
}

// Opens the store and sets it up; the SQLite result code, with *error on failure.
int openAndSetUp(const QString& path, sqlite3** db, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(native.constData(), db, flags, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(*db, kBusyMilliseconds);
        sqlite3_extended_result_codes(*db, 0);
        // The log is copied into the store when it has grown (SQLite does it at a commit then), not at
        // every close: a close would wait for the disk to take both files, at the end of every search.
        sqlite3_db_config(*db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const int form = storeForm(*db);
        if (form < 0) {
            code = sqlite3_errcode(*db);
        } else if (!run(*db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=1048576;", error)) {
            code = sqlite3_errcode(*db);
        } else if (form != kStoreForm && form != 0 && !run(*db, "DROP TABLE IF EXISTS sums;", error)) {
            code = sqlite3_errcode(*db);
        } else if (form != kStoreForm
                   && (!run(*db, kSchema, error)
                       || !run(*db, QByteArray("PRAGMA user_version=").append(QByteArray::number(kStoreForm)).constData(), error))) {
            code = sqlite3_errcode(*db);
        }
    }
    if (code != SQLITE_OK) {
        if (error->isEmpty())
            *error = *db ? lastError(*db) : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_close(*db);
        *db = nullptr;
    }
    return code;
}

void putLittleEndian(char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = char(uint8_t(value >> (8 * i)));
}

uint64_t littleEndian(const char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(uint8_t(at[i])) << (8 * i);
    return value;
}

constexpr int kValueHead = 8 + 1 + 4;  // length, flags, count

}  // namespace

std::unique_ptr<ContentStore> ContentStore::open(const QString& path, int64_t byteLimit, QString* error)
{
    error->clear();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return nullptr;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    sqlite3* db = nullptr;
    int code = openAndSetUp(path, &db, error);
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        // Not a store, or a damaged one: it held nothing but sums, so it is made anew.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        error->clear();
        code = openAndSetUp(path, &db, error);
    }
    if (code != SQLITE_OK)
        return nullptr;
    return std::unique_ptr<ContentStore>(new ContentStore(db, path, byteLimit));
}

ContentStore::~ContentStore()
{
    sqlite3_close(db_);
}

QByteArray ContentStore::encoded(const KnownSums& sums)
{
    QByteArray value(kValueHead + qsizetype(sums.sums.size()) * 4, Qt::Uninitialized);
    char* at = value.data();
    putLittleEndian(at, sums.length, 8);
    putLittleEndian(at + 8, sums.resourceEmpty ? 1 : 0, 1);
    putLittleEndian(at + 9, sums.sums.size(), 4);
    at += kValueHead;
    for (uint32_t sum : sums.sums) {
        putLittleEndian(at, sum, 4);
        at += 4;
    }
    return value;
}

bool ContentStore::decoded(const QByteArray& value, KnownSums* sums)
{
    if (value.size() < kValueHead)
        return false;
    const char* at = value.constData();
    const uint64_t length = littleEndian(at, 8);
    const uint64_t flags = littleEndian(at + 8, 1);
    const uint64_t count = littleEndian(at + 9, 4);
    const uint64_t blocks = length == 0 ? 1 : (length + 4095) / 4096;
    if (flags > 1 || count == 0 || count > blocks || uint64_t(value.size()) != kValueHead + count * 4)
        return false;
    sums->length = length;
    sums->resourceEmpty = flags == 1;
    sums->sums.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        sums->sums[size_t(i)] = uint32_t(littleEndian(at + kValueHead + 4 * i, 4));
    return true;
}

int64_t ContentStore::sealOf(const QByteArray& key, const QByteArray& value)
{
    uLong seal = ::crc32_z(0, reinterpret_cast<const Bytef*>(key.constData()), size_t(key.size()));
    seal = ::crc32_z(seal, reinterpret_cast<const Bytef*>(value.constData()), size_t(value.size()));
    return int64_t(seal) ^ (int64_t(value.size()) << 32);
}

void ContentStore::askForWholeFiles() const
{
    // Read page by page, a store that is not in memory would come from the disk in as many turns.
    for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open(QFile::encodeName(path_ + QLatin1String(suffix)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
        ::close(fd);
    }
}

bool ContentStore::loadAll(KnownSumsByKey* entries, QString* error)
{
    askForWholeFiles();
    Statement select(db_, "SELECT key, value, seal, used FROM sums");
    if (!select) {
        *error = lastError(db_);
        return false;
    }
    int code;
    while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto blob = [&](int column) {
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(select.get(), column)),
                              sqlite3_column_bytes(select.get(), column));
        };
        const QByteArray key = blob(0);
        const QByteArray value = blob(1);
        KnownSums sums;
        if (sqlite3_column_int64(select.get(), 2) == sealOf(key, value) && decoded(value, &sums)) {
            sums.used = sqlite3_column_int64(select.get(), 3);
            entries->insert_or_assign(key, std::move(sums));
        }
    }
    if (code != SQLITE_DONE) {
        *error = lastError(db_);
        return false;
    }
    return true;
}

bool ContentStore::save(const std::vector<std::pair<QByteArray, KnownSums>>& entries, QString* error)
{
    Statement insert(db_, "INSERT OR REPLACE INTO sums(key, value, seal, used, bytes) VALUES(?, ?, ?, ?, ?)");
    if (!insert) {
        *error = lastError(db_);
        return false;
    }
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (size_t first = 0; first < entries.size(); first += kEntriesPerTransaction) {
        if (!run(db_, "BEGIN IMMEDIATE", error))
            return false;
        const size_t end = std::min(entries.size(), first + kEntriesPerTransaction);
        for (size_t i = first; i < end; ++i) {
            const QByteArray& key = entries[i].first;
            const QByteArray value = encoded(entries[i].second);
            sqlite3_reset(insert.get());
            sqlite3_bind_blob(insert.get(), 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert.get(), 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.get(), 3, sealOf(key, value));
            sqlite3_bind_int64(insert.get(), 4, now);
            sqlite3_bind_int64(insert.get(), 5, key.size() + value.size());
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                *error = lastError(db_);
                sqlite3_reset(insert.get());
                QString ignored;
                run(db_, "ROLLBACK", &ignored);
                return false;
            }
        }
        sqlite3_reset(insert.get());
        if (!run(db_, "COMMIT", error)) {
            QString ignored;
            run(db_, "ROLLBACK", &ignored);
            return false;
        }
    }
    return trim(error);
}

bool ContentStore::trim(QString* error)
{
    int64_t total = 0;
    {
        Statement sum(db_, "SELECT coalesce(sum(bytes), 0) FROM sums");
        if (!sum || sqlite3_step(sum.get()) != SQLITE_ROW) {
            *error = lastError(db_);
            return false;
        }
        total = sqlite3_column_int64(sum.get(), 0);
    }
    if (total <= byteLimit_)
        return true;
    // The entries used least lately go, down to nine tenths of the bound, so that the next searches do
    // not each trim again.
    const int64_t target = byteLimit_ - byteLimit_ / 10;
    Statement oldest(db_, "SELECT rowid, bytes FROM sums ORDER BY used ASC");
    Statement remove(db_, "DELETE FROM sums WHERE rowid = ?");
    if (!oldest || !remove || !run(db_, "BEGIN IMMEDIATE", error)) {
        if (error->isEmpty())
            *error = lastError(db_);
        return false;
    }
    std::vector<int64_t> rows;
    while (total > target && sqlite3_step(oldest.get()) == SQLITE_ROW) {
        rows.push_back(sqlite3_column_int64(oldest.get(), 0));
        total -= sqlite3_column_int64(oldest.get(), 1);
    }
    sqlite3_reset(oldest.get());
    for (int64_t row : rows) {
        sqlite3_reset(remove.get());
        sqlite3_bind_int64(remove.get(), 1, row);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) {
            *error = lastError(db_);
            QString ignored;
            run(db_, "ROLLBACK", &ignored);
            return false;
        }
    }
    sqlite3_reset(remove.get());
    if (run(db_, "COMMIT", error))
        return true;
    QString ignored;
    run(db_, "ROLLBACK", &ignored);
    return false;
}

bool ContentStore::clear(const QString& path, QString* error)
{
    error->clear();
    if (!QFileInfo::exists(path))
        return true;
    auto store = open(path, 0, error);
    if (!store)
        return false;
    if (!run(store->db_, "DELETE FROM sums", error))
        return false;
    // Giving the room back is for the disk's sake only: another program reading the store may hold it up.
    QString ignored;
    run(store->db_, "VACUUM", &ignored);
    return true;
}

}  // namespace content_cache
