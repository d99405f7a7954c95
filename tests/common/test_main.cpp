// The main of every test program: a private $HOME and XDG folders in a temporary folder, a private
// session bus, the offscreen platform, then GoogleTest. Nothing a test does can reach the real user's
// files, and no service a test puts on its bus (a fake file-chooser portal) answers another test.
#include "platform/ui/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A dbus-daemon of this process alone, which ends with it even when the process is killed.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int address[2];
        if (pipe(address) != 0)
            return;
        daemon_ = fork();
        if (daemon_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(address[0]);
            // Its complaints (a root without the right to raise its file limit) are not the test's.
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            const std::string printTo = "--print-address=" + std::to_string(address[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", printTo.c_str(), nullptr);
            _exit(127);
        }
        close(address[1]);
        std::string line;
        char c = 0;
        while (daemon_ > 0 && read(address[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(address[0]);
        if (!line.empty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(line));
    }
    ~PrivateSessionBus()
    {
        if (daemon_ <= 0)
            return;
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

private:
    pid_t daemon_ = -1;
};

}  // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorvane-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    const QByteArray rootBytes = QFile::encodeName(root);
    qputenv("HOME", rootBytes);
    qputenv("XDG_CONFIG_HOME", rootBytes + "/.config");
    qputenv("XDG_DATA_HOME", rootBytes + "/.local/share");
    qputenv("XDG_STATE_HOME", rootBytes + "/.local/state");
    qputenv("XDG_CACHE_HOME", rootBytes + "/.cache");
    qputenv("XDG_RUNTIME_DIR", rootBytes + "/.runtime");
    for (const char* sub : {"/.config", "/.local/share", "/.local/state", "/.cache", "/.runtime"})
        QDir().mkpath(root + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/.runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The offscreen platform with a desk's screen of 1600x1000 points (its own 800x600 is smaller than the
    // windows' first sizes, which are kept on their screen); a test that names its screens keeps them.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
        QFile screens(root + QStringLiteral("/screens.json"));
        if (!screens.open(QIODevice::WriteOnly))
            return 2;
        screens.write(QStringLiteral(R"({"screens": [{"name": "Desk", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                     R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                          .arg(qRound(1600 * scale))
                          .arg(qRound(1000 * scale))
                          .toUtf8());
        screens.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }

    const PrivateSessionBus bus;
    QApplication application(argc, argv);
    pl::installDesktopServices();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
