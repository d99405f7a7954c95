#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The comparisons of the smart-basket item tests, as pure functions of plain values.
namespace sbmatch {

// Text operators (1 contains, 2 starts with, 3 ends with, 4 is, 5 is not, 6 does not contain):
// case-insensitive and otherwise literal. Code 0 (no operator) passes.
bool textPasses(int code, const QString& itemText, const QString& criterionText);
// The code of the first flag set, in code order; 0 when none is.
int textCode(bool contains, bool starts, bool ends, bool is, bool isNot, bool doesntContain);

// Day operators, with the codes of the date criteria. An unknown day on the criterion's side (a date
// text that named no day) passes nothing.
enum class DayTest { none, is, before, after, between, notBetween, isNot };
bool dayPasses(DayTest test, qint64 itemDay, std::optional<qint64> day, std::optional<qint64> betweenDay);

// Size operators (1 is, 2 less, 3 greater, 4 between, 5 not between), unsigned 64-bit.
enum class SizeTest { none, is, less, greater, between, notBetween };
bool sizePasses(SizeTest test, uint64_t size, uint64_t value, uint64_t betweenValue);

// Ranges with a tolerance, both bounds left out (latitude, longitude). A comparison that cannot be
// decided (not a number) lets the value pass it.
enum class RangeTest { none, is, less, greater, between, notBetween };
bool coordinatePasses(RangeTest test, double x, double value, double betweenValue, double tolerance);
// Pixel sizes, compared unsigned; between includes its bounds.
bool pixelsPass(RangeTest test, uint32_t pixels, uint32_t value, uint32_t betweenValue);

// Number operators with a tolerance on both sides of the duration.
enum class NumberTest { none, is, less, greater };
bool durationPasses(NumberTest test, int32_t duration, int32_t value, int32_t tolerance);
bool numberPasses(NumberTest test, int32_t number, int32_t value);
// The year of a year tag: its leading digits, 0 when it begins with none.
int32_t yearOfText(const QString& text);

// Whether the examined character of the text is a decimal digit: the last character without
// separators, else the one just after the rightmost occurrence of any separator. A null text, a text
// where no separator occurs and a text with no examined character answer false.
bool stringContainsNumber(const QString* text, const QStringList& separators);
// The name without its extension, by the rule of path extensions (a leading dot starts no extension).
QString nameWithoutExtension(const QString& name);

// Permission operators on the owner's bits of a mode and the owner's user id.
enum class PermissionTest { none, readWrite, read, write, noAccess, ownership, notOwnership };
bool permissionsPass(PermissionTest test, uint16_t mode, uint32_t ownerID, uint32_t userID);

// A camera text "make, model" split at its first ", ": the make is the text before (the whole text
// without one), the model the second part (none without one).
QString cameraMakeOf(const QString& camera);
std::optional<QString> cameraModelOf(const QString& camera);

}  // namespace sbmatch
