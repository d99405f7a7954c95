#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <optional>

namespace pl {

// A number object in the property-list sense: booleans, integers of every width and floating point.
inline bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// An integer of any width, as a property list stores one; booleans and reals are not.
inline bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The integer stored under key; nothing when the key holds another type. An unsigned value past the
// signed range reads as the largest one.
inline std::optional<qint64> integerValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isInteger(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::ULongLong)
        return qint64(std::min<qulonglong>(value.toULongLong(), qulonglong(std::numeric_limits<qint64>::max())));
    return value.toLongLong();
}

}  // namespace pl
