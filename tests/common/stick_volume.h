#pragma once
#include "tests/common/loop_device.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

// A real exFAT stick for one test: an image file made by mkfs.exfat, on a loop device (a plugged-in stick is a
// block device, and a volume of the location list), mounted by exfat-fuse. remount() pulls it and plugs it
// in again. Where the tools, root, a loop device or /dev/fuse are missing, skipReason() says why and the
// test skips:
//     StickVolume stick;
//     if (!stick.mounted()) GTEST_SKIP() << stick.skipReason().toStdString();
// (fusefat, the FAT driver of FUSE, loses the items of a folder moved into another: no test leans on it.)
class StickVolume {
public:
    StickVolume()
    {
        if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason_ = QStringLiteral("mounting a stick needs root and /dev/fuse");
            return;
        }
        const QString format = QStringLiteral("mkfs.exfat");
        const QString driver = QStringLiteral("mount.exfat-fuse");
        formatTool_ = findTool(format);
        driver_ = findTool(driver);
        if (formatTool_.isEmpty() || driver_.isEmpty()) {
            skipReason_ = format + QStringLiteral(" or ") + driver + QStringLiteral(" is not installed");
            return;
        }
        image_ = scratch_.filePath(QStringLiteral("stick.img"));
        QDir(scratch_.path()).mkpath(QStringLiteral("mount"));
        if (!makeImage()) {
            skipReason_ = QStringLiteral("the stick's image could not be made");
            return;
        }
        loop_ = std::make_unique<testing_support::LoopDevice>(image_);
        if (!loop_->attached()) {
            skipReason_ = QStringLiteral("no loop device could hold the stick's image: ") + loop_->error();
            return;
        }
        mount();
    }
    ~StickVolume()
    {
        unmount();
    }
    StickVolume(const StickVolume&) = delete;
    StickVolume& operator=(const StickVolume&) = delete;

    bool remount()
    {
        unmount();
        mount();
        return mounted();
    }

    bool mounted() const { return !path_.isEmpty(); }
    QString skipReason() const { return skipReason_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    static QString findTool(const QString& name)
    {
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                     QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    }

    static bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        if (output)
            *output = process.readAllStandardOutput().trimmed();
        return true;
    }

    bool makeImage()
    {
        QFile file(image_);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * 1024 * 1024))
            return false;
        file.close();
        return run(formatTool_, {QStringLiteral("-L"), QStringLiteral("STICK"), image_});
    }

    void mount()
    {
        const QString point = scratch_.filePath(QStringLiteral("mount"));
        const bool started = run(driver_, {loop_->path(), point});
        path_ = point;
        if (!started || !QTest::qWaitFor([this] { return isMounted(); }, 10000)) {
            skipReason_ = QStringLiteral("the stick did not mount");
            path_.clear();
        }
    }

    void unmount()
    {
        if (path_.isEmpty())
            return;
        const QByteArray point = QFile::encodeName(path_);
        // The driver writes what it holds back to the image as it lets go; a lazy unmount would not wait.
        if (umount(point.constData()) != 0)
            umount2(point.constData(), MNT_DETACH);
        (void)QTest::qWaitFor([this] { return !isMounted(); }, 10000);
        path_.clear();
    }

    bool isMounted() const
    {
        struct statfs st {};
        constexpr decltype(st.f_type) fuseMagic = 0x65735546;
        return statfs(QFile::encodeName(path_).constData(), &st) == 0 && st.f_type == fuseMagic;
    }

    QTemporaryDir scratch_;
    QString image_;
    std::unique_ptr<testing_support::LoopDevice> loop_;
    QString formatTool_;
    QString driver_;
    QString path_;
    QString skipReason_;
};
