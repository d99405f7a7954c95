#pragma once
// A real volume of a given file system for one test: an image file formatted by its mkfs, on a loop device,
// mounted in a temporary folder. btrfs and XFS (made with reflink) can share extents between files; ext4
// cannot. Where root, the tool or a loop device is missing, skipReason() says why:
//     SharingVolume volume("btrfs");
//     if (!volume.mounted()) GTEST_SKIP() << volume.skipReason().toStdString();
#include "tests/common/loop_device.h"
#include "tests/common/run_tool.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testing_support {

class SharingVolume {
public:
    // imageDir: where the image lies (a big one wants a roomy disk); empty: a temporary folder.
    explicit SharingVolume(const QString& fsType, qint64 bytes = 320ll * 1024 * 1024, const QString& imageDir = {})
        : fsType_(fsType)
    {
        if (geteuid() != 0) {
            skipReason_ = QStringLiteral("mounting a volume needs root");
            return;
        }
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("mkfs.") + fsType,
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                             QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (tool.isEmpty()) {
            skipReason_ = QStringLiteral("mkfs.") + fsType + QStringLiteral(" is not installed");
            return;
        }
        image_ = (imageDir.isEmpty() ? scratch_.path() : imageDir) + QStringLiteral("/volume-") + fsType
            + QString::number(::getpid()) + QStringLiteral(".img");
        QFile file(image_);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
            skipReason_ = QStringLiteral("the image could not be made");
            return;
        }
        file.close();
        QStringList arguments;
        if (fsType == QLatin1String("btrfs"))
            arguments << QStringLiteral("-f") << QStringLiteral("-q");
        else if (fsType == QLatin1String("xfs"))
            arguments << QStringLiteral("-f") << QStringLiteral("-q") << QStringLiteral("-m") << QStringLiteral("reflink=1");
        else
            arguments << QStringLiteral("-q") << QStringLiteral("-F");
        QString output;
        if (!runTool(tool, arguments << image_, &output)) {
            skipReason_ = QStringLiteral("mkfs.") + fsType + QStringLiteral(" failed: ") + output;
            return;
        }
        loop_ = std::make_unique<LoopDevice>(image_);
        if (!loop_->attached()) {
            skipReason_ = QStringLiteral("no loop device could hold the image: ") + loop_->error();
            return;
        }
        const QString point = scratch_.filePath(QStringLiteral("mount"));
        QDir().mkpath(point);
        if (!runTool(QStringLiteral("mount"), {QStringLiteral("-t"), fsType, loop_->path(), point}, &output)) {
            skipReason_ = QStringLiteral("the volume did not mount: ") + output;
            return;
        }
        path_ = point;
    }
    ~SharingVolume()
    {
        if (!path_.isEmpty())
            runTool(QStringLiteral("umount"), {path_});
        loop_.reset();
        if (!image_.isEmpty())
            QFile::remove(image_);
    }
    SharingVolume(const SharingVolume&) = delete;
    SharingVolume& operator=(const SharingVolume&) = delete;

    bool mounted() const { return !path_.isEmpty(); }
    QString skipReason() const { return skipReason_; }
    QString path() const { return path_; }
    QString fsType() const { return fsType_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Free bytes once everything written is committed.
    quint64 freeBytes() const
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        ::syncfs(fd);
        struct statvfs st {};
        const bool ok = ::fstatvfs(fd, &st) == 0;
        ::close(fd);
        return ok ? quint64(st.f_bfree) * st.f_frsize : 0;
    }

private:
    QString fsType_;
    QTemporaryDir scratch_;
    QString image_;
    std::unique_ptr<LoopDevice> loop_;
    QString path_;
    QString skipReason_;
};

}  // namespace testing_support
