#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <optional>

namespace pl {

// What a number object in the property-list sense holds: a boolean, an integer of any width or a real.
enum class NumberKind { None, Boolean, Integer, Real };

inline NumberKind numberKind(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return NumberKind::Boolean;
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
        return NumberKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return NumberKind::Real;
    default:
        return NumberKind::None;
    }
}

inline bool isNumber(const QVariant& value) { return numberKind(value) != NumberKind::None; }
// Booleans and reals are not integers.
inline bool isInteger(const QVariant& value) { return numberKind(value) == NumberKind::Integer; }

// The integer stored under key; nothing when the key holds another type. An unsigned value past the
// signed range reads as the largest one.
inline std::optional<qint64> integerValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isInteger(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return qint64(std::min<qulonglong>(value.toULongLong(), qulonglong(std::numeric_limits<qint64>::max())));
    return value.toLongLong();
}

}  // namespace pl
