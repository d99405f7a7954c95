#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace pl {
namespace {
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t armed = 0;

void onAlarm(int)
{
    ::_exit(128 + SIGTERM);
}

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
    // The first signal sets the bound; later ones do not push it back.
    if (!armed) {
        armed = 1;
        ::alarm(kSignalEndSeconds);
    }
}
}  // namespace

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    // Once the event loop has ended, the ending's own bound (endWithin) takes over.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, notifier, [] {
        ::alarm(0);
        armed = 0;
    });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] auto readCount = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
}

void endWithin(std::chrono::milliseconds bound, int exitCode)
{
    std::thread([bound, exitCode] {
        std::this_thread::sleep_for(bound);
        // Still here: something waits for a thread that will not return. Nothing is left unsaved.
        static const char line[] = "Sorvane: a worker did not end; the program ends without it\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
        ::_exit(exitCode);
    }).detach();
}

}  // namespace pl
