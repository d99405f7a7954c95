/*
 * Turns a numeric date or time style into a format string taken from QLocale's short and long
 * formats. The date and time functions each handle one style and give an empty string for none or
 * an unknown value; the combined function joins what they return, so an empty half simply drops
 * out.
 */
#include "core/ui_text/LocaleDateFormats.h"

#include <QRegularExpression>

namespace {

// Qt's long format names the weekday; the long style does not.
QString withoutWeekday(QString format)
{
    // English "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy": the comma and blanks go with the
    // weekday.
    static const QRegularExpression leading(QStringLiteral("dddd[,\\s]*"));
    static const QRegularExpression trailing(QStringLiteral("[,\\s]*dddd"));
    format.remove(leading);
    format.remove(trailing);
    return format.trimmed();
}

}  // namespace

QString localeDateFormat(const QLocale& locale, int dateStyle)
{
    switch (dateStyle) {
    case kDateStyleShort:
        return locale.dateFormat(QLocale::ShortFormat);
    case kDateStyleMedium:
        // Medium is the long form with the month name shortened, "MMMM d, yyyy" to "MMM d, yyyy".
        return withoutWeekday(locale.dateFormat(QLocale::LongFormat)).replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    case kDateStyleLong:
        return withoutWeekday(locale.dateFormat(QLocale::LongFormat));
    case kDateStyleFull:
        return locale.dateFormat(QLocale::LongFormat);
    default:
        return {};
    }
}

QString localeTimeFormat(const QLocale& locale, int timeStyle)
{
    // Matches the time zone part with its blanks and brackets, so "h:mm:ss AP t" becomes "h:mm:ss
    // AP".
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
    switch (timeStyle) {
    case kDateStyleShort:
        return locale.timeFormat(QLocale::ShortFormat);
    case kDateStyleMedium:
        return locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    case kDateStyleLong:
    case kDateStyleFull:
        return locale.timeFormat(QLocale::LongFormat);
    default:
        return {};
    }
}

QString localeDateTimeFormat(const QLocale& locale, int dateStyle, int timeStyle)
{
    const QString date = localeDateFormat(locale, dateStyle);
    const QString time = localeTimeFormat(locale, timeStyle);
    if (date.isEmpty())
        return time;
    if (time.isEmpty())
        return date;
    return date + QLatin1Char(' ') + time;
}
