// The kind lists of the files and packages pane: the lists of kinds beside the type and extension fields,
// their ready-made sets, the saved lists and the codes taken from a sample file or an application.
#include "criteria_panes/ui/QVSVFileView.h"

#include "core/files/QVDocumentTypes.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/UiPreferences.h"
#include "criteria_panes/ui/QVSVSavedListSheets.h"
#include "platform/catalog.h"
#include "platform/launchservices.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "search_window/SearchWindowState.h"
#include "ui_Files_Packages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

namespace {

const QString kSavedTypesKey = QStringLiteral("Saved Types");
const QString kSavedExtensionsKey = QStringLiteral("Saved Extensions");
const QString kJustUpdateMenuNotification = QStringLiteral("justUpdateMenu");
const QString kAskSingleTypePrompt = QStringLiteral("ask_single_type");
const QString kAskMultipleTypesPrompt = QStringLiteral("ask_multiple_types");
// An application is a desktop entry here.
const QString kApplicationFileType = QStringLiteral("desktop");

enum PulldownTag { kSaveItem = 1, kRemoveItem = 2, kSampleFileItem = 3, kApplicationItem = 4 };
constexpr int kCreatorRow = 2;

QString savedKeyOf(int row) { return row == 0 ? kSavedTypesKey : kSavedExtensionsKey; }

// The pull-down's fixed items: its title first, the six commands last; saved lists go between.
void fillPulldown(QComboBox* pulldown)
{
    pulldown->clear();
    pulldown->addItem(pl::localizedString(QStringLiteral("Saved_Lists_Title")));
    pulldown->insertSeparator(1);
    pulldown->addItem(pl::localizedString(QStringLiteral("Save_List_Item")), int(kSaveItem));
    pulldown->addItem(pl::localizedString(QStringLiteral("Remove_Lists_Item")), int(kRemoveItem));
    pulldown->insertSeparator(pulldown->count());
    pulldown->addItem(pl::localizedString(QStringLiteral("Sample_File_Item")), int(kSampleFileItem));
    pulldown->addItem(pl::localizedString(QStringLiteral("Application_Item")), int(kApplicationItem));
}

void setItemEnabled(QComboBox* pulldown, int tag, bool enabled)
{
    auto* model = qobject_cast<QStandardItemModel*>(pulldown->model());
    const int index = pulldown->findData(tag);
    if (model && index >= 0)
        model->item(index)->setEnabled(enabled);
}

bool itemEnabled(QComboBox* pulldown, int index)
{
    auto* model = qobject_cast<QStandardItemModel*>(pulldown->model());
    return !model || !model->item(index) || model->item(index)->isEnabled();
}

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
    currTypeTag_ = -1;
    for (int row : {0, 1}) {
        QTableWidget* list = listOf(row);
        list->setHorizontalHeaderLabels({QString(), pl::localizedString(QStringLiteral("Kind_Column"))});
        list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        list->horizontalHeader()->setStretchLastSection(true);
        list->verticalHeader()->hide();
        list->setSortingEnabled(false);
        connect(list, &QTableWidget::itemChanged, this, [this, row](QTableWidgetItem* item) {
            if (item->column() == 0)
                checkKindAt(row, item->row());
        });
        QComboBox* sets = kindSetPopupOf(row);
        connect(sets, &QComboBox::activated, this, [this, sets] { filesSetPopupAction(sets); });
        connect(row == 0 ? ui_->typeOnBtn : ui_->extOnBtn, &QPushButton::clicked, this, [this, row] { allOnAction(row); });
        connect(row == 0 ? ui_->typeOffBtn : ui_->extOffBtn, &QPushButton::clicked, this, [this, row] { allOffAction(row); });
        QComboBox* pulldown = row == 0 ? ui_->typeBtn : ui_->extBtn;
        fillPulldown(pulldown);
        QVInterfaceUtilities::sharedControl().setupTypesPopupMenu(pulldown, savedKeyOf(row));
        connect(pulldown, &QComboBox::activated, this, [this, row](int index) { chooseBtnsAction(row, index); });
        connect(fieldOf(row), &QLineEdit::textEdited, this, [this, row] {
            updateKindListWithTag(row, false);
            validateMenuItems();
        });
        (row == 0 ? ui_->typeGatherFld : ui_->extGatherFld)->hide();
        (row == 0 ? ui_->typeSpinning : ui_->extSpinning)->hide();
    }
    connect(ui_->creatorBtn, &QPushButton::clicked, this, [this] { chooseBtnsAction(kCreatorRow, -1); });
    pl::NotificationCenter::defaultCenter().addObserver(
        &menuObserverContext_, kJustUpdateMenuNotification, pl::bundleIdentifier(),
        [this](const pl::Notification& n) { justUpdateMenu(n.userInfo.value(QStringLiteral("key")).toString()); });
    validateMenuItems();
}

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
    if (!fieldOf(row)->text().isEmpty())
        return;  // the list keeps what it showed
    if ((QGuiApplication::keyboardModifiers() & Qt::AltModifier) && !rewrite)
        allOffAction(row);
    else
        updateList(row, nullptr, false);
}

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
    currTypeTag_ = sender;
    validateMenuItems();
    const auto askFile = [this](const QStringList& types, const QString& prompt, bool single) {
        QVInterfaceUtilities::sharedControl().askForTypes(
            [this, single](QFileDialog* panel, int code, const QVariant&) {
                if (single)
                    singleTypesPanelWillEnd(panel, code);
                else
                    multipleTypesPanelWillEnd(panel, code);
            },
            window(), types, prompt, QVariant());
    };
    if (sender == kCreatorRow) {
        askFile({}, kAskSingleTypePrompt, true);
        updateCriteriaSummary();
        return;
    }
    QComboBox* pulldown = sender == 0 ? ui_->typeBtn : ui_->extBtn;
    const QVariant data = pulldown->itemData(itemIndex);
    const bool enabled = itemEnabled(pulldown, itemIndex);
    pulldown->setCurrentIndex(0);
    if (!enabled || itemIndex <= 0)
        return;
    const QString key = savedKeyOf(sender);
    const QVariantMap info{{kSaveSheetWindowKey, QVariant::fromValue<QWidget*>(window())},
                           {kSaveSheetKeyKey, key},
                           {kSaveSheetStringToSaveKey, fieldOf(sender)->text()},
                           {kSaveSheetNotificationKey, kJustUpdateMenuNotification},
                           {kSaveSheetWindowNameKey, sender == 0 ? QStringLiteral("types") : QStringLiteral("extensions")}};
    if (data.typeId() == QMetaType::QString) {
        fieldOf(sender)->setText(ui_prefs::objectForKey(key).toMap().value(data.toString()).toString());
        updateKindListWithTag(sender, true);
        return;
    }
    switch (data.toInt()) {
    case kSaveItem: QVSVCustomSave::sharedControl().askNameToSave(info); break;
    case kRemoveItem: QVSVRemoveSaved::sharedControl().showRemovePanel(info); break;
    case kSampleFileItem: askFile({}, kAskSingleTypePrompt, true); break;
    case kApplicationItem: askFile({kApplicationFileType}, kAskMultipleTypesPrompt, false); break;
    default: break;
    }
}

void QVSVFileView::singleTypesPanelWillEnd(QFileDialog* panel, int returnCode)
{
    if (returnCode != 1 || !panel || panel->selectedFiles().isEmpty())
        return;
    const QString path = panel->selectedFiles().first();
    panel->close();
    pl::FinderInfo info;
    const bool hasInfo = pl::readFinderInfo(path, &info) == 0;
    const QString extension = QFileInfo(path).suffix();
    QString text;
    if (currTypeTag_ == kCreatorRow) {
        if (!hasInfo || info.fileCreator == 0)
            return;
        text = pl::fileTypeFromTypeCode(info.fileCreator);
    } else if (currTypeTag_ == 0) {
        pl::OSType type = hasInfo ? info.fileType : 0;
        const QStringList byExtension = pl::typeCodesForExtension(extension);
        if (type == 0 && !byExtension.isEmpty()) {
            const QString quoted = u'\'' + byExtension.first() + u'\'';
            type = pl::typeCodeFromFileType(quoted);
        }
        if (type == 0)
            return;
        text = pl::fileTypeFromTypeCode(type);
    } else {
        if (extension.isEmpty())
            return;
        text = u'"' + extension + u'"';
    }
    fieldOf(currTypeTag_)->setText(text);
    if (currTypeTag_ == kCreatorRow)
        updateCriteriaSummary();
    else
        updateKindListWithTag(currTypeTag_, true);
}

void QVSVFileView::multipleTypesPanelWillEnd(QFileDialog* panel, int returnCode)
{
    if (returnCode != 1 || !panel || panel->selectedFiles().isEmpty() || currTypeTag_ < 0 || currTypeTag_ > 1)
        return;
    const QString path = panel->selectedFiles().first();
    const QString codes = QVDocumentTypes().multiTypesFromURL(QUrl::fromLocalFile(path), currTypeTag_ == 0);
    panel->close();
    fieldOf(currTypeTag_)->setText(codes);
    updateKindListWithTag(currTypeTag_, true);
}

void QVSVFileView::justUpdateMenu(const QString& key)
{
    QComboBox* pulldown = key == kSavedTypesKey ? ui_->typeBtn : ui_->extBtn;
    QVInterfaceUtilities::sharedControl().setupTypesPopupMenu(pulldown, key);
    validateMenuItems();
}

void QVSVFileView::validateMenuItems()
{
    for (int row : {0, 1}) {
        QComboBox* pulldown = row == 0 ? ui_->typeBtn : ui_->extBtn;
        setItemEnabled(pulldown, kSaveItem, !fieldOf(row)->text().isEmpty());
        setItemEnabled(pulldown, kRemoveItem, !ui_prefs::objectForKey(savedKeyOf(row)).toMap().isEmpty());
    }
}

void QVSVFileView::setListsEnabled(bool enabled)
{
    ui_->typeList->setVisible(enabled);
    ui_->extList->setVisible(enabled);
    QVSVCriteriaPane::setListsEnabled(enabled);
}
