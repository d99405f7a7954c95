// The messages between Sorvane and QVUpdate over the session bus, and who may send them.
#include "app/updates/QVSVUpdaterLauncher.h"
#include "platform/system.h"
#include "tests/updater_app/updater_app_support.h"
#include "updater/QVUDelegate.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace updater_app_test;

namespace {

const QString kClient = QStringLiteral("org.sorvane.Sorvane");
const QString kFolder = QStringLiteral("https://updates.example.com/Receipts/Sorvane/");

QProcessEnvironment posting(const QString& name, const QString& object, const QString& string = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STANDIN_MODE"), QStringLiteral("post"));
    environment.insert(QStringLiteral("STANDIN_NAME"), name);
    environment.insert(QStringLiteral("STANDIN_OBJECT"), object);
    environment.insert(QStringLiteral("STANDIN_STRING"), string);
    return environment;
}

// A process that will post name once started; not started yet.
std::unique_ptr<QProcess> poster(const QString& name, const QString& object = kClient)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(posting(name, object));
    process->setProgram(QStringLiteral(UPDATER_CLIENT_STANDIN));
    return process;
}

class UpdaterNotifications : public ::testing::Test {
protected:
    // A delegate whose client is process clientPid; counts its quits.
    std::unique_ptr<QVUDelegate> delegateFor(qint64 clientPid)
    {
        auto delegate = std::make_unique<QVUDelegate>(
            SetCurrentRequestVariables({"1", "en", kClient, kFolder, "0", "SorvaneUpdate.xml", "1.0"}), clientPid);
        delegate->quitHandler = [this](int) { ++quits; };
        return delegate;
    }
    ScopedAnswers answers;
    int quits = 0;
};

TEST_F(UpdaterNotifications, TheClientsMessagesAreTakenOnlyFromTheClient)
{
    // Every poster is paced: started, then told to post once the receivers listen, and kept alive until
    // its post has been seen here, so that nothing depends on how fast either side runs.
    QObject context;
    // The programs that posted, as the bus names them; other tests on the same bus may post too.
    QList<qint64> senders;
    // Observed after the delegates: their deliveries are queued before this one, so when it has run,
    // theirs have run too.
    auto watchAfterTheDelegates = [&] {
        pl::NotificationCenter::distributedCenter().removeObservers(&context);
        pl::NotificationCenter::distributedCenter().addObserver(
            &context, QString(), kClient, [&](const pl::Notification& n) { senders.append(n.senderPid); });
    };
    auto pacedPoster = [](const QString& name) {
        auto process = poster(name);
        QProcessEnvironment environment = process->processEnvironment();
        environment.insert(QStringLiteral("STANDIN_PACED"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->start();
        return process;
    };
    // Lets the poster post, waits until its post is here (the bus says who posted), then lets it end.
    auto postAndEnd = [&](QProcess& process) {
        const qint64 pid = process.processId();
        process.write("post\n");
        const bool delivered = runUntil([&] { return senders.contains(pid); }, 10000);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(10000));
        return delivered;
    };

    auto client = pacedPoster(kQVUpdateWillHide);
    ASSERT_TRUE(client->waitForStarted());
    auto delegate = delegateFor(client->processId());
    delegate->registerObservers();
    watchAfterTheDelegates();
    const qint64 clientPid = client->processId();
    ASSERT_TRUE(postAndEnd(*client));
    EXPECT_TRUE(delegate->isHide());

    // Another program of ours posts the same: not the client, so nothing happens.
    auto other = delegateFor(clientPid);
    other->registerObservers();
    watchAfterTheDelegates();
    auto stranger = pacedPoster(kQVUpdateWillHide);
    ASSERT_TRUE(stranger->waitForStarted());
    ASSERT_TRUE(postAndEnd(*stranger));
    EXPECT_FALSE(other->isHide());

    // The client's "QVUpdateWillTerminate" quits the updater (no download running).
    auto quitting = pacedPoster(kQVUpdateWillTerminate);
    ASSERT_TRUE(quitting->waitForStarted());
    auto third = delegateFor(quitting->processId());
    third->registerObservers();
    watchAfterTheDelegates();
    ASSERT_TRUE(postAndEnd(*quitting));
    EXPECT_TRUE(runUntil([&] { return quits == 1; }, 5000));
    pl::NotificationCenter::distributedCenter().removeObservers(&context);
}

TEST_F(UpdaterNotifications, OwnPostsAreNeverTaken)
{
    auto delegate = delegateFor(::getpid());
    delegate->registerObservers();
    // Posted in this process: delivered in-process with no sender, so it is not the client's.
    pl::NotificationCenter::distributedCenter().post(kQVUpdateWillHide, kClient);
    pl::NotificationCenter::distributedCenter().post(kQVUpdateWillTerminate, kClient);
    runUntil([] { return false; }, 200);
    EXPECT_FALSE(delegate->isHide());
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdaterNotifications, TheLauncherBuildsTheClientsLine)
{
    EXPECT_EQ(QVSVUpdaterLauncher::updaterCommandLine("en", kClient, kFolder, "1.4.2"),
              (QStringList{"1", "en", kClient, kFolder, "0", "SorvaneUpdate.xml", "1.4.2"}));
    EXPECT_EQ(QVSVUpdaterLauncher::feedFolder(), QVSVUpdaterLauncher::kDefaultFeedFolder);
    EXPECT_TRUE(QVSVUpdaterLauncher::kDefaultFeedFolder.startsWith("https://"));
    // The line the launcher gives is one the updater takes as install mode without a window.
    const UpdaterRunState state = SetCurrentRequestVariables(
        QVSVUpdaterLauncher::updaterCommandLine("en", kClient, QVSVUpdaterLauncher::kDefaultFeedFolder, "1.4.2"));
    EXPECT_FALSE(state.startErr);
    EXPECT_TRUE(state.isInstall);
    EXPECT_FALSE(state.UIAllowed);
}

TEST_F(UpdaterNotifications, TheLauncherTakesAnswersOnlyFromTheUpdaterItStarted)
{
    pl::setBundleIdentifier(kClient);
    QVSVUpdaterLauncher launcher;
    QSignalSpy noUpdates(&launcher, &QVSVUpdaterLauncher::noUpdates);
    QSignalSpy forUI(&launcher, &QVSVUpdaterLauncher::checkDidTerminateForUI);

    // A process that is not the updater posts a fake answer first: it is ignored.
    auto stranger = poster(kQVUpdateCheckDidTerminateForUI);
    // The "updater" here posts "QVUpdateNoUpdates" with an error text.
    qputenv("STANDIN_MODE", "post");
    qputenv("STANDIN_NAME", kQVUpdateNoUpdates.toUtf8());
    qputenv("STANDIN_OBJECT", kClient.toUtf8());
    qputenv("STANDIN_STRING", "The server could not be reached.");
    launcher.setUpdaterPath(QStringLiteral(UPDATER_CLIENT_STANDIN));
    stranger->start();
    ASSERT_TRUE(stranger->waitForFinished(10000));
    ASSERT_TRUE(launcher.startCheckUpdate());
    EXPECT_TRUE(runUntil([&] { return noUpdates.count() == 1; }, 10000));
    for (const char* name : {"STANDIN_MODE", "STANDIN_NAME", "STANDIN_OBJECT", "STANDIN_STRING"})
        qunsetenv(name);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(forUI.count(), 0);
    ASSERT_EQ(noUpdates.count(), 1);
    EXPECT_EQ(noUpdates.first().first().toString(), QStringLiteral("The server could not be reached."));
}

TEST_F(UpdaterNotifications, AMissingUpdaterIsAFailedStart)
{
    QVSVUpdaterLauncher launcher;
    launcher.setUpdaterPath(QStringLiteral("/nonexistent/QVUpdate"));
    EXPECT_FALSE(launcher.startCheckUpdate());
    EXPECT_EQ(launcher.updaterPid(), 0);
}

}  // namespace
