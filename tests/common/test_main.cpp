// The main of every test program: a private $HOME and XDG folders in a temporary folder, the offscreen
// platform, then GoogleTest. Nothing a test does can reach the real user's files.
#include "platform/ui/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    pl::installDesktopServices();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
