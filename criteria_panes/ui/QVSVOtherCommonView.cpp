/*
 * Runs the rows of miscellaneous criteria and settles with the other panes which rows can be used
 * together. A click or pull-down choice on the folder or kind row posts a window message about
 * what the other panes may enable, and messages from elsewhere come back through the observers to
 * enable or disable the check boxes here. The folder and kind rows post under the same name, so
 * senderIsKind_ tells this pane's own observer which of them spoke. Saved criteria are first put
 * into the widgets and then announced with the same messages. A library choice sets aside the
 * enabling of the controls it restricts and gives it back when no library is searched.
 */
#include "criteria_panes/ui/QVSVOtherCommonView.h"

#include "core/ui/state/FinderLabels.h"
#include "core/ui/views/PopupListWidth.h"
#include "criteria_panes/ui/NotForImagesSongsEcho.h"
#include "criteria_panes/ui/QVSVPaneLibraries.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/notify.h"
#include "ui_Miscellaneous.h"

#include <QComboBox>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

namespace {
// These are "tag" properties of the pull-downs themselves, not of the items in them, and have to
// agree with the form.
constexpr int kFolderPopupTag = 3;
constexpr int kKindPopupTag = 4;
constexpr int kPermissionsPopupTag = 6;
}  // namespace

QVSVOtherCommonView::QVSVOtherCommonView(QWidget* parent)
    : QVSVCriteriaPane(parent), ui_(std::make_unique<Ui::Miscellaneous>())
{
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    // The pull-downs exist only after setupUi. The activated signal answers a user's choice, not
    // one made from code, so putting criteria back does not run popupsActions by itself.
    for (QComboBox* popup : findChildren<QComboBox*>())
        connect(popup, &QComboBox::activated, this, [this, popup] { popupsActions(popup); });
    for (QAbstractButton* option : {static_cast<QAbstractButton*>(ui_->excludeFCIconCheck),
                                    static_cast<QAbstractButton*>(ui_->neastedEmptiedCheck)})
        connect(option, &QAbstractButton::clicked, this, [this] { updateCriteriaSummary(); });
    showLabelNames();
    // The user's names come from a thread; a pane made before they arrived names its labels again.
    pl::NotificationCenter::defaultCenter().addObserver(this, kUserLabelNamesReadNotification, {}, [this](const pl::Notification&) {
        showLabelNames();
        if (ui_->labelCheck->isChecked())
            updateCriteriaSummary();
    });
    // The description depends on the chosen permission, so it is filled once here before any
    // choice is made.
    updatePermissionsDescr();
    enableControls();
    setUpdateTerminated(true);
}

QVSVOtherCommonView::~QVSVOtherCommonView() = default;

void QVSVOtherCommonView::showLabelNames()
{
    // The label items carry the names and images of the user's labels.
    for (int i = 0; i < ui_->labelPopup2->count(); ++i) {
        // Item data that is missing reads as 0, so an item without a label key keeps the text and
        // icon it has.
        const int key = ui_->labelPopup2->itemData(i).toInt();
        if (key < 1)
            continue;
        ui_->labelPopup2->setItemIcon(i, SystemLabelImageWithKey(key, &ResourceBundle::mainBundle()));
        // An empty name leaves the item's present text, so the pull-down does not show a blank
        // line.
        const QString labelName = UserLabelNameWithKey(key);
        if (!labelName.isEmpty())
            ui_->labelPopup2->setItemText(i, labelName);
    }
    // The pop-up is as wide as its longest label name with its image, whichever is chosen.
    ui_->labelPopup2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Measured after the icons and names are in place, since the size hint follows the contents.
    // Each later call measures again, so new names change the width.
    ui_->labelPopup2->setMinimumWidth(ui_->labelPopup2->sizeHint().width());
    WidenListToItsItems(ui_->labelPopup2);
}

RowWidgets QVSVOtherCommonView::hasControlsDict() const { return {17, {{popup(1), ui_->hasPopup}}, {}}; }
RowWidgets QVSVOtherCommonView::lockedControlsDict() const { return {18, {{popup(1), ui_->lockedPopup}}, {}}; }
RowWidgets QVSVOtherCommonView::visibilityControlsDict() const
{
    return {19, {{popup(1), ui_->visibilityPopup}}, {}};
}
RowWidgets QVSVOtherCommonView::folderControlsDict() const
{
    return {20,
            {{popup(1), ui_->folderEmptyPopup}, {check(1), ui_->excludeFCIconCheck}, {check(2), ui_->neastedEmptiedCheck}},
            {}};
}
RowWidgets QVSVOtherCommonView::kindControlsDict() const
{
    return {21, {{popup(1), ui_->kindPopup1}, {popup(2), ui_->kindPopup2}}, {}};
}
RowWidgets QVSVOtherCommonView::labelControlsDict() const
{
    return {22, {{popup(1), ui_->labelPopup1}, {popup(2), ui_->labelPopup2}}, {}};
}
RowWidgets QVSVOtherCommonView::permissionsControlsDict() const
{
    return {23, {{popup(1), ui_->permissionsPopup}, {stringField(1), ui_->permissionsInfoFld}}, {}};
}

RowWidgets QVSVOtherCommonView::folderCopiesControlsDict() const
{
    return {31, {{popup(1), ui_->folderCopiesPopup}}, {}};
}

QList<PaneRow> QVSVOtherCommonView::paneRows() const
{
    // The order has to match the Row enumeration: checksAction picks entries with kFolderRow and
    // kKindRow, and those numbers are also the check boxes' tags. The controls are given as
    // functions, so they are collected when a row is used and not when this list is built.
    return {{ui_->hasCheck, nullptr, nullptr, [this] { return hasControlsDict(); }},
            {ui_->lockedCheck, nullptr, nullptr, [this] { return lockedControlsDict(); }},
            {ui_->visibilityCheck, nullptr, nullptr, [this] { return visibilityControlsDict(); }},
            {ui_->folderEmptyCheck, nullptr, nullptr, [this] { return folderControlsDict(); }},
            {ui_->kindCheck, nullptr, nullptr, [this] { return kindControlsDict(); }},
            {ui_->labelCheck, nullptr, nullptr, [this] { return labelControlsDict(); }},
            {ui_->permissionsCheck, nullptr, nullptr, [this] { return permissionsControlsDict(); }},
            {ui_->folderCopiesCheck, nullptr, nullptr, [this] { return folderCopiesControlsDict(); }}};
}

void QVSVOtherCommonView::enableControls()
{
    for (const PaneRow& row : paneRows())
        updateCriteriaControl(row.check, row.controls());
}

bool QVSVOtherCommonView::kindIsFolder() const
{
    // Tag 3 in the second pull-down counts only together with tag 1 in the first, so a change in
    // either can change the answer. The row's tick is not looked at here; callers test it
    // themselves.
    return selectedPopupTag(ui_->kindPopup1) == 1 && selectedPopupTag(ui_->kindPopup2) == 3;
}

void QVSVOtherCommonView::postKindCheckNotification()
{
    // Set before posting so that the observer of this same message, in this pane, can recognise it
    // and skip it. Without the mark, choosing folders as the kind would disable the kind check box
    // that made the choice.
    senderIsKind_ = true;
    // Ticked with item tags 1 and 3 sends false. Ticked with 1 and 2, or not ticked at all, sends
    // true and so lifts the restriction again.
    postToWindow(kFolderOptionWasTouchedNotification, {{kEnableKey, !(ui_->kindCheck->isChecked() && kindIsFolder())}});
}

void QVSVOtherCommonView::sendNotForImagesSongsWasTouchedNotification()
{
    // Wider than kindIsFolder(): with tag 1 in the first pull-down a ticked row counts whatever
    // kind the second one names.
    const bool kindIs = ui_->kindCheck->isChecked() && selectedPopupTag(ui_->kindPopup1) == 1;
    postToWindow(kNotForImagesSongsWasTouchedNotification, {{kEnableKey, !kindIs}, {NotForImagesSongsEcho::kIsFromKindKey, true}});
}

void QVSVOtherCommonView::checksAction(QAbstractButton* check)
{
    const int tag = check->property("tag").toInt();
    const QList<PaneRow> rows = paneRows();
    if (tag == kFolderRow) {
        // While a library is searched the tick is taken back and nothing is posted, so the other
        // panes see no change.
        if (isAppSupport_) {
            check->setChecked(false);
            return;
        }
        updateCriteriaControl(check, rows[kFolderRow].controls());
        // The folder row and a kind of "folder" are not kept side by side. Unticking from code
        // emits no clicked signal, so the kind row's controls have to be updated here as well.
        if (kindIsFolder() && ui_->kindCheck->isChecked()) {
            ui_->kindCheck->setChecked(false);
            updateCriteriaControl(ui_->kindCheck, rows[kKindRow].controls());
        }
        // Cleared so that this pane's observer acts on the message: ticking the folder row then
        // disables the kind check box, and unticking it enables it.
        senderIsKind_ = false;
        postToWindow(kFolderOptionWasTouchedNotification, {{kEnableKey, !check->isChecked()}});
        return;
    }
    if (tag == kKindRow) {
        postKindCheckNotification();
        sendNotForImagesSongsWasTouchedNotification();
        updateCriteriaControl(check, rows[kKindRow].controls());
        return;
    }
    QVSVCriteriaPane::checksAction(check);
}

void QVSVOtherCommonView::popupsActions(QComboBox* popup)
{
    switch (popup->property("tag").toInt()) {
    case kPermissionsPopupTag: updatePermissionsDescr(); break;
    // A kind choice can start or end both restrictions, so both messages go out again, just as for
    // a click on the row's check box.
    case kKindPopupTag:
        postKindCheckNotification();
        sendNotForImagesSongsWasTouchedNotification();
        return;
    case kFolderPopupTag: {
        // The two options apply to item tag 1 alone, and only while the row is ticked and enabled.
        // With another item they are disabled but keep their ticks for a later return.
        const bool emptyFolders = selectedPopupTag(ui_->folderEmptyPopup) == 1 && ui_->folderEmptyCheck->isChecked()
                                  && ui_->folderEmptyCheck->isEnabled();
        ui_->excludeFCIconCheck->setEnabled(emptyFolders);
        ui_->neastedEmptiedCheck->setEnabled(emptyFolders);
        break;
    }
    default: break;
    }
    updateCriteriaSummary();
}

void QVSVOtherCommonView::updatePermissionsDescr()
{
    const RowPhrases descriptions = phrases().value(kPermissionsRow);
    const int which = selectedPopupTag(ui_->permissionsPopup);
    // Tag 3 takes the phrase under name, tag 4 the one under ExtraStr. The field's present text is
    // the default, so a missing phrase changes nothing.
    ui_->permissionsInfoFld->setText(
        descriptions.value(which >= 4 ? phrase_keys::ExtraStr : phrase_keys::name, ui_->permissionsInfoFld->text()));
}

void QVSVOtherCommonView::setButtonsValues(const QVariantMap& criteria)
{
    // Puts one row back and returns its details. The result is empty when the flag is off or no
    // details were saved; a set flag without details still ticks the box but leaves the pull-downs
    // alone. The saved numbers are item tags, not positions.
    const auto setRow = [&](QAbstractButton* check, const QString& flag, const QString& structKey, QComboBox* popup1,
                            QComboBox* popup2) {
        check->setChecked(boolOf(criteria, flag));
        if (!boolOf(criteria, flag) || !criteria.contains(structKey))
            return QVariantMap();
        const QVariantMap nested = dictOf(criteria, structKey);
        selectPopupItemWithTag(popup1, intOf(nested, whichItem));
        if (popup2)
            selectPopupItemWithTag(popup2, intOf(nested, whichItem2));
        return nested;
    };
    setRow(ui_->hasCheck, isHasCustomIcon, customIconStruct, ui_->hasPopup, nullptr);
    setRow(ui_->lockedCheck, isLocked, lockedStruct, ui_->lockedPopup, nullptr);
    setRow(ui_->visibilityCheck, isVisibility, visibilityStruct, ui_->visibilityPopup, nullptr);
    const QVariantMap folder = setRow(ui_->folderEmptyCheck, isFolder, folderStruct, ui_->folderEmptyPopup, nullptr);
    // Empty details leave both options as they stand.
    if (!folder.isEmpty()) {
        ui_->excludeFCIconCheck->setChecked(boolOf(folder, excludeCustomIcon));
        ui_->neastedEmptiedCheck->setChecked(boolOf(folder, neastedEmptied));
    }
    setRow(ui_->kindCheck, isKind, kindStruct, ui_->kindPopup1, ui_->kindPopup2);
    setRow(ui_->labelCheck, isLabel, labelStruct, ui_->labelPopup1, ui_->labelPopup2);
    // The pull-down was set from code, which emits no activated signal, so the description has to
    // be refreshed by hand.
    if (!setRow(ui_->permissionsCheck, isPermissions, permissionsStruct, ui_->permissionsPopup, nullptr).isEmpty())
        updatePermissionsDescr();
    setRow(ui_->folderCopiesCheck, isFolderCopies, folderCopiesStruct, ui_->folderCopiesPopup, nullptr);
    QVSVCriteriaPane::setButtonsValues(criteria);
    // What the put-back criteria mean for the other panes.
    if (ui_->folderEmptyCheck->isChecked()) {
        // A put-back folder criterion takes precedence: its message goes out alone and the kind
        // row's messages are left unsent. With the mark cleared, this pane's kind check box
        // follows it too.
        senderIsKind_ = false;
        postToWindow(kFolderOptionWasTouchedNotification, {{kEnableKey, false}});
        return;
    }
    postKindCheckNotification();
    // The observer skips the message just posted, so a kind check box that an earlier folder
    // criterion had switched off must be enabled directly. While a library is searched it stays
    // off.
    if (!ui_->kindCheck->isEnabled() && !isImage_ && !isMusic_ && !isMail_)
        ui_->kindCheck->setEnabled(true);
    sendNotForImagesSongsWasTouchedNotification();
}

QList<QPointer<QWidget>> QVSVOtherCommonView::librarySensitiveControls() const
{
    // The order is relied on: appsSupportWasTouched matches both its restricted states and the
    // saved ones by position. A control added here needs an entry at the same place in that list.
    return {ui_->kindCheck,        ui_->folderEmptyCheck,   ui_->hasCheck,           ui_->labelCheck,
            ui_->lockedCheck,      ui_->permissionsCheck,   ui_->visibilityCheck,    ui_->excludeFCIconCheck,
            ui_->neastedEmptiedCheck, ui_->folderEmptyPopup};
}

void QVSVOtherCommonView::appsSupportWasTouched(const QVariantMap& info)
{
    const LibraryChoice choice = LibraryChoice::fromUserInfo(info);
    isImage_ = choice.isImage;
    isMusic_ = choice.isMusic;
    isMail_ = choice.isMail;
    const QList<QPointer<QWidget>> controls = librarySensitiveControls();
    // Saved only on entering a library search; a repeated library message must not overwrite the
    // earlier enabling with the restricted one.
    if (choice.anyLibrary() && !alreadyDisabled_) {
        alreadyDisabled_ = true;
        oldConditions_.clear();
        for (const QPointer<QWidget>& control : controls)
            oldConditions_.append(control->isEnabled());
        // By position, kind and folder (0 and 1) go off, the five rows at 2 to 6 go on, and the
        // folder row's two options and pull-down (7 to 9) go off.
        const QList<bool> restricted = {false, false, true, true, true, true, true, false, false, false};
        for (int i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(restricted[i]);
    } else if (!choice.anyLibrary()) {
        alreadyDisabled_ = false;
        // The length test covers a "no library" message that arrives before anything was saved.
        for (int i = 0; i < controls.size() && i < oldConditions_.size(); ++i)
            controls[i]->setEnabled(oldConditions_[i]);
    }
    // checksAction reads this to refuse ticks on the folder row.
    isAppSupport_ = alreadyDisabled_;
    // The check boxes have just changed, so the controls that hang on them are worked out afresh.
    enableControls();
    // A folder criterion that stayed ticked through the library search is in force again and has
    // to be announced once more.
    if (!choice.anyLibrary() && ui_->folderEmptyCheck->isChecked()) {
        senderIsKind_ = false;
        postToWindow(kFolderOptionWasTouchedNotification, {{kEnableKey, false}});
    }
}

void QVSVOtherCommonView::installWindowObservers()
{
    // The mark is used up by the message it was set for, so the next one, for instance from the
    // folder row, is obeyed.
    observe(kFolderOptionWasTouchedNotification, [this](const QVariantMap& info) {
        if (senderIsKind_) {
            senderIsKind_ = false;
            return;
        }
        enableForSpecialCriteria({ui_->kindCheck}, info.value(kEnableKey).toBool());
    });
    observe(kCompressedItemWasTouchedNotification, [this](const QVariantMap& info) {
        enableForSpecialCriteria({ui_->kindCheck, ui_->folderEmptyCheck}, info.value(kEnableKey).toBool(),
                                 {ui_->hasCheck, ui_->labelCheck, ui_->lockedCheck, ui_->permissionsCheck,
                                  ui_->visibilityCheck});
    });
    observe(kItemDisableAllWasTouchedNotification, [this](const QVariantMap& info) {
        enableForSpecialCriteria({ui_->hasCheck, ui_->kindCheck, ui_->labelCheck, ui_->lockedCheck,
                                  ui_->permissionsCheck, ui_->visibilityCheck, ui_->folderEmptyCheck},
                                 info.value(kEnableKey).toBool());
    });
    observe(kAppsSupportWasTouchedNotification, [this](const QVariantMap& info) { appsSupportWasTouched(info); });
}
