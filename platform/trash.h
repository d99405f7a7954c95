#pragma once
#include "platform/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <sys/types.h>

// The freedesktop Trash of each volume: $XDG_DATA_HOME/Trash for the home volume, <top>/.Trash/<uid>
// or <top>/.Trash-<uid> elsewhere, each with files/ and info/<name>.trashinfo, so that other file
// managers list and restore what was trashed here.
namespace pl {

inline constexpr char kTrashFilesFolder[] = "files";
inline constexpr char kTrashInfoFolder[] = "info";
inline constexpr char kTrashInfoExtension[] = ".trashinfo";

struct TrashFolder {
    QString path;          // the Trash folder itself
    QString topDirectory;  // the volume's top folder; empty for the home Trash
    bool isHomeTrash = false;

    QString filesFolder() const { return path + QLatin1Char('/') + QLatin1String(kTrashFilesFolder); }
    QString infoFolder() const { return path + QLatin1Char('/') + QLatin1String(kTrashInfoFolder); }
};

// The Trash folder of the volume an item lies on (the item itself need not exist, its folder must).
// With create, missing folders are made with mode 0700. Answers a status.
int trashFolderForItem(const QString& nativeItemPath, bool create, TrashFolder* trash);
int homeTrashFolder(bool create, TrashFolder* trash);

// The text of a .trashinfo file; pathAsWritten is absolute, or relative to the volume's top folder.
// The path's bytes are percent-encoded as they are on disk, so a name that is not UTF-8 keeps its bytes.
QByteArray trashInfoText(const QString& pathAsWritten, const QDateTime& deletionDate);
// The original path as a .trashinfo of this Trash writes it: absolute in the home Trash, relative to the
// volume's top folder elsewhere.
QString trashInfoPathAsWritten(const TrashFolder& trash, const QString& originalPath);
// The "Path" of a .trashinfo's text, decoded to the path's own bytes; empty when it has none.
QByteArray trashInfoPathBytes(const QByteArray& text);
// The "DeletionDate" of a .trashinfo's text, as written; empty when it has none.
QByteArray trashInfoDeletionDate(const QByteArray& text);
// The text of the .trashinfo at a path (a bounded read; no link is followed); empty when there is none.
QByteArray readTrashInfo(const QByteArray& infoPath);

struct TrashedItem {
    QString trashedPath;   // below files/
    QString infoPath;      // below info/
    QString originalPath;  // where the item was
    QByteArray trashedPathBytes;  // trashedPath and infoPath as the system's bytes
    QByteArray infoPathBytes;
    // The item's identity, which a rename keeps: checked again before anything is put back.
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modificationSeconds = 0;
    qint64 modificationNanoseconds = 0;
    bool isFolder = false;  // a folder itself (a link to one is not)
    // The .trashinfo as it is written for this item: with its name in the Trash, it tells the item where
    // the volume gives it another inode number at each mount.
    QByteArray infoText;

    EncodedPath trashed() const { return EncodedPath(trashedPath, trashedPathBytes); }
    EncodedPath info() const { return EncodedPath(infoPath, infoPathBytes); }
};

// How a taken name is made free: "name 2.ext", "name 3.ext" ... or "name  1.ext", "name  2.ext" ...
enum class TrashNaming { Numbered, SpacedFromOne };

// Called once the .trashinfo of the chosen name is written and before the item moves; a status other
// than 0 removes that .trashinfo and leaves the item where it is (the status is answered).
using BeforeTrashMove = std::function<int(const TrashedItem& target)>;
// Called once a free name is chosen and before its .trashinfo is written (a journal is written here, so
// that no .trashinfo of the caller's exists without it); a status other than 0 writes nothing and is
// answered. It may be called again for another name when the chosen one is taken meanwhile.
using BeforeTrashInfo = BeforeTrashMove;

// Moves one item (a link itself, never its target) into the Trash of its volume: the .trashinfo is
// written first, exclusively, then the item is renamed in without replacing anything; a taken name
// becomes a free one (see TrashNaming). Nothing is ever overwritten. Answers a status.
int moveToTrash(const EncodedPath& itemPath, TrashedItem* trashed = nullptr,
                const BeforeTrashMove& beforeMove = {}, TrashNaming naming = TrashNaming::Numbered,
                const BeforeTrashInfo& beforeInfo = {});
inline int moveToTrash(const QString& nativeItemPath, TrashedItem* trashed = nullptr)
{
    return moveToTrash(EncodedPath(nativeItemPath), trashed);
}

// Removes the .trashinfo of an item that never reached the Trash (a job cut short between the two): only
// when nothing stands at trashedPath in files/ and the .trashinfo names originalPath. Answers whether it
// was removed.
bool removeTrashInfoWithoutItem(const QString& trashedPath, const QString& originalPath);

// Whether a process of that id runs (leftovers of one that runs are its own).
bool processIsRunning(qint64 pid);

// Leftovers of Trash jobs cut short in this Trash's info/: a .trashinfo still being written by a program
// that no longer runs, and a .trashinfo that is empty or names no path while nothing stands under its
// name in files/ (only one last changed at least olderThanSeconds ago: another program may be writing
// it). Answers how many were removed.
int removeTrashInfoLeftovers(const TrashFolder& trash, qint64 olderThanSeconds);

}  // namespace pl
