/*
 * Binds the controls of each assistant step to the rule object that keeps the step's choices. User
 * actions write into the rules, and syncControls or reloadData copies the rules back into the
 * controls, which is how a replayed strategy becomes visible. Handlers that would also fire during
 * such a copy are either held off by a flag or write back the same value. Showing a pane posts the
 * state of the Continue button; the kind steps alone can turn it off, when their entry needs a
 * table row and none is selected. Folder lists accept drags of sub-locations after the drop rules
 * have approved the source.
 */
#include "strategy/ui/QVSVStrategyStepViews.h"

#include "core/files/QVFilesUtilities.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/state/ApplicationState.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/plist.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QItemSelectionModel>
#include <QtConcurrent>

#include <functional>

#include "ui_StrategyMaker_Document.h"
#include "ui_StrategyMaker_DuplicateIn.h"
#include "ui_StrategyMaker_End.h"
#include "ui_StrategyMaker_Groups.h"
#include "ui_StrategyMaker_Image.h"
#include "ui_StrategyMaker_Keep.h"
#include "ui_StrategyMaker_Label.h"
#include "ui_StrategyMaker_Location.h"
#include "ui_StrategyMaker_MarkCopy.h"
#include "ui_StrategyMaker_MatchKind.h"
#include "ui_StrategyMaker_Movie.h"
#include "ui_StrategyMaker_Music.h"
#include "ui_StrategyMaker_MusicInfo.h"
#include "ui_StrategyMaker_Start.h"
#include "ui_StrategyMaker_StartBasket.h"
#include "ui_StrategyMaker_Text.h"
#include "ui_StrategyMaker_Visibility.h"

namespace k = strategy_keys;

namespace {

// Makes a step's controls from its window file.
template <class WindowFile>
void load(QWidget* step)
{
    // The Ui object is a temporary that merely holds pointers. The controls belong to the step and
    // are found again by name through outlet().
    WindowFile().setupUi(step);
}

QStringList droppedPaths(const QMimeData* mime)
{
    // Missing data, another format and an unreadable list all end as an empty list, which the drop
    // handlers refuse.
    if (!mime || !mime->hasFormat(kSublocationItemsMimeType))
        return {};
    return pl::readPlist(mime->data(kSublocationItemsMimeType)).value_or(QVariant()).toStringList();
}

QIcon labelImage(int label)
{
    const QList<QIcon> images = Labelmages();
    // A label outside the image list gives an empty icon, so the row is shown without one.
    return label >= 0 && label < images.size() ? images.at(label) : QIcon();
}

// Readies a list the user drops folders on and its Remove button: the list's drops go through the
// step's event filter, and Remove is enabled while rows are selected.
void wireDropList(QWidget* step, QAbstractItemView* list, QPushButton* remove)
{
    // Qt delivers an item view's drag events to its viewport, so both the drop flag and the filter
    // go there and not on the list itself.
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(step);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, remove,
                     [list, remove] { remove->setEnabled(list->selectionModel()->hasSelection()); });
}

// A drop list's drag events: a drag over the list is taken when accepts says so, a drop when takes does.
// False for the events that are not a drag.
bool routeListDrop(QEvent* event, const std::function<bool(const QDropEvent&)>& accepts,
                   const std::function<bool(const QDropEvent&)>& takes)
{
    // Drag enter and drag move events derive from QDropEvent, which is what permits the single
    // cast below. A drag leave does not, and it is left to the list.
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (!drag && event->type() != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    if (drag ? accepts(*drop) : takes(*drop))
        drop->acceptProposedAction();
    else
        drop->ignore();
    // Refused drags count as handled too, so the list's own drop code does not get a second say.
    return true;
}

}  // namespace

// ---- pop-up steps ----

QVSVSMPopupStep::QVSVSMPopupStep(int index, QVSVStrategyPopupStep& rules, WindowFile windowFile, QWidget* parent)
    : QVSVSMSuperview(index, windowFile, parent), rules_(rules), popup_(outlet<QComboBox>("popup"))
{
    // activated comes from a user's choice and not from setCurrentIndex, so syncControls does not
    // write back into the rules.
    connect(popup_, &QComboBox::activated, this, [this] { rules_.selectTag(popup_->currentData().toInt()); });
    syncControls();
    fitToContents();
}

QVSVSMStart::QVSVSMStart(QVSVSMStartRules& rules, QWidget* parent)
    : QVSVSMPopupStep(strategy_step::kStart, rules, load<Ui::StrategyMaker_Start>, parent)
{
}

QVSVSMVisibility::QVSVSMVisibility(QVSVSMVisibilityRules& rules, QWidget* parent)
    : QVSVSMPopupStep(strategy_step::kVisibility, rules, load<Ui::StrategyMaker_Visibility>, parent)
{
}

void QVSVSMPopupStep::syncControls()
{
    // A tag without an entry gives -1, and the pop-up then keeps what it shows.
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

QVSVSMKindStep::QVSVSMKindStep(int index, QVSVStrategyPopupStep& rules, WindowFile windowFile, QWidget* parent)
    : QVSVSMSuperview(index, windowFile, parent), rules_(rules), isDocuments_(index == strategy_step::kDocuments),
      popup_(outlet<QComboBox>("popup")), list_(outlet<QTableView>("list")), spinning_(outlet<QWidget>("spinning")),
      text_(outlet<QWidget>("text"))
{
    list_->setModel(kindsModel());
    // The window file stores the title's key as a property of the list. The translated title is
    // kept because the header has to be set again whenever the model is replaced or refilled.
    oListTitle_ = text(list_->property("columnTitle").toString());
    kindsModel()->setHorizontalHeaderLabels({oListTitle_});
    showLoading(false);
    connect(popup_, &QComboBox::activated, this, &QVSVSMKindStep::popupAction);
    // The selection model belongs to the view's current model. Each change of model brings a new
    // one, so this connection has to be made again after it, or selections would no longer reach
    // the rules.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVSVSMKindStep::tableSelectionDidChange);
    // The list stays folded away until an entry needs it.
    showlist(list_, false);
}

QVSVSMImage::QVSVSMImage(QVSVSMKindFamilyRules& rules, QWidget* parent)
    : QVSVSMKindStep(strategy_step::kImage, rules, load<Ui::StrategyMaker_Image>, parent)
{
}
QVSVSMMusic::QVSVSMMusic(QVSVSMKindFamilyRules& rules, QWidget* parent)
    : QVSVSMKindStep(strategy_step::kMusic, rules, load<Ui::StrategyMaker_Music>, parent)
{
}
QVSVSMMovie::QVSVSMMovie(QVSVSMKindFamilyRules& rules, QWidget* parent)
    : QVSVSMKindStep(strategy_step::kMovie, rules, load<Ui::StrategyMaker_Movie>, parent)
{
}
QVSVSMText::QVSVSMText(QVSVSMKindFamilyRules& rules, QWidget* parent)
    : QVSVSMKindStep(strategy_step::kText, rules, load<Ui::StrategyMaker_Text>, parent)
{
}
QVSVSMDocument::QVSVSMDocument(QVSVSMDocumentRules& rules, QWidget* parent)
    : QVSVSMKindStep(strategy_step::kDocuments, rules, load<Ui::StrategyMaker_Document>, parent)
{
}

// The two rule classes each have their own field of this name, and isDocuments_ selects the right
// cast. The result is a reference, as callers assign through it.
int& QVSVSMKindStep::oldPopupMenuItemTag()
{
    if (isDocuments_)
        return static_cast<QVSVSMDocumentRules&>(rules_).oldPopupMenuItemTag;
    return static_cast<QVSVSMKindFamilyRules&>(rules_).oldPopupMenuItemTag;
}

bool QVSVSMKindStep::tableEntrySelected() const
{
    // Tells whether the chosen entry takes its kinds from the table. Only then does the selection
    // decide about Continue.
    const int tag = rules_.selectedTag();
    return isDocuments_ ? (tag == QVSVSMDocumentRules::kApplicationKinds || tag == QVSVSMDocumentRules::kDocumentKinds)
                        : (tag == QVSVSMKindFamilyRules::kChoiceOfKinds || tag == QVSVSMKindFamilyRules::kApplicationKinds);
}

StrategyFormat QVSVSMKindStep::tableSelection() const
{
    // Rows of the document list are names that must be looked up in documentsDict_, once for the
    // types (false) and once for the extensions (true). Rows of the other tables yield both
    // directly.
    if (isDocuments_ && rules_.selectedTag() == QVSVSMDocumentRules::kDocumentKinds) {
        auto* self = const_cast<QVSVSMKindStep*>(this);
        return {self->kindFromSelection(list_, documentsDict_, false), self->kindFromSelection(list_, documentsDict_, true)};
    }
    return {typesFromSelection(list_), extensionsFromSelection(list_)};
}

void QVSVSMKindStep::tableSelectionDidChange()
{
    // The selection is stored whatever entry is chosen, but Continue is changed only for an entry
    // that uses the table. Clearing rows under a plain entry thus leaves the button alone.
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
    // The rules change first, because clearing the selection further down runs
    // tableSelectionDidChange, which asks them for the current entry.
    rules_.selectTag(tag);
    const int appTag = isDocuments_ ? int(QVSVSMDocumentRules::kApplicationKinds) : int(QVSVSMKindFamilyRules::kApplicationKinds);
    if (tag == appTag) {
        // This branch returns without updating oldPopupMenuItemTag, so the field still names the
        // earlier entry while the panel is open.
        MultipleTypesPanelContext context{list_, oListTitle_, popup_, oldPopupMenuItemTag()};
        // For any code but 1 the rules go back to the remembered entry, since selectTag above has
        // already moved them to the application entry.
        QVInterfaceUtilities::sharedControl().askForTypes(
            [this](const QStringList& chosen, int code, const QVariant& info) {
                multipleTypesPanelWillEnd(chosen, code, info);
                if (code != 1)
                    rules_.selectTag(oldPopupMenuItemTag());
            },
            window(), {QStringLiteral("app"), QStringLiteral("desktop")}, QStringLiteral("ask_multiple_types"),
            QVariant::fromValue(context));
        return;
    }
    if (isDocuments_ && tag == QVSVSMDocumentRules::kDocumentKinds) {
        oldPopupMenuItemTag() = tag;
        // If rows were selected, this empties the rules' table choice through
        // tableSelectionDidChange and turns Continue off until a row is picked.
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
        // When the model was already in place the view keeps its selection model, and a plain
        // connect would make each change arrive twice.
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &QVSVSMKindStep::tableSelectionDidChange, Qt::UniqueConnection);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        // The table offers the whole family of this step, types and extensions together, for the
        // user to pick from.
        const StrategyFormat family = static_cast<QVSVSMKindFamilyRules&>(rules_).family().wholeFamily();
        dataToShowWithTypes(family.types, family.extensions);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        showlist(list_, true);
        postUpdateContinueBtn(list_->selectionModel()->hasSelection());
        return;
    }
    // Any other entry needs no table: the list folds away and Continue is on at once.
    oldPopupMenuItemTag() = tag;
    showlist(list_, false);
    postUpdateContinueBtn(true);
}

void QVSVSMKindStep::showLoading(bool loading)
{
    // outlet() gives null for a window file without these controls, hence the tests. The height is
    // fitted afterwards because hidden controls give up their room.
    if (spinning_)
        spinning_->setVisible(loading);
    if (text_)
        text_->setVisible(loading);
    fitToContents();
}

void QVSVSMKindStep::fillDocumentKinds()
{
    // Serves both the first fill and later ones. The new model brings a new selection model, so
    // the connection needs no uniqueness flag here.
    const auto update = [this] {
        auto* model = new QStandardItemModel(this);
        model->setHorizontalHeaderLabels({oListTitle_});
        // QVariantMap hands out its keys in sorted order, so the names appear sorted.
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
    // The flag is set when the reading starts, not when it ends. Choosing the entry again
    // meanwhile starts no second read; the list is filled once the result arrives.
    if (documentsLoaded_) {
        update();
        return;
    }
    // The installed applications are read once, away from the window.
    documentsLoaded_ = true;
    showLoading(true);
    // The watcher is a child of the pane, so a pane destroyed during the read takes it along and
    // the handler below never runs on a dead object. The work itself captures nothing.
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    connect(watcher, &QFutureWatcher<QVariantMap>::finished, this, [this, watcher, update] {
        documentsDict_ = watcher->result();
        watcher->deleteLater();
        showLoading(false);
        update();
    });
    watcher->setFuture(QtConcurrent::run([] { return QVFilesUtilities::sharedControl().allDocumentsNamesWithTypes(); }));
}

void QVSVSMKindStep::showTable(QAbstractItemView* table, bool showFlag)
{
    // Records the application entry as the one to go back to if a later panel is cancelled.
    oldPopupMenuItemTag() = isDocuments_ ? int(QVSVSMDocumentRules::kApplicationKinds) : int(QVSVSMKindFamilyRules::kApplicationKinds);
    // The document kinds put a model of their own into the list. It is replaced by the common one,
    // and the new selection model is connected again.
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
    // savedTableChoice is kept as a local value, so the selection changes below, which write into
    // the rules, cannot alter it while it is being shown.
    std::optional<StrategyFormat> saved = isDocuments_ ? static_cast<QVSVSMDocumentRules&>(rules_).savedTableChoice()
                                                       : static_cast<QVSVSMKindFamilyRules&>(rules_).savedTableChoice();
    // With a table entry chosen but nothing saved, neither branch runs and the list stays as it
    // was.
    if (saved && tableEntrySelected()) {
        // A replay shows exactly the saved kinds, all selected.
        list_->setModel(kindsModel());
        dataToShowWithTypes(saved->types, saved->extensions);
        kindsModel()->setHorizontalHeaderLabels({oListTitle_});
        // Must come before selectAll, whose selection change carries the replayed kinds into the
        // rules.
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
    // An entry without a table can always continue; one with a table needs at least one selected
    // row.
    const bool table = tableEntrySelected();
    postUpdateContinueBtn(!table || list_->selectionModel()->hasSelection());
}

// ---- matrix steps ----

QVSVSMMusicInfo::QVSVSMMusicInfo(QVSVSMMusicInfoRules& rules, QWidget* parent)
    : QVSVSMMatrixStep(strategy_step::kMusicInfo, rules, load<Ui::StrategyMaker_MusicInfo>, parent)
{
}
QVSVSMMatchKind::QVSVSMMatchKind(QVSVSMMatchKindRules& rules, QWidget* parent)
    : QVSVSMMatrixStep(strategy_step::kMatchKind, rules, load<Ui::StrategyMaker_MatchKind>, parent)
{
}

QVSVSMMatrixStep::QVSVSMMatrixStep(int index, QVSVStrategyMatrixStep& rules, WindowFile windowFile, QWidget* parent)
    : QVSVSMSuperview(index, windowFile, parent), rules_(rules), matrix_(outlet<QButtonGroup>("matrix"))
{
    // idClicked reports clicks only, so checking a cell in syncControls does not come back here.
    connect(matrix_, &QButtonGroup::idClicked, this, [this](int tag) { rules_.matrixTag = tag; });
    syncControls();
    fitToContents();
}

void QVSVSMMatrixStep::syncControls()
{
    // A tag without a cell gives null, and the matrix keeps its present mark.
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

QVSVSMLocation::QVSVSMLocation(QWidget* parent)
    : QVSVSMSuperview(strategy_step::kLocation, load<Ui::StrategyMaker_Location>, parent)
{
    fitToContents();
}

void QVSVSMLocation::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    // Showing step 9 turns this preference on. It is written only when not already true, so later
    // showings store nothing.
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        if (!prefs->objectForKey(k::showSorvaneLabelPreference).toBool())
            prefs->setObject(true, k::showSorvaneLabelPreference);
    }
    postUpdateContinueBtn(true);
}

QVSVSMStartBasket::QVSVSMStartBasket(QWidget* parent)
    : QVSVSMSuperview(strategy_step::kStartBasket, load<Ui::StrategyMaker_StartBasket>, parent)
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
        // Other events and cells that cannot be checked keep Qt's usual handling, including the
        // keyboard toggle.
        if (!mouse || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton || !option.rect.contains(click->position().toPoint()))
            return false;
        // A double click arrives as press, release, double click, release. Swallowing the third
        // leaves two releases, so a checked cell goes off and on again, as with two separate
        // clicks.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The change reaches the rules through the table's itemChanged signal, not from here.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};
}  // namespace


QVSVSMLocationTableStep::QVSVSMLocationTableStep(int index, QVSVStrategyLocationTable& rules, WindowFile windowFile,
                                                 QWidget* parent)
    : QVSVSMSuperview(index, windowFile, parent), rules_(rules), list_(outlet<QTableWidget>("list"))
{
    // A view does not own its delegate, so the list is made its parent.
    list_->setItemDelegateForColumn(0, new WholeCellCheckDelegate(list_));
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // reloadData fills the cells and so fires itemChanged as well. Without the flag, each
        // refresh would be taken for clicks and toggle the rows.
        if (reloading_ || item->column() != 0)
            return;
        // The rules decide what the click results in, and the whole table is then read back from
        // them, so the cell's own new state is never relied on.
        rules_.toggleChecked(item->row());
        reloadData();
    });
    fitToContents();
}

void QVSVSMLocationTableStep::reloadData()
{
    reloading_ = true;
    const QVariantList& items = rules_.items();
    // Row numbers equal the positions in the rules' items, which is what lets toggleChecked take
    // the row directly.
    list_->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const QVariantMap item = items.at(row).toMap();
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(rules_.isChecked(row) ? Qt::Checked : Qt::Unchecked);
        // The stored form ("/Volumes/<volume>/...") is shown as the path it stands for here.
        QString name = pl::displayPath(pl::nativePathFromVolumesPath(item.value(k::path).toString()));
        // A library row is not shown as a plain path; its display name takes the path's place, for
        // the accessible text below too.
        if (strategy_builders::isLibraryRow(item))
            name = strategy_builders::libraryDisplay(item).name;
        // The check cell has no text of its own, so assistive tools get a sentence naming the row.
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
    : QVSVSMLocationTableStep(strategy_step::kLabel, rules, load<Ui::StrategyMaker_Label>, parent), labelRules_(rules)
{
}

void QVSVSMLabel::showEvent(QShowEvent* event)
{
    // The rules must be brought up to date first, because the base class reads their items into
    // the table.
    labelRules_.viewDidMoveToWindow();
    QVSVSMLocationTableStep::showEvent(event);
}

QVSVSMDuplicateIn::QVSVSMDuplicateIn(QVSVSMDuplicateInRules& rules, QWidget* parent)
    : QVSVSMLocationTableStep(strategy_step::kDuplicateIn, rules, load<Ui::StrategyMaker_DuplicateIn>, parent),
      duplicateRules_(rules), infoTxt_(outlet<QLabel>("infoTxt"))
{
    fitToContents();
}

void QVSVSMDuplicateIn::showEvent(QShowEvent* event)
{
    // The note appears only while nothing is marked as a copy, and the height is fitted again
    // because showing or hiding it changes the contents.
    infoTxt_->setVisible(duplicateRules_.noMarkedAsCopy());
    fitToContents();
    QVSVSMLocationTableStep::showEvent(event);
}

// ---- step 12 ----

QVSVSMKeep::QVSVSMKeep(QVSVSMKeepRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kKeep, load<Ui::StrategyMaker_Keep>, parent), rules_(rules),
      list_(outlet<QTreeWidget>("list")), removeBtn_(outlet<QPushButton>("removeBtn"))
{
    wireDropList(this, list_, removeBtn_);
    connect(removeBtn_, &QPushButton::clicked, this, &QVSVSMKeep::buttonsAction);
    fitToContents();
}

void QVSVSMKeep::reloadData()
{
    list_->clear();
    const QList<QVSVSMKeepRules::LocationNode>& nodes = rules_.nodes();
    for (int n = 0; n < nodes.size(); ++n) {
        auto* node = new QTreeWidgetItem(list_, {pl::displayPath(QFileInfo(nodes.at(n).path).fileName())});
        node->setIcon(0, labelImage(nodes.at(n).label));
        // Each row carries its place in the rules: {n, -1} for a location, {n, s} for a
        // sub-location, so the second one under the first location is {0, 1}. These hold only
        // until the nodes change, so every change here is followed by a reload.
        node->setData(0, Qt::UserRole, QVariantList{n, -1});
        node->setToolTip(0, pl::displayPath(pl::nativePathFromVolumesPath(nodes.at(n).path)));
        for (int s = 0; s < nodes.at(n).sublocations.size(); ++s) {
            auto* sub = new QTreeWidgetItem(node, {pl::displayPath(QFileInfo(nodes.at(n).sublocations.at(s)).fileName())});
            sub->setIcon(0, labelImage(nodes.at(n).label));
            sub->setData(0, Qt::UserRole, QVariantList{n, s});
            sub->setToolTip(0, pl::displayPath(pl::nativePathFromVolumesPath(nodes.at(n).sublocations.at(s))));
        }
        node->setExpanded(true);
    }
    // Clearing the tree drops the selection without a selectionChanged signal, so Remove has to be
    // turned off by hand.
    removeBtn_->setEnabled(false);
}

bool QVSVSMKeep::validateDrop(const QObject* source, const std::optional<int>& node, const QStringList& paths) const
{
    // The empty test comes first because paths.first() below needs an element.
    if (paths.isEmpty() || !dropRules_)
        return false;
    QList<int> chosen;
    // The source must lie in a row marked with one of the labels this step lists; being a strategy
    // location is not enough here.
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
    // The node under the pointer serves the check alone; addItems is given just the paths.
    rules_.addItems(paths);
    reloadData();
    return true;
}

void QVSVSMKeep::buttonsAction()
{
    QList<std::pair<int, int>> rows;
    // All places are collected before anything is removed, since removal shifts the positions and
    // the reload deletes the tree items.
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
    // The node under the pointer; nullopt: the top of the list.
    const auto nodeAt = [this](const QDropEvent& drop) -> std::optional<int> {
        // The event was sent to the viewport, so its position is already in the coordinates itemAt
        // expects.
        QTreeWidgetItem* item = list_->itemAt(drop.position().toPoint());
        if (!item)
            return std::nullopt;
        // A sub-location stores its parent's number first, so a drop on {2, 0} counts as a drop on
        // location 2.
        return item->data(0, Qt::UserRole).toList().value(0).toInt();
    };
    if (routeListDrop(
            event,
            [&](const QDropEvent& drag) { return validateDrop(drag.source(), nodeAt(drag), droppedPaths(drag.mimeData())); },
            [&](const QDropEvent& drop) { return acceptDrop(drop.source(), nodeAt(drop), droppedPaths(drop.mimeData())); }))
        return true;
    return QVSVSMSuperview::eventFilter(watched, event);
}

// ---- step 15 ----

QVSVSMMarkCopy::QVSVSMMarkCopy(QVSVSMMarkCopyRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kMarkCopy, load<Ui::StrategyMaker_MarkCopy>, parent), rules_(rules),
      list_(outlet<QListWidget>("list")), removeBtn_(outlet<QPushButton>("removebtn")), addBtn_(outlet<QPushButton>("addbtn"))
{
    wireDropList(this, list_, removeBtn_);
    connect(removeBtn_, &QPushButton::clicked, this, &QVSVSMMarkCopy::buttonsAction);
    connect(addBtn_, &QPushButton::clicked, this, &QVSVSMMarkCopy::addFolderAction);
    fitToContents();
}

void QVSVSMMarkCopy::addFolderAction()
{
    if (panel_)
        return;  // one panel at a time
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::ChooseFolders;
    request.window = window();
    request.title = text(QStringLiteral("SM_AddFolder_Title"));
    request.message = text(QStringLiteral("SM_AddFolder_Message"));
    request.objectName = QStringLiteral("strategyCopiesFolderPanel");
    // The panel opens at the searched folder, turned from its stored form into a native path.
    // Without one, the request's folder is left unset.
    if (const QString searched = rules_.searchedFolder(); !searched.isEmpty())
        request.folder = pl::nativePathFromVolumesPath(searched);
    // The panel may answer after the pane is gone; the weak pointer then turns the answer into
    // nothing.
    panel_ = QVFilePanel::ask(std::move(request), [self = QPointer<QVSVSMMarkCopy>(this)](const QStringList& chosen) {
        if (self)
            self->foldersChosen(chosen);
    });
}

void QVSVSMMarkCopy::foldersChosen(const QStringList& nativePaths)
{
    // Folders outside the searched one come back from the rules. The list is refreshed first, so
    // accepted folders show even when a message follows, and the message names the first rejected
    // one.
    const QStringList outside = rules_.acceptChosenFolders(nativePaths);
    reloadData();
    if (outside.isEmpty())
        return;
    const QString searched = rules_.searchedFolder();
    QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
        window(),
        FillPlaceholders(text(QStringLiteral("SM_AddFolder_Outside")),
                         {pl::displayPath(outside.first()),
                          pl::displayPath(pl::nativePathFromVolumesPath(searched))}),
        QString(), {});
}

void QVSVSMMarkCopy::reloadData()
{
    list_->clear();
    for (const QString& path : rules_.items()) {
        auto* row = new QListWidgetItem(pl::displayPath(pl::nativePathFromVolumesPath(path)), list_);
        // Gives the full path when the row is too narrow for it.
        row->setToolTip(row->text());
    }
    removeBtn_->setEnabled(false);
}

bool QVSVSMMarkCopy::validateDrop(const QObject* source) const
{
    // Null labels mean that any row the strategy took will do, whatever its label, unlike in the
    // Keep step.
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
    // The numbers are gathered first, because the reload destroys the items they are read from.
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
    if (routeListDrop(
            event,
            [this](const QDropEvent& drag) {
                // While the drag moves, the format is enough; the list of paths is decoded only at
                // the drop, which refuses an empty one.
                return validateDrop(drag.source()) && drag.mimeData()->hasFormat(kSublocationItemsMimeType);
            },
            [this](const QDropEvent& drop) { return acceptDrop(drop.source(), droppedPaths(drop.mimeData())); }))
        return true;
    return QVSVSMSuperview::eventFilter(watched, event);
}

// ---- step 14 ----

QVSVSMGroups::QVSVSMGroups(QVSVSMGroupsRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kGroups, load<Ui::StrategyMaker_Groups>, parent), rules_(rules),
      box_(outlet<QWidget>("box")), bitRateCheck_(outlet<QCheckBox>("bitRateCheck")), popup_(outlet<QComboBox>("popup")),
      multipleCheck_(outlet<QCheckBox>("multipleCheck")), matrix_(outlet<QButtonGroup>("matrix"))
{
    connect(matrix_, &QButtonGroup::idClicked, this, [this](int tag) { rules_.groupTag = tag; });
    connect(bitRateCheck_, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires for setChecked, so the flag keeps syncControls from being taken for a
        // user's change.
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
    // Bit rate and the matrix exclude each other: with the check on, the pop-up and the multiple
    // check can be used and the matrix cells cannot, and the reverse with it off.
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
    // A tag that is not in the pop-up gives -1, which becomes 0, the first entry. The rules keep
    // their own value.
    popup_->setCurrentIndex(std::max(0, popup_->findData(rules_.bitRateTag)));
    multipleCheck_->setChecked(rules_.multipleCheck);
    if (QAbstractButton* cell = matrix_->button(rules_.groupTag))
        cell->setChecked(true);
    syncing_ = false;
    showlist(box_, rules_.bitRateShown());
    // Called directly because the flag above made the toggled handler skip it.
    bitrateCheckAction();
    // showlist returns early when the fold does not change, so the height is fitted here in either
    // case.
    fitToContents();
}

void QVSVSMGroups::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}

// ---- step 16 ----

QVSVSMEnd::QVSVSMEnd(QVSVSMEndRules& rules, QWidget* parent)
    : QVSVSMSuperview(strategy_step::kEnd, load<Ui::StrategyMaker_End>, parent), rules_(rules),
      installCheck_(outlet<QCheckBox>("installCheck")), saveBtn_(outlet<QPushButton>("saveBtn")),
      strategyFld_(outlet<QLineEdit>("strategyFld"))
{
    // An empty name stands for the default one.
    strategyFld_->setPlaceholderText(pl::localizedString(k::strategyWizardKey));
    // No flag is needed in this step: when syncControls sets a control, the handler stores the
    // value that just came from the rules.
    connect(installCheck_, &QCheckBox::toggled, this, [this](bool on) { rules_.installCheck = on; });
    connect(strategyFld_, &QLineEdit::textChanged, this, [this](const QString& name) { rules_.strategyName = name; });
    connect(saveBtn_, &QPushButton::clicked, this, &QVSVSMEnd::saveAction);
    syncControls();
    fitToContents();
}

void QVSVSMEnd::syncControls()
{
    installCheck_->setChecked(rules_.installCheck);
    // Setting equal text again would move the cursor to the end and drop the undo history.
    if (strategyFld_->text() != rules_.strategyName)
        strategyFld_->setText(rules_.strategyName);
}

void QVSVSMEnd::saveAction()
{
    // The pane stores nothing itself. It asks under the search window's handle, and the name and
    // install choice are already in the rules.
    pl::NotificationCenter::defaultCenter().post(k::saveStrategy, windowObject());
}

void QVSVSMEnd::showEvent(QShowEvent* event)
{
    QVSVSMSuperview::showEvent(event);
    syncControls();
    postUpdateContinueBtn(true);
}
