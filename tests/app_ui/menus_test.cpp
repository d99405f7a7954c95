/*
 * Checks a set of menus shared by several windows: what the menu bars hold, which items are on for
 * the active window, and what choosing an item stores or brings forward. Most tests use a fixture
 * that registers a search window and a result window belonging to it, then installs the menus in
 * both. Such a test typically makes one of them active, updates a menu by hand and reads its
 * items, often found by tag. The order matters, as the update judges by the window active at that
 * moment. The window registry, the preferences and the default locale are shared state.
 */
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Role = QVSVWindowRegistry::MenuRole;

// Members go in reverse order of declaration: first the two windows, then the menus installed in
// them, and the preferences scope last of all.
struct MenusFixture : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    QMainWindow searchWindow;
    QMainWindow resultWindow;

    void SetUp() override
    {
        searchWindow.setWindowTitle("Search");
        resultWindow.setWindowTitle("Duplicates");
        QVSVWindowRegistry::shared().addSearchWindow(&searchWindow);
        QVSVWindowRegistry::shared().addResultWindow(&resultWindow, &searchWindow);
        menus.insertQuickLookItem();
        menus.installInto(&searchWindow);
        menus.installInto(&resultWindow);
        searchWindow.show();
        resultWindow.show();
    }
    // An ASSERT in a helper leaves just the helper, so after a failed wait the calling test goes
    // on with another window active.
    void makeKey(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    }
    // Updates the Window menu, then reads what follows its fixed items, with a separator given as
    // a dash. An index in this list plus kWindowMenuFixedItems is the index of the action in the
    // menu.
    QStringList windowMenuTitles()
    {
        menus.menuNeedsUpdate(menus.outlets().windowMenu);
        QStringList titles;
        const QList<QAction*> items = menus.outlets().windowMenu->actions();
        for (qsizetype i = QVSVApplicationMenus::kWindowMenuFixedItems; i < items.size(); ++i)
            titles.append(items.at(i)->isSeparator() ? QStringLiteral("-") : items.at(i)->text().trimmed());
        return titles;
    }
};

TEST_F(MenusFixture, EveryWindowShowsTheSameMenus)
{
    const QList<QAction*> searchBar = searchWindow.menuBar()->actions();
    // Lists of pointers are compared, so both bars have to hold the very same actions, not equal
    // titles. One change of state then shows in both windows.
    EXPECT_EQ(searchBar, resultWindow.menuBar()->actions());
    ASSERT_EQ(searchBar.size(), menus.topLevelMenus().size());
    EXPECT_EQ(searchBar.at(1)->menu(), FileMenu());

    // A result window that is a plain window gets the same menus at the top of its layout, once.
    QWidget plainWindow;
    auto* layout = new QVBoxLayout(&plainWindow);
    layout->addWidget(new QWidget);
    menus.installInto(&plainWindow);
    // The second call has to find the bar made by the first: one QMenuBar is expected below, not
    // two.
    menus.installInto(&plainWindow);
    auto* bar = qobject_cast<QMenuBar*>(layout->menuBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions(), searchBar);
    EXPECT_EQ(plainWindow.findChildren<QMenuBar*>().size(), 1);
}

TEST(MenusShortcuts, TheApplicationsOwnItemsWorkFromEveryWindowOfOurs)
{
    app_ui_testing::ScopedAppPrefs prefs;
    int preferences = 0;
    int quits = 0;
    QVSVApplicationMenus::Commands commands;
    commands.showPreferences = [&] { ++preferences; };
    commands.quit = [&] { ++quits; };
    QVSVApplicationMenus menus(commands);
    QMainWindow searchWindow;
    menus.installInto(&searchWindow);
    searchWindow.show();
    // A panel without menus (the getting-started panel, say) has the keyboard.
    QWidget panel;
    panel.show();
    panel.activateWindow();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &panel; }, 2000));
    // The key goes to a panel that has no menu bar, so a shortcut bound to the search window alone
    // would not fire.
    QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    QTest::keyClick(&panel, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(preferences, 1);
}

TEST_F(MenusFixture, UnitItemsStoreTheirTagSaveAndTellTheListsOnce)
{
    int changes = 0;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, "sizeScaleDidChange", pl::bundleIdentifier(),
                                                        [&](const pl::Notification&) { ++changes; });
    menus.sizeScaleAction(QVSVApplicationMenus::itemWithTag(menus.outlets().sizeScaleMenu, 2));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs.storedValues().value("Size Scale").toInt(), 2);
    for (QAction* item : menus.outlets().sizeScaleMenu->actions())
        EXPECT_EQ(item->isChecked(), item->property("tag").toInt() == 2);

    menus.decimalPrecAction(QVSVApplicationMenus::itemWithTag(menus.outlets().precMenu, 2));
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(prefs.prefs().objectForKey("Double Precision").toBool());
    // A missing value also reads as false, so the check above cannot tell the two apart; this one
    // shows that false was really written.
    EXPECT_TRUE(prefs.storedValues().contains("Double Precision"));
}

TEST_F(MenusFixture, UnitAndViewItemsWorkOnlyForAResultWindow)
{
    makeKey(&searchWindow);
    menus.menuNeedsUpdate(menus.outlets().viewMenu);
    EXPECT_FALSE(menus.outlets().columnsItem->isEnabled());
    EXPECT_FALSE(QVSVApplicationMenus::itemWithTag(menus.outlets().sizeScaleMenu, 4)->isEnabled());
    makeKey(&resultWindow);
    menus.menuNeedsUpdate(menus.outlets().viewMenu);
    EXPECT_TRUE(menus.outlets().columnsItem->isEnabled());
    EXPECT_TRUE(QVSVApplicationMenus::itemWithTag(menus.outlets().precMenu, 1)->isEnabled());
}

TEST_F(MenusFixture, TheKeyResultWindowServesTheFileMenuOthersLeaveItOff)
{
    QList<Role> served;
    int saveGateAsked = 0;
    // The server is called for the menus of the result window while that is the key window, and
    // may turn items on itself. Here it enables the item with tag -8, which is the sign looked for
    // at the end.
    QVSVWindowRegistry::shared().setMenuServer(&resultWindow, [&](Role role, QMenu* menu) {
        // The Save Result gate is asked whenever the items are validated; the menus are counted apart.
        if (role == Role::SaveResult) {
            ++saveGateAsked;
            return;
        }
        served.append(role);
        if (role == Role::File)
            QVSVApplicationMenus::itemWithTag(menu, -8)->setEnabled(true);
    });
    makeKey(&searchWindow);
    menus.menuNeedsUpdate(FileMenu());
    for (int tag : {-2, -3, -4, -5, -6, -8})
        EXPECT_FALSE(QVSVApplicationMenus::itemWithTag(FileMenu(), tag)->isEnabled()) << tag;
    menus.menuNeedsUpdate(BasketWithFolderMenu());
    for (int tag = 1; tag <= 6; ++tag)
        EXPECT_FALSE(QVSVApplicationMenus::itemWithTag(BasketWithFolderMenu(), tag)->isEnabled()) << tag;
    // With the search window active the server must not be called for a menu, though it is
    // registered; updating File and Result for the result window then records them in that order.
    EXPECT_TRUE(served.isEmpty());

    makeKey(&resultWindow);
    menus.menuNeedsUpdate(FileMenu());
    menus.menuNeedsUpdate(ResultMenu());
    menus.menuNeedsUpdate(SearchMenu());  // a search window's menu: not for a result window
    EXPECT_EQ(served, (QList<Role>{Role::File, Role::Result}));
    EXPECT_GE(saveGateAsked, 1);
    EXPECT_TRUE(QVSVApplicationMenus::itemWithTag(FileMenu(), -8)->isEnabled());
}

TEST_F(MenusFixture, TheWindowMenuListsWindowsByObjectNotByTitle)
{
    QMainWindow second;
    second.setWindowTitle("Search");  // the same title as the first
    QVSVWindowRegistry::shared().addSearchWindow(&second);
    second.show();
    QMainWindow otherResult;
    otherResult.setWindowTitle("Duplicates");
    QVSVWindowRegistry::shared().addResultWindow(&otherResult, &second);
    otherResult.show();
    QDialog preferences;
    preferences.setWindowTitle("Preferences");
    preferences.show();
    // Grouped by search window: a separator, the window, its results, and so on, with other
    // windows such as the dialog at the end. Titles repeat, so order alone shows which is which.
    EXPECT_EQ(windowMenuTitles(),
              (QStringList{"-", "Search", "Duplicates", "-", "Search", "Duplicates", "Preferences"}));
    // Choosing an entry brings that very window to the front.
    const QList<QAction*> items = menus.outlets().windowMenu->actions();
    // Entry 5 of the list above is the second Duplicates, which belongs to the second search
    // window; the first one is entry 2 and has the same title.
    items.at(QVSVApplicationMenus::kWindowMenuFixedItems + 5)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &otherResult; }, 2000));
}

TEST_F(MenusFixture, ResultMenuFlagItemsAndQuickLook)
{
    const QList<QVariantMap>& flagItems = menus.flagMenuItems();
    ASSERT_EQ(flagItems.size(), 2);
    const QList<QAction*> resultItems = ResultMenu()->actions();
    const int flagIndex = int(resultItems.indexOf(QVSVApplicationMenus::itemWithTag(ResultMenu(), 10)));
    // The stored entries run against the menu order: entry 1 is the item with tag 10 and entry 0
    // the one right after it. Both indexes have to match the positions in the menu as it stands
    // now.
    EXPECT_EQ(flagItems.at(1).value("index").toInt(), flagIndex);
    EXPECT_EQ(flagItems.at(0).value("index").toInt(), flagIndex + 1);
    EXPECT_EQ(flagItems.at(0).value("mItem").value<QObject*>(), resultItems.at(flagIndex + 1));
    // Space flags in the result list, which takes the key itself: the item shows it, but a shortcut of the
    // window would take Space from every box and button of a search window.
    EXPECT_TRUE(resultItems.at(flagIndex)->text().endsWith(QStringLiteral("\tSpace")));
    EXPECT_TRUE(resultItems.at(flagIndex)->shortcut().isEmpty());

    const QList<QAction*> fileItems = FileMenu()->actions();
    const qsizetype open = fileItems.indexOf(QVSVApplicationMenus::itemWithTag(FileMenu(), -5));
    EXPECT_EQ(fileItems.at(open + 1)->property("tag").toInt(), -6);
    EXPECT_EQ(fileItems.at(open + 1)->shortcut(), QKeySequence("Ctrl+Y"));
}

// Opening any menu only checks state: no alert, no job.
TEST_F(MenusFixture, ValidationShowsNothing)
{
    bool restoreChecked = false;
    QVSVApplicationMenus::Commands commands;
    commands.thereArePermanentFiles = [&] {
        restoreChecked = true;
        return true;
    };
    // A second set of menus with the one command that matters here, as the fixture's own has none
    // set. The answer of true is what turns the restore item on.
    QVSVApplicationMenus withRecords(commands);
    for (QWidget* key : {static_cast<QWidget*>(&searchWindow), static_cast<QWidget*>(&resultWindow)}) {
        makeKey(key);
        for (QMenu* menu : withRecords.topLevelMenus())
            withRecords.menuNeedsUpdate(menu);
    }
    EXPECT_TRUE(restoreChecked);
    EXPECT_TRUE(withRecords.outlets().restoreItem->isEnabled());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
}

TEST(MenusLocale, PrecisionTitlesUseTheDecimalSeparatorOfTheLocale)
{
    // The default locale has to be set before the menus are made, since the titles take their
    // decimal separator then: 1.25 here, 1,25 for the second set.
    QLocale::setDefault(QLocale::c());
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    EXPECT_TRUE(menus.outlets().precisionTwoItem->text().contains("1.25"));
    EXPECT_FALSE(menus.outlets().precisionOneItem->text().contains(','));
    QLocale::setDefault(QLocale(QLocale::German));
    QVSVApplicationMenus german{QVSVApplicationMenus::Commands{}};
    EXPECT_TRUE(german.outlets().precisionTwoItem->text().contains("1,25"));
}

}  // namespace
