#pragma once
#include "criteria_panes/RowConversion.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>

// The rows of the music, photo and miscellaneous panes of the smart-basket editor as criterion
// structs: what a row's controls hold in, the struct (every key of the row, unused ones holding NO)
// or nullopt for a row that cannot be used. No widget is touched here.
namespace sb_rows {

using Row = std::optional<QVariantMap>;

// ---- music ----
// Song name, artist, album, genre, camera make and model: {"whichItem", "string"}; empty text is unusable.
Row textRow(int op, const QString& text);
// {"whichItem", "year"}: exactly four characters of a non-zero number.
Row yearRow(int op, const QString& text);
// {"whichItem", "bitRate"}: the text as typed, not empty.
Row bitRateRow(int op, const QString& text);
// {"whichItem", "duration" (seconds), "tolerance"}: minutes not empty, minutes and seconds below 60.
Row durationRow(int op, const QString& minutes, const QString& seconds, const QString& separator, int tolerance,
                const RowEnvironment& environment);
// A stored duration as the minutes and seconds fields show it.
std::pair<int, int> minutesAndSeconds(int duration);
// The tolerance label: the whole number and the seconds mark.
QString toleranceLabel(int seconds);
int toleranceOfLabel(const QString& label);

// ---- photo ----
// {"whichItem", "date", "betweenDate"}: dates as typed; the second, for between, later than the first.
Row dateRow(int op, const QString& date, const QString& betweenDate, const RowEnvironment& environment);
struct Tolerance {
    QString degrees, minutes, seconds;
};
struct Bound {
    QString degrees, minutes, seconds;
};
// The twelve keys of a latitude or longitude struct.
Row coordinateRow(const sbcriteria::CoordinateKeys& keys, const Tolerance& tolerance, int op, const Bound& first,
                  const QString& hemisphere, const Bound& second);
// {"whichItem", key, betweenKey}: the first bound not 0; between: the second above the first.
Row pixelRow(const QString& key, const QString& betweenKey, int op, const QString& first, const QString& second);
QVariantMap orientationRow(int op, int orientation);

// A numeric photo field as typing leaves it (field tags 1 to 19); beep when the computer beeps.
struct TypedField {
    QString text;
    bool beep = false;
};
TypedField typedPhotoField(int tag, const QString& text, double stepperMaximum);

// ---- miscellaneous ----
// Location label and duplicate in: {"whichItem", "whichItems"}; no chosen entry is unusable.
Row labelRow(int op, const QVariantList& whichItems);
// The location row with its list of paths (stored form); an empty list stays a rule.
QVariantMap locationRow(int op, const QStringList& paths, bool subFolders);
QVariantMap reportRow(int cell);
QVariantMap groupExtremeRow(int op, int which, bool multiple);
QVariantMap libraryRow(int op);

// The chosen entries of a loaded library list ("libArray"): the library entry alone when it is ticked
// first and the row does not exclude; otherwise every ticked container. Copies, never the list's own.
QVariantList checkedLibraryEntries(const QVariantList& list, bool excludes);

}  // namespace sb_rows
