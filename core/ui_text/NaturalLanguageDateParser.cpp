/*
 * Reads a typed text as a local date by trying three readers in turn: words from a locale
 * dictionary, numbers in the dictionary's ordering, then the locale's own written forms. The first
 * reader that gives a date wins, and a text that none of them reads gives nullopt. The dictionary
 * comes from a built-in table of languages, but the readers see only the map they are handed, so a
 * caller may change entries such as the ordering first. Word and number dates are taken relative
 * to the moment passed in, converted to local time.
 */
#include "core/ui_text/NaturalLanguageDateParser.h"

#include "core/ui_text/LocaleDateFormats.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>

namespace {

// One language's date words. The order inside yearMonthWeek matters, because parseWords() tells
// the unit by its position: first year, second month, third week. Each entry of hours pairs an
// hour of the day with the words that name it.
struct LanguageWords {
    QLocale::Language language;
    const char* ordering;
    QStringList thisDay, priorDay, nextDay, nextNextDay, earlier, later, yearMonthWeek;
    QList<QPair<int, QStringList>> hours;
};

const QList<LanguageWords>& languageTable()
{
    // Allocated once and never destroyed, so the references that wordsFor() hands out stay valid
    // even while the process is shutting down.
    static const QList<LanguageWords>& table = *new QList<LanguageWords>{
        {QLocale::English, "MDYH", {"today"}, {"yesterday"}, {"tomorrow"}, {"day after tomorrow"},
         {"prior", "last", "past", "ago"}, {"next", "subsequent", "later"}, {"year", "month", "week"},
         {{0, {"midnight"}}, {12, {"noon", "lunch"}}, {10, {"morning"}}, {14, {"afternoon"}}, {19, {"dinner"}}}},
        {QLocale::German, "DMYH", {"heute"}, {"gestern"}, {"morgen"}, {"übermorgen"},
         {"vorig", "vorige", "voriges", "letzte", "letzten", "letztes"}, {"nächste", "nächsten", "nächstes"},
         {"jahr", "monat", "woche"},
         {{0, {"mitternacht"}}, {12, {"mittag"}}, {10, {"vormittag"}}, {14, {"nachmittag"}}, {19, {"abend"}}}},
        {QLocale::French, "DMYH", {"aujourd'hui"}, {"hier"}, {"demain"}, {"après-demain"},
         {"dernier", "dernière", "passé", "passée"}, {"prochain", "prochaine"}, {"année", "mois", "semaine"},
         {{0, {"minuit"}}, {12, {"midi"}}, {10, {"matin"}}, {14, {"après-midi"}}, {19, {"soir"}}}},
    };
    return table;
}

const LanguageWords& wordsFor(const QLocale& locale)
{
    for (const LanguageWords& words : languageTable())
        if (words.language == locale.language())
            return words;
    // The fallback is the first row, so English has to stay first in the table.
    return languageTable().first();
}

// Lowercases the dictionary's words with the same locale that lowercased the typed text, so the
// two can be compared directly. A missing key gives an empty list, and the words of that kind then
// match nothing.
QStringList lowered(const QVariant& list, const QLocale& locale)
{
    QStringList words;
    for (const QVariant& word : list.toList())
        words.append(locale.toLower(word.toString().trimmed()));
    return words;
}

// The century that puts a two-digit year within 80 years before and 20 after now.
int fullYear(int year, int digits, int currentYear)
{
    // The typed length decides, not the value: "05" gets a century, while "0005" stays the year 5.
    if (digits > 2)
        return year;
    // With 2024 as the current year, 30 gives 2030, while 44 gives 2044, which is not below the
    // limit of 2044, and so becomes 1944. With 2090, 05 gives 2005, which lies below 2010 and
    // becomes 2105.
    int candidate = currentYear - currentYear % 100 + year;
    if (candidate >= currentYear + 20)
        candidate -= 100;
    else if (candidate < currentYear - 80)
        candidate += 100;
    return candidate;
}

std::optional<QDateTime> localDateTime(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, Qt::LocalTime);
    // A valid day and time can still name no local moment, as when clocks go forward over that
    // hour; the start of the day stands in then.
    if (!result.isValid())
        return date.startOfDay(Qt::LocalTime);
    return result;
}

// Expects text already lowercased and with single blanks, since whole words and a word plus one
// blank are compared exactly.
std::optional<QDateTime> parseWords(const QString& text, const QVariantMap& dict, const QLocale& locale,
                                    const QDateTime& now)
{
    const QDate today = now.date();
    const QList<QPair<QString, int>> dayKeys = {{kThisDayDesignationsKey, 0},
                                                {kPriorDayDesignationsKey, -1},
                                                {kNextDayDesignationsKey, 1},
                                                {kNextNextDayDesignationsKey, 2}};
    // Longest words first, so that "day after tomorrow" is not read as "tomorrow".
    QList<QPair<QString, int>> days;
    for (const auto& [key, offset] : dayKeys)
        for (const QString& word : lowered(dict.value(key), locale))
            if (!word.isEmpty())
                days.append({word, offset});
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

    QList<QPair<QString, int>> hours;
    for (const QVariant& entry : dict.value(kHourNameDesignationsKey).toList()) {
        const QVariantList parts = entry.toList();
        // Element 0 is the hour and the rest are its words, the layout that
        // dateDesignationsForLocale() writes.
        for (qsizetype i = 1; i < parts.size(); ++i)
            hours.append({locale.toLower(parts.at(i).toString()), parts.first().toInt()});
    }

    for (const auto& [word, offset] : days) {
        if (text == word)
            return localDateTime(today.addDays(offset), QTime(0, 0));
        // After a day word only an hour word may follow: "tomorrow noon" gives tomorrow at 12:00.
        // Any other rest lets the loop go on to the shorter day words.
        if (text.startsWith(word + QLatin1Char(' '))) {
            const QString rest = text.mid(word.size() + 1).trimmed();
            for (const auto& [hourWord, hour] : hours)
                if (rest == hourWord)
                    return localDateTime(today.addDays(offset), QTime(hour, 0));
        }
    }
    // An hour word alone means today, so "midnight" gives today at 0:00, even though that is
    // already past.
    for (const auto& [hourWord, hour] : hours)
        if (text == hourWord)
            return localDateTime(today, QTime(hour, 0));

    // "last week", "next month": one unit before or after today.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList units = lowered(dict.value(kYearMonthWeekDesignationsKey), locale);
    // The direction word must come first and the unit second, with nothing else in the text.
    if (parts.size() == 2 && units.size() >= 3) {
        int direction = 0;
        if (lowered(dict.value(kEarlierTimeDesignationsKey), locale).contains(parts.first()))
            direction = -1;
        else if (lowered(dict.value(kLaterTimeDesignationsKey), locale).contains(parts.first()))
            direction = 1;
        const qsizetype unit = units.indexOf(parts.last());
        if (direction != 0 && unit >= 0) {
            // Adding years or months keeps to the last day of a shorter month: "last month" on 31
            // March gives the end of February.
            const QDate date = unit == 0 ? today.addYears(direction)
                : unit == 1              ? today.addMonths(direction)
                                         : today.addDays(7 * direction);
            return localDateTime(date, QTime(0, 0));
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> parseNumbers(const QString& text, const QVariantMap& dict, const QDateTime& now)
{
    // Groups 1 to 3 are the date numbers and 4 to 6 the time; the third number, the time and its
    // seconds are optional. A dot may close the date, as in "31.12.". The anchors refuse a text
    // with anything left over.
    static const QRegularExpression& pattern = *new QRegularExpression(QStringLiteral(
        "^(\\d{1,4})[./\\-](\\d{1,4})(?:[./\\-](\\d{1,4}))?\\.?(?:[ ,T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    QString ordering = dict.value(kDateTimeOrderingKey).toString().toUpper();
    // The hour's place is of no use here, as the pattern takes a time only after the date. What
    // remains must be D, M and Y once each, so "DMYH" becomes "DMY"; anything else falls back to
    // "MDY".
    ordering.remove(QLatin1Char('H'));
    if (ordering.size() != 3 || !ordering.contains(QLatin1Char('D')) || !ordering.contains(QLatin1Char('M'))
        || !ordering.contains(QLatin1Char('Y')))
        ordering = QStringLiteral("MDY");

    const QStringList numbers = {match.captured(1), match.captured(2), match.captured(3)};
    const bool hasYear = !numbers.at(2).isEmpty();
    // A long first number counts as a year, and a year with just one more number, such as
    // "2005-12", names no day.
    if (numbers.at(0).size() > 2 && !hasYear)
        return std::nullopt;
    // A leading year overrides the dictionary's ordering. Without a third number the Y is dropped,
    // so that the letters still line up with the numbers: "12/31" is read with "MD" and keeps the
    // current year.
    if (numbers.at(0).size() > 2)
        ordering = QStringLiteral("YMD");  // 2005-12-31
    else if (!hasYear)
        ordering.remove(QLatin1Char('Y'));

    int day = 0, month = 0, year = now.date().year();
    for (qsizetype i = 0; i < ordering.size(); ++i) {
        const int value = numbers.at(i).toInt();
        switch (ordering.at(i).toLatin1()) {
        case 'D': day = value; break;
        case 'M': month = value; break;
        case 'Y': year = fullYear(value, int(numbers.at(i).size()), now.date().year()); break;
        }
    }
    QTime time(0, 0);
    if (match.hasCaptured(4) && !match.captured(4).isEmpty())
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    // Ranges are not checked before this point: month 13, 31 February or 25:00 make an invalid
    // QDate or QTime, which localDateTime() turns into nullopt.
    return localDateTime(QDate(year, month, day), time);
}

// Tries the fullest form first; the text must fit one of the formats as a whole. The result is the
// start of that day, as these forms carry no time.
std::optional<QDateTime> parseLocaleForms(const QString& text, const QLocale& locale)
{
    for (int style : {kDateStyleFull, kDateStyleLong, kDateStyleMedium}) {
        const QDate date = locale.toDate(text, localeDateFormat(locale, style));
        if (date.isValid())
            return localDateTime(date, QTime(0, 0));
    }
    return std::nullopt;
}

}  // namespace

QVariantMap dateDesignationsForLocale(const QLocale& locale)
{
    const LanguageWords& words = wordsFor(locale);
    QVariantList hours;
    for (const auto& [hour, names] : words.hours) {
        QVariantList entry{hour};
        for (const QString& name : names)
            entry.append(name);
        // The QVariant wrapper keeps each entry a nested list; appending the bare QVariantList
        // would add its elements to hours one by one.
        hours.append(QVariant(entry));
    }
    return {
        {kDateTimeOrderingKey, QString::fromLatin1(words.ordering)},
        {kEarlierTimeDesignationsKey, words.earlier},
        {kHourNameDesignationsKey, hours},
        {kLaterTimeDesignationsKey, words.later},
        {kNextDayDesignationsKey, words.nextDay},
        {kNextNextDayDesignationsKey, words.nextNextDay},
        {kPriorDayDesignationsKey, words.priorDay},
        {kThisDayDesignationsKey, words.thisDay},
        {kYearMonthWeekDesignationsKey, words.yearMonthWeek},
    };
}

std::optional<QDateTime> dateWithNaturalLanguageString(const QString& text, const QVariantMap& localeDict,
                                                       const QLocale& locale, const QDateTime& now)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return std::nullopt;
    // "Today" has to be the local day, which may differ from the day in the zone the caller's
    // moment is in.
    const QDateTime localNow = now.toLocalTime();
    if (auto date = parseWords(locale.toLower(simplified), localeDict, locale, localNow))
        return date;
    // Numbers get the text in its original case, because the pattern accepts only a capital T
    // between date and time.
    if (auto date = parseNumbers(simplified, localeDict, localNow))
        return date;
    return parseLocaleForms(simplified, locale);
}
