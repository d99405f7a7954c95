// The kind lists of the files and packages pane: the lists of kinds beside the type and extension fields,
// their ready-made sets, and the saved-lists pull-downs that fill those fields.
#include "criteria_panes/ui/QVSVFileView.h"

#include "criteria_panes/ui/QVSVKindCodeChooser.h"
#include "platform/strings.h"
#include "search_window/SearchWindowState.h"
#include "ui_Files_Packages.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kCreatorRow = QVSVKindCodeChooser::kCreatorField;
}  // namespace

QTableWidget* QVSVFileView::listOf(int row) const { return row == 0 ? ui_->typeList : ui_->extList; }
QComboBox* QVSVFileView::kindSetPopupOf(int row) const { return row == 0 ? ui_->typeKindSetPopup : ui_->extKindSetPopup; }
QLineEdit* QVSVFileView::fieldOf(int row) const
{
    return row == 0 ? ui_->typeField : row == 1 ? ui_->extField : ui_->creatorField;
}

void QVSVFileView::setUpKindLists()
{
    kindLists_.initializeKindArrays();
    // kindCodes_ has to exist before anything calls validateMenuItems, chooseBtnsAction or
    // updateTextField, which use it without a null check. It is parented to the pane and deleted
    // with it.
    kindCodes_ = new QVSVKindCodeChooser(
        {ui_->typeBtn, ui_->extBtn, ui_->typeField, ui_->extField, ui_->creatorField},
        [this](int field) {
            if (field == kCreatorRow)
                updateCriteriaSummary();
            else
                updateKindListWithTag(field, true);
        },
        [this] { return window(); }, this);
    for (int row : {0, 1}) {
        QTableWidget* list = listOf(row);
        list->setHorizontalHeaderLabels({QString(), pl::localizedString(QStringLiteral("Kind_Column"))});
        list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        list->horizontalHeader()->setStretchLastSection(true);
        list->verticalHeader()->hide();
        list->setSortingEnabled(false);
        // Qt emits itemChanged for changes made in code too, so code that fills the list has to
        // block its signals, as updateList does; otherwise checkKindAt would flip ticks while the
        // rows are being built.
        connect(list, &QTableWidget::itemChanged, this, [this, row](QTableWidgetItem* item) {
            if (item->column() == 0)
                checkKindAt(row, item->row());
        });
        QComboBox* sets = kindSetPopupOf(row);
        connect(sets, &QComboBox::activated, this, [this, sets] { filesSetPopupAction(sets); });
        connect(row == 0 ? ui_->typeOnBtn : ui_->extOnBtn, &QPushButton::clicked, this, [this, row] { allOnAction(row); });
        connect(row == 0 ? ui_->typeOffBtn : ui_->extOffBtn, &QPushButton::clicked, this, [this, row] { allOffAction(row); });
        connect(row == 0 ? ui_->typeBtn : ui_->extBtn, &QComboBox::activated, this,
                [this, row](int index) { chooseBtnsAction(row, index); });
        // textEdited comes from the user's typing and not from setText, so rewriting the field in
        // updateTextField does not lead back here. The false keeps the text from being rewritten
        // under the user's cursor.
        connect(fieldOf(row), &QLineEdit::textEdited, this, [this, row] {
            updateKindListWithTag(row, false);
            validateMenuItems();
        });
        (row == 0 ? ui_->typeGatherFld : ui_->extGatherFld)->hide();
        (row == 0 ? ui_->typeSpinning : ui_->extSpinning)->hide();
    }
    connect(ui_->creatorBtn, &QPushButton::clicked, this, [this] { chooseBtnsAction(kCreatorRow, -1); });
    validateMenuItems();
}

// Apart from kNoKindSet, which empties the list at once, a set is turned into a candidate list of
// kinds. If that has entries, it is stored in the slot for this row and set and shown from there.
// If it is empty, the cases below decide from the field's text whether the list is kept or
// emptied.
void QVSVFileView::filesSetPopupAction(QComboBox* kindSetPopup)
{
    const int row = kindSetPopup->property("tag").toInt() == 0 ? 0 : 1;
    const bool isType = row == 0;
    const int tag = selectedPopupTag(kindSetPopup);
    KindListEntries& slot = kindLists_.slot(isType, tag);
    KindListEntries candidate;
    bool rewrite = true;
    switch (tag) {
    case kAllDocumentsKindSet:
        // An empty slot starts a gathering and leaves candidate empty. With text in the field the
        // list then stays; with an empty field it is cleared, while the progress indicators remain
        // because collectOtherKind has already raised the count.
        if (slot.isEmpty())
            collectOtherKind(row);
        else
            candidate = slot;
        break;
    case kFieldKindSet:
        candidate = KindLists::collectCustomSetFromField(fieldOf(row)->text(), isType);
        rewrite = kindSetPopup->property("rewriteField").toBool();
        break;
    case kNoKindSet: updateList(row, nullptr, true); return;
    default: candidate = slot.isEmpty() ? KindLists::collectKindWithIndex(tag, isType) : slot; break;
    }
    if (!candidate.isEmpty()) {
        slot = candidate;
        updateList(row, &slot, rewrite);
        return;
    }
    // Codes from a sample file, an application or a saved list, none of whose kinds is known: the field is
    // rewritten from the list of their kinds, which drops them, and the list and the summary follow.
    if (tag == kFieldKindSet && rewrite) {
        updateList(row, nullptr, true);
        return;
    }
    if (!fieldOf(row)->text().isEmpty())
        return;  // the list keeps what it showed
    // At this point rewrite is false just for the field's own set, so Alt matters in that case:
    // the shown kinds are unticked and the field is rewritten, instead of the list being emptied.
    if ((QGuiApplication::keyboardModifiers() & Qt::AltModifier) && !rewrite)
        allOffAction(row);
    else
        updateList(row, nullptr, false);
}

// filesSetPopupAction takes nothing but the pop-up, so updateTextField travels to it as the
// rewriteField property, cleared afterwards so that a later pick by the user does not inherit it;
// unset, it reads as false. The direct call is needed because QComboBox emits activated on user
// interaction, not on a selection made in code.
void QVSVFileView::updateKindListWithTag(int row, bool updateTextField)
{
    QComboBox* sets = kindSetPopupOf(row);
    selectPopupItemWithTag(sets, kFieldKindSet);
    sets->setProperty("rewriteField", updateTextField);
    filesSetPopupAction(sets);
    sets->setProperty("rewriteField", QVariant());
}

void QVSVFileView::updateList(int row, const KindListEntries* entries, bool updateField)
{
    QLabel* gathering = row == 0 ? ui_->typeGatherFld : ui_->extGatherFld;
    // isHidden tells whether the label itself was hidden, even while the pane is not on screen,
    // which isVisible would not. The indicators stay as long as a gathering for this row is
    // running.
    if (!gathering->isHidden() && gatheringsRunning_[row] == 0) {
        gathering->hide();
        (row == 0 ? ui_->typeSpinning : ui_->extSpinning)->hide();
    }
    KindListEntries& shown = row == 0 ? currTypesKinds_ : currExtensionsKinds_;
    shown = entries ? *entries : KindListEntries();
    QTableWidget* list = listOf(row);
    const QSignalBlocker quiet(list);
    list->setRowCount(int(shown.size()));
    for (int i = 0; i < shown.size(); ++i) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(shown[i]->isChecked ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::AccessibleTextRole, shown[i]->name);
        list->setItem(i, 0, check);
        auto* name = new QTableWidgetItem(shown[i]->name);
        name->setFlags(Qt::ItemIsEnabled);
        list->setItem(i, 1, name);
    }
    // updateTextField refreshes the summary itself, so the other branch does it when the field is
    // left alone.
    if (updateField)
        updateTextField(row, shown);
    else if (!IsFromTask())
        updateCriteriaSummary();
}

void QVSVFileView::updateTextField(int row, const KindListEntries& entries)
{
    fieldOf(row)->setText(KindLists::fieldTextWithArray(entries));
    fieldOf(row)->setCursorPosition(0);
    validateMenuItems();
    if (!IsFromTask())
        updateCriteriaSummary();
}

// The tick is flipped in the entry rather than read from the table, so this must run once per
// click. The table is not rebuilt, since its check box has already changed.
void QVSVFileView::checkKindAt(int row, int index)
{
    const KindListEntries& shown = currKinds(row);
    if (index < 0 || index >= shown.size())
        return;
    shown[index]->isChecked = !shown[index]->isChecked;
    updateTextField(row, shown);
}

void QVSVFileView::allOnAction(int row)
{
    // A copy is passed because updateList assigns to the very list that currKinds refers to.
    const KindListEntries shown = currKinds(row);
    for (const auto& entry : shown)
        entry->isChecked = true;
    updateList(row, &shown, true);
}

void QVSVFileView::allOffAction(int row)
{
    const KindListEntries shown = currKinds(row);
    for (const auto& entry : shown)
        entry->isChecked = false;
    updateList(row, &shown, true);
}

bool QVSVFileView::isGathering(int row) const { return gatheringsRunning_[row] > 0; }

void QVSVFileView::collectOtherKind(int row)
{
    (row == 0 ? ui_->typeSpinning : ui_->extSpinning)->show();
    (row == 0 ? ui_->typeGatherFld : ui_->extGatherFld)->show();
    // The count changes on the main thread, here and in kindsGathered, so it needs no lock. It is
    // a count and not a flag because the set can be chosen again before the first gathering ends:
    // with two running, the first answer takes it from 2 to 1 and the indicators stay.
    ++gatheringsRunning_[row];
    // The thread only computes; its result reaches the pane on the main thread, and the pane's destructor
    // waits for it, so it never runs on without its pane.
    const auto gather = gatherDocumentKinds;
    gatherers_.emplace_back([this, row, gather] {
        const KindLists::Gathered gathered = gather();
        QMetaObject::invokeMethod(this, [this, row, gathered] { kindsGathered(row, gathered); }, Qt::QueuedConnection);
    });
}

void QVSVFileView::kindsGathered(int row, const KindLists::Gathered& gathered)
{
    --gatheringsRunning_[row];
    // One gathering yields both lists, so the other row's slot is filled as well and its set can
    // be shown without a second thread. An empty result does not overwrite kinds gathered earlier.
    if (!gathered.types.isEmpty())
        kindLists_.slot(true, kAllDocumentsKindSet) = gathered.types;
    if (!gathered.extensions.isEmpty())
        kindLists_.slot(false, kAllDocumentsKindSet) = gathered.extensions;
    KindListEntries& slot = kindLists_.slot(row == 0, kAllDocumentsKindSet);
    if (slot.isEmpty()) {
        // Nothing gathered: the list and the user's field stay as they were.
        if (gatheringsRunning_[row] == 0) {
            (row == 0 ? ui_->typeGatherFld : ui_->extGatherFld)->hide();
            (row == 0 ? ui_->typeSpinning : ui_->extSpinning)->hide();
        }
        return;
    }
    updateList(row, &slot, true);
}

void QVSVFileView::chooseBtnsAction(int sender, int itemIndex)
{
    // The items' enabled state is refreshed first because choose refuses a disabled one: Save, for
    // example, is disabled while the field is empty.
    validateMenuItems();
    kindCodes_->choose(sender, itemIndex);
    if (sender == kCreatorRow)
        updateCriteriaSummary();
}

void QVSVFileView::validateMenuItems()
{
    kindCodes_->validateMenuItems();
}

void QVSVFileView::setListsEnabled(bool enabled)
{
    ui_->typeList->setVisible(enabled);
    ui_->extList->setVisible(enabled);
    QVSVCriteriaPane::setListsEnabled(enabled);
}
