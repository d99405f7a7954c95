#pragma once
// A loop device holding one image file for the length of a test: the block device a plugged-in disk or
// stick would be. It stays attached while the volume is unmounted and mounted again, so that a replug never
// has to find a second free device on a machine whose others are taken (a crowded run holds six). Tests
// attach one at a time, and wait for a device while every one is busy.
#include "tests/common/run_tool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testing_support {

class LoopDevice {
public:
    explicit LoopDevice(const QString& image, int waitMs = 120000)
    {
        const int lock = ::open("/tmp/sorvane-tests-loop.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        QElapsedTimer waited;
        waited.start();
        QString output;
        for (;;) {
            QProcess process;
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image});
            const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                            && process.exitCode() == 0;
            output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (ok && output.startsWith(QLatin1String("/dev/"))) {
                path_ = output;
                break;
            }
            error_ = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            if (waited.elapsed() > waitMs)
                break;
            QThread::msleep(250);
        }
        if (lock >= 0)
            ::close(lock);
    }
    ~LoopDevice()
    {
        if (path_.isEmpty())
            return;
        // A volume just unmounted may keep its device a moment longer.
        for (int attempt = 0; attempt < 20 && !runTool(QStringLiteral("losetup"), {QStringLiteral("-d"), path_}); ++attempt)
            QThread::msleep(250);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    QString error() const { return error_.isEmpty() ? QStringLiteral("no loop device is free") : error_; }

private:
    QString path_;
    QString error_;
};

}  // namespace testing_support
