/*
 * Carries a criterion row's state between Qt widgets and the plain ControlState values that the
 * enabling rules work on. readRow takes a snapshot under the row keys, and applyRow writes a
 * changed snapshot back to the controls with the same keys. Choices are identified by tags, held
 * as button ids in groups and as item data in pop-ups, so the two install functions must run on a
 * window before its tags are read or selected.
 */
#include "criteria_panes/ui/RowWidgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

ControlState readControl(const QObject* control)
{
    ControlState c;
    // The most specific types are tried first and QWidget last: buttons, fields, labels and
    // pop-ups are widgets too and would end up as Other.
    if (const auto* matrix = qobject_cast<const QButtonGroup*>(control)) {
        c.kind = ControlState::Kind::Matrix;
        c.tag = matrix->checkedId();
        QAbstractButton* cell = matrix->checkedButton();
        c.title = cell ? cell->text() : QString();
        c.cellEnabled = cell && cell->isEnabled();
        // Cleared because the loop ORs into it: one enabled button makes the matrix enabled, and a
        // group without buttons reads as disabled.
        c.enabled = false;
        for (QAbstractButton* button : matrix->buttons())
            c.enabled = c.enabled || button->isEnabled();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        c.kind = ControlState::Kind::Button;
        c.state = button->isChecked() ? 1 : 0;
        c.enabled = button->isEnabled();
        c.title = button->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
        c.kind = ControlState::Kind::TextField;
        c.text = field->text();
        c.editable = !field->isReadOnly();
        c.enabled = field->isEnabled();
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        c.kind = ControlState::Kind::Label;
        c.text = label->text();
    } else if (const auto* popup = qobject_cast<const QComboBox*>(control)) {
        c.kind = ControlState::Kind::Popup;
        c.tag = selectedPopupTag(popup);
        c.title = popup->currentText();
        c.enabled = popup->isEnabled();
    } else if (const auto* widget = qobject_cast<const QWidget*>(control)) {
        c.kind = ControlState::Kind::Other;
        c.enabled = widget->isEnabled();
    }
    return c;
}

RowControlsDictionary readRow(const RowWidgets& row)
{
    RowControlsDictionary states;
    states.controlsTag = row.controlsTag;
    for (const auto& [key, control] : row.controls)
        if (control)
            states.controls[key] = readControl(control);
    // Runs after the controls are read, so the callback finds their states in place and can add to
    // or replace them.
    if (row.values)
        row.values(states);
    return states;
}

void setMatrixEnabled(QButtonGroup* matrix, bool enabled)
{
    for (QAbstractButton* button : matrix->buttons())
        button->setEnabled(enabled);
}

void applyRow(const RowWidgets& row, const RowControlsDictionary& states)
{
    QWidget* focus = nullptr;
    for (const auto& [key, control] : row.controls) {
        const auto it = states.controls.find(key);
        if (!control || it == states.controls.end())
            continue;
        const ControlState& c = it->second;
        if (auto* matrix = qobject_cast<QButtonGroup*>(control)) {
            // Written only when the matrix as a whole changes, so cells disabled one by one
            // survive: with 3 of 4 cells enabled it reads as enabled, and a state that says
            // enabled touches none of them.
            if (readControl(matrix).enabled != c.enabled)
                setMatrixEnabled(matrix, c.enabled);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setEnabled(c.enabled);
            if (button->isCheckable() && button->isChecked() != c.isOn())
                button->setChecked(c.isOn());
        } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
            // The rules decide whether a field can be typed in; a field held disabled for another reason (a
            // date that stands for today) stays disabled whatever they say.
            field->setReadOnly(!c.editable);
            field->setEnabled(c.editable && !field->property(kHeldDisabledProperty).toBool());
            if (field->text() != c.text)
                field->setText(c.text);
            // Focus waits until the loop has given the row its new state. If several fields ask
            // for it, the last in key order gets it.
            if (c.focus)
                focus = field;
        } else if (qobject_cast<QLabel*>(control)) {
            // Labels are left as they are.
        } else if (auto* widget = qobject_cast<QWidget*>(control)) {
            // Pop-ups end up here too: their enabled state is written back, but not the tag or
            // title that readControl took.
            widget->setEnabled(c.enabled);
        }
    }
    if (focus && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
        if (auto* field = qobject_cast<QLineEdit*>(focus))
            field->selectAll();
    }
}

void holdFieldDisabled(QLineEdit* field, bool held)
{
    field->setProperty(kHeldDisabledProperty, held);
    // The read-only flag keeps the rules' last decision, so a released field becomes enabled only
    // if they let it be edited.
    field->setEnabled(!held && !field->isReadOnly());
}

void selectMatrixCell(QButtonGroup* matrix, int tag)
{
    if (QAbstractButton* cell = matrix->button(tag))
        cell->setChecked(true);
}

bool selectPopupItemWithTag(QComboBox* popup, int tag)
{
    const int index = popup->findData(tag);
    if (index < 0)
        return false;
    popup->setCurrentIndex(index);
    return true;
}

int selectedPopupTag(const QComboBox* popup)
{
    const QVariant data = popup->currentData();
    // 0 also stands for no current item or an item without a tag, so a real tag of 0 cannot be
    // told from these.
    return data.isValid() ? data.toInt() : 0;
}

void installPopupItemTags(QObject* root)
{
    for (QComboBox* popup : root->findChildren<QComboBox*>()) {
        // Tags go to items by position: "4,7" on three items leaves the third without a tag. Empty
        // parts are dropped, so "4,,7" gives 7 to the second item, not the third.
        const QStringList tags = popup->property("itemTags").toString().split(u',', Qt::SkipEmptyParts);
        for (int i = 0; i < tags.size() && i < popup->count(); ++i)
            popup->setItemData(i, tags[i].toInt());
    }
}

void installMatrixCellTags(QObject* root)
{
    for (QButtonGroup* matrix : root->findChildren<QButtonGroup*>()) {
        const QList<QAbstractButton*> cells = matrix->buttons();
        for (QAbstractButton* cell : cells) {
            // Adding a button again is what gives it the new id. The loop runs over a list taken
            // beforehand, since the group's own list changes meanwhile.
            matrix->removeButton(cell);
            matrix->addButton(cell, cell->property("tag").toInt());
        }
        matrix->setExclusive(true);
    }
}
