/*
 * Builds the basket column's widgets and keeps its baskets, answering questions about them by row
 * index. The baskets vector and the list's rows run in parallel, with the all-items basket at
 * index 0. columnLock is held just for reading or changing that vector, and widgets are touched on
 * the column's own thread. Removals therefore change a basket's totals at once and leave the row
 * to a queued refreshBasket. The constructor enters the column in liveColumns as its last step,
 * and windowWillClose settles the filling threads before the column can go.
 */
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "baskets/QVSVBasketJobs.h"
#include "smart_baskets/SmartBasketKeepOrder.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QToolButton>

// The basket column: its set-up, the list of baskets and what the result list asks of it.

using namespace basket_cntrl;

namespace {
// These are keys into the strings table. The submenu keys and the small-baskets key also serve as
// object names, which do not change with the language.
const QString kAllItemsBasketKey = QStringLiteral("All Items");
const QString kNewManualBasketMenuKey = QStringLiteral("New_Manual_Basket_Item");
const QString kRemoveFromBasketKey = QStringLiteral("Remove_From_Basket");
const QString kBasketsMenuKey = QStringLiteral("Baskets_Menu");
const QString kLoadMenuKey = QStringLiteral("Load_Basket_Menu");
const QString kHideMenuKey = QStringLiteral("Hide_Basket_Menu");
const QString kModifyMenuKey = QStringLiteral("Modify_Basket_Menu");
const QString kDeleteMenuKey = QStringLiteral("Delete_Basket_Menu");
const QString kSmallBasketsKey = QStringLiteral("Small_Baskets_Item");

// Places the basket rows. A list view in list mode makes a row as wide as its contents, and it brings
// the contents' width down to a narrower viewport (a scroll bar appearing, the column narrowing) only
// after it has placed the rows, which then keep the old, wider width and cut their right-aligned totals.
// A row here always spans the list's visible width, neither more nor less.
class BasketRowDelegate : public QStyledItemDelegate {
public:
    explicit BasketRowDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void updateEditorGeometry(QWidget* row, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The row keeps the x the view gave it and takes what is left of the viewport: with x at 2
        // and a viewport 200 wide it becomes 198 wide. A viewport narrower than x gives 0, not a
        // negative width.
        QRect place = option.rect;
        place.setWidth(std::max(0, list_->viewport()->width() - place.x()));
        row->setGeometry(place);
    }

private:
    QListWidget* list_;
};

}  // namespace

// Either pointer may be null: the steps that need the column view or the layout are then skipped.
// The order matters towards the end, where the first basket is added before the selection signals
// are connected.
QVSVBasketCntrl::QVSVBasketCntrl(QWidget* columnView, QBoxLayout* layout, pl::HandleId windowId)
    : view(columnView), windowId_(windowId)
{
    // The column's divider stays between 100 (or what the buttons need) and 500 points from the window's edge.
    if (columnView)
        columnView->setMaximumWidth(kMaximumColumnWidth);
    list = new QListWidget(columnView);
    list->setObjectName(QStringLiteral("basketList"));
    list->setAccessibleName(pl::accessibleText(QStringLiteral("basket_list")));
    list->setAccessibleDescription(pl::accessibleText(QStringLiteral("basket_list_description")));
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate is a child of the list, which deletes it; the view itself does not take
    // ownership of a delegate.
    list->setItemDelegate(new BasketRowDelegate(list));
    // The basket views draw their highlight; the list keeps its selection (assistive technology and the
    // keyboard select through it) without painting one of its own.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
        list->setPalette(palette);
    }
    // Qt delivers mouse and drag events to the viewport but key events to the list, so the filter
    // sits on both.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
    if (layout)
        layout->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* newBtn = new QToolButton(columnView);
    newBtn->setObjectName(QStringLiteral("newManualBasketBtn"));
    newBtn->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    newBtn->setText(QStringLiteral("+"));
    newBtn->setToolTip(pl::localizedString(kNewManualBasketMenuKey));
    connect(newBtn, &QToolButton::clicked, this, [this] {
        if (!refusedWhileDisplaying())
            newManualBasket();
    });
    removeBtn = new QToolButton(columnView);
    removeBtn->setObjectName(QStringLiteral("removeBtn"));
    removeBtn->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    removeBtn->setText(QStringLiteral("-"));
    removeBtn->setToolTip(pl::localizedString(kRemoveFromBasketKey));
    connect(removeBtn, &QToolButton::clicked, this, [this] { removeSelectedItems(); });
    menu_ = new QMenu(columnView);
    menu_->addAction(pl::localizedString(kNewManualBasketMenuKey), this, [this] {
        if (!refusedWhileDisplaying())
            newManualBasket();
    });
    smallSizeItem = menu_->addAction(pl::localizedString(kSmallBasketsKey));
    smallSizeItem->setObjectName(kSmallBasketsKey);
    smallSizeItem->setCheckable(true);
    // The stored size is read before the first basket is added below, so that smallSize is settled
    // by then. The action reports through triggered, which setChecked does not emit, so setting
    // the check mark here does not count as a command.
    smallSize = result_prefs::boolValue(kBasketSizePreference, false);
    smallSizeItem->setChecked(smallSize);
    // The size is a command even while the list is being rebuilt.
    connect(smallSizeItem, &QAction::triggered, this, [this] { toggleSizeIconAction(); });
    pl::NotificationCenter::defaultCenter().addObserver(this, kBasketViewDidChangeNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { changeAllBasketsSize(); });
    // A new size unit or precision: every basket shows its totals again.
    pl::NotificationCenter::defaultCenter().addObserver(this, kSizeScaleDidChangeNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { sizeScaleIsChanged(); });
    // Another copy of each group is to stay: the smart baskets are filled again.
    pl::NotificationCenter::defaultCenter().addObserver(this, keep_order::kKeepOrderDidChange, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { fillSmartBasketsAgainLater(); });
    menu_->addSeparator();
    const std::pair<QString, saved_baskets::Menu> submenus[] = {{kLoadMenuKey, saved_baskets::Menu::Load},
                                                                {kHideMenuKey, saved_baskets::Menu::Hide},
                                                                {kModifyMenuKey, saved_baskets::Menu::Modify},
                                                                {kDeleteMenuKey, saved_baskets::Menu::Delete}};
    // Each submenu is filled once now and again whenever it is about to open, so that it reflects
    // the baskets saved at that moment.
    for (const auto& [key, which] : submenus) {
        QMenu* sub = menu_->addMenu(pl::localizedString(key));
        sub->setObjectName(key);
        connect(sub, &QMenu::aboutToShow, this, [this, sub, which = which] { setupMenu(sub, which); });
        setupMenu(sub, which);
    }
    menuBtn = new QToolButton(columnView);
    menuBtn->setObjectName(QStringLiteral("basketsMenuBtn"));
    menuBtn->setText(pl::localizedString(kBasketsMenuKey));
    menuBtn->setPopupMode(QToolButton::InstantPopup);
    menuBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuBtn->setMenu(menu_);
    QVInterfaceUtilities::leaveRoomForMenuArrow(menuBtn);
    buttons->addWidget(newBtn);
    buttons->addWidget(removeBtn);
    buttons->addStretch(1);
    buttons->addWidget(menuBtn);
    if (layout)
        layout->addLayout(buttons);
    if (columnView) {
        // The column's least width comes from its buttons, so this has to wait until they have
        // their texts and are in place.
        fitColumnToItsButtons();
        columnView->installEventFilter(this);
    }

    // Until the preference holds its own value, the default baskets of the bundle.
    {
        // Each record is filed under the name inside its criteria map. Of two records with the
        // same name the later one replaces the earlier.
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            localBaskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                                record);
    }
    // The window's handle is the notification's object, which ties the request to this one window;
    // a poster has to give the same handle.
    pl::NotificationCenter::defaultCenter().addObserver(
        this, kCreateBasketWithLocationNotification, QVariant::fromValue<qulonglong>(windowId_),
        [this](const pl::Notification& note) { createBasketWithLocation(note.userInfo); });
    // No object is named here, unlike above, because a saved basket's new name concerns every
    // window that shows it.
    pl::NotificationCenter::defaultCenter().addObserver(
        this, kSavedBasketRenamedNotification, {}, [this](const pl::Notification& note) {
            savedBasketRenamed(note.userInfo.value(kSavedBasketIdKey).toInt(),
                               note.userInfo.value(kSavedBasketNameKey).toString());
        });

    // This basket has to be the first one added: itemWillRemoveFromAllBasket, itemsWillRemove and
    // criteriaDescriptionOfMainBasket find it by index 0.
    auto all = std::make_shared<QVSVAllItemsBasketController>(pl::localizedString(kAllItemsBasketKey));
    appendBasket(all);
    // The row becomes current before currentRowChanged is connected, so selectionChanged does not
    // run for it. currSelected_ already starts at 0 and agrees.
    list->setCurrentRow(0);
    connect(list, &QListWidget::currentRowChanged, this, &QVSVBasketCntrl::selectionChanged);
    // A row selected without moving the current one (assistive technology selects through the
    // selection model) becomes the current row, so that it is shown like a clicked one.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // setCurrentRow changes the selection and so can bring us back here; comparing with the
        // current row ends that after one round. An empty selection is ignored and leaves the
        // current row as it is.
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        if (rows.size() == 1 && rows.first().row() != list->currentRow())
            list->setCurrentRow(rows.first().row());
    });
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click below the last row hits no item and gives index -1.
        const int index = list->row(list->itemAt(at));
        if (QMenu* menu = contextualMenuForBasketAtIndex(index)) {
            // popup() returns while the menu is still open, so the menu cannot be deleted here;
            // the attribute has Qt delete it once it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list->viewport()->mapToGlobal(at));
        }
    });
    updateButtons();
    // Entered last, so that code walking the open columns finds this one fully built.
    liveColumns().push_back(this);
}

QVSVBasketCntrl::~QVSVBasketCntrl()
{
    std::erase(liveColumns(), this);
    // After a false answer jobs still holds unjoined threads. Destroying a joinable std::thread
    // ends the process, so they are joined first, however long that takes.
    if (!windowWillClose()) {
        // Nothing destroys a column whose fill was let go (its window keeps it): this one waits.
        for (Job& job : jobs)
            job.thread.join();
    }
}

std::vector<QVSVBasketCntrl*>& QVSVBasketCntrl::liveColumns()
{
    // The vector is made on first use and deliberately not destroyed, so a column that goes away
    // late, while the process is ending, can still take itself out of it.
    static std::vector<QVSVBasketCntrl*>& columns = *new std::vector<QVSVBasketCntrl*>;
    return columns;
}

bool QVSVBasketCntrl::windowWillClose()
{
    // Raised before any joining, so that running work can see it while this thread waits.
    closing = true;
    std::erase(liveColumns(), this);
    // Both conditions count: a column whose fills were let go but have all ended takes the
    // ordinary path below.
    if (fillsLetGo.load() && isWorking()) {
        // A let-go fill may never come back: its thread is left to the end of the process.
        std::erase_if(jobs, [](Job& job) {
            // Jobs that report their end are joined and dropped, the others stay. With three jobs
            // of which two have ended, one remains and the answer is false.
            if (!job.ended->load())
                return false;
            job.thread.join();
            return true;
        });
        // The last fill may end between the isWorking test and the sweep above; jobs is then empty
        // and the close counts as complete.
        if (!jobs.empty())
            return false;
    }
    for (Job& job : jobs) {
        // Joining a thread that is not joinable throws, hence the test.
        if (job.thread.joinable())
            job.thread.join();
    }
    jobs.clear();
    return true;
}

void QVSVBasketCntrl::setFoundItemsController(QVSVFoundItemsController* foundItems)
{
    controller = foundItems;
    // Queued, so listCreated runs from the column's event loop even when the controller emits from
    // a worker thread or in the middle of its own work. A null controller is stored without a
    // connection.
    if (controller)
        connect(controller, &QVSVFoundItemsController::listReadyForBaskets, this, &QVSVBasketCntrl::listCreated,
                Qt::QueuedConnection);
}

void QVSVBasketCntrl::setSelectedItemsProvider(std::function<QVSVFoundItemList()> provider)
{
    selectedItems = std::move(provider);
    // The remove button follows the rows selected in the window's list.
    if (view && !foundList) {
        // The lookup goes through the whole window by object name; the column's own list is called
        // "basketList" and so does not match. Once the list is found, later calls replace the
        // provider without connecting a second time. If it is not there yet, the next call looks
        // again.
        foundList = view->window()->findChild<QAbstractItemView*>(QStringLiteral("list"));
        // The list needs its model by now, because its selection model is looked up just this
        // once.
        if (foundList && foundList->selectionModel())
            connect(foundList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &QVSVBasketCntrl::updateButtons);
    }
    updateButtons();
}

// Adds the basket at the end of the vector and its row at the end of the list, which keeps both
// indexes equal; basketImageAtIndex relies on that. The lock is released before addRow because
// std::mutex is not recursive: a basket lookup made under it on the same thread would hang.
int QVSVBasketCntrl::appendBasket(std::shared_ptr<QVSVBasketController> basket)
{
    int index = 0;
    {
        std::lock_guard guard(columnLock);
        baskets.push_back(basket);
        index = int(baskets.size()) - 1;
    }
    addRow(*basket);
    return index;
}

// The caller gets its own shared pointer, so the basket stays alive after the lock is released,
// even if it leaves the column meanwhile. An index out of range gives an empty pointer, which
// callers have to test.
std::shared_ptr<QVSVBasketController> QVSVBasketCntrl::basketAtIndex(int index) const
{
    std::lock_guard guard(columnLock);
    if (index < 0 || index >= int(baskets.size()))
        return {};
    return baskets[size_t(index)];
}

std::shared_ptr<QVSVBasketController> QVSVBasketCntrl::basketWithId(int basketId) const
{
    // An unknown id becomes index -1, which basketAtIndex answers with an empty pointer. Each of
    // the two calls takes the lock for itself, so neither may be made with it held.
    return basketAtIndex(indexOfBasketId(basketId));
}

int QVSVBasketCntrl::indexOfBasketId(int basketId) const
{
    std::lock_guard guard(columnLock);
    for (size_t i = 0; i < baskets.size(); ++i) {
        if (baskets[i]->basketId() == basketId)
            return int(i);
    }
    return -1;
}

// The pointers do not own their baskets: they hold good only while the baskets stay in the column
// or someone else keeps them.
std::vector<QVSVItemBasket*> QVSVBasketCntrl::allNotEmptyUsersBaskets() const
{
    std::vector<QVSVItemBasket*> result;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets) {
        if (basket->holdsOwnItems() && !basket->holdsNoItem())
            result.push_back(basket.get());
    }
    return result;
}

QStringList QVSVBasketCntrl::allManualBasketsName() const
{
    QStringList names;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets) {
        // Search baskets count as manual ones here, as they do in isBasketManualAtIndex.
        if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
            names.append(basket->title());
    }
    return names;
}

int QVSVBasketCntrl::basketsCount() const
{
    std::lock_guard guard(columnLock);
    return int(baskets.size());
}

bool QVSVBasketCntrl::isBasketLabelAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Label;
}

bool QVSVBasketCntrl::isBasketManualAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search);
}

bool QVSVBasketCntrl::isBasketSmartAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart;
}

bool QVSVBasketCntrl::isUserBasketAtIndex(int index) const
{
    // A saved smart basket other than the two defaults (ids 1 and 2) that has a column set of its own;
    // the others show the window's columns.
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart && basket->basketId() >= saved_baskets::kFirstUserBasketId
        && !basket->columns().isEmpty();
}

QVariantList QVSVBasketCntrl::currentSortDescriptorsAtIndex(int index) const
{
    // An index without a basket gives an empty list, the same answer as a basket without a sort
    // order.
    auto basket = basketAtIndex(index);
    return basket ? basket->currentSortDescriptors() : QVariantList();
}

void QVSVBasketCntrl::setCurrentSortDescriptors(const QVariantList& descriptors, int index)
{
    if (auto basket = basketAtIndex(index))
        basket->setCurrSortDescriptors(descriptors);
}

QVariantList QVSVBasketCntrl::smartBasketColumnsAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart ? basket->columns() : QVariantList();
}

void QVSVBasketCntrl::setSmartBasketColumns(const QVariantList& columns, int index)
{
    if (auto basket = basketAtIndex(index); basket && basket->kind() == QVSVBasketKind::Smart)
        basket->setColumns(columns);
}

// The answer is -1 both for an index out of range and for a basket of another kind.
int QVSVBasketCntrl::labelIDAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Label ? basket->theSorvaneLabel() : -1;
}

QVSVFoundItemList QVSVBasketCntrl::manualItemsAtIndex(int index) const
{
    return isBasketManualAtIndex(index) ? basketAtIndex(index)->items() : QVSVFoundItemList{};
}

// An empty list can mean that the basket holds nothing or that it has not been computed yet; a
// caller that must tell them apart has to ask the basket's isComputed.
QVSVFoundItemList QVSVBasketCntrl::smartItemsAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart && basket->isComputed() ? basket->items()
                                                                                       : QVSVFoundItemList{};
}

void QVSVBasketCntrl::setSmartBasketItems(const QVSVFoundItemList& items, int index)
{
    if (auto basket = basketAtIndex(index); basket && basket->kind() == QVSVBasketKind::Smart) {
        // The items go in first and the totals are then set from the same list, so the two agree.
        // Baskets of other kinds are left alone.
        basket->setItems(items);
        countBasket(*basket, items);
    }
}

QString QVSVBasketCntrl::basketTitleAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket ? basket->title() : QString();
}

QIcon QVSVBasketCntrl::basketImageAtIndex(int index) const
{
    // The bounds are those of the list widget, not of the vector, as the picture is taken from the
    // row's label. That makes this a call for the main thread. A row without a widget, label or
    // pixmap gives a null icon.
    if (index < 0 || index >= list->count())
        return {};
    const QWidget* row = list->itemWidget(list->item(index));
    const auto* image = row ? row->findChild<QLabel*>(kImageLabel) : nullptr;
    const QPixmap shown = image ? image->pixmap() : QPixmap();
    return shown.isNull() ? QIcon() : QIcon(shown);
}

// The totals change before this returns, while the row follows from the event loop, so a caller
// need not be on the main thread for the row's sake. A queued call is discarded if the column is
// destroyed first.
void QVSVBasketCntrl::itemWillRemoveFromAllBasket(QVSVFoundItem& item, bool isTrashed)
{
    if (auto all = basketAtIndex(0))
        all->removeFoundItem(item, isTrashed);
    QMetaObject::invokeMethod(this, [this] { refreshBasket(kAllItemsBasketId); }, Qt::QueuedConnection);
}

void QVSVBasketCntrl::itemWillRemoveFromLabelBasket(QVSVFoundItem& item, int16_t label, bool isTrashed)
{
    std::shared_ptr<QVSVBasketController> target;
    {
        // The lock covers just the search; target then keeps the basket alive for the update.
        // Without a basket for the label nothing happens.
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets) {
            if (basket->kind() == QVSVBasketKind::Label && basket->theSorvaneLabel() == label) {
                target = basket;
                break;
            }
        }
    }
    if (!target)
        return;
    target->removeFoundItem(item, isTrashed);
    const int basketId = target->basketId();
    QMetaObject::invokeMethod(this, [this, basketId] { refreshBasket(basketId); }, Qt::QueuedConnection);
}

// Does for many items what the two methods above do for one, with a single pass over the column
// and one refresh per basket. For 500 items spread over two labels that is 1000 removals from
// baskets but three refreshed rows.
void QVSVBasketCntrl::itemsWillRemove(const QVSVFoundItemList& items, bool isTrashed)
{
    std::shared_ptr<QVSVBasketController> all = basketAtIndex(0);
    std::unordered_map<int16_t, std::shared_ptr<QVSVBasketController>> labelBaskets;
    {
        std::lock_guard guard(columnLock);
        // emplace keeps the first basket of a label, the same one that
        // itemWillRemoveFromLabelBasket would pick.
        for (const auto& basket : baskets)
            if (basket->kind() == QVSVBasketKind::Label)
                labelBaskets.emplace(basket->theSorvaneLabel(), basket);
    }
    std::set<int> touched;
    for (const QVSVFoundItemPtr& item : items) {
        if (all) {
            all->removeFoundItem(*item, isTrashed);
            touched.insert(all->basketId());
        }
        // An item whose label has no basket here is still taken from the all-items basket above.
        if (const auto found = labelBaskets.find(item->sorvaneLabel()); found != labelBaskets.end()) {
            found->second->removeFoundItem(*item, isTrashed);
            touched.insert(found->second->basketId());
        }
    }
    // The set of ids is copied into the call, because touched is gone by the time it runs. Ids are
    // passed rather than indexes, which shift when a basket is removed.
    QMetaObject::invokeMethod(this, [this, touched] {
        for (const int basketId : touched)
            refreshBasket(basketId);
    }, Qt::QueuedConnection);
}

void QVSVBasketCntrl::updateAllNeededBaskets()
{
    std::vector<std::shared_ptr<QVSVBasketController>> all;
    {
        std::lock_guard guard(columnLock);
        // The copy lets the rows be refreshed without the lock and keeps every basket alive
        // meanwhile. The refresh is direct, not queued, so this belongs on the main thread.
        all = baskets;
    }
    for (const auto& basket : all)
        refreshBasket(basket->basketId());
}

void QVSVBasketCntrl::setItemsCheckedCount(int32_t count)
{
    // The atomic is set before the refresh is queued, so the refresh finds this count or a newer
    // one.
    itemsCheckedCount_ = count;
    QMetaObject::invokeMethod(this, [this] { refreshBasket(kAllItemsBasketId); }, Qt::QueuedConnection);
}

void QVSVBasketCntrl::setCriteriaDescription(const QString& text, int index)
{
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index)) {
        // The basket has the text at once, the box only when the queued call runs. The lambda
        // holds the shared pointer, so the basket outlives its removal from the column until then.
        basket->setDescription(text);
        QMetaObject::invokeMethod(
            this,
            [this, basket, text] {
                // The box is chosen by the basket's kind and may not exist yet or any more;
                // refreshBasket runs in either case.
                if (basket->kind() == QVSVBasketKind::All && allItemsInfo)
                    allItemsInfo->setCriteriaText(text);
                refreshBasket(basket->basketId());
            },
            Qt::QueuedConnection);
    }
}

void QVSVBasketCntrl::setCriteriaDescriptionInfos(const QVariant& infos)
{
    // The variant is kept as it came; the box gets it as a list, which is empty if the variant
    // holds none. Queued calls from one thread run in their order, so infos set after
    // setCriteriaDescription reach the box after the text.
    criteriaInfos = infos;
    QMetaObject::invokeMethod(
        this,
        [this, infos] {
            if (allItemsInfo)
                allItemsInfo->setCriteriaInfos(infos.toList());
        },
        Qt::QueuedConnection);
}

QString QVSVBasketCntrl::criteriaDescriptionOfMainBasket() const
{
    // Asked of the basket, not the box, so a text just set is returned even before the box shows
    // it.
    std::shared_ptr<QVSVBasketController> all = basketAtIndex(0);
    return all ? all->description() : QString();
}
