/*
 * Implements what criteria panes share, driven by the list a subclass returns from paneRows.
 * finishLoading prepares a freshly built form and connects its rows; installSummaryNotification
 * later ties the pane to a window and its messages. From then on criteriaValue turns the controls
 * into a criteria map, and setControlsValueFromDictionary goes the other way through the
 * subclass's setButtonsValues. A check box's or triangle's "tag" property must equal its row's
 * index in paneRows, because the action handlers find the row by it. Code that sets controls in
 * bulk takes a ToggleHold on the flag the row connections also receive.
 */
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include "core/ui/views/AccessibleNames.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVDateUtilities.h"
#include "criteria_panes/CriteriaTable.h"
#include "criteria_panes/ui/QVSVPaneLibraries.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

using namespace criteria_values;

namespace {

// The pop-ups and fields of a row's box show no title of their own: each is named after the check box
// or row it follows ("Size: comparison", "data size: value"), in the box's reading order.
void nameBoxControls(QWidget* box, const QString& rowTitle)
{
    // The context starts as the row's title and moves to the latest check box with a text, so
    // later controls are named after that box.
    QString context = rowTitle;
    int fields = 0;
    const auto name = [&](QWidget* control, const char* key) {
        if (control->accessibleName().isEmpty())
            SetAccessibleNameOf(control, FillPlaceholders(pl::accessibleText(QLatin1String(key)), {context}));
    };
    for (QWidget* widget : box->findChildren<QWidget*>()) {
        if (auto* check = qobject_cast<QCheckBox*>(widget); check && !check->text().isEmpty()) {
            context = check->text().remove(u'&');
            fields = 0;
        } else if (qobject_cast<QComboBox*>(widget)) {
            // The field count tells the pop-ups apart: in the order pop-up, field, pop-up, the
            // first is the comparison and the last, coming after a value, is the unit.
            name(widget, fields == 0 ? "criteria_comparison" : "criteria_unit");
        } else if (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget())) {
            // The editor inside an editable pop-up is also a QLineEdit; it is skipped so that it
            // does not count as a value.
            name(widget, fields++ == 0 ? "criteria_value" : "criteria_second_value");
        } else if (qobject_cast<QSpinBox*>(widget)) {
            name(widget, fields++ == 0 ? "criteria_value" : "criteria_second_value");
        } else if (qobject_cast<QSlider*>(widget)) {
            name(widget, "criteria_tolerance");
        } else if (qobject_cast<QTableWidget*>(widget)) {
            name(widget, "criteria_kinds");
        }
    }
}

// A row without a box keeps its pop-ups beside its check box, in the order of their keys.
void nameRowControls(const RowWidgets& row, const QString& rowTitle)
{
    // Counts only pop-ups that get a name here; one that already has a name does not use up
    // "comparison".
    int popups = 0;
    for (const auto& [key, object] : row.controls) {
        auto* popup = qobject_cast<QComboBox*>(object.data());
        if (popup && popup->accessibleName().isEmpty())
            SetAccessibleNameOf(popup, FillPlaceholders(pl::accessibleText(QLatin1String(
                                                             popups++ == 0 ? "criteria_comparison" : "criteria_unit")),
                                                         {rowTitle}));
    }
}

// The text of the label beside a row's triangle, for rows that have no check box.
QString headingOfRow(QToolButton* triangle)
{
    QWidget* parent = triangle->parentWidget();
    if (!parent)
        return QString();
    QString prefix = triangle->objectName();
    // Relies on the object name ending in "Triangle": "optionsTriangle" loses 8 characters and
    // leads to the label "optionsMainTxt". Without such a label the heading is empty and
    // finishLoading gives the row no names.
    prefix.chop(int(qstrlen("Triangle")));
    const auto* heading = parent->findChild<QLabel*>(prefix + QStringLiteral("MainTxt"));
    return heading ? heading->text() : QString();
}

}  // namespace

QVSVCriteriaPane::QVSVCriteriaPane(QWidget* parent) : QVSVCriteriaSuperview(parent) {}

QVSVCriteriaPane::~QVSVCriteriaPane()
{
    // The registered handlers capture this, so they must be gone before the pane is.
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
}

QString QVSVCriteriaPane::name() const
{
    const auto* title = findChild<QLabel*>(QStringLiteral("viewNameFld"));
    return title ? title->text() : QString();
}

// Call it from the subclass constructor after setupUi. It uses the virtual paneRows and paneColor,
// which would not reach the subclass from this class's own constructor.
void QVSVCriteriaPane::finishLoading(const QString& windowFile)
{
    installPopupItemTags(this);
    installMatrixCellTags(this);
    QStringList problems;
    const std::optional<PhraseDictionary> loaded = loadPhraseDictionary(windowFile, &problems);
    if (!loaded)
        qWarning().noquote() << "phrase pieces of" << windowFile << "not loaded:" << problems.join(u"; ");
    // A failed load is only logged; the pane goes on with an empty dictionary.
    setPhrases(loaded.value_or(PhraseDictionary()));
    if (auto* title = findChild<QVTitleTextFieldGray*>(QStringLiteral("viewNameFld")); title && paneColor())
        title->setPaneColor(paneColor()->redF(), paneColor()->greenF(), paneColor()->blueF());
    for (const PaneRow& row : paneRows()) {
        // The pane draws its boxes' rounded background itself: a box keeps no frame of its own.
        if (auto* frame = qobject_cast<QFrame*>(row.box.data()); frame && paneColor())
            frame->setFrameShape(QFrame::NoFrame);
        if (!row.check) {
            // An options row has a heading instead of a box: the triangle and its controls take its text.
            const QString heading = row.triangle ? headingOfRow(row.triangle) : QString();
            if (!heading.isEmpty()) {
                row.triangle->setAccessibleName(
                    FillPlaceholders(pl::accessibleText(QStringLiteral("criteria_triangle")), {heading}));
                if (row.box)
                    nameBoxControls(row.box, heading);
            }
            continue;
        }
        // Keeps the original title, since the box's text is later replaced by the row's sentence.
        row.check->setProperty("rowTitle", row.check->text());
        // The box shows the row's sentence in place of its title: assistive technology keeps the title.
        row.check->setAccessibleName(row.check->text());
        if (row.triangle) {
            row.triangle->setAccessibleName(FillPlaceholders(pl::accessibleText(QStringLiteral("criteria_triangle")), {row.check->text()}));
            row.triangle->setAccessibleDescription(pl::accessibleText(QStringLiteral("criteria_triangle_description")));
        }
        if (row.box)
            nameBoxControls(row.box, row.check->text());
        else if (row.controls)
            nameRowControls(row.controls(), row.check->text());
    }
    connectRowActions();
    enableControls();
}

// Returns true only the first time it is given a real window. loadTerminated_ stops a second call
// from registering the handlers twice.
bool QVSVCriteriaPane::installSummaryNotification(pl::HandleId window)
{
    if (loadTerminated_ || window == pl::kNoHandle)
        return false;
    // Must precede the observe calls, which register for the window id held at that moment.
    setWindowId(window);
    observe(kCreateSummaryStringNotification, [this](const QVariantMap&) {
        postToWindow(kJustUpdateSummaryFieldNotification, summaryPart().toUserInfo());
    });
    observe(kSetControlsValueFromDictionaryNotification,
            [this](const QVariantMap& criteria) { setControlsValueFromDictionary(criteria); });
    installWindowObservers();
    loadTerminated_ = true;
    return true;
}

void QVSVCriteriaPane::observe(const QString& notification, std::function<void(const QVariantMap&)> handler)
{
    pl::NotificationCenter::defaultCenter().addObserver(
        &observerContext_, notification, QVariant::fromValue(windowId()),
        [handler = std::move(handler)](const pl::Notification& n) { handler(n.userInfo); });
}

// Builds the criteria from the rows, merges them into target if there is one, and returns them.
// Keys already in target are overwritten when a row yields the same key; the others stay.
QVariantMap QVSVCriteriaPane::criteriaValue(QVariantMap* target, bool updateViews)
{
    ToggleHold hold(actionFlag());
    QVariantMap result;
    const QList<PaneRow> rows = paneRows();
    for (const PaneRow& row : rows) {
        const RowWidgets widgets = row.controls();
        const RowKindEntry* entry = rowKindEntry(widgets.controlsTag);
        if (!entry)
            continue;
        // A row without a check box counts as on; a ticked box that is disabled counts as off.
        const bool on = !row.check || (row.check->isChecked() && row.check->isEnabled());
        // A row with no struct key is a plain yes or no, so its flag is the whole result.
        if (entry->structKey.isEmpty()) {
            result.insert(entry->flag, on);
            continue;
        }
        std::optional<QVariantMap> criterion;
        // A row with no flag is evaluated whatever its box says, since it has no flag to report as
        // off.
        if (on || entry->flag.isEmpty()) {
            RowControlsDictionary states = readRow(widgets);
            criterion = criteriaWithDict(states, entry->keys, sentenceEnvironment().row);
            // Writes the states back to the widgets after criteriaWithDict has worked on them,
            // even when it produced no criterion.
            applyRow(widgets, states);
        }
        if (entry->flag.isEmpty()) {
            if (criterion)
                result.insert(entry->structKey, *criterion);
            continue;
        }
        if (criterion) {
            result.insert(entry->flag, true);
            result.insert(entry->structKey, *criterion);
        } else {
            // A ticked row whose input gives no criterion is reported as off and without a struct.
            // With updateViews its box is unticked too, and checksAction is called directly
            // because the hold is still in place.
            result.insert(entry->flag, false);
            if (on && updateViews && row.check) {
                row.check->setChecked(false);
                checksAction(row.check);
            }
        }
    }
    if (target)
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            target->insert(it.key(), it.value());
    return result;
}

void QVSVCriteriaPane::setControlsValueFromDictionary(const QVariantMap& criteria)
{
    ToggleHold hold(actionFlag());
    // Set before the values, because filling a date row calls updateCriteriaSummary.
    setDoNotUpdateCriteriaSummary(true);
    setButtonsValues(criteria);
}

// Subclasses fill their controls first and then call this, since the enabling is worked out from
// the boxes' new state.
void QVSVCriteriaPane::setButtonsValues(const QVariantMap&)
{
    enableControls();
    updateAllCheckButtons();
    updateTerminated_ = true;
}

void QVSVCriteriaPane::enableControls()
{
    // A row that is only its check box (empty files) has nothing to switch.
    for (const PaneRow& row : paneRows())
        if (row.check && row.triangle)
            updateCriteriaControl(row.check, row.controls());
    updateOptionsRow();
}

void QVSVCriteriaPane::initializeViewsWithWidth(int width)
{
    resize(width, height());
    for (const PaneRow& row : paneRows())
        collapseRow(row);
    // Runs after the rows are collapsed, so the size is worked out with their boxes hidden.
    adjustSize();
}

void QVSVCriteriaPane::checksAction(QAbstractButton* check)
{
    const QList<PaneRow> rows = paneRows();
    const int tag = check->property("tag").toInt();
    // A tag outside the list skips the enabling, but the summary is still refreshed.
    if (tag >= 0 && tag < rows.size())
        updateCriteriaControl(check, rows[tag].controls());
    updateCriteriaSummary();
}

void QVSVCriteriaPane::triangleAction(QToolButton* triangle)
{
    const QList<PaneRow> rows = paneRows();
    const int tag = triangle->property("tag").toInt();
    if (tag < 0 || tag >= rows.size())
        return;
    // The checked state is the open state. A row without a box still turns its arrow.
    const bool open = triangle->isChecked();
    triangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (rows[tag].box)
        rows[tag].box->setVisible(open);
    updateCheckBtnName(tag);
}

void QVSVCriteriaPane::connectRowActions()
{
    for (const PaneRow& row : paneRows()) {
        // The pointer is copied into the handler because row refers to an element of a temporary
        // list that is gone after the loop.
        if (row.triangle)
            ConnectToggled(row.triangle, this, [this, t = row.triangle](bool) { triangleAction(t); }, actionFlag());
        if (row.check)
            ConnectToggled(row.check, this, [this, c = row.check](bool) { checksAction(c); }, actionFlag());
    }
}

// Cell 2 compares with values and concerns this row alone. Cells 0 and 1 are announced to the
// window, so cell 0 posts true and cell 1 posts false, and listening panes can bring their
// matrices into line. rowTag is used as an index unchecked and must be a valid row.
void QVSVCriteriaPane::radiosAction(int rowTag, int cell)
{
    enableControls(paneRows()[rowTag].controls());
    if (cell == 2) {
        updateCriteriaSummary();
        return;
    }
    SetStartVariable();
    postToWindow(kMatrixSameUniqueWasTouchedNotification, {{kMatrixIsSameKey, cell == 0}});
}

// Gives the matrix cell for a saved criterion. isSame wins if both flags are set, and a map with
// neither means cell 2.
int QVSVCriteriaPane::modeOfStruct(const QVariantMap& nested)
{
    if (boolOf(nested, criteria_keys::isSame))
        return 0;
    if (boolOf(nested, criteria_keys::isUnique))
        return 1;
    return 2;
}

QString QVSVCriteriaPane::dateText(const QVariantMap& nested, const QString& key)
{
    const QVariant value = nested.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // A bool would convert to 0 or 1 and pass for a number of days, so it is turned away along
    // with a missing value.
    if (value.typeId() == QMetaType::Bool || !value.isValid())
        return {};
    // The macro "days_subtract_from_today": the short date of that many days before today.
    if (stringOf(nested, criteria_keys::operation) != QStringLiteral("days_subtract_from_today"))
        return {};
    // With a value of 7 on 10 March this gives 3 March, in the default locale's short format.
    QString text = QLocale().toString(QDate::currentDate().addDays(-value.toLongLong()), QLocale::ShortFormat);
    QVDateUtilities::sharedControl().isValidStringDate(text, 1);
    return text;
}

RowWidgets QVSVCriteriaPane::dateRowControls(int kind, const DateRow& row)
{
    using namespace row_keys;
    // Both date rows use the same keys, so only kind tells them apart. The check box is left out;
    // criteriaValue takes it from the PaneRow.
    return {kind,
            {{matrix, row.matrix},
             {field(1), row.first},
             {field(2), row.second},
             {popup(1), row.popup},
             {stringField(1), row.andLabel}},
            {}};
}

void QVSVCriteriaPane::followDateOperator(const DateRow& row)
{
    const int tag = selectedPopupTag(row.popup);
    // Operators 7 and 8 take two dates; for others the second field and its label are hidden, but
    // the field keeps its text.
    const bool between = tag == 7 || tag == 8;
    row.andLabel->setVisible(between);
    row.second->setVisible(between);
    // Operators 5 and 6 fill in today and yesterday and lock the field. If the day string is not
    // accepted, the field keeps its text and is not locked. Moving from 6 to 7 unlocks it with
    // yesterday's date still in it.
    if (tag == 5 || tag == 6) {
        QVDateUtilities& dates = QVDateUtilities::sharedControl();
        QString day = tag == 5 ? dates.localeTodayString() : dates.localeYesterdayString();
        const bool stands = dates.isValidStringDate(day, 1);
        if (stands)
            row.first->setText(day);
        holdFieldDisabled(row.first, stands);
    } else {
        holdFieldDisabled(row.first, false);
    }
}

void QVSVCriteriaPane::setDateRowValues(const QVariantMap& criteria, const QString& flag, const QString& structKey,
                                        const DateRow& row)
{
    row.check->setChecked(boolOf(criteria, flag));
    // An absent or switched-off criterion only unticks the box; the matrix, fields and pop-up stay
    // as they were.
    if (!boolOf(criteria, flag) || !criteria.contains(structKey))
        return;
    const QVariantMap nested = dictOf(criteria, structKey);
    const int mode = modeOfStruct(nested);
    selectMatrixCell(row.matrix, mode);
    if (mode != 2)
        return;
    row.first->setText(dateText(nested, criteria_keys::date));
    const int which = intOf(nested, criteria_keys::whichItem);
    selectPopupItemWithTag(row.popup, which);
    if (which == 7 || which == 8)
        row.second->setText(dateText(nested, criteria_keys::betweenDate));
    // Needs the pop-up already set, as it reads the operator from there. For 5 and 6 it replaces
    // the saved first date with the current day's value.
    followDateOperator(row);
    updateCriteriaSummary();
}

void collapseRow(const PaneRow& row)
{
    if (row.box)
        row.box->setVisible(false);
    if (row.triangle) {
        row.triangle->setChecked(false);
        // Set explicitly because setChecked(false) emits no signal on a triangle that is already
        // unchecked, so triangleAction cannot be relied on to turn the arrow.
        row.triangle->setArrowType(Qt::RightArrow);
    }
}
