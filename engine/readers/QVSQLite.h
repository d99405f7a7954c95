#pragma once
#include <QString>
#include <QVariantList>

#include <optional>

// Rows of another application's SQLite database, read in-process and read-only: the file is opened
// with a "mode=ro" URI so that nothing (no journal roll-back, no checkpoint) is ever written to it.
// Statements are constant texts of the callers; every value goes in as a bound parameter.
// Keeps no state; safe on any thread.
class QVSQLite {
public:
    static QVSQLite& sharedControl();

    QVSQLite() = default;
    QVSQLite(const QVSQLite&) = delete;
    QVSQLite& operator=(const QVSQLite&) = delete;

    // The rows of sqlFormula run on the database at databasePath: one dictionary per row, holding
    // each column's value as text ("" for a null) under the matching key of fields (key names
    // separated by ", ", in the statement's column order). bindings fill the statement's "?"
    // parameters in order (integers, doubles or texts). nullopt when the database cannot be opened
    // or read, the statement fails, its columns do not match the keys, or it answers no row;
    // *error then tells why (empty for "no row").
    std::optional<QVariantList> dataFromSQLDatabase(const QString& databasePath, const QString& sqlFormula,
                                                    const QString& fields, const QVariantList& bindings = {},
                                                    QString* error = nullptr) const;

    // The URI that opens a file read-only: "file:" + the percent-encoded path + "?mode=ro".
    static QByteArray readOnlyUri(const QString& path);
};
