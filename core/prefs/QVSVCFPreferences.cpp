/*
 * Gives typed reads and writes over one preference domain, with a second domain optionally joined
 * as a fallback. Setters hand their value to domain_ as a QVariant, and synchronize passes pending
 * changes on. Typed getters fetch the value once, check its type and answer zero, false, a null
 * string or nullopt on a mismatch; only numbers are converted between kinds, clamped when an
 * integer is asked for.
 */
#include "core/prefs/QVSVCFPreferences.h"
#include "platform/variants.h"

#include <cmath>
#include <limits>

namespace {


bool isFloatingPoint(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

}  // namespace

// The fallback is joined only for exactly two identifiers; a list of three uses its first alone.
std::unique_ptr<QVSVCFPreferences> QVSVCFPreferences::initWithApplication(const QStringList& identifiers)
{
    if (identifiers.isEmpty() || identifiers.first().isEmpty())
        return nullptr;
    std::unique_ptr<QVSVCFPreferences> preferences(new QVSVCFPreferences(identifiers.first()));
    if (identifiers.size() == 2)
        preferences->syncronizeWithPreferencesOfOldVersion(identifiers.at(1));
    return preferences;
}

QVSVCFPreferences::QVSVCFPreferences(const QString& identifier) : identifier_(identifier), domain_(identifier) {}

void QVSVCFPreferences::syncronizeWithPreferencesOfOldVersion(const QString& oldIdentifier)
{
    domain_.addSuite(oldIdentifier);
}

void QVSVCFPreferences::setObject(const QVariant& value, const QString& key) { domain_.setValue(key, value); }

void QVSVCFPreferences::setInteger(qint32 value, const QString& key) { domain_.setValue(key, QVariant(qint64(value))); }

// Every float fits a double exactly, so the widening loses nothing.
void QVSVCFPreferences::setFloat(float value, const QString& key) { domain_.setValue(key, QVariant(double(value))); }

void QVSVCFPreferences::setBool(bool value, const QString& key) { domain_.setValue(key, QVariant(value)); }

void QVSVCFPreferences::removeObjectForKey(const QString& key) { domain_.removeValue(key); }

bool QVSVCFPreferences::synchronize() { return domain_.synchronize(); }

QVariant QVSVCFPreferences::objectForKey(const QString& key) const { return domain_.value(key); }

QString QVSVCFPreferences::stringForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    // The type is checked first because toString would turn a stored number 5 into the text "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// nullopt sets a missing or mistyped value apart from a stored empty list.
std::optional<QVariantList> QVSVCFPreferences::arrayForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

std::optional<QVariantMap> QVSVCFPreferences::dictionaryForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

qint32 QVSVCFPreferences::integerForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    if (!pl::isNumber(value))
        return 0;
    if (isFloatingPoint(value)) {
        // A stored number out of range of the answer saturates instead of overflowing.
        const double number = value.toDouble();
        // NaN fails both comparisons below and would reach the cast, whose result is then
        // undefined.
        if (std::isnan(number))
            return 0;
        // 3e9 gives 2147483647 here. Both limits are exact in a double, so whatever passes the two
        // tests fits the cast, which drops the fraction: -2.9 becomes -2.
        if (number >= double(std::numeric_limits<qint32>::max()))
            return std::numeric_limits<qint32>::max();
        if (number <= double(std::numeric_limits<qint32>::min()))
            return std::numeric_limits<qint32>::min();
        return qint32(number);
    }
    // Values above the qint64 range would turn negative in toLongLong: 18446744073709551615 would
    // become -1 instead of saturating to 2147483647.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const quint64 number = value.toULongLong();
        return number > quint64(std::numeric_limits<qint32>::max()) ? std::numeric_limits<qint32>::max()
                                                                     : qint32(number);
    }
    const qint64 number = value.toLongLong();
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), number, qint64(std::numeric_limits<qint32>::max())));
}

float QVSVCFPreferences::floatForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    return pl::isNumber(value) ? float(value.toDouble()) : 0.0f;
}

bool QVSVCFPreferences::boolForKey(const QString& key) const
{
    const QVariant value = domain_.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Compared as a double, so a stored 0.5 counts as true, where integerForKey gives 0.
    return pl::isNumber(value) && value.toDouble() != 0.0;
}
