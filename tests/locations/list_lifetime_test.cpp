#include "locations/LocationVolumeProvider.h"
#include "locations/ui/LocationViewAnimation.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "tests/common/refusing_volume.h"
#include "tests/locations/locations_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <csignal>
#include <mutex>

using namespace locations_testing;

// A search window's location list closed while it still waits: its workers and its nested waits must
// find it gone without harm.

namespace {

// Collects what Qt warns of while it lives: a notifier touched from another thread is a fault here.
class QtWarnings {
public:
    QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::record); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    static QStringList seen()
    {
        const std::lock_guard guard(lock());
        return messages();
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        const std::lock_guard guard(lock());
        messages().append(message);
    }
    static std::mutex& lock()
    {
        static std::mutex& made = *new std::mutex;
        return made;
    }
    static QStringList& messages()
    {
        static QStringList& made = *new QStringList;
        return made;
    }
    QtMessageHandler previous_ = nullptr;
};

void showList(QVSVScanListCntrl& list)
{
    list.scrollView()->resize(360, 600);
    list.awakeFromNib();
    list.installSummaryNotification();
}

}  // namespace

// The system's volume provider is one for every list and watches the mount table with a notifier of the
// window's thread. A window closed while its list's look waits on a slow volume leaves the worker with the
// last share of it: the provider must still end on the window's thread, its notifier with it.
TEST(LocationListClosed, WhileALookWaitsOnASlowVolumeTheVolumeWatcherEndsOnTheWindowsThread)
{
    RefusingVolume volume(QString{});
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("Photos")));
    LocationViewAnimation::setDefaultDurationForTesting(0);
    testPreferences();
    resetLocationPreferences();
    testPreferences().setObject(QVariantList{volume.filePath(QStringLiteral("Photos"))}, "Added Folders");
    const QtWarnings warnings;

    // The volume stops answering: the list's look at its folder (and at its space) waits.
    ASSERT_TRUE(volume.stopAnswering());
    QPointer<LocationVolumeProvider> provider;
    std::atomic<int> endedOnWindowsThread{-1};
    {
        FakeHost host;
        auto list = std::make_unique<QVSVScanListCntrl>(host);
        provider = LocationVolumeProvider::systemProvider().get();
        ASSERT_TRUE(provider);
        QObject::connect(provider.data(), &QObject::destroyed, [&endedOnWindowsThread] {
            endedOnWindowsThread = QThread::currentThread() == QCoreApplication::instance()->thread() ? 1 : 0;
        });
        showList(*list);
        QTest::qWait(200);
        EXPECT_TRUE(list->hasPendingLooks());
    }  // Ctrl+W
    ASSERT_EQ(::kill(pid_t(volume.serverPid()), SIGCONT), 0);

    // The look asks every mounted volume; on a crowded machine another test's may be slow to answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedOnWindowsThread.load() != -1; }, 60000))
        << "the provider was never let go";
    EXPECT_EQ(endedOnWindowsThread.load(), 1) << "the provider and its notifier were destroyed on a worker";
    // The loop goes on turning over the place the notifier had.
    QTest::qWait(200);
    EXPECT_TRUE(warnings.seen().filter(QStringLiteral("QSocketNotifier")).isEmpty()) << warnings.seen().join('\n').toStdString();
    // A new window gets a provider of its own that still hears the mount table.
    FakeHost host;
    auto list = std::make_unique<QVSVScanListCntrl>(host);
    showList(*list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->hasPendingLooks(); }, 60000));
}

// The calls that add and remove rows wait for the rows' animations in a nested event loop, where the
// window may close: each must stop there and touch nothing of the list after it.
TEST(LocationListClosed, WhileItsRowsAnimateAfterAMountNothingOfTheListIsUsedAgain)
{
    LocationViewAnimation::setDefaultDurationForTesting(400);
    testPreferences();
    resetLocationPreferences();
    auto volumes = std::make_shared<FakeVolumeProvider>();
    volumes->mount("Mac", 1000, 500, false);
    struct Case {
        const char* name;
        QStringList mountedBefore;
        QStringList change;  // mounted if not yet, else ejected
        int closeAfterMs;
    };
    const Case cases[] = {
        {"two disks come in, closed while the first one fades in", {}, {"One", "Two"}, 100},
        {"two disks come in, closed while the second one fades in", {}, {"One", "Two"}, 550},
        {"a disk goes, closed while its row fades out", {"Gone"}, {"Gone"}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : c.mountedBefore)
            volumes->mount(name, 1000, 10, false);
        QPointer<QVSVScanListCntrl> list;
        FakeHost host;
        {
            auto made = std::make_unique<QVSVScanListCntrl>(host, volumes);
            showList(*made);
            LocationViewAnimation::setDefaultDurationForTesting(0);
            made->waitUntilListIsBuilt();
            made->waitUntilAnimationIsTerminated();
            LocationViewAnimation::setDefaultDurationForTesting(400);
            list = made.release();
        }
        for (const QString& name : c.change) {
            if (c.mountedBefore.contains(name))
                volumes->unmount(name);
            else
                volumes->mount(name, 1000, 10);
        }
        QTimer::singleShot(c.closeAfterMs, [&list] { delete list.data(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.isNull(); }, 10000));
        QTest::qWait(c.closeAfterMs + 600);
        for (const QString& name : c.change)
            volumes->unmount(name, false);
    }
    LocationViewAnimation::setDefaultDurationForTesting(0);
}
