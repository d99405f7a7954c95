#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "baskets/ui/QVSVAllItemsBasket.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "baskets/ui/QVSVBasketViews.h"
#include "baskets/ui/QVSVDescriptionText.h"
#include "results/QVSVFoundItemsController.h"
#include "core/files/QVFilesUtilities.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "platform/outsidefile.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "results/QVSVContentReader.h"
#include "results/ResultPreferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QProgressBar>
#include <QTextEdit>
#include <QToolButton>

// The basket column's rows: their views, their totals and images, and their size.

using namespace basket_cntrl;

namespace {
const QString kBasketCountsKey = QStringLiteral("Basket_items_size");
const QString kCountsLabel = QStringLiteral("counts");
const QString kSpinner = QStringLiteral("spinning");
const char* const kBasketIdProperty = "basketId";
const QString kFullBasketImage = QStringLiteral("Basket");
const QString kEmptyBasketImage = QStringLiteral("Empty_Basket");
constexpr qint64 kContainerImageMaxBytes = 16 * 1024 * 1024;  // a project's small picture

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

// The project's image is the user's file: it is read on a reader and drawn in when it arrives.
void addContainerImageLater(QLabel& image, const QPixmap& icon, const QString& nativePath)
{
    QPointer<QLabel> target(&image);
    windowFileReaders().start([target, icon, nativePath] {
        const std::optional<QByteArray> bytes = pl::readOutsideFile(nativePath, kContainerImageMaxBytes);
        QImage container;
        if (bytes)
            container = QImage::fromData(*bytes);
        if (container.isNull())
            return;
        QMetaObject::invokeMethod(qApp, [target, icon, container] {
            if (!target)
                return;
            QPixmap composite = icon;
            {
                QPainter painter(&composite);
                painter.drawImage(QRect(16, 16, 16, 16), container);
            }
            target->setPixmap(composite.scaled(target->size() * composite.devicePixelRatio(), Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
            target->setProperty("composite", true);
        });
    });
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
        // Told from the record, not the item: a location's folder (or disk), or a library's icon path.
        const auto known = info.isApplSupport ? QVVolumes::KnownItem::ByName : QVVolumes::KnownItem::Folder;
        QVFilesUtilities::sharedControl().iconOfKnownItem(info.path, known).paint(&painter, QRect(0, 0, 32, 32));
    }
    image->setPixmap(icon.scaled(image->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setProperty("imageName", QStringLiteral("location"));
    image->setProperty("composite", false);
    if (!info.containerImagePath.isEmpty())
        addContainerImageLater(*image, icon, pl::nativePathFromVolumesPath(info.containerImagePath));
}

}  // namespace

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
    connect(row, &QVSVBasketSuperview::userInfoMessage, this, [this] {
        // A refusal while the list is shown again is told once for that job; one of a basket still filled
        // at start-up, once for that basket.
        if (!refusedWhileDisplaying())
            emit userInfoMessage();
    });
    connect(row, &QVSVBasketSuperview::openFieldNameRequested, this, [this, basketId] {
        const int index = indexOfBasketId(basketId);
        if (std::shared_ptr<QVSVBasketController> held = basketAtIndex(index);
            index > 0 && held && held->holdsOwnItems() && !held->isFilling())
            openFieldName(index);
    });
    if (QToolButton* triangle = row->triangle())
        connect(triangle, &QToolButton::clicked, row, &QVSVBasketSuperview::triangleAction);
    // The list is the column's one stop of the keyboard: its keys work the triangles, which take no focus
    // (in the list, arrow keys would move the focus from one triangle to the next).
    if (QToolButton* triangle = row->titleRowTriangle())
        triangle->setFocusPolicy(Qt::NoFocus);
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
    if (basket->kind() == QVSVBasketKind::Smart && !basket->isFilling() && controller && controller->delegate())
        controller->delegate()->keptCopiesChanged();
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
    const bool empty = basket.holdsNoItem();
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
