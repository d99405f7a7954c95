#pragma once
#include "criteria_panes/RowControls.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class QButtonGroup;
class QObject;

// The controls of one criterion row under their row keys, and the row's value entries (taken when the
// row is read, so they are the pane's state of that moment).
struct RowWidgets {
    int controlsTag = 0;
    std::map<QString, QPointer<QObject>> controls;
    std::function<void(RowControlsDictionary&)> values;
};

// Reads the controls' states; writes back what the rules changed (a field's text only when it differs,
// so the cursor stays where the user types).
RowControlsDictionary readRow(const RowWidgets& row);
void applyRow(const RowWidgets& row, const RowControlsDictionary& states);
ControlState readControl(const QObject* control);

// A field that stands for a value of its own (today's date) is held disabled: the enabling rules make it
// read-only or not, but never enable it again until it is released.
inline constexpr char kHeldDisabledProperty[] = "heldDisabled";
void holdFieldDisabled(class QLineEdit* field, bool held);

// Matrices are button groups whose ids are the cell tags.
void selectMatrixCell(QButtonGroup* matrix, int tag);
void setMatrixEnabled(QButtonGroup* matrix, bool enabled);
// Pop-up item tags come from the pop-up's "itemTags" property ("1,2,3"), set once as item data.
void installPopupItemTags(QObject* root);
// Selects the item of that tag; false (selection unchanged) when the pop-up has none.
bool selectPopupItemWithTag(class QComboBox* popup, int tag);
int selectedPopupTag(const class QComboBox* popup);
// The button groups of a window file: each button's "tag" property becomes its id.
void installMatrixCellTags(QObject* root);
