// The application-libraries row in a location list: what it finds under the home folder, its check
// boxes, the record it hands to the search, its exclusions and how saved lists restore it.
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "locations/LocationPaths.h"
#include "locations/ScanListRequest.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "tests/locations/locations_fixture.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDir>
#include <QStandardItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <condition_variable>
#include <mutex>

using namespace locations_testing;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
namespace k = location_keys;

// The library files of the engine's tests (their header's printer would clash with this folder's).
namespace library_fixtures {
// No shared header checks these declarations, so they must keep the exact signatures of the
// functions they are linked with.
QByteArray plistXml(const QVariantMap& root);
QString fileURL(const QString& path);
}  // namespace library_fixtures

namespace {

// A home with an iTunes library of two tracks and a Mail folder; no iPhoto, no Aperture.
class LibrariesRow : public ::testing::Test {
protected:
    // Everything the row depends on is put in place before a list is built: the preference that
    // shows the row, the home it looks in and the files there. A test that adds a library of its
    // own must likewise write it before makeList(), because the row looks when it is built.
    void SetUp() override
    {
        // With no duration a size change is finished at once; the one test that watches the
        // movement sets its own duration.
        LocationViewAnimation::setDefaultDurationForTesting(0);
        testPreferences();
        resetLocationPreferences();
        testPreferences().setObject(true, QVSVScanListCntrl::kShowApplicationsSupportPreference);
        home = makeScratchFolder("libraries-home");
        pl::setMacHomeFolder(home);
        song = home + "/Music/iTunes/iTunes Music/Song.mp3";
        // The 1200 bytes of the song do not count in the size the row shows for iTunes, which is
        // that of the library file.
        writeFile(song, QByteArray(1200, 's'));
        library = home + "/Music/iTunes/iTunes Music Library.xml";
        const QVariantMap track{{"Track ID", qint64(1)}, {"Name", "Song"}, {"Track Type", "File"},
                                {"Location", library_fixtures::fileURL(song)}};
        writeFile(library, library_fixtures::plistXml({{"Tracks", QVariantMap{{"1", track}}}}));
        // The one file of the Mail folder, so the size expected for Mail is exactly its 300 bytes.
        writeFile(home + "/Library/Mail/Mailboxes/In.mbox/Messages/1.emlx", QByteArray(300, 'm'));
        volumes = std::make_shared<FakeVolumeProvider>();
        volumes->mount("Mac", 1000, 500, false);
    }
    // The home and the application folders are set for the whole process and would otherwise reach
    // the next test. The application folders are cleared here too because a failed assertion can
    // end a test before its own reset.
    void TearDown() override
    {
        pl::setMacHomeFolder({});
        pl::setApplicationFolders({});
    }

    // The list as the search window builds it; its libraries row may still be looking.
    std::unique_ptr<QVSVScanListCntrl> buildList(FakeHost& host)
    {
        // The view gets its size before awakeFromNib(), so the rows are laid out in a window of
        // known width. Both waits are needed before positions are read: the first for the rows to
        // be there, the second for them to stop moving.
        auto list = std::make_unique<QVSVScanListCntrl>(host, volumes);
        list->scrollView()->resize(360, 600);
        list->awakeFromNib();
        list->installSummaryNotification();
        list->waitUntilListIsBuilt();
        list->waitUntilAnimationIsTerminated();
        return list;
    }

    // For tests that need the libraries known. A test that wants to see the row while it is still
    // looking, or whose look never answers, calls buildList() instead.
    std::unique_ptr<QVSVScanListCntrl> makeList(FakeHost& host)
    {
        auto list = buildList(host);
        waitForTheLibraries(*list);
        return list;
    }

    // The row looks the libraries up on a thread; what it shows until then is greyed.
    static void waitForTheLibraries(QVSVScanListCntrl& list)
    {
        ASSERT_TRUE(list.appsSupport());
        // qWaitFor keeps the event loop turning, which lets an answer from the row's thread be
        // delivered to the window's thread; a plain sleep would hold it back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.appsSupport()->hasPendingLooks(); }, 5000));
    }

    // Clicks four pixels from the left edge, halfway down. A check box answers only over its box
    // and label, so the centre of a wide one could miss. The enabled check matters because a mouse
    // click on a disabled button does nothing and the test would fail later, far from the cause. A
    // failed assertion here ends this helper, not the test that called it.
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }

    // The home, the iTunes library file and the one track it names. Tests compare the paths in the
    // search records with the library path.
    QString home, library, song;
    std::shared_ptr<FakeVolumeProvider> volumes;
};

// Follows the row from its first announcement to its place in the list: which libraries can be
// ticked, the sizes that arrive later, and the row's position between the disk above and an added
// folder below.
TEST_F(LibrariesRow, ListsTheLibrariesOfTheHomeWithTheirSizesAfterTheDisks)
{
    FakeHost host;
    QList<bool> announced;
    QObject context;
    // The observer must be there before makeList(), since the first of the two announcements is
    // made while the list is being built.
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, QVSVScanListCntrl::kAppSupportChangedAvailability, pl::bundleIdentifier(),
        [&](const pl::Notification& n) { announced.append(n.userInfo.value(QVSVScanListCntrl::kIsAvailableKey).toBool()); });
    auto list = makeList(host);
    QVSVASLocationCntrl* row = list->appsSupport();
    ASSERT_TRUE(row);
    EXPECT_EQ(announced, (QList<bool>{true, true})) << "once when the row comes, again when its libraries are known";
    EXPECT_TRUE(list->iTunesIsAvailable());
    EXPECT_TRUE(list->mailIsAvailable());
    EXPECT_FALSE(list->iPhotoIsAvailable());
    EXPECT_FALSE(list->apertureIsAvailable());
    QVSVASLocation* view = row->locationView();
    // The tags name the libraries throughout these tests: 1 is iTunes, 2 iPod, 3 iPhoto, 4
    // Aperture and 5 Mail. The fixture's home has the first and the last.
    EXPECT_TRUE(view->checkWithTag(1)->isEnabled());
    EXPECT_TRUE(view->checkWithTag(5)->isEnabled());
    EXPECT_FALSE(view->checkWithTag(3)->isEnabled());
    EXPECT_FALSE(view->checkWithTag(4)->isEnabled());
    EXPECT_FALSE(view->checkWithTag(2)->isEnabled()) << "no iPod is mounted";
    QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    // The sizes are measured on a thread: the row says so until they come.
    const QString measuring = pl::localizedString("AS_Measuring");
    // Makes sure the key has a text of its own, since the checks below compare the fields with
    // that text.
    EXPECT_NE(measuring, QStringLiteral("AS_Measuring"));
    const QString iTunesSize = numbers.sizeToFormatString(quint64(QFileInfo(library).size()), 4, true);
    const QString mailSize = numbers.sizeToFormatString(300, 4, true);
    // Which of the two is shown depends on how far the measuring thread has come, so either is
    // accepted here and any third text fails. The wait below then settles it.
    for (int tag : {1, 5}) {
        const QString shown = view->infoFldWithTag(tag)->text();
        EXPECT_TRUE(shown == measuring || shown == (tag == 1 ? iTunesSize : mailSize)) << shown.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->infoFldWithTag(5)->text() != measuring
                                             && view->infoFldWithTag(1)->text() != measuring; }, 5000));
    EXPECT_EQ(view->infoFldWithTag(1)->text(), iTunesSize);
    EXPECT_EQ(view->infoFldWithTag(5)->text(), mailSize);
    // A library that is not there says so instead of showing a size or staying at the measuring
    // text.
    EXPECT_EQ(view->infoFldWithTag(3)->text(), pl::localizedString("AS_Not_Found"));
    // The row sits right below the disk row; a folder added later goes below it.
    const QVSVScanLocation* disk = list->locationViewsArray().first()->locationView();
    // The rows touch without a gap: each row starts where the one above it ends. The same sum is
    // checked for the folder row, before and after the box is opened.
    EXPECT_EQ(view->y(), disk->y() + disk->height());
    const QString folder = makeScratchFolder("added-below");
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    EXPECT_EQ(list->locationViewsArray().last()->locationView()->y(), view->y() + view->height());
    // Opening the box makes the row taller and moves the folder row down with it.
    click(view->triangle());
    EXPECT_GT(view->height(), QVSVASLocation::kBigHeight);
    EXPECT_EQ(list->locationViewsArray().last()->locationView()->y(), view->y() + view->height());
}

// Ticks one library and reads the effect in three places: the row's own controls, the notification
// sent, and the request made for the search. It then does the same with Mail, whose path has
// another form.
TEST_F(LibrariesRow, OneLibraryGroupAtATimeAndItsRecordGoesToTheRequest)
{
    FakeHost host;
    auto list = makeList(host);
    QVSVASLocation* view = list->appsSupport()->locationView();
    // Clears the ticks the list starts with, so that the request further down holds the libraries
    // record and nothing else.
    list->uncheckAll(nullptr, false);
    QVariantList touched;
    QObject context;
    // This notification goes out under the list's window identifier, not the bundle identifier
    // used for the availability one. The observer comes after uncheckAll(), so the count of one
    // below belongs to the click alone.
    pl::NotificationCenter::defaultCenter().addObserver(&context, QVSVASLocation::kAppsSupportWasTouched, list->windowId(),
                                                        [&](const pl::Notification& n) { touched.append(n.userInfo); });
    click(view->triangle());
    click(view->checkWithTag(1));
    // The closed row has to tell what is chosen, so the main box takes the tick and the text of
    // the library, and the row's name gives way to it.
    EXPECT_TRUE(view->mainCheck()->isChecked());
    EXPECT_EQ(view->mainCheck()->text(), view->checkWithTag(1)->text());
    EXPECT_TRUE(view->mainName()->isHidden());
    EXPECT_FALSE(view->checkWithTag(5)->isEnabled()) << "Mail is another group";
    EXPECT_FALSE(view->excludeButtonWithTag(1)->isEnabled()) << "a ticked library cannot be excluded";
    ASSERT_EQ(touched.size(), 1);
    EXPECT_EQ(touched.first().toMap().value("type"), QVariant("isiTunes"));
    EXPECT_EQ(touched.first().toMap().value("isMusic"), QVariant(true));

    QVariantMap request;
    // The second argument asks for feedback: with true a problem found is shown as an alert, with
    // false the request is made silently.
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantList records = request.value(scan_list_request::kListToScanKey).toList();
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records.first().toMap();
    EXPECT_TRUE(record.value(k::isAppSupport).toBool());
    EXPECT_TRUE(record.value(k::isiTunes).toBool());
    // iTunes and iPod are told apart by separate flags and paths, so the one not chosen must be
    // false and empty.
    EXPECT_FALSE(record.value(k::isiPod).toBool());
    EXPECT_EQ(record.value(k::iTunesPath).toString(), library);
    EXPECT_EQ(record.value(k::iPodPath).toString(), QString());
    // With nothing excluded the key is missing altogether, not present with an empty list.
    EXPECT_FALSE(request.contains(scan_list_request::kExcludedAppsKey));

    // Unticking gives the other group back and shows the row name again; the main box is then off.
    click(view->checkWithTag(1));
    EXPECT_TRUE(view->checkWithTag(5)->isEnabled());
    EXPECT_FALSE(view->mainCheck()->isEnabled());
    EXPECT_FALSE(view->mainName()->isHidden());
    // Mail: the record's path has the startup volume's form.
    click(view->checkWithTag(5));
    request.clear();
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantMap mail = request.value(scan_list_request::kListToScanKey).toList().first().toMap();
    // For example, a startup volume named Mac and a home of /Users/me give
    // /Volumes/Mac/Users/me/Library/Mail/. The iTunes record above has the plain path.
    EXPECT_EQ(mail.value(k::mailPath).toString(),
              "/Volumes/" + location_paths::startupVolumeName() + home + "/Library/Mail/");
    // The general path and the Mail path must agree in a Mail record, and the request itself is
    // marked as a Mail search besides.
    EXPECT_EQ(mail.value(k::path), mail.value(k::mailPath));
    EXPECT_TRUE(request.value(scan_list_request::kIsMailKey).toBool());
}

// Takes an exclusion on its whole way: made with the button, sent with a request, undone from the
// menu, and finally restored from a saved list.
TEST_F(LibrariesRow, AnExcludedLibraryReachesTheRequestAndComesBackFromTheMenu)
{
    FakeHost host;
    auto list = makeList(host);
    QVSVASLocationCntrl* row = list->appsSupport();
    QVSVASLocation* view = row->locationView();
    click(view->triangle());
    click(view->excludeButtonWithTag(5));
    EXPECT_FALSE(view->checkWithTag(5)->isEnabled());
    EXPECT_FALSE(view->excludeButtonWithTag(5)->isEnabled());
    EXPECT_FALSE(view->excludedPopup()->isHidden());
    // A library that is not there cannot be excluded.
    row->excludeAction(view->excludeButtonWithTag(3));
    // The action is called directly, so the rule is tested in the action itself and not through
    // the button's state. The count is still one: Mail is there and iPhoto was not added.
    ASSERT_EQ(row->excludedItems().size(), 1);

    // The row is unticked, a folder is ticked: the exclusions still go with the request.
    const QString folder = makeScratchFolder("excluded-folder");
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    // Ticks the folder, which gives the search something to do although no library is ticked.
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    QVariantMap request;
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantList excluded = request.value(scan_list_request::kExcludedAppsKey).toList();
    ASSERT_EQ(excluded.size(), 1);
    // The tag is a string in the record, as in saved lists, while the controls are asked for by
    // number.
    EXPECT_EQ(excluded.first().toMap().value("tag"), QVariant("5"));
    EXPECT_EQ(excluded.first().toMap().value(excluded_app_keys::libraryPath).toString(), home + "/Library/Mail/");

    // The menu: its heading (disabled), the Mail item, a separator, the item that gives back everything.
    emit row->excludedMenu()->aboutToShow();
    // The actions are read after aboutToShow, the signal a menu sends before it opens, so that the
    // list is the one a person would see for the present exclusions.
    const QList<QAction*> items = row->excludedMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_FALSE(items.at(0)->isEnabled());
    EXPECT_EQ(items.at(1)->text(), view->checkWithTag(5)->text());
    EXPECT_TRUE(items.at(2)->isSeparator());
    items.at(1)->trigger();
    EXPECT_TRUE(row->excludedItems().isEmpty());
    EXPECT_TRUE(view->checkWithTag(5)->isEnabled());
    EXPECT_TRUE(view->excludedPopup()->isHidden());

    // A saved list's exclusions are made again from the current libraries; unknown tags are skipped.
    list->setExcludedApps({QVariantMap{{"tag", "1"}, {"libraryPath", "/elsewhere"}}, QVariantMap{{"tag", "9"}}});
    // Of the two saved entries the one with tag "9" is dropped. The other is kept for its tag
    // alone: its "/elsewhere" is replaced by the path of the library in this home, as the next
    // line checks.
    ASSERT_EQ(row->excludedItems().size(), 1);
    EXPECT_EQ(row->excludedItems().first().toMap().value(excluded_app_keys::libraryPath).toString(), library);
}

// Restores the row from a saved record, takes it away through the visibility notification and
// brings it back with the same record, which also has to turn the preference on again.
TEST_F(LibrariesRow, ASavedListTicksTheRowAgainAndHidingItRemovesIt)
{
    FakeHost host;
    auto list = makeList(host);
    // The saved path leads nowhere on purpose. The record says which kind of library was ticked;
    // where it lies is taken from what the row found.
    const QVariantMap saved{{k::isAppSupport, true}, {k::isiTunes, true}, {k::iTunesPath, "/old/place.xml"}};
    list->setListToScan({{scan_list_request::kListToScanKey, QVariantList{saved}}}, false);
    QVSVASLocation* view = list->appsSupport()->locationView();
    EXPECT_TRUE(view->checkWithTag(1)->isChecked());
    QVariantMap request;
    ASSERT_TRUE(list->listToScan(request, false));
    EXPECT_EQ(request.value(scan_list_request::kListToScanKey).toList().first().toMap().value(k::iTunesPath).toString(),
              library) << "the library is the one there now";

    // "Show Applications Support" off: the row goes, the collections hear of it, the preference is off.
    QList<bool> announced;
    // Registered after the list is built, so the announcements made while the row came are not in
    // the list and a single false remains from the removal.
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, QVSVScanListCntrl::kAppSupportChangedAvailability, pl::bundleIdentifier(),
        [&](const pl::Notification& n) { announced.append(n.userInfo.value(QVSVScanListCntrl::kIsAvailableKey).toBool()); });
    pl::NotificationCenter::defaultCenter().post(QVSVScanListCntrl::kApplicationSupportItemVisibilityChanged,
                                                 pl::bundleIdentifier(), {{QVSVScanListCntrl::kShowKey, false}});
    list->waitUntilAnimationIsTerminated();
    // From here on appsSupport() is null, so the controller must be asked for again after the row
    // comes back; a pointer kept from before must not be used.
    EXPECT_EQ(list->appsSupport(), nullptr);
    EXPECT_FALSE(list->iTunesIsAvailable());
    EXPECT_EQ(announced, QList<bool>{false});
    EXPECT_FALSE(testPreferences().objectForKey(QVSVScanListCntrl::kShowApplicationsSupportPreference).toBool());
    EXPECT_TRUE(host.infoKeys.contains(QVSVScanListCntrl::kApplSupportRemoved));
    // A saved libraries record brings it back.
    list->setListToScan({{scan_list_request::kListToScanKey, QVariantList{saved}}}, false);
    ASSERT_TRUE(list->appsSupport());
    EXPECT_TRUE(list->appsSupport()->locationView()->checkWithTag(1)->isChecked());
    EXPECT_TRUE(testPreferences().objectForKey(QVSVScanListCntrl::kShowApplicationsSupportPreference).toBool());
}

// Removes the library after the row has found it, so what the row knows is out of date. The test
// follows what each Search then does: the first still uses the old knowledge, the next one has
// learnt of the loss.
TEST_F(LibrariesRow, ADamagedOrMissingLibraryIsToldAndTheRowIsLeftOut)
{
    FakeHost host;
    ScopedAlerts alerts;
    auto list = makeList(host);
    QVSVASLocation* view = list->appsSupport()->locationView();
    click(view->triangle());
    click(view->checkWithTag(1));
    const QString folder = makeScratchFolder("still-searched");
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    // The ticked folder keeps the request from becoming empty when the library is left out, so
    // listToScan() can still answer true.
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    QFile::remove(library);
    QVariantMap request;
    ASSERT_TRUE(list->listToScan(request, false));
    EXPECT_TRUE(alerts->titles.isEmpty()) << "a check without feedback shows nothing";
    // The window's thread does not look: the Search that follows the removal takes the library the row
    // knows (the search's reader finds nothing there), and the look it starts says the library is gone.
    request.clear();
    ASSERT_TRUE(list->listToScan(request, true));
    const QStringList gone{errorTitle(QVSVASLocationCntrl::kITunesDatabaseNotFound)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts->titles == gone; }, 5000)) << alerts->titles.join('\n').toStdString();
    // From then on a Search leaves the library out at once, and says so each time.
    request.clear();
    ASSERT_TRUE(list->listToScan(request, true));
    // One title came from the late answer to the Search before; the second is added by this Search
    // itself, with no wait in between.
    EXPECT_EQ(alerts->titles, gone + gone);
    const QVariantList records = request.value(scan_list_request::kListToScanKey).toList();
    // The one record left is the folder's; its libraries flag is not set.
    ASSERT_EQ(records.size(), 1);
    EXPECT_FALSE(records.first().toMap().value(k::isAppSupport).toBool());
}

TEST_F(LibrariesRow, TheSmallSizeAndBack)
{
    FakeHost host;
    auto list = makeList(host);
    QVSVASLocationCntrl* row = list->appsSupport();
    QVSVASLocation* view = row->locationView();
    // With the size preference not yet switched the call reports no change of height, and the row
    // keeps its big one.
    EXPECT_FLOAT_EQ(row->changeViewInSmallSize(true, true, nullptr), 0.0f);
    EXPECT_EQ(view->height(), QVSVASLocation::kBigHeight);
    // changeAllLocationsSize() takes no size, so the preference has to be set before it is called,
    // here and on the way back.
    testPreferences().setObject(true, QVSVScanListCntrl::kLocationSizePreference);
    list->changeAllLocationsSize();
    list->waitUntilAnimationIsTerminated();
    // Gives events still in the queue a moment to be handled after the animation has ended, before
    // the geometry is read.
    QTest::qWait(50);
    EXPECT_EQ(view->height(), QVSVASLocationCntrl::kSmallBand);
    EXPECT_EQ(view->mainIcon()->width(), QVSVASLocationCntrl::kSmallIcon);
    // The icon's middle lies on the middle of the small band, up to the rounding of the
    // whole-number halves.
    EXPECT_EQ(view->mainIcon()->y() + view->mainIcon()->height() / 2, QVSVASLocationCntrl::kSmallBand / 2);
    testPreferences().setObject(false, QVSVScanListCntrl::kLocationSizePreference);
    list->changeAllLocationsSize();
    list->waitUntilAnimationIsTerminated();
    QTest::qWait(50);
    EXPECT_EQ(view->height(), QVSVASLocation::kBigHeight);
    EXPECT_EQ(view->mainIcon()->width(), QVSVASLocationCntrl::kBigIcon);
    // On the way back the icon must return to its place six pixels right of the triangle, not just
    // to its old width.
    EXPECT_EQ(view->mainIcon()->x(), view->triangle()->x() + view->triangle()->width() + 6);
}

// Samples the row while the size switch is running. The end positions alone could not tell a
// smooth move from a jump, so the test looks for places strictly between start and end.
TEST_F(LibrariesRow, TheSizeSwitchMovesTheHeaderWithTheRowInsteadOfJumping)
{
    FakeHost host;
    auto list = makeList(host);
    list->scrollView()->show();
    QVSVASLocation* view = list->appsSupport()->locationView();
    click(view->triangle());
    list->waitUntilAnimationIsTerminated();
    const QRect bigIcon = view->mainIcon()->geometry();
    // The distance from the top of the libraries box to the row's bottom edge. It must stay the
    // same on the way: if a row of 200 with its box at 60 (distance 140) shrinks to 170, the box
    // has to be at 30.
    const int boxFromBottom = view->height() - view->invisibleBox()->y();
    ASSERT_GT(view->invisibleBox()->height(), 0);

    // The slow duration is set after the box has been opened and measured, so that it applies to
    // the size switch alone and leaves enough time to take samples on the way.
    LocationViewAnimation::setDefaultDurationForTesting(400);
    testPreferences().setObject(true, QVSVScanListCntrl::kLocationSizePreference);
    list->changeAllLocationsSize();
    // The moving copy of the icon is found by its object name, which has to stay as it is for this
    // test. It must be visible as soon as the switch has been asked for.
    auto* ghost = view->findChild<QLabel*>(QStringLiteral("imageViewForAnimation"));
    ASSERT_TRUE(ghost);
    EXPECT_FALSE(ghost->isHidden());
    EXPECT_TRUE(view->mainIcon()->isHidden()) << "the moving copy stands in for the icon";
    // The first two turn true at the first fitting sample and stay so; the last starts true and a
    // single wrong sample makes it false for good.
    bool iconBetween = false, triangleBetween = false, boxFollowed = true;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The wait's condition does two jobs: it takes a sample on each call and ends the wait
        // once the copy is hidden. Samples count only while the copy is shown, so the finished
        // state cannot spoil them, and the strict comparisons leave out both end positions.
        if (!ghost->isHidden()) {
            iconBetween = iconBetween || (ghost->width() < bigIcon.width() && ghost->width() > QVSVASLocationCntrl::kSmallIcon);
            const int triangleCentre = view->triangle()->geometry().center().y();
            triangleBetween = triangleBetween || (triangleCentre < QVSVASLocation::kBigHeight / 2 &&
                                                  triangleCentre > QVSVASLocationCntrl::kSmallBand / 2);
            boxFollowed = boxFollowed && view->height() - view->invisibleBox()->y() == boxFromBottom;
        }
        return ghost->isHidden();
    }, 5000));
    // Back to no duration. If an assertion above ends the test early, SetUp() does the same for
    // the next one.
    LocationViewAnimation::setDefaultDurationForTesting(0);
    EXPECT_TRUE(iconBetween) << "the icon shrinks on its way";
    EXPECT_TRUE(triangleBetween) << "the triangle moves on its way";
    EXPECT_TRUE(boxFollowed) << "the libraries box moves with the row's bottom edge";
    EXPECT_FALSE(view->mainIcon()->isHidden());
    EXPECT_EQ(view->mainIcon()->width(), QVSVASLocationCntrl::kSmallIcon);
    // QRect::center() halves top plus bottom, and bottom is one less than top plus height. A
    // triangle 10 high at y 5 runs from 5 to 14 and has its centre at 9, not 10, hence the minus
    // one.
    EXPECT_EQ(view->triangle()->geometry().center().y(), QVSVASLocationCntrl::kSmallBand / 2 - 1);
    // The libraries box begins right where the small header band ends.
    EXPECT_EQ(view->invisibleBox()->y(), QVSVASLocationCntrl::kSmallBand);
}

}  // namespace

namespace {

// Chooses one of two Aperture projects and follows that choice into the search record, then
// excludes Aperture and finds the same choice in the exclusion record.
TEST_F(LibrariesRow, ChosenApertureProjectsGoWithTheRecord)
{
    const QString library = home + "/Pictures/Photos.aplibrary";
    QDir().mkpath(library + "/Database/Folders");
    pl::writePlistFile(library + "/Info.plist", QVariantMap{{"CFBundleShortVersionString", "3.0"}});
    for (const QString& uuid : {QStringLiteral("u1"), QStringLiteral("u2")})
        pl::writePlistFile(library + "/Database/Folders/" + uuid + ".apfolder", QVariantMap{});
    // The key is made from the identifier, so the "u1-keys" in the record below proves that the
    // keys are those of Trip.
    auto album = [](const QString& uuid, const QString& name) {
        return QVariant(QVariantMap{{"uuid", uuid}, {"AlbumName", name}, {"Album Type", "4"},
                                    {"KeyList", QVariantList{QVariant(uuid + "-keys")}}});
    };
    pl::writePlistFile(library + "/ApertureData.xml", QVariantMap{{"List of Albums", QVariantList{album("u1", "Trip"), album("u2", "Home")}}});
    // The library is found through this preference file, which names its folder.
    pl::writePlistFile(home + "/Library/Preferences/com.apple.Aperture.plist", QVariantMap{{"LibraryPath", library}});

    FakeHost host;
    auto list = makeList(host);
    ASSERT_TRUE(list->apertureIsAvailable());
    list->uncheckAll(nullptr, false);
    QVSVASLocation* view = list->appsSupport()->locationView();
    click(view->triangle());
    click(view->sectionTriangle(3));
    // The model has a single item at the top, the all-projects row; the projects are its children,
    // Trip at 0 and Home at 1.
    QStandardItem* all = view->apertureModel()->item(0);
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->isEnabled()) << "the projects wait for Aperture to be ticked";
    click(view->checkWithTag(4));
    // Asked for again and not reused, so that the test does not depend on the old item surviving
    // the tick.
    all = view->apertureModel()->item(0);
    ASSERT_TRUE(all->isEnabled());
    EXPECT_TRUE(view->apertureMtxBox()->isEnabled());
    all->child(1)->setCheckState(Qt::Unchecked);  // what a click on the project's box does
    // One of two projects is left, so the row above them shows the mixed state.
    EXPECT_EQ(view->apertureModel()->item(0)->checkState(), Qt::PartiallyChecked);

    QVariantMap request;
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantMap record = request.value(scan_list_request::kListToScanKey).toList().first().toMap();
    EXPECT_TRUE(record.value(k::isAperture).toBool());
    EXPECT_EQ(record.value(k::aperturePath).toString(), library + "/ApertureData.xml");
    // Home was unticked, so the record is no longer for all projects and has to name Trip and its
    // keys.
    EXPECT_FALSE(record.value(k::isAllProjects).toBool());
    const QVariantList projects = record.value(k::apProjects).toList();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.first().toMap().value("name"), QVariant("Trip"));
    EXPECT_EQ(record.value(k::keyList), QVariant(QVariantList{QVariant(QVariantList{QVariant("u1-keys")})}));
    // The request counts the chosen project as its one entry.
    EXPECT_EQ(scan_list_request::entriesOfAppSupportRecord(record), 1);

    // Aperture excluded instead: its projects stay choosable, and one kind of image at least stays excluded.
    click(view->checkWithTag(4));
    // This works only after Aperture has been unticked above, since the button of a ticked library
    // is disabled.
    click(view->excludeButtonWithTag(4));
    // The choice of image kinds and the box used for searching take turns: the first is shown
    // while Aperture is excluded, the second is hidden.
    EXPECT_FALSE(view->excludeMtxBox()->isHidden());
    EXPECT_TRUE(view->apertureMtxBox()->isHidden());
    EXPECT_TRUE(view->apertureModel()->item(0)->isEnabled());
    click(view->excludeMtx()->button(0));
    click(view->excludeMtx()->button(1));
    EXPECT_TRUE(view->excludeMtx()->button(0)->isChecked() && view->excludeMtx()->button(1)->isChecked())
        << "unticking both kinds ticks both again";
    // Both kinds are ticked again at this point, so this click leaves button 0 alone. In the
    // record below that is the master images, with the version images off.
    click(view->excludeMtx()->button(1));
    const QString folder = makeScratchFolder("aperture-excluded");
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    request.clear();
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantMap entry = request.value(scan_list_request::kExcludedAppsKey).toList().last().toMap();
    EXPECT_EQ(entry.value("tag"), QVariant("4"));
    EXPECT_TRUE(entry.value(excluded_app_keys::isMasterImages).toBool());
    EXPECT_FALSE(entry.value(excluded_app_keys::isVersionImages).toBool());
    EXPECT_FALSE(entry.value(excluded_app_keys::isAllProjects).toBool());
    // The project choice made while Aperture was ticked is still in force: Home stays unticked,
    // and the exclusion covers Trip alone.
    EXPECT_EQ(entry.value(excluded_app_keys::apProjects).toList().size(), 1);
}

// An Aperture library of the newer kind under home, with the projects Trip (u1) and Home (u2); its data file.
QString writeApertureLibrary(const QString& home)
{
    // Must be called before the list is built. The path returned is the one a search record gives
    // as its Aperture path, not the library folder.
    const QString aperture = home + "/Pictures/Photos.aplibrary";
    QDir().mkpath(aperture + "/Database/Folders");
    pl::writePlistFile(aperture + "/Info.plist", QVariantMap{{"CFBundleShortVersionString", "3.0"}});
    QVariantList albums;
    for (const auto& [uuid, name] : {std::pair("u1", "Trip"), std::pair("u2", "Home")}) {
        pl::writePlistFile(aperture + "/Database/Folders/" + uuid + ".apfolder", QVariantMap{});
        albums.append(QVariantMap{{"uuid", uuid}, {"AlbumName", name}, {"Album Type", "4"}});
    }
    pl::writePlistFile(aperture + "/ApertureData.xml", QVariantMap{{"List of Albums", albums}, {"Master Image List", QVariantMap{}}});
    // Without this entry the preferences would not lead to the library.
    pl::writePlistFile(home + "/Library/Preferences/com.apple.Aperture.plist", QVariantMap{{"LibraryPath", aperture}});
    return aperture + "/ApertureData.xml";
}

// Every library of a home, each the row's one choice in turn: building the row, a mount change (the iPod
// is looked for again), ticking the library, Search and the exclusions menu make no look at the home from
// the window's thread; the record still names the library.
TEST_F(LibrariesRow, TheWindowsThreadNeverLooksAtALibraryWhileTheRowIsBuiltRefreshedAndSearched)
{
    // The fixture has no iPhoto and no Aperture library, so both are added here to give each case
    // something to tick.
    const QString iPhoto = home + "/Pictures/iPhoto Library/AlbumData.xml";
    writeFile(iPhoto, library_fixtures::plistXml({{"Master Image List", QVariantMap{}}}));
    const QString aperture = writeApertureLibrary(home);
    struct Case {
        int tag;
        QString pathKey;
        QString path;
        int excluded;  // another library, excluded and given back through the menu
    };
    // Each case excludes a library other than the one it ticks, and one that exists in this home,
    // because the exclude button must be enabled for click(). Mail alone expects its path in the
    // startup volume's form.
    const QList<Case> cases{{1, k::iTunesPath, library, 5},
                            {3, k::iPhotoPath, iPhoto, 1},
                            {4, k::aperturePath, aperture, 5},
                            {5, k::mailPath, "/Volumes/" + location_paths::startupVolumeName() + home + "/Library/Mail/", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        FakeHost host;
        ScopedAlerts alerts;
        // Made before the list, so that looks made while the row is being built are recorded too.
        testing_support::WindowThreadLooks looks(home);
        auto list = makeList(host);
        QVSVASLocationCntrl* row = list->appsSupport();
        QVSVASLocation* view = row->locationView();
        volumes->mount("Other", 1000, 500, false);
        list->uncheckAll(nullptr, false);
        click(view->triangle());
        click(view->excludeButtonWithTag(c.excluded));
        emit row->excludedMenu()->aboutToShow();
        // Heading, excluded library, separator and the item for all: the second gives back the one
        // library excluded just before.
        ASSERT_EQ(row->excludedMenu()->actions().size(), 4);
        row->excludedMenu()->actions().at(1)->trigger();
        click(view->checkWithTag(c.tag));
        if (c.tag == 4) {
            // Opens the Aperture section, whose project list must already be filled with both
            // projects.
            click(view->sectionTriangle(3));
            ASSERT_TRUE(view->apertureModel()->item(0));
            EXPECT_EQ(view->apertureModel()->item(0)->rowCount(), 2) << "the projects list came with the look";
        }
        QVariantMap request;
        ASSERT_TRUE(list->listToScan(request, true));
        const QVariantList records = request.value(scan_list_request::kListToScanKey).toList();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.first().toMap().value(c.pathKey).toString(), c.path);
        // The reads Search started come back before the row goes.
        QTest::qWait(200);
        EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join('\n').toStdString();
        // The list is destroyed before the looks are read, so a look made while it is taken down
        // counts as well.
        list.reset();
        EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join('\n').toStdString();
    }
}

// A volume whose looks never answer, for the threads only: the window's thread is recorded instead of
// held, so that a look it makes fails the test rather than hanging it.
class StuckVolume {
public:
    // The watcher keeps its own share of the state, not a pointer to this object, because a thread
    // may still be waiting or just waking in it when the object is gone. The folder is turned into
    // native bytes, the form in which the watcher gets its paths.
    explicit StuckVolume(const QString& folder) : state_(std::make_shared<State>())
    {
        state_->under = pl::encodeNativePath(folder);
        pl::setFileAccessWatcher([state = state_](pl::FileAccess access, const QByteArray& path) {
            // Lets through what is neither the folder itself nor below it. The added slash
            // matters: for /tmp/home it accepts /tmp/home/Music but not /tmp/home2.
            if (path != state->under && !path.startsWith(QByteArray(state->under + '/')))
                return;
            std::unique_lock guard(state->lock);
            // Comes before the check for armed, so the window's thread is recorded from the start,
            // also while the volume still answers the others.
            if (QThread::currentThread() == qApp->thread()) {
                state->windowLooks.append(QStringLiteral("%1 %2").arg(int(access)).arg(QString::fromUtf8(path)));
                return;
            }
            // Until arm() is called the other threads pass through, which allows a first look to
            // succeed and a later one to hang.
            if (!state->armed)
                return;
            // Counts the looks that were ever held and does not go down, so a test can wait for it
            // to be above zero and know that a thread has arrived here.
            ++state->stuck;
            // Waiting gives the lock free, so stuck(), windowLooks() and release() work meanwhile.
            // The condition guards against a wake-up without cause and also lets through at once a
            // look that arrives after the release.
            state->freed.wait(guard, [&] { return state->released; });
        });
    }
    // Frees the held threads even when an assertion ends the test early. Calling release() a
    // second time does no harm.
    ~StuckVolume() { release(); }
    StuckVolume(const StuckVolume&) = delete;
    StuckVolume& operator=(const StuckVolume&) = delete;

    // Holds looks that start from now on; one already past the check goes on undisturbed.
    void arm()
    {
        std::lock_guard guard(state_->lock);
        state_->armed = true;
    }
    int stuck() const
    {
        std::lock_guard guard(state_->lock);
        return state_->stuck;
    }
    QStringList windowLooks() const
    {
        std::lock_guard guard(state_->lock);
        return state_->windowLooks;
    }
    void release()
    {
        {
            std::lock_guard guard(state_->lock);
            // Set under the lock, so a thread cannot test the flag, find it false and fall asleep
            // just after the notification has gone out.
            state_->released = true;
        }
        state_->freed.notify_all();
        // Later looks are no longer watched at all, so windowLooks() gets nothing new after the
        // release.
        pl::setFileAccessWatcher({});
    }

private:
    // All of it but the folder is changed by several threads and is read or written under the
    // lock; the folder is set once, before the watcher is installed.
    struct State {
        QByteArray under;
        std::mutex lock;
        std::condition_variable freed;
        bool armed = false;
        bool released = false;
        int stuck = 0;
        QStringList windowLooks;
    };
    std::shared_ptr<State> state_;
};

// The home's volume stops answering before the row's first look, or after it, when Search reads the
// library again: the window keeps turning, Search answers with what the row knows, and the list goes
// without waiting for the thread stuck there.
TEST_F(LibrariesRow, ALibraryWhoseVolumeNeverAnswersHoldsNeitherTheWindowNorSearch)
{
    for (const bool stuckAtFirst : {true, false}) {
        SCOPED_TRACE(stuckAtFirst ? "stuck before the first look" : "stuck at Search");
        FakeHost host;
        ScopedAlerts alerts;
        // Declared before the list, so even when an assertion ends the round the list is destroyed
        // first and the held threads are freed after it.
        StuckVolume stuck(home);
        if (stuckAtFirst)
            stuck.arm();
        // makeList() would wait here for an answer that does not come.
        auto list = buildList(host);
        QVSVASLocationCntrl* row = list->appsSupport();
        ASSERT_TRUE(row);
        QVSVASLocation* view = row->locationView();
        if (stuckAtFirst) {
            // Makes sure a thread is really held; without this the checks below could pass just
            // because the look had not begun.
            ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.stuck() > 0; }, 5000));
            // The window turns: a timer fires while the look is stuck.
            bool fired = false;
            QTimer::singleShot(50, [&] { fired = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
            EXPECT_TRUE(row->hasPendingLooks());
            // Tag 2, the iPod, is left out of this check. The others cannot be ticked yet and show
            // the measuring text, although two of them are not in this home.
            for (int tag : {1, 3, 4, 5}) {
                EXPECT_FALSE(view->checkWithTag(tag)->isEnabled()) << tag;
                EXPECT_EQ(view->infoFldWithTag(tag)->text(), pl::localizedString("AS_Measuring")) << tag;
            }
            // A saved list ticks the iTunes library meanwhile: it waits, greyed, and is not searched yet.
            const QVariantMap saved{{k::isAppSupport, true}, {k::isiTunes, true}, {k::iTunesPath, library}};
            list->setListToScan({{scan_list_request::kListToScanKey, QVariantList{saved}}}, false);
            EXPECT_TRUE(view->checkWithTag(1)->isChecked());
        } else {
            waitForTheLibraries(*list);
            list->uncheckAll(nullptr, false);
            click(view->triangle());
            click(view->checkWithTag(1));
            // Armed after the first look has answered and the library is ticked, so it is the
            // reading started by Search that gets stuck.
            stuck.arm();
        }
        const QString folder = makeScratchFolder("searched-meanwhile");
        ASSERT_TRUE(list->addChosenLocation(folder));
        list->waitUntilAnimationIsTerminated();
        list->locationViewsArray().last()->setLocationCheckValue(1, false);
        QVariantMap request;
        ASSERT_TRUE(list->listToScan(request, true));
        // Each record is reduced to one word: the library's path for a libraries record, "folder"
        // for anything else.
        QStringList searched;
        for (const QVariant& record : request.value(scan_list_request::kListToScanKey).toList())
            searched << (record.toMap().value(k::isAppSupport).toBool() ? record.toMap().value(k::iTunesPath).toString()
                                                                         : QStringLiteral("folder"));
        if (stuckAtFirst)
            EXPECT_EQ(searched, QStringList{"folder"});
        else {
            // The row's earlier look is enough to name the library, so it is searched along with
            // the folder although its volume no longer answers. The wait that follows shows that
            // Search did start a new reading.
            EXPECT_TRUE(searched.contains(library) && searched.contains("folder")) << searched.join(", ").toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.stuck() > 0; }, 5000)) << "Search read the library again";
        }
        EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join('\n').toStdString();
        // The thread is still held at this point, since the release comes with the end of the
        // round. A list that waited for its thread would hang here.
        list.reset();
        EXPECT_TRUE(stuck.windowLooks().isEmpty()) << stuck.windowLooks().join('\n').toStdString();
    }
}

// A saved list chosen while the libraries are not known yet: Search meanwhile takes its exclusions as
// saved; once the look answers, the Aperture library it ticks is searched with its chosen project only
// and its exclusion is made from the library there now.
TEST_F(LibrariesRow, ASavedListChosenBeforeTheLibrariesAreKnownIsMadeWhenTheyAre)
{
    const QString aperture = writeApertureLibrary(home);
    FakeHost host;
    ScopedAlerts alerts;
    StuckVolume stuck(home);
    stuck.arm();
    auto list = buildList(host);
    QVSVASLocationCntrl* row = list->appsSupport();
    ASSERT_TRUE(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.stuck() > 0; }, 5000));
    // For a library of the newer kind a project's path is its folder file. This one is u2, the
    // project named Home.
    const QString homeProject = home + "/Pictures/Photos.aplibrary/Database/Folders/u2.apfolder";
    const QVariantMap saved{{k::isAppSupport, true}, {k::isAperture, true}, {k::aperturePath, aperture},
                            {k::isAllProjects, false}, {k::apProjects, QVariantList{QVariantMap{{"path", homeProject}}}}};
    list->setListToScan({{scan_list_request::kListToScanKey, QVariantList{saved}}}, false);
    // The saved path is not the real one on purpose, so the two stages can be told apart: the
    // request made now must carry "/saved/Mail/", and after the look it must be the folder in this
    // home.
    const QVariantMap mailExcluded{{"tag", "5"}, {"libraryPath", "/saved/Mail/"}};
    list->setExcludedApps({mailExcluded, QVariantMap{{"tag", "9"}}});
    const QString folder = makeScratchFolder("searched-before");
    ASSERT_TRUE(list->addChosenLocation(folder));
    list->waitUntilAnimationIsTerminated();
    list->locationViewsArray().last()->setLocationCheckValue(1, false);
    QVariantMap request;
    ASSERT_TRUE(list->listToScan(request, true));
    EXPECT_EQ(request.value(scan_list_request::kListToScanKey).toList().size(), 1) << "the folder only";
    // Tag "9" is dropped already at this stage, without waiting for the look.
    EXPECT_EQ(request.value(scan_list_request::kExcludedAppsKey).toList(), QVariantList{mailExcluded});

    // Frees the held look and takes the watcher away, so the row can finish and apply what it kept
    // from the saved list.
    stuck.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->hasPendingLooks(); }, 5000));
    QVSVASLocation* view = row->locationView();
    // The tick was there while the row was waiting; what the answer adds is that the box is now
    // enabled.
    EXPECT_TRUE(view->checkWithTag(4)->isChecked() && view->checkWithTag(4)->isEnabled());
    EXPECT_FALSE(view->checkWithTag(5)->isEnabled()) << "Mail is excluded, and another group";
    ASSERT_EQ(row->excludedItems().size(), 1);
    EXPECT_EQ(row->excludedItems().first().toMap().value(excluded_app_keys::libraryPath).toString(), home + "/Library/Mail/");
    // Unticks the folder, so the one record expected below can only be that of the Aperture
    // library.
    list->locationViewsArray().last()->setLocationCheckValue(0, false);
    request.clear();
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantList records = request.value(scan_list_request::kListToScanKey).toList();
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records.first().toMap();
    EXPECT_EQ(record.value(k::aperturePath).toString(), aperture);
    EXPECT_FALSE(record.value(k::isAllProjects).toBool());
    const QVariantList projects = record.value(k::apProjects).toList();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.first().toMap().value("name"), QVariant("Home"));
    EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join('\n').toStdString();
}

// An installed Aperture application too old for its library: Search says so and leaves the library
// out; a recent enough one lets it be searched. Its bundle is read on the row's thread, never on the
// window's.
TEST_F(LibrariesRow, AnApertureApplicationTooOldForItsLibraryIsToldAtSearch)
{
    const QString aperture = writeApertureLibrary(home);
    // A folder of its own outside the home, so the looks at application bundles can be recorded
    // apart from those at the libraries.
    const QString applications = makeScratchFolder("applications");
    struct Case {
        QString version;
        bool searched;
    };
    // The library names version 3.0 in its Info.plist. An application of 1.5 is refused for it,
    // one of 3.0.1 is accepted.
    for (const Case& c : {Case{"1.5", false}, Case{"3.0.1", true}}) {
        SCOPED_TRACE(c.version.toStdString());
        const QString bundle = applications + "/Aperture " + c.version + ".app";
        pl::writePlistFile(bundle + "/Contents/Info.plist",
                           QVariantMap{{"CFBundleSignature", "fstp"}, {"CFBundleVersion", c.version}});
        // Set after the bundle is written and before the list is built, as the row reads the
        // application along with the libraries.
        pl::setApplicationFolders({applications});
        FakeHost host;
        ScopedAlerts alerts;
        testing_support::WindowThreadLooks looks(applications);
        auto list = makeList(host);
        QVSVASLocation* view = list->appsSupport()->locationView();
        list->uncheckAll(nullptr, false);
        click(view->triangle());
        click(view->checkWithTag(4));
        QVariantMap request;
        // Nothing else is ticked, so leaving the library out leaves nothing to search and the
        // answer is false; in the other case it is true.
        EXPECT_EQ(list->listToScan(request, true), c.searched);
        if (c.searched) {
            EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join('\n').toStdString();
            const QVariantList records = request.value(scan_list_request::kListToScanKey).toList();
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records.first().toMap().value(k::aperturePath).toString(), aperture);
            // The record names the application's bundle as the place of the icon.
            EXPECT_EQ(records.first().toMap().value(k::apertureIconPath).toString(), bundle);
        } else {
            EXPECT_EQ(alerts->titles, QStringList{errorTitle("wrongVersion")});
        }
        list.reset();
        pl::setApplicationFolders({});
        EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join('\n').toStdString();
        // Both versions lie in the same folder, so the old bundle has to go before the next round,
        // or that round would find two applications.
        QDir(bundle).removeRecursively();
    }
}

}  // namespace
