// The distributed centre: delivery inside this program, across programs on the session bus, and the
// sender check that keeps other programs out.
#include "platform/notify.h"
#include "platform/ui/notify_dbus.h"
#include "tests/common/test_support.h"
#include "tests/notify/notify_fixture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <unistd.h>

namespace {

// Upper limit for a wait, in milliseconds. The waits return as soon as their condition holds, so a
// passing test does not use it up; an observing peer gives up by itself after 30000 ms, later than
// this.
constexpr int kWaitMs = 15000;
const QString kPeer = QStringLiteral(NOTIFY_PEER_PROGRAM);

pl::NotificationCenter& distributed() { return pl::NotificationCenter::distributedCenter(); }

// The variable is tested first, so with it unset or empty the && stops there and no connection is
// tried here.
bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

// A macro and not a function: GTEST_SKIP returns from the function it stands in, which has to be
// the test body. The do/while makes it one statement that takes a semicolon.
#define REQUIRE_SESSION_BUS()                                                   \
    do {                                                                        \
        if (!hasSessionBus())                                                   \
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";      \
    } while (false)

// A name no other test program on the same bus uses.
QString uniqueName(const QString& prefix)
{
    // Id128 gives 32 hexadecimal digits without braces or hyphens, so "own" becomes a name of 35
    // characters.
    return prefix + QUuid::createUuid().toString(QUuid::Id128);
}

// Records what one observer of the distributed centre receives.
class Recorder {
public:
    explicit Recorder(const QString& name)
    {
        // The empty object filter lets through posts with any object. The callback keeps a pointer
        // to this recorder, so it must be unregistered before the recorder goes.
        m_id = distributed().addObserver(&m_context, name, {}, [this](const pl::Notification& n) { m_received << n; });
    }
    // The destructor body runs before the members are destroyed, so the observer is gone while
    // m_received still exists.
    ~Recorder() { distributed().removeObserver(m_id); }
    const QList<pl::Notification>& received() const { return m_received; }
    QStringList objects() const
    {
        QStringList objects;
        for (const pl::Notification& n : m_received)
            objects << n.object.toString();
        return objects;
    }
    bool waitForCount(int count) const
    {
        // qWaitFor runs the event loop while it polls, which signals from the bus need to get
        // here. The test is >=, so a surplus delivery also ends the wait; a test that cares about
        // duplicates must look at the list afterwards.
        return QTest::qWaitFor([&] { return m_received.size() >= count; }, kWaitMs);
    }

private:
    QObject m_context;
    pl::ObserverId m_id = 0;
    QList<pl::Notification> m_received;
};

// A peer started as our child; its output read line by line.
class Peer {
public:
    explicit Peer(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        // The peer's stderr goes straight to ours, so usage errors and Qt warnings show in the
        // test log and m_output holds stdout alone.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kPeer, arguments);
    }
    ~Peer()
    {
        // A failed ASSERT returns from the test early and can leave the peer running, for example
        // an observer still waiting for its signal. It is killed here and given up to 5 seconds to
        // be gone.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitForLine(const QString& line)
    {
        return QTest::qWaitFor([&] {
            // Reading empties the process buffer, so the text is gathered in m_output. A line that
            // arrives in two pieces is then found on a later poll, and lines read while looking
            // for another one stay available to output().
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            return m_output.split('\n').contains(line);
        }, kWaitMs);
    }
    int finish()
    {
        if (!m_process.waitForFinished(kWaitMs))
            return -1;
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        // The exit code means something just after a normal exit, so a crash is turned into -1,
        // which no mode of the peer returns.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

// A peer started so that it is not our child (double fork, own session); it writes the marker file
// once the bus has its signal and stays connected for a while, so that the bus still knows its pid.
class DetachedPoster {
public:
    DetachedPoster(const QString& name, const QString& object)
        : m_marker(testing_support::makeScratchFolder("detached") + "/posted")
    {
        // The arguments are those of the peer's "post" mode: after the marker comes the linger
        // time, so the peer leaves after 10000 ms even if nobody ends it.
        m_started = QProcess::startDetached(kPeer, {"post", name, object, m_marker, "10000"}, QString(), &m_pid);
    }
    ~DetachedPoster()
    {
        // The check matters because kill() gives 0 and negative numbers another meaning: 0 would
        // signal our own process group.
        if (m_pid > 0)
            ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    }
    bool waitUntilPosted() const
    {
        // If the start failed this returns false at once instead of waiting the full time for a
        // marker that nobody will write.
        return m_started && QTest::qWaitFor([&] { return QFile::exists(m_marker); }, kWaitMs);
    }
    qint64 pid() const { return m_pid; }

private:
    QString m_marker;
    qint64 m_pid = 0;
    bool m_started = false;
};

// Captures the log lines written while it lives.
class LogCapture {
public:
    // The captured lines are static, so captures must not overlap: a second one would clear the
    // lines of the first. While a capture lives, messages are stored and not passed on to the
    // previous handler.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Qt calls the handler on whichever thread logs, so the list is shared between threads and
        // needs the lock.
        QMutexLocker lock(&s_mutex);
        s_lines << message;
    }
    QtMessageHandler m_previous = nullptr;
    // Static because a Qt message handler is a plain function pointer and has no object to reach
    // members through.
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// One round trip on the centre's connection, and one on a second connection of this process:
// a signal that second connection sends afterwards reaches us after everything sent before.
void sendRaw(const QList<QVariant>& arguments)
{
    // The answer does not matter. The call blocks until the bus replies, and the bus takes the
    // messages of one connection in order, so signals sent on it earlier have been taken by then.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService());
    // A connection name of its own gives a separate link to the bus, with a different sender
    // address but the same process id. A later call with this name gets the existing connection
    // back.
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notify-tests-second");
    QDBusMessage signal = QDBusMessage::createSignal(pl::notify_bus::kObjectPath, pl::notify_bus::kInterface,
                                                     pl::notify_bus::kSignal);
    signal.setArguments(arguments);
    ASSERT_TRUE(second.send(signal));
    second.interface()->isServiceRegistered(second.baseService());
}

TEST(DistributedCenter, DeliversToThisProgramAtOnce)
{
    // The two calls of uniqueName give different names, so this recorder must stay empty: it shows
    // that the name filter holds in the distributed centre too.
    Recorder recorder(uniqueName("local"));
    const QString name = uniqueName("local");
    Recorder named(name);
    distributed().post(name, QString("org.sorvane.Sorvane"), notify_fixture::sampleUserInfo());
    ASSERT_EQ(named.received().size(), 1);  // before any event is processed
    EXPECT_EQ(named.received().first().userInfo, notify_fixture::sampleUserInfo());
    EXPECT_TRUE(recorder.received().isEmpty());
}

TEST(DistributedCenter, WithoutASessionBusPostsStayInTheProgram)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The peer's fallback mode exits with 5 if it still finds this variable, so a bus address that
    // slipped through would fail the test and not pass unnoticed.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    Peer peer({"fallback"}, environment);
    EXPECT_EQ(peer.finish(), 0) << peer.output().toStdString();
    EXPECT_TRUE(peer.output().contains("calls 1")) << peer.output().toStdString();
}

TEST(DistributedCenter, OwnPostsArriveOnceAndMalformedSignalsAreIgnored)
{
    REQUIRE_SESSION_BUS();
    const QString name = uniqueName("own");
    Recorder recorder(name);
    // This post is delivered in the program and also sent to the bus, which hands it back to us.
    // "own" must nevertheless be recorded once.
    distributed().post(name, QString("own"));
    // Wrong signature first, then a well-formed signal from a second connection of this same process.
    sendRaw({name, 12});
    // The well-formed shape is three arguments: the name, the object wrapped as a D-Bus variant,
    // and the userInfo map. The signal before it has a bare number as its second argument and no
    // third.
    sendRaw({name, QVariant::fromValue(QDBusVariant(QString("second"))),
             QVariant::fromValue(QVariantMap{{"nested", QVariantMap{{"list", QVariantList{1, "x"}}}}})});
    ASSERT_TRUE(recorder.waitForCount(2));
    // The two expected deliveries are in; this pause gives a duplicate of "own" or the malformed
    // signal time to show up before the list is compared.
    QTest::qWait(100);
    EXPECT_EQ(recorder.objects(), QStringList({"own", "second"}));
    EXPECT_EQ(recorder.received().last().userInfo,
              QVariantMap({{"nested", QVariantMap{{"list", QVariantList{1, "x"}}}}}));
}

TEST(DistributedCenter, APeerReceivesNestedUserInfoAndEchoesItBack)
{
    REQUIRE_SESSION_BUS();
    const QString name = uniqueName("toPeer");
    // Registered before the peer starts, so the echo cannot come before there is somebody to
    // record it.
    Recorder echo(name + ".echo");
    Peer peer({"observe", name});
    // The peer prints "ready" after adding its observer. A signal is not kept for later listeners,
    // so posting earlier could miss it and the peer would end with code 3.
    ASSERT_TRUE(peer.waitForLine("ready")) << peer.output().toStdString();
    distributed().post(name, QString("org.sorvane.Sorvane"), notify_fixture::sampleUserInfo());
    ASSERT_TRUE(echo.waitForCount(1));
    EXPECT_EQ(peer.finish(), 0);
    // The peer compares the userInfo with its own copy of the sample, and the echo is compared
    // here, so both directions of the trip are checked.
    EXPECT_TRUE(peer.output().contains("received org.sorvane.Sorvane equal")) << peer.output().toStdString();
    EXPECT_EQ(echo.received().first().object, QString("org.sorvane.Sorvane"));
    EXPECT_EQ(echo.received().first().userInfo, notify_fixture::sampleUserInfo());
}

TEST(DistributedCenter, AChildsPostReachesUs)
{
    REQUIRE_SESSION_BUS();
    const QString name = uniqueName("fromChild");
    Recorder recorder(name);
    // The peer turns an all-digit object into an int. The empty marker means that no file is
    // written, and the linger time 0 lets the peer quit as soon as its event loop runs.
    Peer peer({"post", name, "12345", "", "0"});
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(peer.finish(), 0);
    const pl::Notification& received = recorder.received().first();
    // The type is checked separately because QVariant compares numbers by value: a qlonglong 12345
    // would pass the next line as well.
    EXPECT_EQ(received.object.typeId(), QMetaType::Int);
    EXPECT_EQ(received.object, 12345);
    EXPECT_EQ(received.userInfo, notify_fixture::sampleUserInfo());
}

TEST(DistributedCenter, AProgramThatIsNotOursIsIgnored)
{
    REQUIRE_SESSION_BUS();
    const QString name = uniqueName("forged");
    Recorder recorder(name);
    // Must be in place before the poster starts, since the rejection can be logged as soon as its
    // signal is handled.
    LogCapture log;
    DetachedPoster forged(name, "forged");
    ASSERT_TRUE(forged.waitUntilPosted());
    ASSERT_FALSE(pl::notify_bus::isProcessOfOurs(forged.pid()));  // not our child, not our program
    // This post acts as a fence. The bus had the forged signal before this child was started, so
    // by the time "legitimate" is recorded the forged one would have been ahead of it.
    Peer child({"post", name, "legitimate", "", "0"});
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(child.finish(), 0);
    QTest::qWait(100);
    EXPECT_EQ(recorder.objects(), QStringList({"legitimate"}));
    // The log has to name the refused process. Filtering by the unique name as well keeps lines
    // about other signals out of the count, which must be exactly one.
    const QString rejected = QStringLiteral("(process %1): not a program of ours").arg(forged.pid());
    EXPECT_TRUE(log.lines().filter(name).filter(rejected).size() == 1) << log.lines().join('\n').toStdString();
}

TEST(DistributedCenter, AnotherCopyOfTheSameProgramIsAccepted)
{
    REQUIRE_SESSION_BUS();
    const QString name = uniqueName("copy");
    // Listens for the same name as the observer peer, so one signal is judged by two receivers:
    // the peer must accept it and this program must not.
    Recorder direct(name);
    Recorder echo(name + ".echo");
    Peer observer({"observe", name});
    ASSERT_TRUE(observer.waitForLine("ready")) << observer.output().toStdString();
    // The observer (a copy of the poster's program) takes it; this program (neither) does not.
    DetachedPoster copy(name, "copy");
    ASSERT_TRUE(copy.waitUntilPosted());
    ASSERT_TRUE(echo.waitForCount(1));
    EXPECT_EQ(observer.finish(), 0);
    EXPECT_TRUE(observer.output().contains("received copy equal")) << observer.output().toStdString();
    EXPECT_TRUE(direct.received().isEmpty());  // the poster's signal came in before the echo
}

TEST(SenderCheck, OnlyProcessesOfOursPass)
{
    EXPECT_TRUE(pl::notify_bus::isProcessOfOurs(::getpid()));
    // The relation counts in both directions: the process that started us passes, just as the
    // child started below does.
    EXPECT_TRUE(pl::notify_bus::isProcessOfOurs(::getppid()));
    EXPECT_FALSE(pl::notify_bus::isProcessOfOurs(0));
    EXPECT_FALSE(pl::notify_bus::isProcessOfOurs(-1));
    EXPECT_FALSE(pl::notify_bus::isProcessOfOurs(0x7ffffff0));  // no such process

    QProcess child;
    child.start("sleep", {"30"});
    // processId() is 0 until the process has started, and 0 is refused, so the wait has to come
    // first.
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(pl::notify_bus::isProcessOfOurs(child.processId()));
    child.kill();
    child.waitForFinished();

    qint64 detached = 0;
    // The same command as the child above, so the different answer comes from how it was started
    // and not from which program it is.
    ASSERT_TRUE(QProcess::startDetached("sleep", {"30"}, QString(), &detached));
    EXPECT_FALSE(pl::notify_bus::isProcessOfOurs(detached));
    ::kill(static_cast<pid_t>(detached), SIGTERM);
}

TEST(BusValues, WhatCannotTravelIsLeftOut)
{
    using pl::notify_bus::toBusValue;
    // The bus format has no separate type for long or float, so they are widened: long(-7) becomes
    // a qlonglong and 1.5f a double.
    EXPECT_EQ(toBusValue(QVariant::fromValue(long(-7))).typeId(), QMetaType::LongLong);
    EXPECT_EQ(toBusValue(QVariant::fromValue(1.5f)).typeId(), QMetaType::Double);
    EXPECT_FALSE(toBusValue(QVariant()).isValid());
    EXPECT_FALSE(toBusValue(QDateTime::currentDateTimeUtc()).isValid());
    // Inside containers a value that cannot travel is dropped and its neighbours stay: "date"
    // disappears from the map, the list {invalid, 1} shrinks to {1}, and "text" is unchanged.
    const QVariantMap carried = toBusValue(QVariantMap{{"date", QDateTime::currentDateTimeUtc()},
                                                       {"list", QVariantList{QVariant(), 1}},
                                                       {"text", "t"}})
                                    .toMap();
    EXPECT_EQ(carried, QVariantMap({{"list", QVariantList{1}}, {"text", "t"}}));
}

}  // namespace
