// Quitting never hangs on a job: a termination signal ends the program while a Trash job waits for its
// last-member question and a window refuses to close, or while a worker never returns.
#include "actions/QVSVMoveToTrash.h"
#include "app/ui/QVSorvaneApp.h"
#include "core/state/ApplicationState.h"
#include "platform/fileref.h"
#include "platform/prefdomain.h"
#include "platform/quitsignals.h"
#include "platform/ui/mediaplayer.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

// Shows nothing and answers nothing: the job waits as it would for a person who is away.
class UnansweredQuestions : public QVSVMoveQuestions {
public:
    void askNoLog(Answer) override { ++asked; }
    void askShared(Answer) override { ++asked; }
    void askSecurity(const QString&, int, SecurityReply) override { ++asked; }
    void withdrawQuestions() override { ++withdrawn; }
    void showStopExecutionError(const QString&) override {}
    void showErrorReport(const QList<QVSVErrorReportLine>&) override { ++reports; }
    int asked = 0;
    int withdrawn = 0;
    int reports = 0;
};

// A window that will not close, as a result window with a running job.
class RefusingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST(QuitFromOutside, ATerminationSignalEndsTheProgramWhileAJobWaitsForAnAnswer)
{
    app_ui_testing::ScopedAlerts alerts;
    QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
    auto app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    pl::quitOnTerminationSignals();
    RefusingWindow window;
    window.show();

    const QString path = testing_support::makeScratchFolder(QStringLiteral("quit")) + QStringLiteral("/last.txt");
    ASSERT_TRUE(testing_support::writeFile(path, "the last copy"));
    QVSVMoveItem item;
    item.id = 1;
    item.path = path;
    item.ref = pl::makeFSRef(path);
    item.name = QStringLiteral("last.txt");
    item.groupCount = 1;
    item.itemsInGroup = [](int) { return qint64(1); };  // the only member left
    QVSVMoveRequest request;
    request.items = {item};
    request.isTrash = true;
    request.isSameSearch = true;
    request.excludeFolder = true;
    UnansweredQuestions questions;
    QVSVMoveToTrash engine;
    engine.setQuestions(&questions);
    QVSVMoveSettings settings;
    settings.writeLog = false;
    settings.securityTrash = 1;
    engine.setSettings(settings);
    ASSERT_TRUE(engine.moveWithDict(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.asked == 1; }, 5000));

    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });  // the test's own way out
    EXPECT_EQ(QApplication::exec(), 0) << "the signal ended the event loop";
    EXPECT_FALSE(engine.isBusy());
    EXPECT_TRUE(engine.lastResult().stopped);
    EXPECT_GE(questions.withdrawn, 1);
    EXPECT_EQ(questions.reports, 0);
    EXPECT_TRUE(QFileInfo::exists(path)) << "the unanswered last member stays";
    app.reset();
    SetApplicationTerminatedNow(false);
}

// The program's own ending when a worker sits in the kernel and never returns (as on a volume that
// stopped answering): the event loop keeps answering, a termination signal ends it, and the join that
// would wait for the worker is cut short. Run in a child process by the test below.
TEST(QuitFromOutside, ChildWithAWorkerStuckInTheKernel)
{
    if (qEnvironmentVariableIsEmpty("SORVANE_STUCK_WORKER_CHILD"))
        GTEST_SKIP() << "the child of ATerminationSignalEndsTheProgramWhoseWorkerNeverReturns";
    pl::quitOnTerminationSignals();
    int never[2];
    ASSERT_EQ(::pipe(never), 0);
    std::thread stuck([&] {
        char byte = 0;
        [[maybe_unused]] auto got = ::read(never[0], &byte, 1);  // nobody ever writes
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {
        static const char line[] = "answering\n";
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, line, sizeof line - 1);
    });
    tick.start(50);
    const int status = QApplication::exec();
    pl::endWithin(std::chrono::milliseconds(500), status);
    stuck.join();  // as a window joins its worker when it goes
    ADD_FAILURE() << "the stuck worker returned";
}

namespace {

// Starts this test program's `childTest` with `variable` set, waits until its event loop has answered three
// times, sends it a termination signal and checks that it ends at once, normally.
void expectATerminationSignalEndsTheChild(QProcess& child, const char* variable, const char* childTest,
                                          const char* answeringWhy, const char* waitedWhy)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=QuitFromOutside.") + QString::fromLatin1(childTest)});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (out.count("answering") < 3 && waited.elapsed() < 20000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    ASSERT_GE(out.count("answering"), 3) << answeringWhy;
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(8000)) << waitedWhy;
    EXPECT_LT(ending.elapsed(), testing_support::stretchedMs(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

}  // namespace

TEST(QuitFromOutside, ATerminationSignalEndsTheProgramWhoseWorkerNeverReturns)
{
    QProcess child;
    expectATerminationSignalEndsTheChild(child, "SORVANE_STUCK_WORKER_CHILD", "ChildWithAWorkerStuckInTheKernel",
                                         "the event loop answers while the worker is stuck",
                                         "the program waited for its stuck worker");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(child.readAllStandardError().contains("a worker did not end"));
}

namespace {

// Two seconds of silence in a RIFF/WAVE file, 8000 8-bit samples a second.
QByteArray silentWav()
{
    const QByteArray samples(16000, char(0x80));
    QByteArray bytes("RIFF");
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    u32(36 + quint32(samples.size()));
    bytes.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(8000); u32(8000); u16(1); u16(8);
    bytes.append("data");
    u32(quint32(samples.size()));
    return bytes + samples;
}

}  // namespace

// A sound let go while its player thread never comes back from its teardown: the event loop keeps
// answering, a termination signal ends it, and the program ends without waiting for that thread. Run in a
// child process by the test below.
TEST(QuitFromOutside, ChildWithAPlayerThreadStuckInItsTeardown)
{
    if (qEnvironmentVariableIsEmpty("SORVANE_STUCK_PLAYER_CHILD"))
        GTEST_SKIP() << "the child of ATerminationSignalEndsTheProgramWhosePlayerThreadNeverReturns";
    pl::quitOnTerminationSignals();
    pl::MediaPlayer::setTeardownHook([] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    });
    auto player = std::make_unique<pl::MediaPlayer>();
    player->setSourceBytes(silentWav(), QUrl());
    player->play();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Played, then let go: its thread goes into the teardown that never returns.
        if (player && player->position() > 0)
            player.reset();
        if (player)
            return;
        static const char line[] = "answering\n";
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, line, sizeof line - 1);
    });
    tick.start(50);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(QuitFromOutside, ATerminationSignalEndsTheProgramWhosePlayerThreadNeverReturns)
{
    QProcess child;
    expectATerminationSignalEndsTheChild(child, "SORVANE_STUCK_PLAYER_CHILD", "ChildWithAPlayerThreadStuckInItsTeardown",
                                         "the sound played, was let go, and the event loop answers",
                                         "the program waited for its stuck player thread");
}
