/*
 * Runs the sheet in which a smart basket is made or changed, and also makes baskets and refreshes
 * saved criteria without showing it. Whichever way is taken, criteria are put into the same
 * controls and read back from them by collectCriteria, so what is stored is what the panes could
 * hold. saveBasket is the common end of the buttons and of the background calls; isModified,
 * oldCriteria and createInBackground tell it whether to replace a basket or add one. A refresh
 * asked for while the sheet is open waits until the sheet has finished, because both would use the
 * same controls.
 */
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"

#include "core/ui_text/FillPlaceholders.h"
#include "results/QVSVFoundItemsController.h"

#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVSavedBaskets.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVColumnSessions.h"
#include "smart_baskets/QVSVSmartBasketCriteria.h"
#include "smart_baskets/SBSavedDescription.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketSaving.h"
#include "smart_baskets/ui/QVSVSBMiscView.h"
#include "smart_baskets/ui/QVSVSBMusicView.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "smart_baskets/ui/QVSVSBPhotoView.h"
#include "ui_SmartBasketCriteriaPanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace sbcriteria;
using namespace sb_parts;

namespace {

// Shown while the sheet stays open, with the rejected name as its argument.
const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");
// Shown after the sheet has closed, when the panes gave no valid criteria.
const QString kNoCriteriaKey = QStringLiteral("No_Criteria");

}  // namespace

QVSVSBPanel::QVSVSBPanel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SmartBasketCriteriaPanel"));
    // With a parent the dialog blocks that window; without one there is no window to attach to, so
    // it blocks the whole application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowOpacity(1.0);
}

QVSVSBPanelCntrl::QVSVSBPanelCntrl(QVSVSmartBasketEditorDelegate& delegate_, const QVariantMap& settings_)
    : delegate(delegate_), settings(settings_)
{
    panel_ = new QVSVSBPanel(delegate.editorWindow());
    // The generated struct merely holds pointers. The widgets are children of panel_, so the
    // pointers copied below stay good after this local is gone, for as long as the panel lives.
    Ui::SmartBasketCriteriaPanel outlets;
    outlets.setupUi(panel_);
    nameFld = outlets.nameFld;
    loadAlwaysCheck = outlets.loadAlwaysCheck;
    doNotReportOtherBasketCheck = outlets.doNotReportOtherBasketCheck;
    doNotReportOtherBasketPopup = outlets.doNotReportOtherBasketPopup;
    summaryFld = outlets.summaryFld;
    resetBtn = outlets.resetBtn;
    closeBtn = outlets.closeBtn;
    modifyInstallBtn = outlets.modifyInstallBtn;
    createBtn = outlets.createBtn;
    QVSVSBasketScroll* criteriaScroll = outlets.criteriaScroll;
    baseName = text(QStringLiteral("default_basket_name"));
    excludeCheckName = text(QStringLiteral("leave_out_phrase"));
    // Has to come before the criteria view controller is made, so that the makers of the three
    // panes are in place when it is asked for them.
    registerPaneLoaders();
    QLayout* layout = panel_->layout();

    // The panes are laid out for the width the scroll view has in the sheet.
    layout->activate();
    criteriaViewCntrl = new QVSVSBCriteriaViewCntrl(panel_, criteriaScroll, summaryFld, resetBtn, this, this);
    criteriaViewCntrl->awakeFromNib();
    // qobject_cast gives null if the view of that tag is of another class. The code below uses
    // miscView unchecked and collectCriteria does the same with the members of panes, so the tags
    // and loaders must agree.
    miscView = qobject_cast<QVSVSBMiscView*>(criteriaViewCntrl->viewForTag(QVSVSBMiscView::kPaneTag));
    musicView = qobject_cast<QVSVSBMusicView*>(criteriaViewCntrl->viewForTag(QVSVSBMusicView::kPaneTag));
    photoView = qobject_cast<QVSVSBPhotoView*>(criteriaViewCntrl->viewForTag(QVSVSBPhotoView::kPaneTag));
    panes = {miscView, musicView, photoView};
    // Two objects are watched: the viewport for its width and the panel for its activation.
    // eventFilter tells them apart by address.
    criteriaScroll->viewport()->installEventFilter(this);
    setDelegateForWindow(panel_, this);
    panel_->installEventFilter(this);
    scroll_ = criteriaScroll;

    QVSVSBMiscContext context;
    context.labelBaskets = delegate.editorLabelBaskets();
    // A setting that is absent reads as false, because value() then gives an invalid QVariant.
    context.isSameSearch = settings.value(QStringLiteral("isSameSearch")).toBool();
    context.isMultipleLocations = settings.value(QStringLiteral("isMulipleLocations")).toBool();
    context.isiTunes = settings.value(QStringLiteral("isiTunes")).toBool();
    context.isiPod = settings.value(QStringLiteral("isiPod")).toBool();
    context.isiPhoto = settings.value(QStringLiteral("isiPhoto")).toBool();
    context.isAperture = settings.value(QStringLiteral("isAperture")).toBool();
    context.isMail = settings.value(QStringLiteral("isMail")).toBool();
    context.foundItems = delegate.editorFoundItems();
    miscView->intitializeControls(context);

    connect(createBtn, &QPushButton::clicked, this, [this] { performAction(kCreateTag); });
    connect(modifyInstallBtn, &QPushButton::clicked, this, [this] { performAction(kModifyInstallTag); });
    connect(closeBtn, &QPushButton::clicked, this, [this] { performAction(kCloseTag); });
    // toggled also fires when code changes the check, so restoring criteria runs these slots as a
    // click does, but only if the state really changes.
    connect(doNotReportOtherBasketCheck, &QCheckBox::toggled, this, &QVSVSBPanelCntrl::basketCheckAction);
    connect(loadAlwaysCheck, &QCheckBox::toggled, this, &QVSVSBPanelCntrl::updateSummary);
    connect(doNotReportOtherBasketPopup, &MultipleChoicePopup::choiceChanged, this, &QVSVSBPanelCntrl::updateSummary);
    // Worked out at each opening, since oldCriteria changes with the basket shown. While basket 5
    // is being modified, smart baskets 1 to 4 are enabled and those from 5 up are greyed, the
    // basket itself included. Items whose isSmart is not true keep their state.
    connect(doNotReportOtherBasketPopup->menu(), &QMenu::aboutToShow, this, [this] {
        // A basket leaves out only the items of baskets made before it.
        const int ownId = oldCriteria.value(sb_saving::kBasketIdKey).toInt();
        for (QAction* item : doNotReportOtherBasketPopup->choices())
            if (isModified && item->property("isSmart").toBool())
                item->setEnabled(item->property("value").toInt() < ownId);
    });
    connect(miscView, &QVSVSBMiscView::gatheringChanged, this, [this](bool loading) {
        gathering = loading;
        enableSaving();
    });
    connect(miscView, &QVSVSBMiscView::updateAppSuppCriteria, this, &QVSVSBPanelCntrl::updateAppSuppCriteria);
    // finished is emitted from inside done(), which saveBasket calls before it reads the load
    // check and the basket pop-up. A refresh run directly would overwrite those controls in the
    // middle of saving, hence the queued call. With this as context, the call is dropped if the
    // controller is destroyed first.
    connect(panel_, &QDialog::finished, this, [this] {
        // After the sheet's own saving has run.
        QMetaObject::invokeMethod(this, [this] {
            // The exchange empties the slot before the refresh starts, so a kept request is served
            // once. Without an asker it is dropped.
            if (std::optional<QVariantMap> criteria = std::exchange(refreshAfterSheet, std::nullopt);
                criteria && foundItemsController)
                refreshLibraryCriteria(*criteria);
        }, Qt::QueuedConnection);
    });
    updateSummary();
}

// Asks for criteria to be refreshed on behalf of sender, who gets the answer through
// updateAppSuppDictCriteria. A null sender withdraws the asker: a waiting request is then dropped,
// and an answer under way is delivered to nobody.
void QVSVSBPanelCntrl::criteriaAppSuppIsIn(const QVariantMap& criteria, QVSVFoundItemsController* sender)
{
    foundItemsController = sender;
    if (!sender)
        return;
    // There is one slot: a second request made while the sheet is open replaces the first, both
    // its criteria and its asker.
    if (panel_ && panel_->isVisible()) {
        // The user is editing in the sheet: what it shows is not taken from under them. The asker
        // waits until the sheet is done.
        refreshAfterSheet = criteria;
        return;
    }
    refreshLibraryCriteria(criteria);
}

// Starts a refresh without waiting for it. The answer is made in updateAppSuppCriteria, when
// miscView sends that signal, and isForCreating marks that one is owed. The criteria must be set
// between forSavedBasket and endSavedBasketWhenLoaded.
void QVSVSBPanelCntrl::refreshLibraryCriteria(const QVariantMap& criteria)
{
    // The lists are always loaded again: what the panes hold may be another basket's.
    isForCreating = true;
    miscView->forSavedBasket();
    setupCriteriaToModify(criteria);
    miscView->endSavedBasketWhenLoaded();
}

void QVSVSBPanelCntrl::updateAppSuppCriteria(const QStringList& missing)
{
    if (!isForCreating)
        return;
    // Cleared before anything is collected, so a repeated signal gives no second answer.
    isForCreating = false;
    QVariantMap answer = collectCriteria();
    // The description is read from the summary's text, so the summary must be brought up to date
    // before descriptionHtml is called.
    updateSummary();
    answer.insert(sb_saving::kRefreshDescriptionKey, descriptionHtml());
    answer.insert(sb_saving::kRefreshMissingKey, missing);
    if (foundItemsController)
        foundItemsController->updateAppSuppDictCriteria(answer);
    // The asker is forgotten after one answer; the next refresh has to name it again through
    // criteriaAppSuppIsIn.
    foundItemsController = nullptr;
}

// Just observes: the base class returns false, so the watched objects still receive their events.
bool QVSVSBPanelCntrl::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the sheet's views hear of the change, so that they draw with the new answer.
    if (watched == panel_ && event->type() == QEvent::WindowActivate)
        windowIsActive_ = true;
    else if (watched == panel_ && event->type() == QEvent::WindowDeactivate)
        windowIsActive_ = false;
    // A wider sheet gives its panes the new width; the criteria view stacks them again.
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize && criteriaViewCntrl) {
        QWidget* criteria = criteriaViewCntrl->criteriaView();
        const int width = scroll_->viewport()->width();
        // Compared first so that a change of height alone does nothing. The panes get a posted
        // layout request, which is handled after the current resize has been dealt with.
        if (criteria && criteria->width() != width) {
            criteria->resize(width, criteria->height());
            for (QVSVSBPane* pane : panes)
                if (pane)
                    QCoreApplication::postEvent(pane, new QEvent(QEvent::LayoutRequest));
        }
    }
    return QObject::eventFilter(watched, event);
}

QVSVSBPanelCntrl::~QVSVSBPanelCntrl()
{
    // The panel is a child of the editor window, which may have destroyed it already. The pointer
    // is then null, and deleting null does nothing.
    delete panel_.data();
}

namespace {

// Replaces each "%d": "Basket %d" with 3 gives "Basket 3". A format without "%d" comes back
// unchanged, so basketWithLocation needs one that has it, or its search for a free name would
// never get a new candidate.
QString numbered(QString format, int count)
{
    return format.replace(QStringLiteral("%d"), QString::number(count));
}

}  // namespace

// Does not check that the name is free; saveBasket does that. The count rises when a basket is
// stored, so cancelling the sheet offers the same name next time.
QString QVSVSBPanelCntrl::defaultName() const
{
    return numbered(baseName, basketCreatedCount);
}

// An empty entry means a new basket, any other the saved basket to modify. Returns at once, as
// open() does not wait; the outcome arrives through the buttons.
void QVSVSBPanelCntrl::showPanel(const QVariantMap& entry)
{
    // The items must exist before setupCriteriaToModify, which ticks them.
    rebuildBasketPopup();
    // A background basket leaves this flag set, and saveBasket would then neither close the sheet
    // nor treat the entry as modified.
    createInBackground = false;
    oldCriteria = entry;
    isModified = !entry.isEmpty();
    if (!isModified) {
        // Hides the second button, which is offered just for a saved basket that the delegate does
        // not show at present.
        isInstalled = true;
        createBtn->setText(pl::localizedString(QStringLiteral("Create")));
        nameFld->setText(defaultName());
        setupCriteriaToModify(sb_saving::emptyCriteria());
    } else {
        const QVariantMap criteria = entry.value(sb_saving::kCriteriaKey).toMap();
        isInstalled = delegate.showsBasketWithId(entry.value(sb_saving::kBasketIdKey).toInt());
        createBtn->setText(pl::localizedString(QStringLiteral("Modify")));
        nameFld->setText(criteria.value(kBasketNameKey).toString());
        setupCriteriaToModify(criteria);
    }
    modifyInstallBtn->setVisible(!isInstalled);
    enableSaving();
    panel_->open();
    nameFld->setFocus();
    nameFld->selectAll();
}

void QVSVSBPanelCntrl::rebuildBasketPopup()
{
    MultipleChoicePopup* popup = doNotReportOtherBasketPopup;
    popup->clearChoices();
    const QList<QVSVEditorUserBasket> baskets = delegate.editorUserBaskets();
    for (int i = 0; i < baskets.size(); ++i) {
        const QVSVEditorUserBasket& basket = baskets[i];
        const QString info = pl::localizedString(QStringLiteral("Items_Info"));
        // The tag is the place in the list and the value is the basket's id: the third basket,
        // with id 12, gets tag 2 and value 12. The pop-up tells baskets from fixed choices by tag,
        // so a place must stay below its firstFixedTag.
        QAction* item = popup->addChoice(basket.title, i, basket.basketId,
                                         FillPlaceholders(info, {basket.itemsCount, basket.itemsSize}));
        // Read back later: isSmart when the menu opens and on saving, iconName by
        // basketItemImageName.
        item->setProperty("isSmart", basket.isSmart);
        item->setProperty("iconName", basket.iconName);
        item->setIcon(QIcon(basket.iconName));
    }
    popup->addSeparator();
    popup->addChoice(text(QStringLiteral("any_basket")), kAnyBasketTag, kAnyBasketTag);
    // With no baskets the check is disabled, and isOn then counts it as off even if it is ticked.
    doNotReportOtherBasketCheck->setEnabled(!baskets.isEmpty());
    popup->setEnabled(!baskets.isEmpty() && doNotReportOtherBasketCheck->isChecked());
}

void QVSVSBPanelCntrl::basketCheckAction()
{
    doNotReportOtherBasketPopup->setEnabled(doNotReportOtherBasketCheck->isChecked()
                                            && doNotReportOtherBasketCheck->isEnabled());
    updateSummary();
}

// Puts saved criteria into every control except the name, which the callers set. The pop-up must
// have been filled beforehand.
void QVSVSBPanelCntrl::setupCriteriaToModify(const QVariantMap& criteria)
{
    loadAlwaysCheck->setChecked(criteria.value(kLoadAlwaysKey).toBool());
    // A saved array holds basket ids, or a string standing for all baskets. Ids pass unchanged, so
    // 4 and 7 tick those two baskets; a string becomes the tag of the fixed item, which is how
    // setValue finds it.
    QVariantList chosen;
    for (const QVariant& element : criteria.value(kBasketArrayKey).toList())
        chosen.append(element.typeId() == QMetaType::QString ? QVariant(kAnyBasketTag) : element);
    doNotReportOtherBasketPopup->setValue(chosen);
    doNotReportOtherBasketCheck->setChecked(!criteria.value(kBasketArrayKey).toList().isEmpty()
                                            && doNotReportOtherBasketCheck->isEnabled());
    // Called directly because setChecked sends no signal when the state stays the same, and the
    // pop-up's enabling would then be out of date.
    basketCheckAction();
    criteriaViewCntrl->setControlsValueFromCriteria(criteria);
    updateSummary();
}

QVariantMap QVSVSBPanelCntrl::collectCriteria()
{
    // The attributes, miscellaneous, music and photo panes, in this order.
    QVariantMap criteria = criteriaViewCntrl->criteriaValue();
    // The panes write into one shared map. The name, the load flag and the left-out baskets are
    // added by saveBasket.
    for (QVSVSBPane* pane : panes)
        pane->criteriaValue(criteria);
    return criteria;
}

bool QVSVSBPanelCntrl::isNameAlreadyTaken(const QString& name) const
{
    // A basket being modified may keep its own name, which is of course among the saved ones. A
    // background basket gets no such exception.
    if (isModified && !createInBackground && name == oldCriteria.value(sb_saving::kCriteriaKey).toMap().value(kBasketNameKey).toString())
        return false;
    return saved_baskets::isNameAlreadyTaken(delegate.savedBaskets(), name);
}

void QVSVSBPanelCntrl::enableSaving()
{
    createBtn->setEnabled(!gathering);
    modifyInstallBtn->setEnabled(!gathering);
}

void QVSVSBPanelCntrl::performAction(int tag)
{
    saveBasket(tag);
}

// Returns the id of the stored basket, or 0 when nothing was stored: on closing, with invalid
// criteria or with a name already in use. Any tag other than the two saving ones counts as
// closing.
int QVSVSBPanelCntrl::saveBasket(int tag)
{
    // A basket made without the sheet is always a new one, whatever the sheet showed last.
    const bool modifying = isModified && !createInBackground;
    // Forgets the basket that was shown, so that a later save is not taken for a change to it.
    const auto endShowing = [this] {
        isModified = false;
        oldCriteria.clear();
    };
    if (tag != kCreateTag && tag != kModifyInstallTag) {
        miscView->setStopGather();
        if (!createInBackground)
            panel_->done(0);
        endShowing();
        return 0;
    }
    miscView->setStopGather();
    // From here two versions are built. live goes to the delegate for the basket in use, while
    // saved, copied from it below, goes to the store.
    QVariantMap live = collectCriteria();
    if (!sb_saving::criteriaIsValid(live)) {
        if (!createInBackground) {
            panel_->done(0);
            pl::beep();
            delegate.showInfoMessage(kNoCriteriaKey);
        }
        endShowing();
        return 0;
    }
    const QString name = nameFld->text().isEmpty() ? defaultName() : nameFld->text();
    if (isNameAlreadyTaken(name)) {
        if (!createInBackground)
            QVSVErrorDelegate::sharedControl().showError(kNameTakenKey, QString(), {name});
        // isModified and oldCriteria are kept here, unlike on the other early returns, because the
        // user may correct the name and save again. A background caller just gets the 0.
        return 0;  // the sheet stays open with everything in it
    }
    if (!createInBackground)
        panel_->done(0);
    live.insert(kBasketNameKey, name);
    live.insert(kLoadAlwaysKey, loadAlwaysCheck->isChecked());
    QVariantMap saved = live;
    QStringList manualTitles;
    bool noBasketLeft = false;
    if (isOn(doNotReportOtherBasketCheck)) {
        QList<sb_saving::LeftOutChoice> chosen;
        QVariantList liveArray;
        for (QAction* item : doNotReportOtherBasketPopup->choices()) {
            if (!item->isChecked() || !item->isEnabled())
                continue;
            const bool any = item->data().toInt() == kAnyBasketTag;
            chosen.append({any, item->property("isSmart").toBool(), item->property("value").toInt(), item->text()});
            // A string in first place means all baskets: it replaces the ids gathered so far and
            // keeps later ones out. Ticking 4, 7 and the fixed item therefore gives that one
            // value, in whatever order the items come.
            if (any)
                liveArray = {kAllBasketsStoredValue};
            else if (liveArray.isEmpty() || liveArray.first().typeId() != QMetaType::QString)
                liveArray.append(item->property("value").toInt());
        }
        if (!liveArray.isEmpty())
            live.insert(kBasketArrayKey, liveArray);
        // The stored array may hold less than was chosen. manualTitles brings back the names that
        // must also go from the saved description.
        const QVariantList stored = sb_saving::savedBasketArray(chosen, &manualTitles);
        // True if something was chosen but nothing of it is stored; the whole leave-out phrase is
        // then taken out of the saved description.
        noBasketLeft = stored.isEmpty() && !chosen.isEmpty();
        if (stored.isEmpty())
            saved.remove(kBasketArrayKey);
        else
            saved.insert(kBasketArrayKey, stored);
    }
    const QVSVSmartBasketCriteria model(live);
    saved = sb_saving::removeFoundItems(saved);

    QVariantMap baskets = delegate.savedBaskets();
    QVariantList columns;
    // Columns are worked out for a new basket alone, from the kind of criteria and of search. When
    // modifying, the list is passed on empty.
    if (!modifying) {
        QVariantMap sessions;
        if (QVSVPreferences* prefs = GetGlobalPrefs())
            sessions = prefs->objectForKey(sb_saving::kListViewSessionsKey).toMap();
        // Reached when there are no preferences or they hold no sessions yet.
        if (sessions.isEmpty())
            sessions = QVSVColumnSessions::defaultListViewSessions();
        columns = sb_saving::columnsForSession(
            sessions, sb_saving::columnSessionKey(model.isSongTags(), model.isPhotoTag(),
                                                  settings.value(QStringLiteral("isSameSearch")).toBool(),
                                                  settings.value(QStringLiteral("isSearchSong")).toBool(),
                                                  settings.value(QStringLiteral("isSearchExif")).toBool()));
    }
    const sb_saving::Saved result =
        sb_saving::saveBasket(baskets, name, saved, savedDescriptionHtml(live, manualTitles, noBasketLeft), modifying ? oldCriteria : QVariantMap(), columns);
    // Stored before the delegate is told, so the basket can already be found under its id.
    // setBasketID also reads it back from this store.
    delegate.storeSavedBaskets(baskets);
    const QVariantList entryColumns = result.entry.value(sb_saving::kColumnsKey).toList();
    if (!modifying) {
        delegate.createSmartBasket(live, descriptionHtml(), entryColumns, result.basketId);
        ++basketCreatedCount;
    } else {
        const QString oldName = oldCriteria.value(sb_saving::kCriteriaKey).toMap().value(kBasketNameKey).toString();
        // A new name is announced even when the basket is not shown. Its contents are passed on
        // only if it is shown or the second button asked for that; otherwise the change is just
        // stored.
        if (oldName != name)
            delegate.announceBasketRenamed(result.basketId, name);
        if (tag == kModifyInstallTag || isInstalled)
            delegate.modifySmartBasket(live, descriptionHtml(), entryColumns, result.basketId, false);
    }
    // A background basket must not clear the state of a sheet that was modifying another one. For
    // a new basket made in the sheet, both fields are already empty.
    if (modifying)
        endShowing();
    return result.basketId;
}

// Sets up what saveBasket will read from the controls. The two checks are turned off so that
// choices from an earlier showing do not slip into the new basket; createInBackground stays set
// until showPanel.
void QVSVSBPanelCntrl::prepareBackgroundBasket(const QString& name)
{
    createInBackground = true;
    nameFld->setText(name);
    loadAlwaysCheck->setChecked(false);
    doNotReportOtherBasketCheck->setChecked(false);
}

int QVSVSBPanelCntrl::basketWithLocation(const QVariantMap& info)
{
    const QString format = pl::localizedString(saved_baskets::kLocationBasketNameKey);
    const QVariantMap baskets = delegate.savedBaskets();
    QString name = numbered(format, basketCreatedCount);
    // Counts up in the shared counter: if the name with 3 is taken, 4 is tried, and saving then
    // moves the counter to 5.
    while (saved_baskets::isNameAlreadyTaken(baskets, name))
        name = numbered(format, ++basketCreatedCount);
    prepareBackgroundBasket(name);
    criteriaViewCntrl->setupCriteriaForLocation(info.value(QStringLiteral("path")).toString(),
                                                short(info.value(QStringLiteral("option")).toInt()));
    const int basketId = saveBasket(kCreateTag);
    // With 0 nothing was stored, so there is no entry to give a type.
    if (basketId > 0)
        setBasketID(basketId, saved_baskets::kLocationBasketType);
    return basketId;
}

// Keeps the wanted name if it is free and otherwise adds a number: with the counter at 2, "Photos"
// becomes "Photos 2", or "Photos 3" if that is taken too. The lambda reads the counter afresh at
// each call.
int QVSVSBPanelCntrl::basketWithStrategy(const QVariantMap& criteria)
{
    const QString wanted = criteria.value(kBasketNameKey).toString();
    const QVariantMap baskets = delegate.savedBaskets();
    QString name = wanted;
    if (saved_baskets::isNameAlreadyTaken(baskets, name)) {
        const auto candidate = [&]() -> QString {
            return wanted + QLatin1Char(' ') + QString::number(basketCreatedCount);
        };
        while (saved_baskets::isNameAlreadyTaken(baskets, candidate()))
            ++basketCreatedCount;
        name = candidate();
    }
    prepareBackgroundBasket(name);
    // The basket holds what the panes read back of the strategy's criteria.
    criteriaViewCntrl->setControlsValueFromCriteria(criteria);
    updateSummary();
    const int basketId = saveBasket(kCreateTag);
    if (basketId > 0)
        setBasketID(basketId, saved_baskets::kStrategyBasketType);
    return basketId;
}

// Adds the type to an entry that has already been stored; an unknown id changes nothing. The maps
// are copies, so the entry goes back into the baskets and the baskets back into the store.
void QVSVSBPanelCntrl::setBasketID(int basketId, int type)
{
    QVariantMap baskets = delegate.savedBaskets();
    const QString key = saved_baskets::keyOfBasketId(baskets, basketId);
    if (key.isEmpty())
        return;
    QVariantMap entry = baskets.value(key).toMap();
    entry.insert(saved_baskets::kBasketTypeKey, type);
    baskets.insert(key, entry);
    delegate.storeSavedBaskets(baskets);
}


QString QVSVSBPanelCntrl::descriptionHtml() const
{
    return criteriaViewCntrl->descriptionText()->toHtml();
}

QString QVSVSBPanelCntrl::savedDescriptionHtml(const QVariantMap& criteria, const QStringList& manualTitles,
                                               bool noBasketLeft) const
{
    // Works on a clone, so the text shown in the sheet keeps its names. clone() without a parent
    // leaves ownership with the caller.
    std::unique_ptr<QTextDocument> description(criteriaViewCntrl->descriptionText()->clone());
    const auto labelNumbers = [&criteria](const QString& structKey) {
        QList<int> numbers;
        for (const QVariant& number : criteria.value(structKey).toMap().value(QStringLiteral("whichItems")).toList())
            numbers.append(number.toInt());
        return numbers;
    };
    // The same position is handed to both calls, so their order matters: the location labels come
    // before the duplicate ones.
    int position = 0;
    if (criteria.value(QStringLiteral("isSorvaneLabel")).toBool())
        sb_description::changeLabelNamesWithColorNames(*description, labelNumbers(QStringLiteral("sorvaneLabelStruct")), &position);
    if (criteria.value(QStringLiteral("isDuplicateIn")).toBool())
        sb_description::changeLabelNamesWithColorNames(*description, labelNumbers(QStringLiteral("duplicateInStruct")), &position);
    for (const QString& title : manualTitles)
        sb_description::removeManualBasketName(*description, title);
    if (noBasketLeft)
        sb_description::removeString(*description, excludeCheckName);
    return description->toHtml();
}

// Lists every pop-up item with its state, ticked or not. The leave-out option is on only if at
// least one item is both ticked and enabled, so a check whose sole ticked item is greyed out
// counts as off.
sbpane::SummaryOptions QVSVSBPanelCntrl::summaryOptions() const
{
    sbpane::SummaryOptions options;
    options.excludeCheckName = excludeCheckName;
    options.loadAlways = loadAlwaysCheck->isChecked();
    options.loadAlwaysTitle = loadAlwaysCheck->text();
    bool anyChosen = false;
    for (QAction* item : doNotReportOtherBasketPopup->choices()) {
        sbpane::MenuItemState state;
        state.tag = item->data().toInt();
        state.title = item->text();
        state.enabled = item->isEnabled();
        state.on = item->isChecked();
        anyChosen = anyChosen || (state.on && state.enabled);
        options.basketItems.append(state);
    }
    options.doNotReportOtherBasket = isOn(doNotReportOtherBasketCheck) && anyChosen;
    return options;
}

// Empty when no item has the tag or the item was given no icon name, as with the any-basket item.
QString QVSVSBPanelCntrl::basketItemImageName(int tag) const
{
    for (QAction* item : doNotReportOtherBasketPopup->choices())
        if (item->data().toInt() == tag)
            return item->property("iconName").toString();
    return {};
}

void QVSVSBPanelCntrl::updateSummary()
{
    // The tests let the connected slots call this before the criteria view exists.
    if (criteriaViewCntrl && criteriaViewCntrl->criteriaView())
        criteriaViewCntrl->criteriaView()->updateCriteriaSummary();
}

// Fills a table shared by all controllers. Each new controller writes the same three entries
// again, which changes nothing.
void registerPaneLoaders()
{
    auto& loaders = QVSVSBCriteriaViewCntrl::paneLoaders();
    const auto loader = [](auto make) {
        // The maker is captured by value, as the loader outlives this call. The width comes from
        // the caller and the height from the pane's own size hint.
        return [make](int width, QVSVSBCriteriaViewCntrl*) -> QVSVSBCriteriaSuperview* {
            QVSVSBPane* pane = make();
            pane->resize(width, pane->sizeHint().height());
            return pane;
        };
    };
    loaders[QVSVSBMiscView::kPaneTag] = loader([] { return new QVSVSBMiscView(); });
    loaders[QVSVSBMusicView::kPaneTag] = loader([] { return new QVSVSBMusicView(); });
    loaders[QVSVSBPhotoView::kPaneTag] = loader([] { return new QVSVSBPhotoView(); });
}

// Must run before the first editor is asked for. Each call of the factory makes a new controller,
// owned by whoever receives it.
void installSmartBasketEditor()
{
    smart_basket_editor::setFactory([](QVSVSmartBasketEditorDelegate& delegate, const QVariantMap& settings) {
        return std::make_unique<QVSVSBPanelCntrl>(delegate, settings);
    });
}
