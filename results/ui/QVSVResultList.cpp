#include "results/ui/QVSVResultList.h"

#include "actions/QVSVFoundItemMoves.h"
#include "actions/ui/QVColorLabelPanel.h"
#include "actions/ui/QVSVExportHtml.h"
#include "actions/ui/QVSVResultListActions.h"
#include "results/ui/QVSVResultListBurn.h"
#include "app/menus/QVSVMenuValidation.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/mainthread.h"
#include "core/state/ApplicationState.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVFolderSizeJob.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"
#include "results/QVSVColumnChoice.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "actions/QVSVMoveToTrash.h"
#include "core/ui/bridges/AESendEvent.h"
#include "results/ui/QVSVResultDrawer.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "search_window/QVSVSearchRoad.h"
#include "engine/search/QVSVSearchController.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

inline const QString kItemsInListKey = QStringLiteral("Items_in_list");
inline const QString kSelectedItemsInfoKey = QStringLiteral("Selected_Items_Info");
inline const QString kGroupInfoKey = QStringLiteral("Group_Info");
inline const QString kRemoveInProgressKey = QStringLiteral("RemoveInProgress");
inline const QString kTrashSelectionKey = QStringLiteral("Trash_Selection");
inline const QString kTrashBasketKey = QStringLiteral("Trash_Basket");
inline const QString kMoveSelectionKey = QStringLiteral("Move_Selection");
inline const QString kAskMoveLocationKey = QStringLiteral("ask_move_Location");
inline const QString kMoveBasketKey = QStringLiteral("Move_Basket");
inline const QString kCalcFoldersSizeKey = QStringLiteral("CalcFoldersSize");
inline const QString kCalcFolderRemovedKey = QStringLiteral("Calc_Folder_Removed");
inline const QString kCalculateFoldersSizeNote = QStringLiteral("calculateFoldersSize");
inline const QString kUndoKey = QStringLiteral("Undo");
inline const QString kColumnsMenuItemChosenNote = QStringLiteral("columnsMenuItemChosen");
inline const QString kQuickLookKey = QStringLiteral("Quick Look");
inline const QString kCloseQuickLookKey = QStringLiteral("Close Quick Look");
inline const QString kQuickLookItemKey = QStringLiteral("Quick Look %@");
inline const QString kQuickLookItemsKey = QStringLiteral("Quick Look %@ items");
inline const QString kSizeScaleDidChangeNote = QStringLiteral("sizeScaleDidChange");
constexpr int kFolderSizeTickMs = 100;
constexpr int kBurnTag = 5;
constexpr int kExportTag = 8;
constexpr int kFlagTag = 10;
constexpr int kInfoTag = 11;
inline const QString kFlagItemKey = QStringLiteral("Mark_As_Flagged");
inline const QString kRevealKey = QStringLiteral("Show_In_File_Manager");
inline const QString kOpenKey = QStringLiteral("Open_Item");
inline const QString kOpenWithKey = QStringLiteral("Open_With");
inline const QString kRemoveFromListKey = QStringLiteral("Remove_From_List");
inline const QString kTrashSelectionItemKey = QStringLiteral("Command_Trash_Selection");
inline const QString kMoveSelectionItemKey = QStringLiteral("Command_Move_Selection");
inline const QString kBasketOfFolderKey = QStringLiteral("Basket_Of_Folder");
inline const QString kBasketOfParentKey = QStringLiteral("Basket_Of_Parent");
inline const QString kSystemLabelSelectionKey = QStringLiteral("SystemLabel_Selection");
inline const QString kSystemLabelBasketKey = QStringLiteral("SystemLabel_Basket");
inline const QString kLabelProgressKey = QStringLiteral("LabelProgress");
inline const QString kLabelNoAttributesKey = QStringLiteral("Label_No_Attributes");

QVSVResultList::EmptyFoldersHandler& emptyFoldersHandler()
{
    static QVSVResultList::EmptyFoldersHandler handler;
    return handler;
}

// A reveal or an open the desktop did not take: the alert titled by its status.
void reportFinderStatus(QWidget* window, qint16 status)
{
    if (status != 0)
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window, QString::number(status), QString(), {});
}

QAction* menuItemWithTag(const QMenu* menu, int tag)
{
    for (QAction* item : menu->actions()) {
        const QVariant value = item->property("tag");
        if (value.isValid() && value.toInt() == tag)
            return item;
    }
    return nullptr;
}

bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}


QString formattedNumber(double number)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(number);
}

QString formattedSize(quint64 bytes)
{
    return result_prefs::formattedSize(bytes);
}

}  // namespace

QVSVResultList::QVSVResultList(QVSVResultPanel* resultPanel, QVSVFoundListView* list, QLabel* infoField,
                               QVSVBasketColumn* basketColumn, QObject* parent)
    : QObject(parent), panel(resultPanel), listView(list), itemsInfoFld(infoField)
{
    controller = std::make_unique<QVSVFoundItemsController>(this, basketColumn);
    itemsModel = std::make_unique<QVSVFoundItemsModel>(controller.get());
    listView->setFoundItemsModel(itemsModel.get());
    connect(controller.get(), &QVSVFoundItemsController::listCreated, this,
            &QVSVResultList::loadFoundItemsDidTerminate, Qt::QueuedConnection);
    connect(listView->header(), &QHeaderView::sectionClicked, this, &QVSVResultList::headerClicked);
    connect(listView, &QVSVFoundListView::spaceBarPressed, this, &QVSVResultList::markAsFlagged);
    connect(itemsModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (listView->selectionModel())
            connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &QVSVResultList::performChangeSelectionWork, Qt::UniqueConnection);
        groupInfoForGroupId();
    });
    pl::NotificationCenter::defaultCenter().addObserver(this, kCalculateFoldersSizeNote, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { calculateFoldersSizeSwitch(); });
    pl::NotificationCenter::defaultCenter().addObserver(this, result_prefs::optionListGroupViewDidChange,
                                                        pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { optionListGroupViewChanged(); });
    // A new size unit or precision: every list shows its sizes again, also in the background, and keeps
    // its selection; the drawer writes its size again.
    pl::NotificationCenter::defaultCenter().addObserver(this, kSizeScaleDidChangeNote, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { sizeScaleIsChanged(); });
    itemsModel->setPackageSizeWanted([this](QVSVFoundItemId id) { packageSizeWanted(id); });
    connect(itemsModel.get(), &QVSVFoundItemsModel::userFlagChanged, this, [this] {
        if (!descriptors.empty() && (descriptors.front().key == QLatin1String("Flag")
                                     || descriptors.front().key == QLatin1String("Check")))
            startToSort(descriptors);
    });
    if (panel)
        itemsModel->setWindowId(panel->windowId());
    QHeaderView* header = listView->header();
    header->setMinimumSectionSize(16);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { outlineViewColumnDidResize(section, newSize); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { outlineViewColumnDidMove(); });
    connect(listView, &QVSVFoundListView::rowDoubleClicked, this, [this](int) { launchWithFinder(); });
    pl::NotificationCenter::defaultCenter().addObserver(this, kColumnsMenuItemChosenNote, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) {
        // The application's View menu: only the key window's list opens its chooser.
        if (listView->window()->isActiveWindow())
            prepareToShowColumnsPanel(true);
    });
    pl::NotificationCenter::defaultCenter().addObserver(this, kStartFindEmptyFoldersNotification,
                                                        QVariant::fromValue<qulonglong>(controller->handle()),
                                                        [this](const pl::Notification& note) { startFindEmptyFolders(note.userInfo); });
    installContextualMenu();
}

QVSVResultList::~QVSVResultList()
{
    // A move job still running ends first; what it reports then starts no removal. The workers joined
    // below may be waiting on the main thread, which is here: their waits are called off first.
    windowWillClose_ = true;
    controller->stopMainThreadWaits();
    actions_.reset();
    exportHtml_.reset();
    if (labelJob_) {
        controller->abortJob();
        labelJob_->waitForJob();
    }
    folderSizes_.reset();
    packageSizes_.reset();
    if (sortThread.joinable())
        sortThread.join();
    if (removeThread.joinable())
        removeThread.join();
    // The model goes before the view stops showing it.
    listView->setModel(nullptr);
}

void QVSVResultList::listWithResult(const QVariantMap& info, std::shared_ptr<QVSVSearchController> engine)
{
    jobDidTerminate_ = false;
    isASearchForEmptyFoldersAfterTrashed_ = info.value(search_result_keys::isASearchForEmptyFoldersAfterTrashed).toBool();
    controller->createListWithResult(info, std::move(engine));
}

void QVSVResultList::loadFoundItemsDidTerminate()
{
    if (windowWillClose_)
        return;
    startToDisplayData();
    updateList();
    fitSizeColumnToItsTexts();
    fitColumnsInView();
    if (panel) {
        const QVariant windowObject = QVariant::fromValue<qulonglong>(panel->windowId());
        pl::NotificationCenter::defaultCenter().post(
            QStringLiteral("loadFoundItemsDidTerminate"), QString::number(panel->windowId()),
            {{result_window_keys::object, QVariant::fromValue<qulonglong>(controller->handle())},
             {result_window_keys::wObject, windowObject}});
    }
    jobDidTerminate_ = true;
    if (QVSVFoundItemServices::current().calculateFolderSize())
        calculateFoldersSize();
}

void QVSVResultList::windowWillClose()
{
    windowWillClose_ = true;
    // The folder job ends after the folder it is on; the list waits for it when it goes.
    if (folderSizes_)
        folderSizes_->stop();
    if (packageSizes_)
        packageSizes_->stop();
    controller->windowWillClose();
}

// ---- display cycle ----

void QVSVResultList::startToDisplayData()
{
    controller->runOnMainAndWait([this] {
        canSelect_ = true;
        listView->clearSelection();
        currGroupInfo.clear();
        currSelectedGroup_ = 0;
        oldCurrSelectedGroup = 0;
        setListColumnsWithArray(controller->currentColumns());
    });
}

void QVSVResultList::updateList()
{
    sortData();
    groupInfoForGroupId();
}

void QVSVResultList::sortData()
{
    if (controller->numberOfItems() > 0) {
        if (descriptors.empty()) {
            const QString key = controller->isSameSearch() ? QStringLiteral("DuplicateGroup") : QStringLiteral("Name");
            descriptors = {{key, QVSVListColumns::column(key)->ascending}};
        }
        controller->sortDataUsingDescriptors(descriptors);
    }
    controller->runOnMainAndWait([this] {
        itemsModel->reload();
        installHeader();
    });
}

void QVSVResultList::restoreHeaderListIfNeeded()
{
    controller->runOnMainAndWait([this] {
        if (oldSortDescriptors) {
            descriptors = *oldSortDescriptors;
            oldSortDescriptors.reset();
        }
        installHeader();
    });
}

void QVSVResultList::endToDisplayData()
{
    controller->runOnMainAndWait([this] { listView->scrollToTop(); });
}

void QVSVResultList::deselectAll()
{
    controller->runOnMainAndWait([this] { listView->clearSelection(); });
}

void QVSVResultList::installInfoTimer(const QString& messageKey)
{
    if (panel)
        controller->runOnMainAndWait([this, messageKey] { panel->installInfoTimer(messageKey); });
}

// ---- sorting ----

QVSVSortDescriptors QVSVResultList::descriptorsForHeaderClick(const QString& identifier) const
{
    const auto column = QVSVListColumns::column(identifier);
    if (!column)
        return descriptors;
    if (!descriptors.empty() && descriptors.front().key == identifier)
        return {{identifier, !descriptors.front().ascending}};
    return {{identifier, column->ascending}};
}

void QVSVResultList::headerClicked(int section)
{
    const QString identifier = itemsModel->columnIdentifiers().value(section);
    if (identifier.isEmpty())
        return;
    startToSort(descriptorsForHeaderClick(identifier));
}

void QVSVResultList::startToSort(const QVSVSortDescriptors& newDescriptors)
{
    if (columnsChanging || !controller)
        return;
    if (!jobDidTerminate_.load()) {
        // A job runs: the header goes back to the order the rows really have when it ends.
        if (!oldSortDescriptors)
            oldSortDescriptors = descriptors;
        installHeader();
        return;
    }
    if (sortThread.joinable())
        sortThread.join();
    const QVSVFoundItemList selected = listView->selectedRows();
    descriptors = newDescriptors;
    jobDidTerminate_ = false;
    canSelect_ = false;
    startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidStart();
    if (panel)
        panel->installProgressTimerWithMessage(QString());
    // The drawer keeps what it shows while the rows are reordered: a preview goes on playing.
    isSort_ = true;
    listView->clearSelection();
    const QVSVSortDescriptors sortBy = descriptors;
    sortThread = std::thread([this, sortBy, selected] {
        controller->sortDataUsingDescriptors(sortBy);
        controller->setCurrentSortDescriptors(sortBy);
        QMetaObject::invokeMethod(this, [this, selected] {
            itemsModel->reload();
            restoreHeaderListIfNeeded();
            QItemSelection selection;
            for (const int row : itemsModel->rowsOfItems(selected)) {
                if (row >= 0)
                    selection.select(itemsModel->index(row, 0),
                                     itemsModel->index(row, itemsModel->columnCount() - 1));
            }
            if (!selection.isEmpty()) {
                listView->selectionModel()->select(selection, QItemSelectionModel::Select);
                listView->scrollTo(selection.indexes().first());
            }
            isSort_ = false;
            canSelect_ = true;
            jobDidTerminate_ = true;
            if (controller->basketCntrl())
                controller->basketCntrl()->jobForDisplayingDidEnd();
            startTime_ = 0;
            emit sortDidEnd();
        }, Qt::QueuedConnection);
    });
}

void QVSVResultList::installHeader()
{
    if (descriptors.empty())
        return;
    const int section = itemsModel->columnOf(descriptors.front().key);
    QHeaderView* header = listView->header();
    if (section < 0) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(section, descriptors.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---- columns ----

void QVSVResultList::setListColumnsWithArray(const QVariantList& columns)
{
    columnsChanging = true;
    QVariantList sorted = columns;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(column_record_keys::position).toInt() < b.toMap().value(column_record_keys::position).toInt();
    });
    QStringList identifiers;
    QList<int> widths;
    for (const QVariant& entry : sorted) {
        const QVariantMap record = entry.toMap();
        const QString identifier = record.value(column_record_keys::identifier).toString();
        if (!QVSVListColumns::column(identifier) || identifiers.contains(identifier))
            continue;  // unknown to the table: left in the stored array, not shown
        identifiers.append(identifier);
        widths.append(record.value(column_record_keys::width).toInt());
    }
    if (!identifiers.contains(QStringLiteral("Name"))) {
        identifiers.append(QStringLiteral("Name"));
        widths.append(200);
    }
    itemsModel->setColumnIdentifiers(identifiers);
    QHeaderView* header = listView->header();
    // The model's columns are in the installed order: the header shows them so.
    for (int section = 0; section < identifiers.size(); ++section) {
        if (header->visualIndex(section) != section)
            header->moveSection(header->visualIndex(section), section);
    }
    for (int section = 0; section < identifiers.size(); ++section) {
        const auto column = QVSVListColumns::column(identifiers.at(section));
        int width = std::max(widths.at(section), 16);
        if (column->minWidth > 0)
            width = std::max(width, int(column->minWidth));
        if (column->maxWidth > 0)
            width = std::min(width, int(column->maxWidth));
        header->resizeSection(section, width);
        header->setSectionResizeMode(section, column->userResizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    if (controller->currentSortDescriptors().empty() && descriptors.empty()) {
        const QString key = controller->isSameSearch() ? QStringLiteral("DuplicateGroup") : QStringLiteral("Name");
        descriptors = {{key, QVSVListColumns::column(key)->ascending}};
    }
    auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate());
    if (delegate)
        delegate->setShowBullet(showBullet());
    listView->setShadingEnabled(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    installHeader();
    columnsChanging = false;
}

void QVSVResultList::optionListGroupViewChanged()
{
    if (auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate()))
        delegate->setShowBullet(showBullet());
    listView->setShadingEnabled(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    listView->viewport()->update();
}

bool QVSVResultList::showBullet() const
{
    return result_prefs::boolValue(result_prefs::showBulletGroup, true) && controller->isSameSearch();
}

// ---- selection and the information line ----

void QVSVResultList::performChangeSelectionWork()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    if (selected.size() == 1 && !selected.front()->storedPath().isEmpty())
        currSelectedGroup_ = selected.front()->groupCount();
    else if (selected.empty())
        currSelectedGroup_ = 0;
    if (auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate())) {
        delegate->setSelectedGroup(currSelectedGroup_);
        listView->viewport()->update();
    }
    groupInfoForGroupId();
    oldCurrSelectedGroup = currSelectedGroup_;
    if (drawer) {
        if (selected.size() == 1 && !selected.front()->storedPath().isEmpty()) {
            if (!isSort_)
                drawer->showExtraInfoForItem(selected, QString(), this);
        } else if (selected.size() >= 2) {
            drawer->showExtraInfoForItem(selected, QVSVResultDrawer::kMultipleSelectionKey, this);
        } else if (!isSort_) {
            drawer->showExtraInfoForItem({}, QVSVResultDrawer::kEmptySelectionKey, this);
        }
    }
}

void QVSVResultList::sizeScaleIsChanged()
{
    fitSizeColumnToItsTexts();
    itemsModel->sizesChanged();
    listView->viewport()->update();
    currGroupInfo.clear();
    oldCurrSelectedGroup = -1;  // the group's line is written again in the new unit
    groupInfoForGroupId();
    oldCurrSelectedGroup = currSelectedGroup_;
    if (drawer)
        drawer->sizeScaleIsChanged();
}

QString QVSVResultList::itemsInfoText() const
{
    return itemsInfoFld ? itemsInfoFld->text() : QString();
}

void QVSVResultList::groupInfoForGroupId()
{
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this] { groupInfoForGroupId(); }, Qt::QueuedConnection);
        return;
    }
    const int count = itemsModel->rowCount();
    const QVSVFoundItemList selected = listView->selectedRows();
    if (controller->isSameSearch() && currSelectedGroup_ != oldCurrSelectedGroup) {
        currGroupInfo.clear();
        if (selected.size() == 1 && currSelectedGroup_ > 0) {
            int members = 0;
            quint64 size = 0;
            for (int row = 0; row < count; ++row) {
                const QVSVFoundItemPtr item = itemsModel->itemAtRow(row);
                if (item && item->groupCount() == currSelectedGroup_) {
                    ++members;
                    size += shownNoFolderSize(*item);
                }
            }
            currGroupInfo = FillPlaceholders(pl::localizedString(kGroupInfoKey),
                                             {formattedNumber(members), formattedSize(size)});
        }
    }
    QString listText;
    if (selected.empty()) {
        listText = FillPlaceholders(pl::localizedString(kItemsInListKey), {formattedNumber(count)});
    } else {
        quint64 size = 0;
        for (const QVSVFoundItemPtr& item : selected)
            size += shownNoFolderSize(*item);
        listText = FillPlaceholders(pl::localizedString(kSelectedItemsInfoKey),
                                    {formattedNumber(double(selected.size())), formattedSize(size), formattedNumber(count)});
    }
    const QString line = !currGroupInfo.isEmpty() && selected.size() == 1
                             ? QStringLiteral("%1 - %2").arg(currGroupInfo, listText)
                             : listText;
    if (itemsInfoFld)
        itemsInfoFld->setText(line);
}

void QVSVResultList::markAsFlagged()
{
    for (const QVSVFoundItemPtr& item : listView->selectedRows())
        item->setUserFlag();
    listView->viewport()->update();
    if (!descriptors.empty() && (descriptors.front().key == QLatin1String("Flag")
                                 || descriptors.front().key == QLatin1String("Check")))
        startToSort(descriptors);
}

// ---- actions on found items ----

QVSVResultListActions* QVSVResultList::moveActions()
{
    if (actions_)
        return actions_.get();
    QVSVResultListActions::Context context;
    context.window = panel ? panel->panel() : listView->window();
    context.listId = QVariant::fromValue<qulonglong>(controller->handle());
    context.listIsFree = [this] { return listIsFree(); };
    context.isSameSearch = controller->isSameSearch();
    context.excludeFolder = controller->excludeFolder();
    context.flagColumnIsInstalled = itemsModel->columnIdentifiers().contains(QStringLiteral("Flag"));
    // The window of the folders a removal left empty offers no new search for empty folders.
    context.isASearchForEmptyFoldersAfterTrashed = isASearchForEmptyFoldersAfterTrashed_;
    // What the move engine took away leaves the list without a stop button: the job already ran.
    context.removeGone = [this](const QList<quint64>& ids, bool isTrashed) { return removeGoneItems(ids, isTrashed, true); };
    context.foundItemsCntrl = controller.get();
    context.isAperture = controller->isAperture();
    context.isMasterImages = controller->isMasterImages();
    context.basketCntrl = controller->basketCntrl();
    QWidget* window = context.window;
    actions_ = std::make_unique<QVSVResultListActions>(std::move(context));
    if (window)
        window->addAction(actions_->undoAction());
    return actions_.get();
}

bool QVSVResultList::trashSelection()
{
    return moveActions()->trashItems(moveItemsFromFoundItems(listView->selectedRows()), kTrashSelectionKey);
}

bool QVSVResultList::trashAction()
{
    return moveActions()->trashItems(moveItemsFromFoundItems(controller->items()), kTrashBasketKey);
}

bool QVSVResultList::moveSelection()
{
    return moveToChosenFolder(listView->selectedRows(), kMoveSelectionKey);
}

bool QVSVResultList::moveAction()
{
    return moveToChosenFolder(controller->items(), kMoveBasketKey);
}

bool QVSVResultList::moveToChosenFolder(const QVSVFoundItemList& items, const QString& infoKey)
{
    if (items.empty() || !listIsFree() || moveActions()->isBusy()) {
        QApplication::beep();
        return false;
    }
    const QString folder = askMoveLocation_
                               ? askMoveLocation_(listView->window())
                               : QFileDialog::getExistingDirectory(listView->window(), pl::localizedString(kAskMoveLocationKey));
    if (folder.isEmpty())
        return false;
    return moveActions()->moveItems(moveItemsFromFoundItems(items), infoKey, folder);
}

bool QVSVResultList::removeFromList()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    if (selected.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    QList<quint64> ids;
    for (const QVSVFoundItemPtr& item : selected)
        ids.append(item->id());
    return removeGoneItems(ids, false);
}

bool QVSVResultList::exportAction()
{
    const QVSVFoundItemList items = controller->items();
    if (items.empty() || !listIsFree()) {
        QApplication::beep();
        return false;
    }
    if (!exportHtml_)
        exportHtml_ = std::make_unique<QVSVExportHtml>();
    QVSVExportHtml::ExportRequest request;
    request.name = controller->currBasketTitle();
    request.items = items;
    request.window = listView->window();
    request.columns = controller->currentColumns();
    for (const QVSVListColumn& column : QVSVListColumns::table())
        request.allColumnsDict.insert(column.identifier,
                                      column.headerKey.isEmpty() ? QString() : pl::localizedString(column.headerKey));
    QVSVFoundItemsController* model = controller.get();
    request.songHeadersInfo = [model] { model->songHeadersInfoWithArray(); };
    // The chooser runs as a modal window above the save sheet and serves this export only.
    request.chooseColumns = [this](const QVariantList& columns, const QStringList& toDisable,
                                   std::function<void(const QVariantList&)> answer) {
        if (!exportColumnsPanel_)
            exportColumnsPanel_ = std::make_unique<QVSVColumnsPanel>();
        QVSVColumnsPanel::ShowOptions options;
        options.columns = columns;
        options.toDisable = toDisable;
        options.answer = std::move(answer);
        exportColumnsPanel_->showPanelWithDict(options);
    };
    exportHtml_->openSavePanelWithDict(request);
    return true;
}

bool QVSVResultList::burnAction()
{
    const QVSVFoundItemList items = controller->items();
    if (items.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    if (!burn_)
        burn_ = std::make_unique<QVSVResultListBurn>(controller.get(), listView->window());
    burn_->showBurnSheet(items);
    return true;
}

// ---- labels ----

void QVSVResultList::setupLabelMenu(QMenu* menu)
{
    if (!menu)
        return;
    const bool anySelected = !listView->selectedRows().empty();
    for (const int tag : {1, 2}) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            continue;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this, tag] { systemLabelAction(tag); });
        item->setEnabled(tag == 1 ? anySelected : controller->numberOfItems() > 0);
    }
}

bool QVSVResultList::systemLabelAction(int tag)
{
    const QVSVFoundItemList items = tag == 1 ? listView->selectedRows() : controller->items();
    if (items.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    if (!labelPanel_) {
        labelPanel_ = std::make_unique<QVColorLabelPanel>();
        connect(labelPanel_.get(), &QVColorLabelPanel::continueToAssigLabel, this, &QVSVResultList::continueToAssigLabel);
    }
    itemsToLabel_ = items;
    QVColorLabelPanel::ShowOptions options;
    options.window = listView->window();
    options.info = pl::localizedString(tag == 1 ? kSystemLabelSelectionKey : kSystemLabelBasketKey);
    options.count = int(items.size());
    options.countForOption = [this](int option) {
        if (option != 1 && option != 2)
            return int(itemsToLabel_.size());
        return int(std::count_if(itemsToLabel_.begin(), itemsToLabel_.end(),
                                 [option](const QVSVFoundItemPtr& item) { return item->userFlag() == (option == 2); }));
    };
    labelPanel_->showPanelWithDict(options);
    return true;
}

void QVSVResultList::continueToAssigLabel(const QVariantMap& answer)
{
    QVSVFoundItemList items = std::move(itemsToLabel_);
    itemsToLabel_.clear();
    if (answer.contains(QVColorLabelPanel::kCancelKey))
        return;
    const int option = answer.value(QVColorLabelPanel::kOptionKey).toInt();
    QList<QVSVLabelJob::Entry> entries;
    for (const QVSVFoundItemPtr& item : items) {
        if ((option == 1 || option == 2) && item->userFlag() != (option == 2))
            continue;
        entries.append({item->id(), item->storedRef()});
    }
    if (!labelJob_) {
        labelJob_ = std::make_unique<QVSVLabelJob>();
        connect(labelJob_.get(), &QVSVLabelJob::finished, this, &QVSVResultList::labellingDidEnd);
    }
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidStart();
    controller->setJobIsAborted(false);
    jobDidTerminate_ = false;
    startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const int total = int(entries.size());
    QVSVFoundItemsController* model = controller.get();
    labelJob_->start(std::move(entries), answer.value(QVColorLabelPanel::kLabelKey).toInt(),
                     [](int label) { return QVColorLabelView::labelName(label); },
                     [model] { return model->jobIsAborted(); });
    if (panel)
        panel->installProgressTimerWithMessage(
            FillPlaceholders(pl::localizedString(kLabelProgressKey), {formattedNumber(0), formattedNumber(total)}));
}

void QVSVResultList::labellingDidEnd(const QVSVLabelJob::Result& result)
{
    for (qsizetype i = 0; i < result.labelled.size(); ++i)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(result.labelled.at(i))))
            item->setfFlags(result.flags.at(i));
    for (const QVSVLabelJob::Result::Touched& touched : result.touched)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(touched.id)))
            item->followOwnChange(touched.before, touched.after);
    listView->viewport()->update();
    performChangeSelectionWork();
    jobDidTerminate_ = true;
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidEnd();
    startTime_ = 0;
    notShowStop_ = false;
    // Items on a file system that holds no labels are said, not silently passed over.
    if (result.noUserAttributes > 0)
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
            listView->window(), kLabelNoAttributesKey, QString(), {formattedNumber(result.noUserAttributes)});
    // So is every other item left without its label: one message per cause, as a move reports.
    QMap<QString, int> byKey;
    QMap<QString, QString> causeOfKey;
    byKey[QStringLiteral("Label_Changed")] += result.changed;
    for (auto it = result.failedErrors.cbegin(); it != result.failedErrors.cend(); ++it) {
        switch (failureKindForErrno(it.key())) {
        case QVSVFailureKind::NoPermission: byKey[QStringLiteral("Label_No_Permission")] += it.value(); break;
        case QVSVFailureKind::DiskLocked: byKey[QStringLiteral("Label_Disk_Locked")] += it.value(); break;
        case QVSVFailureKind::Busy: byKey[QStringLiteral("Label_Busy")] += it.value(); break;
        case QVSVFailureKind::NotFound: byKey[QStringLiteral("Label_Changed")] += it.value(); break;
        default: {
            const QString cause = QString::fromLocal8Bit(std::strerror(it.key() != 0 ? it.key() : EIO));
            const QString key = QStringLiteral("Label_Failed:") + cause;
            byKey[key] += it.value();
            causeOfKey.insert(key, cause);
            break;
        }
        }
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        if (it.value() <= 0)
            continue;
        const bool other = causeOfKey.contains(it.key());
        QStringList names{formattedNumber(it.value())};
        if (other)
            names << causeOfKey.value(it.key());
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
            listView->window(), other ? QStringLiteral("Label_Failed") : it.key(), QString(), names);
    }
}

bool QVSVResultList::listIsFree() const
{
    return jobDidTerminate_.load() && !isGatheringSize();
}

bool QVSVResultList::actionsAreBusy() const
{
    return (actions_ && actions_->isBusy()) || (exportHtml_ && exportHtml_->isRunning()) || isLabelling()
           || (burn_ && burn_->isBusy());
}

bool QVSVResultList::removeGoneItems(const QList<quint64>& ids, bool isTrashed, bool notShowStop)
{
    if (!listIsFree() || windowWillClose_)
        return windowWillClose_;
    QVSVFoundItemList items;
    for (const quint64 id : ids)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(id)))
            items.push_back(item);
    if (items.empty())
        return true;
    if (removeThread.joinable())
        removeThread.join();
    jobDidTerminate_ = false;
    isRemoving_ = true;
    notShowStop_ = notShowStop;
    controller->setJobIsAborted(false);
    startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidStart();
    if (panel)
        panel->installProgressTimerWithMessage(FillPlaceholders(pl::localizedString(kRemoveInProgressKey),
                                                                {formattedNumber(double(items.size()))}));
    removeThread = std::thread([this, items, isTrashed] {
        controller->removeFromList(items, isTrashed);
        if (windowWillClose_)
            return;
        QMetaObject::invokeMethod(this, [this] {
            isRemoving_ = false;
            jobDidTerminate_ = true;
            if (controller->basketCntrl())
                controller->basketCntrl()->jobForDisplayingDidEnd();
            startTime_ = 0;
            groupInfoForGroupId();
            emit removalDidEnd();
        }, Qt::QueuedConnection);
    });
    return true;
}

// ---- application menus ----

void QVSVResultList::setupResultMenu(QMenu* menu)
{
    if (!menu)
        return;
    namespace tags = menu_validation::result_menu;
    const menu_validation::ResultListState state{true, int(listView->selectedRows().size())};
    auto aim = [&](int tag, void (QVSVResultList::*run)()) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            return;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this, run] { (this->*run)(); });
        item->setEnabled(menu_validation::validateResultMenuItem(tag, state));
    };
    aim(tags::kMoveTag, &QVSVResultList::moveActionCommand);
    aim(tags::kTrashTag, &QVSVResultList::trashActionCommand);
    aim(tags::kRemoveTag, &QVSVResultList::removeFromListCommand);
    // The flag item and the one after it are there only while a flag column is shown.
    const QList<QAction*> items = menu->actions();
    if (QAction* flag = menuItemWithTag(menu, kFlagTag)) {
        const bool shown = flagColumnIsInstalled();
        flag->setVisible(shown);
        const qsizetype index = items.indexOf(flag);
        if (index + 1 < items.size()) {
            // The second flag item has no command of this list.
            items.at(index + 1)->setVisible(shown);
            items.at(index + 1)->setEnabled(false);
        }
        disconnect(flag, &QAction::triggered, nullptr, nullptr);
        connect(flag, &QAction::triggered, this, &QVSVResultList::markAsFlagged);
        flag->setEnabled(shown && state.selectedCount > 0);
    }
    if (QAction* item = menuItemWithTag(menu, kExportTag)) {
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this] { exportAction(); });
        item->setEnabled(controller->numberOfItems() > 0);
    }
    if (QAction* info = menuItemWithTag(menu, kInfoTag); info && drawer) {
        disconnect(info, &QAction::triggered, nullptr, nullptr);
        connect(info, &QAction::triggered, drawer, &QVSVResultDrawer::toolBarInfoAction);
        info->setEnabled(true);
    }
    if (QAction* item = menuItemWithTag(menu, kBurnTag)) {
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this] { burnAction(); });
        item->setEnabled(controller->numberOfItems() > 0);
    }
}

void QVSVResultList::setupEditMenu(QMenu* menu)
{
    if (!menu)
        return;
    QAction* undoItem = nullptr;
    for (QAction* item : menu->actions())
        if (item->objectName() == QLatin1String("undoItem"))
            undoItem = item;
    if (!undoItem || !actions_)
        return;
    QAction* undo = actions_->undoAction();
    disconnect(undoItem, &QAction::triggered, nullptr, nullptr);
    connect(undoItem, &QAction::triggered, undo, &QAction::trigger);
    undoItem->setEnabled(undo->isEnabled());
    if (undo->isEnabled())
        undoItem->setText(pl::localizedString(kUndoKey) + QLatin1Char(' ') + undo->text());
}

// ---- folder sizes ----

bool QVSVResultList::isGatheringSize() const
{
    return folderSizes_ && folderSizes_->isRunning();
}

void QVSVResultList::calculateFoldersSizeSwitch()
{
    if (QVSVFoundItemServices::current().calculateFolderSize())
        calculateFoldersSize();
    else if (folderSizes_)
        folderSizes_->stop();
}

void QVSVResultList::calculateFoldersSize()
{
    if (controller->excludeFolder() || windowWillClose_ || isGatheringSize())
        return;
    if (!folderSizes_) {
        auto measure = [](const QString& path) { return quint64(QVSVFoundItemServices::current().folderSize(path)); };
        // The size goes to the item that still carries the id: one removed meanwhile is not found.
        auto apply = [this](QVSVFoundItemId id, quint64 size) {
            if (QVSVFoundItemPtr item = controller->itemWithId(id))
                item->setFolderSize(size);
        };
        folderSizes_ = std::make_unique<QVSVFolderSizeJob>(measure, apply);
        connect(folderSizes_.get(), &QVSVFolderSizeJob::finished, this,
                [this](const QVSVFolderSizeJob::Result& result) { folderSizesEnded(result.stopped); });
        folderSizeTimer_ = new QTimer(this);
        folderSizeTimer_->setInterval(kFolderSizeTickMs);
        connect(folderSizeTimer_, &QTimer::timeout, this, &QVSVResultList::updateFolderSizeProgress);
    }
    // A copy of the shown list taken now: the job never reads rows that a sort or a removal moves.
    QList<QVSVFolderSizeJob::Entry> entries;
    for (const QVSVFoundItemPtr& item : controller->items())
        entries.append({item->id(), item->isPlainFolder() ? item->nativePath() : QString()});
    sizeHasActivated_ = false;
    folderSizes_->start(std::move(entries), controller->foldersCount());
    folderSizeTimer_->start();
}

void QVSVResultList::updateFolderSizeProgress()
{
    if (!folderSizes_ || !folderSizes_->isRunning())
        return;
    // The progress line is taken only while no other job of the list holds it.
    if (!sizeHasActivated_ && jobDidTerminate_.load()) {
        sizeHasActivated_ = true;
        if (controller->basketCntrl())
            controller->basketCntrl()->jobForDisplayingDidStart();
        jobDidTerminate_ = false;
        startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }
    if (sizeHasActivated_ && panel)
        panel->installProgressTimerWithMessage(FillPlaceholders(
            pl::localizedString(kCalcFoldersSizeKey),
            {formattedNumber(folderSizes_->calculatedFolders()), formattedNumber(folderSizes_->foldersCount())}));
}

void QVSVResultList::folderSizesEnded(bool stopped)
{
    if (folderSizeTimer_)
        folderSizeTimer_->stop();
    if (windowWillClose_)
        return;
    const int rows = itemsModel->rowCount();
    if (rows > 0)
        emit itemsModel->dataChanged(itemsModel->index(0, 0), itemsModel->index(rows - 1, itemsModel->columnCount() - 1));
    if (sizeHasActivated_) {
        sizeHasActivated_ = false;
        jobDidTerminate_ = true;
        if (controller->basketCntrl())
            controller->basketCntrl()->jobForDisplayingDidEnd();
        startTime_ = 0;
    }
    if (stopped && panel)
        panel->installInfoTimer(kCalcFolderRemovedKey);
    emit folderSizesDidEnd();
}

quint64 QVSVResultList::shownNoFolderSize(QVSVFoundItem& item)
{
    // A package is never walked for the information line: it counts once its worker has measured it.
    uint64_t bytes = 0;
    if (item.isPackage() && !QVSVFoundItemServices::current().calculateFolderSize() && !item.sizeIfKnown(&bytes)) {
        packageSizeWanted(item.id());
        return 0;
    }
    return item.noFolderSize();
}

void QVSVResultList::packageSizeWanted(QVSVFoundItemId id)
{
    if (windowWillClose_ || packageSizesAsked_.contains(id))
        return;
    const QVSVFoundItemPtr item = controller->itemWithId(id);
    if (!item)
        return;
    packageSizesAsked_.insert(id);
    packageSizesWaiting_.append({id, item->nativePath()});
    if (!packageSizes_) {
        auto measure = [](const QString& path) { return quint64(QVSVFoundItemServices::current().folderSize(path)); };
        auto apply = [this](QVSVFoundItemId measured, quint64 size) {
            if (QVSVFoundItemPtr found = controller->itemWithId(measured))
                found->setPackageSize(size);
        };
        packageSizes_ = std::make_unique<QVSVFolderSizeJob>(measure, apply);
        connect(packageSizes_.get(), &QVSVFolderSizeJob::finished, this, [this] {
            if (windowWillClose_)
                return;
            itemsModel->sizesChanged();
            oldCurrSelectedGroup = -1;  // the group's total is counted again with the sizes now known
            groupInfoForGroupId();
            oldCurrSelectedGroup = currSelectedGroup_;
            startPackageSizes();
        });
    }
    // Asked while a cell is painted: the job starts after the paint.
    QMetaObject::invokeMethod(this, &QVSVResultList::startPackageSizes, Qt::QueuedConnection);
}

void QVSVResultList::startPackageSizes()
{
    if (windowWillClose_ || !packageSizes_ || packageSizes_->isRunning() || packageSizesWaiting_.isEmpty())
        return;
    const int count = int(packageSizesWaiting_.size());
    packageSizes_->start(std::exchange(packageSizesWaiting_, {}), count);
}

void QVSVResultList::abortJobAction()
{
    result_prefs::setValue(result_prefs::calculateFolderSize, false);
    pl::NotificationCenter::defaultCenter().post(kCalculateFoldersSizeNote, pl::bundleIdentifier());
}

// ---- column sizes, order and the chooser ----

bool QVSVResultList::flagColumnIsInstalled() const
{
    return itemsModel->columnIdentifiers().contains(QStringLiteral("Flag"));
}

void QVSVResultList::outlineViewColumnDidResize(int section, int newSize)
{
    if (columnsChanging)
        return;
    const QString identifier = itemsModel->columnIdentifiers().value(section);
    const auto column = QVSVListColumns::column(identifier);
    if (!column)
        return;
    // The column's limits: a drag beyond them leaves the column at the limit.
    int width = newSize;
    if (column->minWidth > 0 && width < column->minWidth)
        width = int(column->minWidth);
    if (column->maxWidth > 0 && width > column->maxWidth && section != listView->header()->logicalIndex(itemsModel->columnCount() - 1))
        width = int(column->maxWidth);
    if (width != newSize) {
        listView->header()->resizeSection(section, width);
        return;
    }
    const QVariantList stored = QVSVColumnChoice::storedColumns(*controller);
    if (stored.isEmpty())
        return;
    QVSVColumnChoice::storeColumns(*controller, QVSVColumnChoice::withWidth(stored, identifier, double(width)));
}

void QVSVResultList::outlineViewColumnDidMove()
{
    if (columnsChanging || !jobDidTerminate_.load())
        return;
    const QVariantList stored = QVSVColumnChoice::storedColumns(*controller);
    if (stored.isEmpty())
        return;
    QHeaderView* header = listView->header();
    const QStringList identifiers = itemsModel->columnIdentifiers();
    const QVariantList moved = QVSVColumnChoice::withPositions(stored, [&](const QString& identifier) {
        const int section = int(identifiers.indexOf(identifier));
        return section < 0 ? -1 : header->visualIndex(section);
    });
    QVSVColumnChoice::storeColumns(*controller, moved);
}

void QVSVResultList::prepareToShowColumnsPanel(bool show)
{
    if (!show)
        return;
    if (!columnsPanel_)
        columnsPanel_ = std::make_unique<QVSVColumnsPanel>();
    QVSVColumnsPanel::ShowOptions options;
    options.window = listView->window();
    options.columns = controller->currentColumns();
    options.answer = [this](const QVariantList& columns) { changeChosenColumns(columns); };
    columnsPanel_->showPanelWithDict(options);
}

void QVSVResultList::changeChosenColumns(const QVariantList& columns)
{
    if (columns.isEmpty())
        return;
    QVSVColumnChoice::storeColumns(*controller, columns);
    setListColumnsWithArray(columns);
    fitColumnsInView();
}

void QVSVResultList::fitSizeColumnToItsTexts()
{
    // The largest size written in the chosen unit is about the widest text of the column ("4,700,000,000
    // bytes" needs more room than "4.70 GB"); the column grows to it and never shrinks here.
    const int section = itemsModel->columnOf(QStringLiteral("Size"));
    const auto column = QVSVListColumns::column(QStringLiteral("Size"));
    if (section < 0 || !column)
        return;
    quint64 largest = 0;
    for (const QVSVFoundItemPtr& item : controller->items()) {
        uint64_t bytes = 0;
        if (item->sizeIfKnown(&bytes))
            largest = std::max<quint64>(largest, bytes);
    }
    const QFontMetrics metrics = listView->fontMetrics();
    int needed = metrics.horizontalAdvance(result_prefs::formattedSize(largest)) + metrics.horizontalAdvance(QLatin1Char('0'))
                 + 2 * listView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, listView) + 8;
    if (column->maxWidth > 0)
        needed = std::min(needed, int(column->maxWidth));
    QHeaderView* header = listView->header();
    if (header->sectionSize(section) < needed)
        header->resizeSection(section, needed);
}

void QVSVResultList::fitColumnsInView()
{
    // The wide columns (but Size) give up width, each in proportion to what it has beyond a readable least, until
    // every column is in sight.
    constexpr int kReadableLeast = 60;
    QHeaderView* header = listView->header();
    const int available = listView->viewport()->width();
    if (!listView->isVisible() || available < 2 * kReadableLeast || header->length() <= available)
        return;
    struct Shrinkable {
        int section;
        int width;
        int least;
    };
    std::vector<Shrinkable> columns;
    qint64 spare = 0;
    const QStringList identifiers = itemsModel->columnIdentifiers();
    for (int section = 0; section < identifiers.size(); ++section) {
        const auto column = QVSVListColumns::column(identifiers.at(section));
        if (!column || header->sectionResizeMode(section) != QHeaderView::Interactive || header->isSectionHidden(section))
            continue;
        // A size is never cut: its column keeps the width of its widest text.
        if (identifiers.at(section) == QLatin1String("Size"))
            continue;
        const int least = std::max(kReadableLeast, int(column->minWidth));
        const int width = header->sectionSize(section);
        if (width > least) {
            columns.push_back({section, width, least});
            spare += width - least;
        }
    }
    const qint64 over = header->length() - available;
    if (spare <= 0)
        return;
    for (const Shrinkable& column : columns) {
        const qint64 share = (over * (column.width - column.least) + spare - 1) / spare;
        header->resizeSection(column.section, column.width - int(std::min<qint64>(share, column.width - column.least)));
    }
}

// ---- the window's other parts follow the selection ----

QVSVFoundItemPtr QVSVResultList::singleSelectedItem() const
{
    const QVSVFoundItemList selected = listView->selectedRows();
    return selected.size() == 1 ? selected.front() : nullptr;
}

QString QVSVResultList::path() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item ? item->path() : QString();
}

QString QVSVResultList::openWithPath() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item ? item->nativePath() : QString();
}

bool QVSVResultList::openWithItemIsPackage() const
{
    const QVSVFoundItemPtr item = singleSelectedItem();
    return item && item->isPackage();
}

QWidget* QVSVResultList::openWithWindow() const
{
    return listView->window();
}

// ---- commands ----

void QVSVResultList::revealInFinder()
{
    const QString target = path();
    if (target.isEmpty())
        return;
    if (auto finder = AESendEvent::init())
        reportFinderStatus(listView->window(), finder->aeSendRevealRequestForPath(target));
}

void QVSVResultList::launchWithFinder()
{
    QStringList paths;
    for (const QVSVFoundItemPtr& item : listView->selectedRows()) {
        const QString itemPath = item->path();
        if (!itemPath.isEmpty())
            paths.append(itemPath);
    }
    if (paths.isEmpty())
        return;
    if (auto finder = AESendEvent::init())
        reportFinderStatus(listView->window(), finder->finderLaunchItems(paths));
}

void QVSVResultList::contextualMenuAction(int tag)
{
    switch (tag) {
    case 1:
        markAsFlagged();
        break;
    case 2:
        revealInFinder();
        break;
    case 3:
        launchWithFinder();
        break;
    case 5:
        removeFromList();
        break;
    case 6:
        trashSelection();
        break;
    case 7:
        moveSelection();
        break;
    case 8:
        newLocationBasketWithParent(false, 1);
        break;
    case 9:
        newLocationBasketWithParent(true, 1);
        break;
    default:
        break;
    }
}

void QVSVResultList::fileMenuAction(int tag)
{
    if (tag == -5)
        launchWithFinder();
    else if (tag == -4)
        revealInFinder();
}

void QVSVResultList::installContextualMenu()
{
    cMenu_ = new QMenu(listView);
    auto add = [this](int tag, const QString& key) {
        QAction* item = cMenu_->addAction(pl::localizedString(key));
        item->setProperty("tag", tag);
        if (tag != 4)
            connect(item, &QAction::triggered, this, [this, tag] { contextualMenuAction(tag); });
        return item;
    };
    add(1, kFlagItemKey);
    cMenu_->addSeparator();  // the second flag item
    add(2, kRevealKey);
    add(3, kOpenKey);
    QAction* openWith = add(4, kOpenWithKey);
    openWMenu = QVSVOpenWithMenu::sharedControl().newMenuWithDelegate(this, listView);
    openWith->setMenu(openWMenu);
    cMenu_->addSeparator();
    add(5, kRemoveFromListKey);
    add(6, kTrashSelectionItemKey);
    add(7, kMoveSelectionItemKey);
    cMenu_->addSeparator();
    add(8, kBasketOfFolderKey);
    add(9, kBasketOfParentKey);
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        menuNeedsUpdate();
        cMenu_->popup(listView->viewport()->mapToGlobal(at));
    });
}

void QVSVResultList::menuNeedsUpdate()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    const qsizetype n = qsizetype(selected.size());
    const QList<QAction*> items = cMenu_->actions();
    // The flag items are there only while a flag column is shown.
    const bool flags = flagColumnIsInstalled();
    items.at(0)->setVisible(flags);
    items.at(1)->setVisible(flags);
    for (QAction* item : items) {
        if (item->isSeparator())
            continue;
        const int tag = item->property("tag").toInt();
        bool enabled = n > 0;
        if (tag == 2)
            enabled = n == 1;
        else if (tag == 4)
            enabled = n == 1 && !selected.front()->isPlainFolder();
        else if (tag == 8 || tag == 9)
            enabled = n == 1 && !selected.front()->wasFoundGone() && (tag == 9 || selected.front()->isPlainFolder());
        item->setEnabled(enabled);
    }
}

bool QVSVResultList::validateToolbarMenuItem(int tag) const
{
    if (tag == -1000)
        return true;
    if (tag == 6 || tag == 7)
        return !listView->selectedRows().empty();
    if (tag == 1)
        return controller->numberOfItems() > 0;
    return true;
}

void QVSVResultList::updateFileMenuItems(QMenu* menu)
{
    if (!menu)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (pathCntrl && focused == pathCntrl->list()) {
        pathCntrl->updateFileMenuItems(menu);
    } else {
        const qsizetype n = qsizetype(listView->selectedRows().size());
        const bool listFocused = focused == listView;
        for (const int tag : {-4, -5}) {
            QAction* item = menuItemWithTag(menu, tag);
            if (!item)
                continue;
            disconnect(item, &QAction::triggered, nullptr, nullptr);
            const bool enabled = listFocused && (tag == -4 ? n == 1 : n > 0);
            if (enabled)
                connect(item, &QAction::triggered, this, [this, tag] { fileMenuAction(tag); });
            item->setEnabled(enabled);
        }
    }
    if (QAction* quickLook = menuItemWithTag(menu, -6); quickLook && drawer) {
        disconnect(quickLook, &QAction::triggered, nullptr, nullptr);
        const QVSVFoundItemList selected = listView->selectedRows();
        const qsizetype n = qsizetype(selected.size());
        if (QuickLookIsActive()) {
            quickLook->setText(pl::localizedString(kCloseQuickLookKey));
            connect(quickLook, &QAction::triggered, drawer, &QVSVResultDrawer::quickLookAction);
            quickLook->setEnabled(true);
        } else {
            if (n == 1)
                quickLook->setText(FillPlaceholders(pl::localizedString(kQuickLookItemKey), {pl::displayPath(selected.front()->name())}));
            else if (n > 1)
                quickLook->setText(FillPlaceholders(pl::localizedString(kQuickLookItemsKey), {formattedNumber(double(n))}));
            else
                quickLook->setText(pl::localizedString(kQuickLookKey));
            if (n > 0)
                connect(quickLook, &QAction::triggered, drawer, &QVSVResultDrawer::quickLookAction);
            quickLook->setEnabled(n > 0);
        }
    }
    updateSaveResultItem(menu);
}

bool QVSVResultList::canSaveResult() const
{
    return controller->numberOfAllItems() > 0 && jobDidTerminate_.load() && !isGatheringSize()
        && !isASearchForEmptyFoldersAfterTrashed_;
}

void QVSVResultList::updateSaveResultItem(QMenu* menu) const
{
    if (!menu)
        return;
    if (QAction* item = menuItemWithTag(menu, -8))
        item->setEnabled(canSaveResult());
}

void QVSVResultList::updateBasketQuicklyItems(QMenu* menu)
{
    if (!menu)
        return;
    // The focused list is the target: the found list, or the path pane's rows (a folder of the path).
    QWidget* focused = QApplication::focusWidget();
    const bool paneFocused = pathCntrl && focused == pathCntrl->list();
    const bool listFocused = focused == listView;
    const QVSVFoundItemList selected = listView->selectedRows();
    const bool one = selected.size() == 1 && !selected.front()->wasFoundGone();
    for (const int tag : {1, 2, 3, 4, 5, 6}) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            continue;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        bool enabled = one && (listFocused || paneFocused);
        if (enabled && tag <= 3)
            enabled = paneFocused ? pathCntrl->selectedItemIsFolder() : selected.front()->isPlainFolder();
        if (enabled && paneFocused)
            connect(item, &QAction::triggered, pathCntrl, [pane = pathCntrl, tag] { pane->basketQuicklyAction(tag); });
        else if (enabled)
            connect(item, &QAction::triggered, this, [this, tag] { basketQuicklyAction(tag); });
        item->setEnabled(enabled);
    }
}

void QVSVResultList::basketQuicklyAction(int tag)
{
    const int option = tag >= 1 && tag <= 6 ? (tag - 1) % 3 + 1 : 0;
    newLocationBasketWithParent(tag >= 4 && tag <= 6, option);
}

void QVSVResultList::newLocationBasketWithParent(bool parent, int option)
{
    const QVSVFoundItemList selected = listView->selectedRows();
    if (selected.size() != 1 || !panel)
        return;
    QString path = selected.front()->path();
    if (parent && !path.isEmpty())
        path = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
    if (path.isEmpty())
        return;
    pl::NotificationCenter::defaultCenter().post(QVSVBasketCntrl::kCreateBasketWithLocationNotification,
                                                 QVariant::fromValue<qulonglong>(panel->windowId()),
                                                 {{QStringLiteral("path"), path}, {QStringLiteral("option"), option}});
}

// ---- drags ----

bool QVSVResultList::trashDroppedItems(const QMimeData* data)
{
    QList<quint64> ids;
    if (!panel || !QVSVFoundItemsPasteboard::decode(data, panel->windowId(), &ids))
        return false;
    QVSVFoundItemList items;
    for (const quint64 id : ids)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(id)); item && !item->isRemoved())
            items.push_back(item);
    if (items.empty())
        return false;
    return moveActions()->trashDraggedItems(moveItemsFromFoundItems(items));
}

// ---- the toolbar's search field ----

void QVSVResultList::toolBarSearchAction(int tag, const QString& searchString)
{
    QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, QVariant()).toMap();
    QMenu* menu = toolbar_ ? toolbar_->toolbarSearchMenu() : nullptr;
    if (tag == 1 || tag == 2 || tag == 4) {
        option.insert(result_prefs::searchFoundItemsChoice, tag);
        result_prefs::setValue(result_prefs::searchFoundItemsOption, option);
        if (menu)
            for (QAction* item : menu->actions())
                if (!item->isSeparator() && item->property("tag").toInt() < 100)
                    item->setChecked(item->property("tag").toInt() == tag);
        return;
    }
    if (tag == 100 || tag == 101) {
        option.insert(result_prefs::createSearchBasket, tag == 101);
        result_prefs::setValue(result_prefs::searchFoundItemsOption, option);
        if (menu)
            for (QAction* item : menu->actions())
                if (item->property("tag").toInt() >= 100)
                    item->setChecked(item->property("tag").toInt() == tag);
        if (toolbar_)
            toolbar_->setPlaceholderSearchStringWithTag(tag);
        return;
    }
    if (tag != QVSVResultToolbar::kSearchTag || searchString.isEmpty())
        return;
    const int choice = option.value(result_prefs::searchFoundItemsChoice, 1).toInt();
    const QString choiceKey = choice == 2 ? QStringLiteral("Starts With")
                              : choice == 4 ? QStringLiteral("Whole String")
                                            : QStringLiteral("Contains");
    const QString title = QStringLiteral("%1 \"%2\"").arg(pl::localizedString(choiceKey), searchString);
    const int row = controller->searchItemFromSearchFieldWithString(searchString.normalized(QString::NormalizationForm_D), title);
    if (row < 0 || row >= itemsModel->rowCount())
        return;
    const QModelIndex index = itemsModel->index(row, 0);
    listView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listView->scrollTo(index);
    listView->setFocus(Qt::OtherFocusReason);
}

// ---- the empty-folders hand-off ----

void QVSVResultList::setEmptyFoldersHandler(EmptyFoldersHandler handler)
{
    emptyFoldersHandler() = std::move(handler);
}

void QVSVResultList::startFindEmptyFolders(const QVariantMap& userInfo)
{
    if (emptyFoldersHandler())
        emptyFoldersHandler()(listView->window(), userInfo);
}
