// The other program of the cross-process tests.
//   observe <name>                          prints "ready", then for the first <name> it receives prints
//                                           "received <object> equal|different" (userInfo against the
//                                           sample) and posts "<name>.echo" with what it received
//   post <name> <object> [marker] [linger]  posts <name> (an all-digit object is a number) with the sample
//                                           userInfo, writes the marker file once the bus has the signal,
//                                           stays connected linger milliseconds
//   fallback                                run without a session bus: a distributed post reaches this
//                                           program's own observer at once
#include "platform/notify.h"
#include "tests/notify/notify_fixture.h"
#include "platform/ui/desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kGiveUpMs = 30000;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// One round trip on the connection the centre sends on: what was sent before is with the bus now.
void flushBus()
{
    if (QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface())
        daemon->isServiceRegistered(QDBusConnection::sessionBus().baseService());
}

QVariant objectArgument(const QString& text)
{
    bool number = false;
    const int value = text.toInt(&number);
    return number ? QVariant(value) : QVariant(text);
}

int observe(QCoreApplication& app, const QString& name)
{
    pl::NotificationCenter& center = pl::NotificationCenter::distributedCenter();
    bool done = false;
    center.addObserver(&app, name, {}, [&](const pl::Notification& notification) {
        if (done)
            return;
        done = true;
        const bool equal = notification.userInfo == notify_fixture::sampleUserInfo();
        say(QStringLiteral("received %1 %2").arg(notification.object.toString(), equal ? "equal" : "different"));
        center.post(name + QStringLiteral(".echo"), notification.object, notification.userInfo);
        flushBus();
        app.quit();
    });
    say(QStringLiteral("ready"));
    QTimer::singleShot(kGiveUpMs, &app, [&app] { app.exit(3); });
    return app.exec();
}

int post(QCoreApplication& app, const QStringList& arguments)
{
    const QString name = arguments.value(0);
    pl::NotificationCenter::distributedCenter().post(name, objectArgument(arguments.value(1)),
                                                     notify_fixture::sampleUserInfo());
    flushBus();
    const QString marker = arguments.value(2);
    if (!marker.isEmpty()) {
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly))
            return 4;
    }
    QTimer::singleShot(arguments.value(3).toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}

int fallback(QCoreApplication& app)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return 5;
    int calls = 0;
    QVariantMap received;
    pl::NotificationCenter& center = pl::NotificationCenter::distributedCenter();
    center.addObserver(&app, QStringLiteral("fallback"), {}, [&](const pl::Notification& notification) {
        ++calls;
        received = notification.userInfo;
    });
    center.post(QStringLiteral("fallback"), QStringLiteral("org.sorvane.Sorvane"), notify_fixture::sampleUserInfo());
    say(QStringLiteral("calls %1").arg(calls));
    return calls == 1 && received == notify_fixture::sampleUserInfo() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    pl::installDesktopServices();
    QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (mode == QLatin1String("observe") && !arguments.isEmpty())
        return observe(app, arguments.first());
    if (mode == QLatin1String("post") && !arguments.isEmpty())
        return post(app, arguments);
    if (mode == QLatin1String("fallback"))
        return fallback(app);
    std::fprintf(stderr, "usage: notify_peer observe <name> | post <name> <object> [marker] [linger] | fallback\n");
    return 2;
}
