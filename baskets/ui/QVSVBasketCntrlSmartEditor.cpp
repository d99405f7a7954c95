/*
 * Serves the smart basket editor: describes the window to it, opens it or asks it for a basket,
 * and puts what it makes or modifies into the column. One editor is made at first need and kept,
 * with the settings of that moment. Baskets it is asked to make come back as an id, which is then
 * looked up in the column, and -1 reports failure. Selecting a basket is what gets it computed, so
 * new rules first drop the old items and then select it.
 */
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "core/state/ApplicationState.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"

// The column as the smart-basket editor sees it: baskets it makes and modifies, and what it shows.

using namespace basket_cntrl;

QVariantMap QVSVBasketCntrl::editorSettings() const
{
    QVariantList labels;
    {
        // The lock covers only the walk through the baskets, not the calls to the controller
        // below.
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets) {
            if (basket->kind() == QVSVBasketKind::Label)
                labels.append(basket->basketId());
        }
    }
    QVariantMap settings{{QStringLiteral("panel"), QVariant::fromValue<qulonglong>(windowId_)},
                         {QStringLiteral("allBasketsLabel"), labels}};
    // Without a controller these keys are absent, not false.
    if (controller) {
        settings.insert(QStringLiteral("isSameSearch"), controller->isSameSearch());
        settings.insert(QStringLiteral("isSearchSong"), controller->isSearchSong());
        settings.insert(QStringLiteral("isSearchExif"), controller->isSearchExif());
        settings.insert(QStringLiteral("isiTunes"), controller->isiTunes());
        settings.insert(QStringLiteral("isiPod"), controller->isiPod());
        settings.insert(QStringLiteral("isiPhoto"), controller->isiPhoto());
        settings.insert(QStringLiteral("isMail"), controller->isMail());
        settings.insert(QStringLiteral("isAperture"), controller->isAperture());
        // One location gives false, two give true.
        settings.insert(QStringLiteral("isMulipleLocations"), controller->searchedLocations().size() > 1);
    }
    return settings;
}

// An empty entry is what the column's own add command passes. True means the panel was asked to
// show, not that a basket exists.
bool QVSVBasketCntrl::initializeSmartBasket(const QVariantMap& entry)
{
    QVSVSmartBasketEditor* editor = smartEditor();
    if (!editor)
        return false;
    editor->showPanel(entry);
    return true;
}

// The column keeps ownership of the returned editor. It can be null when making it failed, so
// callers test it; the next call then tries again.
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
    // Zero counts as failure too: nothing is recorded for removal and no name field is opened.
    if (basketId <= 0)
        return -1;
    // Removed with the others of this run when the application quits.
    AddBasketId(basketId);
    const int index = indexOfBasketId(basketId);
    if (index >= 0)
        openFieldName(index);
    return index;
}

// Takes the id as given and does not write the saved map.
void QVSVBasketCntrl::createSmartBasket(const QVariantMap& criteria, const QString& description,
                                        const QVariantList& columns, int basketId)
{
    if (indexOfBasketId(basketId) >= 0)
        return;  // ids are unique in a column
    auto basket = std::make_shared<QVSVSmartBasketController>(basketId, criteria.value(basket_keys::basketName).toString());
    QVariantMap rules = criteria;
    // take() returns the tool tip and removes it from the rules, so it must come before
    // setCriteria for the criteria to be kept without it.
    basket->setToolTip(rules.take(basket_keys::toolTip).toString());
    basket->setCriteria(rules);
    // The editor's text names its label images by itself only; they are shown with this window's.
    basket->setDescription(saved_baskets::descriptionForCriteria(description, rules, labelNames()));
    basket->setColumns(columns);
    const int index = appendBasket(basket);
    refreshBasket(basketId);
    // isStrategy is set by createStrategyBasket for the length of its call, and leaves the
    // selection where it was.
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
    // createSmartBasket reads the flag, so it counts only for a basket made before this call
    // returns.
    const int basketId = editor->basketWithStrategy(criteria);
    // Cleared before the id is tested, so that a failure cannot leave later baskets unselected.
    isStrategy = false;
    if (basketId <= 0)
        return -1;
    // Removed again when the application quits.
    AddBasketId(basketId);
    return indexOfBasketId(basketId);
}

// With criteriaIsSame the name, description and columns are replaced but the items stay; otherwise
// the basket is emptied and selected.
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
    // The tool tip is dropped from the rules, and the one the basket already has is left as it is.
    rules.remove(basket_keys::toolTip);
    basket->setCriteria(rules);
    const QString title = rules.value(basket_keys::basketName).toString();
    // An empty name keeps the present title.
    if (!title.isEmpty())
        basket->setTitle(title);
    basket->setDescription(saved_baskets::descriptionForCriteria(description, rules, labelNames()));
    basket->setColumns(columns);
    if (!criteriaIsSame) {
        // New rules: the items of the old ones go and the basket is computed again when shown.
        const QVSVFoundItemList held = basket->forgetItems();
        // Each item also refers to its baskets, so that link is cut as well, under the
        // controller's lock, or the items would still count as belonging here.
        if (controller) {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : held)
                item->removeBasket(basket.get());
        }
        refreshBasket(basketId);
        // If this row is already current, selectBasket runs selectionChanged again, which starts
        // the new computation. During a display job the id is kept and selected afterwards.
        makeKeyAndShow(index);
        return;
    }
    refreshBasket(basketId);
}

QList<QVSVEditorUserBasket> QVSVBasketCntrl::editorUserBaskets() const
{
    QList<QVSVEditorUserBasket> users;
    for (QVSVItemBasket* item : allNotEmptyUsersBaskets()) {
        // The cast is not checked at run time: it relies on the list holding only baskets of this
        // class.
        auto* basket = static_cast<QVSVBasketController*>(item);
        // Taken once, so that count and size come from the same reading.
        const QVSVBasketTotals::Values values = basket->totals().values();
        const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
        users.append({basket->title(), basket->basketId(), basket->kind() == QVSVBasketKind::Smart,
                      numbers.numberToFormatString(double(values.count)), result_prefs::formattedSize(values.size),
                      basketImagePath(basketImageName(basket->kind(), basket->holdsNoItem()))});
    }
    return users;
}

// Gives label numbers, whereas editorSettings lists the same baskets by their basket ids.
QList<QVSVEditorLabelBasket> QVSVBasketCntrl::editorLabelBaskets() const
{
    QList<QVSVEditorLabelBasket> labels;
    std::lock_guard guard(columnLock);
    for (const auto& basket : baskets)
        if (basket->kind() == QVSVBasketKind::Label)
            labels.append({basket->title(), basket->theSorvaneLabel(), label_baskets::revealPath(basket->labelInfo())});
    return labels;
}

// Posts the same notification as renameSmartBasketAtIndex, but stores nothing and sets no title
// itself.
void QVSVBasketCntrl::announceBasketRenamed(int basketId, const QString& name)
{
    pl::NotificationCenter::defaultCenter().post(kSavedBasketRenamedNotification, {},
                                                 {{kSavedBasketIdKey, basketId}, {kSavedBasketNameKey, name}});
}

void QVSVBasketCntrl::showInfoMessage(const QString& key)
{
    emit infoMessage(key);
}

// Null while there is no view, otherwise the top-level window that contains it.
QWidget* QVSVBasketCntrl::editorWindow() const
{
    return view ? view->window() : nullptr;
}
