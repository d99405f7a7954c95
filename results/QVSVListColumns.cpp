/*
 * Builds the column table once from two templates, text for titled columns and mark for narrow
 * ones of fixed width, and answers lookups from it. makeTable adjusts single fields of a
 * template's result before pushing a copy, so a change made to the local after push_back would not
 * reach the table. The order of the pushes is the order that table and identifiers give out. A
 * closing pass sets the cell alignment of the columns that need no special one.
 */
#include "results/QVSVListColumns.h"

#include <QSet>

namespace {

using Cell = QVSVListColumn::Cell;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCenter = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The identifier doubles as the header key; a caller that needs another key, as DuplicateGroup
// does, overwrites it afterwards.
QVSVListColumn text(const QString& id, double width, bool caseInsensitive, Cell cell = Cell::Text)
{
    QVSVListColumn column;
    column.identifier = id;
    column.headerKey = id;
    column.width = width;
    column.minWidth = 30;
    column.maxWidth = 1000;
    column.cell = cell;
    column.caseInsensitive = caseInsensitive;
    return column;
}

// Leaves minWidth and maxWidth at 0 and headerKey empty, so the header rests on the image unless
// the caller sets a key.
QVSVListColumn mark(const QString& id, const QString& image, Cell cell, bool ascending)
{
    QVSVListColumn column;
    column.identifier = id;
    column.headerImage = image;
    column.width = 20;
    column.userResizable = false;
    column.cell = cell;
    column.ascending = ascending;
    return column;
}

std::vector<QVSVListColumn> makeTable()
{
    std::vector<QVSVListColumn> table;
    QVSVListColumn group = text(QStringLiteral("DuplicateGroup"), 90, false, Cell::BulletAndText);
    group.headerKey = QStringLiteral("DupGroup");
    group.maxWidth = 120;
    group.cellAlignment = kRight;
    group.headerAlignment = kCenter;
    table.push_back(group);
    table.push_back(mark(QStringLiteral("Flag"), QStringLiteral("VistoFlagHeader"), Cell::Image, false));
    QVSVListColumn check = mark(QStringLiteral("Check"), QString(), Cell::Check, false);
    // The header image is empty here, so the column is titled through a key of one character,
    // U+221A.
    check.headerKey = QString(QChar(0x221A));
    check.headerAlignment = kCenter;
    check.cellAlignment = kCenter;
    table.push_back(check);
    table.push_back(mark(QStringLiteral("SystemLabel"), QStringLiteral("SystemLabelHeader"), Cell::Image, true));
    table.push_back(mark(QStringLiteral("SorvaneLabel"), QStringLiteral("OwnerLabelHeader"), Cell::Image, true));
    table.push_back(text(QStringLiteral("Name"), 200, true, Cell::ImageAndText));
    table.push_back(text(QStringLiteral("Parent"), 200, true));
    table.push_back(text(QStringLiteral("Date_Modified"), 150, false, Cell::Date));
    table.push_back(text(QStringLiteral("Date_Created"), 150, false, Cell::Date));
    QVSVListColumn size = text(QStringLiteral("Size"), 80, false, Cell::RightText);
    size.cellAlignment = kRight;
    size.headerAlignment = kRight;
    table.push_back(size);
    for (const QString& code : {QStringLiteral("Type"), QStringLiteral("Creator")}) {
        QVSVListColumn column = text(code, 1000, false, Cell::CenteredText);
        // Pushed during the second pass, ahead of Creator itself, which gives the order Type,
        // Extension, Creator.
        if (code == QLatin1String("Creator"))
            table.push_back(text(QStringLiteral("Extension"), 80, true));
        // Both limits go back to 0, replacing the 30 and 1000 that text sets; the width of 1000
        // stays.
        column.minWidth = 0;
        column.maxWidth = 0;
        column.userResizable = false;
        column.cellAlignment = kCenter;
        column.headerAlignment = kCenter;
        table.push_back(column);
    }
    table.push_back(text(QStringLiteral("Kind"), 150, true));
    QVSVListColumn path = text(QStringLiteral("Path"), 150, true);
    path.maxWidth = 1500;
    table.push_back(path);
    for (const QString& tag : {QStringLiteral("Song_Name"), QStringLiteral("Artist"), QStringLiteral("Album"),
                               QStringLiteral("Genre")})
        table.push_back(text(tag, 150, true));
    table.push_back(text(QStringLiteral("Year"), 150, false));
    QVSVListColumn duration = text(QStringLiteral("Duration"), 1000, false, Cell::RightText);
    duration.minWidth = 0;
    duration.maxWidth = 0;
    duration.headerAlignment = kCenter;
    duration.cellAlignment = kRight;
    table.push_back(duration);
    // Keeps the plain Text cell, unlike Duration, so the closing pass leaves its values
    // left-aligned under a centred header.
    QVSVListColumn bitRate = text(QStringLiteral("Bit_Rate"), 1000, false);
    bitRate.minWidth = 0;
    bitRate.maxWidth = 0;
    bitRate.headerAlignment = kCenter;
    table.push_back(bitRate);
    table.push_back(text(QStringLiteral("Date_Taken"), 150, false, Cell::Date));
    table.push_back(text(QStringLiteral("Latitude"), 150, false));
    table.push_back(text(QStringLiteral("Longitude"), 150, false));
    for (const QString& pixels : {QStringLiteral("Pixels_Width"), QStringLiteral("Pixels_Height")}) {
        QVSVListColumn column = text(pixels, 80, false, Cell::RightText);
        column.cellAlignment = kRight;
        column.headerAlignment = kRight;
        table.push_back(column);
    }
    table.push_back(text(QStringLiteral("Camera"), 150, true));
    table.push_back(text(QStringLiteral("Orientation"), 150, false));
    for (QVSVListColumn& column : table) {
        // Right, centred and check cells keep what was set above. DuplicateGroup is excepted by
        // name because its cell kind is BulletAndText; without that its kRight would turn into
        // kLeft. Header alignments are not touched here.
        if (column.cell != Cell::RightText && column.cell != Cell::CenteredText && column.cell != Cell::Check
            && column.identifier != QLatin1String("DuplicateGroup"))
            column.cellAlignment = kLeft;
    }
    return table;
}

}  // namespace

const std::vector<QVSVListColumn>& QVSVListColumns::table()
{
    // Built on the first call and never freed, so the reference stays valid until the process
    // ends.
    static const std::vector<QVSVListColumn>& columns = *new std::vector<QVSVListColumn>(makeTable());
    return columns;
}

// Searches from the front for an exact, case-sensitive match and hands out a copy, so changing the
// result does not alter the table. An unknown identifier gives nullopt.
std::optional<QVSVListColumn> QVSVListColumns::column(const QString& identifier)
{
    for (const QVSVListColumn& column : table()) {
        if (column.identifier == identifier)
            return column;
    }
    return std::nullopt;
}

QStringList QVSVListColumns::identifiers()
{
    QStringList ids;
    for (const QVSVListColumn& column : table())
        ids.append(column.identifier);
    return ids;
}

bool QVSVListColumns::showsContent(const QString& identifier)
{
    // Extension, Size and the two file dates are not listed, so they give false, as an unknown
    // identifier does. A new column filled from file content has to be added here too.
    static const QSet<QString>& content = *new QSet<QString>{
        QStringLiteral("Kind"),     QStringLiteral("Song_Name"),    QStringLiteral("Artist"),
        QStringLiteral("Album"),    QStringLiteral("Genre"),        QStringLiteral("Year"),
        QStringLiteral("Duration"), QStringLiteral("Bit_Rate"),     QStringLiteral("Date_Taken"),
        QStringLiteral("Latitude"), QStringLiteral("Longitude"),    QStringLiteral("Pixels_Width"),
        QStringLiteral("Pixels_Height"), QStringLiteral("Camera"),  QStringLiteral("Orientation")};
    return content.contains(identifier);
}
