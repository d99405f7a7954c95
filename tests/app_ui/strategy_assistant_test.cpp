// The strategy assistant in a real search window: opened from Window > Strategy Assistant, answered with
// its own controls and the window's Continue button, its search, the basket that marks the copies, the
// record kept as the last strategy and replayed from the Search menu; and a strategy's basket that never
// reaches a later, unrelated search.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "core/ui/views/ViewServices.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanLocation.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ScanListRequest.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/QVSVStrategyHosting.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "strategy/StrategyKeys.h"
#include "strategy/ui/QVSVSMSuperview.h"
#include "strategy/ui/QVSVStrategyCntrl.h"
#include "tests/common/file_panels.h"
#include "tests/common/folder_panels.h"
#include "strategy/ui/QVSVStrategyStepViews.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "platform/paths.h"
#include <QListWidget>
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/window_thread_looks.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QPointer>
#include <QTest>

#include <atomic>

using namespace results_testing;
namespace k = strategy_keys;

namespace {

// Fixture the tests share: a search window with the preferences, alerts and menus it works with.
// The order of the members matters. They are made from top to bottom and destroyed in reverse, so
// the window, declared last, is built by open() when everything else stands and goes away before
// the menus, the alerts, the preferences and the basket editor's factory.
struct StrategyWindow {
    // The smart-basket editor makes the strategy's basket; the application installs it at start.
    struct EditorInstalled {
        EditorInstalled() { installSmartBasketEditor(); }
        ~EditorInstalled() { smart_basket_editor::setFactory(nullptr); }
    } editor;
    // The starting state the tests count on: basic mode, from which the first mode switch goes to
    // advanced, and no last strategy or baskets, so that what is later read under these two keys
    // was written by the test's own run.
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", true},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Sorvane! Label", false},
                                          {"Last Strategy Used", QVariantMap()},
                                          {"Baskets", QVariantMap()}}};
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    std::unique_ptr<QVSVSearchPanel> search;

    // Builds and shows the window, then waits for its start-up. Returns false after ten seconds
    // without it, so callers must stop there: the other helpers use the window's parts without
    // checking them for null.
    bool open()
    {
        // Opening a window is done here by hand and in order: the two counts first, then the panel
        // made and shown, then the two registrations.
        IncrementWindowCount();
        IncrementAllCreatedCount();
        search = std::make_unique<QVSVSearchPanel>();
        search->window()->show();
        AddSearchController(search.get());
        QVSVWindowRegistry::shared().addSearchWindow(search->panel());
        // Start-up ends after the constructor has returned, so events must run here. The scan list
        // controller is waited for as well because searchOnly dereferences it straight away.
        if (!waitUntil([&] { return search->startUpTerminated() && search->scanListCntrl(); }, 10000))
            return false;
        search->panel()->activateWindow();
        // activateWindow only asks the window system, which may answer late or not at all. Setting
        // Qt's own active window makes the panel the active one for whatever asks QApplication.
        QApplication::setActiveWindow(search->panel());
        return true;
    }

    Ui::SearchPanel& ui() { return search->outlets(); }
    QVSVStrategyCntrl* assistant() { return search->strategyHosting()->assistant(); }
    // Gives the index of the first step whose view is visible, or -1 when there is none. A step's
    // view may be null, hence the check. isVisible also takes the parents into account, so a step
    // inside a hidden parent is not counted.
    int shownStep()
    {
        for (int index = 0; index < strategy_step::kCount; ++index) {
            QVSVSMSuperview* step = assistant()->stepView(index);
            if (step && step->isVisible())
                return index;
        }
        return -1;
    }
    // Clicks the window's Continue button and runs the pending events, so that shownStep can be
    // read right after. The assertion on the enabled button leaves only this function: a caller
    // notices a refused step by checking shownStep or by wrapping the call in
    // ASSERT_NO_FATAL_FAILURE.
    void pressContinue()
    {
        ASSERT_TRUE(ui().continueStrategyBtn->isEnabled());
        QTest::mouseClick(ui().continueStrategyBtn, Qt::LeftButton);
        QApplication::processEvents();
    }
    // From the kind of match, with the content compared, on to the label step.
    void continueToLabelsComparingContent()
    {
        // The caller must already have passed the start and visibility steps. The checks are fatal
        // because each click makes sense only on the step it is meant for.
        ASSERT_EQ(shownStep(), strategy_step::kMatchKind);
        QTest::mouseClick(assistant()->stepView(strategy_step::kMatchKind)->findChild<QAbstractButton*>("matrixCell2"),
                          Qt::LeftButton);
        pressContinue();
        ASSERT_EQ(shownStep(), strategy_step::kLocation);
        pressContinue();
        ASSERT_EQ(shownStep(), strategy_step::kStartBasket);
        pressContinue();
        // This step follows the start basket when two locations are searched. With a single folder
        // kMarkCopy comes in its place, so a test that searches one folder can't use this helper.
        ASSERT_EQ(shownStep(), strategy_step::kLabel);
    }

    // Only the given folders are searched.
    bool searchOnly(const QStringList& folders)
    {
        // Adds the folders to the window's own list, waits for their rows, clears all the ticks
        // and then ticks just the wanted rows. Returns whether the number of rows ticked equals
        // the number of folders.
        QVSVScanListCntrl& list = *search->scanListCntrl();
        for (const QString& folder : folders)
            list.addChosenLocation(folder);
        // The list may already hold rows of its own, so at least as many rows as folders are
        // waited for, not exactly as many. The animation must be over too, before the rows are
        // walked and ticked.
        if (!waitUntil([&] { return list.rowPaths().size() >= folders.size() && !list.isAnimating(); }, 10000))
            return false;
        // Must come before the loop: rows that were ticked from the start would otherwise be
        // searched along with the given folders.
        list.uncheckAll(nullptr, false);
        int checked = 0;
        for (QVSVLocationController* row : list.locationViewsArray()) {
            for (const QString& folder : folders) {
                // A row may give its path in the volumes form or in the native one, while the
                // tests pass native paths, so both forms are compared.
                if (pl::nativePathFromVolumesPath(row->path()) == folder || row->path() == folder) {
                    row->setLocationCheckValue(1, false);
                    ++checked;
                }
            }
        }
        // Catches a folder that got no row: with two folders and one matching row, 1 is not 2 and
        // the caller's assertion stops the test.
        return checked == folders.size();
    }

    // Made to be polled: null as long as the road has no result window, and also when the newest
    // one is not a QVSVResultPanel. The pointer is borrowed from the road's list and keeps nothing
    // alive.
    QVSVResultPanel* lastResultWindow()
    {
        const auto windows = search->searchRoad()->road().resultWindows();
        return windows.empty() ? nullptr : dynamic_cast<QVSVResultPanel*>(windows.back().window.get());
    }
};

// The check box of a table row, clicked where the user clicks it.
void clickCheckBox(QTableWidget* table, int row)
{
    // visualItemRect answers in the viewport's coordinates, so the click has to go to the
    // viewport. Sent to the table itself, it would be off by the headers and the frame.
    const QRect cell = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Strips the root and the slash after it, then sorts, so that a comparison doesn't depend on the
// order of the items. With the root "/tmp/t", six characters, mid(7) turns
// "/tmp/t/Copies/song.txt" into "Copies/song.txt". The items must lie under the root, and the root
// must have no slash at its end.
QStringList relativePaths(const QVSVFoundItemList& items, const QString& root)
{
    QStringList paths;
    for (const QVSVFoundItemPtr& item : items)
        paths.append(pl::nativePathFromVolumesPath(item->path()).mid(root.size() + 1));
    paths.sort();
    return paths;
}

}  // namespace

// Goes the whole way round: the answers given in the window start a search, the result window gets
// the strategy's basket, the record lands in the preferences, and the Search menu brings the same
// answers back into the same step views.
TEST(StrategyAssistant, AnsweredFromTheWindowItSearchesAndItsBasketHoldsTheCopiesTheAnswersMark)
{
    StrategyWindow window;
    // Two pairs agree in name, size and content across the two folders. The two single files
    // differ in name and in size, 50 bytes against 60, so neither belongs in the basket. Ticking
    // "Copies" must therefore mark exactly one file of each pair.
    const QString root = makeTree({{"Keep/song.txt", QByteArray(100, 'x')},   {"Copies/song.txt", QByteArray(100, 'x')},
                                   {"Keep/photo.bin", QByteArray(200, 'y')},  {"Copies/photo.bin", QByteArray(200, 'y')},
                                   {"Keep/only.txt", QByteArray(50, 'q')},    {"Copies/other.txt", QByteArray(60, 'r')}});
    ASSERT_TRUE(window.open());
    // Two locations are needed here: they are what the label step lists as its two rows.
    ASSERT_TRUE(window.searchOnly({root + "/Copies", root + "/Keep"}));

    // Window > Strategy Assistant, from the basic mode: the assistant comes over the criteria area.
    window.menus.outlets().showStrategyItem->trigger();
    ASSERT_TRUE(window.search->strategyHosting()->isStrategyVisible());
    EXPECT_TRUE(window.ui().strategyNavView->isVisible());
    EXPECT_FALSE(window.ui().searchBtn->isVisible());
    EXPECT_FALSE(window.ui().backStrategyBtn->isEnabled());
    EXPECT_EQ(window.shownStep(), strategy_step::kStart);

    // Any items, visible ones, same name, dates, size and content.
    window.pressContinue();
    EXPECT_EQ(window.shownStep(), strategy_step::kVisibility);
    EXPECT_TRUE(window.ui().backStrategyBtn->isEnabled());
    window.pressContinue();
    ASSERT_NO_FATAL_FAILURE(window.continueToLabelsComparingContent());

    // The copies are in "Copies": its row is ticked.
    auto* labels = window.assistant()->stepView(strategy_step::kLabel)->findChild<QTableWidget*>("list");
    ASSERT_EQ(labels->rowCount(), 2);
    // The order of the two rows is not taken for granted: the row is recognised by the end of the
    // text in its second column.
    const int copiesRow = labels->item(0, 1)->text().endsWith("Copies") ? 0 : 1;
    clickCheckBox(labels, copiesRow);
    EXPECT_EQ(labels->item(copiesRow, 0)->checkState(), Qt::Checked);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kKeep);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kDuplicateIn);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kGroups);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kEnd);
    // This field and the label table above are read again after the replay, so the test relies on
    // the step views staying alive while the assistant is hidden.
    auto* name = window.assistant()->stepView(strategy_step::kEnd)->findChild<QLineEdit*>("strategyFld");
    QTest::keyClicks(name, "Tidy copies");
    EXPECT_TRUE(window.assistant()->stepView(strategy_step::kEnd)->findChild<QCheckBox*>("installCheck")->isChecked());
    window.pressContinue();
    EXPECT_FALSE(window.search->strategyHosting()->isStrategyVisible());

    // The search runs on while events are handled, so the window is first waited for and then its
    // own opening. The minute is an upper limit, not a delay.
    ASSERT_TRUE(waitUntil([&] { return window.lastResultWindow() && window.lastResultWindow()->showWindowTerminated(); }, 60000));
    QVSVResultPanel* result = window.lastResultWindow();
    auto* column = dynamic_cast<QVSVBasketCntrl*>(result->basketCntrl());
    ASSERT_TRUE(column);
    std::shared_ptr<QVSVBasketController> strategyBasket;
    // Baskets fill after the window has opened. The title alone is not enough, and a basket that
    // has not begun to fill isn't filling either, so the basket must also hold items before it is
    // taken.
    ASSERT_TRUE(waitUntil([&] {
        for (int index = 0; index < column->basketsCount(); ++index) {
            std::shared_ptr<QVSVBasketController> basket = column->basketAtIndex(index);
            if (basket && basket->title() == "Tidy copies" && !basket->isFilling() && !basket->items().empty())
                strategyBasket = basket;
        }
        return strategyBasket != nullptr;
    }, 30000));
    // One file of each pair, from the ticked folder only. The originals in "Keep" and the two
    // unpaired files must not be there.
    EXPECT_EQ(relativePaths(strategyBasket->items(), root), (QStringList{"Copies/photo.bin", "Copies/song.txt"}));
    EXPECT_NE(column->basketAtIndex(column->currSelected()), strategyBasket) << "added, not selected";

    // The basket is a temporary entry of this run; the strategy is the last one used.
    const QVariantMap baskets = window.prefs.prefs().objectForKey("Baskets").toMap();
    ASSERT_TRUE(baskets.contains("Tidy copies"));
    const QVariantMap entry = baskets.value("Tidy copies").toMap();
    EXPECT_EQ(entry.value("Basket type").toInt(), 6);
    EXPECT_TRUE(TemporaryBasketIds().contains(entry.value("Basket id").toInt()));
    const QVariantMap last = window.prefs.prefs().objectForKey(k::lastStrategyUsedPreference).toMap();
    const QVariantList history = last.value(k::viewHistory).toList();
    // One entry for each step passed: start, visibility, match kind, location, start basket,
    // label, keep, duplicate in, groups and end make ten.
    ASSERT_EQ(history.size(), 10);
    // The last entry holds the criteria as they stood at the end step. The replay below must bring
    // back exactly this map.
    const QVariantMap lastCriteria = history.last().toMap().value(k::criteria).toMap();
    EXPECT_EQ(lastCriteria.value(k::basketCriteria).toMap().value("basketName"), "Tidy copies");
    EXPECT_EQ(lastCriteria.value(k::listToScan).toList().size(), 2);

    // Replayed from the Search menu: the end step with the saved name, and Back walks the saved steps.
    QApplication::setActiveWindow(window.search->panel());
    // The result window may have become the active one in the meantime, so the search panel is
    // made active again and given the menu bar before the menu is used.
    QVSVWindowRegistry::shared().installMenuBar(window.search->panel());
    QMenu* search = window.menus.outlets().searchMenu;
    // Qt sends this signal just before a menu is shown. Sending it by hand runs the menu's
    // handlers without a pop-up on the screen. The Search menu comes first, then its submenu, and
    // only then are the submenu's entries read.
    emit search->aboutToShow();
    QMenu* strategies = QVSVApplicationMenus::itemWithTag(search, 5)->menu();
    ASSERT_TRUE(strategies);
    emit strategies->aboutToShow();
    QAction* lastUsed = nullptr;
    // The entry is looked for by its localized title, so its place among the strategies doesn't
    // matter.
    for (QAction* item : strategies->actions())
        if (item->text() == pl::localizedString("Last_Strategy_Used"))
            lastUsed = item;
    ASSERT_TRUE(lastUsed);
    ASSERT_TRUE(lastUsed->isEnabled());
    lastUsed->trigger();
    ASSERT_TRUE(window.search->strategyHosting()->isStrategyVisible());
    EXPECT_EQ(window.shownStep(), strategy_step::kEnd);
    EXPECT_EQ(name->text(), "Tidy copies");
    // The whole map is compared, not just the name, so a single answer lost between saving and
    // replaying shows up here.
    EXPECT_EQ(window.assistant()->currCriteria(), lastCriteria);
    QTest::mouseClick(window.ui().backStrategyBtn, Qt::LeftButton);
    EXPECT_EQ(window.shownStep(), strategy_step::kGroups);
    // The first Back went from the end to the groups. These three go on to the duplicate-in step,
    // the keep step and the label step, where the tick can be seen.
    for (int back = 0; back < 3; ++back)
        QTest::mouseClick(window.ui().backStrategyBtn, Qt::LeftButton);
    ASSERT_EQ(window.shownStep(), strategy_step::kLabel);
    EXPECT_EQ(labels->item(copiesRow, 0)->checkState(), Qt::Checked) << "the saved choice is shown";
    result->panel()->close();
}

// Runs two searches in one window. The first is a strategy's and finds nothing, so no result
// window takes its basket over. The second is an ordinary one and does find copies. If the
// strategy were still pending, the second window would be the one to receive its basket.
TEST(StrategyAssistant, AStrategyWhoseSearchFindsNothingLeavesNoBasketToALaterSearch)
{
    StrategyWindow window;
    // The two files differ in name and size, so nothing can match. The other tree holds one true
    // pair, which guarantees that the later search opens a window to look at.
    const QString lonely = makeTree({{"one.txt", QByteArray(10, 'a')}, {"two.txt", QByteArray(20, 'b')}});
    const QString duplicates = makeTree({{"a/x.bin", QByteArray(100, 'x')}, {"b/x.bin", QByteArray(100, 'x')}});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.searchOnly({lonely}));
    window.menus.outlets().showStrategyItem->trigger();
    // Which steps come depends on the answers, so the presses are not counted out. The limit of 20
    // ends the loop if a step refuses to move on, and the assertion after it then reports the
    // failure.
    for (int press = 0; press < 20 && window.shownStep() != strategy_step::kEnd; ++press)
        window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kEnd);
    window.pressContinue();
    QVSVSearchRoad& road = window.search->searchRoad()->road();
    // No result window will come that could be waited for, so the end of the search is read from
    // the road itself.
    ASSERT_TRUE(waitUntil([&] { return !road.isSearching(); }, 60000));
    EXPECT_TRUE(road.resultWindows().empty()) << "nothing found, no window";
    // The road must have dropped the strategy although no window took it; otherwise the next
    // search would start with it still in place.
    EXPECT_FALSE(road.strategy().has_value());

    // An ordinary search afterwards: its window gets no strategy basket.
    ASSERT_TRUE(window.search->criteriaHosting() && window.search->criteriaHosting()->isBuilt());
    window.search->criteriaHosting()->setControlsValueFromCriteria(duplicateCriteria());
    // The list to scan is supplied by this callback instead of the ticks in the window, where the
    // folder without copies is still the one chosen. The second search thus covers the tree that
    // has a pair.
    window.search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
        request.insert("listToScan", QVariantList{testing_support::folderLocation(duplicates)});
        return true;
    });
    // Taken after the strategy has ended and before the ordinary search, so that any difference at
    // the end comes from the second search alone.
    const QVariantMap basketsBefore = window.prefs.prefs().objectForKey("Baskets").toMap();
    QTest::mouseClick(window.ui().searchBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.lastResultWindow() && window.lastResultWindow()->showWindowTerminated(); }, 60000));
    QVSVResultPanel* result = window.lastResultWindow();
    EXPECT_TRUE(result->resultList()->foundItemsCntrl()->strategyBasketCriteria().isEmpty());
    // The condition is never met, so this is a plain wait of 300 ms with events running. It gives
    // a basket that would be written late the time to appear before the comparison.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(window.prefs.prefs().objectForKey("Baskets").toMap(), basketsBefore);
    result->panel()->close();
}

// Each switch is caught in the middle of its cross-fade and looked at again after its end. The bar
// takes part in the fade only when the assistant is shown; without it the bar, Search and Reset
// have to be left alone.
TEST(StrategyAssistant, AModeSwitchWhileItIsShownCrossFadesItsNavigationBarWithSearchAndReset)
{
    StrategyWindow window;
    ASSERT_TRUE(window.open());
    QVSVModeToolbarView* modes = window.search->searchToolbar()->modesView();
    ASSERT_TRUE(modes);
    QVSVSearchModes* searchModes = window.search->searchModes();
    Ui::SearchPanel& ui = window.ui();
    // Answers -1 for a view without an opacity effect. That is far from the 0.5 expected halfway,
    // so a view that doesn't fade fails the check instead of passing as opaque.
    auto opacityOf = [](QWidget* view) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };

    // The cases share one window, so their order matters. The first ends in advanced mode without
    // the assistant, the second opens it and goes to basic, and the third goes back with the
    // assistant still open, which is why it doesn't ask for it to be shown.
    struct Case {
        const char* what;
        bool showAssistantFirst;
        QAbstractButton* modeButton;
        bool basicAfter;
        bool navigationFades;  // else the bar and the buttons stay as they are
    } cases[] = {
        {"to advanced, no assistant", false, modes->advancedModeBtn(), false, false},
        {"to basic with the assistant", true, modes->baseModeBtn(), true, true},
        {"back to advanced with the assistant", false, modes->advancedModeBtn(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.showAssistantFirst) {
            window.menus.outlets().showStrategyItem->trigger();
            ASSERT_TRUE(window.search->isStrategyVisible());
            ASSERT_TRUE(ui.strategyNavView->isVisible());
        }
        // Read before the click, as the expected state after a switch in which the bar takes no
        // part.
        const bool navigationBefore = ui.strategyNavView->isVisible();
        const bool buttonsBefore = ui.searchBtn->isVisible();
        QTest::mouseClick(c.modeButton, Qt::LeftButton);
        // Fetched right after the click, while the switch is still running. A null here means that
        // the mode changed without a cross-fade.
        QAbstractAnimation* crossFade = searchModes->modeAnimation();
        ASSERT_NE(crossFade, nullptr);
        EXPECT_EQ(window.search->isBasicMode(), c.basicAfter);
        if (c.navigationFades) {
            // Halfway the bar and the two buttons are all there, each half faded.
            crossFade->pause();
            // Paused first, so that the clock can't move it on, then set to half its length: a
            // fade of 300 ms would stand at 150. At that point one side fades out and the other
            // in, so all three views have an opacity near 0.5.
            crossFade->setCurrentTime(crossFade->totalDuration() / 2);
            for (QWidget* view : {static_cast<QWidget*>(ui.strategyNavView), static_cast<QWidget*>(ui.searchBtn),
                                  static_cast<QWidget*>(ui.resetBtn)}) {
                EXPECT_TRUE(view->isVisible()) << view->objectName().toStdString();
                EXPECT_NEAR(opacityOf(view), 0.5, 0.02) << view->objectName().toStdString();
            }
            // Lets the fade run from the middle to its natural end, so that its own finishing work
            // is what the checks below see.
            crossFade->resume();
        } else {
            EXPECT_EQ(ui.strategyNavView->graphicsEffect(), nullptr);
            EXPECT_EQ(ui.searchBtn->graphicsEffect(), nullptr);
        }
        // The spy is in place before the event loop runs again. The animation advances only
        // through events, so its end can't be missed.
        QSignalSpy ended(crossFade, &QAbstractAnimation::finished);
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_FALSE(searchModes->modeIsAnimating());
        // With the assistant shown, the bar belongs to advanced mode, and Search and Reset to
        // basic. The second case ends in basic, so the bar is hidden and the buttons are shown;
        // the third is the reverse. Where nothing fades, both keep the state read before the
        // click.
        const bool navigationShown = c.navigationFades ? !c.basicAfter : navigationBefore;
        const bool buttonsShown = c.navigationFades ? c.basicAfter : buttonsBefore;
        EXPECT_EQ(ui.strategyNavView->isVisible(), navigationShown);
        EXPECT_EQ(ui.searchBtn->isVisible(), buttonsShown);
        EXPECT_EQ(ui.resetBtn->isVisible(), buttonsShown);
        // The opacity effects must go away with the animation; one left behind would keep drawing
        // its view through the effect.
        for (QWidget* view : {static_cast<QWidget*>(ui.strategyNavView), static_cast<QWidget*>(ui.searchBtn),
                              static_cast<QWidget*>(ui.resetBtn)})
            EXPECT_EQ(view->graphicsEffect(), nullptr) << view->objectName().toStdString();
        // The assistant stays shown in either mode; only its bar went.
        EXPECT_EQ(window.search->isStrategyVisible(), c.showAssistantFirst || c.navigationFades);
    }
    // Closed from its bar in the advanced mode, the assistant gives Search and Reset back.
    QTest::mouseClick(ui.closeStrategyBtn, Qt::LeftButton);
    EXPECT_FALSE(window.search->isStrategyVisible());
    EXPECT_FALSE(ui.strategyNavView->isVisible());
    EXPECT_TRUE(ui.searchBtn->isVisible());
}

// Shown, the assistant takes the criteria area down to the window's foot: the navigation bar keeps its
// own height and the space Search and Reset leave goes to the area, not to an empty band.
TEST(StrategyAssistant, ItsNavigationBarKeepsItsHeightAndTheCriteriaAreaFillsTheWindow)
{
    StrategyWindow window;
    ASSERT_TRUE(window.open());
    // A fixed size well above what the bar needs, so that spare height wrongly given to the bar or
    // left as an empty band would be visible in the numbers.
    window.search->window()->resize(980, 700);
    window.menus.outlets().showStrategyItem->trigger();
    ASSERT_TRUE(window.search->isStrategyVisible());
    QApplication::processEvents();
    Ui::SearchPanel& ui = window.ui();
    EXPECT_LE(ui.strategyNavView->height(), ui.strategyNavView->sizeHint().height() + 2);
    // geometry() is in the parent's coordinates and rect() in the widget's own, so the two bottoms
    // can be compared only while the splitter sits directly in the central widget.
    const int splitterBottom = ui.mainSplitter->geometry().bottom();
    const int centralBottom = ui.centralWidget->rect().bottom();
    // Some margin for what legitimately lies below the area: with a Search button 30 px high, the
    // splitter may end up to 60 px above the foot.
    EXPECT_GE(splitterBottom, centralBottom - 2 * ui.searchBtn->sizeHint().height())
        << "the criteria area ends " << centralBottom - splitterBottom << " px above the window's foot";
}

// Shown, the assistant covers the files pane's kind lists: they leave the window and its Tab order, and
// come back when it is hidden again.
TEST(StrategyAssistant, ShownItTakesTheFilesPanesKindListsOutOfTheTabOrder)
{
    StrategyWindow window;
    ASSERT_TRUE(window.open());
    QTest::mouseClick(window.search->searchToolbar()->modesView()->advancedModeBtn(), Qt::LeftButton);
    // A QPointer, because the animation may be deleted when it ends. The wait below therefore
    // takes a null pointer as finished, just like a stopped animation.
    QPointer<QAbstractAnimation> crossFade = window.search->searchModes()->modeAnimation();
    waitUntil([&] { return !crossFade || crossFade->state() == QAbstractAnimation::Stopped; }, 5000);
    QVSVCriteriaHosting* hosting = window.search->criteriaHosting();
    ASSERT_TRUE(hosting && hosting->isBuilt());
    auto* files = static_cast<QVSVCriteriaSuperview*>(hosting->viewForTag(1));
    QWidget* typeList = files->findChild<QWidget*>(QStringLiteral("typeList"));
    QWidget* extList = files->findChild<QWidget*>(QStringLiteral("extList"));
    ASSERT_TRUE(typeList && extList);
    // Follows the focus chain from the panel until it comes round again; the limit of 2000 guards
    // against a chain that never does. Hidden widgets stay in Qt's chain, so being found there is
    // not enough: the widget must also be visible within the panel and accept focus by Tab.
    const auto inTabOrder = [&](QWidget* wanted) {
        QWidget* w = window.search->panel();
        for (int i = 0; i < 2000; ++i) {
            w = w->nextInFocusChain();
            if (w == window.search->panel())
                break;
            if (w == wanted && w->isVisibleTo(window.search->panel()) && (w->focusPolicy() & Qt::TabFocus))
                return true;
        }
        return false;
    };
    // The type and extension rows on and open, so their lists are there to be reached.
    for (const char* name : {"typeCheck", "typeTriangle", "extCheck", "extTriangle"}) {
        auto* button = files->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        // These buttons toggle, so one that is already on must not be clicked, or its row would be
        // switched off or closed again.
        if (!button->isChecked())
            button->click();
    }
    QApplication::processEvents();
    EXPECT_FALSE(files->strategyIsOut());
    // Both lists must be reachable before the assistant opens. Without this, finding them
    // unreachable afterwards would prove nothing.
    ASSERT_TRUE(inTabOrder(typeList));
    ASSERT_TRUE(inTabOrder(extList));

    window.menus.outlets().showStrategyItem->trigger();
    ASSERT_TRUE(window.search->isStrategyVisible());
    EXPECT_TRUE(files->strategyIsOut());
    EXPECT_FALSE(inTabOrder(typeList));
    EXPECT_FALSE(inTabOrder(extList));

    QTest::mouseClick(window.ui().closeStrategyBtn, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(window.search->isStrategyVisible());
    EXPECT_FALSE(files->strategyIsOut());
    EXPECT_TRUE(inTabOrder(typeList));
    EXPECT_TRUE(inTabOrder(extList));
}

// An Aperture library searched by one of its projects, beside a folder: the label step lists the
// project's row and the folder's, made with what the libraries row's own look found of the Aperture
// application and the library's version. From opening the assistant to the label step, the window's
// thread never walks the application folders nor reads the library.
TEST(StrategyAssistant, TheLabelStepListsAnApertureProjectWithoutALookFromTheWindowsThread)
{
    // Lays out on disk what the look needs: a library with its version and two projects, the
    // preferences that name the library, and an application folder holding a small Aperture
    // bundle.
    const QString root = testing_support::makeScratchFolder(QStringLiteral("strategy-aperture"));
    const QString library = root + "/Photos.aplibrary";
    ASSERT_TRUE(QDir().mkpath(library + "/Database/Folders"));
    ASSERT_TRUE(pl::writePlistFile(library + "/Info.plist", QVariantMap{{"CFBundleShortVersionString", "3.0"}}));
    QVariantList albums;
    // Each project needs a file named after its uuid and an album entry with the same uuid and its
    // name. "Trip" is there to be left out: only "Home" is asked for later.
    for (const auto& [uuid, name] : {std::pair("u1", "Trip"), std::pair("u2", "Home")}) {
        ASSERT_TRUE(pl::writePlistFile(library + "/Database/Folders/" + uuid + ".apfolder", QVariantMap{}));
        albums.append(QVariantMap{{"uuid", uuid}, {"AlbumName", name}, {"Album Type", "4"}});
    }
    const QString dataFile = library + "/ApertureData.xml";
    ASSERT_TRUE(pl::writePlistFile(dataFile, QVariantMap{{"List of Albums", albums}, {"Master Image List", QVariantMap{}}}));
    // This file lies in the home folder, not under the scratch root, so it has to be removed by
    // hand at the end.
    const QString preferences = pl::macHomeFolder() + "/Library/Preferences/com.apple.Aperture.plist";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
    ASSERT_TRUE(pl::writePlistFile(preferences, QVariantMap{{"LibraryPath", library}}));
    const QString applications = root + "/Applications";
    ASSERT_TRUE(pl::writePlistFile(applications + "/Aperture.app/Contents/Info.plist",
                                   QVariantMap{{"CFBundleSignature", "fstp"}, {"CFBundleVersion", "3.0"}}));
    // Limits the application search to the scratch folder. The setting outlives this test's
    // objects, so it is put back to an empty list below.
    pl::setApplicationFolders({applications});
    const QString copies = root + "/Copies";
    ASSERT_TRUE(testing_support::writeFile(copies + "/song.txt", QByteArray(100, 'x')));

    StrategyWindow window;
    ASSERT_TRUE(window.open());
    QVSVScanListCntrl& list = *window.search->scanListCntrl();
    ASSERT_TRUE(list.appsSupport());
    // The background looks must be over before the watcher starts. The steps then have the answers
    // at hand and have no reason to look for themselves.
    ASSERT_TRUE(waitUntil([&] { return !list.appsSupport()->hasPendingLooks(); }, 10000));
    ASSERT_EQ(list.appsSupport()->apertureApplication(), applications + "/Aperture.app");
    // The version is kept as a number: the bundle's "3.0" becomes 300.
    ASSERT_EQ(list.appsSupport()->apertureVersion(), 300);

    // Declared outside the block so that the record outlives the watcher, which stops before the
    // clean-up below touches the files.
    QStringList looks;
    {
        testing_support::WindowThreadLooks watcher(root);
        // A saved list: the library's "Home" project and the folder.
        const QVariantMap aperture{{location_keys::isAppSupport, true}, {location_keys::isAperture, true},
                                   {location_keys::aperturePath, dataFile}, {location_keys::isAllProjects, false},
                                   {location_keys::apProjects,
                                    QVariantList{QVariantMap{{QStringLiteral("path"), QString(library + "/Database/Folders/u2.apfolder")}}}}};
        // Names the project only by the path of its u2 file. The title "Home" is not in the
        // request, so seeing it in the label step shows that the name came from what had been read
        // of the library.
        list.setListToScan({{scan_list_request::kListToScanKey, QVariantList{aperture, testing_support::folderLocation(copies)}}}, false);

        window.menus.outlets().showStrategyItem->trigger();
        ASSERT_TRUE(window.search->strategyHosting()->isStrategyVisible());
        window.pressContinue();
        window.pressContinue();
        ASSERT_NO_FATAL_FAILURE(window.continueToLabelsComparingContent());
        auto* labels = window.assistant()->stepView(strategy_step::kLabel)->findChild<QTableWidget*>("list");
        QStringList rows;
        for (int row = 0; row < labels->rowCount(); ++row)
            rows << labels->item(row, 1)->text();
        // Exactly two rows: the chosen project and the folder. A third would mean that the project
        // left out was listed too.
        ASSERT_EQ(rows.size(), 2) << rows.join(", ").toStdString();
        EXPECT_TRUE(rows.contains("Home")) << rows.join(", ").toStdString();
        EXPECT_TRUE(rows.filter("Copies").size() == 1) << rows.join(", ").toStdString();
        looks = watcher.looks();
    }
    window.ui().closeStrategyBtn->click();
    pl::setApplicationFolders({});
    QFile::remove(preferences);
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked: " << looks.join('\n').toStdString();
}

namespace {

// The pointer moved over a widget to pos, no button held, as the window system tells it.
void movePointer(QWidget* widget, const QPoint& pos)
{
    // Carries both the local and the global position, as a real move does. sendEvent handles it
    // before returning, which is why the event can live on the stack.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Picks a pop-up's entry as the user does: the pop-up opened by a click, the pointer moved over its list
// to the entry, the entry clicked. An opened list takes no release until the pointer has gone a few
// pixels from where the pop-up was pressed (or a double-click's time has passed, which a test cannot
// see): the pointer passes by the list row farthest from the press on its way, as a hand does.
void pickEntry(QComboBox* popup, int tag)
{
    // Entries are found by their tag, not by place or title. A missing tag gives -1 and ends the
    // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const int index = popup->findData(tag);
    ASSERT_GE(index, 0) << "no entry of tag " << tag;
    const QPoint pressed = popup->rect().center();
    QTest::mouseClick(popup, Qt::LeftButton, {}, pressed);
    QAbstractItemView* list = popup->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }, 5000));
    QWidget* rows = list->viewport();
    // The press was on the pop-up and the moves are on its list, so the point is carried over
    // through global coordinates to measure both in one frame.
    const QPoint pressedOnRows = rows->mapFromGlobal(popup->mapToGlobal(pressed));
    QPoint farthest = pressedOnRows;
    // Keeps the row centre farthest from the press, counting only rows in view. With the press at
    // (60, 10) and rows centred at heights 10, 30 and 50, the distances are 0, 20 and 40, so the
    // last row is taken.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QPoint center = list->visualRect(list->model()->index(row, popup->modelColumn())).center();
        if (rows->rect().contains(center) && (center - pressedOnRows).manhattanLength() > (farthest - pressedOnRows).manhattanLength())
            farthest = center;
    }
    ASSERT_GT((farthest - pressedOnRows).manhattanLength(), 10) << "the list has no row away from the press";
    // The far row comes first even when the wanted entry lies right under the press. Moving
    // straight to such an entry would cover no distance, and the list would ignore the release.
    movePointer(rows, farthest);
    const QPoint entry = list->visualRect(list->model()->index(index, popup->modelColumn())).center();
    movePointer(rows, entry);
    QTest::mouseClick(rows, Qt::LeftButton, {}, entry);
    ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }, 5000)) << "the click on the entry closes the list";
    ASSERT_EQ(popup->currentIndex(), index);
}

// The application panel the step opened: the application chosen in it and Open clicked.
void chooseApplication(QWidget* /*window*/, const QString& path)
{
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    // The title shows that it is the application panel that has opened, before a path is put into
    // it.
    EXPECT_EQ(panel->windowTitle(), pl::localizedString("ask_multiple_types"));
    testing_support::chooseInFilePanel(panel, path);
    // Waits until the panel is gone, so that the next call can't pick up this one while it is
    // closing.
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
}

// Writes a minimal application entry where the desktop looks for a user's applications.
// XDG_DATA_HOME must be set, since the path is built from it. The check is an EXPECT because a
// fatal assertion can't be used in a function that returns a value.
QString desktopEntry(const QString& file, const QString& name, const QString& mimeType)
{
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + file;
    EXPECT_TRUE(testing_support::writeFile(path, ("[Desktop Entry]\nType=Application\nName=" + name + "\nMimeType=" + mimeType
                                                  + ";\nExec=true\n").toUtf8()));
    return path;
}

// Reads the first column from the model, not from the screen, so rows scrolled out of view are
// included, in the model's order.
QStringList rowsOf(QAbstractItemView* table)
{
    QStringList rows;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        rows << table->model()->index(row, 0).data().toString();
    return rows;
}

// Holds the reading of one chosen application until released, and tells when its thread has ended (its
// answer is then on its way to the window's thread).
struct HeldApplicationRead {
    // Installs a hook that blocks the reading thread when the held path comes up and lets other
    // paths through at once. The hook keeps a pointer to this object, so it is taken out again in
    // the destructor.
    explicit HeldApplicationRead(const QString& held) : held(held)
    {
        ViewServices::setApplicationReadHookForTesting([this](const QString& path) {
            if (path != this->held)
                return;
            // Destroyed when its thread ends, and that is what sets the flag. A flag set at the
            // end of the hook would come too early, since the read itself only goes on after the
            // hook returns.
            struct Ended {
                std::atomic<bool>* flag = nullptr;
                ~Ended()
                {
                    if (flag)
                        flag->store(true);
                }
            };
            thread_local Ended ended;
            // Set before the thread blocks, so that its end is reported however it is released. In
            // threads that never reach this line nothing is reported.
            ended.flag = &threadEnded;
            release.acquire();
        });
    }
    ~HeldApplicationRead()
    {
        // Releases first: if the test stopped before letGo, the reading thread would otherwise
        // stay blocked for good.
        release.release();
        ViewServices::setApplicationReadHookForTesting(nullptr);
    }
    // Lets the held read go and hands its answer to the window's thread.
    bool letGo()
    {
        // False means that the thread didn't end within ten seconds, which is also the result if
        // the held application was never read at all.
        release.release();
        if (!waitUntil([&] { return threadEnded.load(); }, 10000))
            return false;
        // The answer reaches the window's thread as an event. The first pass delivers it, and the
        // second handles anything that delivery has posted in turn.
        QApplication::processEvents();
        QApplication::processEvents();
        return true;
    }
    QString held;
    // Starts without permits, so the reading thread waits in acquire until somebody releases it.
    QSemaphore release;
    // Written by the reading thread and polled by the window's thread, hence atomic.
    std::atomic<bool> threadEnded{false};
};

}  // namespace

// Answers about an application come from another thread and can be late. Each case holds one back,
// lets the user make a newer choice, then releases it: the list, its title and the pop-up must
// stay with the newer choice.
TEST(StrategyAssistant, TheImageStepShowsTheKindsOfTheApplicationLastChosenUnderItsName)
{
    // Each entry declares a single type, so each application gives exactly one row, and the two
    // can be told apart by it.
    const QString pngViewer = desktopEntry("pngviewer.desktop", "PNG Viewer", "image/png");
    const QString gifStudio = desktopEntry("gifstudio.desktop", "GIF Studio", "image/gif");
    struct Case {
        const char* what;
        bool secondApplication;  // else the user goes to "a choice of kinds" before the first answer
    } cases[] = {{"another application chosen before the first one's kinds came", true},
                 {"a choice of kinds taken before the application's kinds came", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyWindow window;
        ASSERT_TRUE(window.open());
        window.menus.outlets().showStrategyItem->trigger();
        ASSERT_EQ(window.shownStep(), strategy_step::kStart);
        auto* start = window.assistant()->stepView(strategy_step::kStart)->findChild<QComboBox*>("popup");
        // The tag is taken from the third entry itself, because pickEntry looks entries up by tag
        // and not by position.
        ASSERT_NO_FATAL_FAILURE(pickEntry(start, start->itemData(2).toInt()));  // images
        window.pressContinue();
        ASSERT_EQ(window.shownStep(), strategy_step::kImage);
        QVSVSMSuperview* step = window.assistant()->stepView(strategy_step::kImage);
        auto* popup = step->findChild<QComboBox*>("popup");
        auto* table = step->findChild<QTableView*>("list");
        // The title without an application, read before one is chosen. Later titles are this text
        // with the application's name added between dashes.
        const QString listTitle = table->model()->headerData(0, Qt::Horizontal).toString();

        // The kinds of an application: its kinds under its name.
        ASSERT_NO_FATAL_FAILURE(pickEntry(popup, 7));
        ASSERT_NO_FATAL_FAILURE(chooseApplication(window.search->panel(), pngViewer));
        ASSERT_TRUE(waitUntil([&] { return rowsOf(table) == QStringList{"PNG image"}; }, 10000)) << rowsOf(table).join(',').toStdString();
        EXPECT_TRUE(table->isVisible());
        EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), listTitle + " - PNG Viewer -");
        EXPECT_FALSE(window.ui().continueStrategyBtn->isEnabled()) << "no kind selected yet";

        // The first application chosen again, its answer held back; then the user moves on.
        HeldApplicationRead held(pngViewer);
        // The earlier read of this application went through because the hook was not yet
        // installed. Choosing it again starts a new read, and that one is caught.
        ASSERT_NO_FATAL_FAILURE(pickEntry(popup, 7));
        ASSERT_NO_FATAL_FAILURE(chooseApplication(window.search->panel(), pngViewer));
        QStringList expected;
        if (c.secondApplication) {
            ASSERT_NO_FATAL_FAILURE(pickEntry(popup, 7));
            ASSERT_NO_FATAL_FAILURE(chooseApplication(window.search->panel(), gifStudio));
            ASSERT_TRUE(waitUntil([&] { return rowsOf(table) == QStringList{"GIF image"}; }, 10000));
            expected = {"GIF image"};
        } else {
            // This entry opens no panel: the list is filled with the kinds at once, so the rows
            // can be read without waiting.
            ASSERT_NO_FATAL_FAILURE(pickEntry(popup, 6));
            expected = rowsOf(table);
            ASSERT_GT(expected.size(), 1) << "the whole image family";
        }
        // Noted before the held answer is released, to show that its arrival changes nothing.
        const QString header = table->model()->headerData(0, Qt::Horizontal).toString();
        ASSERT_TRUE(held.letGo());
        EXPECT_EQ(rowsOf(table), expected);
        EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), header);
        EXPECT_EQ(header, c.secondApplication ? listTitle + " - GIF Studio -" : listTitle);
        EXPECT_EQ(popup->currentData().toInt(), c.secondApplication ? 7 : 6);

        // What the step writes is what it shows.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
        window.pressContinue();
        ASSERT_EQ(window.shownStep(), strategy_step::kVisibility);
        // Only this case has a known first row, the GIF one, and so a known extension. In the
        // other the first row depends on the whole list of kinds. The extension is written with
        // quotes around it.
        if (c.secondApplication) {
            const QVariantMap criteria = window.assistant()->currCriteria();
            const QString extensions = criteria.value("extensionStruct").toMap().value("string").toString();
            EXPECT_EQ(extensions, "\"gif\"");
        }
    }
}

// "Which folders hold the copies?" without a mouse: Add Folder…, pressed with the keyboard, opens the program's
// folder panel, in which the folder is typed and chosen; a folder outside the searched one is said and not
// taken; the search's basket then holds the items inside the folder chosen.
TEST(StrategyAssistant, TheCopiesFoldersStepTakesAFolderChosenInTheFolderPanelByKeys)
{
    StrategyWindow window;
    // Both folders lie under the one folder searched, so the locations can't tell copies from
    // originals. That is why the assistant asks for the folders.
    const QString root = makeTree({{"Keep/song.txt", QByteArray(100, 'x')},   {"Copies/song.txt", QByteArray(100, 'x')},
                                   {"Keep/photo.bin", QByteArray(200, 'y')},  {"Copies/photo.bin", QByteArray(200, 'y')}});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.searchOnly({root}));
    window.menus.outlets().showStrategyItem->trigger();
    ASSERT_TRUE(window.search->strategyHosting()->isStrategyVisible());
    window.pressContinue();
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kMatchKind);
    QTest::mouseClick(window.assistant()->stepView(strategy_step::kMatchKind)->findChild<QAbstractButton*>("matrixCell2"),
                      Qt::LeftButton);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kLocation);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kStartBasket);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kMarkCopy) << "one folder is searched";
    auto* step = qobject_cast<QVSVSMMarkCopy*>(window.assistant()->stepView(strategy_step::kMarkCopy));
    ASSERT_TRUE(step);
    QPushButton* add = step->addBtn();
    ASSERT_TRUE(add && add->isVisible() && add->isEnabled());
    EXPECT_NE(add->focusPolicy() & Qt::TabFocus, 0) << "the keyboard reaches it";

    // The folder typed in the real panel and its button pressed.
    const auto chooseByKeys = [&](const QString& folder) {
        // Prepared before the key is pressed, so that it is ready as soon as the panel appears. It
        // goes away with the call, so each use answers one panel.
        testing_support::FolderPanelAnswer answer(folder);
        add->setFocus(Qt::TabFocusReason);
        // Space presses the push button that has the focus, so no mouse event is involved in
        // opening the panel.
        QTest::keyClick(add, Qt::Key_Space);
        // Waits for the answer and also for the panel to be gone, so that a second call doesn't
        // meet the first one's panel.
        EXPECT_TRUE(waitUntil([&] { return answer.answered() && !QVFilePanel::current(); }, 10000));
        QApplication::processEvents();
        return answer.title();
    };
    EXPECT_EQ(chooseByKeys(root + "/Copies"), QVSVSMSuperview::text("SM_AddFolder_Title"));
    ASSERT_TRUE(waitUntil([&] { return step->list()->count() == 1; }));
    EXPECT_EQ(step->list()->item(0)->text(), pl::displayPath(root + "/Copies"));

    // A folder outside the searched one holds none of the items found: said, and not taken.
    const QString elsewhere = testing_support::makeScratchFolder(QStringLiteral("elsewhere"));
    // Alerts may have been shown before, so a new one is recognised by the count going up, not by
    // there being one.
    const int alertsBefore = int(window.alerts.alerts().shown.size());
    chooseByKeys(elsewhere);
    ASSERT_TRUE(waitUntil([&] { return int(window.alerts.alerts().shown.size()) > alertsBefore; }));
    EXPECT_TRUE(window.alerts.alerts().shown.last().title.contains(pl::displayPath(elsewhere)))
        << window.alerts.alerts().shown.last().title.toStdString();
    // Still one row: the refused folder was not added and the accepted one was not lost.
    EXPECT_EQ(step->list()->count(), 1);

    window.pressContinue();
    // The groups step follows directly here. The keep and duplicate-in steps of the label route
    // are not passed.
    ASSERT_EQ(window.shownStep(), strategy_step::kGroups);
    window.pressContinue();
    ASSERT_EQ(window.shownStep(), strategy_step::kEnd);
    QTest::keyClicks(window.assistant()->stepView(strategy_step::kEnd)->findChild<QLineEdit*>("strategyFld"), "Chosen copies");
    window.pressContinue();
    ASSERT_TRUE(waitUntil([&] { return window.lastResultWindow() && window.lastResultWindow()->showWindowTerminated(); }, 60000));
    QVSVResultPanel* result = window.lastResultWindow();
    auto* column = dynamic_cast<QVSVBasketCntrl*>(result->basketCntrl());
    ASSERT_TRUE(column);
    std::shared_ptr<QVSVBasketController> strategyBasket;
    // Once the list and every basket are filled: a basket may fill in more than one pass.
    ASSERT_TRUE(waitUntil([&] {
        if (!result->resultList()->jobDidTerminate() || column->isWorking())
            return false;
        for (int index = 0; index < column->basketsCount(); ++index) {
            std::shared_ptr<QVSVBasketController> basket = column->basketAtIndex(index);
            if (basket && basket->title() == "Chosen copies" && !basket->isFilling() && !basket->items().empty())
                strategyBasket = basket;
        }
        return strategyBasket != nullptr;
    }, 30000));
    // Both matching pairs contribute only the file inside the folder chosen in the panel; the ones
    // in "Keep" stay out.
    EXPECT_EQ(relativePaths(strategyBasket->items(), root), (QStringList{"Copies/photo.bin", "Copies/song.txt"}));
    result->panel()->close();
}
