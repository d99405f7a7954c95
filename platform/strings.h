#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// Strings tables: resources/strings/<Table>.strings in the "key" = "value"; format, compiled into the
// resources (":/strings/<Table>.strings").
namespace pl {

inline const QString kDefaultStringsTable = QStringLiteral("Localizable");

// Parses a table's text: UTF-8, or UTF-16 with a byte-order mark; /* */ and // comments;
// escapes \" \\ \n \t \r and \Uxxxx; a bare "key"; stands for "key" = "key";. The last of two equal keys wins.
// nullopt and *error (with the line) on malformed text.
std::optional<QHash<QString, QString>> parseStringsTable(const QByteArray& data, QString* error = nullptr);

// The text for key in table (loaded once, thread-safe); the key itself when the table or key is missing.
QString localizedString(const QString& key, const QString& table = kDefaultStringsTable);

}  // namespace pl
