/*
 * Decides whether one value of an item passes one criterion, for text, days, sizes, coordinates,
 * pixels, durations, numbers and permissions, and cuts years, file names and camera texts into
 * comparable parts. The functions keep no state and can be called in any order. Tests set to none,
 * and text codes outside 1 to 6, let the item pass, so an unset criterion excludes nothing.
 */
#include "smart_baskets/SmartBasketMatching.h"

#include <cmath>

namespace sbmatch {
namespace {

const QString kCameraSeparator = QStringLiteral(", ");

// The comparisons of the coordinate tests: a value that is not a number lets the comparison pass.
bool less(double a, double b) { return std::isnan(a) || std::isnan(b) || a < b; }
// Letting NaN pass means that an unusable coordinate or limit does not reject the item by itself.
bool greater(double a, double b) { return std::isnan(a) || std::isnan(b) || a > b; }

}  // namespace

// An empty criterion is contained in any text, so code 1 then passes every item and code 6 none.
bool textPasses(int code, const QString& itemText, const QString& criterionText)
{
    switch (code) {
    case 1: return itemText.contains(criterionText, Qt::CaseInsensitive);
    case 2:
        return itemText.size() >= criterionText.size() && itemText.startsWith(criterionText, Qt::CaseInsensitive);
    case 3: return itemText.size() >= criterionText.size() && itemText.endsWith(criterionText, Qt::CaseInsensitive);
    case 4: return itemText.compare(criterionText, Qt::CaseInsensitive) == 0;
    case 5: return itemText.compare(criterionText, Qt::CaseInsensitive) != 0;
    case 6: return !itemText.contains(criterionText, Qt::CaseInsensitive);
    default: return true;
    }
}

// The array order must match the codes in textPasses. The first flag set wins: starts and isNot
// together give 2. With no flag the result is 0, which passes any text.
int textCode(bool contains, bool starts, bool ends, bool is, bool isNot, bool doesntContain)
{
    const bool flags[] = {contains, starts, ends, is, isNot, doesntContain};
    for (int i = 0; i < 6; ++i)
        if (flags[i])
            return i + 1;
    return 0;
}

bool dayPasses(DayTest test, qint64 itemDay, std::optional<qint64> day, std::optional<qint64> betweenDay)
{
    if (test == DayTest::none)
        return true;
    // A missing day fails each real test, even isNot; only none, handled above, passes without
    // one.
    if (!day)
        return false;
    switch (test) {
    case DayTest::is: return itemDay == *day;
    case DayTest::before: return itemDay < *day;
    case DayTest::after: return itemDay > *day;
    // Both end days count as inside. A missing second day fails this test and notBetween alike.
    case DayTest::between: return betweenDay && *day <= itemDay && itemDay <= *betweenDay;
    case DayTest::notBetween: return betweenDay && (itemDay < *day || itemDay > *betweenDay);
    case DayTest::isNot: return itemDay != *day;
    case DayTest::none: break;
    }
    return true;
}

bool sizePasses(SizeTest test, uint64_t size, uint64_t value, uint64_t betweenValue)
{
    switch (test) {
    case SizeTest::is: return size == value;
    case SizeTest::less: return size < value;
    case SizeTest::greater: return size > value;
    // Both limits belong to the range, and notBetween is its exact opposite: for 10 to 20, the
    // size 20 is between and 21 is not.
    case SizeTest::between: return value <= size && size <= betweenValue;
    case SizeTest::notBetween: return size < value || size > betweenValue;
    case SizeTest::none: break;
    }
    return true;
}

bool coordinatePasses(RangeTest test, double x, double value, double betweenValue, double tolerance)
{
    switch (test) {
    // The ends are open: value 10 with tolerance 0.5 accepts 9.6 but not 9.5.
    case RangeTest::is: return less(value - tolerance, x) && less(x, value + tolerance);
    // With a tolerance of zero or more the first comparison covers the second, so 10.4 still
    // passes as less than 10 at tolerance 0.5.
    case RangeTest::less: return less(x, value + tolerance) || less(x, value - tolerance);
    case RangeTest::greater: return greater(x, value + tolerance) || greater(x, value - tolerance);
    case RangeTest::between: return less(value - tolerance, x) && less(x, betweenValue + tolerance);
    // The range is widened before it is excluded: for 10 to 20 with tolerance 0.5, 9.4 and 20.6
    // pass, 9.6 does not.
    case RangeTest::notBetween: return less(x, value - tolerance) || greater(x, betweenValue + tolerance);
    case RangeTest::none: break;
    }
    return true;
}

bool pixelsPass(RangeTest test, uint32_t pixels, uint32_t value, uint32_t betweenValue)
{
    switch (test) {
    case RangeTest::is: return pixels == value;
    case RangeTest::less: return pixels < value;
    case RangeTest::greater: return pixels > value;
    case RangeTest::between: return value <= pixels && pixels <= betweenValue;
    case RangeTest::notBetween: return pixels < value || pixels > betweenValue;
    case RangeTest::none: break;
    }
    return true;
}

bool durationPasses(NumberTest test, int32_t duration, int32_t value, int32_t tolerance)
{
    // Widened to 64 bits so that value plus or minus tolerance cannot overflow near the 32-bit
    // limits.
    const qint64 d = duration;
    const qint64 low = qint64(value) - tolerance;
    const qint64 high = qint64(value) + tolerance;
    switch (test) {
    // Both ends are excluded, so a tolerance of 1 means equality and a tolerance of 0 matches
    // nothing.
    case NumberTest::is: return low < d && d < high;
    case NumberTest::less: return d < high || d < low;
    case NumberTest::greater: return d > high || d > low;
    case NumberTest::none: break;
    }
    return true;
}

bool numberPasses(NumberTest test, int32_t number, int32_t value)
{
    switch (test) {
    case NumberTest::is: return number == value;
    case NumberTest::less: return number < value;
    case NumberTest::greater: return number > value;
    case NumberTest::none: break;
    }
    return true;
}

// Reads the leading digits only: "1999-05" gives 1999, and text that does not start with a digit
// gives 0.
int32_t yearOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qint64 year = 0;
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            break;
        year = year * 10 + (c.unicode() - u'0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (year > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(year);
}

// Looks at a single character: the last one when no separators are given, otherwise the one right
// after the rightmost separator. With "_" as separator "img_7a" passes and "img7" does not.
bool stringContainsNumber(const QString* text, const QStringList& separators)
{
    if (!text)
        return false;
    qsizetype examined = -1;
    if (separators.isEmpty()) {
        examined = text->size() - 1;
    } else {
        qsizetype rightmost = -1;
        qsizetype after = -1;
        for (const QString& separator : separators) {
            // An empty separator would be found at the end of the text and hide the real ones.
            if (separator.isEmpty())
                continue;
            const qsizetype found = text->lastIndexOf(separator);
            if (found > rightmost) {
                rightmost = found;
                after = found + separator.size();
            }
        }
        if (rightmost < 0)
            return false;
        examined = after;
    }
    // Catches an empty text and a separator that ends the text, where there is no character to
    // examine.
    if (examined < 0 || examined >= text->size())
        return false;
    return text->at(examined).isDigit();
}

QString nameWithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Names such as ".profile" and "name." stay whole; "a.tar.gz" loses only its last part and
    // gives "a.tar".
    if (dot <= 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

bool permissionsPass(PermissionTest test, uint16_t mode, uint32_t ownerID, uint32_t userID)
{
    switch (test) {
    case PermissionTest::readWrite: return (mode & 0600) != 0;
    // All three owner bits are compared, so 0444 passes while 0600 and 0500 do not; group and
    // other bits have no effect.
    case PermissionTest::read: return (mode & 0700) == 0400;
    case PermissionTest::write: return (mode & 0700) == 0200;
    case PermissionTest::noAccess: return (mode & 0700) == 0;
    case PermissionTest::ownership: return ownerID == userID;
    case PermissionTest::notOwnership: return ownerID != userID;
    case PermissionTest::none: break;
    }
    return true;
}

QString cameraMakeOf(const QString& camera)
{
    const qsizetype at = camera.indexOf(kCameraSeparator);
    // Without a separator the whole text counts as the make, while cameraModelOf then answers
    // nullopt.
    return at < 0 ? camera : camera.left(at);
}

std::optional<QString> cameraModelOf(const QString& camera)
{
    const QStringList parts = camera.split(kCameraSeparator);
    if (parts.size() < 2)
        return std::nullopt;
    // Only the second part is returned: "A, B, C" gives "B".
    return parts.at(1);
}

}  // namespace sbmatch
