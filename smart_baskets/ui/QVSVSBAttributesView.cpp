/*
 * Turns a pane of check-box rows into search criteria and back: setButtonsValues loads a criteria
 * map into the widgets and criteriaValue writes the map from them. The rows are handed to the base
 * class as small tables of keyed widgets, built afresh on each request, and the base class reads,
 * enables and describes them. A user action goes to a handler chosen by the kind of control; the
 * handler adjusts what is visible or enabled and then asks the window for a new summary. That
 * request returns as a notification, which the pane answers with its rows and phrases. The
 * window's notifications are observed only after the install notification for this pane has
 * arrived.
 */
#include "smart_baskets/ui/QVSVSBAttributesView.h"

#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/AccessibleNames.h"
#include "core/ui/views/PopupListWidth.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/ui_text/QVDateUtilities.h"
#include "criteria_panes/ui/QVSVKindCodeChooser.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "smart_baskets/SBAttributesRows.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "ui_SBAttributesView.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QPainter>

using namespace sbattributes;
using namespace sbpane::keys;
namespace pk = sbpane::phrase_keys;
namespace notes = sb_notifications;

namespace {

constexpr char kAlternateTitleProperty[] = "alternateTitle";
// Holds comma-separated words; initializeNamesDicts takes the first two.
constexpr char kStartTextProperty[] = "startText";
// The Finder labels as the criterion stores them: twice the label index, 0 for no label.
void fillLabelPopup(QComboBox* popup)
{
    // A scratch menu: the label entries are set up here first and then copied to the pop-up with
    // their icons and titles.
    QMenu menu;
    for (int i = 0; i < 9; ++i)
        menu.addAction(QString());
    QVInterfaceUtilities::sharedControl().setupLabelMenu(&menu);
    popup->clear();
    popup->addItem(pl::localizedString(QStringLiteral("No_Label")), 0);
    const QList<QAction*> actions = menu.actions();
    // Entries without valid data are skipped. An action whose data is 3 becomes an item whose data
    // is 6, the form that selectTag later looks up.
    for (int i = 2; i < actions.size(); ++i)
        if (actions[i]->data().isValid())
            popup->addItem(actions[i]->icon(), actions[i]->text(), 2 * actions[i]->data().toInt());
}

// With no item of that tag, findData gives -1 and the pop-up is left without a selection.
// Selecting this way does not emit activated, so a caller that depends on popupsAction has to call
// it itself.
void selectTag(QComboBox* popup, int tag) { popup->setCurrentIndex(popup->findData(tag)); }

// Holds for the name and date pop-ups, whose tags 7 and 8 need the extra controls of a second
// operand. The size pop-up is tested against its own constants instead.
bool isBetween(int tag) { return tag == 7 || tag == 8; }

// A missing key, or a value that is not a map, gives an empty map.
QVariantMap mapOf(const QVariantMap& m, const QString& key) { return m.value(key).toMap(); }

}  // namespace

// The order of the steps matters. The example text and the separator titles are read before any
// handler can rewrite them, the phrases are taken from the fields before those are cleared, and
// kindCodes exists before the first call of validateMenuItems. The handlers are run by hand at the
// end, when everything they read is in place.
QVSVSBAttributesView::QVSVSBAttributesView(QWidget* parent)
    : QVSVSBCriteriaSuperview(parent), ui_(std::make_unique<Ui::SBAttributesView>())
{
    ui_->setupUi(this);
    installPopupItemTags(this);
    // Pop-ups are read by their current item; the name the window file gives them goes to a label of theirs.
    for (QComboBox* popup : findChildren<QComboBox*>())
        SetAccessibleNameOf(popup, popup->accessibleName());
    ui_->nameSeparatorCombo->lineEdit()->setAccessibleName(ui_->nameSeparatorCombo->accessibleName());
    setAutoFillBackground(false);

    pl::NotificationCenter::defaultCenter().addObserver(this, notes::kInstallCriteriaNotification,
                                                        QVariant::fromValue(paneHandle()),
                                                        [this](const pl::Notification&) { installCriteriaNotification(); });
    // popupsAction overwrites this label with a worked-out example, so the wording it starts with
    // is kept here as the pattern for later ones.
    egString = ui_->nameFileStr->text();
    // The titles the combo starts with are kept apart from what the user types, since
    // egStringModified and separatorsFromString both need the list to interpret the typed text.
    for (int i = 0; i < ui_->nameSeparatorCombo->count(); ++i)
        comboValues.append(ui_->nameSeparatorCombo->itemText(i));
    initializeNamesDicts();
    initializeDictViews();

    kindCodes = new QVSVKindCodeChooser(
        {ui_->typeBtn, ui_->extBtn, ui_->typeFld, ui_->extFld, ui_->creatorFld},
        [this](int) {
            validateMenuItems();
            updateCriteriaSummary();
        },
        [] { return nullptr; }, this);
    // activated also fires when the current item is chosen again, so the same command can be used
    // twice running. The index tells chooseAction which item was picked.
    for (QComboBox* pulldown : {ui_->typeBtn, ui_->extBtn})
        connect(pulldown, &QComboBox::activated, this, [this, pulldown](int index) { chooseAction(pulldown, index); });
    fillLabelPopup(ui_->labelPopup2);
    WidenListToItsItems(ui_->labelPopup2);

    ui_->viewNameFld->setPaneColor(kPaneColor.redF(), kPaneColor.greenF(), kPaneColor.blueF());
    originalRect = ui_->namePopup->geometry();

    // toggled also fires when code changes a check. Places that set a check and then call
    // checksAction themselves block the signal first, or the work would be done twice.
    for (QAbstractButton* check : QList<QAbstractButton*>{ui_->nameCheck, ui_->dateModCheck, ui_->dateCreatCheck,
                                   ui_->typeCheck, ui_->extCheck, ui_->creatorCheck, ui_->sizeCheck, ui_->kindCheck,
                                   ui_->labelCheck, ui_->permissionsCheck})
        connect(check, &QAbstractButton::toggled, this, [this, check] { checksAction(check); });
    // These pop-ups change which controls or words their row shows, so they go through
    // popupsAction; those in the next loop change only the row's value or the kind notification.
    for (QComboBox* popup : {ui_->namePopup, ui_->namePopup2, ui_->dateModPopup, ui_->dateCreatPopup, ui_->sizePopup,
                             ui_->permissionsPopup})
        connect(popup, &QComboBox::activated, this, [this, popup] { popupsAction(popup); });
    for (QComboBox* popup : {ui_->typePopup, ui_->extPopup, ui_->creatorPopup, ui_->sizeScalePopup, ui_->kindPopup1,
                             ui_->kindPopup2, ui_->labelPopup1, ui_->labelPopup2})
        connect(popup, &QComboBox::activated, this, [this, popup] { basicsAction(popup); });
    connect(ui_->nameSeparatorCombo, &QComboBox::activated, this, [this] { popupsAction(ui_->nameSeparatorCombo); });
    // A plain button has no items, hence the index -1.
    connect(ui_->creatorBtn, &QPushButton::clicked, this, [this] { chooseAction(ui_->creatorBtn, -1); });
    for (QAbstractButton* triangle : QList<QAbstractButton*>{ui_->commonTriangle, ui_->filesTriangle,
                                      ui_->otherTriangle})
        connect(triangle, &QAbstractButton::toggled, this, [this, triangle] { triangleAction(triangle); });
    // textEdited reports typing only. Text put in by setText, such as a list rewritten into its
    // accepted form by the summary, does not start another round.
    for (QLineEdit* field : {ui_->nameFld, ui_->dateModFld, ui_->dateModBeetweenFld, ui_->dateCreatFld,
                             ui_->dateCreatBeetweenFld, ui_->typeFld, ui_->extFld, ui_->creatorFld, ui_->sizeFld,
                             ui_->sizeBeetweenFld})
        connect(field, &QLineEdit::textEdited, this, [this] {
            validateMenuItems();
            updateCriteriaSummary();
        });

    // Nothing has been activated yet, so the handlers are called once to make the visible controls
    // agree with the initial selections.
    for (QComboBox* popup : {ui_->namePopup, ui_->dateModPopup, ui_->dateCreatPopup, ui_->sizePopup,
                             ui_->permissionsPopup})
        popupsAction(popup);
    // Calls the base class directly instead of checksAction, which sets the enabled states without
    // posting the kind notification or a summary request per row.
    for (int row = 0; row < kRowCount; ++row)
        updateCriteriaControl(checkOfRow(row), controlsDictOfRow(row));
    validateMenuItems();
}

QVSVSBAttributesView::~QVSVSBAttributesView() = default;

// Waits for the notification because the window's handle is read from the top-level widget, which
// has to be the real window by then. The observers are registered on windowObservers_ and not on
// this, so the removeObservers(this) at the end leaves them in place.
void QVSVSBAttributesView::installCriteriaNotification()
{
    const QVariant window = QVariant::fromValue(windowHandle());
    auto& center = pl::NotificationCenter::defaultCenter();
    center.addObserver(&windowObservers_, notes::kCreateSummaryString, window, [this](const pl::Notification&) {
        // While the flag is set, the row tables include their check box, which the sentence needs.
        // It is cleared straight after, because criteriaValue and the row handlers use the same
        // builders without the check.
        isForDescrString = true;
        const SBPaneDictionaries dicts = allDicts();
        isForDescrString = false;
        updateCriteriaSummaryWithDict(dicts);
    });
    // The pane receives its own postKindCheckNotification this way: the check boxes of the file
    // rows follow the enable flag sent with it.
    center.addObserver(&windowObservers_, notes::kFolderOptionWasTouched, window, [this](const pl::Notification& n) {
        enableForSpecialCriteria(isFolderControlsDict(n.userInfo.value(notes::kEnableKey).toBool()));
    });
    center.addObserver(&windowObservers_, notes::kSetControlsValueFromDictionary, window,
                       [this](const pl::Notification& n) { setButtonsValues(n.userInfo); });
    // Connected here and not in the constructor, so the setCurrentIndex call in
    // initializeNamesDicts does not reach textDidChange.
    connect(ui_->nameSeparatorCombo, &QComboBox::editTextChanged, this, [this] { textDidChange(); });
    center.removeObservers(this);
}

// Collects phrases that the window file keeps in properties and in the initial text of fields. It
// can run only once with a useful result, since it empties several of those places as it goes.
void QVSVSBAttributesView::initializeNamesDicts()
{
    // value(n) gives an empty string when the property holds fewer words than asked for.
    const QStringList words = ui_->nameSeparatorCombo->property(kStartTextProperty).toString().split(u',');
    anyOf = words.value(0);
    noNumber = words.value(1);
    ui_->nameSeparatorCombo->setCurrentIndex(0);
    const auto alternate = [](const QObject* o) { return o->property(kAlternateTitleProperty).toString(); };
    const QString invalid = alternate(ui_->nameCheck);
    // The name check carries the wording for invalid input, and the rows share it.
    for (int row = 0; row < kRowCount; ++row)
        dictNamesViews[row].insert(pk::invalidString, invalid);
    dictNamesViews[kDateModRow].insert(pk::MustBeGreater, ui_->sizeBeetweenFld->text());
    dictNamesViews[kTypeRow].insert(pk::ExtraStr, alternate(ui_->typeCheck));
    dictNamesViews[kExtRow].insert(pk::ExtraStr, alternate(ui_->extCheck));
    dictNamesViews[kSizeRow].insert(pk::MustBeGreater, ui_->sizeBeetweenFld->text());
    dictNamesViews[kSizeRow].insert(pk::ExtraStr, alternate(ui_->sizeCheck));
    dictNamesViews[kSizeRow].insert(pk::invalidNumber, ui_->sizeFld->text());
    dictNamesViews[kPermissionsRow].insert(pk::ExtraStr, alternate(ui_->permissionsCheck));
    dictNamesViews[kPermissionsRow].insert(pk::name, ui_->permissionsDescrFld->text());
    for (QObject* o : QList<QObject*>{ui_->nameCheck, ui_->typeCheck, ui_->extCheck, ui_->permissionsCheck,
                       ui_->sizeCheck})
        o->setProperty(kAlternateTitleProperty, QString());
    // These two fields arrived holding phrases. They are emptied once the phrases are stored, so
    // the user does not find them as input.
    ui_->sizeBeetweenFld->clear();
    ui_->sizeFld->clear();
}

// The keys 0, 1 and 2 have to equal the tag property of the matching triangle, because
// triangleAction finds the box by that tag and ignores a triangle it cannot find.
void QVSVSBAttributesView::initializeDictViews()
{
    const auto record = [](QWidget* box, QWidget* title, QWidget* triangle) {
        OptionBoxRecord r;
        r.box = box;
        r.check = title;
        r.others = {triangle};
        return r;
    };
    dictViews[0] = record(ui_->commonView, ui_->commonTitle, ui_->commonTriangle);
    dictViews[1] = record(ui_->fileView, ui_->filesTitle, ui_->filesTriangle);
    dictViews[2] = record(ui_->otherView, ui_->otherTitle, ui_->otherTriangle);
}

void QVSVSBAttributesView::initializeViewsWithWidth(int width, QVSVSBCriteriaViewCntrl*)
{
    setMinimumWidth(width);
    // Each box starts closed under its title; its triangle opens it.
    for (auto& [tag, record] : dictViews) {
        record.box->hide();
        for (const QPointer<QWidget>& other : record.others)
            if (auto* triangle = qobject_cast<QToolButton*>(other.data())) {
                // The box is already hidden and the arrow is set below, so the toggled signal is
                // kept from running triangleAction and resizing the pane for each box.
                const QSignalBlocker quiet(triangle);
                triangle->setChecked(false);
                triangle->setArrowType(Qt::RightArrow);
            }
    }
    // Measured last, when the boxes are hidden, so the height is that of the closed pane.
    resize(width, sizeHint().height());
}

// criteriaValue and setButtonsValues use the result without testing it, so each row below
// kRowCount needs a case here and a matching one in controlsDictOfRow.
QAbstractButton* QVSVSBAttributesView::checkOfRow(int row) const
{
    switch (row) {
    case kNameRow: return ui_->nameCheck;
    case kDateModRow: return ui_->dateModCheck;
    case kDateCreatRow: return ui_->dateCreatCheck;
    case kTypeRow: return ui_->typeCheck;
    case kExtRow: return ui_->extCheck;
    case kCreatorRow: return ui_->creatorCheck;
    case kSizeRow: return ui_->sizeCheck;
    case kKindRow: return ui_->kindCheck;
    case kLabelRow: return ui_->labelCheck;
    case kPermissionsRow: return ui_->permissionsCheck;
    default: return nullptr;
    }
}

// The table is built on each call and depends on isForDescrString at that moment, so a table
// should not be kept and used for another purpose. An unknown row gives an empty table.
SBRowWidgets QVSVSBAttributesView::controlsDictOfRow(int row) const
{
    switch (row) {
    case kNameRow: return nameControlsDict();
    case kDateModRow: return dateModifiedControlsDict();
    case kDateCreatRow: return dateCreatedControlsDict();
    case kTypeRow: return typeControlsDict();
    case kExtRow: return extControlsDict();
    case kCreatorRow: return creatorControlsDict();
    case kSizeRow: return sizeControlsDict();
    case kKindRow: return kindControlsDict();
    case kLabelRow: return labelControlsDict();
    case kPermissionsRow: return permissionsControlsDict();
    default: return {};
    }
}

namespace {

// Adds the row's check box under check(1) only when describing. Where the key is absent,
// enableForSpecialCriteria has no check to pass on and the row is evaluated with a default state,
// so callers that go that way must set isForDescrString first.
SBRowWidgets rowOf(int tag, std::map<QString, QPointer<QObject>> controls, QAbstractButton* check, bool describing)
{
    SBRowWidgets row;
    row.controlsTag = tag;
    row.controls = std::move(controls);
    if (describing)
        row.controls[sbpane::keys::check(1)] = check;
    return row;
}

}  // namespace

// The keys are the contract with the row logic, which finds controls by key and never by widget
// name. The plain text field is field(1); popup(2) and combo1 matter for tags 7 and 8 of popup(1).
SBRowWidgets QVSVSBAttributesView::nameControlsDict() const
{
    return rowOf(kNameRow,
                 {{field(1), ui_->nameFld},
                  {popup(1), ui_->namePopup},
                  {popup(2), ui_->namePopup2},
                  {combo1, ui_->nameSeparatorCombo},
                  {stringField(1), ui_->nameStr2},
                  {stringField(2), ui_->nameFileStr}},
                 ui_->nameCheck, isForDescrString);
}

// field(2) is the second date, shown by popupsAction for the tags that isBetween accepts;
// stringField(1) is the word between the two dates.
SBRowWidgets QVSVSBAttributesView::dateModifiedControlsDict() const
{
    return rowOf(kDateModRow,
                 {{field(1), ui_->dateModFld},
                  {popup(1), ui_->dateModPopup},
                  {stringField(1), ui_->dateModDescrFld},
                  {field(2), ui_->dateModBeetweenFld}},
                 ui_->dateModCheck, isForDescrString);
}

SBRowWidgets QVSVSBAttributesView::dateCreatedControlsDict() const
{
    return rowOf(kDateCreatRow,
                 {{field(1), ui_->dateCreatFld},
                  {popup(1), ui_->dateCreatPopup},
                  {stringField(1), ui_->dateCreatDescrFld},
                  {field(2), ui_->dateCreatBeetweenFld}},
                 ui_->dateCreatCheck, isForDescrString);
}

// The type, extension and creator rows use the same three keys, which lets setButtonsValues fill
// them with one piece of code. Having the button in the table makes it follow the row's enabled
// state.
SBRowWidgets QVSVSBAttributesView::typeControlsDict() const
{
    return rowOf(kTypeRow, {{field(1), ui_->typeFld}, {popup(1), ui_->typePopup}, {btn(1), ui_->typeBtn}},
                 ui_->typeCheck, isForDescrString);
}

SBRowWidgets QVSVSBAttributesView::extControlsDict() const
{
    return rowOf(kExtRow, {{field(1), ui_->extFld}, {popup(1), ui_->extPopup}, {btn(1), ui_->extBtn}}, ui_->extCheck,
                 isForDescrString);
}

SBRowWidgets QVSVSBAttributesView::creatorControlsDict() const
{
    return rowOf(kCreatorRow,
                 {{field(1), ui_->creatorFld}, {popup(1), ui_->creatorPopup}, {btn(1), ui_->creatorBtn}},
                 ui_->creatorCheck, isForDescrString);
}

// popup(1) is the comparison and popup(2) the scale; a stored size has to be read together with
// that scale.
SBRowWidgets QVSVSBAttributesView::sizeControlsDict() const
{
    return rowOf(kSizeRow,
                 {{field(1), ui_->sizeFld},
                  {popup(1), ui_->sizePopup},
                  {popup(2), ui_->sizeScalePopup},
                  {field(2), ui_->sizeBeetweenFld},
                  {stringField(1), ui_->sizeDescrFld}},
                 ui_->sizeCheck, isForDescrString);
}

// Has no field(1), so the base class finds no text to rewrite in this row.
SBRowWidgets QVSVSBAttributesView::kindControlsDict() const
{
    return rowOf(kKindRow, {{popup(1), ui_->kindPopup1}, {popup(2), ui_->kindPopup2}}, ui_->kindCheck,
                 isForDescrString);
}

SBRowWidgets QVSVSBAttributesView::labelControlsDict() const
{
    return rowOf(kLabelRow, {{popup(1), ui_->labelPopup1}, {popup(2), ui_->labelPopup2}}, ui_->labelCheck,
                 isForDescrString);
}

SBRowWidgets QVSVSBAttributesView::permissionsControlsDict() const
{
    return rowOf(kPermissionsRow, {{popup(1), ui_->permissionsPopup}, {stringField(1), ui_->permissionsDescrFld}},
                 ui_->permissionsCheck, isForDescrString);
}

// Gathers the rows in row order together with the phrases. Whether the check boxes are included
// depends on isForDescrString, which the caller sets beforehand.
SBPaneDictionaries QVSVSBAttributesView::allDicts() const
{
    SBPaneDictionaries dicts;
    for (int row = 0; row < kRowCount; ++row)
        dicts.allControlsDicts.append(controlsDictOfRow(row));
    dicts.allMainDictsViews = dictViews;
    dicts.allNamesDicts = dictNamesViews;
    dicts.name = ui_->viewNameFld->text();
    dicts.senderViewTag = kPaneTag;
    return dicts;
}

// Names the four check boxes to be switched as a group and adds the tables of the whole pane,
// since the dependent controls of a row must be worked out again after its check changes. The flag
// is set around allDicts so that each table carries its check.
RowEnableRequest QVSVSBAttributesView::isFolderControlsDict(bool enable)
{
    isForDescrString = true;
    RowEnableRequest request;
    request.controlsArray = {ui_->typeCheck, ui_->extCheck, ui_->creatorCheck, ui_->sizeCheck};
    request.controlsTag = 0;
    request.enable = enable;
    request.allDictionaryControls = allDicts();
    isForDescrString = false;
    return request;
}

// Writes a flag for each row and, for a row in use, its values under a second key. A row counts as
// used when its check is both on and enabled, so a checked size row disabled by the kind row is
// stored as off. Keys that belong to no row here are left as they were, and a null map is ignored.
void QVSVSBAttributesView::criteriaValue(QVariantMap* criteria)
{
    if (!criteria)
        return;
    for (int row = 0; row < kRowCount; ++row) {
        QAbstractButton* check = checkOfRow(row);
        const QString flag = rowFlag(row);
        // Removed before anything else, so that a row now off or unusable leaves no values from an
        // earlier pass.
        criteria->remove(rowStruct(row));
        if (!check->isChecked() || !check->isEnabled()) {
            criteria->insert(flag, false);
            continue;
        }
        std::optional<QVariantMap> values = criteriaWithDict(controlsDictOfRow(row), rowKeys(row));
        // No value means that the row's input cannot be used. The row is then switched off on
        // screen as well, keeping the pane and the map in agreement.
        if (!values) {
            {
                // Blocked so that checksAction runs once, by the explicit call below, and not a
                // second time through toggled.
                const QSignalBlocker quiet(check);
                check->setChecked(false);
            }
            checksAction(check);
            criteria->insert(flag, false);
            continue;
        }
        // For tags 7 and 8 the typed separator text stays in the values and is also stored as a
        // list of single separators, interpreted with the titles of the combo.
        if (row == kNameRow && isBetween(values->value(sbcriteria::kWhichItemKey).toInt())) {
            QVariantList separators;
            for (const QString& s : separatorsFromString(values->value(sbcriteria::kSeparatorKey).toString(), comboValues))
                separators.append(s);
            values->insert(sbcriteria::kArraySeparatorsKey, separators);
        }
        criteria->insert(flag, true);
        criteria->insert(rowStruct(row), *values);
    }
}

// The reverse of criteriaValue. A row whose flag is missing or false is switched off, while its
// fields keep their former contents. Values are put in first and the handlers called afterwards,
// as selecting an item by code does not run them.
void QVSVSBAttributesView::setButtonsValues(const QVariantMap& criteria)
{
    using namespace sbcriteria;
    const int divider = environment().row.sizeDivider;
    for (int row = 0; row < kRowCount; ++row) {
        QAbstractButton* check = checkOfRow(row);
        const bool on = criteria.value(rowFlag(row)).toBool();
        {
            const QSignalBlocker quiet(check);  // the row is brought up to date once its values are in
            check->setChecked(on);
        }
        // A flag without its values still switches the row on, but leaves the controls as they
        // are.
        if (on && criteria.contains(rowStruct(row))) {
            const QVariantMap s = mapOf(criteria, rowStruct(row));
            const int which = s.value(kWhichItemKey).toInt();
            switch (row) {
            case kNameRow:
                selectTag(ui_->namePopup, which);
                // Tag 7, for instance, restores the second pop-up and the separator and leaves the
                // plain name field alone; tag 1 restores the name field instead.
                if (isBetween(which)) {
                    selectTag(ui_->namePopup2, s.value(kWhichItem2Key).toInt());
                    ui_->nameSeparatorCombo->setEditText(s.value(kSeparatorKey).toString());
                } else {
                    ui_->nameFld->setText(s.value(kStringKey).toString());
                }
                popupsAction(ui_->namePopup);
                break;
            case kDateModRow:
            case kDateCreatRow: {
                QComboBox* popup = row == kDateModRow ? ui_->dateModPopup : ui_->dateCreatPopup;
                (row == kDateModRow ? ui_->dateModFld : ui_->dateCreatFld)->setText(s.value(kDateKey).toString());
                selectTag(popup, which);
                if (isBetween(which))
                    (row == kDateModRow ? ui_->dateModBeetweenFld : ui_->dateCreatBeetweenFld)
                        ->setText(s.value(kBetweenDateKey).toString());
                // Has to follow the setText above: for today and yesterday popupsAction replaces
                // the stored date with the current day's, so an old saved date does not reappear.
                popupsAction(popup);
                break;
            }
            case kTypeRow:
            case kExtRow:
            case kCreatorRow: {
                const SBRowWidgets r = controlsDictOfRow(row);
                // at() throws when a key is absent, so the tables of these three rows must go on
                // offering field(1) and popup(1).
                qobject_cast<QLineEdit*>(r.controls.at(field(1)).data())->setText(s.value(kStringKey).toString());
                selectTag(qobject_cast<QComboBox*>(r.controls.at(popup(1)).data()), which);
                break;
            }
            case kSizeRow: {
                // The scale is read first, because sizeFieldText needs it along with the divider
                // to express both stored sizes in the unit shown.
                const int scale = s.value(kSizeScaleKey).toInt();
                selectTag(ui_->sizeScalePopup, scale);
                ui_->sizeFld->setText(sizeFieldText(s.value(kSizeKey), scale, divider));
                selectTag(ui_->sizePopup, which);
                if (which == kSizeBetween || which == kSizeNotBetween)
                    ui_->sizeBeetweenFld->setText(sizeFieldText(s.value(kBeetweenSizeKey), scale, divider));
                popupsAction(ui_->sizePopup);
                break;
            }
            case kKindRow:
            case kLabelRow: {
                const SBRowWidgets r = controlsDictOfRow(row);
                selectTag(qobject_cast<QComboBox*>(r.controls.at(popup(1)).data()), which);
                selectTag(qobject_cast<QComboBox*>(r.controls.at(popup(2)).data()), s.value(kWhichItem2Key).toInt());
                break;
            }
            case kPermissionsRow:
                selectTag(ui_->permissionsPopup, which);
                popupsAction(ui_->permissionsPopup);
                break;
            default:
                break;
            }
        }
        // Runs for rows that are off too, so their controls are disabled. For the kind row it
        // posts the notification with the newly selected kinds.
        checksAction(check);
    }
    updateCriteriaSummary();
}

// The tag property of the check must hold its row number; it selects the table whose controls are
// then enabled or disabled.
void QVSVSBAttributesView::checksAction(QAbstractButton* sender)
{
    const int tag = sender->property("tag").toInt();
    updateCriteriaControl(sender, controlsDictOfRow(tag));
    // No summary is asked for here: the notification leads to enableForSpecialCriteria, which ends
    // by requesting one, after the file rows have been switched.
    if (tag == kKindRow) {
        postKindCheckNotification();
        return;
    }
    updateCriteriaSummary();
}

// The namespace is spelled out because the unqualified name would find this member function
// instead of the free one.
QString QVSVSBAttributesView::egStringModified() const
{
    return sbattributes::egStringModified(selectedPopupTag(ui_->namePopup), selectedPopupTag(ui_->namePopup2),
                                          ui_->nameSeparatorCombo->currentText(), comboValues,
                                          {egString, anyOf, noNumber});
}

// The tag property gives the row, so several controls of one row can share this handler. It
// decides what is shown, while the enabled state mostly comes from updateCriteriaControl; the date
// field held for today or yesterday is the exception.
void QVSVSBAttributesView::popupsAction(QObject* sender)
{
    const int tag = sender->property("tag").toInt();
    if (tag == kNameRow) {
        // The separator combo has the name row's tag too, but choosing a separator changes only
        // the example text, not the form of the row.
        if (sender != ui_->nameSeparatorCombo) {
            const bool numberForms = isBetween(selectedPopupTag(ui_->namePopup));
            ui_->nameFld->setVisible(!numberForms);
            ui_->nameHoriSeparator->setVisible(!numberForms);
            for (QWidget* w : QList<QWidget*>{ui_->nameIndent, ui_->namePopup2, ui_->nameFileStr, ui_->nameStr1, ui_->nameStr2,
                               ui_->nameSeparatorCombo})
                w->setVisible(numberForms);
        }
        ui_->nameFileStr->setText(egStringModified());
    } else if (tag == kDateModRow || tag == kDateCreatRow) {
        auto* popup = qobject_cast<QComboBox*>(sender);
        QLineEdit* first = tag == kDateModRow ? ui_->dateModFld : ui_->dateCreatFld;
        QLabel* word = tag == kDateModRow ? ui_->dateModDescrFld : ui_->dateCreatDescrFld;
        QLineEdit* second = tag == kDateModRow ? ui_->dateModBeetweenFld : ui_->dateCreatBeetweenFld;
        const int op = selectedPopupTag(popup);
        word->setVisible(isBetween(op));
        second->setVisible(isBetween(op));
        // These two choices supply the date themselves, so the field shows it and is closed to
        // typing.
        if (op == sbcriteria::kDateToday || op == sbcriteria::kDateYesterday) {
            QVDateUtilities& dates = QVDateUtilities::sharedControl();
            QString day = op == sbcriteria::kDateToday ? dates.localeTodayString() : dates.localeYesterdayString();
            const bool reads = dates.isValidStringDate(day, 1);
            if (reads)
                first->setText(day);
            // If the day's text does not pass the date check, the field keeps its contents and is
            // not held. The hold is remembered on the field, so a later row update does not enable
            // it again.
            holdFieldDisabled(first, reads);
        } else {
            // Any other comparison releases a hold left by today or yesterday; the date that was
            // filled in remains as a starting value.
            holdFieldDisabled(first, false);
        }
    } else if (tag == kSizeRow) {
        const int op = selectedPopupTag(ui_->sizePopup);
        const bool range = op == sbcriteria::kSizeBetween || op == sbcriteria::kSizeNotBetween;
        ui_->sizeBeetweenFld->setVisible(range);
        ui_->sizeDescrFld->setVisible(range);
    } else if (tag == kPermissionsRow) {
        // Tags 4 to 6 need the alternative wording next to the pop-up: 5 shows the ExtraStr
        // phrase, 3 shows the one stored under name.
        const int op = selectedPopupTag(ui_->permissionsPopup);
        ui_->permissionsDescrFld->setText(op >= 4 && op <= 6 ? dictNamesViews[kPermissionsRow].value(pk::ExtraStr)
                                                             : dictNamesViews[kPermissionsRow].value(pk::name));
    }
    updateCriteriaSummary();
}

// Runs for typed text and for setEditText alike, so the example also follows when setButtonsValues
// restores a separator.
void QVSVSBAttributesView::textDidChange()
{
    ui_->nameFileStr->setText(egStringModified());
    updateCriteriaSummary();
}

// A change of kind can enable or disable the file rows, so it goes out as a notification, and the
// summary is requested once that has been handled.
void QVSVSBAttributesView::basicsAction(QObject* sender)
{
    if (sender->property("tag").toInt() == kKindRow) {
        postKindCheckNotification();
        return;
    }
    updateCriteriaSummary();
}

// Sent through the window and not applied directly, so that other observers of the same window
// learn of it along with this pane.
void QVSVSBAttributesView::postKindCheckNotification()
{
    const bool enable = kindLeavesFileRowsEnabled(ui_->kindCheck->isChecked(), selectedPopupTag(ui_->kindPopup1),
                                                  selectedPopupTag(ui_->kindPopup2));
    postToWindow(notes::kFolderOptionWasTouched, {{notes::kEnableKey, enable}});
}

// A tag other than the type or extension row's is taken as the creator's. For the first two the
// sender must be a pull-down, since the chooser needs the index of one of its items.
void QVSVSBAttributesView::chooseAction(QObject* sender, int itemIndex)
{
    const int tag = sender->property("tag").toInt();
    const int field = tag == kTypeRow ? QVSVKindCodeChooser::kTypeField
                    : tag == kExtRow  ? QVSVKindCodeChooser::kExtensionField
                                      : QVSVKindCodeChooser::kCreatorField;
    if (field != QVSVKindCodeChooser::kCreatorField && !qobject_cast<QComboBox*>(sender))
        return;
    kindCodes->choose(field, itemIndex);
    if (field == QVSVKindCodeChooser::kCreatorField)
        updateCriteriaSummary();
}

void QVSVSBAttributesView::validateMenuItems()
{
    kindCodes->validateMenuItems();
}

void QVSVSBAttributesView::triangleAction(QAbstractButton* sender)
{
    const auto it = dictViews.find(sender->property("tag").toInt());
    if (it == dictViews.end() || !it->second.box)
        return;
    const bool open = sender->isChecked();
    it->second.box->setVisible(open);
    if (auto* triangle = qobject_cast<QToolButton*>(sender))
        triangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // The pane grows or shrinks with the opened box. The repaint is requested because the box
    // outlines are drawn by the pane itself in paintEvent.
    adjustSize();
    update();
}

void QVSVSBAttributesView::windowWillClose()
{
    kindCodes->stopObserving();
}

// Draws a tinted rounded frame behind each open box. geometry() is relative to a widget's parent,
// so the boxes have to stay direct children of the pane for the frames to line up.
void QVSVSBAttributesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kPaneColor;
    // Applied to the copy used for the brush, so the outline keeps the colour's own opacity.
    fill.setAlphaF(0.14f);
    painter.setPen(QPen(kPaneColor, 1));
    painter.setBrush(fill);
    for (QWidget* box : QList<QWidget*>{ui_->commonView, ui_->fileView, ui_->otherView})
        if (box->isVisible())
            painter.drawRoundedRect(QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// The pane is created without a parent, so the caller has to give it one or delete it.
QVSVSBAttributesView* QVSVSBAttributesCntrl::initWithWidth(int width, QVSVSBCriteriaViewCntrl* controller)
{
    auto* pane = new QVSVSBAttributesView();
    pane->initializeViewsWithWidth(width, controller);
    return pane;
}
