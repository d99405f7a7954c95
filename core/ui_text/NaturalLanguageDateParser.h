#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariantMap>
#include <optional>

// Dates as users type them in criteria fields, read with a locale dictionary:
// - a day word: "today", "yesterday", "tomorrow", "day after tomorrow" (and the hour words: "today noon");
// - an earlier or later word with a year, month or week word: "last week", "next month";
// - numbers in the dictionary's date ordering ("MDYH": 12/31/05, 12/31); a four-digit first number
//   is a year (2005-12-31); a two-digit year lies within 80 years before and 20 after now;
// - the locale's long and medium date forms ("December 31, 2005", "Dec 31, 2005").
// An optional time h:mm or h:mm:ss may follow a date in numbers.

inline const QString kDateTimeOrderingKey = QStringLiteral("NSDateTimeOrdering");
inline const QString kEarlierTimeDesignationsKey = QStringLiteral("NSEarlierTimeDesignations");
inline const QString kHourNameDesignationsKey = QStringLiteral("NSHourNameDesignations");
inline const QString kLaterTimeDesignationsKey = QStringLiteral("NSLaterTimeDesignations");
inline const QString kNextDayDesignationsKey = QStringLiteral("NSNextDayDesignations");
inline const QString kNextNextDayDesignationsKey = QStringLiteral("NSNextNextDayDesignations");
inline const QString kPriorDayDesignationsKey = QStringLiteral("NSPriorDayDesignations");
inline const QString kThisDayDesignationsKey = QStringLiteral("NSThisDayDesignations");
inline const QString kYearMonthWeekDesignationsKey = QStringLiteral("NSYearMonthWeekDesignations");

// The date words of the locale's language (English for languages we have no words for), under the
// keys above: string lists, and for the hour names lists of [hour, word, word ...].
// "NSDateTimeOrdering" holds the language's usual ordering.
QVariantMap dateDesignationsForLocale(const QLocale& locale);

// The local date (and time) the text names; nullopt when it names none.
std::optional<QDateTime> dateWithNaturalLanguageString(const QString& text, const QVariantMap& localeDict,
                                                       const QLocale& locale = QLocale(),
                                                       const QDateTime& now = QDateTime::currentDateTime());
