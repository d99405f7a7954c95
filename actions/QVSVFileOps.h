#pragma once
#include "platform/paths.h"

#include <QList>
#include <QString>

#include <functional>
#include <sys/stat.h>

// The file operations of the move engine, one place through which every change it makes to a volume
// passes. A test installs a fault hook that makes any operation fail with the errno of its choice, or
// stops the process at a step boundary, so that every failure road can be walked without a broken disk.
namespace actions {

enum class FileOp {
    Inspect,      // lstat of an item before it is handled
    Trash,        // an item into the Trash of its volume
    Rename,       // a rename that never replaces
    MakeFolder,
    RemoveFile,
    RemoveFolder,
    CopyData,     // writing the bytes of a copy
    CopyAttributes,  // writing the extended attributes (and so the access lists) of a copy
    WriteRecord,  // writing a trash record or a log
    MakeLink,     // an alias left in place of a replaced duplicate
    WriteLabel,   // giving an item a label (its Finder information and tags)
    Step,         // a step boundary of a job (no change; the hook may stop the process here)
};

struct ItemIdentity;
struct CopiedPart;
using CopyManifest = QList<CopiedPart>;
struct LeftItem;

// Answers 0 to let the operation run, or the errno it fails with.
using FaultHook = std::function<int(FileOp op, const QString& path)>;

class FileOps {
public:
    static void setFaultHook(FaultHook hook);  // empty: no faults
    // The errno a fault hook gives for this operation, 0 without one.
    static int fault(FileOp op, const QString& path);
    // A named step boundary of a job (the hook sees FileOp::Step with the name as path).
    static void step(const char* name);

    // Each answers 0 or an errno value; paths are native (platform/paths.h form).
    static int inspect(const pl::EncodedPath& path, struct stat* st);
    // Whether the item at path (not followed) is of st's kind, size and modification time: where a volume
    // numbers its items anew, what tells the item seen before from another at its place.
    static bool samePlacedItem(const pl::EncodedPath& path, const struct stat& st);
    static int renameNoReplace(const pl::EncodedPath& from, const pl::EncodedPath& to);
    static int makeFolder(const pl::EncodedPath& path, mode_t mode = 0777);
    // Makes every missing folder of path; each one made is appended to created (outermost first).
    static int makeFolders(const pl::EncodedPath& path, QList<pl::EncodedPath>* created);
    static int removeFile(const pl::EncodedPath& path);
    static int removeEmptyFolder(const pl::EncodedPath& path);
    // Removes an item and, for a folder, everything inside it; links are removed, never followed.
    static int removeTree(const pl::EncodedPath& path);
    // Copies an item (a folder with everything inside it; links as links) to a target that must not
    // exist, with its mode, times, extended attributes and access lists; each file is synced and read
    // back before it counts as copied. ENOTSUP when the target cannot hold all of it (an attribute, an
    // access list, a kind of item). The copy is made under a temporary name beside the target and
    // renamed into place, never over anything, once whole: the target name holds the whole copy or
    // nothing, even when the process is killed. On failure only what this copy made is removed.
    // made: every item the copy wrote, with its identity once written (the top item first).
    static int copyTree(const pl::EncodedPath& from, const pl::EncodedPath& to, CopyManifest* made = nullptr);
    // Replaces the file at item by another name of master's file, at once: the name is made under a
    // temporary name beside the item (noted as a copy's is, so that one a kill leaves goes at the next
    // start) and renamed over the item, whose path never stands empty. The new name must be master's file
    // as masterNow saw it, and stillTheItem (0 or an errno) is asked just before the rename. Answers 0,
    // or an errno with the item as it was (EXDEV: the two lie on other volumes).
    static int replaceByHardLink(const pl::EncodedPath& master, const struct stat& masterNow, const pl::EncodedPath& item,
                                 const std::function<int()>& stillTheItem);
    // Undoes a copy: removes each item it made that is unchanged since (same device, inode, size and
    // modification time; where the volume's inode numbers do not last, the same kind, size and
    // modification time at its place); anything else stays, and is appended to left with why. Answers 0 or the
    // first errno of a removal that failed (also in left).
    static int removeCopy(const pl::EncodedPath& path, const CopyManifest& made, QList<LeftItem>* left);
    // The temporary copies a killed process left (known from the notes each copy keeps in the state
    // folder while it runs) are removed; answers how many went. Copies of a running process stay.
    static int removeLeftoverCopies();

    // Appends bytes at the end of an open file (O_APPEND); path only names it for the hook.
    static int appendBytes(int fd, const QByteArray& bytes, const QString& path);
};

// Parent folder and last component of a native path ("/" has no name).
QString parentOf(const QString& path);
QString lastComponent(const QString& path);
QString joinPath(const QString& folder, const QString& name);
// The same for a path with its bytes: both forms are cut and joined alike, nothing is encoded again.
pl::EncodedPath parentOf(const pl::EncodedPath& path);
pl::EncodedPath lastComponent(const pl::EncodedPath& path);
pl::EncodedPath joinPath(const pl::EncodedPath& folder, const pl::EncodedPath& name);
// The path without the "/" that ends a folder's logged path ("/" stays).
pl::EncodedPath withoutTrailingSlashes(const pl::EncodedPath& path);
// The entries of a folder, read without following a link in its place; each name is decoded once, here.
// Answers 0 or an errno.
int folderEntries(const pl::EncodedPath& folder, QList<pl::EncodedPath>* names);

// The same item as recorded: device, inode, size and modification time.
struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modificationSeconds = 0;
    qint64 modificationNanoseconds = 0;
    bool isFolder = false;

    static ItemIdentity fromStat(const struct stat& st);
    // A folder's own size and time follow its entries, so for folders the (device, inode) pair decides.
    bool sameItem(const ItemIdentity& other) const
    {
        if (device != other.device || inode != other.inode || isFolder != other.isFolder)
            return false;
        return sameItemInPlace(other);
    }
    // Where a volume's inode numbers do not last (a stick plugged in again, a share, most FUSE file
    // systems), the item at a known place is told by its kind and, for a file, its size and modification
    // time.
    bool sameItemInPlace(const ItemIdentity& other) const
    {
        if (isFolder != other.isFolder)
            return false;
        return isFolder
            || (size == other.size && modificationSeconds == other.modificationSeconds
                && modificationNanoseconds == other.modificationNanoseconds);
    }
    bool sameItem(const ItemIdentity& other, bool inodeNumbersLast) const
    {
        return inodeNumbersLast ? sameItem(other) : sameItemInPlace(other);
    }
};

// One item a copy wrote; relativePath is empty for the top item.
struct CopiedPart {
    pl::EncodedPath relativePath;
    ItemIdentity identity;
};

// An item an undo of a copy left in place.
struct LeftItem {
    enum class Why { Changed, Added, Failed };
    QString path;
    Why why = Why::Changed;
    int error = 0;  // Failed: the errno of the removal
};

}  // namespace actions
