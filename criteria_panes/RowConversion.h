#pragma once
#include "core/ui_text/QVNumberUtilities.h"
#include "criteria_panes/RowControls.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the row rules need of the date, duration and type-list utilities and of the system; tests
// replace single members.
struct RowEnvironment {
    int sizeDivider = 1000;
    // A typed date is replaced by its normalised text in dateType (1 short, 3 long); false when it names no date.
    std::function<bool(QString& text, int dateType)> isValidStringDate;
    std::function<bool(const QString& first, const QString& second)> dateStringIsSmaller;
    std::function<bool(QString& minutes, const QString& seconds, const QString& separator)> isValidStringWithMinutes;
    std::function<bool(QString& list, bool kindOFType, qint32* itemsCount)> typesInStringAreRigth;

    // The application's own utilities and size divider.
    static RowEnvironment standard();
};

double doubleValueOfText(const QString& text);

// Turns one row into its criterion struct (a dictionary with exactly the given keys, every key that the
// row does not fill holding false), or nullopt when the row is invalid. The rules may change controls of
// the row: a type, extension or creator list is rewritten into its accepted form, and the content row's
// skip boxes are turned off while the size row compares by value; those changes are made in `row`.
std::optional<QVariantMap> criteriaWithDict(RowControlsDictionary& row, const QStringList& keys,
                                            const RowEnvironment& environment);

// A size typed in the unit of scaleTag as bytes: value x D for tag 1, value x D x D for any other tag.
quint64 scaledSize(qint64 value, int scaleTag, int sizeDivider);
