#include "criteria_panes/ui/QVSVCommonView.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "ui_Common_Attributes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

namespace {

int modeOfStruct(const QVariantMap& nested)
{
    if (boolOf(nested, isSame))
        return 0;
    if (boolOf(nested, isUnique))
        return 1;
    return 2;
}

// A stored date: text as typed, or a number of days before today with its macro.
QString dateText(const QVariantMap& nested, const QString& key)
{
    const QVariant value = nested.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::Bool || !value.isValid())
        return {};
    // The macro "days_subtract_from_today": the short date of that many days before today.
    if (stringOf(nested, operation) != QStringLiteral("days_subtract_from_today"))
        return {};
    QString text = QLocale().toString(QDate::currentDate().addDays(-value.toLongLong()), QLocale::ShortFormat);
    QVDateUtilities::sharedControl().isValidStringDate(text, 1);
    return text;
}

}  // namespace

QVSVCommonView::QVSVCommonView(QWidget* parent) : QVSVCriteriaPane(parent), ui_(std::make_unique<Ui::Common_Attributes>())
{
    ToggleHold hold(actionFlag());
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    for (auto [matrix, tag] : {std::pair{ui_->nameRadioMtx, 0}, {ui_->dateModMtx, 1}, {ui_->dateCreatMtx, 2}})
        ConnectChosen(matrix, this, [this, tag](int cell) { radiosAction(tag, cell); }, actionFlag());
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
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this] { updateCriteriaSummary(); });
    selectMatrixCell(ui_->nameRadioMtx, 0);
    selectMatrixCell(ui_->dateModMtx, 0);
    selectMatrixCell(ui_->dateCreatMtx, 0);
    popupsAction(ui_->dateModPopup);
    popupsAction(ui_->dateCreatPopup);
    enableControls();
}

QVSVCommonView::~QVSVCommonView() = default;

RowWidgets QVSVCommonView::nameControlsDict() const
{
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

RowWidgets QVSVCommonView::modifiedControlsDict() const
{
    return {2,
            {{matrix, ui_->dateModMtx},
             {field(1), ui_->dateModField1},
             {field(2), ui_->dateModField2},
             {popup(1), ui_->dateModPopup},
             {stringField(1), ui_->dateModAnd}},
            {}};
}

RowWidgets QVSVCommonView::createdControlsDict() const
{
    return {3,
            {{matrix, ui_->dateCreatMtx},
             {field(1), ui_->dateCreatField1},
             {field(2), ui_->dateCreatField2},
             {popup(1), ui_->dateCreatPopup},
             {stringField(1), ui_->dateCreatAnd}},
            {}};
}

QList<PaneRow> QVSVCommonView::paneRows() const
{
    return {{ui_->nameCheck, ui_->nameTriangle, ui_->nameBox, [this] { return nameControlsDict(); }},
            {ui_->dateModCheck, ui_->dateModTriangle, ui_->dateModBox, [this] { return modifiedControlsDict(); }},
            {ui_->dateCreatCheck, ui_->dateCreatTriangle, ui_->dateCreatBox, [this] { return createdControlsDict(); }}};
}

void QVSVCommonView::radiosAction(int rowTag, int cell)
{
    const QList<PaneRow> rows = paneRows();
    enableControls(rows[rowTag].controls());
    if (cell == 2) {
        updateCriteriaSummary();
        return;
    }
    SetStartVariable();
    postToWindow(kMatrixSameUniqueWasTouchedNotification, {{kMatrixIsSameKey, cell == 0}});
}

void QVSVCommonView::popupsAction(QComboBox* popup)
{
    const int row = popup->property("tag").toInt();
    if (row != 1 && row != 2) {
        updateCriteriaSummary();
        return;
    }
    QLabel* andLabel = row == 1 ? ui_->dateModAnd : ui_->dateCreatAnd;
    QLineEdit* first = row == 1 ? ui_->dateModField1 : ui_->dateCreatField1;
    QLineEdit* second = row == 1 ? ui_->dateModField2 : ui_->dateCreatField2;
    const int tag = selectedPopupTag(popup);
    const bool between = tag == 7 || tag == 8;
    andLabel->setVisible(between);
    second->setVisible(between);
    if (tag == 5 || tag == 6) {
        QVDateUtilities& dates = QVDateUtilities::sharedControl();
        QString day = tag == 5 ? dates.localeTodayString() : dates.localeYesterdayString();
        const bool stands = dates.isValidStringDate(day, 1);
        if (stands)
            first->setText(day);
        holdFieldDisabled(first, stands);
    } else {
        holdFieldDisabled(first, false);
    }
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
        if (mode == 2) {
            ui_->nameField->setText(stringOf(nested, string));
            selectPopupItemWithTag(ui_->namePopup, intOf(nested, whichItem));
        }
    }
    // Dates.
    const auto setDateRow = [&](QAbstractButton* check, const QString& flag, const QString& structKey,
                                QButtonGroup* matrix, QLineEdit* first, QLineEdit* second, QComboBox* popup) {
        check->setChecked(boolOf(criteria, flag));
        if (!boolOf(criteria, flag) || !criteria.contains(structKey))
            return;
        const QVariantMap nested = dictOf(criteria, structKey);
        const int mode = modeOfStruct(nested);
        selectMatrixCell(matrix, mode);
        if (mode != 2)
            return;
        first->setText(dateText(nested, date));
        const int which = intOf(nested, whichItem);
        selectPopupItemWithTag(popup, which);
        if (which == 7 || which == 8)
            second->setText(dateText(nested, betweenDate));
        popupsAction(popup);
    };
    setDateRow(ui_->dateModCheck, isModified, modifiedStruct, ui_->dateModMtx, ui_->dateModField1,
               ui_->dateModField2, ui_->dateModPopup);
    setDateRow(ui_->dateCreatCheck, isCreated, createdStruct, ui_->dateCreatMtx, ui_->dateCreatField1,
               ui_->dateCreatField2, ui_->dateCreatPopup);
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
