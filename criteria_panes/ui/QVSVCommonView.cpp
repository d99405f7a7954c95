/*
 * Runs the criteria pane for name, modification date and creation date. The constructor builds the
 * form, leaves the shared set-up to finishLoading, then wires the matrices, pop-ups and fields so
 * that user changes reach the criteria summary. The base class reads, enables and collapses the
 * rows through paneRows, whose order 0, 1, 2 is also the index that radiosAction and popupsAction
 * work with. Saved criteria return through setButtonsValues, and messages from the window arrive
 * through installWindowObservers.
 */
#include "criteria_panes/ui/QVSVCommonView.h"

#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "ui_Common_Attributes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

QVSVCommonView::QVSVCommonView(QWidget* parent) : QVSVCriteriaPane(parent), ui_(std::make_unique<Ui::Common_Attributes>())
{
    // The form must exist before finishLoading runs, since that looks up child widgets and calls
    // paneRows, which reads ui_.
    ToggleHold hold(actionFlag());
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    // The number paired with a matrix is its row's index in paneRows: a choice in dateCreatMtx
    // becomes radiosAction(2, cell).
    for (auto [matrix, tag] : {std::pair{ui_->nameRadioMtx, 0}, {ui_->dateModMtx, 1}, {ui_->dateCreatMtx, 2}})
        ConnectChosen(matrix, this, [this, tag](int cell) { radiosAction(tag, cell); }, actionFlag());
    // activated is emitted for a user's choice only, so selecting an item from code does not come
    // back through popupsAction.
    for (QComboBox* popup : {ui_->namePopup, ui_->dateModPopup, ui_->dateCreatPopup})
        connect(popup, &QComboBox::activated, this, [this, popup] { popupsAction(popup); });
    ConnectToggled(ui_->excludeExpressionCheck, this, [this](bool on) {
        ui_->nameSeparatorFld->setReadOnly(!on);
        ui_->nameSeparatorFld->setEnabled(on);
        ui_->nameDifferenceFld->setReadOnly(!on);
        ui_->nameDifferenceFld->setEnabled(on);
        updateCriteriaSummary();
    }, actionFlag());
    ConnectToggled(ui_->excludeExtensionCheck, this, [this](bool) { updateCriteriaSummary(); }, actionFlag());
    // textEdited likewise ignores setText, so filling the fields from saved criteria does not
    // trigger this handler.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this] { updateCriteriaSummary(); });
    selectMatrixCell(ui_->nameRadioMtx, 0);
    selectMatrixCell(ui_->dateModMtx, 0);
    selectMatrixCell(ui_->dateCreatMtx, 0);
    // Run once by hand so that the second date field and the label before it match the operator
    // the form starts with.
    popupsAction(ui_->dateModPopup);
    popupsAction(ui_->dateCreatPopup);
    enableControls();
}

QVSVCommonView::~QVSVCommonView() = default;

RowWidgets QVSVCommonView::nameControlsDict() const
{
    // The leading 1 is the row kind criteriaValue looks up with rowKindEntry; it is one more than
    // the row's index in paneRows, and the date rows use 2 and 3.
    return {1,
            {{matrix, ui_->nameRadioMtx},
             {field(1), ui_->nameField},
             {field(2), ui_->nameSeparatorFld},
             {field(3), ui_->nameDifferenceFld},
             {popup(1), ui_->namePopup},
             {check(1), ui_->excludeExtensionCheck},
             {check(2), ui_->excludeExpressionCheck}},
            {}};
}

QVSVCriteriaPane::DateRow QVSVCommonView::modifiedRow() const
{
    return {ui_->dateModCheck, ui_->dateModMtx, ui_->dateModField1, ui_->dateModAnd, ui_->dateModField2, ui_->dateModPopup};
}

QVSVCriteriaPane::DateRow QVSVCommonView::createdRow() const
{
    return {ui_->dateCreatCheck, ui_->dateCreatMtx,   ui_->dateCreatField1,
            ui_->dateCreatAnd,   ui_->dateCreatField2, ui_->dateCreatPopup};
}

RowWidgets QVSVCommonView::modifiedControlsDict() const { return dateRowControls(2, modifiedRow()); }

RowWidgets QVSVCommonView::createdControlsDict() const { return dateRowControls(3, createdRow()); }

QList<PaneRow> QVSVCommonView::paneRows() const
{
    return {{ui_->nameCheck, ui_->nameTriangle, ui_->nameBox, [this] { return nameControlsDict(); }},
            {ui_->dateModCheck, ui_->dateModTriangle, ui_->dateModBox, [this] { return modifiedControlsDict(); }},
            {ui_->dateCreatCheck, ui_->dateCreatTriangle, ui_->dateCreatBox, [this] { return createdControlsDict(); }}};
}

void QVSVCommonView::popupsAction(QComboBox* popup)
{
    const int row = popup->property("tag").toInt();
    // The name row, index 0, has no fields that depend on its operator, so it only refreshes the
    // summary.
    if (row == 1 || row == 2)
        followDateOperator(row == 1 ? modifiedRow() : createdRow());
    updateCriteriaSummary();
}

void QVSVCommonView::setButtonsValues(const QVariantMap& criteria)
{
    // Name.
    ui_->nameCheck->setChecked(boolOf(criteria, isName));
    if (boolOf(criteria, isName) && criteria.contains(nameStruct)) {
        const QVariantMap nested = dictOf(criteria, nameStruct);
        ui_->excludeExtensionCheck->setChecked(boolOf(nested, extensionIsExcluded));
        ui_->excludeExpressionCheck->setChecked(boolOf(nested, isExcludeExpression));
        if (ui_->excludeExpressionCheck->isChecked()) {
            ui_->nameSeparatorFld->setText(stringOf(nested, separators));
            ui_->nameDifferenceFld->setText(stringOf(nested, differences));
        }
        const int mode = modeOfStruct(nested);
        selectMatrixCell(ui_->nameRadioMtx, mode);
        // Text and operator belong to cell 2 only; for "same" or "unique" the field keeps whatever
        // it held.
        if (mode == 2) {
            ui_->nameField->setText(stringOf(nested, string));
            selectPopupItemWithTag(ui_->namePopup, intOf(nested, whichItem));
        }
    }
    // Dates.
    setDateRowValues(criteria, isModified, modifiedStruct, modifiedRow());
    setDateRowValues(criteria, isCreated, createdStruct, createdRow());
    // Comes last because the base class enables the controls according to the boxes and matrices
    // set above.
    QVSVCriteriaPane::setButtonsValues(criteria);
}

void QVSVCommonView::installWindowObservers()
{
    observe(kMatrixSameUniqueWasTouchedNotification, [this](const QVariantMap& info) {
        changeSameUnique({ui_->nameRadioMtx, ui_->dateModMtx, ui_->dateCreatMtx}, info.value(kMatrixIsSameKey).toBool());
    });
    observe(kItemDisableAllWasTouchedNotification, [this](const QVariantMap& info) {
        enableForSpecialCriteria({ui_->nameCheck, ui_->dateModCheck, ui_->dateCreatCheck},
                                 info.value(kEnableKey).toBool());
    });
    observe(kCompressedItemWasTouchedNotification, [this](const QVariantMap& info) {
        enableForSpecialCriteria({}, info.value(kEnableKey).toBool(),
                                 {ui_->nameCheck, ui_->dateModCheck, ui_->dateCreatCheck});
    });
}
