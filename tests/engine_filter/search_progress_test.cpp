// The search progress sheet, headless: when it comes up, what the worker threads' counts show, Stop.
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/ui/QVSVSearchProgress.h"
#include "platform/volumes.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <thread>

namespace {

class SearchProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is shown first because the sheet is modal to it and takes it as parent.
        window.resize(600, 400);
        window.show();
    }
    // Spins the main thread's event loop for ms milliseconds.
    static void spin(int ms) { QTest::qWait(ms); }

    QWidget window;
};

QImage pictureOf(const QIcon& icon)
{
    // Images of different sizes never compare equal, so this size must match the one the sheet
    // uses for its picture.
    return icon.pixmap(48, 48).toImage();
}

QImage shownPicture(QVSVSearchProgress& progress)
{
    return progress.imageCntrl()->pixmap().toImage();
}

}  // namespace

TEST_F(SearchProgress, AppearsAfterHalfASecondAndShowsWorkerCounts)
{
    QVSVSearchProgress progress(&window);
    QElapsedTimer clock;
    // Started before prepareToSearch, so the measured time cannot come out shorter than the
    // sheet's own delay.
    clock.start();
    progress.prepareToSearch();
    EXPECT_TRUE(progress.timerIsRunning());
    EXPECT_EQ(progress.foundItemsFld()->text(), QStringLiteral("0"));
    spin(300);
    EXPECT_FALSE(progress.panel()->isVisible()) << "not before half a second";
    // About 300 ms have passed, so the sheet is due in some 200 ms; the limit of 1000 leaves room
    // for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.panel()->isVisible(); }, 1000));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_TRUE(progress.panelAlreadyShown());
    EXPECT_EQ(progress.panel()->parentWidget(), &window);
    EXPECT_EQ(progress.panel()->windowModality(), Qt::WindowModal);

    // The setters are called off the main thread in a tight loop, far more often than the labels
    // could be redrawn. What matters is that the last values win.
    std::thread worker([&] {
        for (uint32_t i = 1; i <= 12345; ++i) {
            progress.setItemsToCheckCount(i + 100);
            progress.setCheckedCount(i);
            progress.setFoundCount(i / 5);
        }
    });
    // The main thread blocks here without running its event loop, so a setter that waited for the
    // main thread would hang the test.
    worker.join();
    QVNumberUtilities format;
    // The labels change only once the event loop runs again. The last round has i = 12345, which
    // gives 12445 to check and 12345 / 5 = 2469 found.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.checkedFld()->text() == format.numberToFormatString(12345); }, 1000));
    EXPECT_EQ(progress.itemsToCheckFld()->text(), format.numberToFormatString(12445));
    EXPECT_EQ(progress.foundItemsFld()->text(), format.numberToFormatString(2469));
    EXPECT_FALSE(progress.elapsedTimeFld()->text().isEmpty());

    progress.setIsSearching(false);
    // The sheet is not required to vanish within the call, so the test lets the event loop run
    // until it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.panel()->isVisible(); }, 1000));
    EXPECT_FALSE(progress.timerIsRunning());
}

TEST_F(SearchProgress, ShortSearchNeverShowsTheSheet)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    // The search ends well inside the half second after which the sheet would come up.
    spin(200);
    progress.setIsSearching(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.timerIsRunning(); }, 1000));
    // Goes past the moment when the sheet was due, about 800 ms in all, so a display still pending
    // would be caught.
    spin(600);
    EXPECT_FALSE(progress.panel()->isVisible());
    EXPECT_FALSE(progress.panelAlreadyShown());
}

// The engine may be held by a volume that does not answer: Stop ends the sheet at once, and the sheet does
// not come back while the engine has yet to end.
TEST_F(SearchProgress, StopAnswersAtOnceAndEndsTheSheetBeforeTheEngineEnds)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    EXPECT_FALSE(progress.wasStopped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.panel()->isVisible(); }, 1500));
    // The click is handled before the call returns, so the visibility check below needs no wait
    // and proves that Stop hides the sheet at once.
    QTest::mouseClick(progress.stopBtn(), Qt::LeftButton);
    bool seenFromWorker = false;
    // The flag is read on another thread, as the engine would read it. The join makes the plain
    // bool ready to read here.
    std::thread([&] { seenFromWorker = progress.wasStopped(); }).join();
    EXPECT_TRUE(seenFromWorker);
    EXPECT_FALSE(progress.panel()->isVisible()) << "the sheet still shows after Stop";
    // Longer than the half-second delay, so a timer that brought the sheet up again would show
    // itself.
    spin(600);
    EXPECT_FALSE(progress.panel()->isVisible()) << "the sheet came back while the engine has yet to end";
    // Only now does the engine report its end, and this late call must not bring the sheet back
    // either.
    progress.setIsSearching(false);
    spin(300);
    EXPECT_FALSE(progress.panel()->isVisible());

    // The next search starts afresh.
    progress.prepareToSearch();
    // The stop request belongs to one search: prepareToSearch has to clear it, or the next search
    // would end at its start.
    EXPECT_FALSE(progress.wasStopped());
    progress.setIsSearching(false);
}

TEST_F(SearchProgress, StoppedBeforeHalfASecondNeverShows)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    // Called directly, since the sheet with its button is not on screen yet.
    progress.stopAction();
    spin(700);
    EXPECT_FALSE(progress.panel()->isVisible());
    // The engine's end still has to be reported after a stop, as in a real search.
    progress.setIsSearching(false);
}

TEST_F(SearchProgress, LocationAndMainInformationFromAnyThread)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    EXPECT_FALSE(progress.mainInfoFld()->text().isEmpty()) << "the scanning text";
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("location"));

    // On the main thread the fields change within the call, so the checks follow without a wait.
    // The record has a path but no name, which empties the text and still gives an icon.
    progress.setLocationName({{QStringLiteral("path"), folder}});
    EXPECT_TRUE(progress.locationFld()->text().isEmpty()) << "no name: the field is empty";
    EXPECT_FALSE(progress.imageCntrl()->pixmap().isNull()) << "the icon of the path";

    // The same setters from a worker take effect later, so both fields are waited for below.
    std::thread([&] {
        progress.setLocationName({{QStringLiteral("name"), QStringLiteral("Photos")}, {QStringLiteral("path"), folder}});
        progress.setMainInfoName(QStringLiteral("Reading the library"));
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.locationFld()->text() == QStringLiteral("Photos"); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.mainInfoFld()->text() == QStringLiteral("Reading the library"); }, 1000));
    progress.setIsSearching(false);
}

// A search of a folder: the sheet shows the location's picture, told from the location's record while
// the search runs, and the window's thread never asks the status of the folder or of anything in it
// (its volume may be the one that stops answering). The folder still shows a folder's picture.
TEST_F(SearchProgress, TheLocationsPictureNeverLooksAtTheFolderSearched)
{
    // The dot makes the name look like a file with an extension, which would show if the picture
    // were chosen from the name alone.
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("searched.2024"));
    // Two files of equal size and content give the same-size search something to compare, so it
    // really works through the folder.
    for (const char* name : {"a.txt", "b.txt"})
        testing_support::writeFile(folder + QLatin1Char('/') + QLatin1String(name), QByteArray(4000, 'x'));
    // Taken before the watch begins, because QFileInfo and the icon provider may ask the disk
    // about the folder from this very thread.
    const QImage folderPicture = pictureOf(QFileIconProvider().icon(QFileInfo(folder)));
    QVSVSearchProgress progress(&window);
    {
        // Watches for as long as this block lasts, which covers the whole search and the wait for
        // the picture.
        testing_support::WindowThreadLooks looks(folder);
        const QVariantMap criteria{{"isSize", true},
                                   {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}}};
        const testing_support::SearchRun run = testing_support::runSearchToEnd(
            criteria, {testing_support::folderLocation(folder)}, progress, [](const TreeToCheck&) {});
        ASSERT_TRUE(run.received);
        // The picture may reach the sheet after the search has ended, so it gets time to arrive
        // while the watch is still on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.imageCntrl()->pixmap().isNull(); }, 2000));
        EXPECT_EQ(progress.locationFld()->text(), QFileInfo(folder).fileName());
        EXPECT_TRUE(looks.looks().isEmpty()) << "the window's thread looked at the searched folder: " << looks.looks().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(shownPicture(progress), folderPicture) << "a folder with a dot in its name is still a folder";
}

// The picture of each kind of location, as the search hands it over, without a look at the item: none
// of these paths exists, as on a volume that went away.
TEST_F(SearchProgress, EachKindOfLocationGetsItsPictureFromWhatTheSearchTells)
{
    QFileIconProvider provider;
    const QImage folder = pictureOf(provider.icon(QAbstractFileIconProvider::Folder));
    // The theme's icon is used if there is one, otherwise the provider's, so the expected pictures
    // hold on any desktop.
    const QImage drive = pictureOf(QIcon::fromTheme(QStringLiteral("drive-harddisk"), provider.icon(QAbstractFileIconProvider::Drive)));
    const QImage savedSearch = pictureOf(QIcon::fromTheme(QStringLiteral("folder-saved-search"), provider.icon(QAbstractFileIconProvider::Folder)));
    // If the two looked alike, the cases could not tell a disk from a folder. The saved search is
    // not held to this, since it falls back to the folder picture where the theme has no icon of
    // its own.
    ASSERT_NE(folder, drive);
    // The scratch folder is made but the part after it is not, so asking the disk about these
    // paths could not tell a folder from a file.
    const QString gone = testing_support::makeScratchFolder(QStringLiteral("gone")) + QStringLiteral("/never made");
    testing_support::WindowThreadLooks looks(gone);
    // The first four records say what the location is. The last two carry only a path, so the kind
    // has to come from its form: an entry directly under /Volumes is a disk, a deeper path a
    // folder.
    const struct {
        const char* what;
        QVariantMap shown;
        QImage picture;
    } cases[] = {
        {"a folder", {{"path", pl::volumesPathFromNativePath(gone + "/Photos 2.0")}, {"isDisk", false}, {"isSmartFolder", false}}, folder},
        {"a disk", {{"path", QStringLiteral("/Volumes/Backup")}, {"isDisk", true}, {"isSmartFolder", false}}, drive},
        {"the startup disk", {{"path", QStringLiteral("/")}, {"isDisk", true}, {"isSmartFolder", false}}, drive},
        {"a smart folder", {{"path", QString(gone + "/Recent.savedSearch")}, {"isDisk", false}, {"isSmartFolder", true}}, savedSearch},
        {"a library's disk", {{"path", QStringLiteral("/Volumes/POCKET")}}, drive},
        {"a library's application folder", {{"path", QString(gone + "/Music")}}, folder},
    };
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        progress.setLocationName(c.shown);
        // Compared right after the call, as a call on the main thread sets the picture before it
        // returns.
        EXPECT_EQ(shownPicture(progress), c.picture);
    }
    // One check after all the cases, so a look caused by any of them is reported.
    EXPECT_TRUE(looks.looks().isEmpty()) << "the window's thread looked at a location: " << looks.looks().join(QLatin1Char('\n')).toStdString();
    progress.setIsSearching(false);
}
