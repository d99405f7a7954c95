/*
 * Checks the folder paths, the reported system version and the hand-over of work to the main
 * thread. The folder and version tests change settings held by the platform layer and put them
 * back at their end, so later tests meet the defaults. The hand-over tests process events
 * themselves, since queued work runs only then.
 */
#include "platform/folders.h"
#include "platform/mainthread.h"
#include "platform/system.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>

TEST(Folders, FollowThePrivateHome)
{
    const QString home = testing_support::privateHome();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(pl::homeFolder(), home);
    EXPECT_EQ(pl::preferencesFolder(), home + "/.config/Sorvane");
    EXPECT_EQ(pl::logsFolder(), home + "/.local/state/Sorvane/Logs");
    EXPECT_EQ(pl::macHomeFolder(), home);
    pl::setMacHomeFolder(home + "/mac/");
    EXPECT_EQ(pl::macHomeFolder(), home + "/mac");
    pl::setMacHomeFolder(QString());
    EXPECT_EQ(pl::macHomeFolder(), home);
}

TEST(SystemVersion, DefaultsToSnowLeopardAndCanBeChanged)
{
    EXPECT_EQ(pl::systemVersion(), 0x1068);
    pl::setSystemVersion(0x1058);
    EXPECT_EQ(pl::systemVersion(), 0x1058);
    pl::setSystemVersion(pl::kDefaultSystemVersion);
}

TEST(MainThread, PerformAndWaitRunsOnTheMainThreadBeforeReturning)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    QThread* worker = QThread::create([&] {
        pl::performOnMainThreadAndWait([&] { ranOnMain = pl::isMainThread(); });
        returned = ranOnMain.load();
    });
    worker->start();
    // The worker blocks until the main thread has run its block, so waiting for it without
    // processing events would leave both threads stuck.
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->wait();
    delete worker;
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returned);
}

TEST(MainThread, PerformQueuesWithoutWaiting)
{
    int calls = 0;
    pl::performOnMainThread([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    bool inline_ = false;
    // Called on the main thread itself, with no events processed afterwards, so the block must
    // have run before the call returned.
    pl::performOnMainThreadAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}
