// The libraries row of a real search window: ticked with the mouse, searched with the Search button.
#include "actions/ui/QVSNBDeadRecords.h"
#include "core/state/ApplicationState.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui_text/FillPlaceholders.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "platform/fileaccess.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "platform/strings.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <mutex>

using namespace results_testing;

namespace library_fixtures {
// Drives a real search window through its libraries row and checks what comes out: result windows,
// alerts, the dead-records panel or the enabled jobs of the basic mode. Each test has a scratch
// home folder, into which it writes an iTunes library before opening the window, since the row
// looks for libraries there. Preferences are put in place before the window as well. Much of the
// work goes on in the event loop or on threads, so the tests wait for a condition before each next
// step instead of assuming that it holds.
QByteArray plistXml(const QVariantMap& root);
QString fileURL(const QString& path);
}  // namespace library_fixtures

namespace {

// Both counts go up before the panel is constructed, so its start-up code already finds this
// window counted. The caller owns the panel.
std::unique_ptr<QVSVSearchPanel> openSearchWindow()
{
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto panel = std::make_unique<QVSVSearchPanel>();
    // Called for what it sets up; the returned window is not needed.
    panel->window();
    // Takes a plain pointer, and the unique_ptr returned below remains the owner.
    AddSearchController(panel.get());
    return panel;
}

// The location is a file URL, not a plain path. Id 3 gives the name Song 3.
QVariantMap track(qint64 id, const QString& path)
{
    return {{"Track ID", id}, {"Name", QStringLiteral("Song %1").arg(id)}, {"Track Type", "File"},
            {"Location", library_fixtures::fileURL(path)}};
}

// An iTunes library below <home>/Music/iTunes with the given tracks (id -> file).
QString writeLibrary(const QString& home, const std::map<qint64, QString>& tracks)
{
    QVariantMap all;
    // The id appears twice, as text for the key and as a number inside the record, because the
    // keys of a property list dictionary are strings.
    for (const auto& [id, path] : tracks)
        all.insert(QString::number(id), track(id, path));
    const QString library = home + "/Music/iTunes/iTunes Music Library.xml";
    testing_support::writeFile(library, library_fixtures::plistXml({{"Tracks", all}}));
    return library;
}

// Ticks the iTunes library, and nothing else, with the mouse.
void tickITunesOnly(QVSVSearchPanel& search)
{
    // A failed ASSERT leaves only this helper. The test counts as failed, but its body goes on
    // with the next line.
    QVSVScanListCntrl* list = search.scanListCntrl();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return !list->isWorking() && list->appsSupport(); }, 10000));
    // The row's libraries are looked up on a thread: their boxes are greyed until then.
    ASSERT_TRUE(waitUntil([&] { return !list->appsSupport()->hasPendingLooks(); }, 10000));
    // Locations may be ticked from the start, and any left on would be searched too. A location
    // that a test wants besides iTunes therefore has to be added after this call.
    list->uncheckAll(nullptr, false);
    QVSVASLocation* row = list->appsSupport()->locationView();
    // Opens the row, so that the check boxes of the single libraries can be reached with the
    // mouse.
    QTest::mouseClick(row->triangle(), Qt::LeftButton);
    QCheckBox* iTunes = row->checkWithTag(1);
    // A disabled box would swallow the click without a sign. By now the lookup is over, so an
    // enabled box means that the library was found.
    ASSERT_TRUE(iTunes->isEnabled());
    // Clicks at the left end, on the box itself. The default is the middle of the widget, which
    // can fall beyond a short text, where a check box does not react.
    QTest::mouseClick(iTunes, Qt::LeftButton, {}, QPoint(4, iTunes->height() / 2));
    // Ticking one library must tick the whole row.
    ASSERT_TRUE(row->mainCheck()->isChecked());
}

class LibrariesSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = testing_support::makeScratchFolder("window-libraries");
        // Set before any window opens, so that the libraries are looked for in the scratch folder
        // and not in the real home.
        pl::setMacHomeFolder(home);
    }
    // Clears the home folder again, so that it does not carry over into later tests.
    void TearDown() override { pl::setMacHomeFolder({}); }
    QString home;
};

TEST_F(LibrariesSearch, TickingTheITunesLibraryFindsItsDuplicatesInAResultWindow)
{
    // The stored criteria are what the search will use. The tip panel and the question on closing
    // are off so that neither gets in the way of the mouse clicks, and the libraries row is
    // switched on because the test depends on it.
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Applications Support", true},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    const QString music = home + "/Music/iTunes/iTunes Music";
    testing_support::writeFile(music + "/a/one.mp3", QByteArray(900, 'a'));
    testing_support::writeFile(music + "/b/one copy.mp3", QByteArray(900, 'a'));
    // Differs from the two files above in both size and content, so exactly one group is expected:
    // one.mp3 with one copy.mp3.
    testing_support::writeFile(music + "/c/other.mp3", QByteArray(700, 'c'));
    writeLibrary(home, {{1, music + "/a/one.mp3"}, {2, music + "/b/one copy.mp3"}, {3, music + "/c/other.mp3"}});

    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    tickITunesOnly(*search);
    QPushButton* button = search->outlets().searchBtn;
    // A click on a disabled button is lost, so the test waits until Search can be pressed.
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QVSVSearchRoad& road = search->searchRoad()->road();
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits for exactly one result window that has finished showing. While the list is empty or
    // holds something else the pointer is null, and the condition simply stays false until the
    // next look.
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = road.resultWindows();
        auto* window = windows.size() == 1 ? dynamic_cast<QVSVResultPanel*>(windows.front().window.get()) : nullptr;
        return window && window->showWindowTerminated();
    }, 60000));
    auto* window = dynamic_cast<QVSVResultPanel*>(road.resultWindows().front().window.get());
    // Each string stands for one group, with its paths relative to the music folder and joined by
    // a comma.
    EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), music), QStringList({"a/one.mp3,b/one copy.mp3"}));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    // The search remembers the libraries record.
    const QVariantList last = prefs.prefs().objectForKey("Last List to Scan Used").toList();
    // One record, because the libraries row was the only one ticked.
    ASSERT_EQ(last.size(), 1);
    EXPECT_TRUE(last.first().toMap().value("isiTunes").toBool());
}

TEST_F(LibrariesSearch, ALibraryOfDeadRecordsSaysWhatWasFound)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Applications Support", true},
                                          {"Ask Report Missing files automatically", false},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    // Neither song is ever written to disk, so both tracks point to missing files.
    writeLibrary(home, {{1, home + "/Music/gone.mp3"}, {2, home + "/Music/gone too.mp3"}});
    QVariantMap criteria = duplicateCriteria();
    criteria.insert("isReportDeads", true);
    // Replaces the plain criteria given above with ones that also report dead records. It has to
    // happen before the window opens and takes up its criteria.
    prefs.prefs().setObject(criteria, "Last Criteria Used");

    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    tickITunesOnly(*search);
    QPushButton* button = search->outlets().searchBtn;
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QTest::mouseClick(button, Qt::LeftButton);
    // The dead-records panel lists both songs.
    ASSERT_TRUE(waitUntil([&] { return QVSNBDeadRecords::sharedControl().deadsTree().size() == 2; }, 60000));
    // With both files missing there is nothing to compare, so no result window may open.
    EXPECT_TRUE(search->searchRoad()->road().resultWindows().empty());
}

TEST_F(LibrariesSearch, ADamagedLibraryLeavesTheOtherLocationsSearched)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Applications Support", true},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    const QString library = home + "/Music/iTunes/iTunes Music Library.xml";
    // Ends in the middle of the dictionary, so it cannot be read as a property list. The file does
    // exist, though, and tickITunesOnly() relies on its box being enabled all the same.
    const QByteArray damaged = "<plist><dict><key>Tracks</key><dict>";
    testing_support::writeFile(library, damaged);
    // Two files with the same 300 bytes, the one pair of duplicates that the search can find.
    const QString folder = makeTree({{"x/same.txt", QByteArray(300, 'z')}, {"y/same.txt", QByteArray(300, 'z')}});
    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    tickITunesOnly(*search);
    QVSVScanListCntrl* list = search->scanListCntrl();
    // Comes after tickITunesOnly(), which unticks every location in the list.
    ASSERT_TRUE(list->addChosenLocation(folder));
    // The row just added is used only once its animation is over.
    list->waitUntilAnimationIsTerminated();
    // The new location is taken to be the last in the list, and is ticked here.
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    QPushButton* button = search->outlets().searchBtn;
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QVSVSearchRoad& road = search->searchRoad()->road();
    // Two searches: both find the folder's duplicates, the library is named in one message only.
    for (std::size_t count = 1; count <= 2; ++count) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            const auto windows = road.resultWindows();
            // Earlier result windows stay in the list, so the second search has to bring it to
            // two, and the newest is at the back.
            auto* window = windows.size() == count ? dynamic_cast<QVSVResultPanel*>(windows.back().window.get()) : nullptr;
            return window && window->showWindowTerminated();
        }, 60000));
        auto* window = dynamic_cast<QVSVResultPanel*>(road.resultWindows().back().window.get());
        EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), folder), QStringList({"x/same.txt,y/same.txt"}));
        // The next round clicks the same button, which must be ready again by then.
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    }
    QStringList aboutTheLibrary;
    for (const auto& shown : alerts.alerts().shown)
        if (shown.title.contains("iTunes Music Library.xml"))
            aboutTheLibrary << shown.title + " " + shown.message;
    // The alerts of both searches are collected together, so a count of one shows that the second
    // search did not repeat the message.
    ASSERT_EQ(aboutTheLibrary.size(), 1) << aboutTheLibrary.join('\n').toStdString();
    EXPECT_TRUE(aboutTheLibrary.first().contains(pl::localizedString("Library_cannot_be_read_Mess", "Errors")))
        << aboutTheLibrary.first().toStdString();
    QFile kept(library);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The unreadable library must still hold the same bytes: searching may not rewrite or repair
    // it.
    EXPECT_EQ(kept.readAll(), damaged);
}

// A library changed after the row read it is read again on a thread, never on the window's thread,
// whatever its size; one that no longer reads is said so once its read comes back, and the search of the
// other places goes on.
TEST_F(LibrariesSearch, ALibraryChangedSinceTheRowReadItIsNotReadOnTheWindowsThread)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Applications Support", true},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    // A readable library at first, so that the row can take it in before the change. Its song does
    // not exist, which does not matter here.
    const QString library = writeLibrary(home, {{1, home + "/Music/song.mp3"}});
    // The watcher gets paths as native bytes, so the library's path is encoded the same way for
    // the comparison.
    const QByteArray native = pl::encodeNativePath(library);
    // The watcher can be called from several threads at once, so both counters are changed and
    // read under this lock.
    std::mutex lock;
    int mainReads = 0, workerReads = 0;
    // Counts only reads of this library's content; other kinds of access and other files are
    // passed over. It refers to local variables, so it has to be taken off before the test
    // returns.
    pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
        if (access != pl::FileAccess::Content || path != native)
            return;
        std::lock_guard guard(lock);
        ++(QThread::currentThread() == qApp->thread() ? mainReads : workerReads);
    });
    // Copies both counters under one lock, so that the pair belongs to the same moment.
    auto reads = [&] {
        std::lock_guard guard(lock);
        return std::pair(mainReads, workerReads);
    };
    const QString folder = makeTree({{"x/same.txt", QByteArray(300, 'z')}, {"y/same.txt", QByteArray(300, 'z')}});
    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    tickITunesOnly(*search);
    // The first read must be over before the file is changed below. Otherwise a later read could
    // be the first one, and the test would prove nothing about reading again.
    ASSERT_TRUE(waitUntil([&] { return reads().second >= 1; }, 10000)) << "the row reads its library ahead";
    QVSVScanListCntrl* list = search->scanListCntrl();
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    testing_support::writeFile(library, "<plist><dict><key>Tracks</key><dict>");  // changed, and damaged
    QPushButton* button = search->outlets().searchBtn;
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QTest::mouseClick(button, Qt::LeftButton);
    QVSVSearchRoad& road = search->searchRoad()->road();
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = road.resultWindows();
        auto* window = windows.size() == 1 ? dynamic_cast<QVSVResultPanel*>(windows.back().window.get()) : nullptr;
        return window && window->showWindowTerminated();
    }, 60000));
    auto* window = dynamic_cast<QVSVResultPanel*>(road.resultWindows().back().window.get());
    // The damaged library must not keep the folder's duplicates from being found.
    EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), folder), QStringList({"x/same.txt,y/same.txt"}));
    auto told = [&] {
        return std::count_if(alerts.alerts().shown.begin(), alerts.alerts().shown.end(),
                             [](const auto& shown) { return shown.title.contains("iTunes Music Library.xml"); });
    };
    // Waited for, because the message may arrive after the result window has finished showing.
    EXPECT_TRUE(waitUntil([&] { return told() == 1; }, 10000)) << "the damaged library is named once";
    // Taken off before the totals are checked, so that they can no longer change.
    pl::setFileAccessWatcher({});
    EXPECT_EQ(reads().first, 0) << "the window's thread read the library";
    // One read ahead by the row and at least one more after the change.
    EXPECT_GE(reads().second, 2) << "read again on a thread after the change";
}

TEST_F(LibrariesSearch, BasicModeOffersTheCollectionsOfTheLibrariesTheRowHas)
{
    // This test starts in the basic mode, where the collections of jobs are on show, and no search
    // is run.
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", true},
                                          {"Open Getting Started Panel", false},
                                          {"Ask Close Window", false},
                                          {"Show Applications Support", true}});
    app_ui_testing::ScopedAlerts alerts;
    // The library alone decides whether the collection is offered, so the song itself is not
    // written.
    writeLibrary(home, {{1, home + "/Music/song.mp3"}});
    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->mainBasicCntrl() && search->mainBasicCntrl()->jobsBasicView(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return search->scanListCntrl() && search->scanListCntrl()->appsSupport(); }, 10000));
    // Adds up the enabled cells of all matrices with the given tag. Here 7 is the iTunes
    // collection and 4 the iPhoto one. A collection without a matrix gives 0, just as one that is
    // wholly greyed does.
    auto enabledCells = [&](int collection) {
        int enabled = 0;
        for (QVSVJobMatrix* matrix : search->mainBasicCntrl()->jobsBasicView()->findChildren<QVSVJobMatrix*>())
            if (matrix->tag() == collection)
                for (QAbstractButton* cell : matrix->cells())
                    enabled += cell->isEnabled() ? 1 : 0;
        return enabled;
    };
    // Waited for, since the libraries are looked up on a thread and the cells are enabled only
    // afterwards.
    EXPECT_TRUE(waitUntil([&] { return enabledCells(7) > 0; }, 5000)) << "iTunes is there";
    // Checked once the iTunes cells are on, because before the lookup a count of 0 would say
    // nothing.
    EXPECT_EQ(enabledCells(4), 0) << "no iPhoto library";
    // Hiding the row through the preferences' message greys the collection again.
    pl::NotificationCenter::defaultCenter().post(QVSVScanListCntrl::kApplicationSupportItemVisibilityChanged,
                                                 pl::bundleIdentifier(), {{QVSVScanListCntrl::kShowKey, false}});
    // The library file is still in place, so it is the hidden row alone that greys the cells.
    EXPECT_TRUE(waitUntil([&] { return enabledCells(7) == 0; }, 5000));
}

}  // namespace
