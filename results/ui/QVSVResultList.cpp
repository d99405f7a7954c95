/*
 * Fills a result window's list, sorts it, keeps its selection and writes the information line
 * under it. A finished search enters through listWithResult; the controller makes the list and its
 * listCreated signal leads to loadFoundItemsDidTerminate, which sets the columns, sorts, fits
 * widths and only then marks the job as ended. jobDidTerminate_ is the gate between jobs: while it
 * is false, a header click is put aside and a column fit is postponed. Sorting by the user runs on
 * sortThread and returns to the main thread through a queued call, while isSort_ keeps the drawer
 * from reacting to the selection being cleared and restored. Every selection change passes through
 * performChangeSelectionWork, which updates the group, the line and the drawer in that order.
 */
#include "results/ui/QVSVResultList.h"

#include <QResizeEvent>

#include "actions/QVSVMoveToTrash.h"
#include "actions/ui/QVColorLabelPanel.h"
#include "actions/ui/QVSVExportHtml.h"
#include "actions/ui/QVSVResultListActions.h"
#include "actions/ui/QVSVShareSpaceAction.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui_text/FillPlaceholders.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultListBurn.h"
#include "results/ui/QVSVResultListInternal.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/QVSVSearchRoad.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

inline const QString kItemsInListKey = QStringLiteral("Items_in_list");
inline const QString kFoldersLeftOutKey = QStringLiteral("Folders_Left_Out");
inline const QString kSelectedItemsInfoKey = QStringLiteral("Selected_Items_Info");
inline const QString kGroupInfoKey = QStringLiteral("Group_Info");
inline const QString kGroupInfoInBasketKey = QStringLiteral("Group_Info_In_Basket");
inline const QString kColumnsMenuItemChosenNote = QStringLiteral("columnsMenuItemChosen");
inline const QString kSizeScaleDidChangeNote = QStringLiteral("sizeScaleDidChange");
// Content values come in batches: the columns are fitted to them once the batches of a moment are in.
constexpr int kContentFitDelayMs = 100;

// Without an application object there is no main thread to compare with, so any thread counts as
// the main one and callers go on directly instead of queueing a call.
bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString formattedSize(quint64 bytes)
{
    return result_prefs::formattedSize(bytes);
}

}  // namespace

using result_list_internal::kCalculateFoldersSizeNote;
using result_list_internal::formattedNumber;

QVSVResultList::QVSVResultList(QVSVResultPanel* resultPanel, QVSVFoundListView* list, QLabel* infoField,
                               QVSVBasketColumn* basketColumn, QObject* parent)
    : QObject(parent), panel(resultPanel), listView(list), itemsInfoFld(infoField)
{
    // The order of these three steps matters: the model is built on the controller, and the view
    // is given the finished model before its header and selection signals are connected below.
    controller = std::make_unique<QVSVFoundItemsController>(this, basketColumn);
    itemsModel = std::make_unique<QVSVFoundItemsModel>(controller.get());
    listView->setFoundItemsModel(itemsModel.get());
    // Queued, so the slot runs later from this object's event loop and not inside the controller's
    // emit, whichever thread that emit comes from.
    connect(controller.get(), &QVSVFoundItemsController::listCreated, this,
            &QVSVResultList::loadFoundItemsDidTerminate, Qt::QueuedConnection);
    connect(listView->header(), &QHeaderView::sectionClicked, this, &QVSVResultList::headerClicked);
    connect(listView, &QVSVFoundListView::spaceBarPressed, this, &QVSVResultList::markAsFlagged);
    // The selection has to be noted before the reset, because by the time modelReset arrives it is
    // already gone and can't be asked for.
    connect(itemsModel.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        selectedBeforeReset_ = listView->selectionModel() && listView->selectionModel()->hasSelection();
    });
    connect(itemsModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        // Connected after a reset, when the view has a selection model. The unique connection
        // keeps repeated resets from adding a second one, which would run the selection work twice
        // for each change.
        if (listView->selectionModel())
            connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &QVSVResultList::performChangeSelectionWork, Qt::UniqueConnection);
        // A reset empties the selection without saying so (another basket, new columns): the drawer
        // and the line must not go on describing the item that was selected.
        if (std::exchange(selectedBeforeReset_, false))
            performChangeSelectionWork();
        else
            groupInfoForGroupId();
    });
    // What another window's job takes and moves leaves this one quietly. A window without its result
    // yet has nothing to let go (and its actions are made once the result tells what it searched).
    pl::NotificationCenter::defaultCenter().addObserver(this, kFoundItemsTakenByJobNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification& note) {
                                                            if (actions_ || controller->numberOfItems() > 0)
                                                                moveActions()->otherWindowTakes(note);
                                                        });
    pl::NotificationCenter::defaultCenter().addObserver(this, kFoundItemsMovedByJobNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification& note) {
                                                            if (actions_)
                                                                actions_->otherWindowMoved(note);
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
    connect(&itemsModel->kindReader(), &QVSVContentReader::valuesRead, this, [this] {
        // Only the first batch starts the timer; those that come while it is pending return here.
        // Batches at 0, 30 and 80 ms thus lead to one fit at about 100 ms, and a batch at 120 ms
        // starts a new wait.
        if (std::exchange(contentFitPending_, true))
            return;
        QTimer::singleShot(kContentFitDelayMs, this, [this] {
            // Cleared before the fit, so that values read from now on can ask for another one.
            contentFitPending_ = false;
            fitColumnsToReadContent();
        });
    });
    itemsModel->setPackageSizeWanted([this](QVSVFoundItemId id) { packageSizeWanted(id); });
    controller->setPackageSizeWanted([this](QVSVFoundItemId id) { packageSizeWanted(id); });
    connect(itemsModel.get(), &QVSVFoundItemsModel::userFlagChanged, this, [this] {
        // Only the leading sort key counts. When the rows are ordered by Flag or Check, a changed
        // mark can move its row, so the same descriptors are applied again; under another order
        // the row stays where it is.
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
    // The columns share the list's width again whenever the window is resized.
    listView->viewport()->installEventFilter(this);
    // Mouse events of a header reach its viewport, so the filter sits there to learn when the
    // button goes down and comes up around a column drag.
    header->viewport()->installEventFilter(this);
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
    controller->joinDisplayJob();
    actions_.reset();
    share_.reset();
    exportHtml_.reset();
    if (labelJob_) {
        // Its worker ends after its item, or is let go when it waits on a volume that does not answer.
        controller->abortJob();
        labelJob_.reset();
    }
    folderSizes_.reset();
    packageSizes_.reset();
    // Destroying a std::thread that is still joinable ends the program, and the sort uses this
    // object and its controller, so it must finish here. The closing step it queued for the main
    // thread is dropped together with this object.
    if (sortThread.joinable())
        sortThread.join();
    if (removeThread.joinable())
        removeThread.join();
    // The model goes before the view stops showing it.
    listView->setModel(nullptr);
}

void QVSVResultList::listWithResult(const QVariantMap& info, std::shared_ptr<QVSVSearchController> engine)
{
    // Stays false until loadFoundItemsDidTerminate has shown the list; until then startToSort
    // refuses to start a sort.
    jobDidTerminate_ = false;
    isASearchForEmptyFoldersAfterTrashed_ = info.value(search_result_keys::isASearchForEmptyFoldersAfterTrashed).toBool();
    uint64_t leftOut = 0;
    const QVariantMap folderCopies = info.value(search_result_keys::folderCopies).toMap();
    // The values are counts and are added up over the entries: counts of 2 and 3 give a note for
    // 5. A sum of 0 empties the note, so that one from an earlier result does not stay in the
    // line.
    for (auto it = folderCopies.cbegin(); it != folderCopies.cend(); ++it)
        leftOut += it.value().toULongLong();
    foldersLeftOutNote_ = leftOut == 0 ? QString()
                                       : FillPlaceholders(pl::localizedString(kFoldersLeftOutKey),
                                                          {formattedNumber(double(leftOut))});
    // The controller takes over the engine here, and the list is reported back through
    // listCreated, so nothing about the new items may be read right after this call.
    controller->createListWithResult(info, std::move(engine));
}

void QVSVResultList::loadFoundItemsDidTerminate()
{
    // The call was queued and can arrive after the window began to close; nothing may be displayed
    // or started then.
    if (windowWillClose_)
        return;
    // The columns must be in place before updateList, which sorts, reloads the model and puts the
    // sort arrow on one of them. The widths come last because they are fitted to the rows then
    // present.
    startToDisplayData();
    updateList();
    fitSizeColumnToItsTexts();
    itemsShown_ = true;
    fitColumnsInView(true);
    if (panel) {
        const QVariant windowObject = QVariant::fromValue<qulonglong>(panel->windowId());
        pl::NotificationCenter::defaultCenter().post(
            QStringLiteral("loadFoundItemsDidTerminate"), QString::number(panel->windowId()),
            {{result_window_keys::object, QVariant::fromValue<qulonglong>(controller->handle())},
             {result_window_keys::wObject, windowObject}});
    }
    // Set after the observers were told, so a sort that one of them asks for during the
    // notification is still put aside.
    jobDidTerminate_ = true;
    if (QVSVFoundItemServices::current().calculateFolderSize())
        calculateFoldersSize();
}

void QVSVResultList::windowWillClose()
{
    // Set first: a queued loadFoundItemsDidTerminate that runs after this returns without touching
    // the list.
    windowWillClose_ = true;
    // The folder job ends after the folder it is on; the list waits for it when it goes.
    if (folderSizes_)
        folderSizes_->stop();
    if (packageSizes_)
        packageSizes_->stop();
    controller->windowWillClose();
}

// ---- display cycle ----

void QVSVResultList::setCanSelect(bool canSelect)
{
    canSelect_ = canSelect;
    // Greyed while a basket's list is made on the worker: its rows are not the basket's yet. The focus
    // comes back to it after (the menus aim at the focused pane).
    controller->runOnMainAndWait([this, canSelect] {
        // Read before the list is disabled, since a disabled widget loses the focus. The isEnabled
        // test keeps a second greying call from overwriting the remembered focus with false.
        if (!canSelect && listView->isEnabled())
            focusBeforeGreyed_ = listView->hasFocus();
        listView->setEnabled(canSelect);
        // The exchange uses the remembered focus up, so enabling the list again later does not
        // pull the focus away from where the user has moved it.
        if (canSelect && std::exchange(focusBeforeGreyed_, false))
            listView->setFocus(Qt::OtherFocusReason);
    });
}

void QVSVResultList::startToDisplayData()
{
    // The work touches widgets, so it goes to the main thread and the caller waits: the steps that
    // follow can count on the cleared selection and the new columns.
    controller->runOnMainAndWait([this] {
        canSelect_ = true;
        listView->clearSelection();
        currGroupInfo.clear();
        // Both group numbers become 0, so groupInfoForGroupId sees no change of group and leaves
        // the emptied text alone until an item is selected.
        currSelectedGroup_ = 0;
        oldCurrSelectedGroup = 0;
        setListColumnsWithArray(controller->currentColumns());
    });
}

void QVSVResultList::updateList()
{
    // The line counts the model's rows, and sortData is what reloads the model, so the line has to
    // come second.
    sortData();
    groupInfoForGroupId();
}

void QVSVResultList::keptCopiesChanged()
{
    listView->viewport()->update();
}

void QVSVResultList::sortData()
{
    // Sorts on the calling thread, unlike startToSort. With no items the descriptors stay as they
    // are, possibly empty, and installHeader then leaves the header alone; the model is reloaded
    // in either case.
    if (controller->numberOfItems() > 0) {
        if (descriptors.empty()) {
            // First order of a list that has none yet: by group for a search of same items, else
            // by name, each in its column's own direction. Both keys must exist in
            // QVSVListColumns, since the result is used directly. Descriptors already chosen are
            // kept for later lists.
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
        // oldSortDescriptors is filled when startToSort turns a request down. It is used up here,
        // so one refused click is settled once and doesn't affect the next job.
        if (oldSortDescriptors) {
            descriptors = *oldSortDescriptors;
            oldSortDescriptors.reset();
        }
        installHeader();
    });
}

void QVSVResultList::endToDisplayData()
{
    controller->runOnMainAndWait([this] {
        // fitAfterDisplay_ is set by eventFilter when the width changes during a job. The fit is
        // queued so that it runs after the current display step has returned.
        listView->scrollToTop();
        // The list changed its width while it was being refilled: its columns share the new width now.
        if (std::exchange(fitAfterDisplay_, false))
            QMetaObject::invokeMethod(this, [this] { fitColumnsInView(); }, Qt::QueuedConnection);
    });
}

void QVSVResultList::deselectAll()
{
    controller->runOnMainAndWait([this] { listView->clearSelection(); });
}

void QVSVResultList::installInfoTimer(const QString& messageKey)
{
    // The wait on the main thread lets a worker call this, and the message is installed by the
    // time it returns. Without a panel there is nowhere to show it.
    if (panel)
        controller->runOnMainAndWait([this, messageKey] { panel->installInfoTimer(messageKey); });
}

void QVSVResultList::withdrawInfoMessage(const QString& messageKey)
{
    if (panel)
        controller->runOnMainAndWait([this, messageKey] { panel->withdrawInfoMessage(messageKey); });
}

// ---- sorting ----

QVSVSortDescriptors QVSVResultList::descriptorsForHeaderClick(const QString& identifier) const
{
    // A column the list doesn't know leaves the present order unchanged.
    const auto column = QVSVListColumns::column(identifier);
    if (!column)
        return descriptors;
    // A click on the leading column turns its direction round, and a click on another one starts
    // with that column's default. With Name ascending, clicking Name gives Name descending. The
    // answer holds a single key, so further keys of the old order are dropped.
    if (!descriptors.empty() && descriptors.front().key == identifier)
        return {{identifier, !descriptors.front().ascending}};
    return {{identifier, column->ascending}};
}

void QVSVResultList::headerClicked(int section)
{
    // A section outside the columns gives an empty identifier, and the click is ignored.
    const QString identifier = itemsModel->columnIdentifiers().value(section);
    if (identifier.isEmpty())
        return;
    startToSort(descriptorsForHeaderClick(identifier));
}

void QVSVResultList::startToSort(const QVSVSortDescriptors& newDescriptors)
{
    if (columnsChanging || !controller)
        return;
    // This flag goes false when a sort or a new result starts and true again in the last step on
    // the main thread, so two sorts can't overlap.
    if (!jobDidTerminate_.load()) {
        // A job runs: the header goes back to the order the rows really have when it ends.
        if (!oldSortDescriptors)
            oldSortDescriptors = descriptors;
        // Qt's header moves its arrow by itself on a click; this sets it back to the descriptors
        // in force.
        installHeader();
        return;
    }
    // The previous sort has ended by now, but its thread object stays joinable until joined, and
    // assigning a new thread to a joinable one ends the program.
    if (sortThread.joinable())
        sortThread.join();
    // Kept as items and not as row numbers, because the sort gives the rows new places.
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
    // Must follow isSort_: clearing the selection triggers performChangeSelectionWork, which would
    // otherwise tell the drawer that nothing is selected.
    listView->clearSelection();
    const QVSVSortDescriptors sortBy = descriptors;
    // The thread works on its own copies of the order and the selection, so the members can change
    // on the main thread without disturbing it.
    sortThread = std::thread([this, sortBy, selected] {
        controller->sortDataUsingDescriptors(sortBy);
        controller->setCurrentSortDescriptors(sortBy);
        QMetaObject::invokeMethod(this, [this, selected] {
            // The selection can be restored only after the reload, when the items have their new
            // rows. isSort_ is cleared after that, so selecting the same single item again doesn't
            // make the drawer load it anew.
            itemsModel->reload();
            restoreHeaderListIfNeeded();
            const QModelIndex first = selectItemsAgain(selected);
            if (first.isValid())
                listView->scrollTo(first);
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

QModelIndex QVSVResultList::selectItemsAgain(const QVSVFoundItemList& items)
{
    QItemSelection selection;
    for (const int row : itemsModel->rowsOfItems(items)) {
        // A negative row stands for an item the model no longer shows; it is left out and the
        // others are still selected.
        if (row >= 0)
            selection.select(itemsModel->index(row, 0), itemsModel->index(row, itemsModel->columnCount() - 1));
    }
    if (selection.isEmpty())
        return {};
    // All ranges go in with one call, so the selection work runs once instead of once for each
    // item. The rows are added to what is selected, which is why startToSort clears the selection
    // beforehand.
    listView->selectionModel()->select(selection, QItemSelectionModel::Select);
    return selection.indexes().first();
}

void QVSVResultList::installHeader()
{
    if (descriptors.empty())
        return;
    // Only the leading key is shown in the header. When its column is not among those displayed,
    // section -1 takes the arrow off, while the rows keep their order.
    const int section = itemsModel->columnOf(descriptors.front().key);
    QHeaderView* header = listView->header();
    if (section < 0) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(section, descriptors.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---- selection and the information line ----

void QVSVResultList::performChangeSelectionWork()
{
    const QVSVFoundItemList selected = listView->selectedRows();
    // With several items selected the group stays that of the last single one, so going back to
    // that item finds its text still valid. Only an empty selection resets it to 0.
    if (selected.size() == 1 && !selected.front()->storedPath().isEmpty())
        currSelectedGroup_ = selected.front()->groupCount();
    else if (selected.empty())
        currSelectedGroup_ = 0;
    if (auto* delegate = qobject_cast<QVSVFoundListDelegate*>(listView->itemDelegate())) {
        delegate->setSelectedGroup(currSelectedGroup_);
        listView->viewport()->update();
    }
    groupInfoForGroupId();
    // Updated after the line is written: groupInfoForGroupId compares the two numbers to decide
    // whether the group text must be made again.
    oldCurrSelectedGroup = currSelectedGroup_;
    if (drawer) {
        // While a sort runs, the single and the empty case are held back, but a multiple selection
        // is passed on. A single item with an empty stored path fails both size tests and is shown
        // as an empty selection.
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
    // Makes the two numbers equal again, so the next selection change within the same group keeps
    // the text just written.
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
    // The line reads the view and writes a label, so a call from a worker is sent to the main
    // thread and returns before the line has changed.
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, [this] { groupInfoForGroupId(); }, Qt::QueuedConnection);
        return;
    }
    const int count = itemsModel->rowCount();
    const QVSVFoundItemList selected = listView->selectedRows();
    // The group text is made only when the group has changed, because it takes a pass over the
    // rows and perhaps over all items. Otherwise the stored text is used again.
    if (controller->isSameSearch() && currSelectedGroup_ != oldCurrSelectedGroup) {
        currGroupInfo.clear();
        if (selected.size() == 1 && currSelectedGroup_ > 0) {
            int shownMembers = 0;
            quint64 size = 0;
            for (int row = 0; row < count; ++row) {
                const QVSVFoundItemPtr item = itemsModel->itemAtRow(row);
                if (item && item->groupCount() == currSelectedGroup_) {
                    ++shownMembers;
                    size += shownNoFolderSize(*item);
                }
            }
            // The group is told by all its members, also those the basket shown does not hold.
            int members = shownMembers;
            // Fewer rows than items means a basket is shown, so the group is counted afresh over
            // all items. For a group of 5 with 2 in the basket, shownMembers is 2 and members
            // becomes 5; the text then gives 5, the size of all 5, and 2.
            if (count < controller->numberOfAllItems()) {
                members = 0;
                size = 0;
                for (const QVSVFoundItemPtr& item : *controller->sharedAllItems()) {
                    if (item->groupCount() == currSelectedGroup_) {
                        ++members;
                        size += shownNoFolderSize(*item);
                    }
                }
            }
            if (shownMembers < members)
                currGroupInfo = FillPlaceholders(pl::localizedString(kGroupInfoInBasketKey),
                                                 {formattedNumber(members), formattedSize(size), formattedNumber(shownMembers)});
            else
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
    // The group part appears only beside a single selection, though its text may be kept while
    // several are selected. The full order is group, list, folders left out, joined by " - ".
    QString line = !currGroupInfo.isEmpty() && selected.size() == 1
                       ? QStringLiteral("%1 - %2").arg(currGroupInfo, listText)
                       : listText;
    if (!foldersLeftOutNote_.isEmpty())
        line = QStringLiteral("%1 - %2").arg(line, foldersLeftOutNote_);
    if (itemsInfoFld)
        itemsInfoFld->setText(line);
}

bool QVSVResultList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listView->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A change of height alone leaves the columns as they are. The fit is queued so that it
        // runs after the view has dealt with the resize; during a job the rows are still changing,
        // so it waits for endToDisplayData.
        if (resize->oldSize().width() != resize->size().width()) {
            if (jobDidTerminate_.load())
                QMetaObject::invokeMethod(this, [this] { fitColumnsInView(); }, Qt::QueuedConnection);
            else
                fitAfterDisplay_ = true;
        }
    }
    if (watched == listView->header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            headerPressed_ = true;
        else if (event->type() == QEvent::MouseButtonRelease) {
            headerPressed_ = false;
            // A fit that was put off while the button was down on the header is done once after
            // the release, queued so that the header finishes its own drag first.
            if (std::exchange(fitAfterColumnDrag_, false))
                QMetaObject::invokeMethod(this, [this] { fitColumnsInView(); }, Qt::QueuedConnection);
        }
    }
    // The filter only watches: the events go on to the view and the header, which need them for
    // their own layout and dragging.
    return QObject::eventFilter(watched, event);
}
