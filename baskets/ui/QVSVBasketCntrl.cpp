#include "baskets/ui/QVSVBasketCntrl.h"
#include "results/QVSVFoundItemsPasteboard.h"

#include "baskets/QVSVBasketJobs.h"
#include "baskets/ui/QVSVAllItemsBasket.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "baskets/ui/QVSVBasketViews.h"
#include "baskets/ui/QVSVDescriptionText.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/files/QVFilesUtilities.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/bridges/AESendEvent.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "platform/system.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"
#include "smart_baskets/SmartBasketSaving.h"

#include <algorithm>

#include <QPointer>

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QMimeData>
#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariantAnimation>
#include <QThread>
#include <QToolButton>

namespace {
// The info line when a saved basket names playlists, albums or mailboxes its library no longer holds.
const QString kMissingContainersKey = QStringLiteral("Missing_Containers");

const QString kAllItemsBasketKey = QStringLiteral("All Items");
const QString kBasketCountsKey = QStringLiteral("Basket_items_size");
const QString kTitleLabel = QStringLiteral("titleFld");
const QString kImageLabel = QStringLiteral("image");
const QString kCountsLabel = QStringLiteral("counts");
const QString kSpinner = QStringLiteral("spinning");
const QString kTitleEditor = QStringLiteral("titleEditor");
const QString kNewManualBasketKey = QStringLiteral("New_Manually_Basket");
const QString kNewManualBasketMenuKey = QStringLiteral("New_Manual_Basket_Item");
const QString kRemoveFromBasketKey = QStringLiteral("Remove_From_Basket");
const QString kBasketsMenuKey = QStringLiteral("Baskets_Menu");
const QString kLoadMenuKey = QStringLiteral("Load_Basket_Menu");
const QString kHideMenuKey = QStringLiteral("Hide_Basket_Menu");
const QString kModifyMenuKey = QStringLiteral("Modify_Basket_Menu");
const QString kDeleteMenuKey = QStringLiteral("Delete_Basket_Menu");
const QString kDeleteBasketKey = QStringLiteral("Delete_Basket");
const QString kDeleteBasketDescrKey = QStringLiteral("Delete_Basket_Descr");
const QString kDeleteButtonKey = QStringLiteral("Delete_Button");
const QString kCancelButtonKey = QStringLiteral("Cancel_Button");
const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");
const QString kSmallBasketsKey = QStringLiteral("Small_Baskets_Item");
const QString kBasketSizePreference = QStringLiteral("Basket Size");
const QString kSavedBasketIdKey = QStringLiteral("Basket id");
const QString kSavedBasketNameKey = QStringLiteral("basketName");
const char* const kBasketIdProperty = "basketId";
const QString kLabelBasketToolTipKey = QStringLiteral("Label_Basket_ToolTip");
const QString kHideBasketItemKey = QStringLiteral("Hide_Basket_Item");
const QString kModifyBasketItemKey = QStringLiteral("Modify_Basket_Item");
const QString kDeleteBasketItemKey = QStringLiteral("Delete_Basket_Item");
const QString kRevealLocationItemKey = QStringLiteral("Reveal_Location_Item");
const char* const kTagProperty = "tag";
enum ContextualTag { kHideTag = 1, kModifyTag = 2, kDeleteTag = 3 };

// The Aperture application and its library's version matter only when Aperture was searched.
label_baskets::ApertureFacts apertureFacts(const QVariantList& locations)
{
    for (const QVariant& location : locations) {
        if (location.toMap().value(location_keys::isAperture).toBool()) {
            const QVApertureSupport& aperture = QVApertureSupport::sharedControl();
            return {aperture.apertureAppPath(), aperture.apertureVersionWithPath(QString())};
        }
    }
    return {};
}

const QString kFullBasketImage = QStringLiteral("Basket");
const QString kEmptyBasketImage = QStringLiteral("Empty_Basket");

QString basketImagePath(const QString& name)
{
    return QStringLiteral(":/images/") + name + QStringLiteral(".svg");
}

// The image of a manual, smart or search basket, full or empty.
QString basketImageName(QVSVBasketKind kind, bool empty)
{
    static const QString images[3][2] = {{QStringLiteral("Smart_Basket"), QStringLiteral("Empty_Smart_Basket")},
                                         {QStringLiteral("Manual_Basket"), QStringLiteral("Empty_Manual_Basket")},
                                         {QStringLiteral("Search_Basket"), QStringLiteral("Empty_Search_Basket")}};
    const int row = kind == QVSVBasketKind::Smart ? 0 : kind == QVSVBasketKind::Manual ? 1 : 2;
    return images[row][empty ? 1 : 0];
}

void showBasketIcon(QLabel* image, const QString& name)
{
    if (!image)
        return;
    const QIcon icon(basketImagePath(name));
    image->setPixmap(icon.pixmap(image->size(), image->devicePixelRatioF()));
    image->setProperty("imageName", name);
}

// Places the basket rows. A list view in list mode makes a row as wide as its contents, and it brings
// the contents' width down to a narrower viewport (a scroll bar appearing, the column narrowing) only
// after it has placed the rows, which then keep the old, wider width and cut their right-aligned totals.
// A row here always spans the list's visible width, neither more nor less.
class BasketRowDelegate : public QStyledItemDelegate {
public:
    explicit BasketRowDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void updateEditorGeometry(QWidget* row, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QRect place = option.rect;
        place.setWidth(std::max(0, list_->viewport()->width() - place.x()));
        row->setGeometry(place);
    }

private:
    QListWidget* list_;
};

// A row takes the height its layout now asks for and keeps the list's width; resizing it to its whole
// size hint would leave it as wide as its contents until the list next places its rows. The layout is
// brought up to date first: a field shown or hidden is counted only then.
void fitRowHeight(QWidget& row)
{
    if (QLayout* layout = row.layout())
        layout->activate();
    row.resize(row.width(), row.sizeHint().height());
}

// A smart basket without a tool tip of its own shows its description.
QString plainText(const QString& description)
{
    if (!QVSVDescriptionDocument::isRichText(description))
        return description;
    QVSVDescriptionDocument document;
    document.setHtml(description);
    return document.toPlainText().trimmed();
}

QString rowToolTip(const QVSVBasketController& basket)
{
    if (basket.toolTip().isEmpty() && basket.kind() == QVSVBasketKind::Smart)
        return plainText(basket.description());
    return basket.toolTip();
}

// A label basket: the image of its location label, and the location's icon; a library entry with an
// image of its own (an Aperture project) gets that image in the icon's lower right quarter.
void showLocationImages(const QVSVBasketController& basket, QWidget& row)
{
    const int label = basket.theSorvaneLabel();
    if (auto* labelImage = row.findChild<QLabel*>(QStringLiteral("labelImage"));
        labelImage && QVSVBasketController::labelHasImage(label)) {
        labelImage->setPixmap(Labelmages().value(label).pixmap(labelImage->size(), labelImage->devicePixelRatioF()));
        labelImage->setProperty("imageName", kLabelImageNames.value(label));
    }
    auto* image = row.findChild<QLabel*>(QStringLiteral("image"));
    if (!image)
        return;
    const label_baskets::LabelBasketInfo& info = basket.labelInfo();
    const qreal ratio = image->devicePixelRatioF();
    QPixmap icon(QSize(32, 32) * ratio);
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        QVFilesUtilities::sharedControl().iconForItemPath(info.path).paint(&painter, QRect(0, 0, 32, 32));
        if (!info.containerImagePath.isEmpty()) {
            const QImage container(pl::nativePathFromVolumesPath(info.containerImagePath));
            if (!container.isNull())
                painter.drawImage(QRect(16, 16, 16, 16), container);
            image->setProperty("composite", !container.isNull());
        }
    }
    image->setPixmap(icon.scaled(image->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setProperty("imageName", QStringLiteral("location"));
}

}  // namespace

QVSVBasketCntrl::QVSVBasketCntrl(QWidget* columnView, QBoxLayout* layout, pl::HandleId windowId)
    : view(columnView), windowId_(windowId)
{
    // The column's divider stays between 100 and 500 points from the window's edge.
    if (columnView) {
        columnView->setMinimumWidth(kMinimumColumnWidth);
        columnView->setMaximumWidth(kMaximumColumnWidth);
    }
    list = new QListWidget(columnView);
    list->setObjectName(QStringLiteral("basketList"));
    list->setAccessibleName(pl::accessibleText(QStringLiteral("basket_list")));
    list->setAccessibleDescription(pl::accessibleText(QStringLiteral("basket_list_description")));
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    smallSize = result_prefs::boolValue(kBasketSizePreference, false);
    smallSizeItem->setChecked(smallSize);
    // The size is a command even while the list is being rebuilt.
    connect(smallSizeItem, &QAction::triggered, this, [this] { toggleSizeIconAction(); });
    pl::NotificationCenter::defaultCenter().addObserver(this, kBasketViewDidChangeNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { changeAllBasketsSize(); });
    // A new size unit or precision: every basket shows its totals again.
    pl::NotificationCenter::defaultCenter().addObserver(this, kSizeScaleDidChangeNotification, pl::bundleIdentifier(),
                                                        [this](const pl::Notification&) { sizeScaleIsChanged(); });
    menu_->addSeparator();
    const std::pair<QString, saved_baskets::Menu> submenus[] = {{kLoadMenuKey, saved_baskets::Menu::Load},
                                                                {kHideMenuKey, saved_baskets::Menu::Hide},
                                                                {kModifyMenuKey, saved_baskets::Menu::Modify},
                                                                {kDeleteMenuKey, saved_baskets::Menu::Delete}};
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
    buttons->addWidget(newBtn);
    buttons->addWidget(removeBtn);
    buttons->addStretch(1);
    buttons->addWidget(menuBtn);
    if (layout)
        layout->addLayout(buttons);

    // Until the preference holds its own value, the default baskets of the bundle.
    {
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            localBaskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                                record);
    }
    pl::NotificationCenter::defaultCenter().addObserver(
        this, kCreateBasketWithLocationNotification, QVariant::fromValue<qulonglong>(windowId_),
        [this](const pl::Notification& note) { createBasketWithLocation(note.userInfo); });
    pl::NotificationCenter::defaultCenter().addObserver(
        this, kSavedBasketRenamedNotification, {}, [this](const pl::Notification& note) {
            savedBasketRenamed(note.userInfo.value(kSavedBasketIdKey).toInt(),
                               note.userInfo.value(kSavedBasketNameKey).toString());
        });

    auto all = std::make_shared<QVSVAllItemsBasketController>(pl::localizedString(kAllItemsBasketKey));
    appendBasket(all);
    list->setCurrentRow(0);
    connect(list, &QListWidget::currentRowChanged, this, &QVSVBasketCntrl::selectionChanged);
    // A row selected without moving the current one (assistive technology selects through the
    // selection model) becomes the current row, so that it is shown like a clicked one.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        if (rows.size() == 1 && rows.first().row() != list->currentRow())
            list->setCurrentRow(rows.first().row());
    });
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int index = list->row(list->itemAt(at));
        if (QMenu* menu = contextualMenuForBasketAtIndex(index)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list->viewport()->mapToGlobal(at));
        }
    });
    updateButtons();
}

QVSVBasketCntrl::~QVSVBasketCntrl()
{
    windowWillClose();
}

void QVSVBasketCntrl::windowWillClose()
{
    closing = true;
    for (Job& job : jobs) {
        if (job.thread.joinable())
            job.thread.join();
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

void QVSVBasketCntrl::setSelectedItemsProvider(std::function<QVSVFoundItemList()> provider)
{
    selectedItems = std::move(provider);
    // The remove button follows the rows selected in the window's list.
    if (view && !foundList) {
        foundList = view->window()->findChild<QAbstractItemView*>(QStringLiteral("list"));
        if (foundList && foundList->selectionModel())
            connect(foundList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &QVSVBasketCntrl::updateButtons);
    }
    updateButtons();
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
    QVSVBasketSuperview* row = basket_views::loadBasketView(basket.kind());
    auto* info = row->findChild<QVSVAllItemsBasket*>();
    if (info)
        allItemsInfo = info;
    auto* image = row->findChild<QLabel*>(kImageLabel);
    if (basket.kind() == QVSVBasketKind::All)
        showBasketIcon(image, kFullBasketImage);  // full until a count of 0
    else if (basket.kind() != QVSVBasketKind::Label)
        changeBasketIcon(basket, row);
    if (basket.kind() == QVSVBasketKind::Label)
        showLocationImages(basket, *row);
    auto* title = row->findChild<QLabel*>(kTitleLabel);
    title->setText(basket.title());
    title->setToolTip(basket.title());
    const int basketId = basket.basketId();
    connect(row->findChild<QLineEdit*>(kTitleEditor), &QLineEdit::editingFinished, this,
            [this, basketId] { titleAction(basketId); });
    connect(row, &QVSVBasketSuperview::basketSelectionDidChange, this,
            [this, basketId](bool optionHeld) { basketViewClicked(basketId, optionHeld); });
    connect(row, &QVSVBasketSuperview::userInfoMessage, this, [this] { refusedWhileDisplaying(); });
    connect(row, &QVSVBasketSuperview::openFieldNameRequested, this, [this, basketId] {
        const int index = indexOfBasketId(basketId);
        if (std::shared_ptr<QVSVBasketController> held = basketAtIndex(index);
            index > 0 && held && held->holdsOwnItems() && !held->isFilling())
            openFieldName(index);
    });
    if (QToolButton* triangle = row->triangle())
        connect(triangle, &QToolButton::clicked, row, &QVSVBasketSuperview::triangleAction);
    connect(row, &QVSVBasketSuperview::boxToggled, this, [this, row, basketId] {
        const int index = indexOfBasketId(basketId);
        if (QListWidgetItem* item = list->item(index)) {
            fitRowHeight(*row);
            item->setSizeHint(QSize(1, row->sizeHint().height()));
            list->doItemsLayout();
        }
        refreshBasket(basketId);  // the spinner turns only while the box is open
    });
    if (basket.kind() == QVSVBasketKind::Search)
        if (QWidget* instructions = row->findChild<QWidget*>(QStringLiteral("infoStringTxt")))
            instructions->setVisible(false);  // a search basket is filled by the search
    row->setDiplayingIsWorking(displayJobs.load() > 0);
    row->setIsKey(list->count() == currSelected());
    row->findChild<QLabel*>(kCountsLabel)->setVisible(!smallSize);
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, basket.basketId());
    // The row is drawn by its widget: the item itself carries the name a screen reader reads.
    item->setData(Qt::AccessibleTextRole, basket.title());
    item->setToolTip(rowToolTip(basket));
    row->setProperty(kBasketIdProperty, basket.basketId());
    list->addItem(item);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
    if (info) {
        // The row takes the list's width whatever its box holds; only its height follows the box.
        item->setSizeHint(QSize(1, row->sizeHint().height()));
        connect(info, &QVSVAllItemsBasket::layoutChanged, this, [this, row, item] {
            fitRowHeight(*row);
            item->setSizeHint(QSize(1, row->sizeHint().height()));
            list->doItemsLayout();
            refreshBasket(kAllItemsBasketId);  // the spinner turns only while the box is open
        });
    }
}

void QVSVBasketCntrl::toggleSizeIconAction()
{
    result_prefs::setValue(kBasketSizePreference, !result_prefs::boolValue(kBasketSizePreference, false));
    pl::NotificationCenter::defaultCenter().post(kBasketViewDidChangeNotification, pl::bundleIdentifier());
}

int QVSVBasketCntrl::rowHeightForSize(int index, bool small) const
{
    QListWidgetItem* item = list->item(index);
    QWidget* row = item ? list->itemWidget(item) : nullptr;
    if (!row)
        return 0;
    QLabel* counts = row->findChild<QLabel*>(kCountsLabel);
    const bool shown = counts->isVisibleTo(row);
    counts->setVisible(!small);
    const int height = row->sizeHint().height();
    counts->setVisible(shown);
    return height;
}

void QVSVBasketCntrl::changeAllBasketsSize()
{
    const bool small = result_prefs::boolValue(kBasketSizePreference, false);
    if (small == smallSize && !sizeAnimation)
        return;
    if (sizeAnimation)
        sizeAnimation->stop();
    const QSignalBlocker blocker(smallSizeItem);
    smallSizeItem->setChecked(small);
    std::vector<std::pair<int, int>> heights;  // every basket from its height to the new size's
    for (int i = 0; i < list->count(); ++i)
        heights.emplace_back(list->item(i)->sizeHint().height(), rowHeightForSize(i, small));
    if (!small)
        setSmallSize(false);  // the totals show while the baskets grow
    auto* animation = new QVariantAnimation(this);
    sizeAnimation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Shift held: slow motion.
    animation->setDuration(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier) ? kSlowAnimationMs
                                                                                              : kAnimationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, heights](const QVariant& value) {
        const double t = value.toDouble();
        for (int i = 0; i < list->count() && i < int(heights.size()); ++i) {
            const auto [from, to] = heights[size_t(i)];
            list->item(i)->setSizeHint(QSize(list->item(i)->sizeHint().width(), int(from + (to - from) * t)));
        }
        list->doItemsLayout();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, small] {
        setSmallSize(small);
        sizeAnimation = nullptr;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QVSVBasketCntrl::setSmallSize(bool small)
{
    smallSize = small;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (QWidget* row = list->itemWidget(item)) {
            row->findChild<QLabel*>(kCountsLabel)->setVisible(!small);
            fitRowHeight(*row);
            item->setSizeHint(row->findChild<QVSVAllItemsBasket*>() ? QSize(1, row->sizeHint().height()) : row->sizeHint());
        }
    }
}

void QVSVBasketCntrl::sizeScaleIsChanged()
{
    std::vector<int> ids;
    {
        std::lock_guard guard(columnLock);
        for (const std::shared_ptr<QVSVBasketController>& basket : baskets)
            ids.push_back(basket->basketId());
    }
    for (const int basketId : ids)
        refreshBasket(basketId);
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
    auto* title = row->findChild<QLabel*>(kTitleLabel);
    title->setText(basket->title());
    title->setToolTip(basket->title());
    list->item(index)->setData(Qt::AccessibleTextRole, basket->title());
    list->item(index)->setToolTip(rowToolTip(*basket));
    const bool filling = basket->isFilling();
    // What a screen reader tells of the row beside its name: the number of items and their size.
    list->item(index)->setData(Qt::AccessibleDescriptionRole, filling ? QString() : countsText(basket->totals().values()));
    auto* basketView = qobject_cast<QVSVBasketSuperview*>(row);
    if (auto* spinner = row->findChild<QProgressBar*>(kSpinner))  // manual baskets have none
        spinner->setVisible(filling && basketView && basketView->isOpen());
    showTotalsInBox(*basket, *row);
    row->findChild<QLabel*>(kCountsLabel)->setText(filling ? QString() : countsText(basket->totals().values()));
    if (basket->kind() == QVSVBasketKind::All && !filling) {
        // The icon changes only when the basket turns empty or full again.
        const int64_t count = basket->totals().values().count;
        if ((count >= 1 && allItemsWasEmpty) || (count == 0 && !allItemsWasEmpty)) {
            allItemsWasEmpty = count == 0;
            showBasketIcon(row->findChild<QLabel*>(kImageLabel),
                           allItemsWasEmpty ? kEmptyBasketImage : kFullBasketImage);
        }
    }
    if (basket->kind() != QVSVBasketKind::All && basket->kind() != QVSVBasketKind::Label)
        changeBasketIcon(*basket, row);
    if (basket->kind() == QVSVBasketKind::All && allItemsInfo) {
        allItemsInfo->setJobInProgress(filling);
        allItemsInfo->setValues(basket->totals().values(), itemsCheckedCount_.load());
    }
    emit basketDidUpdate(basketId);
}

void QVSVBasketCntrl::showTotalsInBox(const QVSVBasketController& basket, QWidget& row)
{
    if (basket.kind() == QVSVBasketKind::All)
        return;  // its own box shows them
    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    const QVSVBasketTotals::Values values = basket.totals().values();
    auto show = [&row](const char* name, const QString& text) {
        if (auto* field = row.findChild<QLabel*>(QString::fromLatin1(name)))
            field->setText(text);
    };
    show("foundCountFld", numbers.numberToFormatString(double(values.count)));
    show("foundSizeFld", result_prefs::formattedSize(values.size));
    show("removeCountFld", numbers.numberToFormatString(double(values.removedCount)));
    show("removeSizeFld", result_prefs::formattedSize(values.removedSize));
    show("trashedCountFld", numbers.numberToFormatString(double(values.trashedCount)));
    show("trashedSizeFld", result_prefs::formattedSize(values.trashedSize));
    if (auto* description = row.findChild<QTextEdit*>(QStringLiteral("descriptionText"));
        description && (!description->property("shown").isValid()
                        || description->property("shown").toString() != basket.description())) {
        description->setProperty("shown", basket.description());
        description->setVisible(!basket.description().isEmpty());
        if (QWidget* caption = row.findChild<QWidget*>(QStringLiteral("descriptionDescrFld")))
            caption->setVisible(!basket.description().isEmpty());
        showDescription(*description, basket.description());
    }
}

void QVSVBasketCntrl::changeBasketIcon(const QVSVBasketController& basket, QWidget* row)
{
    // The image changes only when the basket turns full or empty (a smart basket greyed while it was
    // filled at start-up keeps that image until then).
    if (basket.isFilling())
        return;
    const bool empty = basket.items().empty();
    const QVariant wasEmpty = row->property("wasEmpty");
    if (wasEmpty.isValid() && wasEmpty.toBool() == empty)
        return;
    row->setProperty("wasEmpty", empty);
    showBasketIcon(row->findChild<QLabel*>(kImageLabel), basketImageName(basket.kind(), empty));
}

QString QVSVBasketCntrl::countsText(const QVSVBasketTotals::Values& values)
{
    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    return FillPlaceholders(pl::localizedString(kBasketCountsKey),
                            {numbers.numberToFormatString(double(values.count)),
                             result_prefs::formattedSize(values.size)});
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
    selectBasket(index);
}

void QVSVBasketCntrl::selectBasket(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || index >= list->count())
        return;
    if (displayJobs.load() > 0) {
        pendingSelectionId = basket->basketId();
        return;
    }
    if (index == list->currentRow()) {
        selectionChanged(index);  // already key: shown (and computed) again
        return;
    }
    list->setCurrentRow(index);
}

bool QVSVBasketCntrl::refusedSelection(int row)
{
    if (displayJobs.load() == 0 || row == currSelected())
        return false;
    return refusedWhileDisplaying();
}

void QVSVBasketCntrl::selectionChanged(int row)
{
    if (row < 0)
        return;
    if (displayJobs.load() > 0) {
        // Only the column's own calls change the row; one that came during a job waits for its end.
        if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(row))
            pendingSelectionId = basket->basketId();
        const QSignalBlocker blocker(list);
        list->setCurrentRow(currSelected());
        return;
    }
    currSelected_ = row;
    showKeyView(row);
    updateButtons();
    // A smart basket is computed when it is first shown.
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(row);
        basket && controller && basket->kind() == QVSVBasketKind::Smart && !basket->isComputed() && !basket->isFilling()
        && listMade.load())
        startFill(basket);
    showSelectedBasket();
}

void QVSVBasketCntrl::showSelectedBasket()
{
    if (!controller)
        return;
    if (displayJobs.load() > 0) {
        pendingShow = true;
        return;
    }
    controller->basketDidChange();
    // A location's basket is counted again each time the list shows it.
    if (std::shared_ptr<QVSVBasketController> shown = basketAtIndex(currSelected());
        shown && shown->kind() == QVSVBasketKind::Label) {
        shown->countAndSize(controller->items());
        refreshBasket(shown->basketId());
    }
}

void QVSVBasketCntrl::jobForDisplayingDidStart()
{
    // Jobs may nest (a basket shown from inside a removal); the last end gives the column back.
    if (displayJobs.fetch_add(1) == 0) {
        alreadyHappened = false;
        setViewsDisplaying(true);
    }
}

void QVSVBasketCntrl::showKeyView(int row)
{
    for (int i = 0; i < list->count(); ++i)
        if (QVSVBasketSuperview* basketView = viewAt(i); basketView && basketView->isKey() != (i == row)) {
            basketView->setIsKey(i == row);
            basketView->update();
        }
}

QVSVBasketSuperview* QVSVBasketCntrl::viewAt(int index) const
{
    if (index < 0 || index >= list->count())
        return nullptr;
    return qobject_cast<QVSVBasketSuperview*>(list->itemWidget(list->item(index)));
}

void QVSVBasketCntrl::setViewsDisplaying(bool working)
{
    auto apply = [this, working] {
        const bool now = displayJobs.load() > 0;
        if (now != working)
            return;  // a later call already said otherwise
        for (int i = 0; i < list->count(); ++i)
            if (QVSVBasketSuperview* basketView = viewAt(i))
                basketView->setDiplayingIsWorking(working);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void QVSVBasketCntrl::basketViewClicked(int basketId, bool optionHeld)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket)
        return;
    if (refusedSelection(index)) {
        if (QVSVBasketSuperview* basketView = viewAt(index)) {
            basketView->setIsKey(false);
            basketView->update();
        }
        return;
    }
    if (optionHeld && basket->kind() == QVSVBasketKind::Smart && !basket->isFilling())
        emptySmartBasket(*basket);  // evaluated again when shown
    selectBasket(index);
}

void QVSVBasketCntrl::emptySmartBasket(QVSVBasketController& basket)
{
    const QVSVFoundItemList held = basket.forgetItems();
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        for (const QVSVFoundItemPtr& item : held)
            item->removeBasket(&basket);
    }
    refreshBasket(basket.basketId());
}

void QVSVBasketCntrl::jobForDisplayingDidEnd()
{
    int running = displayJobs.load();
    while (running > 0 && !displayJobs.compare_exchange_weak(running, running - 1)) {
    }
    if (running == 1) {
        alreadyHappened = false;
        setViewsDisplaying(false);
        QMetaObject::invokeMethod(this, &QVSVBasketCntrl::displayJobsEnded, Qt::QueuedConnection);
    }
}

void QVSVBasketCntrl::displayJobsEnded()
{
    if (closing.load() || displayJobs.load() > 0)
        return;
    const int selectId = std::exchange(pendingSelectionId, 0);
    const bool show = std::exchange(pendingShow, false);
    const int index = selectId ? indexOfBasketId(selectId) : -1;
    if (index >= 0 && index != currSelected())
        selectBasket(index);
    else if (show || index >= 0)
        showSelectedBasket();
}

void QVSVBasketCntrl::basketAction(int tag)
{
    if (tag == -8) {
        toggleSizeIconAction();
        return;
    }
    if (refusedWhileDisplaying())
        return;
    if (tag == -2)
        initializeSmartBasket({});
    else if (tag == -3)
        newManualBasket();
}

bool QVSVBasketCntrl::refusedWhileDisplaying()
{
    if (displayJobs.load() == 0)
        return false;
    QApplication::beep();
    if (!alreadyHappened.exchange(true)) {
        // No view tells it again during this job.
        for (int i = 0; i < list->count(); ++i)
            if (QVSVBasketSuperview* basketView = viewAt(i))
                basketView->setAlreadyHappened(true);
        emit userInfoMessage();
    }
    return true;
}

void QVSVBasketCntrl::updateButtons()
{
    // Only items of the selected manual basket that are selected in the list can be taken out.
    const bool rowsSelected = foundList && foundList->selectionModel() && foundList->selectionModel()->hasSelection();
    if (removeBtn)
        removeBtn->setEnabled(isBasketManualAtIndex(currSelected()) && rowsSelected);
}

// ---- filling ----

void QVSVBasketCntrl::listCreated()
{
    if (!controller || closing.load())
        return;
    listMade = true;
    if (result_prefs::boolValue(result_prefs::showSorvaneLabel, true)) {
        // One basket per label the search gave out; a search of one place gave out none.
        const std::vector<label_baskets::Entry> entries =
            label_baskets::labelBasketRecords(controller->searchedLocations(), apertureFacts(controller->searchedLocations()));
        if (entries.size() > 1) {
            const QString toolTipBase = pl::localizedString(kLabelBasketToolTipKey);
            for (const label_baskets::Entry& entry : entries) {
                label_baskets::LabelBasketInfo info = label_baskets::readLabelBasketRecord(entry.record);
                auto basket = std::make_shared<QVSVLabelBasketController>(int16_t(entry.label), info.name);
                basket->setToolTip(label_baskets::labelBasketToolTip(toolTipBase, info));
                basket->setLabelInfo(std::move(info));
                appendBasket(basket);
            }
        }
    }
    // The default baskets and those marked to load always, by "Basket id"; filled at once.
    for (const QVariant& value : saved_baskets::sortedByIdBasketsDictionary(savedBaskets())) {
        if (saved_baskets::isLoadedAtStart(value.toMap()))
            addSavedSmartBasket(value.toMap(), false);
    }
    if (!controller->strategyBasketCriteria().isEmpty())
        createStrategyBasket(controller->strategyBasketCriteria());
    std::vector<std::shared_ptr<QVSVBasketController>> toFill;
    {
        std::lock_guard guard(columnLock);
        toFill = baskets;
    }
    startUpEndPending = true;
    for (const auto& basket : toFill) {
        if (basket->kind() != QVSVBasketKind::Manual && basket->kind() != QVSVBasketKind::Search)
            startUpFills.insert(basket->basketId());
    }
    if (startUpFills.empty())
        QMetaObject::invokeMethod(this, [this] { startUpBasketsFilled(); }, Qt::QueuedConnection);
    for (const auto& basket : toFill) {
        if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
            continue;
        if (auto* smart = qobject_cast<QVSVSmartBasket*>(viewAt(indexOfBasketId(basket->basketId())))) {
            // Filled at start-up: greyed and not selectable until it holds its items.
            smart->setLoadDefaultIsWorking(true);
            showBasketIcon(smart->imageBtn(), QStringLiteral("Empty_Smart_Basket_Disabled"));
        }
        startFill(basket);
    }
}

void QVSVBasketCntrl::startJob(std::function<void()> work)
{
    if (closing.load())
        return;
    // The threads of jobs that have ended are joined here, so that a long session does not keep them.
    std::erase_if(jobs, [](Job& job) {
        if (!job.ended->load())
            return false;
        job.thread.join();
        return true;
    });
    ++runningJobs;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    jobs.push_back({std::thread([this, ended, work = std::move(work)] {
                        if (!closing.load())
                            work();
                        --runningJobs;
                        *ended = true;
                    }),
                    ended});
}

void QVSVBasketCntrl::startFill(const std::shared_ptr<QVSVBasketController>& basket)
{
    basket->setFilling(true);
    refreshBasket(basket->basketId());
    QVSVFoundItemsController* foundItems = controller;
    const int generation = basket->generation();
    startJob([this, basket, foundItems, generation] {
        QVSVFoundItemList items;
        switch (basket->kind()) {
        case QVSVBasketKind::All:
            items = foundItems->allItems();
            break;
        case QVSVBasketKind::Label:
            items = foundItems->itemsForLabel(basket->theSorvaneLabel());
            break;
        case QVSVBasketKind::Smart:
        {
            items = evaluateSmartBasket(basket, *foundItems);
            if (!basket->setItemsOfGeneration(items, generation)) {
                // Its criteria changed meanwhile: this result is of the old ones; it is computed again.
                {
                    std::lock_guard itemsGuard(foundItems->notificationLock());
                    for (const QVSVFoundItemPtr& item : items)
                        item->removeBasket(basket.get());
                }
                basket->setFilling(false);
                QMetaObject::invokeMethod(
                    this,
                    [this, basket] {
                        if (!closing.load() && indexOfBasketId(basket->basketId()) >= 0 && !basket->isComputed()
                            && !basket->isFilling())
                            startFill(basket);
                    },
                    Qt::QueuedConnection);
                return;
            }
            break;
        }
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
                if (auto* smart = qobject_cast<QVSVSmartBasket*>(viewAt(indexOfBasketId(basketId))))
                    smart->setLoadDefaultIsWorking(false);
                refreshBasket(basketId);
                if (fillAgainIfDropped(basketId))
                    return;
                startUpFillEnded(basketId);
                if (indexOfBasketId(basketId) == currSelected() && basketId != kAllItemsBasketId)
                    showSelectedBasket();
            },
            Qt::QueuedConnection);
    });
}

void QVSVBasketCntrl::startUpFillEnded(int basketId)
{
    if (!startUpEndPending || !startUpFills.erase(basketId) || !startUpFills.empty())
        return;
    startUpBasketsFilled();
}

void QVSVBasketCntrl::startUpBasketsFilled()
{
    if (!startUpEndPending || closing.load() || !controller)
        return;
    startUpEndPending = false;
    if (controller->isDeads() && !controller->deadItems().isEmpty())
        controller->showDeads(controller->deadItems());
    if (controller->isPlaylist())
        controller->createPlaylistWithName(controller->playlistName());
}

bool QVSVBasketCntrl::fillAgainIfDropped(int basketId)
{
    // A removal dropped the items while this fill ran: the basket is evaluated over what is left.
    std::shared_ptr<QVSVBasketController> basket = basketWithId(basketId);
    if (closing.load() || !basket || basket->kind() != QVSVBasketKind::Smart || basket->isComputed()
        || basket->isFilling())
        return false;
    startFill(basket);
    return true;
}

QVariantMap QVSVBasketCntrl::criteriaWithLibrariesOfThisWindow(const QVSVBasketController& basket,
                                                               QVSVFoundItemsController& foundItems)
{
    const QVariantMap criteria = basket.criteria();
    const sb_saving::CoveredLibraries covered{foundItems.isiTunes() || foundItems.isiPod(), foundItems.isiPhoto(),
                                              foundItems.isAperture(), foundItems.isMail()};
    if (!sb_saving::needsLibraryRefresh(criteria, covered) || !smart_basket_editor::isInstalled())
        return criteria;
    std::lock_guard refreshGuard(appSuppRefreshLock);
    foundItems.beginAppSuppRefresh();
    QPointer<QVSVBasketCntrl> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, criteria] {
            if (!self || self->closing.load() || !self->controller)
                return;
            if (QVSVSmartBasketEditor* editor = self->smartEditor())
                editor->criteriaAppSuppIsIn(criteria, self->controller);
            else
                self->controller->updateAppSuppDictCriteria(criteria);
        },
        Qt::QueuedConnection);
    const std::optional<QVariantMap> answer =
        foundItems.waitForAppSuppDictCriteria([this] { return closing.load(); });
    if (!answer)
        return criteria;
    const sb_saving::RefreshedCriteria refreshed = sb_saving::mergeRefreshedCriteria(criteria, *answer);
    if (!refreshed.missingContainers.isEmpty()) {
        const QString text = FillPlaceholders(pl::localizedString(kMissingContainersKey),
                                              {basket.title(), refreshed.missingContainers.join(QStringLiteral(", "))});
        QMetaObject::invokeMethod(this, [self, text] {
            if (self)
                emit self->infoText(text);
        }, Qt::QueuedConnection);
    }
    return refreshed.criteria;
}

QVSVFoundItemList QVSVBasketCntrl::evaluateSmartBasket(const std::shared_ptr<QVSVBasketController>& basket,
                                                       QVSVFoundItemsController& foundItems)
{
    // The left-out baskets are those of this window now; they stay alive while the evaluation runs.
    std::vector<std::shared_ptr<QVSVBasketController>> leftOut;
    const QVariantMap criteria =
        saved_baskets::resolveBasketArray(criteriaWithLibrariesOfThisWindow(*basket, foundItems), [this, &leftOut](int id) -> QVSVItemBasket* {
            std::shared_ptr<QVSVBasketController> found = basketWithId(id);
            if (!found || !found->holdsOwnItems())
                return nullptr;
            leftOut.push_back(found);
            return found.get();
        });
    return basket_jobs::collectSmartItems(foundItems, *basket, criteria, [this] { return allNotEmptyUsersBaskets(); });
}

void QVSVBasketCntrl::evaluateSmartBasketsAgain()
{
    if (!controller || closing.load())
        return;
    std::vector<std::shared_ptr<QVSVBasketController>> smart;
    {
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets)
            if (basket->kind() == QVSVBasketKind::Smart && (basket->isComputed() || basket->isFilling()))
                smart.push_back(basket);
    }
    // In column order, so that a basket that leaves out another one sees its new content.
    for (const auto& basket : smart) {
        if (closing.load())
            return;
        const bool fillRuns = basket->startFilling();
        const QVSVFoundItemList held = basket->forgetItems();  // a running fill's result is dropped
        {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : held)
                item->removeBasket(basket.get());
        }
        if (fillRuns) {
            // That fill's result is of the items before: whichever ends last starts it again.
            const int basketId = basket->basketId();
            QMetaObject::invokeMethod(this, [this, basketId] { fillAgainIfDropped(basketId); }, Qt::QueuedConnection);
            continue;
        }
        const int generation = basket->generation();
        QVSVFoundItemList items = evaluateSmartBasket(basket, *controller);
        if (basket->setItemsOfGeneration(items, generation)) {
            basket->countAndSize(items);
        } else {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : items)
                item->removeBasket(basket.get());
        }
        basket->setFilling(false);
        const int basketId = basket->basketId();
        QMetaObject::invokeMethod(this, [this, basketId] { refreshBasket(basketId); }, Qt::QueuedConnection);
    }
}

std::vector<QVSVItemBasket*> QVSVBasketCntrl::allNotEmptyUsersBaskets() const
{
    std::vector<QVSVItemBasket*> result;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets) {
        if (basket->holdsOwnItems() && !basket->items().empty())
            result.push_back(basket.get());
    }
    return result;
}

// ---- manual baskets ----

int QVSVBasketCntrl::newManualBasket(const QString& title)
{
    ++manualCreatedCount;
    const QString proposal = title.isEmpty() ? FillPlaceholders(pl::localizedString(kNewManualBasketKey),
                                                                {QString::number(manualCreatedCount)})
                                             : title;
    auto basket = std::make_shared<QVSVManualBasketController>(manualCreatedCount, proposal);
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    if (title.isEmpty())
        openFieldName(index);
    return index;
}

void QVSVBasketCntrl::openFieldName(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QWidget* row = basket && index < list->count() ? list->itemWidget(list->item(index)) : nullptr;
    if (!row)
        return;
    auto* editor = row->findChild<QLineEdit*>(kTitleEditor);
    row->findChild<QLabel*>(kTitleLabel)->setVisible(false);
    editor->setText(basket->title());
    editor->setVisible(true);
    editor->selectAll();
    editor->setFocus();
    list->scrollToItem(list->item(index));
}

void QVSVBasketCntrl::titleAction(int basketId)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    QWidget* row = basket && index < list->count() ? list->itemWidget(list->item(index)) : nullptr;
    if (!row)
        return;
    auto* editor = row->findChild<QLineEdit*>(kTitleEditor);
    if (!editor->isVisible())
        return;
    const QString text = editor->text().trimmed();
    if (basket->kind() == QVSVBasketKind::Smart) {
        if (!renameSmartBasketAtIndex(index, text) && !text.isEmpty() && text != basket->title()
            && saved_baskets::isNameAlreadyTaken(savedBaskets(), text))
            return;  // the name is taken: the field stays open
    } else {
        renameBasketAtIndex(index, text);
    }
    editor->setVisible(false);
    row->findChild<QLabel*>(kTitleLabel)->setVisible(true);
    refreshBasket(basketId);
}

bool QVSVBasketCntrl::acceptsDropAtIndex(int index) const
{
    // A search basket holds what the search found, and the selected basket is what the list shows.
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Manual && index != currSelected();
}

QMimeData* QVSVBasketCntrl::mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items)
{
    return QVSVFoundItemsPasteboard::mimeDataForItems(windowId, items);
}

bool QVSVBasketCntrl::dropItems(const QMimeData* data, int index)
{
    QList<quint64> ids;
    if (!data || !controller || !acceptsDropAtIndex(index) || !QVSVFoundItemsPasteboard::decode(data, windowId_, &ids))
        return false;
    QVSVFoundItemList items;
    for (const quint64 id : ids) {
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
        showSelectedBasket();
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
    showSelectedBasket();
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
    if (!basket || !basket->holdsOwnItems() || basket->isFilling()) {
        if (basket)
            QApplication::beep();
        return false;
    }
    if (index == currSelected() && refusedWhileDisplaying())
        return false;  // the list shows it: it stays until the list is free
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
    const QSignalBlocker blocker(list);
    delete list->takeItem(index);
    if (wasSelected || list->currentRow() < 0) {
        list->setCurrentRow(0);
        currSelected_ = 0;
        showSelectedBasket();
    } else {
        currSelected_ = list->currentRow();
    }
    showKeyView(currSelected());
    updateButtons();
    return true;
}

bool QVSVBasketCntrl::deleteManualBasketAtIndex(int index)
{
    if (!isBasketManualAtIndex(index) || (index == currSelected() && refusedWhileDisplaying()))
        return false;
    const int answer = QVSVErrorDelegate::sharedControl().askToTheUserWithView(
        kDeleteBasketKey, kDeleteBasketDescrKey, {basketTitleAtIndex(index)}, kDeleteButtonKey, kCancelButtonKey,
        QString(), kAskDeleteBasketPreference);
    return answer == 1 && deleteBasketAtIndex(index);
}

int QVSVBasketCntrl::removeSelectedItems()
{
    if (!selectedItems || !isBasketManualAtIndex(currSelected()))
        return 0;
    return removeItemsFromSelectedBasket(selectedItems());
}

QStringList QVSVBasketCntrl::allManualBasketsName() const
{
    QStringList names;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets) {
        if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
            names.append(basket->title());
    }
    return names;
}

// ---- saved smart baskets ----

QVariantMap QVSVBasketCntrl::savedBaskets() const
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        const QVariant value = prefs->objectForKey(saved_baskets::kBasketsPreference);
        if (value.typeId() == QMetaType::QVariantMap)
            return value.toMap();
    }
    return localBaskets;
}

void QVSVBasketCntrl::storeSavedBaskets(const QVariantMap& map)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(map, saved_baskets::kBasketsPreference);
        prefs->saveDefaults();
    } else {
        localBaskets = map;
    }
}

saved_baskets::LabelNames QVSVBasketCntrl::labelNames() const
{
    return {[this](int label) {
                std::lock_guard guard(columnLock);
                for (const auto& held : baskets)
                    if (held->kind() == QVSVBasketKind::Label && held->theSorvaneLabel() == label)
                        return held->title();
                return QString();
            },
            [](int label) { return QStringLiteral(":/images/%1.svg").arg(kLabelImageNames.value(label)); }};
}

std::shared_ptr<QVSVBasketController> QVSVBasketCntrl::makeSmartBasket(const QVariantMap& entry) const
{
    const QVariantMap criteria = entry.value(basket_keys::criteria).toMap();
    auto basket = std::make_shared<QVSVSmartBasketController>(entry.value(basket_keys::basketId).toInt(),
                                                              criteria.value(basket_keys::basketName).toString());
    basket->setCriteria(criteria);
    basket->setDescription(saved_baskets::descriptionForWindow(entry, labelNames()));
    basket->setToolTip(entry.value(basket_keys::toolTip).toString());
    basket->setColumns(entry.value(basket_keys::columns).toList());
    return basket;
}

int QVSVBasketCntrl::addSavedSmartBasket(const QVariantMap& entry, bool makeIsKey)
{
    if (!entry.contains(basket_keys::basketId))
        return -1;
    int index = indexOfBasketId(entry.value(basket_keys::basketId).toInt());
    if (index < 0)
        index = appendBasket(makeSmartBasket(entry));
    if (makeIsKey)
        selectBasket(index);
    return index;
}

bool QVSVBasketCntrl::activateBasketWithId(int basketId)
{
    const QVariantMap entry = saved_baskets::entryWithBasketId(savedBaskets(), basketId);
    if (entry.isEmpty())
        return false;
    return addSavedSmartBasket(entry, true) >= 0;
}

bool QVSVBasketCntrl::hideBasketWithId(int basketId)
{
    const int index = indexOfBasketId(basketId);
    if (index == currSelected() && refusedWhileDisplaying())
        return false;
    return index > 0 && isBasketSmartAtIndex(index) && deleteBasketAtIndex(index);
}

bool QVSVBasketCntrl::deleteSavedBasketWithId(int basketId)
{
    QVariantMap map = savedBaskets();
    const QVariantMap entry = saved_baskets::entryWithBasketId(map, basketId);
    if (entry.isEmpty() || basketId < saved_baskets::kFirstUserBasketId)
        return false;
    const QString title = entry.value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString();
    const int answer = QVSVErrorDelegate::sharedControl().askToTheUserWithView(
        kDeleteBasketKey, kDeleteBasketDescrKey, {title}, kDeleteButtonKey, kCancelButtonKey, QString(),
        kAskDeleteBasketPreference);
    if (answer != 1)
        return false;
    if (const int index = indexOfBasketId(basketId);
        index > 0 && ((index == currSelected() && refusedWhileDisplaying()) || !deleteBasketAtIndex(index)))
        return false;  // it still fills: the entry stays
    map = savedBaskets();
    saved_baskets::removeEntryWithBasketId(map, basketId);
    storeSavedBaskets(map);
    return true;
}

bool QVSVBasketCntrl::renameSmartBasketAtIndex(int index, const QString& title)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || basket->kind() != QVSVBasketKind::Smart)
        return false;
    QVariantMap map = savedBaskets();
    switch (saved_baskets::renameEntry(map, basket->basketId(), title)) {
    case saved_baskets::RenameResult::Unchanged:
        return false;
    case saved_baskets::RenameResult::NameTaken:
        QVSVErrorDelegate::sharedControl().showError(kNameTakenKey, QString(), {title});
        return false;
    case saved_baskets::RenameResult::Missing:
        // Deleted meanwhile in another window: the new name stays with this window.
        QApplication::beep();
        savedBasketRenamed(basket->basketId(), title);
        return true;
    case saved_baskets::RenameResult::Renamed:
        break;
    }
    storeSavedBaskets(map);
    pl::NotificationCenter::defaultCenter().post(kSavedBasketRenamedNotification, {},
                                                 {{kSavedBasketIdKey, basket->basketId()}, {kSavedBasketNameKey, title}});
    return true;
}

void QVSVBasketCntrl::savedBasketRenamed(int basketId, const QString& title)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || basket->kind() != QVSVBasketKind::Smart || title.isEmpty())
        return;
    basket->setTitle(title);
    QVariantMap criteria = basket->criteria();
    criteria.insert(basket_keys::basketName, title);
    basket->setCriteria(criteria);
    refreshBasket(basketId);
}

QList<saved_baskets::MenuEntry> QVSVBasketCntrl::menuEntries(saved_baskets::Menu menu) const
{
    return saved_baskets::menuEntries(savedBaskets(), menu,
                                      [this](int basketId) { return isBasketSmartAtIndex(indexOfBasketId(basketId)); });
}

void QVSVBasketCntrl::setupMenu(QMenu* menu, saved_baskets::Menu which)
{
    menu->clear();
    for (const saved_baskets::MenuEntry& entry : menuEntries(which)) {
        QAction* action = menu->addAction(entry.title);
        action->setData(entry.tag);
        action->setToolTip(entry.toolTip);
        // Modifying needs the editor: without one the saved baskets are listed but cannot be chosen.
        action->setEnabled(entry.enabled && (which != saved_baskets::Menu::Modify || canEditSmartBaskets()));
        const int basketId = entry.tag;
        connect(action, &QAction::triggered, this, [this, which, basketId] {
            switch (which) {
            case saved_baskets::Menu::Load:
                activateBasketWithId(basketId);
                break;
            case saved_baskets::Menu::Hide:
                hideBasketWithId(basketId);
                break;
            case saved_baskets::Menu::Modify:
                modifyAction(basketId);
                break;
            case saved_baskets::Menu::Delete:
                deleteSavedBasketWithId(basketId);
                break;
            }
        });
    }
    if (which == saved_baskets::Menu::Delete)
        appendManualBasketsToDeleteMenu(menu);
}

void QVSVBasketCntrl::appendManualBasketsToDeleteMenu(QMenu* menu)
{
    // The window's manual and search baskets follow the saved ones: they are deleted the same way.
    std::vector<std::pair<int, QString>> manual;
    {
        std::lock_guard guard(columnLock);
        for (const std::shared_ptr<QVSVBasketController>& basket : baskets)
            if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
                manual.emplace_back(basket->basketId(), basket->title());
    }
    if (manual.empty())
        return;
    const QList<QAction*> items = menu->actions();
    if (items.size() == 1 && items.front()->data().toInt() == saved_baskets::kPlaceholderTag)
        delete items.front();
    else if (!items.isEmpty())
        menu->addSeparator();
    for (const auto& [basketId, title] : manual) {
        QAction* action = menu->addAction(title);
        connect(action, &QAction::triggered, this,
                [this, basketId = basketId] { deleteManualBasketAtIndex(indexOfBasketId(basketId)); });
    }
}

bool QVSVBasketCntrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        static const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
        if (std::find(std::begin(moves), std::end(moves), key) != std::end(moves) && displayJobs.load() > 0) {
            refusedSelection(-1);
            return true;
        }
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && isBasketManualAtIndex(currSelected())) {
            deleteManualBasketAtIndex(currSelected());
            return true;
        }
        return false;
    }
    if (watched != list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // A click that reached the list goes to the basket's view under it, which decides.
        auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton)
            return false;
        const QPoint at = click->position().toPoint();
        QVSVBasketSuperview* basketView = viewAt(list->row(list->itemAt(at)));
        if (!basketView)
            return true;
        const QPoint inView = basketView->mapFrom(list->viewport(), at);
        if (event->type() == QEvent::MouseButtonPress)
            basketView->pressAt(inView);
        else
            basketView->releaseAt(inView, click->modifiers(), event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drag->position().toPoint()));
        auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(row));
        for (int i = 0; i < list->count(); ++i)
            if (auto* other = qobject_cast<QVSVManualBasket*>(viewAt(i)); other && other != manual && other->locHighlight())
                other->setLocHighlight(false);
        if (drag->mimeData()->hasFormat(kFoundItemsMimeType) && acceptsDropAtIndex(row)) {
            if (manual && !manual->locHighlight())
                manual->setLocHighlight(true);
            else if (manual)
                manual->dragMoved();
            drag->acceptProposedAction();
        } else {
            if (manual)
                manual->setLocHighlight(false);
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave: {
        for (int i = 0; i < list->count(); ++i)
            if (auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(i)); manual && manual->locHighlight())
                manual->setLocHighlight(false);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const int row = list->row(list->itemAt(drop->position().toPoint()));
        if (auto* manual = qobject_cast<QVSVManualBasket*>(viewAt(row)))
            manual->setLocHighlight(false);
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
    // A saved smart basket other than the two defaults (ids 1 and 2) that has a column set of its own;
    // the others show the window's columns.
    auto basket = basketAtIndex(index);
    return basket && basket->kind() == QVSVBasketKind::Smart && basket->basketId() >= saved_baskets::kFirstUserBasketId
        && !basket->columns().isEmpty();
}

QVariantList QVSVBasketCntrl::currentSortDescriptorsAtIndex(int index) const
{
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

QIcon QVSVBasketCntrl::basketImageAtIndex(int index) const
{
    if (index < 0 || index >= list->count())
        return {};
    const QWidget* row = list->itemWidget(list->item(index));
    const auto* image = row ? row->findChild<QLabel*>(kImageLabel) : nullptr;
    const QPixmap shown = image ? image->pixmap() : QPixmap();
    return shown.isNull() ? QIcon() : QIcon(shown);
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
    ++manualCreatedCount;
    const QStringList taken = allManualBasketsName();
    QString title = name;
    for (int n = 1; taken.contains(title); ++n)
        title = QStringLiteral("%1 #%2").arg(name).arg(n);
    auto basket = std::make_shared<QVSVManualBasketController>(manualCreatedCount, title, true);
    if (controller) {
        std::lock_guard itemsGuard(controller->notificationLock());
        basket->addItems(items);
        for (const QVSVFoundItemPtr& item : basket->items())
            item->addBasket(basket.get());
    }
    basket->countAndSize(basket->items());
    const int index = appendBasket(basket);
    refreshBasket(basket->basketId());
    selectBasket(index);
}

// ---- the smart-basket editor and the basket menus ----

QVariantMap QVSVBasketCntrl::editorSettings() const
{
    QVariantList labels;
    {
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets) {
            if (basket->kind() == QVSVBasketKind::Label)
                labels.append(basket->basketId());
        }
    }
    QVariantMap settings{{QStringLiteral("panel"), QVariant::fromValue<qulonglong>(windowId_)},
                         {QStringLiteral("allBasketsLabel"), labels}};
    if (controller) {
        settings.insert(QStringLiteral("isSameSearch"), controller->isSameSearch());
        settings.insert(QStringLiteral("isSearchSong"), controller->isSearchSong());
        settings.insert(QStringLiteral("isSearchExif"), controller->isSearchExif());
        settings.insert(QStringLiteral("isiTunes"), controller->isiTunes());
        settings.insert(QStringLiteral("isiPod"), controller->isiPod());
        settings.insert(QStringLiteral("isiPhoto"), controller->isiPhoto());
        settings.insert(QStringLiteral("isMail"), controller->isMail());
        settings.insert(QStringLiteral("isAperture"), controller->isAperture());
        settings.insert(QStringLiteral("isMulipleLocations"), controller->searchedLocations().size() > 1);
    }
    return settings;
}

bool QVSVBasketCntrl::initializeSmartBasket(const QVariantMap& entry)
{
    QVSVSmartBasketEditor* editor = smartEditor();
    if (!editor)
        return false;
    editor->showPanel(entry);
    return true;
}

QVSVSmartBasketEditor* QVSVBasketCntrl::smartEditor()
{
    if (!smartWindowCntrl)
        smartWindowCntrl = smart_basket_editor::make(*this, editorSettings());
    return smartWindowCntrl.get();
}

int QVSVBasketCntrl::createBasketWithLocation(const QVariantMap& userInfo)
{
    QVSVSmartBasketEditor* editor = smartEditor();
    if (!editor || userInfo.value(QStringLiteral("path")).toString().isEmpty())
        return -1;
    const int basketId = editor->basketWithLocation(userInfo);
    if (basketId <= 0)
        return -1;
    // Removed with the others of this run when the application quits.
    AddBasketId(basketId);
    const int index = indexOfBasketId(basketId);
    if (index >= 0)
        openFieldName(index);
    return index;
}

void QVSVBasketCntrl::modifyAction(int basketId)
{
    // An entry deleted meanwhile in another window leaves the editor to make a new basket.
    initializeSmartBasket(saved_baskets::entryWithBasketId(savedBaskets(), basketId));
}

void QVSVBasketCntrl::makeKeyAndShow(int index)
{
    selectBasket(index);
}

void QVSVBasketCntrl::createSmartBasket(const QVariantMap& criteria, const QString& description,
                                        const QVariantList& columns, int basketId)
{
    if (indexOfBasketId(basketId) >= 0)
        return;  // ids are unique in a column
    auto basket = std::make_shared<QVSVSmartBasketController>(basketId, criteria.value(basket_keys::basketName).toString());
    QVariantMap rules = criteria;
    basket->setToolTip(rules.take(basket_keys::toolTip).toString());
    basket->setCriteria(rules);
    // The editor's text names its label images by itself only; they are shown with this window's.
    basket->setDescription(saved_baskets::descriptionForCriteria(description, rules, labelNames()));
    basket->setColumns(columns);
    const int index = appendBasket(basket);
    refreshBasket(basketId);
    if (!isStrategy)
        makeKeyAndShow(index);
}

int QVSVBasketCntrl::createStrategyBasket(const QVariantMap& criteria)
{
    QVSVSmartBasketEditor* editor = smartEditor();
    if (!editor)
        return -1;
    // Added to the column, not selected.
    isStrategy = true;
    const int basketId = editor->basketWithStrategy(criteria);
    isStrategy = false;
    if (basketId <= 0)
        return -1;
    // Removed again when the application quits.
    AddBasketId(basketId);
    return indexOfBasketId(basketId);
}

void QVSVBasketCntrl::modifySmartBasket(const QVariantMap& criteria, const QString& description,
                                        const QVariantList& columns, int basketId, bool criteriaIsSame)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || basket->kind() != QVSVBasketKind::Smart) {
        activateBasketWithId(basketId);  // not shown here: the saved entry is installed and selected
        return;
    }
    QVariantMap rules = criteria;
    rules.remove(basket_keys::toolTip);
    basket->setCriteria(rules);
    const QString title = rules.value(basket_keys::basketName).toString();
    if (!title.isEmpty())
        basket->setTitle(title);
    basket->setDescription(saved_baskets::descriptionForCriteria(description, rules, labelNames()));
    basket->setColumns(columns);
    if (!criteriaIsSame) {
        // New rules: the items of the old ones go and the basket is computed again when shown.
        const QVSVFoundItemList held = basket->forgetItems();
        if (controller) {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : held)
                item->removeBasket(basket.get());
        }
        refreshBasket(basketId);
        makeKeyAndShow(index);
        return;
    }
    refreshBasket(basketId);
}

QList<QVSVEditorUserBasket> QVSVBasketCntrl::editorUserBaskets() const
{
    QList<QVSVEditorUserBasket> users;
    for (QVSVItemBasket* item : allNotEmptyUsersBaskets()) {
        auto* basket = static_cast<QVSVBasketController*>(item);
        const QVSVBasketTotals::Values values = basket->totals().values();
        const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
        users.append({basket->title(), basket->basketId(), basket->kind() == QVSVBasketKind::Smart,
                      numbers.numberToFormatString(double(values.count)), result_prefs::formattedSize(values.size),
                      basketImagePath(basketImageName(basket->kind(), basket->items().empty()))});
    }
    return users;
}

QList<QVSVEditorLabelBasket> QVSVBasketCntrl::editorLabelBaskets() const
{
    QList<QVSVEditorLabelBasket> labels;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets)
        if (basket->kind() == QVSVBasketKind::Label)
            labels.append({basket->title(), basket->theSorvaneLabel(), label_baskets::revealPath(basket->labelInfo())});
    return labels;
}

void QVSVBasketCntrl::announceBasketRenamed(int basketId, const QString& name)
{
    pl::NotificationCenter::defaultCenter().post(kSavedBasketRenamedNotification, {},
                                                 {{kSavedBasketIdKey, basketId}, {kSavedBasketNameKey, name}});
}

void QVSVBasketCntrl::showInfoMessage(const QString& key)
{
    emit infoMessage(key);
}

QWidget* QVSVBasketCntrl::editorWindow() const
{
    return view ? view->window() : nullptr;
}

void QVSVBasketCntrl::contextualBasketMenuAction(int index, int tag)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || basket->kind() != QVSVBasketKind::Smart)
        return;
    switch (tag) {
    case kHideTag:
        hideBasketWithId(basket->basketId());
        break;
    case kModifyTag:
        modifyAction(basket->basketId());
        break;
    case kDeleteTag:
        deleteSavedBasketWithId(basket->basketId());
        break;
    default:
        break;
    }
}

QMenu* QVSVBasketCntrl::contextualMenuForBasketAtIndex(int index)
{
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket)
        return nullptr;
    if (basket->kind() == QVSVBasketKind::Label) {
        auto* menu = new QMenu(list);
        const QString path = label_baskets::revealPath(basket->labelInfo());
        QAction* reveal = menu->addAction(pl::localizedString(kRevealLocationItemKey), this, [path] {
            if (std::unique_ptr<AESendEvent> finder = AESendEvent::init())
                finder->aeSendRevealRequestForPath(path);
        });
        reveal->setEnabled(!path.isEmpty());
        return menu;
    }
    if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search) {
        auto* menu = new QMenu(list);
        const int basketId = basket->basketId();
        QAction* remove = menu->addAction(pl::localizedString(kDeleteBasketItemKey), this,
                                          [this, basketId] { deleteManualBasketAtIndex(indexOfBasketId(basketId)); });
        remove->setProperty(kTagProperty, kDeleteTag);
        return menu;
    }
    if (basket->kind() != QVSVBasketKind::Smart)
        return nullptr;
    auto* menu = new QMenu(list);
    const std::pair<int, QString> items[] = {
        {kHideTag, kHideBasketItemKey}, {kModifyTag, kModifyBasketItemKey}, {kDeleteTag, kDeleteBasketItemKey}};
    const int basketId = basket->basketId();
    for (const auto& [tag, key] : items) {
        QAction* action = menu->addAction(pl::localizedString(key), this, [this, basketId, tag = tag] {
            contextualBasketMenuAction(indexOfBasketId(basketId), tag);
        });
        action->setProperty(kTagProperty, tag);
        if (tag == kModifyTag)
            action->setEnabled(canEditSmartBaskets());
        else if (tag == kDeleteTag)
            action->setEnabled(basketId >= saved_baskets::kFirstUserBasketId);
    }
    return menu;
}

void QVSVBasketCntrl::setupBasketMenus(QMenu* basketMenu)
{
    if (!basketMenu)
        return;
    for (QAction* item : basketMenu->actions()) {
        const int tag = item->property(kTagProperty).toInt();
        if (tag < int(saved_baskets::Menu::Load) || tag > int(saved_baskets::Menu::Delete))
            continue;
        // The submenu belongs to the application's menu; its items aim at this window while it is key.
        QMenu* sub = item->menu();
        if (!sub) {
            sub = new QMenu(basketMenu);
            item->setMenu(sub);
        }
        setupMenu(sub, saved_baskets::Menu(tag));
    }
}

// ---- the all-items basket ----

void QVSVBasketCntrl::setItemsCheckedCount(int32_t count)
{
    itemsCheckedCount_ = count;
    QMetaObject::invokeMethod(this, [this] { refreshBasket(kAllItemsBasketId); }, Qt::QueuedConnection);
}

void QVSVBasketCntrl::setCriteriaDescription(const QString& text, int index)
{
    if (std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index)) {
        basket->setDescription(text);
        QMetaObject::invokeMethod(
            this,
            [this, basket, text] {
                if (basket->kind() == QVSVBasketKind::All && allItemsInfo)
                    allItemsInfo->setCriteriaText(text);
                refreshBasket(basket->basketId());
            },
            Qt::QueuedConnection);
    }
}

void QVSVBasketCntrl::setCriteriaDescriptionInfos(const QVariant& infos)
{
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
    std::shared_ptr<QVSVBasketController> all = basketAtIndex(0);
    return all ? all->description() : QString();
}
