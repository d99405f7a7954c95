#pragma once
#include "smart_baskets/SBRowControls.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace sbpane {

// What the row rules need of the date, duration, type-list and file utilities; tests replace members.
struct RowEnvironment {
    int sizeDivider = 1000;
    // A typed date is replaced by its normalised text in dateType (1 short, 3 long); false when it names no day.
    std::function<bool(QString& text, int dateType)> isValidStringDate;
    std::function<bool(const QString& first, const QString& second)> dateStringIsSmaller;
    std::function<bool(QString& minutes, const QString& seconds, const QString& separator)> isValidStringWithMinutes;
    std::function<bool(QString& list, bool kindOFType, qint32* itemsCount)> typesInStringAreRigth;
    // Whether an item exists at a path.
    std::function<bool(const QString& path)> itemExistsAtPath;

    // The application's own utilities and size divider.
    static RowEnvironment standard();
};

// The criterion struct of one row: a dictionary with exactly the given keys (each key the row does not
// fill holds false), or nullopt when a value is missing or invalid. A type, extension or creator list is
// rewritten into its accepted form, in the row's "field1" too.
std::optional<QVariantMap> criteriaWithDict(RowControlsDictionary& row, const QStringList& keys,
                                            const RowEnvironment& environment);

// The ticked and enabled items of a multiple-choice pop-up: an item tagged 0 to 9 gives its label
// basket's location label, any other its tag.
QVariantList multiplePopupValue(const ControlState& popup);

// A size typed in the unit of scaleTag as bytes: value x D for tag 1, value x D x D for any other tag.
quint64 scaledSize(qint64 value, int scaleTag, int sizeDivider);

// The row's controls follow its check box (sender): input fields become editable or not, the combo box
// also enabled, other controls enabled; fixed labels are left alone. Shared controls stay enabled while
// the sibling row is on. When the row goes on, "field1" takes the insertion point.
void updateCriteriaControl(const ControlState& sender, RowControlsDictionary& row);

}  // namespace sbpane
