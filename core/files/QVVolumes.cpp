#include "core/files/QVVolumes.h"

#include "core/files/QVFileReferences.h"
#include "core/state/ApplicationState.h"
#include "platform/catalog.h"
#include "platform/mainthread.h"
#include "platform/trash.h"
#include "platform/volumes.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <cmath>
#include <optional>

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
const QStringList QVVolumes::kSkippedVolumeNames{QStringLiteral("net"), QStringLiteral("home")};
const QString QVVolumes::kNetworkVolumeName = QStringLiteral("Network");
const QString QVVolumes::kNetworkFolderPath = QStringLiteral("/Volumes/Network");

namespace {

// The size the desktop's icons have when nobody asks for another.
constexpr qreal kWorkspaceIconSize = 32.0;
// The link badge covers this part of the icon, in its lower left corner.
constexpr qreal kBadgeFraction = 0.45;
const QString kAliasBadgeIconName = QStringLiteral("emblem-symbolic-link");

QVariantMap diskRecord(const QVFileReferences& refs, const pl::MountTable& table, const pl::Volume& volume,
                       const pl::VolumeSpace& space)
{
    QVariantMap record;
    record.insert(QVVolumes::kNameKey, volume.name);
    record.insert(QVVolumes::kPathKey, refs.setAbsolutePath(table.volumesPathFromNativePath(volume.mountPoint)));
    record.insert(QVVolumes::kIsDiskKey, true);
    record.insert(QVVolumes::kIsLockedKey, volume.isReadOnly || space.readOnly);
    // The file system counts its nodes, not files and folders apart: all of them count as files.
    record.insert(QVVolumes::kFilesCountKey, uint(qMin<quint64>(space.usedNodes, 0xFFFFFFFFu)));
    record.insert(QVVolumes::kFoldersCountKey, uint(0));
    record.insert(QVVolumes::kTotSizeKey, qulonglong(space.totalBytes));
    record.insert(QVVolumes::kFreeSizeKey, qulonglong(space.freeBytes));
    return record;
}

qreal devicePixelRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QImage blankImage(const QSizeF& size)
{
    const qreal ratio = devicePixelRatio();
    QImage image(qMax(1, int(std::ceil(size.width() * ratio))), qMax(1, int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

template <typename Fn>
auto onMainThread(Fn fn)
{
    decltype(fn()) result;
    pl::performOnMainThreadAndWait([&] { result = fn(); });
    return result;
}

QImage renderIcon(const QIcon& icon, const QSizeF& size)
{
    QImage image = blankImage(size);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size.toSize()));
    return image;
}

// Our own badge when the icon theme has none: a curved arrow on a white tile.
void drawOwnBadge(QPainter& painter, const QRectF& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = area.width() * 0.18;
    painter.setPen(QPen(QColor(0, 0, 0, 90), qMax(0.5, area.width() * 0.04)));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), r, r);
    const qreal w = area.width();
    QPainterPath arrow;
    arrow.moveTo(area.left() + w * 0.28, area.bottom() - w * 0.22);
    arrow.cubicTo(area.left() + w * 0.28, area.top() + w * 0.45, area.left() + w * 0.45, area.top() + w * 0.38,
                  area.left() + w * 0.62, area.top() + w * 0.38);
    painter.setPen(QPen(Qt::black, qMax(1.0, w * 0.12), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    QPolygonF head;
    head << QPointF(area.left() + w * 0.58, area.top() + w * 0.18) << QPointF(area.left() + w * 0.82, area.top() + w * 0.38)
         << QPointF(area.left() + w * 0.58, area.top() + w * 0.58);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(head);
    painter.restore();
}

void drawAliasBadge(QPainter& painter, const QSizeF& size)
{
    const qreal side = qMin(size.width(), size.height()) * kBadgeFraction;
    const QRectF area(0, size.height() - side, side, side);
    const QIcon theme = QIcon::fromTheme(kAliasBadgeIconName);
    if (!theme.isNull())
        theme.paint(&painter, area.toAlignedRect());
    else
        drawOwnBadge(painter, area);
}

// The user's folders by their type codes.
std::optional<QStandardPaths::StandardLocation> locationOfFolderType(quint32 type)
{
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

QIcon genericFileIcon()
{
    return onMainThread([] { return QFileIconProvider().icon(QAbstractFileIconProvider::File); });
}

constexpr quint32 kTrashFolderType = 0x74727368;  // 'trsh'

}  // namespace

QVariantList QVVolumes::volumesLocationArray() const
{
    const QVFileReferences refs;
    const pl::MountTable table = pl::currentMountTable();
    QVariantList records;
    bool networkListed = false;
    for (const pl::Volume& volume : table.volumes()) {
        if (kSkippedVolumeNames.contains(volume.name))
            continue;
        pl::VolumeSpace space;
        if (pl::volumeSpace(volume.mountPoint, &space) != pl::kNoErr)
            continue;  // an unreachable share hides nothing after it
        if (volume.isStartup)
            SetDefaultVolumeName(volume.name);
        networkListed = networkListed || volume.name == kNetworkVolumeName;
        records.append(diskRecord(refs, table, volume, space));
    }
    if (!networkListed) {
        const QVariantMap network = directoryInfoForPath(kNetworkFolderPath);
        if (!network.isEmpty())
            records.append(network);
    }
    return records;
}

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
        entry.insert(kDriveRefNumKey, uint(quint16(volume.mountId)));
        entries.append(entry);
    }
    if (!networkListed) {
        const QVariantMap network = directoryInfoForPath(kNetworkFolderPath);
        if (!network.isEmpty())
            entries.append(network);
    }
    return entries;
}

QVariantMap QVVolumes::directoryInfoForPath(const QString& path) const
{
    if (path.isEmpty())
        return {};
    const QVFileReferences refs;
    qint32 status = 0;
    const pl::FSRef ref = refs.fsRefFromPath(path, &status);
    pl::CatalogInfo info;
    if (status != pl::kNoErr || pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &info) != pl::kNoErr)
        return {};
    const QFileInfo fileInfo(ref.path);
    const bool isSmartFolder = !info.isDirectory() && fileInfo.suffix() == kSmartFolderExtension;
    if (!info.isDirectory() && !isSmartFolder)
        return {};
    bool isApplication = false;
    if (refs.itemRefIsPackage(ref, &isApplication))
        return {};

    const pl::MountTable table = pl::currentMountTable();
    QString native = info.isDirectory() ? fileInfo.canonicalFilePath() : fileInfo.absoluteFilePath();
    if (native.isEmpty())
        native = ref.path;
    const pl::Volume* volume = table.volumeForNativePath(native);
    pl::VolumeSpace space;
    if (!volume || pl::volumeSpace(volume->mountPoint, &space) != pl::kNoErr)
        return {};
    const pl::FSRef root = pl::makeFSRef(volume->mountPoint);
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

QString QVVolumes::defaultSystemFolder(quint32 folderType, const QString& ifNotFound) const
{
    QString folder;
    if (folderType == kTrashFolderType) {
        pl::TrashFolder trash;
        if (pl::homeTrashFolder(false, &trash) == pl::kNoErr)
            folder = trash.path;
    } else if (const auto location = locationOfFolderType(folderType)) {
        folder = QStandardPaths::writableLocation(*location);
    }
    // Found only, never made.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return ifNotFound;
    return folder;
}

pl::FSRef QVVolumes::trashFSRefForItemRef(const pl::FSRef& itemRef, qint32* osStatus) const
{
    int status = pl::kFileNotFoundErr;
    pl::FSRef ref;
    pl::TrashFolder trash;
    if (itemRef.valid) {
        status = pl::trashFolderForItem(itemRef.path, true, &trash);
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
    return trashFSRefForItemRef(root, osStatus);
}

QIcon QVVolumes::iconForItemPath(const QString& path) const
{
    const QString native = pl::nativePathFromVolumesPath(path);
    return onMainThread([&native] {
        QFileIconProvider provider;
        QIcon icon = provider.icon(QFileInfo(native));
        if (icon.isNull())
            icon = provider.icon(QAbstractFileIconProvider::File);
        return icon;
    });
}

QImage QVVolumes::iconOfItem(const QString& path, const pl::FSRef& fsRef, const QSizeF& forSize) const
{
    pl::FSRef ref = fsRef;
    if (!path.isEmpty()) {
        qint32 status = 0;
        ref = QVFileReferences().fsRefFromPath(path, &status);
        if (status != pl::kNoErr)
            return {};
    }
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &info) != pl::kNoErr)
        return {};
    const bool isAlias = info.isSymbolicLink() || (info.finderInfo.finderFlags & pl::kIsAlias);
    // Without a path the picture comes from the reference's item. A link shows what it points to
    // (the desktop's own link picture would carry a second badge).
    QString picturePath = path.isEmpty() ? ref.path : pl::nativePathFromVolumesPath(path);
    if (info.isSymbolicLink()) {
        const QFileInfo link(picturePath);
        picturePath = link.exists() ? link.canonicalFilePath() : QString();
    }
    const QIcon icon = picturePath.isEmpty() ? genericFileIcon() : iconForItemPath(picturePath);
    if (!isAlias) {
        const QSizeF size = path.isEmpty() ? QSizeF(kWorkspaceIconSize, kWorkspaceIconSize) : forSize;
        return onMainThread([&] { return renderIcon(icon, size); });
    }
    return onMainThread([&] {
        QImage image = blankImage(forSize);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        icon.paint(&painter, QRect(QPoint(0, 0), forSize.toSize()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawAliasBadge(painter, forSize);
        painter.end();
        return image;
    });
}

QImage QVVolumes::ghostIconWithIcon(const QImage& icon, const QSizeF& forSize) const
{
    QImage image = blankImage(forSize);
    QPainter painter(&image);
    painter.setOpacity(0.5);
    painter.drawImage(QPointF(0, 0), icon);
    painter.end();
    return image;
}

QImage QVVolumes::imageWithPath(const QString& path, const QSizeF& ofSize) const
{
    QImageReader reader(pl::nativePathFromVolumesPath(path));
    const QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    const qreal ratio = devicePixelRatio();
    QImage sized = picture.scaled(qMax(1, int(std::ceil(ofSize.width() * ratio))),
                                  qMax(1, int(std::ceil(ofSize.height() * ratio))), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    sized.setDevicePixelRatio(ratio);
    return sized;
}
