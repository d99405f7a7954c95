/*
 * Connects the widgets of a criteria pane with row logic that works on plain values. A row of
 * widgets is read into ControlState records, functions of the sbpane namespace decide on those
 * records, and the outcome is written back to the widgets. Panes and their window talk through
 * notifications addressed by the window's handle: a summary request goes out, the pane answers it
 * by calling updateCriteriaSummaryWithDict, and the finished text is posted back to the window.
 */
#include "smart_baskets/ui/QVSVSBCriteriaSuperview.h"

#include "core/files/ApplicationsByCreator.h"
#include "platform/notify.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>

using namespace sbpane;

namespace {

// Set by holdFieldDisabled and honoured by applyControl, so that a row update does not enable a
// field whose value is fixed.
constexpr char kHeldDisabledProperty[] = "sbHeldDisabled";

// Copies the items into plain records. An item without a tag gets 0 and one without a label number
// gets -1, which keeps it distinct from label 0.
QList<MenuItemState> itemsOf(const QComboBox* popup)
{
    QList<MenuItemState> items;
    const auto* model = qobject_cast<const QStandardItemModel*>(popup->model());
    for (int i = 0; i < popup->count(); ++i) {
        MenuItemState item;
        const QVariant tag = popup->itemData(i, kSBItemTagRole);
        item.tag = tag.isValid() ? tag.toInt() : 0;
        item.title = popup->itemText(i);
        item.on = popup->itemData(i, Qt::CheckStateRole).toInt() == Qt::Checked;
        const QStandardItem* standard = model ? model->item(i) : nullptr;
        // Single items can be seen as disabled only through a QStandardItemModel; with another
        // model they count as enabled.
        item.enabled = !standard || standard->isEnabled();
        const QVariant label = popup->itemData(i, kSBLabelNumberRole);
        item.labelNumber = label.isValid() ? label.toInt() : -1;
        items.append(item);
    }
    return items;
}

// A multiple-choice pop-up (a tool button whose menu items are ticked) as a pop-up whose ticked items are
// its choices; an item standing for a label basket carries that basket's label.
ControlState readMultipleChoice(const QToolButton* popup)
{
    const int firstFixedTag = popup->property("firstFixedTag").toInt();
    QList<MenuItemState> items;
    for (const QAction* action : popup->menu()->actions()) {
        if (action->isSeparator())
            continue;
        MenuItemState item;
        item.tag = action->data().toInt();
        item.title = action->text();
        item.on = action->isChecked();
        item.enabled = action->isEnabled();
        const QVariant label = action->property("value");
        // Tags below firstFixedTag may carry a label. With a limit of 5, an item of tag 3 and
        // value 2 gets label 2, while an item of tag 5 gets -1 whatever its value.
        item.labelNumber = item.tag < firstFixedTag && label.isValid() ? label.toInt() : -1;
        items.append(item);
    }
    ControlState c = ControlState::multiPopup(items, popup->isEnabled());
    c.title = popup->text();
    return c;
}

}  // namespace

QVSVSBCriteriaSuperview::QVSVSBCriteriaSuperview(QWidget* parent)
    : NSView_extension(parent), environment_(SentenceEnvironment::standard())
{
    // Lets notifications name the pane by a handle instead of a pointer; the destructor takes the
    // handle out of the registry again.
    paneHandle_ = pl::HandleRegistry::shared().add(this);
    // A creator's sentence names the application once the applications' look has answered.
    pl::NotificationCenter::defaultCenter().addObserver(this, applications_by_creator::kChangedNotification, {},
                                                        [this](const pl::Notification&) { updateCriteriaSummary(); });
}

QVSVSBCriteriaSuperview::~QVSVSBCriteriaSuperview()
{
    pl::HandleRegistry::shared().remove(paneHandle_);
}

// The order of the tests matters. The multiple-choice pop-up is itself a button and would be read
// as a plain one if it were not tested first, and the QWidget test comes last because buttons,
// fields, labels and combo boxes would all match it. A null control yields a default state.
ControlState QVSVSBCriteriaSuperview::readControl(const QObject* control)
{
    if (const auto* multiple = qobject_cast<const QToolButton*>(control);
        multiple && multiple->menu() && control->inherits("sb_parts::MultipleChoicePopup"))
        return readMultipleChoice(multiple);
    ControlState c;
    if (const auto* matrix = qobject_cast<const QButtonGroup*>(control)) {
        c.kind = ControlState::Kind::Matrix;
        // checkedId gives -1 when no button of the group is checked.
        c.tag = matrix->checkedId();
        c.title = matrix->checkedButton() ? matrix->checkedButton()->text() : QString();
        // The group has no enabled state of its own, so it counts as enabled as soon as one cell
        // is.
        c.enabled = false;
        for (const QAbstractButton* cell : matrix->buttons())
            c.enabled = c.enabled || cell->isEnabled();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        c.kind = ControlState::Kind::Button;
        c.state = button->isChecked() ? 1 : 0;
        c.enabled = button->isEnabled();
        c.title = button->text();
        c.tag = button->property("tag").toInt();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
        c.kind = ControlState::Kind::TextField;
        c.text = field->text();
        c.editable = !field->isReadOnly();
        c.enabled = field->isEnabled();
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        c.kind = ControlState::Kind::Label;
        c.text = label->text();
    } else if (const auto* popup = qobject_cast<const QComboBox*>(control)) {
        c.kind = popup->isEditable() ? ControlState::Kind::Combo : ControlState::Kind::Popup;
        c.enabled = popup->isEnabled();
        c.title = popup->currentText();
        c.text = popup->currentText();
        c.editable = popup->isEditable() && popup->lineEdit() && !popup->lineEdit()->isReadOnly();
        const QVariant tag = popup->currentData(kSBItemTagRole);
        c.tag = tag.isValid() ? tag.toInt() : 0;
        c.items = itemsOf(popup);
    } else if (const auto* widget = qobject_cast<const QWidget*>(control)) {
        c.kind = ControlState::Kind::Other;
        c.enabled = widget->isEnabled();
    }
    return c;
}

// Pointers whose widget is gone are skipped, so the result can hold fewer keys than the row.
RowControlsDictionary QVSVSBCriteriaSuperview::readRow(const SBRowWidgets& row)
{
    RowControlsDictionary states;
    states.controlsTag = row.controlsTag;
    for (const auto& [key, control] : row.controls)
        if (control)
            states.controls[key] = readControl(control);
    for (const auto& [key, control] : row.controlInCommon)
        if (control)
            states.controlInCommon[key] = readControl(control);
    if (row.extraCheck)
        states.extraCheck = readControl(row.extraCheck);
    states.locationsArray = row.locationsArray;
    return states;
}

namespace {

// Writes back enabled state, editability and the text of fields. Selections and check marks are
// not touched, so a change to them in the state has no effect on screen.
void applyControl(QObject* control, const ControlState& c, QWidget** focus)
{
    if (auto* matrix = qobject_cast<QButtonGroup*>(control)) {
        // Mirrors the reading side: the one state of the group is given to each cell.
        for (QAbstractButton* cell : matrix->buttons())
            cell->setEnabled(c.enabled);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setEnabled(c.enabled);
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // Rows make fields editable or not; a field held for a value of its own stays disabled.
        field->setReadOnly(!c.editable);
        field->setEnabled(c.editable && !field->property(kHeldDisabledProperty).toBool());
        // Setting equal text would still move the cursor and clear the undo history while the user
        // is typing.
        if (field->text() != c.text)
            field->setText(c.text);
        if (c.focus)
            *focus = field;
    } else if (qobject_cast<QLabel*>(control)) {
        // Fixed words of the row are left as they are.
    } else if (auto* popup = qobject_cast<QComboBox*>(control)) {
        popup->setEnabled(c.enabled);
        if (popup->isEditable() && popup->lineEdit())
            popup->lineEdit()->setReadOnly(!c.editable);
    } else if (auto* widget = qobject_cast<QWidget*>(control)) {
        widget->setEnabled(c.enabled);
    }
}

}  // namespace

// Matches widgets and states by key and passes over a key found on one side only. The check box
// under check(1) is left out because it governs the row; enableForSpecialCriteria is what enables
// or disables it.
void QVSVSBCriteriaSuperview::applyRow(const SBRowWidgets& row, const RowControlsDictionary& states)
{
    QWidget* focus = nullptr;
    for (const auto& [key, control] : row.controls) {
        const auto it = states.controls.find(key);
        if (control && it != states.controls.end() && key != keys::check(1))
            applyControl(control, it->second, &focus);
    }
    for (const auto& [key, control] : row.controlInCommon) {
        const auto it = states.controlInCommon.find(key);
        if (control && it != states.controlInCommon.end())
            applyControl(control, it->second, &focus);
    }
    // A field in a closed box does not take the focus. If several fields ask for it, the last one
    // in key order gets it.
    if (focus && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
        if (auto* field = qobject_cast<QLineEdit*>(focus))
            field->selectAll();
    }
}

// Releasing the hold does not by itself enable the field: one that its row has made read-only
// stays disabled until the row makes it editable again.
void QVSVSBCriteriaSuperview::holdFieldDisabled(QLineEdit* field, bool held)
{
    field->setProperty(kHeldDisabledProperty, held);
    field->setEnabled(!held && !field->isReadOnly());
}

// Returns no value when the row's input cannot be used, and the field is then left as typed. On
// success the text of field(1) may have been rewritten in the state, and the field is updated to
// match what was stored.
std::optional<QVariantMap> QVSVSBCriteriaSuperview::criteriaWithDict(const SBRowWidgets& row, const QStringList& keys)
{
    RowControlsDictionary states = readRow(row);
    const std::optional<QVariantMap> result = sbpane::criteriaWithDict(states, keys, environment_.row);
    if (result) {
        if (auto* field = qobject_cast<QLineEdit*>(row.controls.count(keys::field(1)) ? row.controls.at(keys::field(1)).data() : nullptr))
            if (field->text() != states[keys::field(1)].text)
                field->setText(states[keys::field(1)].text);
    }
    return result;
}

QVariantList QVSVSBCriteriaSuperview::multiplePopupValue(const QComboBox* popup)
{
    return popup ? sbpane::multiplePopupValue(readControl(popup)) : QVariantList();
}

void QVSVSBCriteriaSuperview::setControlsValueFromCriteria(const QVariantMap& criteria)
{
    postToWindow(sb_notifications::kSetControlsValueFromDictionary, criteria);
}

// The usual round for one row: read, decide, write back. Without a sender the decision is made
// from a default ControlState.
void QVSVSBCriteriaSuperview::updateCriteriaControl(QAbstractButton* sender, const SBRowWidgets& row)
{
    RowControlsDictionary states = readRow(row);
    sbpane::updateCriteriaControl(sender ? readControl(sender) : ControlState(), states);
    applyRow(row, states);
}

void QVSVSBCriteriaSuperview::enableForSpecialCriteria(const RowEnableRequest& request)
{
    for (const QPointer<QWidget>& control : request.controlsArray)
        if (control)
            control->setEnabled(request.enable);
    // The alternate controls are enabled when the main ones are disabled, but enabling the main
    // ones does not disable them here.
    if (!request.enable)
        for (const QPointer<QWidget>& control : request.alternateControlsArray)
            if (control)
                control->setEnabled(true);
    // A row's other controls depend on whether its check is enabled, so the rows are evaluated
    // only after the checks above have been switched.
    for (const SBRowWidgets& row : request.allDictionaryControls.allControlsDicts) {
        const auto it = row.controls.find(keys::check(1));
        updateCriteriaControl(it == row.controls.end() ? nullptr : qobject_cast<QAbstractButton*>(it->second.data()), row);
    }
    updateCriteriaSummary();
}

// The start notice has to go first, so that the window can prepare before the panes answer the
// second one with their parts.
void QVSVSBCriteriaSuperview::updateCriteriaSummary()
{
    postToWindow(sb_notifications::kStartUpdateSummaryField);
    postToWindow(sb_notifications::kCreateSummaryString);
}

// Turns the rows into states, has the sentence made from them and posts the result. The states
// keep the order of the rows, so index i means the same row in both lists below.
void QVSVSBCriteriaSuperview::updateCriteriaSummaryWithDict(const SBPaneDictionaries& pane)
{
    PaneDictionaries states;
    states.allNamesDicts = pane.allNamesDicts;
    states.name = pane.name;
    states.senderViewTag = pane.senderViewTag;
    for (const SBRowWidgets& row : pane.allControlsDicts)
        states.allControlsDicts.append(readRow(row));
    const PaneSummaryInfo info = sbpane::updateCriteriaSummaryWithDict(states, environment_);
    // A list the sentence rewrote into its accepted form shows that form.
    for (int i = 0; i < pane.allControlsDicts.size(); ++i) {
        const auto it = pane.allControlsDicts[i].controls.find(keys::field(1));
        if (it == pane.allControlsDicts[i].controls.end())
            continue;
        auto* field = qobject_cast<QLineEdit*>(it->second.data());
        const QString text = states.allControlsDicts[i][keys::field(1)].text;
        if (field && field->text() != text)
            field->setText(text);
    }
    postToWindow(sb_notifications::kJustUpdateSummaryField, info.toUserInfo());
}

// Looked up on each call and not stored, because the top-level widget changes when the pane is
// placed in a window.
pl::HandleId QVSVSBCriteriaSuperview::windowHandle() const
{
    const QWidget* top = window();
    return top ? top->property(kWindowHandleProperty).value<pl::HandleId>() : pl::kNoHandle;
}

// Without a handle nothing is posted, so a pane that is not yet in its window can run its handlers
// without reaching the observers of another one.
void QVSVSBCriteriaSuperview::postToWindow(const QString& name, const QVariantMap& userInfo) const
{
    const pl::HandleId handle = windowHandle();
    if (handle != pl::kNoHandle)
        pl::NotificationCenter::defaultCenter().post(name, QVariant::fromValue(handle), userInfo);
}
