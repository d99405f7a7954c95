/*
 * Runs one query on a SQLite file opened read-only and turns each result row into a map of texts.
 * A call opens its own connection, prepares the statement, checks its columns and parameters
 * against what the caller passed, binds the values and only then steps through the rows.
 * Connection and statement are held by unique_ptr, so an early return releases them. A failure at
 * any step gives up the whole result.
 */
#include "engine/readers/QVSQLite.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace {

constexpr char kFieldSeparator[] = ", ";
constexpr int kBusyTimeoutMs = 2000;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString sqliteMessage(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    default: {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because this array is gone
        // before the statement runs. An invalid QVariant also ends up here and is bound as empty
        // text, not as NULL.
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT)
               == SQLITE_OK;
    }
    }
}

}  // namespace

QVSQLite& QVSQLite::sharedControl()
{
    static QVSQLite& control = *new QVSQLite;
    return control;
}

QByteArray QVSQLite::readOnlyUri(const QString& path)
{
    // The slash is exempt to keep the path's structure, while a question mark inside a name is
    // encoded so that it cannot start the query part early: "/a b?.db" gives
    // "file:/a%20b%3F.db?mode=ro".
    return QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, "/") + QByteArrayLiteral("?mode=ro");
}

std::optional<QVariantList> QVSQLite::dataFromSQLDatabase(const QString& databasePath, const QString& sqlFormula,
                                                          const QString& fields, const QVariantList& bindings,
                                                          QString* error) const
{
    setError(error, QString());
    // A missing file would otherwise be reported by SQLite only as "unable to open".
    if (!QFileInfo(databasePath).isFile()) {
        setError(error, QStringLiteral("no database at %1").arg(databasePath));
        return std::nullopt;
    }
    const QStringList keys = fields.split(QLatin1String(kFieldSeparator));

    sqlite3* rawDb = nullptr;
    // Without SQLITE_OPEN_URI the "mode=ro" part would not be interpreted. NOMUTEX is enough
    // because the connection never leaves this call.
    const int opened = sqlite3_open_v2(readOnlyUri(databasePath).constData(), &rawDb,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is checked, since a failed open can still hand back a connection
    // that has to be closed.
    std::unique_ptr<sqlite3, DatabaseCloser> db(rawDb);
    if (opened != SQLITE_OK) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(databasePath, sqliteMessage(db.get())));
        return std::nullopt;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // Another process may hold a lock on the file; SQLite then retries for up to 2000 ms before it
    // reports a failure.
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    sqlite3_stmt* rawStatement = nullptr;
    const QByteArray statementText = sqlFormula.toUtf8();
    // An empty text prepares without error but yields no statement, hence the second test.
    if (sqlite3_prepare_v2(db.get(), statementText.constData(), int(statementText.size()), &rawStatement, nullptr)
            != SQLITE_OK
        || !rawStatement) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(databasePath, sqliteMessage(db.get())));
        return std::nullopt;
    }
    // Declared after db, so it is finalized before the connection closes.
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(rawStatement);
    // The row loop reads one column per key, so both counts must agree before the first step.
    if (sqlite3_column_count(statement.get()) != keys.size()) {
        setError(error, QStringLiteral("the statement answers %1 columns for %2 keys")
                            .arg(sqlite3_column_count(statement.get()))
                            .arg(keys.size()));
        return std::nullopt;
    }
    if (sqlite3_bind_parameter_count(statement.get()) != bindings.size()) {
        setError(error, QStringLiteral("the statement takes %1 values, %2 given")
                            .arg(sqlite3_bind_parameter_count(statement.get()))
                            .arg(bindings.size()));
        return std::nullopt;
    }
    for (int i = 0; i < bindings.size(); ++i) {
        // SQLite numbers parameters from 1, the list from 0.
        if (!bindValue(statement.get(), i + 1, bindings.at(i))) {
            setError(error, sqliteMessage(db.get()));
            return std::nullopt;
        }
    }

    QVariantList rows;
    for (;;) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            // Rows already gathered are dropped, so a caller never takes a partial result for a
            // complete one.
            setError(error, QStringLiteral("cannot read %1: %2").arg(databasePath, sqliteMessage(db.get())));
            return std::nullopt;
        }
        QVariantMap row;
        for (int column = 0; column < keys.size(); ++column) {
            // The text is fetched before its length: the first call may convert the value to
            // UTF-8, and the byte count must be that of the converted text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
            const int bytes = sqlite3_column_bytes(statement.get(), column);
            row.insert(keys.at(column), text ? QString::fromUtf8(text, bytes) : QString(QLatin1String("")));
        }
        rows.append(row);
    }
    if (rows.isEmpty())
        return std::nullopt;
    return rows;
}
