#pragma once
#include <QString>

// What a volume's file system keeps of an item's identity, decided by its type (as /proc/self/mountinfo
// names it). Sticks, cards and shares give new inode numbers at each mount (FAT, exFAT, most FUSE file
// systems, network file systems), and FAT and exFAT keep no change time of their own: theirs is the
// modification time, which a copy program puts back.
namespace pl {

// Whether an item keeps its inode number while the volume stays the same file system: across mounts,
// and after the kernel drops what it cached. When not, an item is never looked up by inode.
bool inodeNumbersLastOnFileSystemType(const QString& fsType);

// Whether the change time moves whenever the content or the item changes, whatever the modification
// time says.
bool changeTimesTrustedOnFileSystemType(const QString& fsType);

// The same, for the file system that holds a native path (by the mount table; no call on the item).
// A path no mount holds is taken as lasting, as the startup volume.
bool inodeNumbersLastAt(const QString& nativePath);
bool changeTimesTrustedAt(const QString& nativePath);

}  // namespace pl
