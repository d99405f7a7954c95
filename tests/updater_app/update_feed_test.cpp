/*
 * Checks how the updater compares versions, picks a feed entry by language and words sizes and
 * percentages. Tables of inputs and expected answers are run through one call per row. The tests
 * share no objects, but the number test changes the default locale of the whole process and
 * therefore sets it again at its end.
 */
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUNumberFormats.h"
#include "updater/window/QVUpdateStrings.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(UpdateFeed, VersionComparison)
{
    struct Case {
        const char* installed;
        const char* available;
        bool newer;
    };
    // An empty text still counts as one component of value 0. Without that, "" against "1.0" would
    // leave nothing to compare and could not come out as newer.
    const Case table[] = {
        {"1.2", "1.3", true},
        {"1.2", "1.2", false},
        {"1.3", "1.2", false},
        {"1.2", "1.2.1", false},   // only the shorter count is compared
        {"1.2.1", "1.2", false},
        {"1.9", "1.10", true},     // components are integers, not text
        {"1.10", "1.9", false},
        {"2.0", "2.0b1", false},   // "0b1" has the value 0
        {"2.0b1", "2.1", true},
        {"1", "2.0", true},
        {"", "1.0", true},         // an empty installed version is 0
        {"1.0", "", false},
        {"0.9", "x", false},       // a component that is no number is 0
        {"01.2", "1.3", true},
        {"1.2.3", "1.2.4", true},
        {"99999999999", "1", false},  // clamped, never wrapped round
    };
    // The check itself fails only with true or false, so both versions are added to tell which row
    // it was.
    for (const Case& c : table)
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.installed), QString::fromUtf8(c.available)), c.newer)
            << c.installed << " against " << c.available;
}

TEST(UpdateFeed, ReadingByLanguage)
{
    const QVariantMap byLanguage{{"en", "english"}, {"fr", "français"}};
    const QVariantMap feed{{kQVUDirectLink, byLanguage}, {kQVUName, "Plain"}};
    struct Case {
        const char* what;
        QString key;
        std::optional<QString> language;
        QVariant expected;
    };
    // No language and an unknown language differ: the first returns the whole dictionary, the
    // second the "en" entry.
    const QList<Case> table = {
        {"no language: the dictionary as it stands", kQVUDirectLink, std::nullopt, byLanguage},
        {"the language's entry", kQVUDirectLink, QStringLiteral("fr"), QStringLiteral("français")},
        {"a missing language falls back to en", kQVUDirectLink, QStringLiteral("de"), QStringLiteral("english")},
        {"a plain value as it stands", kQVUName, QStringLiteral("fr"), QStringLiteral("Plain")},
        {"a missing key", kQVUWhatNew, QStringLiteral("fr"), QVariant()},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(localizedItemWithDict(feed, c.key, c.language), c.expected);
    }
    // With neither "de" nor "en" present the answer is an invalid value; the "fr" entry is not
    // used in their place.
    EXPECT_FALSE(localizedItemWithDict({{kQVUName, QVariantMap{{"fr", "x"}}}}, kQVUName, QStringLiteral("de")).isValid());
}

TEST(UpdaterNumbers, ByteSizesAndPercentages)
{
    // Fixes the decimal point, which would otherwise follow the machine's settings and break the
    // expected texts.
    QLocale::setDefault(QLocale::c());
    qvupdate::QVNumberUtilities numbers;
    const QString byte = updaterString(kByteKey), kb = updaterString(kKbKey), mb = updaterString(kMbKey),
                  gb = updaterString(kGbKey);
    constexpr quint64 K = 1024;
    struct Case {
        quint64 size;
        int scale;
        bool twoDigits;
        QString expected;
    };
    // The scale caps the unit: 5 * K * K * K bytes read 5.00 in Gb at scale 4, 5120.00 in Mb at 3
    // and 5242880.00 in Kb at 2. A unit starts at exactly 1024 of the one below, so 1023 stays in
    // bytes.
    const QList<Case> table = {
        {1023, 4, true, "1023.00" + byte},
        {1024, 4, true, "1.00" + kb},
        {1024 * K, 4, true, "1.00" + mb},
        {5 * K * K * K, 4, true, "5.00" + gb},
        {2 * K * K * K * K, 4, true, "2048.00" + gb},   // nothing above Gb
        {5 * K * K * K, 2, true, "5242880.00" + kb},
        {5 * K * K * K, 3, true, "5120.00" + mb},       // a scale other than 4 stops at Mb
        {5 * K * K, 1, false, "5242880.0" + byte},
        {1536, 4, false, "1.5" + kb},
    };
    for (const Case& c : table)
        EXPECT_EQ(numbers.sizeToFormatString(c.size, c.scale, c.twoDigits), c.expected) << c.size << " scale " << c.scale;
    // The argument is already a percentage, not a fraction of 1.
    EXPECT_EQ(numbers.percentageToFormatString(12.345), QStringLiteral("12.3%"));
    EXPECT_EQ(numbers.percentageToFormatString(100), QStringLiteral("100.0%"));
    QLocale::setDefault(QLocale::system());
}

}  // namespace
