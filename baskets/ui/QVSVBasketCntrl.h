#pragma once
#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVSavedBaskets.h"
#include "baskets/QVSVSmartBasketEditor.h"
#include "baskets/ui/QVSVAllItemsBasket.h"
#include "platform/handles.h"
#include "results/QVSVBasketColumn.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

class QAbstractItemView;
class QAction;

class QBoxLayout;
class QListWidget;
class QMenu;
class QToolButton;
class QMimeData;
class QWidget;
class QVSVFoundItemsController;
class QVSVBasketSuperview;

// The basket column of one result window: the all-items basket, one label basket per searched location,
// the smart baskets and the manual baskets. The list of baskets is guarded by the column's own lock,
// which no thread holds while it waits for anything; the filling jobs run on worker threads and hand
// their totals to the rows by queued calls.
class QVSVBasketCntrl : public QObject, public QVSVBasketColumn, public QVSVSmartBasketEditorDelegate {
    Q_OBJECT
public:
    static inline const QString kFoundItemsMimeType = QStringLiteral("application/x-sorvane-found-items");
    static constexpr int kAllItemsBasketId = 1000000;
    // A label basket's id is this plus its label; a manual or search basket's is 1000000 plus its
    // creation number (from 1). Saved smart baskets keep their "Basket id".
    static constexpr int kLabelBasketIdBase = 2000000;
    static constexpr int kManualBasketIdBase = 1000000;
    // The divider's range; the column's own least width is the larger of this and what its buttons need.
    static constexpr int kMinimumColumnWidth = 100;
    static constexpr int kMaximumColumnWidth = 500;
    inline static const QString kAskDeleteBasketPreference = QStringLiteral("Ask Delete Basket");
    // Posted by the result list and the path pane of the window (object: its handle), {"path", "option"}.
    inline static const QString kCreateBasketWithLocationNotification = QStringLiteral("createBasketWithLocation");
    // Posted on the in-process centre when a saved basket got a new name: {"Basket id", "basketName"}.
    inline static const QString kSavedBasketRenamedNotification = QStringLiteral("savedBasketRenamed");

    // The column's rows go into layout inside columnView; windowId is the window's own handle.
    QVSVBasketCntrl(QWidget* columnView, QBoxLayout* layout, pl::HandleId windowId);
    ~QVSVBasketCntrl() override;

    void setFoundItemsController(QVSVFoundItemsController* controller);
    QVSVFoundItemsController* foundItemsController() const { return controller; }
    // The list whose selected found items the remove button and the Delete key act on.
    void setSelectedItemsProvider(std::function<QVSVFoundItemList()> provider);

    QListWidget* basketList() const { return list; }
    std::shared_ptr<QVSVBasketController> basketAtIndex(int index) const;
    std::shared_ptr<QVSVBasketController> basketWithId(int basketId) const;
    int indexOfBasketId(int basketId) const;
    void selectBasketAtIndex(int index);
    // Some filling job still runs.
    bool isWorking() const { return runningJobs.load() > 0; }
    // Stops taking new work and waits for the running jobs (none of them waits for this thread). Answers
    // false when a fill let go at Quit still runs: it is not waited for, and the column, its found items'
    // controller and its widgets must then outlive it (they are kept until the process ends).
    bool windowWillClose();

    // ---- quitting ----
    // Quit and the termination signal: the running fills of every column get a short grace to end; those
    // of a column whose fill is still stuck in the kernel then (a volume that does not answer) are let go.
    static void letGoOfStuckFills();
    // While the application quits, a fill that was let go no longer holds the window open.
    bool fillsHoldTheWindow() const;
    static constexpr int kStuckFillGraceMs = 2000;

    // ---- saved smart baskets and the basket menus ----
    // The "Baskets" preference; while it holds none, this window's own copy of the default baskets.
    QVariantMap savedBaskets() const override;
    void storeSavedBaskets(const QVariantMap& baskets) override;
    // Installs a saved entry at the end of the column; selected (and so computed) with makeIsKey.
    int addSavedSmartBasket(const QVariantMap& entry, bool makeIsKey);
    // Load: installs and selects the saved basket of that id unless the column shows it.
    bool activateBasketWithId(int basketId);
    // Hide: takes the basket out of this window; its entry stays saved.
    bool hideBasketWithId(int basketId);
    // Delete: asks, takes the basket out and removes its entry from the preference.
    bool deleteSavedBasketWithId(int basketId);
    // A smart basket's new name, written to its entry (found by "Basket id") and shown by every window.
    bool renameSmartBasketAtIndex(int index, const QString& title);
    QList<saved_baskets::MenuEntry> menuEntries(saved_baskets::Menu menu) const;
    // Rebuilds one of the four menus from the preference as it is now.
    void setupMenu(QMenu* menu, saved_baskets::Menu which);
    // The column's pull-down: new manual basket, and the Load, Hide, Modify and Delete menus.
    QMenu* basketsMenu() const { return menu_; }
    // Small baskets show their title only ("Basket Size" YES); every basket added later follows.
    void setSmallSize(bool small);
    // The column's size command: "Basket Size" turns over and every result window follows.
    void toggleSizeIconAction();
    // Every basket grows or shrinks to the size "Basket Size" names, animated.
    void changeAllBasketsSize();
    inline static const QString kBasketViewDidChangeNotification = QStringLiteral("basketViewDidChange");
    inline static const QString kSizeScaleDidChangeNotification = QStringLiteral("sizeScaleDidChange");
    static constexpr int kAnimationMs = 250;
    static constexpr int kSlowAnimationMs = 10000;
    // The running size animation, or none.
    QVariantAnimation* runningSizeAnimation() const { return sizeAnimation; }
    bool isSmallSize() const { return smallSize; }
    // The application's basket menu: its Load, Hide, Modify and Delete items (tags 1 to 4) get this
    // window's menus as their submenus.
    void setupBasketMenus(QMenu* basketMenu);
    // The Modify item of a saved basket (its "Basket id"): the editor opens on its entry.
    void modifyAction(int basketId);
    // A smart basket's contextual menu: 1 hide, 2 modify, 3 delete.
    void contextualBasketMenuAction(int index, int tag);
    // The contextual menu of the basket at index (smart baskets: hide, modify, delete; label baskets:
    // show the location); nullptr for the others.
    QMenu* contextualMenuForBasketAtIndex(int index);

    // ---- the smart-basket editor ----
    // Opens the editor (made on first use): an empty entry for a new basket, an entry to modify it.
    // False while no editor is installed.
    bool initializeSmartBasket(const QVariantMap& entry);
    bool canEditSmartBaskets() const { return smart_basket_editor::isInstalled(); }
    QVariantMap editorSettings() const;
    void createSmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList& columns,
                           int basketId) override;
    void modifySmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList& columns,
                           int basketId, bool criteriaIsSame) override;
    QList<QVSVEditorUserBasket> editorUserBaskets() const override;
    QList<QVSVEditorLabelBasket> editorLabelBaskets() const override;
    bool showsBasketWithId(int basketId) const override { return indexOfBasketId(basketId) >= 0; }
    void announceBasketRenamed(int basketId, const QString& name) override;
    void showInfoMessage(const QString& key) override;
    QVSVFoundItemsController* editorFoundItems() const override { return controller; }
    QWidget* editorWindow() const override;

    // A temporary location basket of the folder at "path" (option 1 its items, 2 all but one, 3 one of
    // each duplicate group among them), made by the editor: saved, added, selected, its title open for
    // renaming. Answers its index; -1 when none was made.
    int createBasketWithLocation(const QVariantMap& userInfo);

    // ---- manual baskets ----
    // With an empty title the basket gets the proposed name "New_Manually_Basket".
    int newManualBasket(const QString& title = {});
    // The File menu's basket items and the column's commands by tag: -2 a new smart basket (the editor),
    // -3 a new manual basket, -8 the basket size. While the list is being redisplayed every command but
    // the size is refused (a beep, and the window's message once).
    void basketAction(int tag);
    // The drag payload of found items of the given window (this process only).
    static QMimeData* mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items);
    // Adds the dragged items to the manual basket at index; refused (false) unless the payload comes from
    // this process and this window and names items still in its store.
    bool dropItems(const QMimeData* data, int index);
    // Only a manual basket that is not selected takes drops.
    bool acceptsDropAtIndex(int index) const;
    // The remove button and the Delete key: takes the items out of the selected manual basket.
    int removeItemsFromSelectedBasket(const QVSVFoundItemList& items);
    void renameBasketAtIndex(int index, const QString& title);
    // Takes a smart, manual or search basket out of the column (never while it fills).
    bool deleteBasketAtIndex(int index);
    // The Delete key on a selected manual basket: asks, then deletes it.
    bool deleteManualBasketAtIndex(int index);
    // The remove button: the selected list items leave the selected manual basket.
    int removeSelectedItems();

    // ---- QVSVBasketColumn ----
    int basketsCount() const override;
    int currSelected() const override { return currSelected_.load(); }
    bool isBasketLabelAtIndex(int index) const override;
    bool isBasketManualAtIndex(int index) const override;
    bool isBasketSmartAtIndex(int index) const override;
    bool isUserBasketAtIndex(int index) const override;
    int labelIDAtIndex(int index) const override;
    QVSVFoundItemList manualItemsAtIndex(int index) const override;
    QVSVFoundItemList smartItemsAtIndex(int index) const override;
    void setSmartBasketItems(const QVSVFoundItemList& items, int index) override;
    QString basketTitleAtIndex(int index) const override;
    QIcon basketImageAtIndex(int index) const override;
    QVariantList currentSortDescriptorsAtIndex(int index) const override;
    void setCurrentSortDescriptors(const QVariantList& descriptors, int index) override;
    QVariantList smartBasketColumnsAtIndex(int index) const override;
    void setSmartBasketColumns(const QVariantList& columns, int index) override;
    void changeAllBasketIcon(int itemsCount) override;
    void itemWillRemoveFromAllBasket(QVSVFoundItem& item, bool isTrashed) override;
    void itemWillRemoveFromLabelBasket(QVSVFoundItem& item, int16_t label, bool isTrashed) override;
    void itemsWillRemove(const QVSVFoundItemList& items, bool isTrashed) override;
    void updateAllNeededBaskets() override;
    void newSearchBasketWithDict(const QString& name, const QVSVFoundItemList& items) override;
    bool basketsCurrJobs() const override { return !isWorking(); }
    void jobForDisplayingDidStart() override;
    void jobForDisplayingDidEnd() override;
    bool jobDidTerminate() const override { return displayJobs.load() == 0; }
    void evaluateSmartBasketsAgain() override;
    void fillSmartBasketsAgainLater() override;
    // Sets a basket's totals to those of items, walking nothing: packages not measured yet are measured
    // by the list's job, and the totals are counted again when it answers. Any thread.
    void countBasket(QVSVBasketController& basket, const QVSVFoundItemList& items);
    void packageSizesKnown() override;
    void setItemsCheckedCount(int32_t count) override;
    int32_t itemsCheckedCount() const { return itemsCheckedCount_.load(); }
    // The search's criteria as the all-items basket shows them (index 0; a smart basket's description
    // otherwise).
    void setCriteriaDescription(const QString& text, int index) override;
    QString criteriaDescriptionOfMainBasket() const;
    void setCriteriaDescriptionInfos(const QVariant& infos) override;
    QVariant criteriaDescriptionInfosOfMainBasket() const { return criteriaInfos; }
    QVSVAllItemsBasket* allItemsBasketView() const { return allItemsInfo; }

    // The text a row shows under its title.
    static QString countsText(const QVSVBasketTotals::Values& values);

signals:
    // A basket's totals or content changed; on the main thread.
    void basketDidUpdate(int basketId);
    // A command was refused while the list is being rebuilt: the window tells why, once per job.
    void userInfoMessage();
    // The window's info line shows the text of that strings-table key.
    void infoMessage(const QString& key);
    // The window's info line shows that text.
    void infoText(const QString& text);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The column's keys: Up and Down (and the list's other moves) choose, Space and Return choose the basket
    // under the focus, Right and Left open and close its box. Answers whether the key was taken.
    bool basketListKey(int key, Qt::KeyboardModifiers modifiers);
    // The column is never narrower than its buttons under the list need, in its font, nor than 100.
    void fitColumnToItsButtons();
    void listCreated();
    // The basket of the strategy the search came from: saved as a temporary basket of this run and
    // added without being selected. Answers its index, -1 when none was made.
    int createStrategyBasket(const QVariantMap& criteria);
    // The window's smart-basket editor, made on first use; nullptr while none is installed.
    QVSVSmartBasketEditor* smartEditor();
    int appendBasket(std::shared_ptr<QVSVBasketController> basket);
    void addRow(const QVSVBasketController& basket);
    void refreshBasket(int basketId);
    void sizeScaleIsChanged();
    void appendManualBasketsToDeleteMenu(QMenu* menu);
    void changeBasketIcon(const QVSVBasketController& basket, QWidget* row);
    // The totals (and a smart basket's description) in the basket's box.
    void showTotalsInBox(const QVSVBasketController& basket, QWidget& row);
    void startFill(const std::shared_ptr<QVSVBasketController>& basket);
    void startUpFillEnded(int basketId);
    void startUpBasketsFilled();
    // The basket's view becomes key and the list shows it (a smart basket is computed then).
    void makeKeyAndShow(int index);
    void startJob(std::function<void()> work);
    // The columns of the open result windows (main thread).
    static std::vector<QVSVBasketCntrl*>& liveColumns();
    std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const;
    void selectionChanged(int row);
    // Every selection the column makes goes here: while the list is being rebuilt it waits for the end
    // of that job, so that the list only ever shows the basket that is selected.
    void selectBasket(int index);
    // The list shows the selected basket again; after the running display job when one runs.
    void showSelectedBasket();
    void displayJobsEnded();
    bool fillAgainIfDropped(int basketId);
    // A user's selection while the list is being rebuilt: refused with a beep.
    bool refusedSelection(int row);
    QVSVBasketSuperview* viewAt(int index) const;
    // The first row from row on, by step, that a key may select; -1 when there is none.
    int selectableRowFrom(int row, int step) const;
    // A row a key moved to that may not be selected: the list goes on to one that may, or back.
    bool passedOverByKeys(int row, int step);
    // Exactly the view at row is key.
    void showKeyView(int row);
    void setViewsDisplaying(bool working);
    // A basket's view was clicked (Alt held: a smart basket is emptied and evaluated again).
    void basketViewClicked(int basketId, bool optionHeld);
    void emptySmartBasket(QVSVBasketController& basket);
    // The smart basket's items by its criteria over the window's items, on the calling worker thread.
    // A saved basket's library "is in" lists rebuilt by the editor against this window's libraries (its
    // criteria as they are when nothing needs rebuilding); on a basket-filling thread, which waits.
    QVariantMap criteriaWithLibrariesOfThisWindow(const QVSVBasketController& basket, QVSVFoundItemsController& foundItems);
    QVSVFoundItemList evaluateSmartBasket(const std::shared_ptr<QVSVBasketController>& basket,
                                          QVSVFoundItemsController& foundItems);
    // How label numbers read in this window: the titles of its label baskets, and the label images.
    saved_baskets::LabelNames labelNames() const;
    std::shared_ptr<QVSVBasketController> makeSmartBasket(const QVariantMap& entry) const;
    void savedBasketRenamed(int basketId, const QString& title);
    // The row's title opens for renaming; committed (or dropped) when editing ends.
    void openFieldName(int index);
    void titleAction(int basketId);
    void updateButtons();
    // While the list is being rebuilt, commands that change the column are refused with a beep.
    bool refusedWhileDisplaying();
    QStringList allManualBasketsName() const;

    QPointer<QWidget> view;
    QListWidget* list = nullptr;
    pl::HandleId windowId_ = pl::kNoHandle;
    QVSVFoundItemsController* controller = nullptr;
    QVariantMap localBaskets;  // the saved baskets while the preference holds none (no preferences object)
    std::function<QVSVFoundItemList()> selectedItems;
    std::unique_ptr<QVSVSmartBasketEditor> smartWindowCntrl;
    QPointer<QVSVAllItemsBasket> allItemsInfo;
    bool allItemsWasEmpty = false;
    QVariant criteriaInfos;  // the paragraph information of the criteria text, kept for saved results
    std::atomic<int32_t> itemsCheckedCount_{0};
    bool isStrategy = false;
    QMenu* menu_ = nullptr;
    QToolButton* menuBtn = nullptr;
    QToolButton* removeBtn = nullptr;
    QPointer<QAbstractItemView> foundList;  // the window's list, whose selected rows the remove button takes
    int manualCreatedCount = 0;
    bool smallSize = false;
    QAction* smallSizeItem = nullptr;
    QPointer<QVariantAnimation> sizeAnimation;
    int rowHeightForSize(int index, bool small) const;

    mutable std::mutex columnLock;  // guards baskets
    std::vector<std::shared_ptr<QVSVBasketController>> baskets;
    std::atomic<int> currSelected_{0};
    std::atomic<int> runningJobs{0};
    std::atomic<bool> closing{false};
    std::atomic<int> packageAnswers{0};  // answers of the list's package-size job so far
    // One library refresh at a time: the editor holds one set of lists. Held while the libraries are
    // read again (their files may sit on a volume that stops answering): the next refresh waits for it
    // only until the window closes.
    std::timed_mutex appSuppRefreshLock;
    std::atomic<bool> listMade{false};
    // The baskets filled when the list was made; once the last has its items, the result's own
    // follow-ups (dead records, a playlist) come.
    std::set<int> startUpFills;
    bool startUpEndPending = false;
    std::atomic<int> displayJobs{0};        // display jobs of the list that run now
    std::atomic<bool> alreadyHappened{false};  // the refusal was told during the running job
    int keyMoveStep = 0;                    // the way of the list's move by a key, while it is made
    int pendingSelectionId = 0;             // a basket to select when the display job ends (main thread)
    bool pendingShow = false;               // the selected basket to show again then
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Job> jobs;  // started and joined on the main thread
    std::atomic<bool> fillsLetGo{false};  // the running fills were let go at the last Quit
};
