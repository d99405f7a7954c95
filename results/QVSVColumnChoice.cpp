/*
 * Works out the column records behind the column chooser and reads or writes them where the
 * current list keeps its set. A fixed table links check boxes to default records; answer() merges
 * the ticked ones with the columns already shown, while withWidth() and withPositions() produce
 * changed copies after a resize or a move. These functions save nothing themselves: storeColumns()
 * does that, and it picks the place as storedColumns() does, by the controller's session key and
 * whether a user basket is selected.
 */
#include "results/QVSVColumnChoice.h"

#include "results/QVSVColumnSessions.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"

#include <algorithm>

namespace {

inline const QString kBasketsPreference = QStringLiteral("Baskets");
inline const QString kBasketColumnsKey = QStringLiteral("Columns");

int positionOf(const QVariant& entry)
{
    return entry.toMap().value(column_record_keys::position).toInt();
}

QString identifierOf(const QVariant& entry)
{
    return entry.toMap().value(column_record_keys::identifier).toString();
}

// Entries with equal positions keep their relative order, which decides ties in answer() and
// withPositions().
void sortByPosition(QVariantList& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QVariant& a, const QVariant& b) { return positionOf(a) < positionOf(b); });
}

}  // namespace

const std::vector<QVSVColumnChoiceCell>& QVSVColumnChoice::cells()
{
    // The table is built on the first call and never destroyed, so the returned reference stays
    // valid even while other static objects are torn down at exit. Positions follow the default
    // column order: the three mark entries share 1, and 4 is left free for the Name record.
    static const std::vector<QVSVColumnChoiceCell>& table = *new std::vector<QVSVColumnChoiceCell>{
        {QStringLiteral("sorvaneMtx"), 0, QStringLiteral("DuplicateGroup"), 90, 0},
        {QStringLiteral("sorvaneMtx"), 2, kCellMark, 20, 1},
        {QStringLiteral("sorvaneMarkMtx"), 1, QStringLiteral("Flag"), 20, 1},
        {QStringLiteral("sorvaneMarkMtx"), 2, QStringLiteral("Check"), 20, 1},
        {QStringLiteral("systemMtx"), 0, QStringLiteral("SystemLabel"), 20, 2},
        {QStringLiteral("sorvaneMtx"), 1, QStringLiteral("SorvaneLabel"), 20, 3},
        {QStringLiteral("systemMtx"), 3, QStringLiteral("Parent"), 200, 5},
        {QStringLiteral("dateSizeMtx"), 0, QStringLiteral("Date_Modified"), 150, 6},
        {QStringLiteral("dateSizeMtx"), 1, QStringLiteral("Date_Created"), 150, 7},
        {QStringLiteral("dateSizeMtx"), 2, QStringLiteral("Size"), 80, 8},
        {QStringLiteral("typeMtx"), 0, QStringLiteral("Type"), 60, 9},
        {QStringLiteral("typeMtx"), 1, QStringLiteral("Extension"), 80, 10},
        {QStringLiteral("typeMtx"), 2, QStringLiteral("Creator"), 60, 11},
        {QStringLiteral("systemMtx"), 1, QStringLiteral("Kind"), 150, 12},
        {QStringLiteral("systemMtx"), 2, QStringLiteral("Path"), 200, 13},
        {QStringLiteral("songMtx"), 0, QStringLiteral("Song_Name"), 150, 14},
        {QStringLiteral("songMtx"), 1, QStringLiteral("Artist"), 150, 15},
        {QStringLiteral("songMtx"), 2, QStringLiteral("Album"), 150, 16},
        {QStringLiteral("genreMtx"), 0, QStringLiteral("Genre"), 150, 17},
        {QStringLiteral("genreMtx"), 1, QStringLiteral("Year"), 150, 18},
        {QStringLiteral("mediaMtx"), 1, QStringLiteral("Duration"), 80, 19},
        {QStringLiteral("mediaMtx"), 0, QStringLiteral("Bit_Rate"), 60, 20},
        {QStringLiteral("latitudeMtx"), 0, QStringLiteral("Date_Taken"), 150, 21},
        {QStringLiteral("latitudeMtx"), 1, QStringLiteral("Latitude"), 150, 22},
        {QStringLiteral("latitudeMtx"), 2, QStringLiteral("Longitude"), 150, 23},
        {QStringLiteral("pixelsMtx"), 0, QStringLiteral("Pixels_Width"), 80, 24},
        {QStringLiteral("pixelsMtx"), 1, QStringLiteral("Pixels_Height"), 80, 25},
        {QStringLiteral("pixelsMtx"), 2, QStringLiteral("Camera"), 150, 26},
        {QStringLiteral("pixelsMtx"), 3, QStringLiteral("Orientation"), 150, 27},
    };
    return table;
}

QVariantMap QVSVColumnChoice::recordOf(const QVSVColumnChoiceCell& cell)
{
    return {{column_record_keys::identifier, cell.identifier},
            {column_record_keys::width, cell.width},
            {column_record_keys::position, cell.position}};
}

QVariantMap QVSVColumnChoice::nameRecord()
{
    return {{column_record_keys::identifier, QStringLiteral("Name")},
            {column_record_keys::width, 200.0},
            {column_record_keys::position, 4}};
}

// Starts from default records, swaps in the shown record where there is one, then sorts and
// renumbers. With Name at 0 and Size at 1 shown and Kind newly ticked, the positions 0, 1 and 12
// become 0, 1 and 2. A column that is shown but no longer ticked is dropped, except Name.
QVariantList QVSVColumnChoice::answer(const QSet<QString>& ticked, const QVariantList& shown)
{
    const bool markWanted = ticked.contains(kCellMark);
    QVariantList collected;
    for (const QVSVColumnChoiceCell& cell : cells()) {
        // CellMark is only a switch for the mark columns and must not become a column record
        // itself.
        if (cell.identifier == kCellMark || !ticked.contains(cell.identifier))
            continue;
        // Flag and Check need two ticks, their own and CellMark; ticking CellMark alone adds no
        // column.
        const bool isMark = cell.identifier == QLatin1String("Flag") || cell.identifier == QLatin1String("Check");
        if (isMark && !markWanted)
            continue;
        collected.append(recordOf(cell));
    }
    // Added last, Name comes after any other column that has the same position when the sort runs.
    collected.append(nameRecord());
    for (QVariant& entry : collected) {
        const QString identifier = identifierOf(entry);
        for (const QVariant& kept : shown) {
            if (identifierOf(kept) == identifier) {
                // The whole shown record replaces the default one, so the user's width and
                // position survive, along with any further keys it holds.
                entry = kept.toMap();
                break;
            }
        }
    }
    sortByPosition(collected);
    // Closes the gaps and ties left by mixing default and kept positions; the sort must come
    // first, because the index becomes the position.
    for (int position = 0; position < collected.size(); ++position) {
        QVariantMap entry = collected.at(position).toMap();
        entry.insert(column_record_keys::position, position);
        collected[position] = entry;
    }
    return collected;
}

// The stored list is left untouched. An identifier that is not in it gives back an equal copy, and
// no record is added.
QVariantList QVSVColumnChoice::withWidth(const QVariantList& stored, const QString& identifier, double width)
{
    QVariantList copies = stored;
    for (QVariant& entry : copies) {
        if (identifierOf(entry) != identifier)
            continue;
        QVariantMap record = entry.toMap();
        if (record.value(column_record_keys::width).toDouble() != width) {
            record.insert(column_record_keys::width, width);
            entry = record;
        }
        // Only the first record with this identifier is changed.
        break;
    }
    return copies;
}

QVariantList QVSVColumnChoice::withPositions(const QVariantList& stored,
                                             const std::function<int(const QString&)>& indexOf)
{
    QVariantList copies = stored;
    for (QVariant& entry : copies) {
        const int index = indexOf(identifierOf(entry));
        // A column that indexOf does not know keeps its old position and is still sorted with the
        // others, so its number may then equal a new one. Positions are not renumbered here.
        if (index < 0)
            continue;
        QVariantMap record = entry.toMap();
        record.insert(column_record_keys::position, index);
        entry = record;
    }
    sortByPosition(copies);
    return copies;
}

QVariantList QVSVColumnChoice::storedColumns(const QVSVFoundItemsController& controller)
{
    bool userBasket = false;
    const QString key = controller.currentSession(&userBasket);
    if (key.isEmpty())
        return {};
    if (userBasket) {
        const QVariantMap baskets = result_prefs::value(kBasketsPreference, QVariant()).toMap();
        const QVariantMap entry = baskets.value(key).toMap();
        // An array that is stored but empty counts as an answer. The controller's current columns
        // are used only when the basket has no such key, which includes a basket absent from the
        // preference.
        if (entry.contains(kBasketColumnsKey))
            return entry.value(kBasketColumnsKey).toList();
        return controller.currentColumns();
    }
    return result_prefs::value(result_prefs::listViewSessions, QVariant()).toMap().value(key).toList();
}

bool QVSVColumnChoice::storeColumns(QVSVFoundItemsController& controller, const QVariantList& columns)
{
    bool userBasket = false;
    const QString key = controller.currentSession(&userBasket);
    if (key.isEmpty())
        return false;
    if (userBasket) {
        QVariantMap baskets = result_prefs::value(kBasketsPreference, QVariant()).toMap();
        // Only a basket already in the preference is rewritten, with its other keys kept; no entry
        // is created for an unknown one. The controller gets the new columns in both cases, and
        // the result is true.
        if (baskets.contains(key)) {
            QVariantMap entry = baskets.value(key).toMap();
            entry.insert(kBasketColumnsKey, columns);
            baskets.insert(key, entry);
            result_prefs::setValue(kBasketsPreference, baskets);
        }
        controller.changeSmartBasketColumns(columns);
        return true;
    }
    // The whole map is read, changed under one key and written back, so the column sets of the
    // other sessions are preserved.
    QVariantMap sessions = result_prefs::value(result_prefs::listViewSessions, QVariant()).toMap();
    sessions.insert(key, columns);
    result_prefs::setValue(result_prefs::listViewSessions, sessions);
    return true;
}
