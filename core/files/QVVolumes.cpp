/*
 * Describes mounted volumes and folders as maps with string keys, and finds the user's standard
 * folders and the trash. Both listings take one snapshot of the mount table, record the startup
 * volume's name in the shared application state and add the network folder when no listed volume
 * has its name. That shared name is what setAbsolutePath puts in front of startup-volume paths.
 * directoryInfoForPath sorts a single path into volume, folder, smart folder or nothing, and
 * shares the disk record with the first listing.
 */
#include "core/files/QVVolumes.h"

#include "core/files/QVFileReferences.h"
#include "core/state/ApplicationState.h"
#include "platform/catalog.h"
#include "platform/mainthread.h"
#include "platform/trash.h"
#include "platform/volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <optional>

// The keys present depend on the kind of record: disks carry the lock, count and size keys,
// folders and smart folders carry isSmartFolder, and the volume entries of volumesArray carry
// driveRefNum. Readers should test for a key before relying on it.
const QString QVVolumes::kNameKey = QStringLiteral("name");
const QString QVVolumes::kPathKey = QStringLiteral("path");
const QString QVVolumes::kIsDiskKey = QStringLiteral("isDisk");
const QString QVVolumes::kIsLockedKey = QStringLiteral("isLocked");
const QString QVVolumes::kFilesCountKey = QStringLiteral("filesCount");
const QString QVVolumes::kFoldersCountKey = QStringLiteral("foldersCount");
const QString QVVolumes::kTotSizeKey = QStringLiteral("totSize");
const QString QVVolumes::kFreeSizeKey = QStringLiteral("freeSize");
const QString QVVolumes::kIsSmartFolderKey = QStringLiteral("isSmartFolder");
const QString QVVolumes::kDriveRefNumKey = QStringLiteral("driveRefNum");
const QString QVVolumes::kSmartFolderExtension = QStringLiteral("savedSearch");
const QStringList& QVVolumes::kSkippedVolumeNames = *new QStringList{QStringLiteral("net"), QStringLiteral("home")};
const QString QVVolumes::kNetworkVolumeName = QStringLiteral("Network");
const QString QVVolumes::kNetworkFolderPath = QStringLiteral("/Volumes/Network");

namespace {

// Used for a volume in the listing and for a single path that turns out to be a volume's root, so
// both give the same keys. The node count is capped to fit 32 bits: 5,000,000,000 nodes are stored
// as 4,294,967,295 rather than wrapping to 705,032,704.
QVariantMap diskRecord(const QVFileReferences& refs, const pl::MountTable& table, const pl::Volume& volume,
                       const pl::VolumeSpace& space)
{
    QVariantMap record;
    record.insert(QVVolumes::kNameKey, volume.name);
    // A path that the table returns without "/Volumes" gets the startup volume's name in front.
    record.insert(QVVolumes::kPathKey, refs.setAbsolutePath(table.volumesPathFromNativePath(volume.mountPoint)));
    record.insert(QVVolumes::kIsDiskKey, true);
    // Either source is enough to mark the volume as locked: the mount entry or the space query.
    record.insert(QVVolumes::kIsLockedKey, volume.isReadOnly || space.readOnly);
    // The file system counts its nodes, not files and folders apart: all of them count as files.
    record.insert(QVVolumes::kFilesCountKey, uint(qMin<quint64>(space.usedNodes, 0xFFFFFFFFu)));
    record.insert(QVVolumes::kFoldersCountKey, uint(0));
    record.insert(QVVolumes::kTotSizeKey, qulonglong(space.totalBytes));
    record.insert(QVVolumes::kFreeSizeKey, qulonglong(space.freeBytes));
    return record;
}

// The user's folders by their type codes.
std::optional<QStandardPaths::StandardLocation> locationOfFolderType(quint32 type)
{
    // Each code packs four characters with the first in the highest byte, so 0x64, 0x6F, 0x63,
    // 0x73 make 'docs'. An unlisted code leads defaultSystemFolder to its fallback.
    switch (type) {
    case 0x646F6373: return QStandardPaths::DocumentsLocation;        // 'docs'
    case 0x6465736B: return QStandardPaths::DesktopLocation;          // 'desk'
    case 0x70646F63: return QStandardPaths::PicturesLocation;         // 'pdoc'
    case 0x6D646F63: return QStandardPaths::MoviesLocation;           // 'mdoc'
    case 0xB5646F63: return QStandardPaths::MusicLocation;            // 'µdoc'
    case 0x646F776E: return QStandardPaths::DownloadLocation;         // 'down'
    case 0x63757372: return QStandardPaths::HomeLocation;             // 'cusr'
    case 0x61737570: return QStandardPaths::GenericDataLocation;      // 'asup'
    case 0x70726566: return QStandardPaths::GenericConfigLocation;    // 'pref'
    case 0x63616368: return QStandardPaths::GenericCacheLocation;     // 'cach'
    case 0x74656D70: return QStandardPaths::TempLocation;             // 'temp'
    case 0x61707073: return QStandardPaths::ApplicationsLocation;     // 'apps'
    case 0x666F6E74: return QStandardPaths::FontsLocation;            // 'font'
    default: return std::nullopt;
    }
}

// Kept out of the table above because the trash is found through the platform's trash call, not
// through QStandardPaths.
constexpr quint32 kTrashFolderType = 0x74727368;  // 'trsh'

}  // namespace

QVariantList QVVolumes::volumesLocationArray() const
{
    const QVFileReferences refs;
    // One snapshot serves the whole listing, so names and paths come from the same state of the
    // mount table.
    const pl::MountTable table = pl::currentMountTable();
    QVariantList records;
    bool networkListed = false;
    for (const pl::Volume& volume : table.volumes()) {
        // The automounter's points are autofs mounts here, which the mount table never lists; a disk or
        // share that is only named like one (a /home partition) is a volume of its own, since the startup
        // volume's walk does not go into it.
        if (kSkippedVolumeNames.contains(volume.name) && volume.fsType == QLatin1String("autofs"))
            continue;
        pl::VolumeSpace space;
        if (pl::volumeSpace(volume.mountPoint, &space) != pl::kNoErr)
            continue;  // an unreachable share hides nothing after it
        // Must come before diskRecord, whose setAbsolutePath call uses this name for paths on the
        // startup volume.
        if (volume.isStartup)
            SetDefaultVolumeName(volume.name);
        // Reached only by volumes that answered the space query, so a silent one with the network
        // name does not suppress the lookup below.
        networkListed = networkListed || volume.name == kNetworkVolumeName;
        records.append(diskRecord(refs, table, volume, space));
    }
    if (!networkListed) {
        // An empty map means the folder is absent or unsuitable, and the listing then simply has
        // no network entry.
        const QVariantMap network = directoryInfoForPath(kNetworkFolderPath);
        if (!network.isEmpty())
            records.append(network);
    }
    return records;
}

// Skips no volume of the table: names are not filtered and no space is asked for, so a share that
// volumesLocationArray drops for not answering still appears here.
QVariantList QVVolumes::volumesArray() const
{
    const QVFileReferences refs;
    const pl::MountTable table = pl::currentMountTable();
    QVariantList entries;
    bool networkListed = false;
    for (const pl::Volume& volume : table.volumes()) {
        if (volume.isStartup)
            SetDefaultVolumeName(volume.name);
        networkListed = networkListed || volume.name == kNetworkVolumeName;
        QVariantMap entry;
        entry.insert(kNameKey, volume.name);
        entry.insert(kPathKey, refs.setAbsolutePath(table.volumesPathFromNativePath(volume.mountPoint)));
        // Keeps the low 16 bits of the mount id: 70000 is stored as 4464.
        entry.insert(kDriveRefNumKey, uint(quint16(volume.mountId)));
        entries.append(entry);
    }
    if (!networkListed) {
        // This entry comes without driveRefNum, unlike those made from the mount table.
        const QVariantMap network = directoryInfoForPath(kNetworkFolderPath);
        if (!network.isEmpty())
            entries.append(network);
    }
    return entries;
}

// Narrows the path down step by step: the item must exist, lead somewhere if it is a link, be a
// folder or a smart folder, not be a package, and lie on a real volume that answers. Each refusal
// returns an empty map, so callers need only test isEmpty().
QVariantMap QVVolumes::directoryInfoForPath(const QString& path) const
{
    if (path.isEmpty())
        return {};
    const QVFileReferences refs;
    qint32 status = 0;
    pl::FSRef ref = refs.fsRefFromPath(path, &status);
    pl::CatalogInfo info;
    constexpr quint32 kWanted = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo;
    if (status != pl::kNoErr || pl::getCatalogInfo(ref, kWanted, &info) != pl::kNoErr)
        return {};
    // A path whose last name is a link (a folder chosen through one in a file panel) names the item the
    // link leads to; a link that leads nowhere names nothing.
    if (info.isSymbolicLink()) {
        // canonicalFilePath follows the whole chain of links and is empty when the end does not
        // exist.
        const QString target = QFileInfo(ref.path()).canonicalFilePath();
        if (target.isEmpty())
            return {};
        // The reference and the catalog information are both replaced, so the tests below, and the
        // name in the record, concern the target and not the link.
        ref = pl::makeFSRef(target, &status);
        if (status != pl::kNoErr || pl::getCatalogInfo(ref, kWanted, &info) != pl::kNoErr || info.isSymbolicLink())
            return {};
    }
    const QFileInfo fileInfo(ref.path());
    // A smart folder is a file, recognised by its suffix with case counting; a directory with that
    // suffix is treated as an ordinary folder.
    const bool isSmartFolder = !info.isDirectory() && fileInfo.suffix() == kSmartFolderExtension;
    if (!info.isDirectory() && !isSmartFolder)
        return {};
    bool isApplication = false;
    // Refuses packages among directories only; isPackageEntry answers false for a smart folder,
    // since that is a file.
    if (refs.itemRefIsPackage(ref, &isApplication))
        return {};

    const pl::MountTable table = pl::currentMountTable();
    // For a directory, links among the parent folders are resolved too, so the volume lookup sees
    // where it really lies. A smart folder keeps its path as given.
    QString native = info.isDirectory() ? fileInfo.canonicalFilePath() : fileInfo.absoluteFilePath();
    if (native.isEmpty())
        native = ref.path();
    // The kernel's own file systems (/proc, /sys ...) are neither volumes nor folders to search.
    if (pl::isPseudoFileSystemType(table.fileSystemTypeForNativePath(native)))
        return {};
    const pl::Volume* volume = table.volumeForNativePath(native);
    pl::VolumeSpace space;
    // A plain folder is refused as well when its volume does not answer, although its record holds
    // no space figures.
    if (!volume || pl::volumeSpace(volume->mountPoint, &space) != pl::kNoErr)
        return {};
    const pl::FSRef root = pl::makeFSRef(volume->mountPoint);
    // The root of a volume is reported as a disk, whichever path led to it, instead of as a
    // folder.
    if (root.valid && root == ref)
        return diskRecord(refs, table, *volume, space);

    QVariantMap record;
    record.insert(kNameKey, fileInfo.fileName());
    record.insert(kPathKey, refs.setAbsolutePath(table.volumesPathFromNativePath(native)));
    record.insert(kIsDiskKey, false);
    record.insert(kIsSmartFolderKey, isSmartFolder);
    return record;
}

QStringList QVVolumes::invisibleSystemItems() const
{
    // These are bare names to compare with an item's name, not paths. The "\n" that closes two of
    // them is part of the string, so they must not be trimmed.
    return {
        QStringLiteral("home"), QStringLiteral("net"), QStringLiteral("bin"), QStringLiteral("dev"),
        QStringLiteral("etc"), QStringLiteral("mach"), QStringLiteral("mach.sym"),
        QStringLiteral("mach_kernel.ctfsys"), QStringLiteral("mach_kernel"), QStringLiteral("sbin"),
        QStringLiteral("tmp"), QStringLiteral("usr"), QStringLiteral("var"), QStringLiteral(".Archived_Directories\n"),
        QStringLiteral(".fseventsd"), QStringLiteral(".HFS+ Private Directory Data\n"), QStringLiteral(".Metadata"),
        QStringLiteral(".Spotlight-V100"), QStringLiteral(".Trashes"), QStringLiteral(".vol"),
        QStringLiteral(".TemporaryItems"), QStringLiteral("cores"), QStringLiteral("Cleanup At Startup"),
        QStringLiteral("Desktop Folder"), QStringLiteral("Network Trash Folder"), QStringLiteral("Network"),
        QStringLiteral("private"), QStringLiteral("Temporary Items"), QStringLiteral("TheVolumeSettingsFolder"),
        QStringLiteral("Volumes"), QStringLiteral("automount"), QStringLiteral(".Archived_Directories?"),
    };
}

QStringList QVVolumes::visibleSystemItems() const
{
    return {QStringLiteral("Library"), QStringLiteral("System"), QStringLiteral("System Folder")};
}

// Gives the folder only if it exists as a directory at this moment; an unknown code, a failed
// trash lookup and a missing folder all end in ifNotFound.
QString QVVolumes::defaultSystemFolder(quint32 folderType, const QString& ifNotFound) const
{
    QString folder;
    if (folderType == kTrashFolderType) {
        pl::TrashFolder trash;
        if (pl::homeTrashFolder(false, &trash) == pl::kNoErr)
            folder = trash.path;
    } else if (const auto location = locationOfFolderType(folderType)) {
        // writableLocation names the place where files should go even if nothing is there yet,
        // hence the directory test below.
        folder = QStandardPaths::writableLocation(*location);
    }
    // Found only, never made.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return ifNotFound;
    return folder;
}

pl::FSRef QVVolumes::trashFSRefForItemRef(const pl::FSRef& itemRef, qint32* osStatus) const
{
    // This value is what the caller gets for an invalid item reference, since no lookup is made
    // then.
    int status = pl::kFileNotFoundErr;
    pl::FSRef ref;
    pl::TrashFolder trash;
    if (itemRef.valid) {
        status = pl::trashFolderForItem(itemRef.path(), true, &trash);
        // Writes into the same status, so a failure of either step reaches the caller; the
        // reference may be used only when the status is 0.
        if (status == pl::kNoErr)
            ref = pl::makeFSRef(trash.path, &status);
    }
    if (osStatus)
        *osStatus = status;
    return ref;
}

pl::FSRef QVVolumes::startupTrashFSRef(qint32* osStatus) const
{
    int status = 0;
    const pl::FSRef root = pl::makeFSRef(QStringLiteral("/"), &status);
    if (status != pl::kNoErr) {
        if (osStatus)
            *osStatus = status;
        return {};
    }
    // With "/" as the item, the common lookup finds the trash that serves the startup volume and
    // fills in osStatus itself.
    return trashFSRefForItemRef(root, osStatus);
}
