#include "strategy/ui/QVSVStrategyStepViews.h"

#include "core/files/QVFilesUtilities.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/state/ApplicationState.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/plist.h"
#include "platform/system.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QItemSelectionModel>
#include <QtConcurrent>

namespace k = strategy_keys;

namespace {

constexpr int kListHeight = QVSVSMSuperview::kFoldHeight - 9;

QStringList droppedPaths(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(kSublocationItemsMimeType))
        return {};
    return pl::readPlist(mime->data(kSublocationItemsMimeType)).value_or(QVariant()).toStringList();
}

QIcon labelImage(int label)
{
    const QList<QIcon> images = Labelmages();
    return label >= 0 && label < images.size() ? images.at(label) : QIcon();
}

// A list the user drops folders on (its drops go through the step's event filter), laid out with a
// Remove button that is enabled while rows are selected. Answers the button.
QPushButton* addDropList(QWidget* step, QVBoxLayout* body, QAbstractItemView* list, const QString& accessibleKey,
                         const QString& buttonName)
{
    list->setObjectName(QStringLiteral("list"));
    list->setAccessibleName(QVSVSMSuperview::text(accessibleKey));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(step);
    list->setFixedHeight(kListHeight + 30);
    body->addWidget(list);
    auto* remove = new QPushButton(QVSVSMSuperview::text(QStringLiteral("SM_Remove_Button")), step);
    remove->setObjectName(buttonName);
    remove->setEnabled(false);
    body->addWidget(remove, 0, Qt::AlignRight);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, remove,
                     [list, remove] { remove->setEnabled(list->selectionModel()->hasSelection()); });
    return remove;
}

}  // namespace

void FillStrategyPopup(QComboBox* popup, const QList<StrategyPopupEntry>& entries)
{
    popup->clear();
    for (const StrategyPopupEntry& entry : entries) {
        if (entry.isSeparator())
            popup->insertSeparator(popup->count());
        else
            popup->addItem(QVSVSMSuperview::text(entry.titleKey), entry.tag);
    }
}

// ---- pop-up steps ----

QVSVSMPopupStep::QVSVSMPopupStep(int index, QVSVStrategyPopupStep& rules, QWidget* parent)
    : QVSVSMSuperview(index, parent), rules_(rules)
{
    popup_ = new QComboBox(this);
    popup_->setObjectName(QStringLiteral("popup"));
    popup_->setAccessibleName(text(QStringLiteral("SM_Title_%1").arg(index)));
    // The step's title is the pop-up's label.
    if (auto* title = findChild<QLabel*>(QStringLiteral("stepTitle")))
        title->setBuddy(popup_);
    FillStrategyPopup(popup_, rules.entries());
    body()->addWidget(popup_);
    connect(popup_, &QComboBox::activated, this, [this] { rules_.selectTag(popup_->currentData().toInt()); });
    syncControls();
    fitToContents();
}

void QVSVSMPopupStep::syncControls()
{
    const int index = popup_->findData(rules_.selectedTag());
    if (index >= 0)
        popup_->setCurrentIndex(index);
}

void QVSVSMPopupStep::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}

// ---- kind steps ----

QVSVSMKindStep::QVSVSMKindStep(int index, QVSVStrategyPopupStep& rules, QWidget* parent)
    : QVSVSMSuperview(index, parent), rules_(rules), isDocuments_(index == strategy_step::kDocuments)
{
    popup_ = new QComboBox(this);
    popup_->setObjectName(QStringLiteral("popup"));
    popup_->setAccessibleName(text(QStringLiteral("SM_Title_%1").arg(index)));
    // The step's title is the pop-up's label.
    if (auto* title = findChild<QLabel*>(QStringLiteral("stepTitle")))
        title->setBuddy(popup_);
    FillStrategyPopup(popup_, rules.entries());
    body()->addWidget(popup_);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setAccessibleName(text(QStringLiteral("SM_Kinds_List")));
    list_->setModel(kindsModel());
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setFixedHeight(kListHeight);
    oListTitle_ = text(QStringLiteral("SM_Kinds_Column"));
    kindsModel()->setHorizontalHeaderLabels({oListTitle_});
    body()->addWidget(list_);
    connect(popup_, &QComboBox::activated, this, &QVSVSMKindStep::popupAction);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVSVSMKindStep::tableSelectionDidChange);
    // The list stays folded away until an entry needs it.
    showlist(list_, false);
}

int& QVSVSMKindStep::oldPopupMenuItemTag()
{
    if (isDocuments_)
        return static_cast<QVSVSMDocumentRules&>(rules_).oldPopupMenuItemTag;
    return static_cast<QVSVSMKindFamilyRules&>(rules_).oldPopupMenuItemTag;
}

bool QVSVSMKindStep::tableEntrySelected() const
{
    const int tag = rules_.selectedTag();
    return isDocuments_ ? (tag == QVSVSMDocumentRules::kApplicationKinds || tag == QVSVSMDocumentRules::kDocumentKinds)
                        : (tag == QVSVSMKindFamilyRules::kChoiceOfKinds || tag == QVSVSMKindFamilyRules::kApplicationKinds);
}

StrategyFormat QVSVSMKindStep::tableSelection() const
{
    if (isDocuments_ && rules_.selectedTag() == QVSVSMDocumentRules::kDocumentKinds) {
        auto* self = const_cast<QVSVSMKindStep*>(this);
        return {self->kindFromSelection(list_, documentsDict_, false), self->kindFromSelection(list_, documentsDict_, true)};
    }
    return {typesFromSelection(list_), extensionsFromSelection(list_)};
}

void QVSVSMKindStep::tableSelectionDidChange()
{
    const StrategyFormat selection = tableSelection();
    if (isDocuments_)
        static_cast<QVSVSMDocumentRules&>(rules_).setTableSelection(selection);
    else
        static_cast<QVSVSMKindFamilyRules&>(rules_).setTableSelection(selection);
    if (tableEntrySelected())
        postUpdateContinueBtn(list_->selectionModel()->hasSelection());
}

void QVSVSMKindStep::popupAction()
{
    const int tag = popup_->currentData().toInt();
    rules_.selectTag(tag);
    const int appTag = isDocuments_ ? int(QVSVSMDocumentRules::kApplicationKinds) : int(QVSVSMKindFamilyRules::kApplicationKinds);
    if (tag == appTag) {
        MultipleTypesPanelContext context{list_, oListTitle_, popup_, oldPopupMenuItemTag()};
        QVInterfaceUtilities::sharedControl().askForTypes(
            [this](QFileDialog* panel, int code, const QVariant& info) {
                multipleTypesPanelWillEnd(panel, code, info);
                if (code != 1)
                    rules_.selectTag(oldPopupMenuItemTag());
            },
            window(), {QStringLiteral("app"), QStringLiteral("desktop")}, QStringLiteral("ask_multiple_types"),
            QVariant::fromValue(context));
        return;
    }
    if (isDocuments_ && tag == QVSVSMDocumentRules::kDocumentKinds) {
        oldPopupMenuItemTag() = tag;
        list_->clearSelection();
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        showlist(list_, true);
        fillDocumentKinds();
        return;
    }
    if (!isDocuments_ && tag == QVSVSMKindFamilyRules::kChoiceOfKinds) {
        oldPopupMenuItemTag() = tag;
        list_->clearSelection();
        list_->setModel(kindsModel());
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVSVSMKindStep::tableSelectionDidChange, Qt::UniqueConnection);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        const StrategyFormat family = static_cast<QVSVSMKindFamilyRules&>(rules_).family().wholeFamily();
        dataToShowWithTypes(family.types, family.extensions);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        showlist(list_, true);
        postUpdateContinueBtn(list_->selectionModel()->hasSelection());
        return;
    }
    oldPopupMenuItemTag() = tag;
    showlist(list_, false);
    postUpdateContinueBtn(true);
}

void QVSVSMKindStep::fillDocumentKinds()
{
    const auto update = [this] {
        auto* model = new QStandardItemModel(this);
        model->setHorizontalHeaderLabels({oListTitle_});
        for (const QString& name : documentsDict_.keys()) {
            auto* item = new QStandardItem(name);
            item->setEditable(false);
            model->appendRow(item);
        }
        list_->setModel(model);
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVSVSMKindStep::tableSelectionDidChange);
        postUpdateContinueBtn(list_->selectionModel()->hasSelection());
    };
    if (documentsLoaded_) {
        update();
        return;
    }
    // The installed applications are read once, away from the window.
    documentsLoaded_ = true;
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    connect(watcher, &QFutureWatcher<QVariantMap>::finished, this, [this, watcher, update] {
        documentsDict_ = watcher->result();
        watcher->deleteLater();
        update();
    });
    watcher->setFuture(QtConcurrent::run([] { return QVFilesUtilities::sharedControl().allDocumentsNamesWithTypes(); }));
}

void QVSVSMKindStep::showTable(QAbstractItemView* table, bool showFlag)
{
    oldPopupMenuItemTag() = isDocuments_ ? int(QVSVSMDocumentRules::kApplicationKinds) : int(QVSVSMKindFamilyRules::kApplicationKinds);
    if (table == list_ && list_->model() != kindsModel()) {
        list_->setModel(kindsModel());
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVSVSMKindStep::tableSelectionDidChange);
    }
    showlist(list_, showFlag);
}

void QVSVSMKindStep::syncControls()
{
    const int index = popup_->findData(rules_.selectedTag());
    if (index >= 0)
        popup_->setCurrentIndex(index);
    std::optional<StrategyFormat> saved = isDocuments_ ? static_cast<QVSVSMDocumentRules&>(rules_).savedTableChoice()
                                                       : static_cast<QVSVSMKindFamilyRules&>(rules_).savedTableChoice();
    if (saved && tableEntrySelected()) {
        // A replay shows exactly the saved kinds, all selected.
        list_->setModel(kindsModel());
        dataToShowWithTypes(saved->types, saved->extensions);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVSVSMKindStep::tableSelectionDidChange, Qt::UniqueConnection);
        showlist(list_, true);
        list_->selectAll();
    } else if (!tableEntrySelected()) {
        showlist(list_, false);
    }
}

void QVSVSMKindStep::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    const bool table = tableEntrySelected();
    postUpdateContinueBtn(!table || list_->selectionModel()->hasSelection());
}

// ---- matrix steps ----

QVSVSMMatrixStep::QVSVSMMatrixStep(int index, QVSVStrategyMatrixStep& rules, const QList<std::pair<int, QString>>& cells,
                                   QWidget* parent)
    : QVSVSMSuperview(index, parent), rules_(rules)
{
    matrix_ = new QButtonGroup(this);
    for (const auto& [tag, key] : cells) {
        auto* cell = new QRadioButton(text(key), this);
        cell->setObjectName(QStringLiteral("matrixCell%1").arg(tag));
        matrix_->addButton(cell, tag);
        body()->addWidget(cell);
    }
    connect(matrix_, &QButtonGroup::idClicked, this, [this](int tag) { rules_.matrixTag = tag; });
    syncControls();
    fitToContents();
}

void QVSVSMMatrixStep::syncControls()
{
    if (QAbstractButton* cell = matrix_->button(rules_.matrixTag))
        cell->setChecked(true);
}

void QVSVSMMatrixStep::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}

// ---- steps 9 and 10 ----

QVSVSMLocation::QVSVSMLocation(QWidget* parent) : QVSVSMSuperview(strategy_step::kLocation, parent)
{
    fitToContents();
}

void QVSVSMLocation::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        if (!prefs->objectForKey(k::showSorvaneLabelPreference).toBool())
            prefs->setObject(true, k::showSorvaneLabelPreference);
    }
    postUpdateContinueBtn(true);
}

QVSVSMStartBasket::QVSVSMStartBasket(QWidget* parent) : QVSVSMSuperview(strategy_step::kStartBasket, parent)
{
    fitToContents();
}

void QVSVSMStartBasket::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    postUpdateContinueBtn(true);
}

// ---- steps 11 and 13 ----

namespace {
// A click anywhere in a check cell turns its mark over, not only on the small box.
class WholeCellCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const Qt::ItemFlags flags = model->flags(index);
        const bool mouse = event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick;
        if (!mouse || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton || !option.rect.contains(click->position().toPoint()))
            return false;
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};
}  // namespace


QVSVSMLocationTableStep::QVSVSMLocationTableStep(int index, QVSVStrategyLocationTable& rules, QWidget* parent)
    : QVSVSMSuperview(index, parent), rules_(rules)
{
    list_ = new QTableWidget(0, 2, this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setAccessibleName(text(QStringLiteral("SM_Locations_List")));
    list_->setHorizontalHeaderLabels({text(QStringLiteral("SM_Check_Column")), text(QStringLiteral("SM_Path_Column"))});
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setColumnWidth(0, 50);
    list_->setItemDelegateForColumn(0, new WholeCellCheckDelegate(list_));
    list_->setFixedHeight(kListHeight + 30);
    body()->addWidget(list_);
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (reloading_ || item->column() != 0)
            return;
        rules_.toggleChecked(item->row());
        reloadData();
    });
    fitToContents();
}

void QVSVSMLocationTableStep::reloadData()
{
    reloading_ = true;
    const QVariantList& items = rules_.items();
    list_->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const QVariantMap item = items.at(row).toMap();
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(rules_.isChecked(row) ? Qt::Checked : Qt::Unchecked);
        QString name = item.value(k::path).toString();
        if (strategy_builders::isLibraryRow(item))
            name = strategy_builders::libraryDisplay(item).name;
        check->setData(Qt::AccessibleTextRole, FillPlaceholders(text(QStringLiteral("SM_Mark_Row")), {name}));
        list_->setItem(row, 0, check);
        auto* path = new QTableWidgetItem(labelImage(rules_.labelOfRow(row)), name);
        path->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        list_->setItem(row, 1, path);
    }
    reloading_ = false;
}

void QVSVSMLocationTableStep::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    reloadData();
    postUpdateContinueBtn(true);
}

QVSVSMLabel::QVSVSMLabel(QVSVSMLabelRules& rules, QWidget* parent)
    : QVSVSMLocationTableStep(strategy_step::kLabel, rules, parent), labelRules_(rules)
{
}

void QVSVSMLabel::showEvent(QShowEvent* event)
{
    labelRules_.viewDidMoveToWindow();
    QVSVSMLocationTableStep::showEvent(event);
}

QVSVSMDuplicateIn::QVSVSMDuplicateIn(QVSVSMDuplicateInRules& rules, QWidget* parent)
    : QVSVSMLocationTableStep(strategy_step::kDuplicateIn, rules, parent), duplicateRules_(rules)
{
    infoTxt_ = new QLabel(text(QStringLiteral("SM_DuplicateIn_Info")), this);
    infoTxt_->setObjectName(QStringLiteral("infoTxt"));
    infoTxt_->setWordWrap(true);
    body()->addWidget(infoTxt_);
    fitToContents();
}

void QVSVSMDuplicateIn::showEvent(QShowEvent* event)
{
    infoTxt_->setVisible(duplicateRules_.noMarkedAsCopy());
    fitToContents();
    QVSVSMLocationTableStep::showEvent(event);
}

// ---- step 12 ----

QVSVSMKeep::QVSVSMKeep(QVSVSMKeepRules& rules, QWidget* parent) : QVSVSMSuperview(strategy_step::kKeep, parent), rules_(rules)
{
    list_ = new QTreeWidget(this);
    list_->setHeaderHidden(true);
    removeBtn_ = addDropList(this, body(), list_, QStringLiteral("SM_Keep_List"), QStringLiteral("removeBtn"));
    connect(removeBtn_, &QPushButton::clicked, this, &QVSVSMKeep::buttonsAction);
    fitToContents();
}

void QVSVSMKeep::reloadData()
{
    list_->clear();
    const QList<QVSVSMKeepRules::LocationNode>& nodes = rules_.nodes();
    for (int n = 0; n < nodes.size(); ++n) {
        auto* node = new QTreeWidgetItem(list_, {QFileInfo(nodes.at(n).path).fileName()});
        node->setIcon(0, labelImage(nodes.at(n).label));
        node->setData(0, Qt::UserRole, QVariantList{n, -1});
        node->setToolTip(0, nodes.at(n).path);
        for (int s = 0; s < nodes.at(n).sublocations.size(); ++s) {
            auto* sub = new QTreeWidgetItem(node, {QFileInfo(nodes.at(n).sublocations.at(s)).fileName()});
            sub->setIcon(0, labelImage(nodes.at(n).label));
            sub->setData(0, Qt::UserRole, QVariantList{n, s});
            sub->setToolTip(0, nodes.at(n).sublocations.at(s));
        }
        node->setExpanded(true);
    }
    removeBtn_->setEnabled(false);
}

bool QVSVSMKeep::validateDrop(const QObject* source, const std::optional<int>& node, const QStringList& paths) const
{
    if (paths.isEmpty() || !dropRules_)
        return false;
    QList<int> chosen;
    for (const QVSVSMKeepRules::LocationNode& location : rules_.nodes())
        chosen.append(location.label);
    if (!dropRules_->dragIsFromStrategyLocation(source, &chosen))
        return false;
    return rules_.acceptsDropOn(node, paths.first());
}

bool QVSVSMKeep::acceptDrop(const QObject* source, const std::optional<int>& node, const QStringList& paths)
{
    if (!validateDrop(source, node, paths))
        return false;
    rules_.addItems(paths);
    reloadData();
    return true;
}

void QVSVSMKeep::buttonsAction()
{
    QList<std::pair<int, int>> rows;
    for (QTreeWidgetItem* item : list_->selectedItems()) {
        const QVariantList where = item->data(0, Qt::UserRole).toList();
        rows.append({where.value(0).toInt(), where.value(1).toInt()});
    }
    rules_.removeRows(rows);
    reloadData();
}

void QVSVSMKeep::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    reloadData();
    postUpdateContinueBtn(true);
}

bool QVSVSMKeep::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_->viewport())
        return QVSVSMSuperview::eventFilter(watched, event);
    const auto nodeAt = [this](const QPoint& point) -> std::optional<int> {
        QTreeWidgetItem* item = list_->itemAt(point);
        if (!item)
            return std::nullopt;
        return item->data(0, Qt::UserRole).toList().value(0).toInt();
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (validateDrop(drag->source(), nodeAt(drag->position().toPoint()), droppedPaths(drag->mimeData())))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (acceptDrop(drop->source(), nodeAt(drop->position().toPoint()), droppedPaths(drop->mimeData())))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QVSVSMSuperview::eventFilter(watched, event);
    }
}

// ---- step 15 ----

QVSVSMMarkCopy::QVSVSMMarkCopy(QVSVSMMarkCopyRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kMarkCopy, parent), rules_(rules)
{
    list_ = new QListWidget(this);
    removeBtn_ = addDropList(this, body(), list_, QStringLiteral("SM_MarkCopy_List"), QStringLiteral("removebtn"));
    connect(removeBtn_, &QPushButton::clicked, this, &QVSVSMMarkCopy::buttonsAction);
    fitToContents();
}

void QVSVSMMarkCopy::reloadData()
{
    list_->clear();
    for (const QString& path : rules_.items())
        list_->addItem(path);
    removeBtn_->setEnabled(false);
}

bool QVSVSMMarkCopy::validateDrop(const QObject* source) const
{
    return dropRules_ && dropRules_->dragIsFromStrategyLocation(source, nullptr);
}

bool QVSVSMMarkCopy::acceptDrop(const QObject* source, const QStringList& paths)
{
    if (!validateDrop(source) || paths.isEmpty())
        return false;
    rules_.acceptDrop(paths);
    reloadData();
    return true;
}

void QVSVSMMarkCopy::buttonsAction()
{
    QList<int> rows;
    for (QListWidgetItem* item : list_->selectedItems())
        rows.append(list_->row(item));
    rules_.removeRows(rows);
    reloadData();
}

void QVSVSMMarkCopy::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    reloadData();
    postUpdateContinueBtn(true);
}

bool QVSVSMMarkCopy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_->viewport())
        return QVSVSMSuperview::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (validateDrop(drag->source()) && drag->mimeData()->hasFormat(kSublocationItemsMimeType))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (acceptDrop(drop->source(), droppedPaths(drop->mimeData())))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QVSVSMSuperview::eventFilter(watched, event);
    }
}

// ---- step 14 ----

QVSVSMGroups::QVSVSMGroups(QVSVSMGroupsRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kGroups, parent), rules_(rules)
{
    matrix_ = new QButtonGroup(this);
    for (const auto& [tag, key] : {std::pair{int(QVSVSMGroupsRules::kAllButOne), QStringLiteral("SM_Groups_All_But_One")},
                                   std::pair{int(QVSVSMGroupsRules::kOneOfEachGroup), QStringLiteral("SM_Groups_One_Of_Each")}}) {
        auto* cell = new QRadioButton(text(key), this);
        cell->setObjectName(QStringLiteral("matrixCell%1").arg(tag));
        matrix_->addButton(cell, tag);
        body()->addWidget(cell);
    }
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("box"));
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    bitRateCheck_ = new QCheckBox(text(QStringLiteral("SM_Groups_By_Bit_Rate")), box_);
    bitRateCheck_->setObjectName(QStringLiteral("bitRateCheck"));
    boxLayout->addWidget(bitRateCheck_);
    popup_ = new QComboBox(box_);
    popup_->setObjectName(QStringLiteral("popup"));
    popup_->setAccessibleName(text(QStringLiteral("SM_Groups_By_Bit_Rate")));
    popup_->addItem(text(QStringLiteral("SM_Groups_Lowest_Bit_Rate")), int(QVSVSMGroupsRules::kLowestBitRate));
    popup_->addItem(text(QStringLiteral("SM_Groups_Highest_Bit_Rate")), int(QVSVSMGroupsRules::kHighestBitRate));
    auto* bitRateRow = new QHBoxLayout;
    auto* bitRateLabel = new QLabel(text(QStringLiteral("SM_Groups_Bit_Rate_Label")), box_);
    bitRateLabel->setBuddy(popup_);
    bitRateRow->addSpacing(20);
    bitRateRow->addWidget(bitRateLabel);
    bitRateRow->addWidget(popup_, 1);
    boxLayout->addLayout(bitRateRow);
    multipleCheck_ = new QCheckBox(text(QStringLiteral("SM_Groups_Multiple")), box_);
    multipleCheck_->setObjectName(QStringLiteral("multipleCheck"));
    boxLayout->addWidget(multipleCheck_);
    body()->addWidget(box_);
    connect(matrix_, &QButtonGroup::idClicked, this, [this](int tag) { rules_.groupTag = tag; });
    connect(bitRateCheck_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_)
            return;
        rules_.bitRateCheck = on;
        bitrateCheckAction();
    });
    connect(popup_, &QComboBox::activated, this, [this] { rules_.bitRateTag = popup_->currentData().toInt(); });
    connect(multipleCheck_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_)
            rules_.multipleCheck = on;
    });
    syncControls();
}

void QVSVSMGroups::bitrateCheckAction()
{
    const bool on = bitRateCheck_->isChecked();
    popup_->setEnabled(on);
    multipleCheck_->setEnabled(on);
    for (QAbstractButton* cell : matrix_->buttons())
        cell->setEnabled(!on);
}

void QVSVSMGroups::syncControls()
{
    syncing_ = true;
    bitRateCheck_->setChecked(rules_.bitRateCheck);
    popup_->setCurrentIndex(std::max(0, popup_->findData(rules_.bitRateTag)));
    multipleCheck_->setChecked(rules_.multipleCheck);
    if (QAbstractButton* cell = matrix_->button(rules_.groupTag))
        cell->setChecked(true);
    syncing_ = false;
    showlist(box_, rules_.bitRateShown());
    bitrateCheckAction();
    fitToContents();
}

void QVSVSMGroups::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}

// ---- step 16 ----

QVSVSMEnd::QVSVSMEnd(QVSVSMEndRules& rules, QWidget* parent) : QVSVSMSuperview(strategy_step::kEnd, parent), rules_(rules)
{
    installCheck_ = new QCheckBox(text(QStringLiteral("SM_End_Install")), this);
    installCheck_->setObjectName(QStringLiteral("installCheck"));
    body()->addWidget(installCheck_);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(text(QStringLiteral("SM_End_Name")), this);
    nameRow->addWidget(nameLabel);
    strategyFld_ = new QLineEdit(this);
    strategyFld_->setObjectName(QStringLiteral("strategyFld"));
    strategyFld_->setAccessibleName(nameLabel->text());
    strategyFld_->setPlaceholderText(pl::localizedString(k::strategyWizardKey));
    nameLabel->setBuddy(strategyFld_);
    nameRow->addWidget(strategyFld_);
    body()->addLayout(nameRow);
    saveBtn_ = new QPushButton(text(QStringLiteral("SM_End_Save")), this);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    body()->addWidget(saveBtn_, 0, Qt::AlignRight);
    connect(installCheck_, &QCheckBox::toggled, this, [this](bool on) { rules_.installCheck = on; });
    connect(strategyFld_, &QLineEdit::textChanged, this, [this](const QString& name) { rules_.strategyName = name; });
    connect(saveBtn_, &QPushButton::clicked, this, &QVSVSMEnd::saveAction);
    syncControls();
    fitToContents();
}

void QVSVSMEnd::syncControls()
{
    installCheck_->setChecked(rules_.installCheck);
    if (strategyFld_->text() != rules_.strategyName)
        strategyFld_->setText(rules_.strategyName);
}

void QVSVSMEnd::saveAction()
{
    pl::NotificationCenter::defaultCenter().post(k::saveStrategy, windowObject());
}

void QVSVSMEnd::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}
