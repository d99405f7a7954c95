#pragma once
// Running a system tool from a test, as the tests that mount loop images do.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace testing_support {

// Runs a tool to its end; a mount or unmount is tried again for a while, since another test may be
// setting up a loop device at the same moment, and a volume just used may be let go of late on a loaded
// machine.
inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    const bool mounting = program == QLatin1String("mount") || program == QLatin1String("umount");
    QElapsedTimer tried;
    tried.start();
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) {
            if (!mounting || tried.elapsed() > 20000)
                return false;
            QThread::msleep(250);
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                        && process.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(process.readAll());
        if (ok)
            return true;
    }
}

}  // namespace testing_support
