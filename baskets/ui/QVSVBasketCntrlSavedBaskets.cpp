/*
 * Reads and writes one map of saved smart baskets, kept in the preferences or, when there are
 * none, in this object, and turns its entries into baskets of the column. The basket id links the
 * two sides: a saved entry may have no basket in the column, so both are looked up separately.
 * Each change alters a copy of the map and then stores the whole map back. Commands on the
 * selected basket are refused while the list is being rebuilt, and a stored rename is announced by
 * a notification.
 */
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/notify.h"

#include <QApplication>

// Saved smart baskets in the column: the preference, and loading, hiding, deleting and renaming them.

using namespace basket_cntrl;

namespace {
const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");

}  // namespace

// Returns a copy: a change to it is lost unless it is handed to storeSavedBaskets.
QVariantMap QVSVBasketCntrl::savedBaskets() const
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        const QVariant value = prefs->objectForKey(saved_baskets::kBasketsPreference);
        // A missing value or one of another type is not converted; the local map is returned
        // instead.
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

// Both functions work at the time they are called. The first captures this, so the result must not
// outlive the column, and it takes columnLock itself.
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

// Only builds the basket: it is not yet in the column and has no items. The title comes from the
// name inside the criteria, not from the entry itself.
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
    // Without this check a missing id would be read as 0 and looked up as if it were real.
    if (!entry.contains(basket_keys::basketId))
        return -1;
    int index = indexOfBasketId(entry.value(basket_keys::basketId).toInt());
    // A basket already in the column is reused as it stands, and the rest of the entry is ignored.
    if (index < 0)
        index = appendBasket(makeSmartBasket(entry));
    if (makeIsKey)
        selectBasket(index);
    return index;
}

// True means the basket is in the column; its selection may still wait for the end of a display
// job.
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
    // Index 0 is refused along with -1 for an unknown id. The saved entry is not touched here, so
    // activateBasketWithId can bring the basket back.
    return index > 0 && isBasketSmartAtIndex(index) && deleteBasketAtIndex(index);
}

bool QVSVBasketCntrl::deleteSavedBasketWithId(int basketId)
{
    QVariantMap map = savedBaskets();
    const QVariantMap entry = saved_baskets::entryWithBasketId(map, basketId);
    // Ids below the first user id are turned away before any question is asked.
    if (entry.isEmpty() || basketId < saved_baskets::kFirstUserBasketId)
        return false;
    const QString title = entry.value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString();
    const int answer = QVSVErrorDelegate::sharedControl().askToTheUserWithView(
        kDeleteBasketKey, kDeleteBasketDescrKey, {title}, kDeleteButtonKey, kCancelButtonKey, QString(),
        kAskDeleteBasketPreference);
    if (answer != 1)
        return false;
    // A saved basket that is not in the column has index -1, which skips this test and goes
    // straight to removing the entry.
    if (const int index = indexOfBasketId(basketId);
        index > 0 && ((index == currSelected() && refusedWhileDisplaying()) || !deleteBasketAtIndex(index)))
        return false;  // it still fills: the entry stays
    // Read again because the map may have changed while the question was open; storing the earlier
    // copy would undo that change.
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
    // renameEntry works on the local copy, so only the Renamed case, which goes on past the
    // switch, reaches the preferences.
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
    // Posted after storing, so an observer that reads the saved map finds the new name.
    pl::NotificationCenter::defaultCenter().post(kSavedBasketRenamedNotification, {},
                                                 {{kSavedBasketIdKey, basket->basketId()}, {kSavedBasketNameKey, title}});
    return true;
}

// Changes this column only: nothing is stored or posted. An unknown id or an empty title is
// ignored.
void QVSVBasketCntrl::savedBasketRenamed(int basketId, const QString& title)
{
    const int index = indexOfBasketId(basketId);
    std::shared_ptr<QVSVBasketController> basket = basketAtIndex(index);
    if (!basket || basket->kind() != QVSVBasketKind::Smart || title.isEmpty())
        return;
    basket->setTitle(title);
    // The name is held twice, as the title and within the criteria, and both must agree.
    QVariantMap criteria = basket->criteria();
    criteria.insert(basket_keys::basketName, title);
    basket->setCriteria(criteria);
    refreshBasket(basketId);
}
