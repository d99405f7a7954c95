/*
 * Builds the updater's size, percentage and count texts with one locale held by the object. A size
 * is divided down to its unit first; the number then gets its fraction digits and the unit's text
 * comes from updaterString.
 */
#include "updater/window/QVUNumberFormats.h"

#include "updater/window/QVUpdateStrings.h"

namespace qvupdate {
namespace {
constexpr double kUnit = 1024.0;
}

QVNumberUtilities& QVNumberUtilities::sharedControl()
{
    static QVNumberUtilities& shared = *new QVNumberUtilities;
    return shared;
}

QVNumberUtilities::QVNumberUtilities()
{
    initializeNumberFormat();
}

void QVNumberUtilities::initializeNumberFormat()
{
    // Captured at construction, so a default locale set later does not change the texts.
    locale_ = QLocale();
}

QString QVNumberUtilities::withFractionDigits(double value, int digits) const
{
    return locale_.toString(value, 'f', digits);
}

// With scale 4 and single precision, 1536 is divided once to 1.5 and takes the "Kb" text; 512
// stays in bytes, still with one fraction digit.
QString QVNumberUtilities::sizeToFormatString(quint64 size, int scale, bool doublePrecision) const
{
    double value = static_cast<double>(size);
    QString unit = kByteKey;
    if (!(value < kUnit || scale == 1)) {
        value /= kUnit;
        unit = kKbKey;
        if (!(value < kUnit || scale == 2)) {
            value /= kUnit;
            unit = kMbKey;
            if (!(value < kUnit || scale != 4)) {
                value /= kUnit;
                unit = kGbKey;
            }
        }
    }
    return withFractionDigits(value, doublePrecision ? 2 : 1) + updaterString(unit);
}

QString QVNumberUtilities::percentageToFormatString(double value) const
{
    return withFractionDigits(value, 1) + QStringLiteral("%");
}

QString QVNumberUtilities::plainNumber(qint64 value) const
{
    return locale_.toString(value);
}

}  // namespace qvupdate
