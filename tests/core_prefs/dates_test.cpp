/*
 * Pins down date handling around MacTime, a count of local wall-clock seconds since 1904 that ends
 * at 0xFFFFFFFF. The tests cover conversion and clamping, formatting, rewriting and comparing
 * typed text, a locale's word lists, and the parser for phrases such as yesterday. The expected
 * numbers hold in one time zone, so it is set during static initialisation, and the fixture puts
 * the default locale back to US English around each test. Several tests are tables of cases run
 * against one shared control object.
 */
#include "core/ui_text/NaturalLanguageDateParser.h"
#include "core/ui_text/QVDateUtilities.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <ctime>
#include <limits>

namespace {

// A zone with summer time and a known history, set before anything reads the local zone.
const bool zoneIsSet = [] {
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ through this call. Berlin is one hour ahead of UTC in
    // winter and two in summer, and the expected values rely on it.
    tzset();
    return true;
}();

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class DateUtilities : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zoneIsSet);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process, so a test that left it German would change
    // the texts later ones expect.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    QVDateUtilities& dates = QVDateUtilities::sharedControl();
};

}  // namespace

TEST_F(DateUtilities, MacTimeIsLocalWallClockSince1904)
{
    const struct {
        QDateTime date;
        MacTime seconds;
    } cases[] = {
        {local(1904, 1, 1), 0},
        {local(2001, 1, 1), 3061152000u},
        {local(2010, 7, 1, 12), 3360830400u},  // summer time: still the wall clock
        {local(2040, 2, 6, 6, 28, 15), 0xFFFFFFFFu},
    };
    // 2001-01-01 is 35430 days after the start, and 35430 times 86400 is 3061152000. Noon on
    // 2010-07-01 is 38898.5 days, with no hour taken off for summer time. The last case is 49710
    // days and 23295 seconds.
    for (const auto& c : cases) {
        // Starts false, so the check below proves that the call set it.
        bool ok = false;
        EXPECT_EQ(QVDateUtilities::macTimeFromDateTime(c.date, &ok), c.seconds) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_TRUE(ok);
        EXPECT_EQ(QVDateUtilities::dateTimeFromMacTime(c.seconds), c.date) << c.seconds;
    }
    // Zero is midnight in Berlin, which is 23:00 UTC on the day before.
    EXPECT_EQ(QVDateUtilities::dateTimeFromMacTime(0).toUTC(), QDateTime(QDate(1903, 12, 31), QTime(23, 0), Qt::UTC));
}

TEST_F(DateUtilities, DatesOutsideTheRangeAreClampedNotWrapped)
{
    const struct {
        QDateTime date;
        MacTime clamped;
    } cases[] = {
        {local(1903, 12, 31, 23, 59, 59), 0},
        {local(1800, 6, 1), 0},
        {local(2040, 2, 6, 6, 28, 16), 0xFFFFFFFFu},
        {local(2100, 1, 1), 0xFFFFFFFFu},
        {QDateTime(), 0},
    };
    for (const auto& c : cases) {
        // Starts true this time, so that a flag left untouched fails. The first case is one second
        // before the range and the third one second after it; wrapped, each would land at the
        // opposite end. A null date counts as out of range too.
        bool ok = true;
        EXPECT_EQ(QVDateUtilities::macTimeFromDateTime(c.date, &ok), c.clamped);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    // At the ends of qint64 there is no room for arithmetic: adding the offset from 1904 to the
    // largest value would overflow, so the limits must be found without that sum.
    EXPECT_EQ(QVDateUtilities::macTimeFromUnixSeconds(std::numeric_limits<qint64>::min(), &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(QVDateUtilities::macTimeFromUnixSeconds(std::numeric_limits<qint64>::max(), &ok), 0xFFFFFFFFu);
    EXPECT_FALSE(ok);
    // A catalog date: 1970-01-01T00:00Z is 01:00 in Berlin.
    EXPECT_EQ(QVDateUtilities::macTimeFromUnixSeconds(0, &ok), 2082844800u + 3600u);
    EXPECT_TRUE(ok);
}

TEST_F(DateUtilities, FormatsInTheStyleAsked)
{
    const struct {
        MacTime seconds;
        int style;
        bool isDate;
        bool withTime;
        const char* text;
    } cases[] = {
        {0, 1, true, false, "1/1/04"},
        {0, 2, true, false, "Jan 1, 1904"},
        {0, 3, true, false, "January 1, 1904"},
        {0, 4, true, false, "Friday, January 1, 1904"},
        {3360830400u, 1, true, true, "7/1/10 12:00:00 PM"},
        {3360830400u + 59, 2, false, true, "12:00:59 PM"},
        {3360830400u, 0, true, false, ""},
        {3360830400u, 9, true, false, ""},
    };
    // Styles 1 to 4 go from the shortest date to the fullest. With the date switched off, 59
    // seconds past noon prints as the time alone. Styles 0 and 9 lie outside that range and give
    // an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(dates.stringWithSeconds(c.seconds, c.style, c.isDate, c.withTime), c.text)
            << c.seconds << " style " << c.style;
    EXPECT_EQ(dates.wrongDate(), local(2001, 1, 1));
}

TEST_F(DateUtilities, FormattersAreSharedAndFollowTheLocale)
{
    const auto first = dates.formatterWithKey("3-1-0");
    // The same key must return the same formatter, and a key that differs in its last part another
    // one.
    EXPECT_EQ(dates.formatterWithKey("3-1-0"), first);
    EXPECT_NE(dates.formatterWithKey("3-1-1"), first);

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The formatters held so far were built for US English; after this call the same key has to
    // give a new one.
    dates.localeChanged();
    const auto rebuilt = dates.formatterWithKey("3-1-0");
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(dates.stringWithSeconds(3061152000u, 3, true, false), "1. Januar 2001");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Needed a second time, or German formatters would stay in the shared object for the tests
    // that follow.
    dates.localeChanged();
    EXPECT_EQ(dates.stringWithSeconds(3061152000u, 3, true, false), "January 1, 2001");
}

TEST_F(DateUtilities, DayStartIsMidnightOfTheSameDay)
{
    const struct {
        QDateTime date;
        QDateTime dayStart;
    } cases[] = {
        {local(2010, 7, 1, 23, 59, 59), local(2010, 7, 1)},
        {local(2010, 3, 28, 23, 59, 59), local(2010, 3, 28)},  // the day summer time begins
        {local(2010, 10, 31, 12), local(2010, 10, 31)},         // and ends
        {local(1904, 1, 1, 0, 0, 5), local(1904, 1, 1)},
        {local(2040, 2, 6, 6, 28, 15), local(2040, 2, 6)},
    };
    for (const auto& c : cases) {
        // In wall-clock seconds a day is 86400 long even when the clocks change, so midnight is
        // the value less its remainder: 4294967295 leaves 23295, and 4294944000 is the start of
        // 2040-02-06.
        const MacTime start = dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(c.date));
        EXPECT_EQ(QVDateUtilities::dateTimeFromMacTime(start), c.dayStart) << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(DateUtilities, TypedDatesAreRewrittenInTheChosenStyle)
{
    // The expected text for today has to be worked out at run time, in the short style those cases
    // ask for.
    const QString today = dates.stringWithSeconds(
        QVDateUtilities::macTimeFromDateTime(QDateTime::currentDateTime()), 1, true, false);
    const struct {
        const char* typed;
        int style;
        bool valid;
        QString text;
    } cases[] = {
        {"today", 1, true, today},
        {"Today", 1, true, today},
        {"12/31/05", 1, true, "12/31/05"},
        {"12/31/2005", 3, true, "December 31, 2005"},
        {"2005-12-31", 1, true, "12/31/05"},
        {"December 31, 2005", 1, true, "12/31/05"},
        {"Dec 31, 2005", 1, true, "12/31/05"},
        {"banana", 1, false, "banana"},
        {"", 1, false, ""},
        {"13/31/05", 1, false, "13/31/05"},
        {"2/30/05", 1, false, "2/30/05"},
        {"1/1/1900", 1, false, "1/1/1900"},   // before Mac time begins
        {"3/1/2041", 1, false, "3/1/2041"},   // after it ends
    };
    for (const auto& c : cases) {
        // The call rewrites its argument, so each case needs its own string. Valid text comes back
        // in the chosen style, as 12/31/2005 becomes December 31, 2005 in style 3; invalid text
        // stays as typed. A real date that MacTime cannot hold is invalid as well.
        QString text = QString::fromUtf8(c.typed);
        EXPECT_EQ(dates.isValidStringDate(text, c.style), c.valid) << c.typed;
        EXPECT_EQ(text, c.text) << c.typed;
    }
}

TEST_F(DateUtilities, ComparesTypedDates)
{
    EXPECT_TRUE(dates.dateStringIsSmaller("yesterday", "today"));
    EXPECT_FALSE(dates.dateStringIsSmaller("today", "yesterday"));
    // The comparison is strict, so equal days give false. Unreadable text on either side gives
    // false too, which means that a false answer does not prove the first date to be the later
    // one.
    EXPECT_FALSE(dates.dateStringIsSmaller("today", "today"));
    EXPECT_TRUE(dates.dateStringIsSmaller("12/30/05", "12/31/05"));
    EXPECT_FALSE(dates.dateStringIsSmaller("nonsense", "today"));
    EXPECT_FALSE(dates.dateStringIsSmaller("today", "nonsense"));
}

TEST_F(DateUtilities, LocaleDictionaryOrdersByTheShortFormat)
{
    const QVariantMap dict = dates.localeDateDict();
    EXPECT_EQ(dict.value(kDateTimeOrderingKey), "MDYH");
    for (const QString& key : {kEarlierTimeDesignationsKey, kHourNameDesignationsKey, kLaterTimeDesignationsKey,
                               kNextDayDesignationsKey, kNextNextDayDesignationsKey, kPriorDayDesignationsKey,
                               kThisDayDesignationsKey, kYearMonthWeekDesignationsKey})
        EXPECT_FALSE(dict.value(key).toList().isEmpty()) << key.toStdString();
    EXPECT_EQ(dates.localeTodayString(), "today");
    EXPECT_EQ(dates.localeYesterdayString(), "yesterday");
}

TEST(NaturalLanguageDates, WordsAndNumbersInTwoLanguages)
{
    // A fixed moment makes relative words testable. From 15:30 on 14 July, today drops the time
    // and gives midnight, last week goes back seven days to 7 July, and next month keeps the day
    // and gives 14 August.
    const QDateTime now = local(2010, 7, 14, 15, 30);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QVariantMap germanDict = dateDesignationsForLocale(german);
    EXPECT_EQ(germanDict.value(kDateTimeOrderingKey), "DMYH");
    const QVariantMap englishDict = dateDesignationsForLocale(english);

    const struct {
        const char* text;
        bool inGerman;
        QDateTime expected;
    } cases[] = {
        {"today", false, local(2010, 7, 14)},
        {"yesterday", false, local(2010, 7, 13)},
        {"tomorrow", false, local(2010, 7, 15)},
        {"day after tomorrow", false, local(2010, 7, 16)},
        {"today noon", false, local(2010, 7, 14, 12)},
        {"last week", false, local(2010, 7, 7)},
        {"next month", false, local(2010, 8, 14)},
        {"7/4", false, local(2010, 7, 4)},
        {"7/4/76", false, local(1976, 7, 4)},
        {"7/4/25", false, local(2025, 7, 4)},
        {"12/31/05 10:30", false, local(2005, 12, 31, 10, 30)},
        {"heute", true, local(2010, 7, 14)},
        {"Gestern", true, local(2010, 7, 13)},
        {"übermorgen", true, local(2010, 7, 16)},
        {"31.12.05", true, local(2005, 12, 31)},
        {"31.12.2005", true, local(2005, 12, 31)},
        {"4.7.", true, local(2010, 7, 4)},
    };
    // A date without a year takes it from now, so 7/4 falls in 2010. Two-digit years are placed in
    // a century: 76 is 1976 and 25 is 2025. German dates put the day first, and Gestern shows that
    // capitals do not matter.
    for (const auto& c : cases) {
        const auto date = dateWithNaturalLanguageString(QString::fromUtf8(c.text), c.inGerman ? germanDict : englishDict,
                                                        c.inGerman ? german : english, now);
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(*date, c.expected) << c.text;
    }
    // The whole text must be understood: trailing words, a fourth number, a first number too large
    // for a month or a keyword with nothing after it make the parse fail.
    for (const char* bad : {"31.12.05 extra", "yesterday-ish", "32/1/05", "1/2/3/4", "next"})
        EXPECT_FALSE(dateWithNaturalLanguageString(QString::fromUtf8(bad), englishDict, english, now)) << bad;
    // The German order puts the day first, so this asks for day 12 of a month that does not exist,
    // though the same text is a good date in English.
    EXPECT_FALSE(dateWithNaturalLanguageString("12/31/05", germanDict, german, now)) << "month 31";
}

TEST_F(DateUtilities, MinutesAndSeconds)
{
    const struct {
        const char* minutes;
        const char* seconds;
        bool valid;
        const char* result;
    } cases[] = {
        {"5", "7", true, "05:07"},   {"12", "30", true, "12:30"}, {"0", "0", true, "00:00"},
        {"60", "0", false, "60"},    {"0", "60", false, "0"},     {"abc", "", true, "00:00"},
        {" 7x", "3", true, "07:03"}, {"59", "59", true, "59:59"}, {"99999999999", "1", false, "99999999999"},
    };
    // Digits are read from the front after blanks, so the 7x case counts as 7, and text without
    // digits as 0. From 60 upwards either part is refused and the minutes stay as typed, as does a
    // number too long for an integer.
    for (const auto& c : cases) {
        QString minutes = c.minutes;
        EXPECT_EQ(dates.isValidStringWithMinutes(minutes, c.seconds, ":"), c.valid) << c.minutes;
        EXPECT_EQ(minutes, c.result) << c.minutes;
    }
    QString minutes = "1";
    // The separator is the caller's choice, and the joined text replaces the minutes argument.
    EXPECT_TRUE(dates.isValidStringWithMinutes(minutes, "2", "'"));
    EXPECT_EQ(minutes, "01'02");
}

TEST_F(DateUtilities, DaysOfMonth)
{
    const struct {
        int month, year, days;
    } cases[] = {{1, 2001, 31}, {2, 2000, 29}, {2, 2001, 28}, {2, 1900, 29}, {4, 2001, 30}, {6, 2001, 30},
                 {9, 2001, 30}, {11, 2001, 30}, {12, 2001, 31}, {13, 2001, 31}, {0, 2001, 31}, {-1, 2001, 31}};
    // Months outside 1 to 12 are answered with 31 days: 13, 0 and -1 show it.
    for (const auto& c : cases)
        EXPECT_EQ(dates.daysOfMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}
