/*
 * Compares the text made from byte sizes, plain numbers, durations and coordinates with fixed
 * strings. A formatter takes the default locale when it is made and keeps it, while the system
 * version decides whether a size unit is 1000 or 1024 of the one below. Both settings are global
 * to the process, so the fixture sets the locale before each test and puts both back afterwards.
 */
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Formatting in a known locale, with the system version put back afterwards.
class NumberFormatting : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        pl::setSystemVersion(pl::kDefaultSystemVersion);
    }
};

}  // namespace

TEST_F(NumberFormatting, Sizes)
{
    // The scale caps the unit: 1 stays in bytes, 2 stops at KB, 3 at MB, and 4 goes up to TB; 0
    // gives the same text as 3 here. Version 0x105F counts in steps of 1024, 0x1068 in steps of
    // 1000. Bytes have no decimals, larger units have one, or two with double precision.
    const struct {
        int version;
        quint64 size;
        qint16 scale;
        bool doublePrecision;
        const char* text;
    } cases[] = {
        {0x1068, 0, 4, false, "0 bytes"},
        {0x1068, 999, 4, true, "999 bytes"},
        {0x1068, 1000, 4, false, "1.0 KB"},
        {0x1068, 1500000, 4, true, "1.50 MB"},
        {0x1068, 1500000, 4, false, "1.5 MB"},
        {0x1068, 2500000000ull, 4, true, "2.50 GB"},
        {0x1068, 5000000000000000ull, 4, true, "5,000.00 TB"},
        {0x1068, 1234567, 1, false, "1,234,567 bytes"},
        {0x1068, 1000000000, 2, false, "1,000,000.0 KB"},
        {0x1068, 5000000000000ull, 3, true, "5,000,000.00 MB"},
        {0x1068, 5000000000000ull, 0, true, "5,000,000.00 MB"},
        {0x1068, 1125, 4, true, "1.12 KB"},  // ties round to even
        {0x1068, 1135, 4, true, "1.14 KB"},
        {0x105F, 1023, 4, false, "1,023 bytes"},
        {0x105F, 1024, 4, false, "1.0 KB"},
        {0x105F, 1048576, 4, true, "1.00 MB"},
        {0x1068, std::numeric_limits<quint64>::max(), 4, false, "18,446,744.1 TB"},
    };
    for (const auto& c : cases) {
        // The version is set before the object is made, so a row holds whether it is read in the
        // constructor or at the call.
        pl::setSystemVersion(c.version);
        QVNumberUtilities numbers;
        EXPECT_EQ(numbers.sizeToFormatString(c.size, c.scale, c.doublePrecision), c.text)
            << c.size << " scale " << c.scale << " version " << std::hex << c.version;
    }
}

TEST_F(NumberFormatting, PlainNumbersFollowTheLocale)
{
    QVNumberUtilities english;
    EXPECT_EQ(english.numberToFormatString(0), "0");
    EXPECT_EQ(english.numberToFormatString(1234567), "1,234,567");
    EXPECT_EQ(english.numberToFormatString(3.14159), "3.142");
    EXPECT_EQ(english.numberToFormatString(-2.5), "-2.5");
    // At most three decimals are kept, so this rounds to zero, and the minus sign must go with the
    // lost digits.
    EXPECT_EQ(english.numberToFormatString(-0.0001), "0");

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVNumberUtilities german;
    EXPECT_EQ(german.numberToFormatString(1234567.25), "1.234.567,25");
    EXPECT_EQ(english.numberToFormatString(1234567.25), "1,234,567.25");  // kept its own locale
}

TEST_F(NumberFormatting, Durations)
{
    // Hours appear from 3600 seconds on and are not padded; minutes and seconds have two digits,
    // and a negative count reads as zero. For example 45296 is 12 * 3600 + 34 * 60 + 56, and the
    // largest qint32 leaves 847 seconds after 596523 hours, which is 14:07.
    const struct {
        qint32 seconds;
        const char* text;
    } cases[] = {{-5, "00:00"},     {0, "00:00"},       {9, "00:09"},          {59, "00:59"},
                 {61, "01:01"},     {600, "10:00"},     {3599, "59:59"},       {3600, "1:00:00"},
                 {3605, "1:00:05"}, {45296, "12:34:56"}, {360000, "100:00:00"}, {std::numeric_limits<qint32>::max(), "596523:14:07"}};
    QVNumberUtilities numbers;
    for (const auto& c : cases)
        EXPECT_EQ(numbers.secondsToFormatString(c.seconds), c.text) << c.seconds;
}

TEST_F(NumberFormatting, Coordinates)
{
    QVNumberUtilities numbers;
    // The fraction 0.8584 times 60 is 51.504 minutes, and 0.504 times 60 is 30.24 seconds.
    EXPECT_EQ(numbers.mpsFromDegrees(48.8584, "N"), QString::fromUtf8("48° 51' 30.240\" N"));
    EXPECT_EQ(numbers.mpsFromDegrees(45.04, "N"), QString::fromUtf8("45° 2' 24.000\" N"));
    EXPECT_EQ(numbers.mpsFromDegrees(2.2945, "E"), QString::fromUtf8("2° 17' 40.200\" E"));
    // Zero and negative degrees give an empty string, just like values that are not finite or are
    // far too large.
    for (double bad : {0.0, -3.5, std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_TRUE(numbers.mpsFromDegrees(bad, "N").isEmpty()) << bad;
}

// Seconds that round up to 60.000 at three decimals carry into the minutes, and 60 minutes into the
// degrees; a value just below stays in its minute.
TEST_F(NumberFormatting, CoordinatesCarryRoundedSeconds)
{
    struct Case {
        double degrees;
        const char* text;
    };
    // The row 0.1 / 3600000 is 0.0001 seconds: it rounds to 0.000 but is above zero, so it gives
    // text where 0.0 gives none. The last row is 0.0000036 seconds short of 90 degrees and carries
    // all the way up.
    const Case cases[] = {
        {43.3, "43° 18' 0.000\" N"},                                  // 43° 17' 59.99999…"
        {10 + 59 / 60.0 + 59.9996 / 3600, "11° 0' 0.000\" N"},        // seconds and minutes both carry
        {10 + 59 / 60.0 + 59.9994 / 3600, "10° 59' 59.999\" N"},
        {10 + 29 / 60.0 + 59.9996 / 3600, "10° 30' 0.000\" N"},       // only the seconds carry
        {45.5, "45° 30' 0.000\" N"},
        {0.1 / 3600000, "0° 0' 0.000\" N"},
        {89.999999999, "90° 0' 0.000\" N"},
    };
    QVNumberUtilities numbers;
    for (const Case& c : cases)
        EXPECT_EQ(numbers.mpsFromDegrees(c.degrees, "N"), QString::fromUtf8(c.text)) << c.degrees;
}

TEST(NumberUtilities, SharedInstanceIsOne)
{
    // Addresses are compared, because two separate objects could format alike.
    EXPECT_EQ(&QVNumberUtilities::sharedControl(), &QVNumberUtilities::sharedControl());
}
