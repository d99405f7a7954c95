#pragma once
// Running a system tool from a test, as the tests that mount loop images do.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace testing_support {

// Runs a tool to its end; a mount or unmount is tried again a few times, since another test may be
// setting up a loop device at the same moment.
inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    const int attempts = program == QLatin1String("mount") || program == QLatin1String("umount") ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(200);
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
    return false;
}

}  // namespace testing_support
