/*
 * Builds a window's submenus for saved criteria, scan lists and strategies, and carries out what
 * their items ask for. The fixed items are made once in the constructor; the named items in front
 * of them are rebuilt from preferences each time a menu is about to show, and then every item is
 * validated. Tags tell the handlers which action an item stands for, and a set-name property tells
 * a saved set from the last-used one. Handlers validate again when triggered, then pass the work
 * to the shared save and remove sheets, the file panel or the window's panes. The menus can also
 * be hung on a Search menu that outlives this object, so the destructor detaches them before
 * deleting them.
 */
#include "search_window/ui/QVSVSavedSetsMenus.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "engine/search/QVSVSearchController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "platform/strings.h"
#include "search_window/NamedSets.h"
#include "search_window/QVSVSearchRoad.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVNamedSetSheets.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "search_window/ui/QVSVStrategyHosting.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QMenu>

namespace {

const QString kNoCriteriaKey = QStringLiteral("No_Criteria");
const char* const kTagProperty = "tag";
const char* const kSetNameProperty = "setName";
const char* const kStrategyProperty = "isStrategy";

// One exporter serves all windows and stays empty until setCriteriaExporter is called, so callers
// test it before use. It is allocated and never freed, which keeps it usable during static
// destruction.
QVSVSavedSetsMenus::CriteriaExporter& criteriaExporter()
{
    static QVSVSavedSetsMenus::CriteriaExporter& exporter = *new QVSVSavedSetsMenus::CriteriaExporter;
    return exporter;
}

// A null item and an item without the property both give 0, so separators and untagged items fall
// through to the default cases.
int tagOf(const QAction* item)
{
    return item ? item->property(kTagProperty).toInt() : 0;
}

QAction* fixedItem(QMenu* menu, const char* key, int tag)
{
    QAction* item = menu->addAction(pl::localizedString(QString::fromLatin1(key)));
    item->setProperty(kTagProperty, tag);
    return item;
}

// Missing preferences read as an empty map, which lets the callers treat "no preferences" and
// "nothing saved" alike.
QVariantMap prefsDictionary(const QString& key)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs ? named_sets::dictionary(*prefs, key) : QVariantMap();
}

QVariant prefsValue(const QString& key)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs ? prefs->objectForKey(key) : QVariant();
}

QString descriptionText(const QVariant& entry)
{
    return QString::fromUtf8(entry.toMap().value(named_sets::kDescriptionDataKey).toByteArray());
}

// Removes the named items: everything before the first fixed item.
QAction* clearNamedItems(QMenu* menu)
{
    // The loop walks a copy of the action list, because removeAction changes the menu's own list.
    // It relies on the Save-tagged item being the first fixed one in each menu; separators among
    // the named items go too. If no such item exists the menu is emptied and null is returned,
    // which makes later insertions append.
    const QList<QAction*> items = menu->actions();
    QAction* firstFixed = nullptr;
    for (QAction* item : items) {
        if (tagOf(item) == QVSVSavedSetsMenus::SaveTag) {
            firstFixed = item;
            break;
        }
        menu->removeAction(item);
        // Deletion waits for the event loop, so an action that is still delivering a signal is not
        // destroyed under it.
        item->deleteLater();
    }
    return firstFixed;
}

}  // namespace

// Creates the menus without a parent, so this object owns them and deletes them itself. Only fixed
// items exist while the constructor runs; named items get their connections when they are built.
QVSVSavedSetsMenus::QVSVSavedSetsMenus(QVSVSearchPanel& window)
    : window_(window)
    , criteriaMenu_(new QMenu)
    , listToScanMenu_(new QMenu)
    , strategyMenu_(new QMenu)
{
    criteriaMenu_->setObjectName(QStringLiteral("subManageCriteriaMenu"));
    listToScanMenu_->setObjectName(QStringLiteral("subManageListScanMenu"));
    criteriaMenu_->setToolTipsVisible(true);
    listToScanMenu_->setToolTipsVisible(true);
    fixedItem(criteriaMenu_, "Save_Criteria", SaveTag);
    fixedItem(criteriaMenu_, "Remove_Criteria", RemoveTag);
    criteriaMenu_->addSeparator();
    fixedItem(criteriaMenu_, "Export_Criteria", ExportTag)->setToolTip(pl::localizedString(QStringLiteral("Export_Criteria_Descr")));
    fixedItem(criteriaMenu_, "Import_Criteria", ImportTag)->setToolTip(pl::localizedString(QStringLiteral("Import_Criteria_Descr")));
    fixedItem(listToScanMenu_, "Save_list_To_Scan", SaveTag);
    fixedItem(listToScanMenu_, "Remove_list_To_Scan", RemoveTag);
    strategyMenu_->setObjectName(QStringLiteral("subStrategyMenu"));
    strategyMenu_->setToolTipsVisible(true);
    for (const auto& [key, tag] : {std::pair{"New_Strategy", int(SaveTag)}, std::pair{"Open_Current_Strategy", int(OpenTag)}}) {
        QAction* item = fixedItem(strategyMenu_, key, tag);
        // The init-capture copies tag because a structured binding cannot portably be captured by
        // name in C++17.
        connect(item, &QAction::triggered, this, [this, item, tag = tag] {
            // The enabled state dates from the last time the menu was shown, so the item is
            // validated again at the moment it fires, and the hosting pointer is tested before
            // use.
            if (validateMenuItem(item) && window_.strategyHosting())
                window_.strategyHosting()->showStrategyAction(tag);
        });
    }
    strategyMenu_->addSeparator();
    QAction* removeStrategy = fixedItem(strategyMenu_, "Remove_Strategy", RemoveTag);
    connect(removeStrategy, &QAction::triggered, this, [this, removeStrategy] {
        if (validateMenuItem(removeStrategy))
            QVSVNamedSetRemove::sharedControl().showRemovePanel(named_sets::kSavedStrategyKey,
                                                                QStringLiteral("strategy"), window_.panel());
    });
    connect(strategyMenu_, &QMenu::aboutToShow, this, [this] {
        collectStrategyMenuItems(strategyMenu_);
        validate(strategyMenu_);
    });
    // This runs before any named item is inserted, so each fixed action gets exactly one
    // connection. Separators are connected as well.
    for (QAction* item : criteriaMenu_->actions())
        connect(item, &QAction::triggered, this, [this, item] { toolbarManageCriteriaAction(item); });
    for (QAction* item : listToScanMenu_->actions())
        connect(item, &QAction::triggered, this, [this, item] { manageListToScanAction(item); });
    // Rebuilding has to precede validation, since freshly inserted actions start enabled.
    connect(criteriaMenu_, &QMenu::aboutToShow, this, [this] {
        collectCriteriaMenuItems(criteriaMenu_);
        validate(criteriaMenu_);
    });
    connect(listToScanMenu_, &QMenu::aboutToShow, this, [this] {
        collectListToScanMenuItems(listToScanMenu_);
        validate(listToScanMenu_);
    });
}

void QVSVSavedSetsMenus::setCriteriaExporter(CriteriaExporter exporter)
{
    criteriaExporter() = std::move(exporter);
}

QVSVSavedSetsMenus::~QVSVSavedSetsMenus()
{
    // The Search menu outlives the window: its items lose this window's submenus.
    if (searchMenu_) {
        // An action does not own its menu, so the items are detached while the submenu pointers
        // can still be compared; after the deletes there would be nothing to match. Only items
        // that carry this object's menus are touched, so another window's submenus stay in place.
        for (QAction* item : searchMenu_->actions()) {
            if (item->menu() == criteriaMenu_ || item->menu() == listToScanMenu_ || item->menu() == strategyMenu_)
                item->setMenu(static_cast<QMenu*>(nullptr));
        }
    }
    delete criteriaMenu_;
    delete listToScanMenu_;
    delete strategyMenu_;
}

// Hangs the submenus on the Search menu's items by tag and remembers the menu for the destructor.
// Calling it for another window moves the same items to that window's submenus.
void QVSVSavedSetsMenus::setupSearchMenu(QMenu* searchMenu)
{
    if (!searchMenu)
        return;
    searchMenu_ = searchMenu;
    for (QAction* item : searchMenu->actions()) {
        switch (tagOf(item)) {
        case 2:
            item->setMenu(listToScanMenu_.data());
            item->setEnabled(true);
            break;
        case 6:
            item->setMenu(criteriaMenu_.data());
            item->setEnabled(true);
            break;
        case 5:
            item->setMenu(strategyMenu_.data());
            item->setEnabled(true);
            break;
        default:
            break;
        }
    }
}

// Creates an item owned by the menu and inserts it ahead of before, or at the end when before is
// null. The criteria flag fixes which handler gets the item. The caller adds the set name, and an
// item left without one means the last-used set.
QAction* QVSVSavedSetsMenus::namedItem(QMenu* menu, QAction* before, const QString& title, const QString& toolTip,
                                       bool criteria)
{
    auto* item = new QAction(title, menu);
    item->setProperty(kTagProperty, NamedTag);
    item->setToolTip(toolTip);
    menu->insertAction(before, item);
    connect(item, &QAction::triggered, this, [this, item, criteria] {
        if (criteria)
            toolbarManageCriteriaAction(item);
        else
            manageListToScanAction(item);
    });
    return item;
}

// Order from top to bottom: last used, separator, saved names, separator, fixed items. With a
// last-used set and names A and B this gives Last, line, A, B, line, Save; with only a last-used
// set it gives Last, line, Save.
void QVSVSavedSetsMenus::collectCriteriaMenuItems(QMenu* menu)
{
    QAction* fixed = clearNamedItems(menu);
    const QVariantMap saved = prefsDictionary(named_sets::kSavedCriteriaKey);
    const QVariantMap last = prefsValue(last_used_keys::criteria).toMap();
    if (!last.isEmpty()) {
        QAction* item = namedItem(menu, fixed, pl::localizedString(QStringLiteral("Last_Criteria_Used")),
                                  descriptionText(last), true);
        // Setting an invalid QVariant leaves the dynamic property absent, so the handler reads an
        // invalid name and takes the last-used criteria.
        item->setProperty(kSetNameProperty, QVariant());
        menu->insertSeparator(fixed);
    }
    const QStringList names = named_sets::sortedNames(saved);
    for (const QString& name : names) {
        QAction* item = namedItem(menu, fixed, name, descriptionText(saved.value(name)), true);
        item->setProperty(kSetNameProperty, name);
    }
    // Without a last-used set the names lead straight into the fixed items.
    if (!names.isEmpty() && !last.isEmpty())
        menu->insertSeparator(fixed);
}

void QVSVSavedSetsMenus::collectListToScanMenuItems(QMenu* menu)
{
    QAction* fixed = clearNamedItems(menu);
    const QVariantMap saved = prefsDictionary(named_sets::kSavedListToScanKey);
    const QVariantList last = prefsValue(named_sets::kLastListToScanKey).toList();
    const QStringList names = named_sets::sortedNames(saved);
    if (!last.isEmpty()) {
        namedItem(menu, fixed, pl::localizedString(QStringLiteral("Last_ListToScan_Used")),
                  named_sets::locationToolTip(last), false);
        // This separator is needed only between the last-used entry and the names. The one at the
        // end divides either of them from the fixed items, so a lone last-used entry gets a single
        // line and an empty collection gets none.
        if (!names.isEmpty())
            menu->insertSeparator(fixed);
    }
    for (const QString& name : names) {
        QAction* item = namedItem(menu, fixed, name, named_sets::locationToolTip(saved.value(name).toList()), false);
        item->setProperty(kSetNameProperty, name);
    }
    if (!names.isEmpty() || !last.isEmpty())
        menu->insertSeparator(fixed);
}

// Unlike the other two menus, each item here holds a copy of its record in its connection, so a
// trigger installs what was stored when the menu was built and does not read preferences again. No
// set-name property is needed for that.
void QVSVSavedSetsMenus::collectStrategyMenuItems(QMenu* menu)
{
    QAction* fixed = clearNamedItems(menu);
    const QVariantMap saved = prefsDictionary(named_sets::kSavedStrategyKey);
    const QVariantMap last = prefsValue(QStringLiteral("Last Strategy Used")).toMap();
    // A strategy item replays its record: the last one used, or the one saved under the item's name.
    const auto strategyItem = [this, menu, fixed](const QString& title, const QVariant& record) {
        auto* item = new QAction(title, menu);
        item->setProperty(kTagProperty, NamedTag);
        item->setProperty(kStrategyProperty, true);
        item->setToolTip(descriptionText(record));
        menu->insertAction(fixed, item);
        connect(item, &QAction::triggered, this, [this, item, record] {
            if (validateMenuItem(item) && window_.strategyHosting())
                window_.strategyHosting()->installSavedStrategy(record.toMap());
        });
    };
    if (!last.isEmpty()) {
        strategyItem(pl::localizedString(QStringLiteral("Last_Strategy_Used")), last);
        menu->insertSeparator(fixed);
    }
    const QStringList names = named_sets::sortedNames(saved);
    for (const QString& name : names)
        strategyItem(name, saved.value(name));
    // The names are closed off by a line whether or not a last-used entry precedes them: A and B
    // alone give A, B, line, then the fixed items.
    if (!names.isEmpty())
        menu->insertSeparator(fixed);
}

// Separators are skipped, because their tag of 0 would otherwise be judged as an ordinary item.
void QVSVSavedSetsMenus::validate(QMenu* menu) const
{
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator())
            item->setEnabled(validateMenuItem(item));
    }
}

// Decides whether an item may act now, both for greying it out and as the gate in the handlers.
// The item must not be null. Membership is tested for strategy first and criteria second, and
// whatever remains is treated as a scan-list item.
bool QVSVSavedSetsMenus::validateMenuItem(const QAction* item) const
{
    // Nothing is allowed before start-up has finished or while another window is active. An open
    // sheet that has the focus therefore disables these items as well.
    if (!window_.startUpTerminated() || QApplication::activeWindow() != window_.panel())
        return false;
    const bool criteriaItem = item->parent() == criteriaMenu_ || criteriaMenu_->actions().contains(item);
    const int tag = tagOf(item);
    if (strategyMenu_->actions().contains(item)) {
        if (window_.isBasicMode() || !window_.strategyHosting())
            return false;
        const QVSVStrategyHosting& strategy = *window_.strategyHosting();
        switch (tag) {
        case SaveTag:
            return !strategy.isStrategyVisible();
        case OpenTag:
            // Reopening needs an existing assistant that is currently hidden; starting a new
            // strategy needs only that none is visible.
            return strategy.assistant() && !strategy.isStrategyVisible();
        case RemoveTag:
            return !prefsDictionary(named_sets::kSavedStrategyKey).isEmpty();
        default:
            return true;
        }
    }
    const bool strategyShown = window_.strategyHosting() && window_.strategyHosting()->isStrategyVisible();
    if (criteriaItem) {
        // Criteria items require built panes outside basic mode and no visible strategy. This also
        // covers loading, since a saved set is written into those panes.
        if (window_.isBasicMode() || strategyShown || !window_.criteriaHosting() || !window_.criteriaHosting()->isBuilt())
            return false;
        if (tag == RemoveTag)
            return !prefsDictionary(named_sets::kSavedCriteriaKey).isEmpty();
        // Saving and exporting need criteria that could be searched for.
        if (tag == SaveTag || tag == ExportTag)
            return window_.searchRoad()
                   && QVSVSearchRoad::criteriaAreSearchable(window_.criteriaHosting()->criteriaDictionary(false))
                   && (tag == SaveTag || criteriaExporter());
        return true;
    }
    if (tag == RemoveTag)
        return !prefsDictionary(named_sets::kSavedListToScanKey).isEmpty();
    if (tag == SaveTag) {
        // The list is saved only when it would be searched as it stands.
        QVariantMap request;
        // The request is filled only as a by-product and dropped; the return value alone decides.
        return window_.searchRoad() && window_.searchRoad()->listToScan(request, false);
    }
    // Named scan-list items reach this line, which is why manageListToScanAction can use the
    // locations controller without testing it.
    return window_.scanListCntrl() != nullptr;
}

// Handles fixed and named criteria items alike. Every tag without a case of its own counts as a
// set to load.
void QVSVSavedSetsMenus::toolbarManageCriteriaAction(const QAction* sender)
{
    if (!validateMenuItem(sender))
        return;
    QVSVCriteriaHosting* panes = window_.criteriaHosting();
    QVSVSearchRoadWiring* road = window_.searchRoad();
    switch (tagOf(sender)) {
    case SaveTag: {
        // Validation has passed, but collecting can still yield nothing; then the user gets a beep
        // and a message and no sheet opens.
        const std::optional<QVariantMap> criteria = road ? road->road().collectCriteria(false) : std::nullopt;
        if (!criteria) {
            QApplication::beep();
            window_.installInfoTimer(kNoCriteriaKey);
            return;
        }
        QVariantMap value = *criteria;
        // The description is stored inside the record itself, where the tooltips here and the
        // remove sheet's detail text look for it.
        value.insert(named_sets::kDescriptionDataKey, road->descriptionData());
        QVSVNamedSetSave::sharedControl().askNameToSave({named_sets::kSavedCriteriaKey, value}, window_.panel());
        return;
    }
    case RemoveTag:
        QVSVNamedSetRemove::sharedControl().showRemovePanel(named_sets::kSavedCriteriaKey, QStringLiteral("criteria"),
                                                         window_.panel());
        return;
    case ExportTag:
        if (criteriaExporter())
            criteriaExporter()(window_);
        return;
    case ImportTag: {
        QVFilePanel::Request request;
        request.mode = QVFilePanel::Mode::OpenFile;
        request.window = window_.panel();
        request.title = pl::localizedString(QStringLiteral("ask_criteria_type"));
        request.objectName = QStringLiteral("importCriteriaPanel");
        request.suffixes = {QStringLiteral("svcri")};
        // The file panel answers through a callback, and this object may be gone by then. The
        // guard is tested first because every other check reads members through this.
        QVFilePanel::ask(std::move(request), [self = QPointer<QObject>(this), this](const QStringList& chosen) {
            // A file chosen while a search runs changes nothing.
            if (!self || chosen.isEmpty() || (window_.searchRoad() && window_.searchRoad()->road().isSearching()))
                return;
            window_.setCriteriaFileToLoad(chosen.constFirst());
            window_.criteriaPanesDidLoad();
        });
        return;
    }
    default: {
        // The last-used item loads the last criteria even when a saved set bears the same title.
        const QVariant name = sender->property(kSetNameProperty);
        const QVariantMap criteria = name.isValid()
                                         ? prefsDictionary(named_sets::kSavedCriteriaKey).value(name.toString()).toMap()
                                         : prefsValue(last_used_keys::criteria).toMap();
        // A set that is missing or empty leaves the current controls as they are.
        if (panes && !criteria.isEmpty())
            panes->setControlsValueFromCriteria(criteria);
        return;
    }
    }
}

// Scan-list counterpart of the criteria handler. Validation guarantees a search road for Save and
// a locations controller for loading, so neither is tested again below.
void QVSVSavedSetsMenus::manageListToScanAction(const QAction* sender)
{
    if (!validateMenuItem(sender))
        return;
    switch (tagOf(sender)) {
    case SaveTag: {
        QVariantMap request;
        if (!window_.searchRoad()->listToScan(request, false))
            return;
        // The locations go under the scan-list key, while the excluded apps travel in the same
        // request with a key of their own. Setting keepExcluded is what makes the save sheet show
        // its check box.
        named_sets::SaveRequest save{named_sets::kSavedListToScanKey, request.value(scan_list_keys::listToScan)};
        save.keepExcluded = true;
        save.excludedApps = request.value(last_used_keys::requestExcludedApps).toList();
        save.excludedAppsKey = named_sets::kSavedExcludedAppsKey;
        QVSVNamedSetSave::sharedControl().askNameToSave(save, window_.panel());
        return;
    }
    case RemoveTag:
        QVSVNamedSetRemove::sharedControl().showRemovePanel(named_sets::kSavedListToScanKey,
                                                         QStringLiteral("list to scan"), window_.panel());
        return;
    default: {
        const QVariant name = sender->property(kSetNameProperty);
        const QVariantList list =
            name.isValid() ? prefsDictionary(named_sets::kSavedListToScanKey).value(name.toString()).toList()
                           : prefsValue(named_sets::kLastListToScanKey).toList();
        // Exclusions live in a separate dictionary under the same set name. If a set named "Work"
        // has locations but no entry there, the lookup gives an empty list, and that empty list is
        // still passed on below.
        const QVariantList excluded =
            name.isValid() ? prefsDictionary(named_sets::kSavedExcludedAppsKey).value(name.toString()).toList()
                           : prefsValue(named_sets::kLastExcludedAppsKey).toList();
        QVSVScanListCntrl* locations = window_.scanListCntrl();
        locations->setListToScan({{scan_list_keys::listToScan, list}}, false);
        locations->setExcludedApps(excluded);
        // The summary is refreshed only after both the list and the exclusions have been handed
        // over, and only where criteria panes exist outside basic mode.
        if (!window_.isBasicMode() && window_.criteriaHosting())
            window_.criteriaHosting()->updateCriteriaSummary();
        return;
    }
    }
}
