#pragma once
#include "platform/nativepath.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// File references: an item found by its native path, remembered with its (device, inode) pair so that
// a later check can tell whether the same item is still there.
namespace pl {

// Status codes of the file services, the values callers compare against.
inline constexpr int kNoErr = 0;
inline constexpr int kIoErr = -36;
inline constexpr int kBadNameErr = -37;
inline constexpr int kDiskFullErr = -34;
inline constexpr int kFileNotFoundErr = -43;
inline constexpr int kNoSuchVolumeErr = -35;
inline constexpr int kVolumeLockedErr = -46;
inline constexpr int kDuplicateNameErr = -48;
inline constexpr int kParamErr = -50;
inline constexpr int kMemFullErr = -108;
inline constexpr int kDirNotFoundErr = -120;
inline constexpr int kDifferentVolumeErr = -1303;
inline constexpr int kNoMoreItemsErr = -1417;
inline constexpr int kAccessDeniedErr = -5000;

// The status matching an errno value (0 for 0).
int osStatusFromErrno(int error);
// The errno value a status stands for (EIO for one without its own).
int errnoFromOsStatus(int status);

// The path is kept as the system's bytes: half the size of the text for the common names, nothing to
// convert on the way to a system call, and every name (UTF-8 or not) kept exactly.
struct FSRef {
    NativePath nativePath;  // native path, as it was when the reference was made
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;  // the item existed when the reference was made

    bool isValid() const { return valid; }
    // The path as text (escaped bytes as in decodeNativePath): for the interface, saved records and the
    // Qt file classes. Decodes on each call; a loop over many references compares nativePath instead.
    QString path() const;
    void setPath(const QString& path);
    bool hasPath() const { return !nativePath.isEmpty(); }
    // Two references are equal when they name the same inode of the same device.
    friend bool operator==(const FSRef& a, const FSRef& b)
    {
        return a.valid == b.valid && (!a.valid || (a.device == b.device && a.inode == b.inode));
    }
};

// The reference of the item at a native path; the last component is not followed when it is a
// symbolic link (the link itself is the item). status: 0 or the failure.
FSRef makeFSRef(const QString& nativePath, int* status = nullptr);
FSRef makeFSRef(const QByteArray& nativePath, int* status = nullptr);
// The reference of the entry `name` inside the open folder dirFd whose native path is parentPath.
FSRef makeFSRefAt(int dirFd, const QString& parentPath, const QString& name, int* status = nullptr);
// True when the reference's path still names the same (device, inode); where the volume's numbers do not
// last (pl::inodeNumbersLastAt), when it names an item at all: there the place is the item, and a caller
// that must tell it from another compares its kind, size and dates.
bool stillSameItem(const FSRef& ref);
// What the reference's path names now (by the same rule): its file, nothing or another one (the path says
// it: ENOENT or ENOTDIR), or unknown, when the status call failed otherwise (a volume gone away or failing: EIO,
// ENOTCONN, ECONNABORTED, ESTALE, ETIMEDOUT; a path the system cannot take whole). Unknown is no sign
// that the file is gone.
enum class ItemAtPath { Same, NotThere, Unknown };
ItemAtPath itemAtPath(const FSRef& ref);
// Whether two references that share their (device, inode) name the same directory entry rather than two
// hard links of one file: the same path, the only name of a file with a single link, or the same name in
// the same folder (a folder mounted at two places shows each of its entries twice). Removing one such
// path removes the other, so the pair is never two copies. Only the path tells when a path no longer names
// the file, or when no file is known behind the references (no file system gives inode 0).
bool sameDirectoryEntry(const FSRef& one, const FSRef& two);
// The path of the folder that holds the entry at path: "/" for an entry of the root, "." for a bare name.
QByteArray holdingFolderPath(const QByteArray& path);
// The device and inode of the folder at folderPath, through the links and mounts on the way; false when
// it cannot be read.
bool identityOfFolder(const QByteArray& folderPath, dev_t* device, ino_t* inode);

// The older file specification; nothing here reads more than that it exists.
struct FSSpec {
    qint16 vRefNum = 0;
    qint32 parID = 0;
    QString name;
};

}  // namespace pl
