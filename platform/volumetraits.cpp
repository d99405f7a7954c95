#include "volumetraits.h"

#include <QSet>

#include "volumes.h"

namespace pl {
namespace {

bool isFuse(const QString& fsType)
{
    return fsType == QLatin1String("fuse") || fsType == QLatin1String("fuseblk") ||
           fsType.startsWith(QLatin1String("fuse."));
}

// FAT and exFAT in the kernel make an inode number from the entry's place in its folder, and give it
// out anew at each mount; their change time is the modification time.
const QSet<QString>& fatLikeTypes()
{
    static const QSet<QString>& types = *new QSet<QString>{
        QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("fat"), QStringLiteral("umsdos"),
        QStringLiteral("exfat"), QStringLiteral("uvfat"),
    };
    return types;
}

// Shares the location list does not show as volumes, beside those it does: their numbers are the
// server's, or made up by the client, and a share mounted again may give others.
bool isShare(const QString& fsType)
{
    return isNetworkFileSystemType(fsType) || fsType == QLatin1String("ncpfs") || fsType == QLatin1String("afs")
        || fsType == QLatin1String("ceph");
}

}  // namespace

bool inodeNumbersLastOnFileSystemType(const QString& fsType)
{
    // FUSE file systems (ntfs-3g, exfat-fuse, sshfs, rclone, ...) number their items as they are looked up
    // unless told otherwise, which nothing here can see.
    return !(fatLikeTypes().contains(fsType) || isShare(fsType) || isFuse(fsType));
}

bool changeTimesTrustedOnFileSystemType(const QString& fsType)
{
    // A FUSE file system's change time is whatever it answers: exfat-fuse answers the modification time.
    return !(fatLikeTypes().contains(fsType) || isFuse(fsType));
}

bool inodeNumbersLastAt(const QString& nativePath)
{
    return inodeNumbersLastOnFileSystemType(currentMountTable().fileSystemTypeForNativePath(nativePath));
}

bool changeTimesTrustedAt(const QString& nativePath)
{
    return changeTimesTrustedOnFileSystemType(currentMountTable().fileSystemTypeForNativePath(nativePath));
}

}  // namespace pl
