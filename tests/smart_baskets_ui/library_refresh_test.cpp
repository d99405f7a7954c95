// A saved basket of playlists is filled in every result window whose search holds that library: its
// playlists are gathered again against the window's own found songs.
#include "app/menus/QVSVWindowRegistry.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/QVSVSavedBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/folders.h"
#include "results/ui/QVSVResultPanel.h"
#include "smart_baskets/ui/QVSVSBMiscView.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "tests/common/answering_alerts.h"
#include "tests/engine_music_libraries/library_fixtures.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "ui_ResultPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Column of the playlist tree that carries the tick; the playlist's name and counts are read from
// column 1.
constexpr int kCheckColumn = 0;

// Fixture that writes a small music library to a scratch home, searches it into a result panel and
// works that panel through its menus and sheet. A window's found songs come from the library file
// as it stood when showSearch ran, so a test rewrites the file first and then opens the next
// window. Panels are locals of the test body and are gone before TearDown clears the global state
// they were built on.
class LibraryRefreshTest : public ::testing::Test {
protected:
    // The home folder is set before the library is written below it, and the preferences are
    // global before a test builds its first panel.
    void SetUp() override
    {
        macHome = testing_support::makeScratchFolder(QStringLiteral("refresh-home"));
        pl::setMacHomeFolder(macHome);
        const QString music = macHome + QStringLiteral("/Music/iTunes");
        // Two pairs of twins: 1 and 2, 3 and 4.
        for (int id : {1, 2, 3, 4}) {
            const QString path = music + QStringLiteral("/Media/Song %1.mp3").arg(id);
            // Twins share both bytes and length: songs 1 and 2 are 300 times 'a', songs 3 and 4
            // are 500 times 'b'. A search by content and one by size therefore both find the same
            // two pairs.
            testing_support::writeFile(path, QByteArray(id <= 2 ? 300 : 500, id <= 2 ? 'a' : 'b'));
            tracks.insert(QString::number(id), QVariantMap{{"Track ID", qint64(id)}, {"Name", QStringLiteral("Song %1").arg(id)},
                                                           {"Track Type", "File"}, {"Location", library_fixtures::fileURL(path)}});
            // The same path goes into the library's Location and into this map, so expected sets
            // can be written as songs[1], songs[3].
            songs[id] = path;
        }
        library = music + QStringLiteral("/iTunes Music Library.xml");
        writeLibrary(true);

        // The fixture owns the preferences and the global holds a bare pointer to them, which is
        // why TearDown resets the global before the member is destroyed.
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.library-refresh-test")}, nullptr);
        ASSERT_TRUE(prefs);
        SetGlobalPrefs(prefs.get());
        QVariantMap baskets;
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            baskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(), record);
        // The counter shares the map with the basket records. Starting it at 2 gives the first
        // basket a test creates the id 3.
        baskets.insert("Last Basket id", 2);
        prefs->setObject(baskets, "Baskets");
        auto presenter = std::make_unique<AnsweringAlerts>();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
        installSmartBasketEditor();
    }
    // Undoes the process-wide settings of SetUp, so that the next test doesn't meet a factory,
    // presenter, preferences pointer or home folder left from this one.
    void TearDown() override
    {
        smart_basket_editor::setFactory(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
        pl::setMacHomeFolder(QString());
    }
    // The library with its "Road Trip" playlist (songs 1 and 3 unless told), or without it; extra
    // playlists make a library that takes a while to list.
    void writeLibrary(bool withRoadTrip, std::initializer_list<int> roadTrip = {1, 3}, int extraPlaylists = 0)
    {
        // Both whole-library playlists list the four songs whatever the arguments are, so taking
        // Road Trip out changes the playlists but not which songs a search can find.
        QVariantList playlists{QVariantMap{{"Name", "Library"}, {"Master", true}, {"Playlist ID", qint64(1)},
                                           {"Playlist Items", itemsOf({1, 2, 3, 4})}},
                               QVariantMap{{"Name", "Music"}, {"Distinguished Kind", qint64(4)}, {"Playlist ID", qint64(2)},
                                           {"Playlist Items", itemsOf({1, 2, 3, 4})}}};
        if (withRoadTrip)
            playlists.append(QVariantMap{{"Name", "Road Trip"}, {"Playlist ID", qint64(77)}, {"Playlist Items", itemsOf(roadTrip)}});
        // Evening is written in either case, so a library without Road Trip still has an ordinary
        // playlist in it.
        playlists.append(QVariantMap{{"Name", "Evening"}, {"Playlist ID", qint64(78)}, {"Playlist Items", itemsOf({2})}});
        // Extra ids start at 1000 and stay clear of 1, 2, 77 and 78: 4000 extras take 1000 to
        // 4999. Each holds song 4, which has a twin and so is among the found songs.
        for (int i = 0; i < extraPlaylists; ++i)
            playlists.append(QVariantMap{{"Name", QStringLiteral("Mix %1").arg(i)}, {"Playlist ID", qint64(1000 + i)},
                                         {"Playlist Items", itemsOf({4})}});
        // A failed ASSERT here leaves this helper but not the test that called it; the failure is
        // still recorded. The tracks are the same in every write, so two versions of the file
        // differ in playlists alone.
        ASSERT_TRUE(testing_support::writeFile(library, library_fixtures::plistXml({{"Tracks", tracks}, {"Playlists", playlists}})));
    }
    // Playlist entries name a song by its number, while the Tracks map is keyed by the same number
    // as text.
    static QVariantList itemsOf(std::initializer_list<int> ids)
    {
        QVariantList items;
        for (int id : ids)
            items.append(QVariantMap{{"Track ID", qint64(id)}});
        return items;
    }
    // Searches the library as it is on disk now and hands the engine over to the new panel, which
    // the caller owns. The progress delegate and the window object live for this call only.
    // Callers settle the panel before they look at its results.
    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, {library_fixtures::iTunesLocation(library)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->show();
        return panel;
    }
    // The cast is unchecked: it relies on the panel's basket controller being a QVSVBasketCntrl.
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    static void settle(QVSVResultPanel& panel) { results_testing::settleResultPanel(panel); }
    // Opens the sheet by way of the File menu, as a user would. Answers null when the menu item is
    // disabled or when no visible sheet follows the trigger.
    static QVSVSBPanel* openNewBasketSheet(QVSVResultPanel& panel)
    {
        QMenu fileMenu;
        QAction* newSmartBasket = fileMenu.addAction(QStringLiteral("New Smart Basket…"));
        // The item is made by hand, so it has to carry its tag before the menu server is given the
        // menu.
        newSmartBasket->setProperty("tag", -2);
        // The window's menu server has to see the item first: its enabled state is read next, and
        // the trigger relies on what the server connected.
        QVSVWindowRegistry::shared().menuServer(panel.panel())(QVSVWindowRegistry::MenuRole::File, &fileMenu);
        if (!newSmartBasket->isEnabled())
            return nullptr;
        newSmartBasket->trigger();
        auto* sheet = panel.panel()->findChild<QVSVSBPanel*>(QStringLiteral("SmartBasketCriteriaPanel"));
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }
    // Finds the submenu by its object name, not by its visible title, then the action by its text.
    // Null when either is absent.
    static QAction* menuItem(QVSVBasketCntrl& c, const QString& menuKey, const QString& title)
    {
        for (QAction* sub : c.basketsMenu()->actions()) {
            if (!sub->menu() || sub->menu()->objectName() != menuKey)
                continue;
            // The menu is never popped up here, so the signal is sent by hand to let a submenu
            // that fills itself on opening do so before its actions are read.
            emit sub->menu()->aboutToShow();
            for (QAction* action : sub->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        return nullptr;
    }
    // Answers paths as a set, so the order of the basket's items doesn't matter. They are turned
    // into native paths to compare equal with those in songs.
    static QSet<QString> itemsOf(QVSVBasketCntrl& c, int index)
    {
        QSet<QString> paths;
        for (const QVSVFoundItemPtr& item : c.smartItemsAtIndex(index))
            paths.insert(pl::nativePathFromVolumesPath(item->storedRef().path()));
        return paths;
    }
    // Loads the saved basket in the window and answers its items once it is filled.
    QSet<QString> loadSaved(QVSVResultPanel& panel, const QString& name, int basketId)
    {
        QVSVBasketCntrl& c = column(panel);
        QAction* load = menuItem(c, QStringLiteral("Load_Basket_Menu"), name);
        // Failures come back as a set with one telling text. It equals no set of song paths and
        // isn't empty either, so a test that expects an empty basket can't pass because the Load
        // item was missing.
        if (!load)
            return {QStringLiteral("no Load item")};
        load->trigger();
        // Looked up after the trigger, since it is loading that puts the basket in this window's
        // list. It is listed at once and filled later.
        const int index = c.indexOfBasketId(basketId);
        if (index < 0 || !waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }, 30000))
            return {QStringLiteral("not filled")};
        return itemsOf(c, index);
    }

    static void clickCheck(QCheckBox* box)
    {
        // The click goes near the left edge, onto the box itself. QTest's default is the widget's
        // centre, which can miss the clickable part when a check box is stretched wider than its
        // label.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    static QString columnTitle(const QVSVSBMiscView::LibraryRows& rows) { return rows.isInList->headerItem()->text(1); }
    static QTreeWidgetItem* entryNamed(const QVSVSBMiscView::LibraryRows& rows, const QString& name)
    {
        // Rows read like "Road Trip (2 found of 2)", so the name is matched together with the " ("
        // after it. Asking for "Mix 1" then doesn't stop at "Mix 10 (".
        for (int i = 0; i < rows.isInList->topLevelItemCount(); ++i)
            if (rows.isInList->topLevelItem(i)->text(1).startsWith(name + QStringLiteral(" (")))
                return rows.isInList->topLevelItem(i);
        return nullptr;
    }
    // File > New Smart Basket…, the songs of the playlist "Road Trip", Create: the new basket's id.
    int createRoadTripBasket(QVSVResultPanel& panel)
    {
        // Every step that fails answers 0, and callers assert that the id is above 0.
        QVSVSBPanel* sheet = openNewBasketSheet(panel);
        if (!sheet)
            return 0;
        auto* misc = sheet->findChild<QVSVSBMiscView*>();
        QVSVSBMiscView::LibraryRows& rows = misc->library(LibraryKey::iTunes);
        clickCheck(rows.isInCheck);
        if (!waitUntil([&] { return !misc->isGathering() && entryNamed(rows, QStringLiteral("Road Trip")); }, 20000))
            return 0;
        entryNamed(rows, QStringLiteral("Road Trip"))->setCheckState(kCheckColumn, Qt::Checked);
        // Lets events queued by the tick be handled before Create is pressed.
        QCoreApplication::processEvents();
        // The counter is read before and after Create. With 2 before and 3 after, basket 3 is new;
        // an unchanged counter means that none was saved.
        const int before = prefs->objectForKey("Baskets").toMap().value("Last Basket id").toInt();
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("createBtn")), Qt::LeftButton);
        settle(panel);
        const int basketId = prefs->objectForKey("Baskets").toMap().value("Last Basket id").toInt();
        QVSVBasketCntrl& c = column(panel);
        if (basketId == before
            || !waitUntil([&] { return c.indexOfBasketId(basketId) >= 0 && c.basketAtIndex(c.indexOfBasketId(basketId))->isComputed(); }))
            return 0;
        return basketId;
    }
    static QString descriptionOf(QVSVBasketCntrl& c, int basketId)
    {
        // The description is HTML. Reducing it to plain text keeps markup from splitting a phrase
        // such as "Road Trip (2 found of 2)". The basket must already be in this window's list, as
        // its index isn't checked.
        return QTextDocumentFragment::fromHtml(c.basketAtIndex(c.indexOfBasketId(basketId))->description()).toPlainText();
    }

    // library is the path of the XML file that writeLibrary replaces and showSearch reads.
    QString macHome, library;
    QVariantMap tracks;
    std::map<int, QString> songs;
    std::unique_ptr<QVSVPreferences> prefs;
};

}  // namespace

// Follows one saved basket through three windows: created in the first, loaded in the second over
// an unchanged library, and loaded in the third after its playlist was removed.
TEST_F(LibraryRefreshTest, ASavedPlaylistBasketIsFilledInAnotherWindowAndSaysWhenItsPlaylistIsGone)
{
    std::unique_ptr<QVSVResultPanel> first = showSearch(duplicateCriteria());
    settle(*first);
    // The basket can gather found songs only, so an empty result would make the later checks
    // meaningless.
    ASSERT_GT(first->resultList()->model()->rowCount(), 0) << "the library's twins are found";

    // File > New Smart Basket…: the songs in the playlist "Road Trip", Create.
    QVSVSBPanel* sheet = openNewBasketSheet(*first);
    ASSERT_TRUE(sheet);
    auto* misc = sheet->findChild<QVSVSBMiscView*>();
    ASSERT_TRUE(misc);
    QVSVSBMiscView::LibraryRows& rows = misc->library(LibraryKey::iTunes);
    ASSERT_TRUE(rows.isInCheck->isEnabled());
    QTest::mouseClick(rows.isInCheck, Qt::LeftButton, {}, QPoint(6, rows.isInCheck->height() / 2));
    ASSERT_TRUE(rows.isInCheck->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !misc->isGathering() && rows.isInList->topLevelItemCount() > 0; }, 20000));
    QTreeWidgetItem* roadTrip = nullptr;
    for (int i = 0; i < rows.isInList->topLevelItemCount(); ++i)
        if (rows.isInList->topLevelItem(i)->text(1).contains(QStringLiteral("Road Trip")))
            roadTrip = rows.isInList->topLevelItem(i);
    ASSERT_TRUE(roadTrip) << "the playlist holds found songs";
    roadTrip->setCheckState(kCheckColumn, Qt::Checked);
    QCoreApplication::processEvents();
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("createBtn")), Qt::LeftButton);
    settle(*first);
    // No name is typed in the sheet, so the basket is saved under the name it was offered.
    const QVariantMap entry = prefs->objectForKey("Baskets").toMap().value("Smart Basket 1").toMap();
    ASSERT_EQ(entry.value("Basket id").toInt(), 3);
    // One song of each pair. The search finds both pairs, so the whole playlist is expected in the
    // basket.
    const QSet<QString> inRoadTrip{songs[1], songs[3]};
    QVSVBasketCntrl& c1 = column(*first);
    ASSERT_TRUE(waitUntil([&] { return c1.indexOfBasketId(3) >= 0 && c1.basketAtIndex(c1.indexOfBasketId(3))->isComputed(); }));
    EXPECT_EQ(itemsOf(c1, c1.indexOfBasketId(3)), inRoadTrip);

    // The leave-out pop-up tells each basket's count and size, each once.
    QVSVSBPanel* again = openNewBasketSheet(*first);
    ASSERT_TRUE(again);
    QString tip;
    const QList<QVSVEditorUserBasket> userBaskets = c1.editorUserBaskets();
    for (QAction* item : again->findChild<sb_parts::MultipleChoicePopup*>(QStringLiteral("doNotReportOtherBasketPopup"))->choices())
        if (item->text() == QStringLiteral("Smart Basket 1"))
            tip = item->toolTip();
    const auto shown = std::find_if(userBaskets.begin(), userBaskets.end(), [](const QVSVEditorUserBasket& b) { return b.basketId == 3; });
    ASSERT_NE(shown, userBaskets.end());
    // Were the two texts equal, a tip that shows one of them twice would pass both checks below.
    EXPECT_NE(shown->itemsCount, shown->itemsSize);
    EXPECT_TRUE(tip.startsWith(shown->itemsCount)) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(shown->itemsSize)) << tip.toStdString();
    // A leftover placeholder would mean that the tip's format wasn't filled in completely.
    EXPECT_FALSE(tip.contains(QStringLiteral("%@")));
    QTest::mouseClick(again->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);

    // Another search of the same library, in a second window: the saved basket holds that window's songs
    // of the playlist.
    QVariantMap bySize{{"isSize", true}, {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}}};
    std::unique_ptr<QVSVResultPanel> second = showSearch(bySize);
    settle(*second);
    EXPECT_EQ(loadSaved(*second, QStringLiteral("Smart Basket 1"), 3), inRoadTrip);
    // Loading in the second window must not put a message about the playlist into the first.
    EXPECT_TRUE(first->outlets().infoFld->text().isEmpty() || !first->outlets().infoFld->text().contains("Road Trip"));

    // The playlist is gone from the library: a third window's basket is empty and says why.
    writeLibrary(false);
    // The songs themselves are still in the library and still found, so an empty basket can come
    // only from the missing playlist.
    std::unique_ptr<QVSVResultPanel> third = showSearch(bySize);
    settle(*third);
    EXPECT_TRUE(loadSaved(*third, QStringLiteral("Smart Basket 1"), 3).isEmpty());
    // The message is waited for separately, as it may arrive after the basket counts as computed.
    ASSERT_TRUE(waitUntil([&] { return third->outlets().infoFld->text().contains(QStringLiteral("Road Trip")); }, 5000))
        << third->outlets().infoFld->text().toStdString();
    EXPECT_TRUE(third->outlets().infoFld->text().contains(QStringLiteral("Smart Basket 1")));
    settle(*first);
    settle(*second);
    settle(*third);
}

// Covers both ends of a stopped load: left unticked it stays empty and marked, ticked again in
// time it finishes with a whole list.
TEST_F(LibraryRefreshTest, AListStoppedWhileItLoadsLoadsAgainWhenItsRowIsTickedAgain)
{
    // 4000 extra playlists keep the load running long enough for the next click to reach it
    // midway.
    writeLibrary(true, {1, 3}, 4000);
    std::unique_ptr<QVSVResultPanel> window = showSearch(duplicateCriteria());
    settle(*window);
    QVSVSBPanel* sheet = openNewBasketSheet(*window);
    ASSERT_TRUE(sheet);
    auto* misc = sheet->findChild<QVSVSBMiscView*>();
    QVSVSBMiscView::LibraryRows& rows = misc->library(LibraryKey::iTunes);
    // Taken before the first click, to check both the stopped mark and its removal against.
    const QString title = columnTitle(rows);
    const QString stoppedTitle = title + QStringLiteral(" - stopped");

    // Unticked while it loads and left so: the list ends empty and its column says it was stopped.
    clickCheck(rows.isInCheck);
    // Checked straight after the click: had the load already ended, the next click would merely
    // untick the row and stop nothing.
    ASSERT_TRUE(misc->isGathering());
    clickCheck(rows.isInCheck);
    // The mark appears with the click itself, before the load has wound down.
    EXPECT_EQ(columnTitle(rows), stoppedTitle);
    ASSERT_TRUE(waitUntil([&] { return !misc->isGathering(); }, 20000));
    EXPECT_EQ(rows.isInList->topLevelItemCount(), 0);
    EXPECT_EQ(columnTitle(rows), stoppedTitle);

    // Ticked, unticked and ticked again before the stopped load has ended: the row ends over a whole
    // list with its own title, and the basket takes the chosen playlist.
    clickCheck(rows.isInCheck);
    ASSERT_TRUE(misc->isGathering());
    clickCheck(rows.isInCheck);
    // No wait stands between the clicks, so this tick arrives while the stopped load is still
    // ending. The wait below has to last through the new load as well.
    clickCheck(rows.isInCheck);
    ASSERT_TRUE(rows.isInCheck->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !misc->isGathering(); }, 20000));
    EXPECT_EQ(columnTitle(rows), title);
    QTreeWidgetItem* roadTrip = entryNamed(rows, QStringLiteral("Road Trip"));
    ASSERT_TRUE(roadTrip) << rows.isInList->topLevelItemCount() << " entries";
    // Setting the check state from code works on a disabled row too, so the flag is checked to
    // show that a user could tick it.
    ASSERT_TRUE(roadTrip->flags() & Qt::ItemIsEnabled);
    roadTrip->setCheckState(kCheckColumn, Qt::Checked);
    QCoreApplication::processEvents();
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("createBtn")), Qt::LeftButton);
    settle(*window);
    QVSVBasketCntrl& c = column(*window);
    const int basketId = prefs->objectForKey("Baskets").toMap().value("Last Basket id").toInt();
    ASSERT_TRUE(waitUntil([&] { return c.indexOfBasketId(basketId) >= 0 && c.basketAtIndex(c.indexOfBasketId(basketId))->isComputed(); }));
    EXPECT_EQ(itemsOf(c, c.indexOfBasketId(basketId)), (QSet<QString>{songs[1], songs[3]}));
    settle(*window);
}

// The counts in a basket's description belong to the window that filled it, not to the saved
// record.
TEST_F(LibraryRefreshTest, ASavedPlaylistBasketTellsTheCountsOfTheWindowThatFillsIt)
{
    std::unique_ptr<QVSVResultPanel> first = showSearch(duplicateCriteria());
    settle(*first);
    const int basketId = createRoadTripBasket(*first);
    ASSERT_GT(basketId, 0);
    // Songs 1 and 3 are the playlist's two entries and both are found, hence 2 of 2.
    EXPECT_TRUE(descriptionOf(column(*first), basketId).contains(QStringLiteral("Road Trip (2 found of 2)")))
        << descriptionOf(column(*first), basketId).toStdString();

    // The playlist has grown by the time another window loads the basket: that window gathers it again
    // and its description tells what it found there.
    writeLibrary(true, {1, 2, 3});
    std::unique_ptr<QVSVResultPanel> second = showSearch(duplicateCriteria());
    settle(*second);
    // Song 2 wasn't in the playlist when the basket was saved; it shows that the playlist is read
    // again and not restored from the record.
    EXPECT_EQ(loadSaved(*second, QStringLiteral("Smart Basket 1"), basketId), (QSet<QString>{songs[1], songs[2], songs[3]}));
    settle(*second);
    const QString described = descriptionOf(column(*second), basketId);
    EXPECT_TRUE(described.contains(QStringLiteral("Road Trip (3 found of 3)"))) << described.toStdString();
    EXPECT_FALSE(described.contains(QStringLiteral("2 found of 2"))) << described.toStdString();
    // The first window keeps its own counts although the same basket was filled again elsewhere.
    EXPECT_TRUE(descriptionOf(column(*first), basketId).contains(QStringLiteral("Road Trip (2 found of 2)")));
    settle(*first);
}

// Loading a saved basket must wait for an open sheet in the same window and must not disturb what
// is being chosen there.
TEST_F(LibraryRefreshTest, ARefreshAskedWhileTheSheetIsOpenIsMadeOnceTheSheetIsDone)
{
    std::unique_ptr<QVSVResultPanel> first = showSearch(duplicateCriteria());
    settle(*first);
    const int basketId = createRoadTripBasket(*first);
    ASSERT_GT(basketId, 0);

    // In a second window the user is writing a basket of their own when the saved one is filled.
    std::unique_ptr<QVSVResultPanel> second = showSearch(duplicateCriteria());
    settle(*second);
    QVSVSBPanel* sheet = openNewBasketSheet(*second);
    ASSERT_TRUE(sheet);
    auto* misc = sheet->findChild<QVSVSBMiscView*>();
    QCheckBox* folders = misc->itemLocCheck;
    // An unsaved choice in the sheet; were the refresh to reuse or reset the sheet, this tick
    // would be lost.
    clickCheck(folders);
    ASSERT_TRUE(folders->isChecked());
    QVSVBasketCntrl& c = column(*second);
    QAction* load = menuItem(c, QStringLiteral("Load_Basket_Menu"), QStringLiteral("Smart Basket 1"));
    ASSERT_TRUE(load);
    load->trigger();
    const int index = c.indexOfBasketId(basketId);
    ASSERT_GE(index, 0);
    // The result is ignored on purpose. The wait is expected to run out, and gives a basket filled
    // too early one second to show itself before the next check.
    waitUntil([&] { return c.basketAtIndex(index)->isComputed(); }, 1000);
    EXPECT_FALSE(c.basketAtIndex(index)->isComputed()) << "filled before the lists were gathered again";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(folders->isChecked()) << "the sheet's choices are left alone";

    // The sheet is closed: the basket is filled with the playlist's songs of this window.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
    // Closing without Create is enough to let the postponed refresh run; the index from before
    // still names the loaded basket.
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }, 30000));
    EXPECT_EQ(itemsOf(c, index), (QSet<QString>{songs[1], songs[3]}));
    EXPECT_TRUE(descriptionOf(c, basketId).contains(QStringLiteral("Road Trip (2 found of 2)")));
    settle(*first);
    settle(*second);
}
