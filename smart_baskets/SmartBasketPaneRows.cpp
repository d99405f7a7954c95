/*
 * Each builder takes the contents of one row's controls, refuses the row early when a needed value
 * is missing or unusable, and otherwise fills a map with the operator and its values. The builders
 * share no state and can be called in any order; validity checks on dates and durations are
 * callbacks in RowEnvironment. Numbers typed as text go through doubleValueOfText, and whole
 * numbers through intOf on top of it. Rows with an optional second bound first write false for it
 * and replace that only for a range operator.
 */
#include "smart_baskets/SmartBasketPaneRows.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace sbcriteria;

namespace sb_rows {

namespace {

// Both range operators need a second bound, so the negated one goes through the same checks.
bool isBetween(int op) { return op == kRangeBetween || op == kRangeNotBetween; }

// The cast drops the fraction: 2.9 becomes 2.
int intOf(const QString& text) { return int(doubleValueOfText(text)); }

QVariantMap twoKeys(const QString& first, const QVariant& a, const QString& second, const QVariant& b)
{
    return {{first, a}, {second, b}};
}

}  // namespace

Row textRow(int op, const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return twoKeys(kWhichItemKey, op, kStringKey, text);
}

Row yearRow(int op, const QString& text)
{
    bool ok = false;
    const int year = text.toInt(&ok);
    // The length test is on the typed text, not the number: "0050" is accepted and stored as 50,
    // while "198" and "0000" are refused.
    if (text.size() != 4 || !ok || year == 0)
        return std::nullopt;
    return twoKeys(kWhichItemKey, op, kYearKey, year);
}

Row bitRateRow(int op, const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Unlike the year, the bit rate is stored as a string, with no numeric check here.
    return twoKeys(kWhichItemKey, op, kBitRateKey, text);
}

Row durationRow(int op, const QString& minutes, const QString& seconds, const QString& separator, int tolerance,
                const RowEnvironment& environment)
{
    if (minutes.isEmpty())
        return std::nullopt;
    // The check works on a copy, and the duration is computed from that copy after the check. An
    // environment without this callback makes the row unusable.
    QString rewritten = minutes;
    if (!environment.isValidStringWithMinutes || !environment.isValidStringWithMinutes(rewritten, seconds, separator))
        return std::nullopt;
    // 3 minutes and 25 seconds are stored as 205.
    const int duration = 60 * intOf(rewritten) + intOf(seconds);
    return QVariantMap{{kWhichItemKey, op}, {kDurationKey, duration}, {kToleranceKey, tolerance}};
}

std::pair<int, int> minutesAndSeconds(int duration)
{
    // A negative duration shows as 0:00; 205 splits into 3 and 25.
    const int total = std::max(0, duration);
    return {total / 60, total % 60};
}

QString toleranceLabel(int seconds)
{
    return QString::number(seconds) + u'"';
}

int toleranceOfLabel(const QString& label)
{
    return intOf(label);
}

Row dateRow(int op, const QString& date, const QString& betweenDate, const RowEnvironment& environment)
{
    // The copy goes to the checks and to the comparison with the second date, while the row stores
    // the text as it was typed.
    QString first = date;
    if (date.isEmpty() || !environment.isValidStringDate || !environment.isValidStringDate(first, 3))
        return std::nullopt;
    QVariantMap row{{kWhichItemKey, op}, {kDateKey, date}, {kBetweenDateKey, false}};
    // The second date is read only for a range, so for other operators its content cannot make the
    // row unusable.
    if (isBetween(op)) {
        QString second = betweenDate;
        if (betweenDate.isEmpty() || !environment.isValidStringDate(second, 3) || !environment.dateStringIsSmaller
            || !environment.dateStringIsSmaller(first, second))
            return std::nullopt;
        row.insert(kBetweenDateKey, betweenDate);
    }
    return row;
}

Row coordinateRow(const CoordinateKeys& keys, const Tolerance& tolerance, int op, const Bound& first,
                  const QString& hemisphere, const Bound& second)
{
    if (first.degrees.isEmpty())
        return std::nullopt;
    const int td = intOf(tolerance.degrees), tm = intOf(tolerance.minutes);
    const double ts = doubleValueOfText(tolerance.seconds);
    // One non-zero part turns the tolerance on, and then all three parts are stored as numbers: 0
    // degrees, 30 minutes, 0 seconds gives true, 0, 30, 0.0. With all parts zero, the three values
    // are stored as false instead. Only the seconds keep a fraction.
    const bool hasTolerance = td != 0 || tm != 0 || ts != 0.0;
    QVariantMap row{{kIsToleranceKey, hasTolerance},
                    {kToleranceDegressValueKey, hasTolerance ? QVariant(td) : QVariant(false)},
                    {kToleranceMinutesValueKey, hasTolerance ? QVariant(tm) : QVariant(false)},
                    {kToleranceSecondValueKey, hasTolerance ? QVariant(ts) : QVariant(false)},
                    {keys.whichItem, op},
                    {keys.degrees, intOf(first.degrees)},
                    {keys.minutes, intOf(first.minutes)},
                    {keys.seconds, doubleValueOfText(first.seconds)},
                    {keys.ref, hemisphere},
                    {keys.betweenDegrees, false},
                    {keys.betweenMinutes, false},
                    {keys.betweenSeconds, false}};
    // The hemisphere is stored once and serves both bounds. A range from 10 to 9 degrees is
    // refused.
    if (isBetween(op)) {
        // Only the degrees are compared: equal degrees are a usable range whatever the minutes.
        if (intOf(second.degrees) < intOf(first.degrees))
            return std::nullopt;
        row.insert(keys.betweenDegrees, intOf(second.degrees));
        row.insert(keys.betweenMinutes, intOf(second.minutes));
        row.insert(keys.betweenSeconds, doubleValueOfText(second.seconds));
    }
    return row;
}

Row pixelRow(const QString& key, const QString& betweenKey, int op, const QString& first, const QString& second)
{
    // The zero test comes after truncation, so "0.5" is refused like "0".
    const int v = intOf(first);
    if (first.isEmpty() || v == 0)
        return std::nullopt;
    QVariantMap row{{kWhichItemKey, op}, {key, v}, {betweenKey, false}};
    if (isBetween(op)) {
        const int w = intOf(second);
        // Equal bounds are refused here, unlike in coordinateRow: 800 to 1200 is usable, 800 to
        // 800 is not.
        if (w == 0 || w <= v)
            return std::nullopt;
        row.insert(betweenKey, w);
    }
    return row;
}

QVariantMap orientationRow(int op, int orientation)
{
    return twoKeys(kWhichItemKey, op, kWhichItem2Key, orientation);
}

// Tags outside 1 to 19 come back unchanged. For the others a letter resets the field first, and
// then the tag selects the limit and whether exceeding it beeps.
TypedField typedPhotoField(int tag, const QString& text, double stepperMaximum)
{
    TypedField result{text, false};
    if (tag < 1 || tag > 19)
        return result;
    // Any Unicode letter counts, so "1e5" becomes "0" rather than being read as an exponent. This
    // reset does not beep.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    if (text.contains(letter)) {
        result.text = QStringLiteral("0");
        return result;
    }
    // For fields with a fraction. With a limit of 60, "61,5" is read as 61.5 and becomes "60.000"
    // with a beep. A zero is normalised to "0.0", but an emptied field stays empty so that the
    // user can go on typing.
    const auto secondsRule = [&](double limit) {
        result.text.replace(u',', u'.');
        const double v = doubleValueOfText(result.text);
        if (v > limit) {
            result.text = QString::asprintf("%1.3f", limit);
            result.beep = true;
        } else if (v == 0.0 && !result.text.isEmpty()) {
            result.text = QStringLiteral("0.0");
        }
    };
    const double v = doubleValueOfText(text);
    switch (tag) {
    // With a maximum of 10, typing 12 leaves "10" and beeps.
    case 1:
    case 2:
        if (v > stepperMaximum) {
            result.text = QString::number(int(stepperMaximum));
            result.beep = true;
        }
        break;
    case 3:
        secondsRule(stepperMaximum);
        break;
    case 6:
    case 9:
    case 12:
    case 15:
        secondsRule(60.0);
        break;
    // These tags have only the letter check; without their own cases they would fall into the
    // default and be capped at 60.
    case 16:
    case 17:
    case 18:
    case 19:
        break;
    default: {
        // These caps apply without a beep: 95 in tag 4 becomes "90", and 75 in tag 5 becomes "60".
        const int limit = (tag == 4 || tag == 7) ? 90 : (tag == 10 || tag == 13) ? 180 : 60;
        if (v > limit)
            result.text = QString::number(limit);
        break;
    }
    }
    return result;
}

Row labelRow(int op, const QVariantList& whichItems)
{
    if (whichItems.isEmpty())
        return std::nullopt;
    return twoKeys(kWhichItemKey, op, kWhichItemsKey, whichItems);
}

QVariantMap locationRow(int op, const QStringList& paths, bool subFolders)
{
    // Each path becomes its own QVariant, so kPathsKey holds a QVariantList and not a QStringList.
    return {{kWhichItemKey, op}, {kPathKey, QString()}, {kPathsKey, QVariant(QVariantList(paths.begin(), paths.end()))}, {kSearchSubFolderKey, subFolders}};
}

QVariantMap reportRow(int cell)
{
    return {{kWhichItemKey, cell}};
}

QVariantMap groupExtremeRow(int op, int which, bool multiple)
{
    return {{kWhichItemKey, op}, {kWhichItem2Key, which}, {kMultipleReportKey, multiple}};
}

QVariantMap libraryRow(int op)
{
    return {{kWhichItemKey, op}};
}

QVariantList checkedLibraryEntries(const QVariantList& list, bool excludes)
{
    if (list.isEmpty())
        return {};
    // Only the first element of the list is read; the candidates are its children.
    const QVariantList entries = list.first().toMap().value(kLibEntryChildKey).toList();
    QVariantList chosen;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        // Only a check value of exactly 1 counts as ticked.
        if (entry.value(kLibEntryCheckKey).toInt() != 1)
            continue;
        // A ticked main library in first place stands for the whole list, so the loop ends there
        // and later ticks are not read. When it is not ticked, the containers after it are
        // collected one by one.
        if (entry.value(kLibEntryIsMainLibraryKey).toBool() && i == 0) {
            if (!excludes)
                chosen.append(entry);
            break;
        }
        chosen.append(entry);
    }
    return chosen;
}

}  // namespace sb_rows
