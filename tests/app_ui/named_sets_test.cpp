// Named sets of a search window: criteria sets and lists to search saved under a name from the Search
// menu, chosen again from it, and removed through their sheet.
#include "app/documents/CriteriaSetExport.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "core/state/ApplicationState.h"
#include "platform/strings.h"
#include "search_window/NamedSets.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVNamedSetSheets.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace results_testing;

namespace {

// Leaves the excluded key out when there is nothing to exclude, instead of storing an empty list.
// Comparisons with saved records rely on it: a list saved without exclusions has to equal
// folder(root) exactly.
QVariantMap folder(const QString& path, const QStringList& excluded = {})
{
    QVariantMap record{{"path", path}};
    if (!excluded.isEmpty())
        record.insert("excluded", excluded);
    return record;
}

QStringList titles(QMenu* menu)
{
    QStringList result;
    for (QAction* item : menu->actions())
        result << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return result;
}

// Matches the whole text with case, so beta and Beta are different items; gives null when none
// fits.
QAction* itemTitled(QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

// Goes the way a user does: the Search menu is updated first, which decides whether the item with
// this tag is on, then the submenu is updated and returned. Null means the item is missing, off or
// without a submenu. Call it again after saving or removing something, as titles and states are
// brought up to date by the opening.
QMenu* openSubmenu(QVSVApplicationMenus& menus, int tag)
{
    QMenu* search = menus.outlets().searchMenu;
    emit search->aboutToShow();
    QAction* item = QVSVApplicationMenus::itemWithTag(search, tag);
    if (!item || !item->isEnabled() || !item->menu())
        return nullptr;
    emit item->menu()->aboutToShow();
    return item->menu();
}

// Works on the shared save sheet, which has to be up already; an ASSERT here ends just this
// helper. Without a value for keep the box stays as the sheet set it. Whether the sheet closes is
// for the caller to check, since a taken name leaves it open.
void saveUnder(const QString& name, std::optional<bool> keep = std::nullopt)
{
    QVSVNamedSetSave& sheet = QVSVNamedSetSave::sharedControl();
    ASSERT_TRUE(sheet.isVisible());
    sheet.nameField()->setText(name);
    if (keep)
        sheet.keepCheck()->setChecked(*keep);
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
}

struct SearchWindowFixture {
    // The saved sets and last-used values start empty, so the submenus begin with no names and no
    // last-used entry; a test can then compare whole lists of titles.
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Last Criteria Used", QVariantMap()},
                                          {"Saved Criteria", QVariantMap()},
                                          {"Saved list To Scan", QVariantMap()},
                                          {"Saved Excluded Apps", QVariantMap()},
                                          {"Last List to Scan Used", QVariantList()}}};
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    QVSVSearchPanel* search = nullptr;

    bool open()
    {
        search = documents.newDocument()->searchPanel();
        // The panes are built during start-up in the event loop. Both the build and the end of
        // start-up are waited for, up to 10 seconds; false lets the test stop with an ASSERT
        // before using them.
        if (!waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt()
                                    && search->startUpTerminated(); }, 10000))
            return false;
        search->panel()->activateWindow();
        QApplication::setActiveWindow(search->panel());
        QVSVWindowRegistry::shared().installMenuBar(search->panel());
        return true;
    }
};

}  // namespace

TEST(NamedSets, SavingAndRemovingKeepListsAndTheirExclusionsTogether)
{
    app_ui_testing::ScopedAppPrefs scoped({{"Saved list To Scan", QVariantMap()}, {"Saved Excluded Apps", QVariantMap()}});
    QVSVPreferences& prefs = scoped.prefs();
    // Two folders, one of them with an exclusion, plus excluded apps stored under a key of their
    // own. This lets the checks tell apart the exclusions inside the list and those beside it.
    named_sets::SaveRequest request{named_sets::kSavedListToScanKey,
                                    QVariantList{folder("/data", {"/data/skip"}), folder("/more")}};
    request.keepExcluded = true;
    request.excludedApps = {QVariantMap{{"tag", 1}}};
    request.excludedAppsKey = named_sets::kSavedExcludedAppsKey;

    // The last argument decides whether this save keeps exclusions: with true the list is stored
    // whole and the apps beside it, with false the excluded entries are stripped and no apps are
    // stored.
    EXPECT_EQ(named_sets::save(prefs, request, "", true), named_sets::SaveOutcome::EmptyName);
    ASSERT_EQ(named_sets::save(prefs, request, "Home", true), named_sets::SaveOutcome::Saved);
    EXPECT_EQ(named_sets::save(prefs, request, "Home", true), named_sets::SaveOutcome::NameTaken);
    EXPECT_EQ(named_sets::save(prefs, request, "home", false), named_sets::SaveOutcome::Saved)
        << "a name differing only in case is a second entry";
    const QVariantMap lists = named_sets::dictionary(prefs, named_sets::kSavedListToScanKey);
    EXPECT_EQ(lists.value("Home").toList(), request.value.toList());
    EXPECT_FALSE(lists.value("home").toList().front().toMap().contains("excluded"));
    QVariantMap excluded = named_sets::dictionary(prefs, named_sets::kSavedExcludedAppsKey);
    EXPECT_EQ(excluded.value("Home").toList(), request.excludedApps);
    EXPECT_FALSE(excluded.contains("home"));

    // A removed list takes its exclusions along, so a list saved again under its name has none.
    named_sets::remove(prefs, named_sets::kSavedListToScanKey, {"Home"});
    EXPECT_FALSE(named_sets::dictionary(prefs, named_sets::kSavedExcludedAppsKey).contains("Home"));
    // Home is saved with exclusions; home, so far without, is removed and saved with them; then
    // Home is removed and saved without. Just home may have exclusions in the end. A removal that
    // ignored case would lose them along with Home.
    named_sets::save(prefs, request, "Home", true);
    named_sets::remove(prefs, named_sets::kSavedListToScanKey, {"home"});
    named_sets::save(prefs, request, "home", true);
    named_sets::remove(prefs, named_sets::kSavedListToScanKey, {"Home"});
    ASSERT_EQ(named_sets::save(prefs, request, "Home", false), named_sets::SaveOutcome::Saved);
    excluded = named_sets::dictionary(prefs, named_sets::kSavedExcludedAppsKey);
    EXPECT_FALSE(excluded.contains("Home"));
    EXPECT_TRUE(excluded.contains("home"));

    // Sorted without regard to case: alpha, Alpha2, Beta. By character code the capitals would
    // come first, giving Alpha2, Beta, alpha.
    EXPECT_EQ(named_sets::sortedNames({{"Beta", 1}, {"alpha", 2}, {"Alpha2", 3}}),
              (QStringList{"alpha", "Alpha2", "Beta"}));
}

TEST(NamedSets, ListsAreDescribedLineByLine)
{
    // isAppSupport gets no line of its own in the description; the other two flags do, music
    // first.
    const QVariantMap libraries{{"isAppSupport", true}, {"isiTunes", true}, {"isMail", true}};
    const QVariantList records{libraries, folder("/Volumes/Disk/data", {"/Volumes/Disk/data/skip"})};
    // Entries are joined by a comma and a line break and the last one ends in a full stop.
    // Exclusions hang below their folder, one tab in for the heading and two for the paths.
    EXPECT_EQ(named_sets::listDescription(records),
              pl::localizedString("iTunes Music") + ",\n" + pl::localizedString("Mail e-mails") + ",\n"
                  + "/Volumes/Disk/data,\n\t" + pl::localizedString("Excluded:") + "\n\t\t/Volumes/Disk/data/skip.");
    EXPECT_EQ(named_sets::locationToolTip({folder("/Volumes/Disk/a"), QVariantMap{{"isAppSupport", true}, {"isiTunes", true}}}),
              "/Volumes/Disk/a,\n" + pl::localizedString("iTunes Music") + ".");
    EXPECT_EQ(named_sets::locationToolTip({}), QString());
}

TEST(NamedSets, CriteriaAreSavedChosenAndRemovedFromTheSearchMenu)
{
    SearchWindowFixture window;
    ASSERT_TRUE(window.open());
    QMenu* criteria = openSubmenu(window.menus, 6);
    ASSERT_TRUE(criteria);
    const QString save = pl::localizedString("Save_Criteria");
    const QString remove = pl::localizedString("Remove_Criteria");
    const QString exportItem = pl::localizedString("Export_Criteria");
    const QString import = pl::localizedString("Import_Criteria");
    EXPECT_EQ(titles(criteria), (QStringList{save, remove, "-", exportItem, import}));
    EXPECT_FALSE(itemTitled(criteria, remove)->isEnabled()) << "nothing saved yet";

    // The panes hold the duplicate criteria; save them twice under one name, then under another.
    window.search->criteriaHosting()->setControlsValueFromCriteria(duplicateCriteria());
    // The reference for the rest of the test. It is read back from the panes, not taken from
    // duplicateCriteria(), so later comparisons are between values that went through the same
    // controls.
    const QVariantMap chosen = window.search->criteriaHosting()->criteriaDictionary(false);
    // The items are validated when the menu opens: opened again, it offers to save these criteria.
    itemTitled(openSubmenu(window.menus, 6), save)->trigger();
    saveUnder("beta");
    EXPECT_FALSE(QVSVNamedSetSave::sharedControl().isVisible());
    QVariantMap saved = window.prefs.prefs().objectForKey("Saved Criteria").toMap();
    ASSERT_TRUE(saved.contains("beta"));
    EXPECT_FALSE(saved.value("beta").toMap().value("Description Data").toByteArray().isEmpty());

    itemTitled(openSubmenu(window.menus, 6), save)->trigger();
    saveUnder("beta");
    EXPECT_TRUE(QVSVNamedSetSave::sharedControl().isVisible()) << "a taken name keeps the sheet up";
    // Counted from the start of the test, so the one alert belongs to the taken name and the first
    // save showed none.
    EXPECT_EQ(window.alerts.alerts().shown.size(), 1);
    // The sheet is still up after the refusal, so another name can be given without going through
    // the menu.
    saveUnder("Alpha");
    EXPECT_FALSE(QVSVNamedSetSave::sharedControl().isVisible());

    criteria = openSubmenu(window.menus, 6);
    EXPECT_EQ(titles(criteria), (QStringList{"Alpha", "beta", save, remove, "-", exportItem, import}));
    EXPECT_TRUE(itemTitled(criteria, remove)->isEnabled());
    EXPECT_FALSE(itemTitled(criteria, "Alpha")->toolTip().isEmpty());

    // Choosing a set fills the panes with it again.
    window.search->criteriaHosting()->setControlsValueFromCriteria(QVariantMap{{"isName", true}});
    // Makes sure the panes really changed; otherwise the comparison after choosing beta would pass
    // without the set being applied.
    ASSERT_NE(window.search->criteriaHosting()->criteriaDictionary(false), chosen);
    itemTitled(criteria, "beta")->trigger();
    EXPECT_EQ(window.search->criteriaHosting()->criteriaDictionary(false), chosen);

    // A last-used set leads the menu, apart from the names.
    window.prefs.prefs().setObject(saved.value("beta"), "Last Criteria Used");
    // The preference was written directly, so the menu has to be opened again to take it in. The
    // names now stand between separators, with the last-used entry above them.
    criteria = openSubmenu(window.menus, 6);
    EXPECT_EQ(titles(criteria),
              (QStringList{pl::localizedString("Last_Criteria_Used"), "-", "Alpha", "beta", "-", save, remove, "-", exportItem, import}));

    // The remove sheet lists the names, describes one and removes two at once, staying up.
    itemTitled(criteria, remove)->trigger();
    QVSVNamedSetRemove& sheet = QVSVNamedSetRemove::sharedControl();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), window.search->panel());
    ASSERT_EQ(sheet.dList()->topLevelItemCount(), 2);
    EXPECT_EQ(sheet.dList()->topLevelItem(0)->text(0), "Alpha");
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    sheet.dList()->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(sheet.infoFld()->toPlainText().isEmpty());
    EXPECT_EQ(sheet.infoFld()->toPlainText(), QString::fromUtf8(saved.value("beta").toMap().value("Description Data").toByteArray()));
    // Adds Alpha to the selected beta, so one click on the remove button takes both rows.
    sheet.dList()->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(sheet.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.dList()->topLevelItemCount(), 0);
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    EXPECT_TRUE(window.prefs.prefs().objectForKey("Saved Criteria").toMap().isEmpty());
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());

    // Import fills the panes from a criteria-set file chosen in its panel.
    const QString file = testing_support::makeScratchFolder("import") + "/dups.svcri";
    // The file is made from the same criteria that filled the panes at the start, so a correct
    // import brings back the dictionary kept in chosen. The panes are set to something else first,
    // as otherwise an import without effect would pass.
    ASSERT_TRUE(criteria_export::writeCriteriaSet(
        file, criteria_export::criteriaSetDocument(duplicateCriteria(), "summary", "1", "", ""), nullptr));
    window.search->criteriaHosting()->setControlsValueFromCriteria(QVariantMap{{"isName", true}});
    itemTitled(openSubmenu(window.menus, 6), import)->trigger();
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel && panel->objectName() == "importCriteriaPanel");
    testing_support::chooseInFilePanel(panel, file);
    // Wait for the panel to end before comparing; until then the panes may hold the earlier
    // criteria.
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    EXPECT_EQ(window.search->criteriaHosting()->criteriaDictionary(false), chosen);
}

TEST(NamedSets, ListsToSearchAreSavedWithOrWithoutExclusionsFromTheSearchMenu)
{
    SearchWindowFixture window;
    ASSERT_TRUE(window.open());
    const QString root = makeTree({{"a/one.txt", QByteArray(10, 'x')}});
    const QVariantList list{folder(root, {root + "/a"})};
    const QVariantList apps{QVariantMap{{"tag", 3}, {"name", "Library"}}};
    // Puts a fixed list in place of the location list's answer, so a save from the menu has known
    // folders, exclusions and apps to store. True reports that there is a list.
    window.search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
        request.insert("listToScan", list);
        request.insert("ExcludedApps", apps);
        return true;
    });
    QMenu* lists = openSubmenu(window.menus, 2);
    ASSERT_TRUE(lists);
    const QString save = pl::localizedString("Save_list_To_Scan");
    const QString remove = pl::localizedString("Remove_list_To_Scan");
    EXPECT_EQ(titles(lists), (QStringList{save, remove}));

    itemTitled(lists, save)->trigger();
    EXPECT_TRUE(QVSVNamedSetSave::sharedControl().keepCheck()->isVisibleTo(&QVSVNamedSetSave::sharedControl()));
    saveUnder("kept", true);
    itemTitled(openSubmenu(window.menus, 2), save)->trigger();
    saveUnder("bare", false);
    const QVariantMap saved = window.prefs.prefs().objectForKey("Saved list To Scan").toMap();
    EXPECT_EQ(saved.value("kept").toList(), list);
    // Saved without exclusions, the record has lost its excluded key; an empty list under it would
    // not compare equal.
    EXPECT_EQ(saved.value("bare").toList(), QVariantList{folder(root)});
    QVariantMap excluded = window.prefs.prefs().objectForKey("Saved Excluded Apps").toMap();
    EXPECT_EQ(excluded.value("kept").toList(), apps);
    EXPECT_FALSE(excluded.contains("bare"));

    lists = openSubmenu(window.menus, 2);
    EXPECT_EQ(titles(lists), (QStringList{"bare", "kept", "-", save, remove}));
    // The folder has an exclusion in the stored list, but the tool tip names just the folder.
    EXPECT_EQ(itemTitled(lists, "kept")->toolTip(), root + ".");

    // Removing the kept list through the sheet removes its exclusions too.
    itemTitled(lists, remove)->trigger();
    QVSVNamedSetRemove& sheet = QVSVNamedSetRemove::sharedControl();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.titleField()->text(),
              QString(pl::localizedString("Remove_Saved_Title")).replace("%@", pl::localizedString("list to scan")));
    sheet.dList()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(sheet.infoFld()->toPlainText().contains(pl::localizedString("Excluded:")));
    QTest::mouseClick(sheet.removeButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window.prefs.prefs().objectForKey("Saved list To Scan").toMap().contains("kept"));
    EXPECT_FALSE(window.prefs.prefs().objectForKey("Saved Excluded Apps").toMap().contains("kept"));

    // Cancel stores nothing.
    itemTitled(openSubmenu(window.menus, 2), save)->trigger();
    QVSVNamedSetSave::sharedControl().nameField()->setText("dropped");
    QTest::mouseClick(QVSVNamedSetSave::sharedControl().cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(QVSVNamedSetSave::sharedControl().isVisible());
    EXPECT_FALSE(window.prefs.prefs().objectForKey("Saved list To Scan").toMap().contains("dropped"));

    // Choosing a saved list gives it to the location list.
    itemTitled(openSubmenu(window.menus, 2), "bare")->trigger();
    QVariantMap request;
    // Asks the location list itself, not the provider replaced above, so this sees what choosing
    // the entry did.
    ASSERT_TRUE(window.search->scanListCntrl()->listToScan(request, false));
    QStringList paths;
    for (const QVariant& record : request.value("listToScan").toList())
        paths << record.toMap().value("path").toString();
    // The control may put something before the path, so a path that ends with the root counts as
    // well. Other entries in the list do no harm.
    EXPECT_TRUE(paths.contains(root) || std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
        return path.endsWith(root);
    })) << paths.join(", ").toStdString();

    // In basic mode the criteria sets are off while the lists to search stay usable.
    emit window.menus.outlets().searchMenu->aboutToShow();
    QVSVApplicationMenus::itemWithTag(window.menus.outlets().searchMenu, 3)->trigger();
    // Switching the mode goes on in the event loop. The window is made active again afterwards,
    // before the menus are judged by it.
    ASSERT_TRUE(waitUntil([&] { return window.search->isBasicMode(); }, 10000));
    QApplication::setActiveWindow(window.search->panel());
    QMenu* criteria = openSubmenu(window.menus, 6);
    ASSERT_TRUE(criteria);
    EXPECT_FALSE(itemTitled(criteria, pl::localizedString("Save_Criteria"))->isEnabled());
    EXPECT_TRUE(itemTitled(openSubmenu(window.menus, 2), save)->isEnabled());

    // Saved strategies are listed by name and replay in the assistant; with no assistant made yet there
    // is no current strategy to open.
    QApplication::setActiveWindow(window.search->panel());
    QVSVApplicationMenus::itemWithTag(window.menus.outlets().searchMenu, 4)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !window.search->isBasicMode(); }, 10000));
    QApplication::setActiveWindow(window.search->panel());
    // Written straight to the preferences, as a name with a history and a description is enough
    // for the menu; no assistant has to exist.
    window.prefs.prefs().setObject(
        QVariantMap{{"Tidy photos", QVariantMap{{"viewHistory", QVariantList{}}, {"Description Data", QByteArray("Photos")}}}},
        "Saved Strategy");
    QMenu* strategies = openSubmenu(window.menus, 5);
    ASSERT_TRUE(strategies);
    EXPECT_EQ(titles(strategies), (QStringList{"Tidy photos", "-", pl::localizedString("New_Strategy"),
                                               pl::localizedString("Open_Current_Strategy"), "-",
                                               pl::localizedString("Remove_Strategy")}));
    EXPECT_TRUE(itemTitled(strategies, "Tidy photos")->isEnabled());
    EXPECT_TRUE(itemTitled(strategies, pl::localizedString("New_Strategy"))->isEnabled());
    EXPECT_FALSE(itemTitled(strategies, pl::localizedString("Open_Current_Strategy"))->isEnabled());
    EXPECT_EQ(itemTitled(strategies, "Tidy photos")->toolTip(), "Photos");
    QAction* removeStrategy = itemTitled(strategies, pl::localizedString("Remove_Strategy"));
    ASSERT_TRUE(removeStrategy->isEnabled());
    removeStrategy->trigger();
    // The same shared sheet as for the lists, now filled with strategies, so the reference taken
    // earlier still serves.
    ASSERT_TRUE(sheet.isVisible());
    // With no row selected the sheet shows its general text; selecting a row replaces it with the
    // stored description.
    EXPECT_EQ(sheet.infoFld()->toPlainText(), pl::localizedString("Remove_Saved_Info"));
    sheet.dList()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(sheet.infoFld()->toPlainText(), "Photos");
    QTest::mouseClick(sheet.removeButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_TRUE(window.prefs.prefs().objectForKey("Saved Strategy").toMap().isEmpty());
}
