/*
 * Ties mounted volumes to the identifiers and labels of their file systems, in both directions.
 * One way resolves an identifier through the folder of udev links to a device and then looks for
 * that device in the mount table. The other walks the mount table and asks identityOf() for each
 * volume, which tries the links first, then the device itself, and remembers the answer per mount.
 * Two separate locks guard the cache and the test folder, and neither is held while a device is
 * read.
 */
#include "platform/diskids.h"

#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <blkid/blkid.h>
#include <sys/stat.h>

namespace pl {

namespace {

constexpr char kByUuidFolder[] = "/dev/disk/by-uuid";

QString diskIdsFolder();
QString diskIdsFolderPath()
{
    return diskIdsFolder();
}

// Both maps are used under lock only. testIdentities is keyed by a volume's source and, while it
// holds anything, replaces the system lookup altogether; byMount is keyed by mountKey().
struct IdentityCache {
    QMutex lock;
    QHash<QString, VolumeIdentity> testIdentities;
    QHash<QString, VolumeIdentity> byMount;  // probing a device is slow: once per mount
};

IdentityCache& identities()
{
    // Never destroyed, so a lookup that runs while the program exits still finds a live mutex.
    static IdentityCache& cache = *new IdentityCache;
    return cache;
}

// The identifier a udev link of the device gives (by-uuid names the file system's identifier).
QString uuidFromLinks(const QString& device)
{
    const QDir folder(diskIdsFolderPath());
    // QDir::System is needed because these links lead to device nodes, which QDir::Files alone
    // leaves out. The link is resolved fully, so device must be a canonical path too: a link to
    // ../../sda1 compares as /dev/sda1.
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == device)
            return link.fileName();
    return {};
}

// The file system's own identifier and label, read from the device (needs the right to read it).
VolumeIdentity probedIdentity(const QString& device)
{
    VolumeIdentity identity;
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!probe)
        return identity;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
    // Any result but 0 (nothing found, several conflicting signatures, a read error) leaves the
    // identity empty.
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        // The value belongs to the probe, so it is copied into a QString before the probe is
        // freed.
        if (blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value)
            identity.uuid = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value)
            identity.label = QString::fromUtf8(value);
    }
    blkid_free_probe(probe);
    return identity;
}

// A mount's id may be given again to a later mount: with its source and device it names one mount.
QString mountKey(const Volume& volume)
{
    // For example "42 2049 /dev/sda1". The source goes in last, so a "%1" inside it is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2 %3").arg(volume.mountId).arg(quint64(volume.device)).arg(volume.source);
}

VolumeIdentity identityOf(const Volume& volume)
{
    IdentityCache& cache = identities();
    {
        // The lock covers only the lookup, so a slow device does not hold up other threads. Two
        // threads may then look up the same mount at once; the later insert simply replaces the
        // earlier.
        QMutexLocker locker(&cache.lock);
        if (!cache.testIdentities.isEmpty())
            return cache.testIdentities.value(volume.source);
        const auto known = cache.byMount.constFind(mountKey(volume));
        if (known != cache.byMount.cend())
            return *known;
    }
    VolumeIdentity identity;
    // A source outside /dev/ (tmpfs, host:/share) leaves device empty, and the identity with it.
    // Links such as those in /dev/mapper are resolved to the node that uuidFromLinks() compares
    // with.
    const QString device = volume.source.startsWith(QLatin1String("/dev/"))
        ? QFileInfo(volume.source).canonicalFilePath() : QString();
    if (!device.isEmpty()) {
        identity.uuid = uuidFromLinks(device);
        identity.label = deviceLabels().value(device);
        // Probing has to open the device, so it comes only after the links gave no identifier.
        if (identity.uuid.isEmpty())
            identity = probedIdentity(device);
    }
    QMutexLocker locker(&cache.lock);
    // Empty identities are stored as well, so a volume without one is not looked up again on each
    // call.
    cache.byMount.insert(mountKey(volume), identity);
    return identity;
}

QMutex folderLock;
// The reference may be used only while folderLock is held.
QString& testFolder()
{
    static QString& folder = *new QString;
    return folder;
}

QString diskIdsFolder()
{
    QMutexLocker locker(&folderLock);
    return testFolder().isEmpty() ? QString::fromLatin1(kByUuidFolder) : testFolder();
}

// The name gets joined to the links folder, so it must not lead out of it, and a NUL would cut the
// path short in a system call.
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
    // exists() follows the link and is false when its target is gone; isSymLink() still finds such
    // a link.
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
    // A link whose device has gone has no canonical path.
    if (device.isEmpty())
        return {};
    struct stat deviceStat {};
    const bool isBlockDevice = ::stat(QFile::encodeName(device).constData(), &deviceStat) == 0
                               && S_ISBLK(deviceStat.st_mode);

    const MountTable table = currentMountTable();
    for (const Volume& volume : table.volumes()) {
        // st_rdev is the number of the device the node stands for; st_dev would be that of the
        // file system holding the node.
        if (isBlockDevice && volume.device == deviceStat.st_rdev)
            return volume.mountPoint;
        // A source such as "tmpfs" would be resolved against the working directory.
        if (!volume.source.startsWith(QLatin1Char('/')))
            continue;
        // Some file systems (btrfs) report a device number of their own, so the number above does
        // not match and the source path has to.
        const QString source = QFileInfo(volume.source).canonicalFilePath();
        if (!source.isEmpty() && source == device)
            return volume.mountPoint;
    }
    return {};
}

VolumeIdentity volumeIdentityAt(const QString& mountPoint)
{
    const MountTable table = currentMountTable();
    for (const Volume& volume : table.volumes())
        if (volume.mountPoint == mountPoint)
            return identityOf(volume);
    return {};
}

QString mountPointOfVolume(const VolumeIdentity& identity)
{
    // Without this, an empty label would match a volume that has no label.
    if (identity.isEmpty())
        return {};
    const MountTable table = currentMountTable();
    QStringList labelled;
    for (const Volume& volume : table.volumes()) {
        const VolumeIdentity mounted = identityOf(volume);
        // An identifier alone decides: when it is not mounted, the label is not tried. With a
        // label only, two mounted volumes called BACKUP give no answer, since either could be
        // meant.
        if (!identity.uuid.isEmpty()) {
            if (mounted.uuid.compare(identity.uuid, Qt::CaseInsensitive) == 0)
                return volume.mountPoint;
        } else if (mounted.label == identity.label) {
            labelled.append(volume.mountPoint);
        }
    }
    return labelled.size() == 1 ? labelled.first() : QString();
}

void setVolumeIdentitiesForTesting(const QHash<QString, VolumeIdentity>& bySource)
{
    IdentityCache& cache = identities();
    QMutexLocker locker(&cache.lock);
    cache.testIdentities = bySource;
    // Identities found before the switch must not outlive it, in either direction.
    cache.byMount.clear();
}

void setDiskIdsFolderForTesting(const QString& folder)
{
    QMutexLocker locker(&folderLock);
    testFolder() = folder;
}

}  // namespace pl
