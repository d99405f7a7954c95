// Every menu item is enabled exactly when choosing it does something.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVAbout.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "core/state/ApplicationState.h"
#include "search_window/StrategyAssistantInstall.h"
#include "search_window/ui/QVSVSearchDrawer.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVStrategyHosting.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_About.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace results_testing;

namespace {

// What the commands handed to the menus have done so far, in order. The lambdas keep a reference
// to it, so it has to live longer than the menus that call them.
struct Recorded {
    QStringList commands;
    QList<QUrl> opened;
};

// Builds commands that leave a trace instead of acting: three append their name, and openUrl keeps
// the URL and returns true, so its caller sees the opening as done.
QVSVApplicationMenus::Commands recordingCommands(Recorded& recorded)
{
    QVSVApplicationMenus::Commands commands;
    // The inner lambda copies the name, since the parameter refers to a temporary string that is
    // gone before the menus call it. Only the record itself is held by reference.
    const auto record = [&recorded](const QString& name) { return [&recorded, name] { recorded.commands << name; }; };
    commands.showPreferences = record("preferences");
    commands.showAbout = record("about");
    commands.checkForUpdatesNow = record("check");
    commands.openUrl = [&recorded](const QUrl& url) {
        recorded.opened << url;
        return true;
    };
    return commands;
}

TEST(MenuItemsEnabled, AnItemIsEnabledOnlyWhenChoosingItDoesSomething)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    Recorded recorded;
    QVSVApplicationMenus menus(recordingCommands(recorded));
    QVSVDocumentController documents;
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    // Start-up goes on in the event loop after newDocument() returns, so wait for it, up to 10
    // seconds. Stop here on failure: the rows below dereference the drawer.
    ASSERT_TRUE(waitUntil([&] { return search->searchDrawer() && search->startUpTerminated(); }, 10000));
    QWidget* window = search->panel();
    QVSVWindowRegistry::shared().installMenuBar(window);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    Ui::MainMenu& ui = menus.outlets();
    // Kept to compare with after the trigger: the summary item toggles the drawer, so either
    // starting state will do, open to closed or closed to open.
    const bool drawerOpen = search->searchDrawer()->isOpen();

    // One item with the state it should be in. didSomething has to give false for an item that is
    // off, as it is called for those rows too and its result is compared with enabled.
    struct Row {
        const char* name;
        QAction* item;
        bool enabled;
        // What choosing the item did, read after it was triggered.
        std::function<bool()> didSomething;
    };
    const auto commandRan = [&](const QString& name) { return [&recorded, name] { return recorded.commands.contains(name); }; };
    // Gives true once a URL is on record. Its rows expect the item to be off, so they pass while
    // the list is empty, which needs the document rows above them to have cleared it.
    const auto nothingOpened = [&] { return !recorded.opened.isEmpty(); };
    // The one document opened; forgotten again, so that the rows after it start from nothing opened.
    const auto openedDocument = [&recorded](const QString& file) {
        // Wants exactly one URL and compares just the file name, so the folder of the document
        // does not matter. The list is cleared even when the comparison fails, which keeps one bad
        // row from failing those after it.
        return [&recorded, file] {
            const bool opened = recorded.opened.size() == 1 && QFileInfo(recorded.opened[0].toLocalFile()).fileName() == file;
            recorded.opened.clear();
            return opened;
        };
    };
    const QList<Row> rows = {
        {"Quick Start Guide", ui.quickStartItem, true, openedDocument("Quick Start Guide.html")},
        {"User Manual, F1", ui.userManualItem, true, openedDocument("Sorvane! User Manual.html")},
        {"Online Help (no site)", ui.onlineHelpItem, false, nothingOpened},
        {"web: new version (no site)", ui.webNewVersionItem, false, nothingOpened},
        {"web: support (no site)", ui.webSupportItem, false, nothingOpened},
        {"Check for Updates Now", ui.checkForUpdatesItem, true, commandRan("check")},
        {"Preferences", ui.preferencesItem, true, commandRan("preferences")},
        {"About", ui.aboutItem, true, commandRan("about")},
        {"New Smart Basket (no editor, no result window)", ui.newSmartBasketItem, false, [] { return false; }},
        {"Criteria Summary", ui.searchDrawerItem, true, [&] { return search->searchDrawer()->isOpen() != drawerOpen; }},
        // A sheet on the key window over the application's one print settings; closed again here.
        {"Page Setup", ui.pageSetupItem, true, [&] {
             auto* sheet = window->findChild<QPageSetupDialog*>();
             const bool opened = sheet && sheet == menus.pageLayoutSheet() && sheet->isVisible()
                                 && sheet->windowModality() == Qt::WindowModal && sheet->printer() == &menus.sharedPrintInfo();
             if (sheet)
                 sheet->reject();
             QApplication::setActiveWindow(window);
             return opened;
         }},
        // Last: the assistant comes over the criteria area.
        {"Strategy Assistant", ui.showStrategyItem, true, [&] { return search->strategyHosting()->isStrategyVisible(); }},
    };
    // No menu is really opened here, so the signal Qt sends before showing one is emitted by hand;
    // validateAllItems() then settles the items' states.
    for (QMenu* menu : menus.topLevelMenus())
        emit menu->aboutToShow();
    menus.validateAllItems();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.item, nullptr);
        EXPECT_EQ(row.item->isEnabled(), row.enabled);
        // A greyed item cannot be chosen; a live one must do what it says.
        if (row.item->isEnabled())
            row.item->trigger();
        EXPECT_EQ(row.didSomething(), row.enabled);
    }
    EXPECT_TRUE(recorded.opened.isEmpty());

    // The Criteria Panes menu names the panes, never their image names.
    emit ui.criteriaPanesMenu->aboutToShow();
    for (QAction* item : ui.criteriaPanesMenu->actions()) {
        EXPECT_FALSE(item->text().endsWith("_24")) << item->text().toStdString();
        EXPECT_NE(item->menu(), nullptr) << item->text().toStdString();
    }

    // Once the assistant is there, the Window menu's item opens it in the key search window.
    QList<pl::HandleId> shownIn;
    // The hook is shared by the whole process and this lambda writes to a local list, so it is
    // taken out again below, before the list goes. The checks in between are EXPECTs, which do not
    // leave the test early.
    strategy_assistant::setShowAssistant([&](pl::HandleId id) { shownIn << id; });
    menus.validateAllItems();
    EXPECT_TRUE(ui.showStrategyItem->isEnabled());
    ui.showStrategyItem->trigger();
    EXPECT_EQ(shownIn, QList<pl::HandleId>{search->panelId()});
    strategy_assistant::setShowAssistant({});

    // Without a search window the window's own items are off.
    search->window()->close();
    QApplication::setActiveWindow(nullptr);
    emit ui.criteriaPanesMenu->aboutToShow();
    for (QAction* item : ui.criteriaPanesMenu->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    emit ui.searchMenu->aboutToShow();
    for (QAction* item : {ui.searchListsItem, ui.searchStrategiesItem, ui.searchCriteriaItem, ui.searchDrawerItem})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    emit ui.fileMenu->aboutToShow();
    EXPECT_FALSE(ui.pageSetupItem->isEnabled()) << "page setup needs a key window";
}

TEST(AboutPanel, VersionGoesInTheFirstTwoMarkersOnly)
{
    struct Case {
        QString credits;
        QString expected;
    };
    // Three markers show the limit: the first two are replaced and the third stays as text. The
    // leading space belongs to the inserted version, which is why "A[version]" becomes "A 1 (2)".
    const QList<Case> cases = {
        {"A[version]B[version]C", "A 1 (2)B 1 (2)C"},
        {"[version][version][version]", " 1 (2) 1 (2)[version]"},
        {"no marker", "no marker"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVAbout::setupText(c.credits, " 1 (2)"), c.expected) << c.credits.toStdString();
    QCoreApplication::setApplicationVersion("2.1.3");
    EXPECT_EQ(QVAbout::versionText(), " 2.1 (2.1.3)");
}

TEST(AboutPanel, OpensScrollingWithTheVersionAndAClickInTheCreditsClosesIt)
{
    QCoreApplication::setApplicationVersion("2.1.3");
    QVAbout about;
    about.openAboutPanel(nullptr, false);
    ASSERT_TRUE(about.panel() && about.panel()->isVisible());
    EXPECT_TRUE(about.isScrolling());
    const QString text = about.outlets().creditsFld->toPlainText();
    EXPECT_TRUE(text.contains("2.1 (2.1.3)")) << text.toStdString();
    EXPECT_FALSE(text.contains("[version]"));
    about.scrollAboutText();
    about.scrollAboutText();
    // One unit a call: two calls from 0 give 2. Opening the visible panel again below must keep
    // that position, while opening it after a close goes back to 0.
    EXPECT_EQ(about.scrollPosition(), 2.0f);
    about.openAboutPanel(nullptr, false);  // already up: only brought to the front
    EXPECT_EQ(about.scrollPosition(), 2.0f);

    QTest::mouseClick(about.outlets().creditsFld->viewport(), Qt::LeftButton);
    EXPECT_FALSE(about.panel()->isVisible());
    EXPECT_FALSE(about.isScrolling());
    about.openAboutPanel(nullptr, false);  // reopened: from the top again
    EXPECT_EQ(about.scrollPosition(), 0.0f);
    about.closeAction();
}

// The scroll as a person drives it with the Option (Alt) key held on the panel: at the top the credits
// jump to their end, then scroll back while the key is held, and on again once it is let go.
TEST(AboutPanel, HoldingAltAtTheTopJumpsToTheEndAndScrollsBackUntilLetGo)
{
    QVAbout about;
    about.openAboutPanel(nullptr, false);
    ASSERT_TRUE(about.panel() && QTest::qWaitForWindowExposed(about.panel()));
    QScrollBar* bar = about.outlets().creditsFld->verticalScrollBar();
    // The range grows once the text is laid out. It has to exceed 10 so that the end, and the
    // places two and three units before it, are clearly apart from the top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10; })) << "credits longer than their view";
    ASSERT_EQ(about.scrollPosition(), 0.0f);
    QWidget* keys = about.outlets().creditsFld;

    QTest::keyPress(keys, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return about.scrollPosition() > 1; }, 5000)) << "a step with Alt held";
    const int end = bar->maximum();
    // Scrolling back may have begun by the time the position is read, so two units are allowed:
    // with an end of 200, 198 or more passes.
    EXPECT_GE(about.scrollPosition(), float(end - 2)) << "from the top it jumps to the end of the credits";
    // Three units before the end lies outside the allowance above, so reaching it proves a move
    // backwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return about.scrollPosition() <= float(end - 3); }, 5000));
    EXPECT_EQ(bar->value(), int(about.scrollPosition())) << "the credits follow, scrolling back";

    QTest::keyRelease(keys, Qt::Key_Alt, Qt::NoModifier);
    // The turning point depends on timing, so forward motion is measured from here: let go at 150,
    // it has to reach 152.
    const float letGoAt = about.scrollPosition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return about.scrollPosition() >= letGoAt + 2; }, 5000))
        << "let go, the credits scroll on";
    about.closeAction();
}

}  // namespace
