#pragma once
#include "platform/checkedfilewriter.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Property lists (XML and binary) to and from QVariant.
// Types: QString, bool, qint64 (int, uint and quint64 up to qint64's maximum are written as integers too),
// double, QDateTime (UTC), QByteArray, QVariantList (a QStringList is written as one), QVariantMap.
// Integers are read back as qint64, dates as UTC QDateTime (XML keeps whole seconds, binary milliseconds;
// the representable range is about 1933 to 2069). A keyed-archive UID is read as {"CF$UID": n}.
namespace pl {

enum class PlistFormat { Xml, Binary };

// Reads XML or binary data; on failure answers nullopt and a clear message in *error.
std::optional<QVariant> readPlist(const QByteArray& data, QString* error = nullptr);
std::optional<QVariant> readPlistFile(const QString& path, QString* error = nullptr);

// What can still be read of a damaged list (XML or binary) whose top level is a dictionary: every entry
// whose key and value can still be read (of an XML list, those before the point where the text stops
// being sound). Empty when nothing can.
QVariantMap readableEntriesOfDamagedDictionary(const QByteArray& data);

// What is wrong with the 32-byte trailer of a binary list of `size` bytes, as readPlist says it; empty
// when the trailer is sound (the objects are checked when the list is read).
QString binaryTrailerProblem(const uchar* trailer, quint64 size);

// Serialises value; an empty result and *error when it holds a type a property list cannot hold.
QByteArray writePlist(const QVariant& value, PlistFormat format = PlistFormat::Xml, QString* error = nullptr);
// Writes through the checked writer: the old file stays whole on any failure, *error says why.
bool writePlistFile(const QString& path, const QVariant& value, QString* error = nullptr,
                    PlistFormat format = PlistFormat::Xml, LinkRule rule = LinkRule::WriteThrough);

}  // namespace pl
