#include "platform/diskids.h"

#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace pl {

namespace {

constexpr char kByUuidFolder[] = "/dev/disk/by-uuid";

QMutex folderLock;
QString& testFolder()
{
    static QString folder;
    return folder;
}

QString diskIdsFolder()
{
    QMutexLocker locker(&folderLock);
    return testFolder().isEmpty() ? QString::fromLatin1(kByUuidFolder) : testFolder();
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

// The link of the identifier: its exact name first, else the one that differs only in case
// (udev keeps the case the file system reports; libraries often store identifiers in capitals).
QString linkForUuid(const QString& folder, const QString& uuid)
{
    const QString exact = folder + QLatin1Char('/') + uuid;
    if (QFileInfo(exact).isSymLink() || QFileInfo::exists(exact))
        return exact;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.compare(uuid, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + name;
    }
    return {};
}

}  // namespace

QString mountPathForVolumeUuid(const QString& uuid)
{
    if (!isPlainName(uuid))
        return {};
    const QString link = linkForUuid(diskIdsFolder(), uuid);
    if (link.isEmpty())
        return {};
    const QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return {};
    struct stat deviceStat {};
    const bool isBlockDevice = ::stat(QFile::encodeName(device).constData(), &deviceStat) == 0
                               && S_ISBLK(deviceStat.st_mode);

    const MountTable table = currentMountTable();
    for (const Volume& volume : table.volumes()) {
        if (isBlockDevice && volume.device == deviceStat.st_rdev)
            return volume.mountPoint;
        if (!volume.source.startsWith(QLatin1Char('/')))
            continue;
        const QString source = QFileInfo(volume.source).canonicalFilePath();
        if (!source.isEmpty() && source == device)
            return volume.mountPoint;
    }
    return {};
}

void setDiskIdsFolderForTesting(const QString& folder)
{
    QMutexLocker locker(&folderLock);
    testFolder() = folder;
}

}  // namespace pl
