#pragma once
#include <QHash>
#include <QString>

// Volumes by the identifier (UUID) of their file system: the udev links below /dev/disk/by-uuid
// name the device, the mount table tells where that device is mounted.
namespace pl {

// The mount point of the volume whose file system has this identifier (compared without regard
// to case), or an empty string when no such volume is mounted. An identifier that is not a plain
// name (holds "/", or is "." or "..") names nothing.
QString mountPathForVolumeUuid(const QString& uuid);

// Tests put their own folder of identifier links in place; an empty path goes back to the system's.
// The mount table used is currentMountTable() (see setMountInfoForTesting in platform/volumes.h).
void setDiskIdsFolderForTesting(const QString& folder);

// What tells a volume from every other, wherever it is mounted: its file system's identifier and label.
struct VolumeIdentity {
    QString uuid;
    QString label;
    bool isEmpty() const { return uuid.isEmpty() && label.isEmpty(); }
};

// The identity of the volume mounted at mountPoint (a volume of currentMountTable()): from the udev
// links, else read from the device itself (libblkid, where the device can be read). Empty for a file
// system without one (tmpfs, a share) and for a folder that is not a volume's mount point.
VolumeIdentity volumeIdentityAt(const QString& mountPoint);
// Where the volume of this identity is mounted now: by its identifier when it has one, else by a label
// that only one mounted volume carries. Empty when it is not mounted.
QString mountPointOfVolume(const VolumeIdentity& identity);

// Tests give the identities of the sources of their own mount table (setMountInfoForTesting); an empty
// table goes back to the system's.
void setVolumeIdentitiesForTesting(const QHash<QString, VolumeIdentity>& bySource);

}  // namespace pl
