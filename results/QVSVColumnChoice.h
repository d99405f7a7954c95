#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class QVSVFoundItemsController;

// One check box of the column chooser: the group (matrix) it sits in, its tag there, and the column
// record it stands for when it is newly ticked.
struct QVSVColumnChoiceCell {
    QString matrix;
    int tag = 0;
    QString identifier;
    double width = 0;
    int position = 0;
};

// What the column chooser answers and how a list's column array is written back.
class QVSVColumnChoice {
public:
    static inline const QString kCellMark = QStringLiteral("CellMark");

    // The 29 check boxes in their fixed order ("CellMark" asks for a mark column, "Flag" or "Check").
    static const std::vector<QVSVColumnChoiceCell>& cells();
    // The record of the "Name" column, which has no check box and is always shown.
    static QVariantMap nameRecord();
    static QVariantMap recordOf(const QVSVColumnChoiceCell& cell);

    // The answer for the ticked check boxes (identifiers, "CellMark" included) and the columns the chooser
    // was shown with: kept columns keep their width and position, new ones take their defaults, then all
    // are sorted by position and renumbered 0, 1, 2 ...
    static QVariantList answer(const QSet<QString>& ticked, const QVariantList& shown);

    // Copies of the stored entries with the column's width set (a resize).
    static QVariantList withWidth(const QVariantList& stored, const QString& identifier, double width);
    // Copies of the stored entries with each position asked of indexOf (a move; -1 keeps the position),
    // sorted by position.
    static QVariantList withPositions(const QVariantList& stored, const std::function<int(const QString&)>& indexOf);

    // The stored array of the list's column set (its session, or the selected user basket's "Columns");
    // empty without a session key.
    static QVariantList storedColumns(const QVSVFoundItemsController& controller);
    // Writes the array where the list's column set lives and saves; false without a session key.
    static bool storeColumns(QVSVFoundItemsController& controller, const QVariantList& columns);
};
