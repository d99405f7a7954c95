// The search progress sheet, headless: when it comes up, what the worker threads' counts show, Stop.
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/ui/QVSVSearchProgress.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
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
        window.resize(600, 400);
        window.show();
    }
    // Spins the main thread's event loop for ms milliseconds.
    static void spin(int ms) { QTest::qWait(ms); }

    QWidget window;
};

}  // namespace

TEST_F(SearchProgress, AppearsAfterHalfASecondAndShowsWorkerCounts)
{
    QVSVSearchProgress progress(&window);
    QElapsedTimer clock;
    clock.start();
    progress.prepareToSearch();
    EXPECT_TRUE(progress.timerIsRunning());
    EXPECT_EQ(progress.foundItemsFld()->text(), QStringLiteral("0"));
    spin(300);
    EXPECT_FALSE(progress.panel()->isVisible()) << "not before half a second";
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.panel()->isVisible(); }, 1000));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_TRUE(progress.panelAlreadyShown());
    EXPECT_EQ(progress.panel()->parentWidget(), &window);
    EXPECT_EQ(progress.panel()->windowModality(), Qt::WindowModal);

    std::thread worker([&] {
        for (uint32_t i = 1; i <= 12345; ++i) {
            progress.setItemsToCheckCount(i + 100);
            progress.setCheckedCount(i);
            progress.setFoundCount(i / 5);
        }
    });
    worker.join();
    QVNumberUtilities format;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.checkedFld()->text() == format.numberToFormatString(12345); }, 1000));
    EXPECT_EQ(progress.itemsToCheckFld()->text(), format.numberToFormatString(12445));
    EXPECT_EQ(progress.foundItemsFld()->text(), format.numberToFormatString(2469));
    EXPECT_FALSE(progress.elapsedTimeFld()->text().isEmpty());

    progress.setIsSearching(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.panel()->isVisible(); }, 1000));
    EXPECT_FALSE(progress.timerIsRunning());
}

TEST_F(SearchProgress, ShortSearchNeverShowsTheSheet)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    spin(200);
    progress.setIsSearching(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.timerIsRunning(); }, 1000));
    spin(600);
    EXPECT_FALSE(progress.panel()->isVisible());
    EXPECT_FALSE(progress.panelAlreadyShown());
}

TEST_F(SearchProgress, StopAnswersAtOnceAndTheSheetStaysUntilTheEngineEnds)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    EXPECT_FALSE(progress.wasStopped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.panel()->isVisible(); }, 1500));
    QTest::mouseClick(progress.stopBtn(), Qt::LeftButton);
    bool seenFromWorker = false;
    std::thread([&] { seenFromWorker = progress.wasStopped(); }).join();
    EXPECT_TRUE(seenFromWorker);
    spin(300);
    EXPECT_TRUE(progress.panel()->isVisible()) << "Stop alone does not close the sheet";
    progress.setIsSearching(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.panel()->isVisible(); }, 1000));

    // The next search starts afresh.
    progress.prepareToSearch();
    EXPECT_FALSE(progress.wasStopped());
    progress.setIsSearching(false);
}

TEST_F(SearchProgress, StoppedBeforeHalfASecondNeverShows)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    progress.stopAction();
    spin(700);
    EXPECT_FALSE(progress.panel()->isVisible());
    progress.setIsSearching(false);
}

TEST_F(SearchProgress, LocationAndMainInformationFromAnyThread)
{
    QVSVSearchProgress progress(&window);
    progress.prepareToSearch();
    EXPECT_FALSE(progress.mainInfoFld()->text().isEmpty()) << "the scanning text";
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("location"));

    progress.setLocationName({{QStringLiteral("path"), folder}});
    EXPECT_TRUE(progress.locationFld()->text().isEmpty()) << "no name: the field is empty";
    EXPECT_FALSE(progress.imageCntrl()->pixmap().isNull()) << "the icon of the path";

    std::thread([&] {
        progress.setLocationName({{QStringLiteral("name"), QStringLiteral("Photos")}, {QStringLiteral("path"), folder}});
        progress.setMainInfoName(QStringLiteral("Reading the library"));
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.locationFld()->text() == QStringLiteral("Photos"); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.mainInfoFld()->text() == QStringLiteral("Reading the library"); }, 1000));
    progress.setIsSearching(false);
}
