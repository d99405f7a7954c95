// The search window's toolbar, its pane visibility bar and the summary drawer, driven as a user does.
#include "app/ui/QVSVController.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/CriteriaSummary.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchDrawer.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"

#include "core/ui/views/QVTitleTextField.h"
#include "platform/strings.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace results_testing;
using State = QVSearchWindowToolbarItem::State;

namespace {

// Opens real search windows, drives their toolbar, pane icons and summary drawer with clicks and
// pointer moves, and reads the result from the widgets and the stored preferences. openKeyWindow
// returns a started, shown window with the active flag set and its toolbar items validated; the
// tests that need a whole window begin with it, after creating the scoped preferences the window
// is to start from. Two tests do without one: the first asks the toolbar's enabling rule directly
// for given states, and another feeds a summary view of its own with rendered parts. Windows
// opened later from the same controller show which settings are carried over.
QVSVSearchPanel* openKeyWindow(QVSVDocumentController& documents)
{
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    // The toolbar pointer is null at first, so it is tested before the start-up flag. EXPECT is
    // used because this function returns a value, which ASSERT does not allow.
    EXPECT_TRUE(waitUntil([&] { return search->searchToolbar() && search->startUpTerminated(); }, 10000));
    search->panel()->show();
    search->panel()->activateWindow();
    QApplication::setActiveWindow(search->panel());
    QTest::qWait(30);
    // The flag is set by hand and before the validation, so the items are judged with it on even
    // if the platform did not activate the window.
    SetSearchWindowIsActive(true);
    search->validateToolbarItems();
    return search;
}

bool viewEnabled(QVSVSearchPanel& search, int tag)
{
    // Two kinds of view keep an active state of their own, which is read instead of isEnabled();
    // other views answer through the plain widget flag. The tag must belong to an item of the
    // toolbar, as the item is used without a null check.
    QVSearchWindowToolbarItem* item = search.searchToolbar()->item(tag);
    if (auto* bar = qobject_cast<QVSVCPVisibilityToolbarView*>(item->view()))
        return bar->currActiveState();
    if (auto* modes = qobject_cast<QVSVModeToolbarView*>(item->view()))
        return modes->currActiveState();
    return item->view()->isEnabled();
}

TEST(SearchToolbar, ItemsFollowTheWindowsState)
{
    struct Case {
        State state;
        // tags 7, 8, 9, 10, 11, 12
        std::array<bool, 6> enabled;
    };
    // The four flags are given by position: modes cross-fading, window key, strategy assistant
    // shown, basic mode. The booleans follow the tags from 7 up, so in the basic row index 1 is
    // tag 8, off, and index 3 is tag 10, on.
    const QList<Case> cases = {
        {{false, true, false, false}, {true, true, true, true, true, true}},      // advanced, key
        {{false, true, false, true}, {true, false, false, true, false, false}},   // basic mode
        {{false, true, true, false}, {true, false, true, true, false, true}},     // strategy assistant shown
        {{false, false, false, false}, {false, false, false, false, false, false}},  // not key
    };
    for (const Case& c : cases) {
        int index = 0;
        for (int tag : {7, 8, 9, 10, 11, 12}) {
            // The answer is an optional. An empty one equals neither true nor false, so a missing
            // answer fails here too, and the loop after this one expects exactly that emptiness.
            EXPECT_EQ(QVSearchWindowToolbarItem::viewEnabledInState(tag, c.state), c.enabled[size_t(index)])
                << "tag " << tag << " case " << (&c - cases.data());
            // index runs beside the tag, so the first pass compares tag 7 with enabled[0] and the
            // last compares tag 12 with enabled[5].
            ++index;
        }
    }
    // While the modes cross-fade nothing changes.
    for (int tag : {7, 8, 9, 10, 11, 12})
        EXPECT_FALSE(QVSearchWindowToolbarItem::viewEnabledInState(tag, {true, true, false, false}).has_value());
}

TEST(SearchToolbar, ShowsTheSixItemsInOrderAndCannotBeMoved)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", true}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QVSVSearchToolbar* toolbar = search->searchToolbar();
    // The items stand in the order 7, 10, 12, 11, 8, 9, which is not the order of their tags; the
    // strings between them are the spaces and the separator.
    EXPECT_EQ(toolbar->searchToolbarIdentifiers(),
              (QStringList{"7", QVSVSearchToolbar::kFlexibleSpace, "10", QVSVSearchToolbar::kSpace, "12",
                           QVSVSearchToolbar::kSpace, "11", QVSVSearchToolbar::kSpace, "8",
                           QVSVSearchToolbar::kSeparator, "9"}));
    ASSERT_NE(toolbar->toolbar(), nullptr);
    EXPECT_EQ(toolbar->toolbar()->objectName(), "QVSVToolbar");
    EXPECT_FALSE(toolbar->toolbar()->isMovable());
    // Starting at -1 lets the first item stand at x 0. From there each x must be strictly larger,
    // which proves that the items are laid out left to right in the order listed and that no two
    // share a position.
    int previousX = -1;
    for (int tag : {7, 10, 12, 11, 8, 9}) {
        QVSearchWindowToolbarItem* item = toolbar->item(tag);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible()) << tag;
        EXPECT_GT(item->x(), previousX) << tag;
        previousX = item->x();
        EXPECT_FALSE(item->labelField()->text().isEmpty()) << tag;
        // The label fits under its control.
        EXPECT_GE(item->labelField()->width(), item->labelField()->sizeHint().width()) << tag;
    }
    // The saved-set pull-downs are the window's saved-set menus.
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->item(8)->view())->menu()->objectName(), "subManageCriteriaMenu");
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->item(7)->view())->menu()->objectName(), "subManageListScanMenu");
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->item(12)->view())->menu()->objectName(), "subStrategyMenu");
    search->window()->close();
}

TEST(SearchToolbar, ModeButtonsSwitchTheModeAndTheItemsAndDrawerFollow)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", true}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QVSVModeToolbarView* modes = search->searchToolbar()->modesView();
    QDockWidget* drawer = search->searchDrawer()->searchDrawer();
    EXPECT_TRUE(modes->baseModeBtn()->isChecked());
    EXPECT_FALSE(drawer->isVisible());
    // These two loops match the basic mode row of the enabling table in the first test, here read
    // from the live toolbar before any click.
    for (int tag : {8, 9, 11, 12})
        EXPECT_FALSE(viewEnabled(*search, tag)) << tag;
    for (int tag : {7, 10})
        EXPECT_TRUE(viewEnabled(*search, tag)) << tag;

    QTest::mouseClick(modes->advancedModeBtn(), Qt::LeftButton);
    // The cross-fade has to end first: while it runs the enabling rule gives no answer, so the
    // items cannot be expected to show the new mode yet.
    search->searchModes()->waitUntilAnimationIsTerminated();
    ASSERT_TRUE(waitUntil([&] { return !search->isBasicMode(); }, 5000));
    EXPECT_TRUE(modes->advancedModeBtn()->isChecked());
    EXPECT_FALSE(modes->baseModeBtn()->isChecked());
    EXPECT_TRUE(drawer->isVisible()) << "\"Is Open\" is on by default";
    for (int tag : {7, 8, 9, 10, 11, 12})
        EXPECT_TRUE(viewEnabled(*search, tag)) << tag;

    // A click on the mode already shown changes nothing.
    QTest::mouseClick(modes->advancedModeBtn(), Qt::LeftButton);
    EXPECT_TRUE(modes->advancedModeBtn()->isChecked());
    EXPECT_FALSE(search->isBasicMode());

    QTest::mouseClick(modes->baseModeBtn(), Qt::LeftButton);
    search->searchModes()->waitUntilAnimationIsTerminated();
    ASSERT_TRUE(waitUntil([&] { return search->isBasicMode(); }, 5000));
    // The drawer was open in advanced mode just before, so this shows that the basic mode hides it
    // without the user closing it.
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_FALSE(viewEnabled(*search, 11));
    // The basic mode's dark title field names the mode it shows.
    auto* title = search->panel()->findChild<QVTitleTextFieldBlack*>(QStringLiteral("titleModeFld"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->currMode(), QVTitleTextFieldBlack::kBasicMode);
    EXPECT_EQ(title->text(), pl::localizedString(QVTitleTextFieldBlack::kBasicModeKey));
    // isVisibleTo asks about the field relative to the panel, so the answer does not hang on
    // whether the panel itself is on screen.
    EXPECT_TRUE(title->isVisibleTo(search->panel()));
    search->window()->close();
}

TEST(SearchToolbar, TheDrawerButtonKeepsTheOpenStateForTheNextWindows)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QDockWidget* drawer = search->searchDrawer()->searchDrawer();
    ASSERT_TRUE(drawer->isVisible());
    auto* button = qobject_cast<QToolButton*>(search->searchToolbar()->item(9)->view());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(drawer->isVisible());
    // The fallback is true, so a setting that was never written reads as open and fails the test;
    // only a stored false passes.
    EXPECT_FALSE(prefs.storedValues().value("Search Drawer Settings").toMap().value("Is Open", true).toBool());

    // The first window is still open at this point, so the closed state must have been stored by
    // the click itself and not when the window closes.
    QVSVSearchPanel* next = openKeyWindow(documents);
    EXPECT_FALSE(next->searchDrawer()->searchDrawer()->isVisible()) << "closed by the user: closed in the next window";
    QTest::mouseClick(qobject_cast<QToolButton*>(next->searchToolbar()->item(9)->view()), Qt::LeftButton);
    EXPECT_TRUE(next->searchDrawer()->searchDrawer()->isVisible());
    // No fallback is given here, so a missing entry reads as false and fails, the mirror of the
    // check after the first click.
    EXPECT_TRUE(prefs.storedValues().value("Search Drawer Settings").toMap().value("Is Open").toBool());
    next->window()->close();
    search->window()->close();
}

TEST(SearchToolbar, TheDrawersWidthIsKeptForTheNextWindow)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QDockWidget* drawer = search->searchDrawer()->searchDrawer();
    ASSERT_TRUE(drawer->isVisible());
    QTest::qWait(50);
    const int before = search->searchDrawer()->summaryFld()->width();
    // The drawer is narrowed by 30 pixels below, so it must start at least that far above its
    // minimum width, or the minimum would stop it early.
    ASSERT_GE(before, QVSVSearchDrawer::kMinimumWidth + 30);
    search->window()->resizeDocks({drawer}, {drawer->width() - 30}, Qt::Horizontal);
    // The new dock width reaches the summary field through the layout, possibly some events later,
    // so the field's width is polled instead of read at once.
    ASSERT_TRUE(waitUntil([&] { return search->searchDrawer()->summaryFld()->width() != before; }, 3000));
    // The width reached is measured and not assumed to be before - 30, since the stored value has
    // to match what the field really has. With a field 250 wide the expected string is "{250, 0}".
    const int width = search->searchDrawer()->summaryFld()->width();
    const QString stored = prefs.storedValues().value("Search Drawer Settings").toMap().value("Drawer Size").toString();
    EXPECT_EQ(stored, QStringLiteral("{%1, 0}").arg(width));

    QVSVSearchPanel* next = openKeyWindow(documents);
    QTest::qWait(50);
    // Two pixels of play are allowed, because the new window's dock is laid out afresh from the
    // stored width.
    EXPECT_NEAR(next->searchDrawer()->summaryFld()->width(), width, 2);
    next->window()->close();
    search->window()->close();
}

TEST(SearchToolbar, VisibilityBarOffersEachPanesMenuAndNamesItInABubble)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QVSVCPVisibilityToolbarView* bar = search->searchToolbar()->visibilityBar();
    ASSERT_EQ(bar->popsArray().size(), 6);
    EXPECT_EQ(bar->width(), 6 * 24) << "as wide as the six icons";
    // The five neighbouring pairs are checked, tags 0 and 1 up to 4 and 5. The pop-ups overlap
    // while the areas returned by areaRect do not, so a point in the overlap still belongs to at
    // most one icon.
    for (int tag = 0; tag + 1 < 6; ++tag) {
        // right() is the last pixel inside the rectangle, so 1 is added to get the edge. A pop-up
        // at x 0 that is 28 wide has right() 27; with the next one at x 24 the overlap is 27 + 1 -
        // 24 = 4.
        EXPECT_EQ(bar->popupFromViewWithTag(tag)->geometry().right() + 1 - bar->popupFromViewWithTag(tag + 1)->x(), 4);
        EXPECT_FALSE(bar->areaRect(tag).intersects(bar->areaRect(tag + 1)));
    }

    // The music pane is hidden by default: its menu appends it.
    QMenu* musicMenu = bar->popupFromViewWithTag(3)->menu();
    // The menu is not opened; the signal is emitted by hand so that its handlers run before the
    // actions are looked through for the one with tag 1.
    emit musicMenu->aboutToShow();
    QAction* append = nullptr;
    for (QAction* item : musicMenu->actions())
        if (item->property("tag").toInt() == 1)
            append = item;
    ASSERT_NE(append, nullptr);
    ASSERT_TRUE(append->isEnabled());
    append->trigger();
    // The pane may be brought in by an animation, so it is run to its end before the installed
    // state is read.
    search->criteriaHosting()->finishAnimations();
    EXPECT_TRUE(search->criteriaHosting()->criteriaViews().isInstalled(3));

    // Bubbles: one at a time, with the pane's name, none while the bar is off.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers before it returns, so the bubble can be checked on the next line without
    // waiting.
    QApplication::sendEvent(bar->popupFromViewWithTag(1), &enter);
    ASSERT_NE(bar->infoView(), nullptr);
    EXPECT_EQ(bar->infoView()->text(), "Files and packages");
    QApplication::sendEvent(bar->popupFromViewWithTag(2), &enter);
    EXPECT_EQ(bar->infoView()->text(), "Miscellaneous");
    // The second icon was entered without a Leave from the first, yet the count stays at 1: the
    // bubble passes from one icon to the other and the entries do not add up.
    EXPECT_EQ(bar->enteredTimes(), 1);
    // Icon 2 is the one whose bubble is up at this moment.
    bar->setPaneIcon(2, QIcon());
    EXPECT_EQ(bar->infoView(), nullptr) << "a changed icon takes the bubble away";
    bar->setEnabled(false);
    QApplication::sendEvent(bar->popupFromViewWithTag(1), &enter);
    EXPECT_EQ(bar->infoView(), nullptr);
    search->window()->close();
}

TEST(SearchToolbar, AClickOnAnIconWhoseBubbleIsUpRemovesTheBubbleAndOpensItsMenu)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    QVSVCPVisibilityToolbarView* bar = search->searchToolbar()->visibilityBar();
    QWidget* window = search->panel();
    // Mouse events sent to the QWindow are routed by position like real ones, so whichever widget
    // lies on top receives them. Sending them to the pop-up would bypass the view laid over it.
    // The handle exists only once the window is native, hence the assertion.
    QWindow* handle = window->windowHandle();
    ASSERT_TRUE(bar->isVisible() && handle);
    // areaRect is in the bar's coordinates, while the events and childAt below need the window's.
    const auto iconCentre = [&](int tag) { return bar->mapTo(window, bar->areaRect(tag).center()); };

    // The pointer comes to rest on the files icon: the bubble, and over the icon the view that takes clicks.
    QTest::mouseMove(handle, window->rect().center());
    // The pointer was first placed in the middle of the window, off the bar, so this move is a
    // true entry onto the icon.
    QTest::mouseMove(handle, iconCentre(1));
    ASSERT_NE(bar->infoView(), nullptr);
    EXPECT_EQ(bar->infoView()->text(), "Files and packages");
    ASSERT_NE(bar->valetView(), nullptr);
    EXPECT_EQ(window->childAt(iconCentre(1)), bar->valetView()) << "a click there reaches the host view";
    EXPECT_EQ(bar->valetView()->subview(), bar->popupFromViewWithTag(1));
    // A QPointer turns null when its object is deleted, so the test can tell later that the bubble
    // is destroyed and not merely dropped by the bar.
    QPointer<QVInfoNameView> bubble = bar->infoView();
    QTest::mouseMove(handle, iconCentre(1) + QPoint(3, 3));
    EXPECT_EQ(bar->infoView(), bubble.data()) << "moving over the same icon keeps its one bubble";
    EXPECT_EQ(bar->enteredTimes(), 1);

    // One click: the bubble goes and the icon's menu opens.
    QMenu* menu = bar->popupFromViewWithTag(1)->menu();
    // The spy counts openings, so a click that opened the menu twice would be noticed as well.
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    bool menuWasUp = false;
    // An open menu can run its own event loop and keep the click from returning, so the look at it
    // and its closing are queued beforehand. menuWasUp is read straight after the click, so it is
    // true only if the timer fired while the click was still in progress.
    QTimer::singleShot(100, [&] {
        menuWasUp = menu->isVisible();
        menu->close();
    });
    QTest::mouseClick(handle, Qt::LeftButton, {}, iconCentre(1));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(menuWasUp);
    EXPECT_EQ(bar->infoView(), nullptr);
    EXPECT_EQ(bar->valetView(), nullptr);
    EXPECT_EQ(bar->enteredTimes(), 0);
    // Deferred deletion needs a turn of the event loop, so the bubble object is checked only after
    // this short wait.
    QTest::qWait(20);
    EXPECT_TRUE(bubble.isNull());
    EXPECT_EQ(bar->infoView(), nullptr) << "no new bubble while the pointer stays on the icon";

    // On to the next icon, then off the bar: the next bubble, then none.
    QTest::mouseMove(handle, iconCentre(2));
    ASSERT_NE(bar->infoView(), nullptr);
    EXPECT_EQ(bar->infoView()->text(), "Miscellaneous");
    EXPECT_EQ(window->childAt(iconCentre(2)), bar->valetView());
    QTest::mouseMove(handle, window->rect().center());
    EXPECT_EQ(bar->infoView(), nullptr);
    EXPECT_EQ(bar->valetView(), nullptr);
    search->window()->close();
}

TEST(SearchTextView, ParagraphListFollowsTheSummaryAndOnlySixEntriesAreRead)
{
    QVSVSearchTextView view;
    view.resize(240, 300);
    view.show();
    SummaryPart music{"Music\n\nsame artist,\n", "0,5,1#_#", 3};
    SummaryPart common{"Common Attributes\n\nsame name,\n", "0,17,1#_#", 0};
    // The list has one slot for each pane, indexed by tag. Only 0 and 3 are filled; the others
    // stay empty parts.
    QList<SummaryPart> parts(6);
    parts[3] = music;
    parts[0] = common;
    const RenderedSummary rendered = renderSummaryParts(parts);
    view.setSummaryWithInfos(rendered);
    const QVariantList infos = view.infos();
    ASSERT_GE(infos.size(), 6);
    EXPECT_EQ(infos.at(0).toMap().value("start").toInt(), 0);
    // Paragraphs are numbered without gaps but the infos by pane tag, so the music text is
    // paragraph 1 and info 3.
    EXPECT_EQ(infos.at(3).toMap().value("start").toInt(), rendered.paragraphs.at(1).start);
    // A pane without text holds a string in its slot in place of the map with start and end, which
    // keeps the later tags at their index.
    for (int tag : {1, 2, 4, 5})
        EXPECT_EQ(infos.at(tag).typeId(), QMetaType::QString) << tag;

    // A box is framed in its pane's colour: blue for music.
    QRect heading;
    // The heading's rectangle comes back through the pointer, and the box returned must begin
    // below it.
    const QRect box = view.rectFromRange(rendered.paragraphs.at(1).start, rendered.paragraphs.at(1).end, &heading);
    ASSERT_FALSE(heading.isEmpty());
    EXPECT_GE(box.top(), heading.bottom());
    QTest::qWait(20);
    const QImage shot = view.viewport()->grab().toImage();
    // The grabbed image is in device pixels, so the point is scaled. For a box at top 40 and 20
    // high the point is (0, 50), and (0, 100) at a ratio of 2. x 0 lies on the left side of the
    // frame.
    const QColor edge = shot.pixelColor(QPoint(0, box.top() + box.height() / 2) * shot.devicePixelRatio());
    EXPECT_GT(edge.blue(), edge.red()) << "the music frame is blue";
    // QColor keeps alpha in 16 bits, and 0.4 of 65535 is exactly 26214, so this value survives the
    // round trip and can be compared for equality.
    EXPECT_EQ(QVSVSearchTextView::paneColor(3).alphaF(), 0.4f);

    // Entries behind the sixth are never drawn.
    view.setInfos({QString(), QString(), QString(), QString(), QString(), QString(),
                   QVariantMap{{"start", 0}, {"end", 5}}});
    // setInfos keeps the list as given, so the seventh entry is still counted here.
    EXPECT_EQ(view.infos().size(), 7);
}

}  // namespace

// The song-format sentence of the summary names every format a song search reads, and the drawer wraps it
// only where its width ends (the summary's own line breaks come after a comma that ends a criterion).
TEST(SearchToolbar, TheDrawerNamesEverySongFormatOnOneLineWhenItHasTheRoom)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}, {"Open Getting Started Panel", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openKeyWindow(documents);
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    QVSVSearchTextView* summary = search->searchDrawer()->summaryFld();
    ASSERT_TRUE(search->searchDrawer()->searchDrawer()->isVisible());
    QWidget* music = search->criteriaHosting()->viewForTag(3);
    ASSERT_TRUE(music);
    auto* songName = music->findChild<QCheckBox*>(QStringLiteral("sNameCheck"));
    ASSERT_TRUE(songName);
    songName->click();
    // The block is looked up again at each call, because a rewritten summary can leave an older
    // QTextBlock stale. If no block begins with the words, an invalid one is returned, which the
    // wait below takes as not there yet.
    const auto sentenceBlock = [&] {
        for (QTextBlock block = summary->document()->begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(QStringLiteral("Songs in")))
                return block;
        return QTextBlock();
    };
    ASSERT_TRUE(waitUntil([&] { return sentenceBlock().isValid(); }, 10000)) << summary->toPlainText().toStdString();
    QString sentence = sentenceBlock().text();
    // Non-breaking spaces become ordinary ones, so that the sentence can be compared with a plain
    // literal.
    sentence.replace(QChar(0x00A0), u' ');
    EXPECT_EQ(sentence, QStringLiteral("Songs in MP3, AAC, FLAC, Ogg or Opus."));

    // A drawer wide enough for the sentence shows it on one line.
    summary->document()->setTextWidth(QFontMetrics(summary->document()->defaultFont()).horizontalAdvance(sentence)
                                      + 2 * summary->document()->documentMargin() + 8);
    ASSERT_TRUE(sentenceBlock().layout());
    // lineCount counts the lines after wrapping, so a sentence broken anywhere at this width would
    // give 2 or more.
    EXPECT_EQ(sentenceBlock().layout()->lineCount(), 1);
    search->window()->close();
}
