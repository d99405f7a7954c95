#pragma once
#include "platform/fileref.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QIcon;
class QImage;

// Volumes and location records, the system items a volume's listing treats apart, special folders,
// the Trash folders and the icons of items. Volume and location operations run on the main thread;
// the icon operations may be called from any thread (they are drawn on the main thread).
class QVVolumes {
public:
    // Keys of location records and volume entries.
    static const QString kNameKey;          // "name"
    static const QString kPathKey;          // "path"
    static const QString kIsDiskKey;        // "isDisk"
    static const QString kIsLockedKey;      // "isLocked"
    static const QString kFilesCountKey;    // "filesCount"
    static const QString kFoldersCountKey;  // "foldersCount"
    static const QString kTotSizeKey;       // "totSize"
    static const QString kFreeSizeKey;      // "freeSize"
    static const QString kIsSmartFolderKey; // "isSmartFolder"
    static const QString kDriveRefNumKey;   // "driveRefNum"
    // A Finder smart folder's extension.
    static const QString kSmartFolderExtension;  // "savedSearch"
    // The automounter's points, never listed, and the network folder added when no volume has its name.
    static const QStringList& kSkippedVolumeNames;  // "net", "home"
    static const QString kNetworkVolumeName;       // "Network"
    static const QString kNetworkFolderPath;       // "/Volumes/Network"

    // Disk records of the mounted volumes, the startup volume first (its name becomes DefaultVolumeName).
    QVariantList volumesLocationArray() const;
    // {"name", "path", "driveRefNum"} of every mounted volume.
    QVariantList volumesArray() const;
    // The record of a folder, volume root or smart-folder file; empty for anything else.
    QVariantMap directoryInfoForPath(const QString& path) const;
    QStringList invisibleSystemItems() const;
    QStringList visibleSystemItems() const;
    // The user's special folder of a type ('docs', 'desk', 'pdoc' ...) when it exists, else the fallback.
    QString defaultSystemFolder(quint32 folderType, const QString& ifNotFound) const;
    // The Trash folder of an item's volume, made when missing; valid only when osStatus is 0.
    pl::FSRef trashFSRefForItemRef(const pl::FSRef& itemRef, qint32* osStatus) const;
    pl::FSRef startupTrashFSRef(qint32* osStatus) const;

    // The icons are defined in core/ui (core_ui), which a program that shows them links.
    // The desktop's icon for a path, at every size. It looks at the item: never on the window's thread.
    QIcon iconForItemPath(const QString& path) const;
    // The icon at a size (in device-independent pixels); an alias gets the link badge. Null when the
    // item cannot be read.
    QImage iconOfItem(const QString& path, const pl::FSRef& fsRef, const QSizeF& forSize) const;
    // The icon of an item as its name and what a search recorded tell it (a folder, an alias, the
    // extension's type): nothing on disk is looked at. For the window's thread.
    QImage iconOfNamedItem(const QString& name, bool isFolder, bool isAlias, const QSizeF& forSize) const;
    // What the window knows of an item without looking at it.
    enum class KnownItem { Folder, SmartFolder, ByName };
    // The icon of an item told from what is known of it, for the window's thread: nothing on disk is
    // looked at, since the item's volume may not answer. A volume's root ("/", "/Volumes/<name>") shows a
    // drive; by name, a name without an extension is taken for a folder, else its extension's type.
    QIcon iconOfKnownItem(const QString& path, KnownItem known) const;
    // A new image of the size with the icon drawn at half opacity.
    QImage ghostIconWithIcon(const QImage& icon, const QSizeF& forSize) const;
    // An image file at a size; an empty image when it cannot be read.
    QImage imageWithPath(const QString& path, const QSizeF& ofSize) const;
};
