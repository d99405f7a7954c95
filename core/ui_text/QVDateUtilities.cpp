/*
 * Converts between Mac time, Unix time and QDateTime, and turns dates into locale texts and typed
 * texts back into dates. Texts are made by formatters cached under a key of style, date and time
 * flags; an application event filter has them remade when the system locale changes. Typed text
 * goes through the natural language parser with a dictionary built once on first use, and a
 * validated date is then formatted again from its Mac time. The cache is shared between threads
 * under one mutex, and formatters are handed out as shared pointers to const objects.
 */
#include "core/ui_text/QVDateUtilities.h"

#include "core/ui_text/NaturalLanguageDateParser.h"
#include "platform/mainthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <limits>

namespace {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr qint64 kMacToUnixEpoch = 2082844800;
// The largest 32-bit value, 4294967295, falls on 6 February 2040 at 06:28:15.
constexpr qint64 kLastMacTime = std::numeric_limits<MacTime>::max();
constexpr int kSecondsPerDay = 86400;

const QString kKeySeparator = QStringLiteral("-");

// Stands for the locale-change notification: the application receives LocaleChange when the
// system's locale changes.
class LocaleWatcher : public QObject {
public:
    explicit LocaleWatcher(QVDateUtilities* utilities) : utilities_(utilities) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application sees the events of other objects too, so only the event sent
        // to the application itself counts.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
            utilities_->localeChanged();
        // False lets the event travel on to its receiver.
        return false;
    }

private:
    QVDateUtilities* utilities_;
};

// Seconds that local time is ahead of UTC at that moment, daylight saving included; negative west
// of Greenwich.
qint64 localOffsetAt(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

// NSString's intValue: leading blanks, an optional sign, then digits; saturates.
int integerValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Capping at every digit keeps a text of any length from overflowing. The cap is
        // 2147483648, one above the largest int, so that the smallest int can still be reached
        // with a minus sign; the final bound brings a positive value down to 2147483647.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            value = qint64(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int(qBound(qint64(std::numeric_limits<int>::min()), value, qint64(std::numeric_limits<int>::max())));
}

QString twoDigits(int value)
{
    return value >= 0 && value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

}  // namespace

QVDateFormatter::QVDateFormatter(const QLocale& locale, int dateStyle, int timeStyle)
    : locale_(locale), format_(localeDateTimeFormat(locale, dateStyle, timeStyle))
{
}

QString QVDateFormatter::stringFromDate(const QDateTime& date) const
{
    if (format_.isEmpty())
        return QString();
    return locale_.toString(date.toLocalTime(), format_);
}

QVDateUtilities& QVDateUtilities::sharedControl()
{
    static QVDateUtilities* shared = new QVDateUtilities();  // lives as long as the process
    return *shared;
}

// The time zone is read once here and convertDateOfCurrFile() goes on using it, even if the system
// zone changes later.
QVDateUtilities::QVDateUtilities()
    : wrongDate_(QDate(2001, 1, 1), QTime(0, 0), Qt::LocalTime), timeZone_(QTimeZone::systemTimeZone())
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        auto* watcher = new LocaleWatcher(this);
        // The move must come before setParent(): Qt moves only objects without a parent and wants
        // parent and child in the same thread.
        watcher->moveToThread(application->thread());
        watcher->setParent(application);
        localeWatcher_ = watcher;
        // An event filter must live in the thread of the object it watches, so it is installed on
        // the main thread. The captured QPointer turns null if the watcher is deleted before this
        // runs.
        pl::performOnMainThread([watcher = localeWatcher_] {
            if (watcher)
                QCoreApplication::instance()->installEventFilter(watcher);
        });
    }
}

// The application, as parent, may already have deleted the watcher; the QPointer is null then and
// deleting null does nothing.
QVDateUtilities::~QVDateUtilities() { delete localeWatcher_.data(); }

QDateTime QVDateUtilities::dateTimeFromMacTime(MacTime seconds)
{
    // Mac time counts the local wall clock: take away the offset in force at that moment.
    const qint64 wallClock = qint64(seconds) - kMacToUnixEpoch;
    // The first pass looks up the offset as if the wall clock were UTC, and the second corrects it
    // near a clock change. Where the offset goes from -5 to -4 hours at 07:00 UTC, a wall clock of
    // 03:30 first gives 08:30 UTC with -5, then the right 07:30 UTC with -4.
    qint64 utc = wallClock - localOffsetAt(wallClock);
    utc = wallClock - localOffsetAt(utc);
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
}

MacTime QVDateUtilities::macTimeFromUnixSeconds(qint64 utcSeconds, bool* ok)
{
    // Far outside the range any offset is irrelevant; keep the sums away from overflow.
    constexpr qint64 kGuard = qint64(1) << 40;
    // The guard of 2^40 seconds lies far beyond Mac time on both sides, so a bounded value still
    // counts as out of range.
    const qint64 bounded = qBound(-kGuard, utcSeconds, kGuard);
    const qint64 wallClock = bounded + localOffsetAt(bounded) + kMacToUnixEpoch;
    const bool inRange = wallClock >= 0 && wallClock <= kLastMacTime;
    if (ok)
        *ok = inRange;
    return MacTime(qBound<qint64>(0, wallClock, kLastMacTime));
}

MacTime QVDateUtilities::macTimeFromDateTime(const QDateTime& date, bool* ok)
{
    if (!date.isValid()) {
        if (ok)
            *ok = false;
        return 0;
    }
    return macTimeFromUnixSeconds(date.toSecsSinceEpoch(), ok);
}

std::shared_ptr<const QVDateFormatter> QVDateUtilities::updateFormatterWithKey(const QString& key) const
{
    // "2-1-0" means medium style, date shown, time left out. A part that is absent reads as empty,
    // which counts as 0 or off.
    const QStringList parts = key.split(kKeySeparator);
    const int style = parts.value(0).toInt();
    const bool withDate = parts.value(1) == QLatin1String("1");
    const bool withTime = parts.value(2) == QLatin1String("1");
    // Uses the default locale of the moment of the call, which is why localeChanged() has to run
    // this again for each key. The time, when asked for, is in medium style whatever the date
    // style.
    return std::make_shared<const QVDateFormatter>(QLocale(), withDate ? style : kDateStyleNone,
                                                   withTime ? kDateStyleMedium : kDateStyleNone);
}

std::shared_ptr<const QVDateFormatter> QVDateUtilities::formatterWithKey(const QString& key)
{
    // Held from lookup to insertion, so two threads asking for a new key do not both make a
    // formatter.
    QMutexLocker lock(&updateLock_);
    auto found = formatters_.constFind(key);
    if (found != formatters_.constEnd())
        return *found;
    auto formatter = updateFormatterWithKey(key);
    formatters_.insert(key, formatter);
    return formatter;
}

void QVDateUtilities::localeChanged()
{
    QMutexLocker lock(&updateLock_);
    // Callers still holding an old formatter can go on using it, since the shared pointer keeps it
    // alive after the swap.
    QHash<QString, std::shared_ptr<const QVDateFormatter>> fresh;
    for (auto it = formatters_.constBegin(); it != formatters_.constEnd(); ++it)
        fresh.insert(it.key(), updateFormatterWithKey(it.key()));
    formatters_ = std::move(fresh);
}

QString QVDateUtilities::stringWithSeconds(MacTime seconds, int dateStyle, bool isDate, bool withTime)
{
    QDateTime date = dateTimeFromMacTime(seconds);
    if (!date.isValid())
        date = wrongDate_;
    const QString key = QString::number(dateStyle) + kKeySeparator + (isDate ? QStringLiteral("1") : QStringLiteral("0"))
        + kKeySeparator + (withTime ? QStringLiteral("1") : QStringLiteral("0"));
    return formatterWithKey(key)->stringFromDate(date);
}

MacTime QVDateUtilities::convertDateOfCurrFile(MacTime seconds) const
{
    QDateTime date = dateTimeFromMacTime(seconds);
    if (!date.isValid())
        date = wrongDate_;
    const QDateTime dayStart = date.toTimeZone(timeZone_).date().startOfDay(timeZone_);
    bool ok = false;
    const MacTime result = macTimeFromDateTime(dayStart, &ok);
    return ok ? result : 0;
}

QVariantMap QVDateUtilities::localeDateDict()
{
    // Threads that arrive during the first build wait for it; afterwards the finished dictionary
    // is only read.
    std::call_once(dateDictOnce_, [this] {
        const QLocale locale;
        QVariantMap dict = dateDesignationsForLocale(locale);  // stands for the user's date words
        // The date stands before the time, so the first "m" is the month's and not that of the
        // minutes. "M/d/yy h:mm:ss AP" has m at 0, d at 2, y at 4 and h at 7, which gives "MDYH".
        const QString format = localeDateTimeFormat(locale, kDateStyleShort, kDateStyleMedium).toLower();
        const QList<QPair<qsizetype, QChar>> positions = {{format.indexOf(QLatin1Char('d')), QLatin1Char('D')},
                                                          {format.indexOf(QLatin1Char('m')), QLatin1Char('M')},
                                                          {format.indexOf(QLatin1Char('y')), QLatin1Char('Y')},
                                                          {format.indexOf(QLatin1Char('h')), QLatin1Char('H')}};
        bool allFound = !format.isEmpty();
        for (const auto& position : positions)
            allFound = allFound && position.first >= 0;
        // If a letter is not found, the ordering from the language table stays.
        if (allFound) {
            QList<QPair<qsizetype, QChar>> sorted = positions;
            // Pairs compare by position first, which puts the letters in the order of the format.
            std::sort(sorted.begin(), sorted.end());
            QString ordering;
            for (const auto& position : sorted)
                ordering += position.second;
            dict.insert(kDateTimeOrderingKey, ordering);
        }
        uDateDict_ = dict;
    });
    return uDateDict_;
}

QString QVDateUtilities::localeTodayString()
{
    return localeDateDict().value(kThisDayDesignationsKey).toStringList().value(0);
}

QString QVDateUtilities::localeYesterdayString()
{
    return localeDateDict().value(kPriorDayDesignationsKey).toStringList().value(0);
}

bool QVDateUtilities::isValidStringDate(QString& text, int dateType)
{
    const std::optional<QDateTime> date = dateWithNaturalLanguageString(text, localeDateDict());
    if (!date)
        return false;
    bool ok = false;
    const MacTime seconds = macTimeFromDateTime(*date, &ok);
    if (!ok)
        return false;
    // Written only after both checks have passed, so a refused text stays as typed.
    text = stringWithSeconds(seconds, dateType, true, false);
    return true;
}

bool QVDateUtilities::dateStringIsSmaller(const QString& first, const QString& second)
{
    const QVariantMap dict = localeDateDict();
    const std::optional<QDateTime> a = dateWithNaturalLanguageString(first, dict);
    const std::optional<QDateTime> b = dateWithNaturalLanguageString(second, dict);
    return a && b && *a < *b;
}

bool QVDateUtilities::isValidStringWithMinutes(QString& minutes, const QString& seconds, const QString& separator) const
{
    // Text that does not start with a number counts as 0: "5" and an empty seconds text give "05"
    // and "00".
    const int m = integerValue(minutes);
    const int s = integerValue(seconds);
    if (m > 59 || s > 59)
        return false;
    minutes = twoDigits(m) + separator + twoDigits(s);
    return true;
}

int QVDateUtilities::daysOfMonth(int month, int year) const
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // Within the years of Mac time, 1904 to 2040, every fourth year is a leap year, 2000
        // included, so no century rule is needed there.
        return year % 4 == 0 ? 29 : 28;
    default:
        // A month outside 1 to 12 also gets 31.
        return 31;
    }
}
