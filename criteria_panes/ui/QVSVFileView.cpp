/*
 * Runs the criteria pane for type, extension, creator, size, content and empty files. User actions
 * arrive through signals connected in the constructor, change the controls under the rules that
 * tie rows together, and end in a summary update or a message to the window. The observers answer
 * such messages, including the ones this pane posts itself. criteriaValue turns the rows into a
 * dictionary and setButtonsValues puts one back. The content row depends on the size row's mode,
 * which isSame_ mirrors, so isSame_ has to be current before contControlsDict is called.
 */
#include "criteria_panes/ui/QVSVFileView.h"

#include "core/files/ApplicationsByCreator.h"
#include "criteria_panes/CriteriaTable.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "platform/notify.h"
#include "ui_Files_Packages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

namespace {

// Written as the quoted, comma-separated text of the extension field, because setExtensionForMail
// puts it there unchanged.
const QString kMailExtensions = QStringLiteral("\"emlx\",\"eml\"");
const QString kLibraryTypeKey = QStringLiteral("type");
const QString kIsImageKey = QStringLiteral("isImage");
const QString kIsMusicKey = QStringLiteral("isMusic");
const QString kIsMailKey = QStringLiteral("isMail");

// A stored byte count shown in the unit of its scale tag (whole units).
QString sizeInUnit(quint64 bytes, int scaleTag, int divider)
{
    // Integer division drops the remainder, and divider must not be zero. With a divider of 1000,
    // 2500000 bytes give 2500 for scale tag 1 and 2 for another tag, which divides twice.
    quint64 value = bytes / quint64(divider);
    if (scaleTag != 1)
        value /= quint64(divider);
    return QString::number(value);
}

}  // namespace

// Sets up the controls, connects them and brings them to their starting state. The hold on the
// shared action flag lasts for the whole constructor, so the states set here do not count as the
// user's choices.
QVSVFileView::QVSVFileView(QWidget* parent) : QVSVCriteriaPane(parent), ui_(std::make_unique<Ui::Files_Packages>())
{
    ToggleHold hold(actionFlag());
    ui_->setupUi(this);
    beep = [] { QApplication::beep(); };
    finishLoading(kWindowFile);
    // The number paired with a matrix is passed on as its row tag, so it has to match that row's
    // position in paneRows.
    for (auto [matrix, tag] : {std::pair{ui_->typeMtx, 0}, {ui_->extMtx, 1}, {ui_->creatorMtx, 2}, {ui_->sizeMtx, 3}})
        ConnectChosen(matrix, this, [this, tag](int cell) { radiosAction(tag, cell); }, actionFlag());
    // A comparison pop-up also decides whether its second field shows, so it needs its own action;
    // the pop-ups connected after it only change what the summary says. The activated signal comes
    // from the user's choice, not from an index set in code.
    for (QComboBox* popup : {ui_->sizeTotPopup, ui_->sizeDataPopup, ui_->sizeResPopup})
        connect(popup, &QComboBox::activated, this, [this, popup] { popupsAction(popup); });
    for (QComboBox* popup : {ui_->typePopup, ui_->extPopup, ui_->creatorPopup, ui_->sizeTotKbPopup,
                             ui_->sizeDataKbPopup, ui_->sizeResKbPopup})
        connect(popup, &QComboBox::activated, this, [this] { updateCriteriaSummary(); });
    for (QCheckBox* check : {ui_->sizeTotCheck, ui_->sizeDataCheck, ui_->sizeResCheck})
        ConnectToggled(check, this, [this, check](bool) { sizeChecksAction(check); }, actionFlag());
    for (QCheckBox* check : {ui_->sizeDataSameCheck, ui_->sizeResSameCheck, ui_->contCompData, ui_->contCompRes,
                             ui_->emptyFileCheck})
        ConnectToggled(check, this, [this, check](bool) { basicAction(check); }, actionFlag());
    for (QCheckBox* check : {ui_->contSkipData, ui_->contSkipRes})
        ConnectToggled(check, this, [this](bool) { updateCriteriaSummary(); }, actionFlag());
    // textEdited is sent for typing but not for setText, so loading criteria does not start a
    // summary update for each field filled.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this] { updateCriteriaSummary(); });
    for (QButtonGroup* matrix : {ui_->typeMtx, ui_->extMtx, ui_->creatorMtx, ui_->sizeMtx})
        selectMatrixCell(matrix, 0);
    for (int group = 0; group < 3; ++group)
        showSecondSizeField(group);
    ui_->sizeDataSameCheck->setChecked(true);
    setUpKindLists();
    enableControls();
    // The creator's sentence names the application once the applications' look has answered.
    pl::NotificationCenter::defaultCenter().addObserver(this, applications_by_creator::kChangedNotification, {},
                                                        [this](const pl::Notification&) { creatorApplicationsChanged(); });
}

// Refreshes what may show the application's name: the title of a closed creator row, and the
// summary when that row is checked. An open row is titled with its plain name and needs no update.
void QVSVFileView::creatorApplicationsChanged()
{
    // A closed row's title is its sentence, which names the application too.
    const QList<PaneRow> rows = paneRows();
    if (kCreatorRow < rows.size() && rows[kCreatorRow].triangle && !rows[kCreatorRow].triangle->isChecked())
        updateCheckBtnName(kCreatorRow);
    if (ui_->creatorCheck->isChecked())
        updateCriteriaSummary();
}

// Waits for the gathering threads before the members are destroyed. Destroying a std::thread that
// is still joinable would end the program, so closing the pane can take as long as the slowest
// gathering.
QVSVFileView::~QVSVFileView()
{
    // A gathering of document kinds never outlives its pane.
    for (std::thread& gatherer : gatherers_)
        if (gatherer.joinable())
            gatherer.join();
}

// The leading number is the row's kind, by which criteriaValue finds its keys; here the kind is
// the row tag plus 4, from 4 for type to 9 for the empty-file row. The keys are the slots under
// which the shared row rules find the controls.
RowWidgets QVSVFileView::typeControlsDict() const
{
    return {4, {{matrix, ui_->typeMtx}, {field(1), ui_->typeField}, {popup(1), ui_->typePopup},
                {btn(1), ui_->typeBtn}, {stringField(1), ui_->typeInfoFld}, {popup(2), ui_->typeKindSetPopup},
                {tableView1, ui_->typeList}, {btn(2), ui_->typeOffBtn}, {btn(3), ui_->typeOnBtn}}, {}};
}

RowWidgets QVSVFileView::extControlsDict() const
{
    return {5, {{matrix, ui_->extMtx}, {field(1), ui_->extField}, {popup(1), ui_->extPopup},
                {btn(1), ui_->extBtn}, {stringField(1), ui_->extInfoFld}, {popup(2), ui_->extKindSetPopup},
                {tableView1, ui_->extList}, {btn(2), ui_->extOffBtn}, {btn(3), ui_->extOnBtn}}, {}};
}

RowWidgets QVSVFileView::creatorControlsDict() const
{
    return {6, {{matrix, ui_->creatorMtx}, {field(1), ui_->creatorField}, {popup(1), ui_->creatorPopup},
                {btn(1), ui_->creatorBtn}, {stringField(1), ui_->creatorInfoFld}}, {}};
}

// The three size groups are numbered by a pattern. Group g, counted from 0, has check g+3,
// comparison pop-up g+1, unit pop-up g+4 and fields 2g+1 and 2g+2. The data group, g = 1, thus has
// check 4, pop-ups 2 and 5, and fields 3 and 4.
RowWidgets QVSVFileView::sizeControlsDict() const
{
    return {7,
            {{matrix, ui_->sizeMtx},
             {check(1), ui_->sizeDataSameCheck},
             {check(2), ui_->sizeResSameCheck},
             {check(3), ui_->sizeTotCheck},
             {popup(1), ui_->sizeTotPopup},
             {field(1), ui_->sizeTotField1},
             {stringField(1), ui_->sizeTotAnd},
             {field(2), ui_->sizeTotField2},
             {popup(4), ui_->sizeTotKbPopup},
             {check(4), ui_->sizeDataCheck},
             {popup(2), ui_->sizeDataPopup},
             {field(3), ui_->sizeDataField1},
             {stringField(3), ui_->sizeDataAnd},
             {field(4), ui_->sizeDataField2},
             {popup(5), ui_->sizeDataKbPopup},
             {check(5), ui_->sizeResCheck},
             {popup(3), ui_->sizeResPopup},
             {field(5), ui_->sizeResField1},
             {stringField(5), ui_->sizeResAnd},
             {field(6), ui_->sizeResField2},
             {popup(6), ui_->sizeResKbPopup},
             {extraSender, ui_->emptyFileCheck}},
            {}};
}

// Leaves the two comparison boxes out unless the size mode is same, so the row rules do not see
// them in the other modes.
RowWidgets QVSVFileView::contControlsDict() const
{
    RowWidgets row{8, {{check(3), ui_->contSkipData}, {check(4), ui_->contSkipRes}, {extraSender, ui_->emptyFileCheck}}, {}};
    if (isSame_) {
        row.controls[check(1)] = ui_->contCompData;
        row.controls[check(2)] = ui_->contCompRes;
    }
    const int sizeCell = ui_->sizeMtx->checkedId();
    const bool same = isSame_;
    // The content row has no matrix of its own, so the size row's mode is handed to the rules
    // here. It is captured by value: a RowWidgets made before a mode change still carries the old
    // mode and has to be made again.
    row.values = [sizeCell, same](RowControlsDictionary& states) {
        states.cellMatrixTag = sizeCell;
        states.matrixIsSame = same;
    };
    return row;
}

// Kind 9 is the one the superclass passes over when rows follow their check boxes or are retitled.
RowWidgets QVSVFileView::emptyControlsDict() const { return {9, {{check(1), ui_->emptyFileCheck}}, {}}; }

// The position in this list is the row tag, so the order must stay in step with the row constants.
// The controls are made on demand, which lets the content row read the current size mode. The
// empty-file row has neither triangle nor box, so code that uses them has to test for null.
QList<PaneRow> QVSVFileView::paneRows() const
{
    return {{ui_->typeCheck, ui_->typeTriangle, ui_->typeBox, [this] { return typeControlsDict(); }},
            {ui_->extCheck, ui_->extTriangle, ui_->extBox, [this] { return extControlsDict(); }},
            {ui_->creatorCheck, ui_->creatorTriangle, ui_->creatorBox, [this] { return creatorControlsDict(); }},
            {ui_->sizeCheck, ui_->sizeTriangle, ui_->sizeBox, [this] { return sizeControlsDict(); }},
            {ui_->contCheck, ui_->contTriangle, ui_->contBox, [this] { return contControlsDict(); }},
            {ui_->emptyFileCheck, nullptr, nullptr, [this] { return emptyControlsDict(); }}};
}

// Reads the rows from type to content; a row counts when its check box is both checked and enabled
// and its controls give a valid criterion. A flag is stored for every row, also when false, so an
// older value in target is overwritten.
QVariantMap QVSVFileView::criteriaValue(QVariantMap* target, bool updateViews)
{
    QVariantMap result;
    const QList<PaneRow> rows = paneRows();
    for (int tag = kTypeRow; tag <= kContentRow; ++tag) {
        const PaneRow& row = rows[tag];
        const RowWidgets widgets = row.controls();
        // The entry is used without a test, so the table has to know the kind of each row in this
        // loop.
        const RowKindEntry* entry = rowKindEntry(widgets.controlsTag);
        const bool on = row.check->isChecked() && row.check->isEnabled();
        std::optional<QVariantMap> criterion;
        if (on) {
            // Building the criterion may change the states it reads, for instance by rewriting a
            // list field, so they are written back to the controls.
            RowControlsDictionary states = readRow(widgets);
            criterion = criteriaWithDict(states, entry->keys, sentenceEnvironment().row);
            applyRow(widgets, states);
        }
        result.insert(entry->flag, bool(criterion));
        if (criterion) {
            result.insert(entry->structKey, *criterion);
            continue;
        }
        // A row that was off is simply absent, not invalid, and its controls stay as they are.
        if (!on || !updateViews)
            continue;
        row.check->setChecked(false);
        checksAction(row.check);
        // Content comes next in this loop, so once it is turned off here its flag is stored as
        // false in the same pass.
        if (tag == kSizeRow) {
            // Content needs a valid size row.
            ui_->contCheck->setChecked(false);
            checksAction(ui_->contCheck);
        }
    }
    // The empty-file row is a plain flag without a nested dictionary, which is why it stays
    // outside the loop.
    result.insert(isEmptyFile, ui_->emptyFileCheck->isChecked() && ui_->emptyFileCheck->isEnabled());
    if (target)
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            target->insert(it.key(), it.value());
    return result;
}

// Loads the rows first, then derives enabling and titles from the finished state. The extension
// row is passed over while mail is on, because it then holds the mail list.
void QVSVFileView::setButtonsValues(const QVariantMap& criteria)
{
    const int divider = sentenceEnvironment().row.sizeDivider;
    const auto setListRow = [&](QAbstractButton* check, const QString& flag, const QString& structKey,
                                QButtonGroup* matrix, QLineEdit* field, QComboBox* popup) {
        check->setChecked(boolOf(criteria, flag));
        // A flag without its nested dictionary still checks the row but leaves mode, field and
        // pop-up as they were.
        if (!boolOf(criteria, flag) || !criteria.contains(structKey))
            return;
        const QVariantMap nested = dictOf(criteria, structKey);
        const int mode = modeOfStruct(nested);
        selectMatrixCell(matrix, mode);
        // Text and pop-up belong to the by-value mode; for same or unique the field keeps its
        // earlier content.
        if (mode == 2) {
            field->setText(stringOf(nested, string));
            selectPopupItemWithTag(popup, intOf(nested, whichItem));
        }
    };
    // The kind lists follow the loaded fields; the fields keep every code they were saved with, also
    // codes whose kind is unknown here, so the search stays the one that was saved.
    if (!mailIsChecked_) {
        setListRow(ui_->extCheck, isExtension, extensionStruct, ui_->extMtx, ui_->extField, ui_->extPopup);
        updateKindListWithTag(kExtensionRow, false);
    }
    setListRow(ui_->typeCheck, isType, typeStruct, ui_->typeMtx, ui_->typeField, ui_->typePopup);
    updateKindListWithTag(kTypeRow, false);
    validateMenuItems();
    setListRow(ui_->creatorCheck, isCreator, creatorStruct, ui_->creatorMtx, ui_->creatorField, ui_->creatorPopup);

    ui_->sizeCheck->setChecked(boolOf(criteria, isSize));
    if (boolOf(criteria, isSize) && criteria.contains(sizeStruct)) {
        const QVariantMap nested = dictOf(criteria, sizeStruct);
        ui_->sizeDataSameCheck->setChecked(boolOf(nested, isSameData));
        ui_->sizeResSameCheck->setChecked(boolOf(nested, isSameResource));
        const int mode = modeOfStruct(nested);
        selectMatrixCell(ui_->sizeMtx, mode);
        // Set before enableControls below, since the content row's controls are chosen by this
        // flag.
        isSame_ = mode == 0;
        if (mode == 2) {
            // By value, sizes need not match between files, so content cannot be compared. The two
            // same-size boxes are set on here, whatever was read for them above.
            ui_->contCompData->setEnabled(false);
            ui_->contCompRes->setEnabled(false);
            ui_->sizeDataSameCheck->setChecked(true);
            ui_->sizeResSameCheck->setChecked(true);
            struct Group {
                QAbstractButton* check;
                QComboBox *scale, *comparison;
                QLineEdit *first, *second;
                QString flag, scaleKey, sizeKey, comparisonKey, secondKey;
            };
            const Group groups[] = {
                {ui_->sizeTotCheck, ui_->sizeTotKbPopup, ui_->sizeTotPopup, ui_->sizeTotField1, ui_->sizeTotField2,
                 isCustomTotal, sizeTScale, totalSize, whichTotalItem, totalBSize},
                {ui_->sizeDataCheck, ui_->sizeDataKbPopup, ui_->sizeDataPopup, ui_->sizeDataField1,
                 ui_->sizeDataField2, isCustomData, sizeDScale, dataSize, whichDataItem, dataBSize},
                {ui_->sizeResCheck, ui_->sizeResKbPopup, ui_->sizeResPopup, ui_->sizeResField1, ui_->sizeResField2,
                 isCustomRes, sizeRScale, resSize, whichResItem, resBSize}};
            for (const Group& g : groups) {
                g.check->setChecked(boolOf(nested, g.flag));
                // A group that is not in use keeps its earlier unit, comparison and numbers.
                if (!g.check->isChecked())
                    continue;
                const int scale = intOf(nested, g.scaleKey);
                selectPopupItemWithTag(g.scale, scale);
                // The stored size is in bytes, so the unit has to be read first to show the number
                // that belongs to it.
                g.first->setText(sizeInUnit(bytesOf(nested, g.sizeKey), scale, divider));
                const int comparison = intOf(nested, g.comparisonKey);
                selectPopupItemWithTag(g.comparison, comparison);
                // Comparisons 4 and 5 take two bounds, the same pair of tags that
                // showSecondSizeField tests.
                if (comparison == 4 || comparison == 5)
                    g.second->setText(sizeInUnit(bytesOf(nested, g.secondKey), scale, divider));
            }
            // Choosing an item in code does not send activated, so the second fields are shown or
            // hidden here.
            for (int group = 0; group < 3; ++group)
                showSecondSizeField(group);
        }
    }
    ui_->contCheck->setChecked(boolOf(criteria, isContent));
    if (boolOf(criteria, isContent) && criteria.contains(contentStruct)) {
        const QVariantMap nested = dictOf(criteria, contentStruct);
        ui_->contCompData->setChecked(boolOf(nested, isData));
        ui_->contCompRes->setChecked(boolOf(nested, isRes));
        ui_->contSkipData->setChecked(boolOf(nested, skipData));
        ui_->contSkipRes->setChecked(boolOf(nested, skipRes));
    }
    ui_->emptyFileCheck->setChecked(boolOf(criteria, isEmptyFile));
    enableControls();
    updateAllCheckButtons();
    // A loaded empty-file choice switches size and content off, just as a click does through the
    // window message.
    if (ui_->emptyFileCheck->isChecked())
        enableForSpecialCriteria({ui_->sizeCheck, ui_->contCheck}, false);
    setUpdateTerminated(true);
}

// Applies a row's check box according to its tag property, which is its row tag. Normally this
// ends in a summary update; the two early returns are clicks that are not accepted as they stand.
void QVSVFileView::checksAction(QAbstractButton* check)
{
    const int tag = check->property("tag").toInt();
    const QList<PaneRow> rows = paneRows();
    switch (tag) {
    case kTypeRow:
    case kCreatorRow: updateCriteriaControl(check, rows[tag].controls()); break;
    case kExtensionRow:
        // While mail is on the extension row has to stay checked, so the click is undone with a
        // beep.
        if (mailIsChecked_) {
            beep();
            check->setChecked(true);
            return;
        }
        updateCriteriaControl(check, rows[tag].controls());
        break;
    case kSizeRow: {
        // The skip options need content on and no size row working by value. With the size row
        // unchecked its mode does not count: content on and matrix cell 2 still allow them.
        const bool skipAllowed = ui_->contCheck->isChecked()
                                 && !(ui_->sizeCheck->isChecked() && ui_->sizeMtx->checkedId() == 2);
        ui_->contSkipData->setEnabled(skipAllowed);
        ui_->contSkipRes->setEnabled(skipAllowed);
        // A content comparison in force relies on the size row, so that row is held on and no
        // summary update is started.
        if ((ui_->contCompData->isChecked() && ui_->contCompData->isEnabled())
            || (ui_->contCompRes->isChecked() && ui_->contCompRes->isEnabled())) {
            ui_->sizeCheck->setChecked(true);
            return;
        }
        updateCriteriaControl(check, rows[tag].controls());
        break;
    }
    case kContentRow:
        // Refreshed first, because contControlsDict below decides by it whether the comparison
        // boxes are part of the row.
        isSame_ = ui_->sizeMtx->checkedId() == 0;
        // Comparing content requires the size row, so turning content on with a comparison chosen
        // turns size on too and retitles it.
        if (ui_->contCheck->isChecked() && (ui_->contCompData->isChecked() || ui_->contCompRes->isChecked())) {
            ui_->sizeCheck->setChecked(true);
            updateCriteriaControl(ui_->sizeCheck, sizeControlsDict());
            updateCheckBtnName(kSizeRow);
        }
        updateCriteriaControl(check, contControlsDict());
        break;
    default: break;
    }
    updateCriteriaSummary();
}

// Applies a mode change to its own row, then passes same or unique on to the window. This pane
// hears that message as well, and changeSameUnique updates the summary from there; by value, cell
// 2, stays local and updates it directly.
void QVSVFileView::radiosAction(int rowTag, int cell)
{
    const QList<PaneRow> rows = paneRows();
    if (rowTag == kSizeRow) {
        isSame_ = cell == 0;
        // Data and resource can be compared only between files of the same size, so cell 0 and a
        // checked content row are both needed.
        ui_->contCompData->setEnabled(cell == 0 && ui_->contCheck->isChecked());
        ui_->contCompRes->setEnabled(cell == 0 && ui_->contCheck->isChecked());
        enableContBtns(cell, ui_->contCheck->isChecked());
    }
    enableControls(rows[rowTag].controls());
    if (cell != 2 && rowTag != kContentRow) {
        // Reset before posting, because each changeSameUnique that answers the message raises the
        // count and the third one repaints its parent.
        SetStartVariable();
        postToWindow(kMatrixSameUniqueWasTouchedNotification, {{kMatrixIsSameKey, cell == 0}, {kCellMatrixTagKey, cell}});
    } else {
        updateCriteriaSummary();
    }
}

// Shows the word and second field of one size group for comparisons 4 and 5 and hides them
// otherwise. The group indexes the arrays directly and must be 0, 1 or 2.
void QVSVFileView::showSecondSizeField(int group)
{
    QComboBox* popups[] = {ui_->sizeTotPopup, ui_->sizeDataPopup, ui_->sizeResPopup};
    QLabel* words[] = {ui_->sizeTotAnd, ui_->sizeDataAnd, ui_->sizeResAnd};
    QLineEdit* seconds[] = {ui_->sizeTotField2, ui_->sizeDataField2, ui_->sizeResField2};
    const int tag = selectedPopupTag(popups[group]);
    const bool range = tag == 4 || tag == 5;
    words[group]->setVisible(range);
    seconds[group]->setVisible(range);
}

void QVSVFileView::popupsAction(QComboBox* popup)
{
    // The pop-up's tag property is its group number. It is clamped to stay within the arrays, so 7
    // would give 2, and a missing property gives 0.
    showSecondSizeField(qBound(0, popup->property("tag").toInt(), 2));
    updateCriteriaSummary();
}

// Which box was clicked does not matter, as the whole size row is derived again from its present
// state.
void QVSVFileView::sizeChecksAction(QAbstractButton*)
{
    enableControls(sizeControlsDict());
    updateCriteriaSummary();
}

// Keeps the same-size boxes and the content comparisons in step; the sender's tag property tells
// which row's rule applies.
void QVSVFileView::basicAction(QAbstractButton* sender)
{
    const int tag = sender->property("tag").toInt();
    if (tag == kSizeRow) {
        // Comparing data or resource needs the matching same-size box, so that box cannot be
        // cleared while its comparison is in force.
        if ((sender == ui_->sizeDataSameCheck && ui_->contCompData->isChecked() && ui_->contCompData->isEnabled())
            || (sender == ui_->sizeResSameCheck && ui_->contCompRes->isChecked() && ui_->contCompRes->isEnabled())) {
            sender->setChecked(true);
            beep();
            return;
        }
    } else if (tag == kContentRow) {
        const bool data = ui_->contCompData->isChecked(), resource = ui_->contCompRes->isChecked();
        // A chosen comparison forces the size row on in same mode, and the same-size boxes copy
        // the choice: data alone gives data checked and resource cleared. With neither chosen, the
        // size row is left as it is.
        if (data || resource) {
            selectMatrixCell(ui_->sizeMtx, 0);
            ui_->sizeCheck->setChecked(true);
            ui_->sizeDataSameCheck->setChecked(data);
            ui_->sizeResSameCheck->setChecked(resource);
            updateCriteriaControl(ui_->sizeCheck, sizeControlsDict());
            // Done after updateCriteriaControl, so both boxes end up enabled whatever the row
            // rules decided.
            ui_->sizeDataSameCheck->setEnabled(true);
            ui_->sizeResSameCheck->setEnabled(true);
            updateCheckBtnName(kSizeRow);
        }
    } else if (tag == kEmptyFileRow) {
        // Size and content are switched by the observer of this message, in this pane too, and the
        // summary is updated there; hence the return.
        postToWindow(kEmptyFileWasTouchedNotification, {{kEnableKey, !ui_->emptyFileCheck->isChecked()}});
        return;
    }
    updateCriteriaSummary();
}

void QVSVFileView::enableContBtns(int sizeCellTag, bool contentOn)
{
    ui_->contSkipData->setEnabled(sizeCellTag != 2 && contentOn);
    ui_->contSkipRes->setEnabled(sizeCellTag != 2 && contentOn);
}

// Registers the answers to the window's messages. Most go through the superclass, which switches
// the given controls, lets the rows follow and updates the summary.
void QVSVFileView::installWindowObservers()
{
    observe(kMatrixSameUniqueWasTouchedNotification, [this](const QVariantMap& info) {
        const bool same = info.value(kMatrixIsSameKey).toBool();
        ui_->contCompData->setEnabled(same && ui_->contCheck->isChecked());
        ui_->contCompRes->setEnabled(same && ui_->contCheck->isChecked());
        // Set before changeSameUnique, because retitling the content row builds its controls from
        // this flag.
        isSame_ = same;
        // A message without a cell is read from its mode: 0 for same, 1 for unique.
        enableContBtns(info.value(kCellMatrixTagKey, same ? 0 : 1).toInt(), ui_->contCheck->isChecked());
        changeSameUnique({ui_->typeMtx, ui_->extMtx, ui_->creatorMtx, ui_->sizeMtx}, same);
    });
    observe(kEmptyFileWasTouchedNotification, [this](const QVariantMap& info) {
        enableForSpecialCriteria({ui_->sizeCheck, ui_->contCheck}, info.value(kEnableKey).toBool());
    });
    observe(kCompressedItemWasTouchedNotification, [this](const QVariantMap& info) {
        // The alternates are enabled when the listed rows are switched off. Size and content join
        // them only while the empty-file box is clear, as that box keeps those two rows off.
        QList<QPointer<QObject>> alternate{ui_->emptyFileCheck};
        if (!ui_->emptyFileCheck->isChecked())
            alternate << ui_->sizeCheck << ui_->contCheck;
        enableForSpecialCriteria({ui_->creatorCheck, ui_->typeCheck, ui_->extCheck}, info.value(kEnableKey).toBool(),
                                 alternate);
    });
    const auto folderOption = [this](const QVariantMap& info) {
        // With the mail library on, appsSupportWasTouched governs these rows, so folder messages
        // must not switch them.
        if (isMail_)
            return;
        QList<QPointer<QObject>> controls{ui_->typeCheck, ui_->extCheck, ui_->creatorCheck, ui_->emptyFileCheck};
        if (!ui_->emptyFileCheck->isChecked())
            controls << ui_->sizeCheck << ui_->contCheck;
        enableForSpecialCriteria(controls, info.value(kEnableKey).toBool());
    };
    observe(kFolderOptionWasTouchedNotification, folderOption);
    observe(kItemDisableAllWasTouchedNotification, folderOption);
    observe(kAppsSupportWasTouchedNotification, [this](const QVariantMap& info) { appsSupportWasTouched(info); });
}

// Adjusts the rows to the chosen libraries and brings them back when none is left. Mail closes
// type, creator and extension, while size and content follow the empty-file box.
void QVSVFileView::appsSupportWasTouched(const QVariantMap& info)
{
    isImage_ = info.value(kIsImageKey).toBool();
    isMusic_ = info.value(kIsMusicKey).toBool();
    isMail_ = info.value(kIsMailKey).toBool();
    const bool anyLibrary = isImage_ || isMusic_ || isMail_;
    if (anyLibrary && !alreadyDisabled_) {
        // Marks the states as saved, so that a second library does not replace them with ones
        // already changed here.
        alreadyDisabled_ = true;
        // The order matters, since the restoring branch reads this list by index: 0 type, 1
        // creator, 2 extension, 5 empty file.
        oldConditions_ = {ui_->typeCheck->isEnabled(),  ui_->creatorCheck->isEnabled(), ui_->extCheck->isEnabled(),
                          ui_->sizeCheck->isEnabled(),  ui_->contCheck->isEnabled(),    ui_->emptyFileCheck->isEnabled()};
        ui_->typeCheck->setEnabled(!isMail_);
        ui_->creatorCheck->setEnabled(!isMail_);
        ui_->extCheck->setEnabled(!isMail_);
        ui_->sizeCheck->setEnabled(!ui_->emptyFileCheck->isChecked());
        ui_->contCheck->setEnabled(!ui_->emptyFileCheck->isChecked());
        ui_->emptyFileCheck->setEnabled(true);
    } else if (!anyLibrary && !oldConditions_.isEmpty()) {
        alreadyDisabled_ = false;
        ui_->typeCheck->setEnabled(oldConditions_[0]);
        ui_->creatorCheck->setEnabled(oldConditions_[1]);
        ui_->extCheck->setEnabled(oldConditions_[2]);
        ui_->emptyFileCheck->setEnabled(oldConditions_[5]);
        // Derived from the empty-file box as it is now, because the user may have changed it while
        // a library was on.
        ui_->sizeCheck->setEnabled(!ui_->emptyFileCheck->isChecked());
        ui_->contCheck->setEnabled(!ui_->emptyFileCheck->isChecked());
    }
    // Only a message about mail itself may take over or release the extension row; one about
    // images or music leaves it alone.
    if (info.value(kLibraryTypeKey).toString() == kIsMailKey)
        setExtensionForMail(isMail_);
    enableControls();
}

// Lends the extension row to the mail search and gives it back afterwards. Text, mode and check
// state are saved before they are overwritten, and checksAction and setButtonsValues respect the
// loan through mailIsChecked_.
void QVSVFileView::setExtensionForMail(bool mail)
{
    mailIsChecked_ = mail;
    if (mail) {
        oldExtensions_ = ui_->extField->text();
        oldExteMtxState_ = ui_->extMtx->checkedId();
        oldExteCheckState_ = ui_->extCheck->isChecked();
        // Cell 2 is the by-value mode, in which the text of the field is used.
        selectMatrixCell(ui_->extMtx, 2);
        ui_->extCheck->setChecked(true);
        ui_->extField->setText(kMailExtensions);
        updateCheckBtnName(kExtensionRow);
        // The row is locked after retitling, because updateCheckBtnName can apply the row rules
        // and change the controls' states.
        setMatrixEnabled(ui_->extMtx, false);
        ui_->extPopup->setEnabled(false);
        ui_->extField->setReadOnly(true);
        return;
    }
    if (oldExtensions_) {
        ui_->extField->setText(*oldExtensions_);
        // Cleared once used, so another release without a new loan does not put the old text over
        // what was typed since.
        oldExtensions_.reset();
    }
    selectMatrixCell(ui_->extMtx, oldExteMtxState_);
    ui_->extCheck->setChecked(oldExteCheckState_);
    updateCheckBtnName(kExtensionRow);
}
