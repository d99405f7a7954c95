/*
 * Reads typed values out of a criteria dictionary whose entries may come as numbers, booleans or
 * text. The public readers look up one key and never fail: an absent or unsuitable value becomes
 * false, 0 or empty. Numeric readers treat integers directly where they can and send the rest
 * through doubleOf, then bring the result into their own range.
 */
#include "engine/criteria/CriteriaValues.h"
#include "platform/variants.h"

#include <cmath>
#include <limits>

namespace criteria_values {
namespace {


// A string read as a number the way the number's text would be: leading blanks, then digits.
double numberFromString(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    // Text that is no number as a whole falls back to its leading sign and digits: "12abc" gives
    // 12, and "3.5 MB" gives 3, as the scan stops at the point.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    const double prefix = trimmed.left(end).toDouble(&ok);
    return ok ? prefix : 0.0;
}

double doubleOf(const QVariant& value)
{
    if (pl::isNumber(value)) {
        // Infinity and NaN become 0 here, so callers can compare and cast the result.
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0.0;
    }
    if (value.typeId() == QMetaType::QString)
        return numberFromString(value.toString());
    return 0.0;
}

}  // namespace

bool boolOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (pl::isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return false;
        const QChar first = text[0].toLower();
        // The first letter decides, so "Yes" and "true" hold; otherwise the number does: "1" is
        // true, "0" and "no" are false.
        return first == u'y' || first == u't' || numberFromString(text) != 0.0;
    }
    return false;
}

int32_t intOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        const qint64 number = value.toLongLong();
        return static_cast<int32_t>(std::clamp<qint64>(number, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
    }
    const double number = doubleOf(value);
    // Limits are tested before the cast, which is undefined for a double out of range. What
    // remains is cut toward zero: 2.9 gives 2.
    if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

uint64_t bytesOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    // Kept away from double, which is exact only up to 2^53 and would round larger sizes.
    if (value.typeId() == QMetaType::ULongLong)
        return value.toULongLong();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        const qint64 number = value.toLongLong();
        return number < 0 ? 0 : static_cast<uint64_t>(number);
    }
    const double number = doubleOf(value);
    if (number <= 0)
        return 0;
    // As a double this literal is 2^64, so whatever passes the test fits.
    if (number >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(number);
}

float floatOf(const QVariantMap& dict, const QString& key)
{
    const double number = doubleOf(dict.value(key));
    // Too large a value gives 0, unlike intOf, which clamps.
    if (std::fabs(number) > std::numeric_limits<float>::max())
        return 0.0f;
    return static_cast<float>(number);
}

QString stringOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariantMap dictOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Packs four characters, first one highest: 'TEXT', quoted or not, gives 0x54455854. 0 means no
// valid code.
uint32_t typeCodeFromText(const QString& text)
{
    QString code = text;
    // The length test keeps a lone quote from counting as both opening and closing one.
    if (code.size() >= 2 && code.startsWith(u'\'') && code.endsWith(u'\''))
        code = code.mid(1, code.size() - 2);
    if (code.size() != 4)
        return 0;
    uint32_t value = 0;
    for (const QChar c : code) {
        // A larger character would spill into its neighbours' bytes.
        if (c.unicode() > 0xFF)
            return 0;
        value = (value << 8) | static_cast<uint32_t>(c.unicode());
    }
    return value;
}

}  // namespace criteria_values
