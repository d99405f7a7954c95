/*
 * Formats numbers, byte sizes, durations and angles as text, and reads an integer from the start
 * of a text. Plain numbers and sizes share one decimal formatter, which rounds through the C
 * library and then puts in the locale's separators and sign itself. The locale and the localized
 * unit names are loaded together when the shared object is made, and the later formatting calls
 * only read them. Durations and angles use fixed layouts that do not depend on the locale.
 */
#include "core/ui_text/QVNumberUtilities.h"

#include "core/state/ApplicationState.h"
#include "platform/strings.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const QString kBytesKey = QStringLiteral("byte");
const QString kKiloBytesKey = QStringLiteral("Kb");
const QString kMegaBytesKey = QStringLiteral("Mb");
const QString kGigaBytesKey = QStringLiteral("Gb");
const QString kTeraBytesKey = QStringLiteral("Tb");

// The most decimals of a plain number: 1234.5678 gives 1,234.568 in an English locale.
constexpr int kPlainMaximumFractionDigits = 3;
// The scale values that sizeToFormatString() treats specially: 1 always shows bytes, 2 goes no
// further than kilobytes and 4 allows gigabytes and terabytes. Any other value stops at megabytes.
constexpr qint16 kScaleBytes = 1;
constexpr qint16 kScaleKiloBytes = 2;
constexpr qint16 kScaleTeraBytes = 4;

// The C library rounds the exact binary value, ties to even, as the locale formatters do
// (Qt's own formatting rounds ties up).
QString cFormatted(double number, int fractionDigits)
{
    // Ties to even means that 0.125 with two digits gives 0.12, while 0.375 gives 0.38.
    std::array<char, 400> buffer{};  // room for the largest finite double
    std::snprintf(buffer.data(), buffer.size(), "%.*f", fractionDigits, number);
    return QString::fromLatin1(buffer.data());
}

QString twoDigits(int value) { return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value); }

}  // namespace

QVNumberUtilities& QVNumberUtilities::sharedControl()
{
    // Never destroyed, so it can still be used while other static objects are being torn down.
    static QVNumberUtilities& shared = *new QVNumberUtilities;
    return shared;
}

QVNumberUtilities::QVNumberUtilities() { initializeNumberFormat(); }

void QVNumberUtilities::initializeNumberFormat()
{
    locale_ = QLocale();
    bytes_ = pl::localizedString(kBytesKey);
    kBytes_ = pl::localizedString(kKiloBytesKey);
    mBytes_ = pl::localizedString(kMegaBytesKey);
    gBytes_ = pl::localizedString(kGigaBytesKey);
    tBytes_ = pl::localizedString(kTeraBytesKey);
}

// The minimum must not exceed the maximum: rounding yields exactly the maximum number of decimals,
// and zeros are then only taken away, never added.
QString QVNumberUtilities::formatDecimal(double number, int minimumFractionDigits, int maximumFractionDigits) const
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number < 0 ? locale_.negativeSign() + QStringLiteral("∞") : QStringLiteral("∞");

    // Rounding comes before grouping because it can add a digit: 999.9996 with three decimals
    // becomes "1000.000" and then "1,000".
    QString digits = cFormatted(number, maximumFractionDigits);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    while (fraction.size() > minimumFractionDigits && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    QString grouped;
    const QString separator = locale_.groupSeparator();
    for (qsizetype i = 0; i < integerPart.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits left, itself
        // included: "1234567" is split at index 1 and 4 into 1,234,567.
        if (i > 0 && (integerPart.size() - i) % 3 == 0)
            grouped += separator;
        grouped += integerPart.at(i);
    }
    QString text = grouped;
    if (!fraction.isEmpty())
        text += locale_.decimalPoint() + fraction;
    // Looks at the rounded digits, so that -0.0004, which becomes "-0.000", is shown as 0 without
    // a sign.
    const bool isZero = integerPart.count(QLatin1Char('0')) == integerPart.size()
        && fraction.count(QLatin1Char('0')) == fraction.size();
    if (negative && !isZero)
        text.prepend(locale_.negativeSign());
    return text;
}

QString QVNumberUtilities::numberToFormatString(double number) const
{
    return formatDecimal(number, 0, kPlainMaximumFractionDigits);
}

QString QVNumberUtilities::sizeToFormatString(quint64 size, qint16 scale, bool doublePrecision) const
{
    const double divider = double(SizeDivider());
    double value = double(size);
    // The unit is appended directly; a blank before it has to be part of the localized name.
    if (value < divider || scale == kScaleBytes)
        return numberToFormatString(value) + bytes_;

    QString unit;
    value /= divider;
    if (value < divider || scale == kScaleKiloBytes) {
        unit = kBytes_;
    } else {
        value /= divider;
        // With a divider of 1000, five billion bytes at scale 4 go on to 5.0 gigabytes, while at a
        // scale such as 0 they stay 5,000.0 megabytes.
        if (value < divider || scale != kScaleTeraBytes) {
            unit = mBytes_;
        } else {
            value /= divider;
            if (value < divider) {
                unit = gBytes_;
            } else {
                value /= divider;
                unit = tBytes_;
            }
        }
    }
    // The same minimum and maximum keep the number of decimals fixed, so 2 is shown as 2.0 or
    // 2.00.
    const int digits = doublePrecision ? 2 : 1;
    return formatDecimal(value, digits, digits) + unit;
}

QString QVNumberUtilities::secondsToFormatString(qint32 seconds) const
{
    if (seconds <= 0)
        return QStringLiteral("00:00");
    int minutes = seconds / 60;
    const int rest = seconds - 60 * minutes;
    QString text;
    // Hours appear only from 60 minutes on and are not padded: 3725 seconds give 1:02:05, 125
    // seconds give 02:05.
    if (minutes > 59) {
        const int hours = minutes / 60;
        minutes -= 60 * hours;
        text = QString::number(hours) + QLatin1Char(':');
    }
    return text + twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

// The test is written as a negation so that NaN fails it too; zero and negative angles also give
// an empty text. The sign is not shown, so the direction has to come from reference. Below the
// upper limit the product stays under 8e15, well within 64 bits.
QString QVNumberUtilities::mpsFromDegrees(double degrees, const QString& reference) const
{
    // Garbage from a photo's tags (infinite or huge) gives no text rather than an overflow.
    if (!(degrees > 0) || degrees >= double(std::numeric_limits<int>::max()))
        return QString();
    // Rounded once, to the thousandths of a second shown, so that 59.9996" carries into the minutes
    // (and 60' into the degrees) instead of reading 60.000".
    constexpr qint64 kThousandthsPerMinute = 60 * 1000;
    constexpr qint64 kThousandthsPerDegree = 60 * kThousandthsPerMinute;
    // 12.5125 degrees are 45045000 thousandths: 12 whole degrees, 1845000 left over for 30
    // minutes, and 45000 for 45.000 seconds.
    const qint64 total = std::llround(degrees * double(kThousandthsPerDegree));
    const qint64 wholeDegrees = total / kThousandthsPerDegree;
    const qint64 minutes = total % kThousandthsPerDegree / kThousandthsPerMinute;
    const double seconds = double(total % kThousandthsPerMinute) / 1000.0;
    return QString::number(wholeDegrees) + QStringLiteral("\u00B0 ") + QString::number(minutes) + QStringLiteral("' ")
        + cFormatted(seconds, 3) + QStringLiteral("\" ") + reference;
}

// Skips leading blanks, takes one sign and stops at the first character that is no digit: "12abc"
// gives 12 and an empty text 0.
qint64 integerValueOfText(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stops at the first digit that leaves the 32-bit range. The magnitude may be one larger
        // for a negative number, so "-99999999999" gives -2147483648 and "99999999999" gives
        // 2147483647.
        if (value > std::numeric_limits<qint32>::max()) {
            value = std::numeric_limits<qint32>::max() + qint64(negative ? 1 : 0);
            break;
        }
    }
    return negative ? -value : value;
}
