#include "baskets/ui/QVSVBasketCntrl.h"

#include "baskets/QVSVBasketJobs.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

const QString kAllItemsBasketKey = QStringLiteral("All Items");
const QString kBasketCountsKey = QStringLiteral("Basket_items_size");
const QString kTitleLabel = QStringLiteral("title");
const QString kCountsLabel = QStringLiteral("counts");
const QString kSpinner = QStringLiteral("spinner");
const char* const kBasketIdProperty = "basketId";

QColor labelColor(int label)
{
    static const QColor colors[8] = {QColor(0xE0, 0x4B, 0x4B), QColor(0xF0, 0x9A, 0x38), QColor(0xE8, 0xD2, 0x3C),
                                     QColor(0x5C, 0xB8, 0x5C), QColor(0x4A, 0x90, 0xD9), QColor(0x9B, 0x59, 0xB6),
                                     QColor(0x95, 0x95, 0x95), QColor(0x3C, 0xB5, 0xB0)};
    return colors[label];
}

}  // namespace

QVSVBasketCntrl::QVSVBasketCntrl(QWidget* columnView, QBoxLayout* layout, pl::HandleId windowId)
    : view(columnView), windowId_(windowId)
{
    list = new QListWidget(columnView);
    list->setObjectName(QStringLiteral("basketList"));
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->viewport()->installEventFilter(this);
    if (layout)
        layout->addWidget(list, 1);
    auto all = std::make_shared<QVSVBasketController>(QVSVBasketKind::All, kAllItemsBasketId,
                                                      pl::localizedString(kAllItemsBasketKey));
    appendBasket(all);
    list->setCurrentRow(0);
    connect(list, &QListWidget::currentRowChanged, this, &QVSVBasketCntrl::selectionChanged);
}

QVSVBasketCntrl::~QVSVBasketCntrl()
{
    windowWillClose();
}

void QVSVBasketCntrl::windowWillClose()
{
    closing = true;
    for (std::thread& job : jobs) {
        if (job.joinable())
            job.join();
    }
    jobs.clear();
}

void QVSVBasketCntrl::setFoundItemsController(QVSVFoundItemsController* foundItems)
{
    controller = foundItems;
    if (controller)
        connect(controller, &QVSVFoundItemsController::listCreated, this, &QVSVBasketCntrl::listCreated,
                Qt::QueuedConnection);
}

void QVSVBasketCntrl::setSmartBasketRecords(const QVariantList& records)
{
    smartRecords = records;
    smartRecordsSet = true;
}

// ---- the baskets ----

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

void QVSVBasketCntrl::addRow(const QVSVBasketController& basket)
{
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 2, 4, 2);
    auto* image = new QLabel(row);
    image->setObjectName(QStringLiteral("image"));
    image->setFixedSize(12, 12);
    if (basket.kind() == QVSVBasketKind::Label && QVSVBasketController::labelHasImage(basket.theSorvaneLabel()))
        image->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;")
                                 .arg(labelColor(basket.theSorvaneLabel()).name()));
    rowLayout->addWidget(image);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(basket.title(), row);
    title->setObjectName(kTitleLabel);
    auto* counts = new QLabel(row);
    counts->setObjectName(kCountsLabel);
    QFont small = counts->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    counts->setFont(small);
    texts->addWidget(title);
    texts->addWidget(counts);
    rowLayout->addLayout(texts, 1);
    auto* spinner = new QProgressBar(row);
    spinner->setObjectName(kSpinner);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(24, 8);
    spinner->setVisible(false);
    rowLayout->addWidget(spinner);
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, basket.basketId());
    item->setToolTip(basket.toolTip());
    row->setProperty(kBasketIdProperty, basket.basketId());
    list->addItem(item);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

void QVSVBasketCntrl::refreshBasket(int basketId)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || index >= list->count())
        return;
    QWidget* row = list->itemWidget(list->item(index));
    if (!row)
        return;
    row->findChild<QLabel*>(kTitleLabel)->setText(basket->title());
    const bool filling = basket->isFilling();
    row->findChild<QProgressBar*>(kSpinner)->setVisible(filling);
    row->findChild<QLabel*>(kCountsLabel)->setText(filling ? QString() : countsText(basket->totals().values()));
    emit basketDidUpdate(basketId);
}

QString QVSVBasketCntrl::countsText(const QVSVBasketTotals::Values& values)
{
    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    return FillPlaceholders(pl::localizedString(kBasketCountsKey),
                            {numbers.numberToFormatString(double(values.count)),
                             numbers.sizeToFormatString(values.size, 0, false)});
}

std::shared_ptr<QVSVBasketController> QVSVBasketCntrl::basketAtIndex(int index) const
{
    std::lock_guard guard(columnLock);
    if (index < 0 || index >= int(baskets.size()))
        return {};
    return baskets[size_t(index)];
}

std::shared_ptr<QVSVBasketController> QVSVBasketCntrl::basketWithId(int basketId) const
{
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

void QVSVBasketCntrl::selectBasketAtIndex(int index)
{
    if (index >= 0 && index < list->count())
        list->setCurrentRow(index);
}

void QVSVBasketCntrl::selectionChanged(int row)
{
    if (row < 0)
        return;
    currSelected_ = row;
    if (controller)
        controller->basketDidChange();
}

// ---- filling ----

void QVSVBasketCntrl::listCreated()
{
    if (!controller || closing.load())
        return;
    const QVariantList locations = controller->searchedLocations();
    if (locations.size() > 1) {
        for (int label = 0; label < locations.size(); ++label) {
            auto basket = std::make_shared<QVSVBasketController>(
                QVSVBasketKind::Label, nextOwnId++, locations[label].toMap().value(location_keys::name).toString());
            basket->setSorvaneLabel(int16_t(label));
            appendBasket(basket);
        }
    }
    const QVariantList records = smartRecordsSet ? smartRecords : basket_jobs::defaultBasketRecords();
    for (const QVariant& value : records) {
        const QVariantMap record = value.toMap();
        const QVariantMap criteria = record.value(basket_keys::criteria).toMap();
        if (!record.contains(basket_keys::basketId))
            continue;
        if (!controller->isSameSearch() && !criteria.value(basket_keys::loadAlways).toBool())
            continue;
        auto basket = std::make_shared<QVSVBasketController>(QVSVBasketKind::Smart,
                                                             record.value(basket_keys::basketId).toInt(),
                                                             criteria.value(basket_keys::basketName).toString());
        basket->setCriteria(criteria);
        basket->setToolTip(record.value(basket_keys::toolTip).toString());
        if (indexOfBasketId(basket->basketId()) >= 0)
            continue;  // one entry per id
        appendBasket(basket);
    }
    std::vector<std::shared_ptr<QVSVBasketController>> toFill;
    {
        std::lock_guard guard(columnLock);
        toFill = baskets;
    }
    for (const auto& basket : toFill) {
        if (basket->kind() != QVSVBasketKind::Manual && basket->kind() != QVSVBasketKind::Search)
            startFill(basket);
    }
}

void QVSVBasketCntrl::startJob(std::function<void()> work)
{
    if (closing.load())
        return;
    ++runningJobs;
    jobs.emplace_back([this, work = std::move(work)] {
        if (!closing.load())
            work();
        --runningJobs;
    });
}

void QVSVBasketCntrl::startFill(const std::shared_ptr<QVSVBasketController>& basket)
{
    basket->setFilling(true);
    refreshBasket(basket->basketId());
    QVSVFoundItemsController* foundItems = controller;
    startJob([this, basket, foundItems] {
        QVSVFoundItemList items;
        switch (basket->kind()) {
        case QVSVBasketKind::All:
            items = foundItems->allItems();
            break;
        case QVSVBasketKind::Label:
            items = foundItems->itemsForLabel(basket->theSorvaneLabel());
            break;
        case QVSVBasketKind::Smart:
            items = basket_jobs::collectSmartItems(*foundItems, *basket,
                                                   [this] { return allNotEmptyUsersBaskets(); });
            basket->setItems(items);
            break;
        default:
            items = basket->items();
        }
        if (closing.load())
            return;
        basket->countAndSize(items);
        basket->setFilling(false);
        const int basketId = basket->basketId();
        QMetaObject::invokeMethod(
            this,
            [this, basketId] {
                refreshBasket(basketId);
                if (indexOfBasketId(basketId) == currSelected() && controller && basketId != kAllItemsBasketId)
                    controller->basketDidChange();
            },
            Qt::QueuedConnection);
    });
}

std::vector<QVSVItemBasket*> QVSVBasketCntrl::allNotEmptyUsersBaskets() const
{
    std::vector<QVSVItemBasket*> result;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets) {
        if ((basket->kind() == QVSVBasketKind::Smart || basket->kind() == QVSVBasketKind::Manual) &&
            !basket->items().empty())
            result.push_back(basket.get());
    }
    return result;
}

// ---- manual baskets ----

int QVSVBasketCntrl::newManualBasket(const QString& title)
{
    auto basket = std::make_shared<QVSVBasketController>(QVSVBasketKind::Manual, nextOwnId++, title);
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    return index;
}

QMimeData* QVSVBasketCntrl::mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << qint64(QCoreApplication::applicationPid()) << quint64(windowId) << quint32(items.size());
    for (const QVSVFoundItemPtr& item : items)
        out << quint64(item->id());
    auto* data = new QMimeData;
    data->setData(kFoundItemsMimeType, payload);
    return data;
}

bool QVSVBasketCntrl::dropItems(const QMimeData* data, int index)
{
    if (!data || !controller || !isBasketManualAtIndex(index) || !data->hasFormat(kFoundItemsMimeType))
        return false;
    QDataStream in(data->data(kFoundItemsMimeType));
    qint64 pid = 0;
    quint64 window = 0;
    quint32 count = 0;
    in >> pid >> window >> count;
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() || window != quint64(windowId_))
        return false;
    QVSVFoundItemList items;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint64 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok)
            break;
        if (QVSVFoundItemPtr item = controller->itemWithId(id); item && !item->isRemoved())
            items.push_back(item);
    }
    if (items.empty())
        return false;
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QVSVFoundItemList added;
    {
        std::lock_guard itemsGuard(controller->notificationLock());
        const QVSVFoundItemList before = basket->items();
        basket->addItems(items);
        for (const QVSVFoundItemPtr& item : basket->items()) {
            if (std::find(before.begin(), before.end(), item) == before.end())
                item->addBasket(basket.get());
        }
    }
    basket->countAndSize(basket->items());
    refreshBasket(basket->basketId());
    if (index == currSelected())
        controller->basketDidChange();
    return true;
}

int QVSVBasketCntrl::removeItemsFromSelectedBasket(const QVSVFoundItemList& items)
{
    const int index = currSelected();
    if (!isBasketManualAtIndex(index))
        return 0;
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    int removed = 0;
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        removed = basket->removeItems(items);
        for (const QVSVFoundItemPtr& item : items)
            item->removeBasket(basket.get());
    }
    basket->countAndSize(basket->items());
    refreshBasket(basket->basketId());
    if (controller)
        controller->basketDidChange();
    return removed;
}

void QVSVBasketCntrl::renameBasketAtIndex(int index, const QString& title)
{
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index); basket && index > 0 && !title.isEmpty()) {
        basket->setTitle(title);
        refreshBasket(basket->basketId());
    }
}

bool QVSVBasketCntrl::deleteBasketAtIndex(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || !basket->holdsOwnItems() || basket->isFilling())
        return false;
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        for (const QVSVFoundItemPtr& item : basket->items())
            item->removeBasket(basket.get());
    }
    {
        std::lock_guard guard(columnLock);
        baskets.erase(baskets.begin() + index);
    }
    const bool wasSelected = index == currSelected();
    delete list->takeItem(index);
    if (wasSelected || list->currentRow() < 0)
        list->setCurrentRow(0);
    else
        currSelected_ = list->currentRow();
    return true;
}

bool QVSVBasketCntrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drag->position().toPoint()));
        if (drag->mimeData()->hasFormat(kFoundItemsMimeType) && isBasketManualAtIndex(row))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drop->position().toPoint()));
        if (dropItems(drop->mimeData(), row))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

// ---- QVSVBasketColumn ----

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
    auto basket = basketAtIndex(index);
    return basket && (basket->kind() == QVSVBasketKind::Smart || basket->kind() == QVSVBasketKind::Manual);
}

int QVSVBasketCntrl::labelIDAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Label ? basket->theSorvaneLabel() : -1;
}

QVSVFoundItemList QVSVBasketCntrl::manualItemsAtIndex(int index) const
{
    return isBasketManualAtIndex(index) ? basketAtIndex(index)->items() : QVSVFoundItemList{};
}

QVSVFoundItemList QVSVBasketCntrl::smartItemsAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart && basket->isComputed() ? basket->items()
                                                                                       : QVSVFoundItemList{};
}

void QVSVBasketCntrl::setSmartBasketItems(const QVSVFoundItemList& items, int index)
{
    if (auto basket = basketAtIndex(index); basket && basket->kind() == QVSVBasketKind::Smart) {
        basket->setItems(items);
        basket->countAndSize(items);
    }
}

QString QVSVBasketCntrl::basketTitleAtIndex(int index) const
{
    auto basket = basketAtIndex(index);
    return basket ? basket->title() : QString();
}

void QVSVBasketCntrl::changeAllBasketIcon(int)
{
    // Totals are recounted from the store: the items really held, never a figure handed in.
    if (!controller || closing.load())
        return;
    auto all = basketAtIndex(0);
    QVSVFoundItemsController* foundItems = controller;
    QMetaObject::invokeMethod(
        this,
        [this, all, foundItems] {
            if (closing.load())
                return;
            all->setFilling(true);
            refreshBasket(kAllItemsBasketId);
            startJob([this, all, foundItems] {
                all->countAndSize(foundItems->allItems());
                all->setFilling(false);
                QMetaObject::invokeMethod(this, [this] { refreshBasket(kAllItemsBasketId); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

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

void QVSVBasketCntrl::updateAllNeededBaskets()
{
    std::vector<std::shared_ptr<QVSVBasketController>> all;
    {
        std::lock_guard guard(columnLock);
        all = baskets;
    }
    for (const auto& basket : all)
        refreshBasket(basket->basketId());
}

void QVSVBasketCntrl::newSearchBasketWithDict(const QString& name, const QVSVFoundItemList& items)
{
    auto basket = std::make_shared<QVSVBasketController>(QVSVBasketKind::Search, nextOwnId++, name);
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        basket->addItems(items);
        for (const QVSVFoundItemPtr& item : basket->items())
            item->addBasket(basket.get());
    }
    basket->countAndSize(basket->items());
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    list->setCurrentRow(index);
}
