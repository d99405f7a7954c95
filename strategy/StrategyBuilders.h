#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The criteria builders of the strategy steps, and the rows of their label tables. Every builder takes
// the criteria so far and answers them with its keys added.
namespace strategy_builders {

// A types text ("'PDF ','APDF'") and an extensions text ("\"pdf\",\"pdp\""); either may be empty. When
// one is not, the kind "is not an alias" is added too; two empty texts change nothing.
QVariantMap addToCriteria(QVariantMap criteria, const QString& types, const QString& extensions);
QVariantMap addKindToCriteria(QVariantMap criteria, int whichItem, int whichItem2);
// The basket's location rule: value 1 the items inside the folders, 2 those outside them.
QVariantMap addCopyLocationsToCriteria(QVariantMap criteria, int value, const QStringList& paths);
// Same name and dates; with tag 2 (files only) also the same size and content.
QVariantMap addFinalCriteria(QVariantMap criteria, int tag);

// An extensions text of bare extensions, in order.
QString extensionsText(const QStringList& extensions);

// The smart-basket criteria with every criterion off: where a strategy's basket starts.
QVariantMap emptyBasketCriteria();

// What the rows of an Aperture library need to know of the installed application.
struct ApertureFacts {
    QString appPath;
    int version = 0;
};
// The location records as table rows: library parts added behind their record (the iPod of iTunes, the
// Aperture of iPhoto, one row per chosen Aperture project). *notShowCount gets the index of a record not
// to show (an Aperture library searched by projects alone); it is left as it is otherwise.
QVariantList getLocations(QVariantList records, int* notShowCount, const ApertureFacts& aperture);
// Takes the row at index out of rows (index < 0: none) and answers it (empty when none).
QVariantList separeNotShowItems(QVariantList& rows, int index);
// Both in one: the rows a label table shows.
QVariantList labelTableRows(const QVariantList& records, const ApertureFacts& aperture);

// Whether a row is a library row, and the icon path and name it is shown with.
bool isLibraryRow(const QVariantMap& row);
struct LibraryDisplay {
    QString iconPath;
    QString name;
};
LibraryDisplay libraryDisplay(const QVariantMap& row);

}  // namespace strategy_builders
