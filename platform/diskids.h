#pragma once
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

}  // namespace pl
