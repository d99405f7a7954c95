/*
 * Turns typed dates and file times into Julian day numbers, so that both can be compared as plain
 * integers.
 */
#include "smart_baskets/SmartBasketDays.h"

#include "core/ui_text/NaturalLanguageDateParser.h"

#include <QDate>

namespace sbdays {
namespace {

constexpr qint64 kSecondsPerDay = 86400;

qint64 firstMacDay()
{
    static const qint64 day = QDate(1904, 1, 1).toJulianDay();
    return day;
}

}  // namespace

std::optional<qint64> dayOfDateText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date =
        dateWithNaturalLanguageString(text, QVDateUtilities::sharedControl().localeDateDict());
    if (!date || !date->isValid())
        return std::nullopt;
    return date->toLocalTime().date().toJulianDay();
}

qint64 dayOfMacTime(MacTime seconds)
{
    // The division drops the time of day: 86399 seconds still give 1 January 1904, 86400 give the
    // day after.
    return firstMacDay() + qint64(seconds) / kSecondsPerDay;
}

}  // namespace sbdays
