// A stand-in for Sorvane in the updater tests.
// STANDIN_MODE=post: posts STANDIN_NAME with object STANDIN_OBJECT (and {"string": STANDIN_STRING}) on
//   the distributed centre, then exits; the arguments are ignored (so it can stand in for QVUpdate too).
//   With STANDIN_PACED set it posts when a line arrives on its input and exits when the input ends.
// STANDIN_MODE=client: starts the updater (argument 1) against the feed folder (argument 2) with the
//   version (argument 3), writes what reaches it to STANDIN_LOG and quits once the updater has answered,
//   as Sorvane does when the user goes on with an installation. With STANDIN_QUIT_WHEN_ASKED naming the
//   file the updater writes its questions to (QVUPDATE_TEST_ALERTS), it quits only once the updater asks
//   it to, as a person quits Sorvane when the installation waits for it, however long the download took.
#include "app/updates/QVSVUpdaterLauncher.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "platform/ui/desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <iostream>
#include <string>

namespace {
void appendLog(const QString& line)
{
    QFile log(qEnvironmentVariable("STANDIN_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}
}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    pl::installDesktopServices();
    pl::setBundleIdentifier(QStringLiteral("org.sorvane.Sorvane"));
    const QString mode = qEnvironmentVariable("STANDIN_MODE");
    if (mode == QLatin1String("post")) {
        auto post = [] {
            pl::NotificationCenter::distributedCenter().post(
                qEnvironmentVariable("STANDIN_NAME"), qEnvironmentVariable("STANDIN_OBJECT"),
                {{QStringLiteral("string"), qEnvironmentVariable("STANDIN_STRING")}});
        };
        if (qEnvironmentVariableIsSet("STANDIN_PACED")) {
            // Paced by the test: post when a line arrives, quit when the input ends, so that the receiver
            // judges the post while this process is certainly still there.
            std::string line;
            if (std::getline(std::cin, line))
                post();
            while (std::getline(std::cin, line)) {
            }
            return 0;
        }
        QTimer::singleShot(400, &application, [&application, post] {
            post();
            QTimer::singleShot(200, &application, &QCoreApplication::quit);
        });
        return QCoreApplication::exec();
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (mode != QLatin1String("client") || arguments.size() < 4)
        return 3;
    QCoreApplication::setApplicationVersion(arguments.at(3));
    auto* launcher = new QVSVUpdaterLauncher;
    launcher->setUpdaterPath(arguments.at(1));
    launcher->setFeedFolder(arguments.at(2));
    QObject::connect(launcher, &QVSVUpdaterLauncher::checkDidTerminateForUI, [launcher] {
        appendLog(QStringLiteral("QVUpdateCheckDidTerminateForUI from %1").arg(launcher->updaterPid()));
        const QString asked = qEnvironmentVariable("STANDIN_QUIT_WHEN_ASKED");
        if (asked.isEmpty()) {
            QTimer::singleShot(300, QCoreApplication::instance(), &QCoreApplication::quit);
            return;
        }
        auto* poll = new QTimer(QCoreApplication::instance());
        QObject::connect(poll, &QTimer::timeout, [asked] {
            QFile questions(asked);
            if (questions.open(QIODevice::ReadOnly) && questions.readAll().contains("to continue the installation")) {
                appendLog(QStringLiteral("asked to quit"));
                QCoreApplication::quit();
            }
        });
        poll->start(50);
    });
    QObject::connect(launcher, &QVSVUpdaterLauncher::noUpdates, [](const QString& error) {
        appendLog(QStringLiteral("QVUpdateNoUpdates: ") + error);
        QCoreApplication::quit();
    });
    if (!launcher->startCheckUpdate())
        return 4;
    appendLog(QStringLiteral("started %1").arg(launcher->updaterPid()));
    QTimer::singleShot(60000, QCoreApplication::instance(), &QCoreApplication::quit);
    const int code = QCoreApplication::exec();
    delete launcher;  // leaves the updater running
    return code;
}
