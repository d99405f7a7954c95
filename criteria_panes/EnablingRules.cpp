/*
 * Works out which controls of a criterion row can be used and records it in the row's control
 * states. updateCriteriaControl switches the whole row on or off; only for a row that is on does
 * enableControls refine this, first by the matrix mode, then by the row's kind. Later steps
 * overwrite earlier ones, so their order matters. Whether a box is checked is read but not
 * changed, so a disabled box can still be on.
 */
#include "criteria_panes/EnablingRules.h"

using namespace row_keys;

namespace {

template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

// A key the row lacks is passed over, so a rule can name controls that not every row has. Going
// through control() matters, because row[key] returns a read-only state.
void setEditable(RowControlsDictionary& row, const QString& key, bool editable)
{
    if (ControlState* control = row.control(key))
        control->editable = editable;
}

void setEnabled(RowControlsDictionary& row, const QString& key, bool enabled)
{
    if (ControlState* control = row.control(key))
        control->enabled = enabled;
}

void takeFocus(RowControlsDictionary& row, const QString& key)
{
    if (ControlState* control = row.control(key))
        control->focus = true;
}

}  // namespace

void updateCriteriaControl(RowControlsDictionary& row, const ControlState& sender, bool strategyIsOut)
{
    // The answer is worked out before the loop changes any control, so sender may itself be one of
    // the row's controls.
    const bool hasExtraSender = row.has(extraSender);
    bool on = false;
    if (!sender.isButton() && hasExtraSender)
        on = row[extraSender].state != 0 && row[extraSender].enabled;
    else
        on = sender.isOn() && sender.enabled;
    for (auto& [key, control] : row.controls) {
        // The row's own switch stays as it is; if it were disabled with the rest, the row could
        // not be turned on again.
        if (key == extraSender)
            continue;
        // Text fields are switched through editable and other controls through enabled; labels
        // keep their state.
        if (control.kind == ControlState::Kind::TextField)
            control.editable = on;
        else if (control.kind != ControlState::Kind::Label)
            control.enabled = on;
    }
    if (!on)
        return;
    // Kinds outside these ranges, such as 17 to 19 or 21 to 24, have no refinement and keep the
    // plain on state of every control.
    const int kind = row.controlsTag;
    if ((kind >= 1 && kind <= 16) || kind == 20 || (kind >= 25 && kind <= 29))
        enableControls(row, strategyIsOut);
}

void enableControls(RowControlsDictionary& row, bool strategyIsOut)
{
    const int kind = row.controlsTag;
    bool byValue = false;
    // Kinds 16 and 20 skip the mode part, so byValue stays false for them and their own case
    // decides about popup1 and field1.
    if (row.has(matrix) && kind != 16 && kind != 20) {
        const int mode = row[matrix].tag;
        setEnabled(row, popup(1), mode == 2);
        if (mode == 2) {
            byValue = true;
            // While strategyIsOut is true, field1 keeps the editable state it came with and does
            // not ask for the focus.
            if (!strategyIsOut) {
                setEditable(row, field(1), true);
                takeFocus(row, field(1));
            }
        } else {
            setEditable(row, field(1), false);
        }
    }
    switch (kind) {
    case 1:
        setEditable(row, field(2), row[check(2)].isOn());
        setEditable(row, field(3), row[check(2)].isOn());
        break;
    case 2:
    case 3:
    case 15: setEditable(row, field(2), byValue); break;
    case 4:
    case 5:
        for (const QString& key : {btn(1), btn(2), btn(3), btn(4), tableView1, popup(2)})
            setEnabled(row, key, byValue);
        break;
    case 6: setEnabled(row, btn(1), byValue); break;
    case 7: enableSizeControls(row, byValue); break;
    case 8:
        setEnabled(row, check(3), true);
        setEnabled(row, check(4), true);
        break;
    case 16:
        // An unset optional counts as false: the matrix stays usable, but without isApplSupport
        // the name field and both boxes are turned off.
        if (row.isOnlyApplSupport.value_or(false))
            setEnabled(row, matrix, false);
        if (!row.isApplSupport.value_or(false)) {
            setEditable(row, field(1), false);
            setEnabled(row, check(1), false);
            setEnabled(row, check(2), false);
        } else {
            setEditable(row, field(1), row[check(1)].isOn());
        }
        break;
    case 20: {
        // Both boxes are usable only while the pop-up's selected tag is 1. The conversion of kind
        // 20 reads them as on only when enabled, so a box left checked under another tag does not
        // count.
        const bool emptyFolders = row[popup(1)].tag == 1;
        setEnabled(row, check(1), emptyFolders);
        setEnabled(row, check(2), emptyFolders);
        break;
    }
    case 26: enableLocationTakenControls(row, byValue); break;
    case 27: enablePixelsSizeControls(row, byValue); break;
    case 29:
        if (!row.isApplSupport.value_or(false)) {
            setEditable(row, field(1), false);
            setEnabled(row, check(1), false);
            setEnabled(row, check(2), false);
        } else {
            setEditable(row, field(1), row[check(2)].isOn());
        }
        break;
    default: break;
    }
}

// Expects the mode part of enableControls to have run, which has already set popup1 and field1 for
// the mode. Outside by-value mode only check1 and check2 remain; in by-value mode they give way to
// check3, or to check4 and check5.
void enableSizeControls(RowControlsDictionary& row, bool byValue)
{
    if (!byValue) {
        setEnabled(row, check(1), true);
        setEnabled(row, check(2), true);
        for (int n : {3, 4, 5})
            setEnabled(row, check(n), false);
        for (int n : {2, 3, 4, 5, 6})
            setEnabled(row, popup(n), false);
        for (int n : {2, 3, 4, 5, 6})
            setEditable(row, field(n), false);
        return;
    }
    setEnabled(row, check(1), false);
    setEnabled(row, check(2), false);
    setEnabled(row, check(3), true);
    const auto dataGroup = [&](bool usable) {
        setEnabled(row, popup(2), usable);
        setEnabled(row, popup(5), usable);
        setEditable(row, field(3), usable);
        setEditable(row, field(4), usable);
    };
    const auto resourceGroup = [&](bool usable) {
        setEnabled(row, popup(3), usable);
        setEnabled(row, popup(6), usable);
        setEditable(row, field(5), usable);
        setEditable(row, field(6), usable);
    };
    // While check3 is on it excludes the two other groups: their boxes are disabled but stay
    // checked, and become effective again when check3 is turned off.
    if (row[check(3)].isOn()) {
        setEditable(row, field(2), true);
        setEnabled(row, popup(4), true);
        setEnabled(row, check(4), false);
        setEnabled(row, check(5), false);
        dataGroup(false);
        resourceGroup(false);
        return;
    }
    setEnabled(row, popup(1), false);
    setEnabled(row, popup(4), false);
    setEditable(row, field(1), false);
    setEditable(row, field(2), false);
    // The mode part may just have given field1 the focus; it is withdrawn because field1 is no
    // longer editable here.
    if (ControlState* first = row.control(field(1)))
        first->focus = false;
    setEnabled(row, check(4), true);
    setEnabled(row, check(5), true);
    dataGroup(row[check(4)].isOn());
    if (row[check(4)].isOn())
        takeFocus(row, field(3));
    resourceGroup(row[check(5)].isOn());
    if (row[check(5)].isOn())
        takeFocus(row, field(5));
}

// check1 and check2 serve the modes without a value, the remaining controls the by-value mode.
// Fields 1 to 4 follow the mode alone, not whether check3 or check4 is on.
void enablePixelsSizeControls(RowControlsDictionary& row, bool byValue)
{
    for (const QString& key : {popup(1), check(3), check(4)})
        setEnabled(row, key, byValue);
    for (int n = 1; n <= 4; ++n)
        setEditable(row, field(n), byValue);
    setEnabled(row, check(1), !byValue);
    setEnabled(row, check(2), !byValue);
}

void enableLocationTakenControls(RowControlsDictionary& row, bool byValue)
{
    if (!byValue) {
        for (int n = 1; n <= 4; ++n)
            setEnabled(row, popup(n), false);
        for (int n = 4; n <= 15; ++n)
            setEditable(row, field(n), false);
    } else {
        // Each box governs its own half: check1 has popups 1 and 2 with fields 4 to 9, check2 has
        // popups 3 and 4 with fields 10 to 15.
        const bool latitude = row[check(1)].isOn(), longitude = row[check(2)].isOn();
        setEnabled(row, popup(1), latitude);
        setEnabled(row, popup(2), latitude);
        for (int n = 4; n <= 9; ++n)
            setEditable(row, field(n), latitude);
        setEnabled(row, popup(3), longitude);
        setEnabled(row, popup(4), longitude);
        for (int n = 10; n <= 15; ++n)
            setEditable(row, field(n), longitude);
    }
    setEnabled(row, check(1), byValue);
    setEnabled(row, check(2), byValue);
    // Fields 1 to 3 are used in every mode, so this must come after the mode part, which makes
    // field1 read-only outside by-value mode.
    for (int n = 1; n <= 3; ++n) {
        setEnabled(row, step(n), true);
        setEditable(row, field(n), true);
    }
}
