#pragma once
#include "actions/QVSVLabelJob.h"
#include "actions/QVSVMoveItem.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFolderSizeJob.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVOpenWithMenu.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QLabel;
class QMenu;
class QMimeData;
class QVSVColumnsPanel;
class QVSVPathList;
class QVSVResultDrawer;
class QVSVResultToolbar;
class QTimer;
class QVSVFoundListView;
class QVSVResultListActions;
class QVSVShareSpaceAction;
class QVSVResultListBurn;
class QVSVResultPanel;

// The found list of one result window: makes and owns the window's model, receives the result, runs
// the display cycle, sorts on a worker thread (header clicks during a job are put back afterwards),
// follows the selection and writes the information line under the list.
class QVSVExportHtml;
class QVColorLabelPanel;
class QVSVLabelJob;

class QVSVResultList : public QObject, public QVSVFoundItemsDelegate, public QVSVOpenWithOwner {
    Q_OBJECT
public:
    QVSVResultList(QVSVResultPanel* panel, QVSVFoundListView* list, QLabel* itemsInfoFld,
                   QVSVBasketColumn* basketColumn, QObject* parent = nullptr);
    ~QVSVResultList() override;

    QVSVFoundItemsController* foundItemsCntrl() const { return controller.get(); }
    QVSVFoundItemsModel* model() const { return itemsModel.get(); }
    QVSVFoundListView* list() const { return listView; }

    void listWithResult(const QVariantMap& searchResultInfo, std::shared_ptr<QVSVSearchController> engine);
    void loadFoundItemsDidTerminate();
    void windowWillClose();

    // ---- the job followed by the window's status line ----
    bool jobDidTerminate() const { return jobDidTerminate_.load(); }
    double startTime() const { return startTime_.load(); }

    // ---- QVSVFoundItemsDelegate ----
    void setCanSelect(bool canSelect) override;
    void setJobDidTerminated(bool terminated) override { jobDidTerminate_ = terminated; }
    void startToDisplayData() override;
    void updateList() override;
    void keptCopiesChanged() override;
    void restoreHeaderListIfNeeded() override;
    void endToDisplayData() override;
    void deselectAll() override;
    void installInfoTimer(const QString& messageKey) override;
    void withdrawInfoMessage(const QString& messageKey) override;

    // ---- sorting ----
    QVSVSortDescriptors sortDescriptors() const { return descriptors; }
    // Sorts now, on the calling thread (the display cycle).
    void sortData();
    // A sort asked by the header: runs on a worker thread unless a job runs (then it is put back).
    void startToSort(const QVSVSortDescriptors& newDescriptors);
    // The sort a click on a column's header asks for.
    QVSVSortDescriptors descriptorsForHeaderClick(const QString& identifier) const;

    // ---- columns and the information line ----
    void setListColumnsWithArray(const QVariantList& columns);
    // Shares the list's width among its columns by what they hold, every column in sight where it can be: the
    // widths the user set are kept and the names and paths take the room left. With measure, what the columns
    // hold is measured again from the rows shown (the list first shown, a column added); otherwise the window's
    // last measure holds, so that every basket shows the same widths.
    void fitColumnsInView(bool measure = false);
    // What the list lacks now for the columns its last fit laid out (negative: what it can spare): with the
    // names and paths at their least, and with them whole. False before the list showed its items.
    bool roomLacked(int* lacking, int* lackingForWholeNames) const;
    // The width a column's shown cells and its title ask for, whole.
    int roomColumnAsksFor(int section) const;
    int titleRoomOf(int section) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The Size column as wide as the largest size written in the chosen unit.
    void fitSizeColumnToItsTexts();
    int shortDateWidth() const;  // the room of a date cell's shortest form
    void performChangeSelectionWork();
    // "sizeScaleDidChange": the rows, the information line and the drawer show sizes in the new unit.
    void sizeScaleIsChanged();
    // The group options changed (in any window): shading and bullets are drawn again.
    void optionListGroupViewChanged();
    void groupInfoForGroupId();
    QString itemsInfoText() const;
    int currSelectedGroup() const { return currSelectedGroup_; }
    bool showBullet() const;

    // ---- actions on found items ----
    // The Trash and move road of this list, made on first use.
    QVSVResultListActions* moveActions();
    bool trashSelection();  // the selected rows
    bool trashAction();     // the list the window shows
    bool moveSelection();   // the selected rows, to a folder the user chooses
    bool moveAction();      // the list the window shows, to a folder the user chooses
    bool removeFromList();  // the selected rows leave the list; the files stay
    void trashSelectionCommand() { trashSelection(); }
    void trashActionCommand() { trashAction(); }
    void moveSelectionCommand() { moveSelection(); }
    void moveActionCommand() { moveAction(); }
    void removeFromListCommand() { removeFromList(); }
    // Sharing the space of copies with their groups' kept copies: the selected rows, or the shown list.
    static constexpr int kShareSelectionTag = 10;
    QVSVShareSpaceAction* shareSpace();
    bool shareSelection();
    bool shareAction();
    void shareActionCommand() { shareAction(); }
    // The report of the shown list (Result menu, toolbar Export); false (a beep) when the gate refuses.
    bool exportAction();
    QVSVExportHtml* exportHtml() const { return exportHtml_.get(); }
    // The burn sheet for the shown list (Result menu, toolbar Burn); false (a beep) when the gate refuses.
    bool burnAction();
    QVSVResultListBurn* burnRoad() const { return burn_.get(); }
    // The Label menu: tag 1 the selected items, other tags the shown list; false (a beep) when refused.
    bool systemLabelAction(int tag);
    void setupLabelMenu(QMenu* menu);
    QVColorLabelPanel* systemLabelPanelCntrl() const { return labelPanel_.get(); }
    QVSVLabelJob* labelJob() const { return labelJob_.get(); }
    bool isLabelling() const { return labelJob_ && labelJob_->isRunning(); }
    // No list job runs and no folder sizes are measured: the gate of every action.
    bool listIsFree() const;

    // ---- application menus, aimed at this list while its window is key ----
    void setupResultMenu(QMenu* menu);
    void setupEditMenu(QMenu* menu);

    // ---- folder sizes ----
    bool isGatheringSize() const;
    // Starts measuring the shown list's folders when "Calculate Folder Size" is on and folders were searched.
    void calculateFoldersSize();
    // The preference changed (in any window): start, or stop a running job.
    void calculateFoldersSizeSwitch();
    // The stop button while sizes are measured: the preference goes off in every window.
    void abortJobAction();
    QVSVFolderSizeJob* folderSizeJob() const { return folderSizes_.get(); }
    // Packages whose size a cell asked for are measured by a worker, never while painting.
    QVSVFolderSizeJob* packageSizeJob() const { return packageSizes_.get(); }
    // A job of the move engine runs, or gone items wait to be dropped.
    bool actionsAreBusy() const;
    // Drops the gone items from the list, groups and baskets on a worker thread; false (nothing done)
    // while another job of the list runs.
    bool removeGoneItems(const QList<quint64>& ids, bool isTrashed, bool notShowStop = false);

    // ---- column sizes, order and the column chooser ----
    // The user resized or moved a column: the width or order goes back where the list's column set lives.
    void outlineViewColumnDidResize(int section, int newSize);
    void outlineViewColumnDidMove();
    void prepareToShowColumnsPanel(bool show);
    void changeChosenColumns(const QVariantList& columns);
    // Selects the rows of the items again after the list was laid out anew; answers the first one's index.
    QModelIndex selectItemsAgain(const QVSVFoundItemList& items);
    QVSVColumnsPanel* columnsPanel() const { return columnsPanel_.get(); }
    bool flagColumnIsInstalled() const;
    void continueToAssigLabel(const QVariantMap& answer);
    void labellingDidEnd(const QVSVLabelJob::Result& result);

    // ---- the window's other parts ----
    void setPathCntrl(QVSVPathList* pathList) { pathCntrl = pathList; }
    // The window's drawer, told of every selection change.
    void setDrawer(QVSVResultDrawer* resultDrawer) { drawer = resultDrawer; }
    void setToolbar(QVSVResultToolbar* toolbar) { toolbar_ = toolbar; }

    // ---- commands on the selection ----
    // The stored path of the one selected item; empty unless exactly one row with a path is selected.
    QString path() const;
    void revealInFinder();
    void launchWithFinder();
    void markAsFlagged();
    void contextualMenuAction(int tag);
    void fileMenuAction(int tag);
    // The found list's contextual menu (tags 1 to 9) and its Open With submenu.
    QMenu* cMenu() const { return cMenu_; }
    QMenu* openWithMenu() const { return openWMenu; }
    // Enables and shows the contextual menu's items for the selection and the columns now.
    void menuNeedsUpdate();
    // The toolbar's Move and Trash menus: 6 and 7 need a selection, 1 a list that is not empty.
    bool validateToolbarMenuItem(int tag) const;
    // The File menu (reveal -4, open -5, Quick Look -6, save -8) and the two basket-from-item menus.
    void updateFileMenuItems(QMenu* menu);
    // File ▸ Save Result…: every found item, no job of the list, no folder sizes being measured, and not
    // the window of the folders a removal left empty.
    bool canSaveResult() const;
    void updateSaveResultItem(QMenu* menu) const;
    void updateBasketQuicklyItems(QMenu* menu);
    // The basket-with-folder (tags 1 to 3) and basket-with-parent (4 to 6) items: a location basket of
    // the selected item's folder or its parent, with option 1, 2 or 3.
    void basketQuicklyAction(int tag);
    // With exactly one selected item that has a path: the basket column makes a location basket of it
    // (or of its parent folder).
    void newLocationBasketWithParent(bool parent, int option);

    // ---- drags ----
    // Found items of this window dropped on the Trash; false when the data is not ours.
    bool trashDroppedItems(const QMimeData* data);

    // ---- the toolbar's search field ----
    void toolBarSearchAction(int tag, const QString& searchString);
    // The folders a move or Trash left empty go to the search window that made this window's result.
    void startFindEmptyFolders(const QVariantMap& userInfo);
    // Where the empty-folders report is handed on; the application installs it (a test its own).
    using EmptyFoldersHandler = std::function<void(QWidget* resultWindow, const QVariantMap& userInfo)>;
    static void setEmptyFoldersHandler(EmptyFoldersHandler handler);

    // ---- the status line ----
    bool isRemoving() const { return isRemoving_.load(); }
    bool notShowStop() const { return notShowStop_; }

    // ---- QVSVOpenWithOwner ----
    QString openWithPath() const override;
    bool openWithItemIsPackage() const override;
    QWidget* openWithWindow() const override;

signals:
    void sortDidEnd();
    void removalDidEnd();
    void folderSizesDidEnd();

private:
    void installHeader();
    void headerClicked(int section);
    void installContextualMenu();
    void addShareItem();  // the contextual menu's item for the selection
    QVSVFoundItemPtr singleSelectedItem() const;
    bool moveToChosenFolder(const QVSVFoundItemList& items, const QString& infoKey);
    void moveOnceListIsFree(const QVSVMoveItems& items, const QString& infoKey, const QString& folder);
    void updateFolderSizeProgress();
    void folderSizesEnded(bool stopped);
    void packageSizeWanted(QVSVFoundItemId id);
    quint64 shownNoFolderSize(QVSVFoundItem& item);
    void startPackageSizes();

    QPointer<QVSVResultPanel> panel;
    QVSVFoundListView* listView;
    QVSVResultDrawer* drawer = nullptr;
    QLabel* itemsInfoFld;
    std::unique_ptr<QVSVFoundItemsController> controller;
    std::unique_ptr<QVSVFoundItemsModel> itemsModel;
    QVSVSortDescriptors descriptors;
    std::optional<QVSVSortDescriptors> oldSortDescriptors;
    std::atomic<bool> jobDidTerminate_{false};
    std::atomic<bool> canSelect_{true};
    bool focusBeforeGreyed_ = false;  // main thread
    bool selectedBeforeReset_ = false;  // main thread: rows were selected when the model began to reset
    std::atomic<double> startTime_{0};
    std::thread sortThread;
    std::thread removeThread;
    std::unique_ptr<QVSVResultListActions> actions_;
    std::unique_ptr<QVSVShareSpaceAction> share_;
    std::unique_ptr<QVSVFolderSizeJob> folderSizes_;
    QTimer* folderSizeTimer_ = nullptr;
    std::unique_ptr<QVSVFolderSizeJob> packageSizes_;
    QSet<QVSVFoundItemId> packageSizesAsked_;
    QList<QVSVFolderSizeJob::Entry> packageSizesWaiting_;
    bool sizeHasActivated_ = false;
    bool columnsChanging = false;
    // The widths the window last showed of each column set (by session key), with the stored width each came
    // from: a basket shown again finds its columns as they were.
    struct ShownWidth {
        int stored = 0;
        int shown = 0;
    };
    QHash<QString, QHash<QString, ShownWidth>> shownWidths_;
    bool installingColumns_ = false;
    bool fitAfterDisplay_ = false;  // main thread
    bool itemsShown_ = false;       // the list showed the search's items once (main thread)
    // The room the last fit's columns need: with the names and paths at their least, and whole; 0 before.
    qint64 namesAtTheirLeast_ = 0;
    qint64 namesWhole_ = 0;
    void rememberShownWidth(const QString& identifier, int shown, std::optional<int> stored = std::nullopt);
    // The columns whose edge the user dragged, by session key: no later fit gives them another width.
    QHash<QString, QSet<QString>> userSizedColumns_;
    bool isSizedByUser(const QString& identifier, const QHash<QString, int>& stored) const;
    // While a button is held on the header (a column's edge dragged), the fit waits for its release, so
    // that the edge stays under the pointer meanwhile.
    bool headerPressed_ = false;       // main thread
    bool fitAfterColumnDrag_ = false;  // main thread
    // What each column of the window holds, as last measured (identifier -> width).
    QHash<QString, int> columnsHold_;
    int measuredRoomOf(int section, const QString& identifier) const;
    // Content values (kinds, tags, pixel sizes) are read after the list shows: their columns ask again for
    // what they now hold, never less than before, so that the columns do not move back and forth.
    void fitColumnsToReadContent();
    bool contentFitPending_ = false;  // main thread
    // The width the Size column needs for the largest size written in the chosen unit.
    int sizeColumnNeeds() const;
    std::atomic<bool> windowWillClose_{false};
    int currSelectedGroup_ = 0;
    bool isSort_ = false;  // the rows are being laid out anew (a sort, new columns): the drawer keeps what it shows
    bool isASearchForEmptyFoldersAfterTrashed_ = false;
    // A search for folders that are copies: how many folders it could not compare whole, said beside the
    // count of items; empty otherwise.
    QString foldersLeftOutNote_;
    int oldCurrSelectedGroup = 0;
    QString currGroupInfo;
    std::unique_ptr<QVSVColumnsPanel> columnsPanel_;
    std::unique_ptr<QVSVColumnsPanel> exportColumnsPanel_;
    std::unique_ptr<QVSVExportHtml> exportHtml_;
    std::unique_ptr<QVColorLabelPanel> labelPanel_;
    std::unique_ptr<QVSVLabelJob> labelJob_;
    QVSVFoundItemList itemsToLabel_;  // parked while the label sheet is open
    QVSVPathList* pathCntrl = nullptr;
    QVSVResultToolbar* toolbar_ = nullptr;
    std::unique_ptr<QVSVResultListBurn> burn_;  // last: its preparation reads the model
    QMenu* cMenu_ = nullptr;
    QMenu* openWMenu = nullptr;
    std::atomic<bool> isRemoving_{false};
    bool notShowStop_ = false;
};
