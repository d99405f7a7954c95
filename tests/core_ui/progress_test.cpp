/*
 * Drives a job's progress panel from showing it through updates and Stop to the end of the job.
 * Given a window, showPanel opens a sheet on it; without one the panel blocks the whole
 * application. The job reports its text and count and polls wasStopped(), while Stop merely raises
 * that flag and tells the delegate. The panel stays until setJobIsTerminated(true), and a worker
 * may make these calls, with the widgets following once the main thread turns its event loop.
 */
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/ui_text/QVProgress.h"
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>

namespace {

// Counts the stop notices, so a test can tell one press from two.
class CountingDelegate : public QVProgressDelegate {
public:
    void basketsDidTerminated() override { ++stops; }
    int stops = 0;
};

// Overrides nothing, so it compiles just as long as the base class gives its methods default
// bodies. It stands for a delegate that ignores Stop.
class SilentDelegate : public QVProgressDelegate {};

TEST(ProgressSheet, SheetOnItsWindowWithTextCountAndSpinner)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    QVProgress progress;
    progress.showPanel({nullptr, QStringLiteral("OK"), &window});
    ASSERT_TRUE(progress.panel()->isVisible());
    EXPECT_EQ(progress.panel()->parentWidget(), &window);
    EXPECT_EQ(progress.panel()->windowModality(), Qt::WindowModal);
    // The text passed is a key for the localized strings; a key without a translation is shown
    // unchanged, as the next test checks.
    EXPECT_EQ(progress.infoFieldContent(), pl::localizedString("OK"));
    EXPECT_EQ(progress.infoFld()->text(), pl::localizedString("OK"));
    EXPECT_EQ(progress.itemsInfoFld()->text(), "0");
    EXPECT_EQ(progress.progressBar()->maximum(), 0);  // spinning

    progress.setProcessedCount(12345);
    EXPECT_EQ(progress.itemsInfoFld()->text(), QVNumberUtilities::sharedControl().numberToFormatString(12345));

    // False is no end of the job: the panel must stay open.
    progress.setJobIsTerminated(false);
    EXPECT_TRUE(progress.panel()->isVisible());
    progress.setJobIsTerminated(true);
    EXPECT_FALSE(progress.panel()->isVisible());
    // A QProgressBar whose range is 0 to 0 shows a busy animation, so another maximum means that
    // it has stopped.
    EXPECT_NE(progress.progressBar()->maximum(), 0);
}

TEST(ProgressSheet, ModalPanelWithoutWindowEndsWithTheJob)
{
    QVProgress progress;
    QWidget other;
    // A window set beforehand does not make the panel a sheet: showPanel gets a null window, and
    // the panel is application modal.
    progress.setDelegateWindow(&other);
    progress.showPanel({nullptr, QStringLiteral("no such key"), nullptr});
    ASSERT_TRUE(progress.panel()->isVisible());
    EXPECT_EQ(progress.panel()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(progress.infoFld()->text(), "no such key");
    progress.setJobIsTerminated(true);
    EXPECT_FALSE(progress.panel()->isVisible());
    // Shown again: the stop flag is cleared.
    progress.setWasStopped(true);
    progress.showPanel({nullptr, QString(), nullptr});
    EXPECT_FALSE(progress.wasStopped());
    progress.setJobIsTerminated(true);
}

TEST(ProgressSheet, StopSetsTheFlagTellsTheDelegateAndLeavesThePanelOpen)
{
    QWidget window;
    window.show();
    CountingDelegate delegate;
    QVProgress progress;
    progress.showPanel({&delegate, QString(), &window});
    QTest::mouseClick(progress.stopBtn(), Qt::LeftButton);
    EXPECT_TRUE(progress.wasStopped());
    EXPECT_EQ(delegate.stops, 1);
    EXPECT_TRUE(progress.panel()->isVisible());
    // Escape is Stop, and does not end the panel either: the job does. With Stop greyed it does nothing.
    QTest::keyClick(progress.panel(), Qt::Key_Escape);
    // The flag was already set by the click, yet the delegate is told again: each Stop counts.
    EXPECT_EQ(delegate.stops, 2);
    EXPECT_TRUE(progress.panel()->isVisible());
    progress.enableStopBtn(false);
    QTest::keyClick(progress.panel(), Qt::Key_Escape);
    EXPECT_EQ(delegate.stops, 2);
    EXPECT_TRUE(progress.panel()->isVisible());

    SilentDelegate silent;
    QVProgress other;
    other.showPanel({&silent, QString(), &window});
    // Calls the action directly, without the button. The flag must be raised even if the delegate
    // does nothing with the notice.
    other.stopAction();
    EXPECT_TRUE(other.wasStopped());
    other.setJobIsTerminated(true);
    progress.setJobIsTerminated(true);
}

// A job on a worker: it sets the text and the Stop button, polls the flag, and ends when it sees it.
TEST(ProgressSheet, WorkerUpdatesAreQueuedToTheMainThreadAndStopEndsTheJob)
{
    QWidget window;
    window.show();
    QVProgress progress;
    progress.showPanel({nullptr, QString(), &window});
    // Caps the polling at 100000 rounds of about 1 ms, so a Stop that never arrives ends in a
    // failed check below instead of a hang.
    std::atomic<int> rounds{0};
    std::atomic<bool> ready{false};
    std::unique_ptr<QThread> job(QThread::create([&] {
        progress.setInfoField(QStringLiteral("Saving <result>"));
        // Off and on again in a row: if the queued calls ran out of order, the button would end up
        // disabled.
        progress.enableStopBtn(false);
        progress.enableStopBtn(true);
        progress.setProcessedCount(7);
        ready = true;
        while (!progress.wasStopped() && rounds < 100000) {
            ++rounds;
            QThread::msleep(1);
        }
        progress.setJobIsTerminated(true);
    }));
    job->start();
    // Waits with qWait, not a plain sleep, because the worker's updates are delivered by the main
    // thread's event loop.
    while (!ready)
        QTest::qWait(5);
    // The worker sets ready after making its calls, not after they took effect; the extra turn
    // lets the queued ones run.
    QTest::qWait(20);
    EXPECT_EQ(progress.infoFieldContent(), "Saving <result>");
    EXPECT_EQ(progress.infoFld()->text(), "Saving <result>");
    EXPECT_TRUE(progress.stopBtn()->isEnabled());
    EXPECT_EQ(progress.itemsInfoFld()->text(), QVNumberUtilities::sharedControl().numberToFormatString(7));
    QTest::mouseClick(progress.stopBtn(), Qt::LeftButton);
    while (!job->isFinished())
        QTest::qWait(5);
    job->wait();
    // The job's last call is queued as well, so the panel closes in a turn of the loop that may
    // come after the thread has ended.
    QTest::qWait(20);
    EXPECT_LT(rounds.load(), 100000);
    EXPECT_FALSE(progress.panel()->isVisible());
}

TEST(ProgressSheet, ParentWindowClosedFirstLeavesNothingDangling)
{
    // Declared outside the block so that it outlives the window. Qt deletes the panel as a child
    // of the window, after which panel() must give null and later updates from the job must do no
    // harm.
    QVProgress progress;
    {
        QWidget window;
        window.show();
        progress.showPanel({nullptr, QString(), &window});
    }
    EXPECT_EQ(progress.panel(), nullptr);
    progress.setProcessedCount(3);
    progress.setInfoField("gone");
    progress.setJobIsTerminated(true);
}

}  // namespace
