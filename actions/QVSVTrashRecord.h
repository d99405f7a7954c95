#pragma once
#include "actions/QVSVFileOps.h"
#include "platform/diskids.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// Trash record files: ".Sorvane_<seconds since 2001>" in the home Trash folder, beside files/ and info/
// (so that no file manager lists them as trashed items). A record is a journal: its file is made at the
// first item of a Trash job and every entry is appended before that item moves, so that a job cut short
// at any point leaves a record of what it may have trashed. Entries are checked again (the item is in a
// Trash folder and is the same item) before anything is put back.
inline const QString kTrashRecordPrefix = QStringLiteral(".Sorvane_");

struct TrashRecordEntry {
    pl::EncodedPath newPath;  // native path of the item in the Trash
    pl::EncodedPath oldPath;  // native path before the job; a folder's path ends in "/"
    bool wasCreatedAlias = false;
    QString aliasText;  // the text of the link left at oldPath; only that link is removed on restore
    actions::ItemIdentity identity;
    // The .trashinfo as the job wrote it (its Path and DeletionDate). Where the volume's inode numbers do
    // not last, the item is told by its name in the Trash, this .trashinfo under that name, and its kind,
    // size and modification time. Empty in a record written without it: there device and inode decide.
    QByteArray trashInfo;
    // The volume of a Trash other than the home Trash: its top folder when the item was trashed and
    // its identity, so that its items are found again when it comes back, also at another mount point.
    pl::EncodedPath volumeTop;
    pl::VolumeIdentity volume;
    // How many items the entry's job moved, kept in the entries of a record rewritten with what is left
    // (0 in a record as its job wrote it: there every entry counts).
    int jobItemCount = 0;

    QVariantMap toPlist() const;
    static std::optional<TrashRecordEntry> fromPlist(const QVariant& value);
    // oldPath without its trailing "/".
    pl::EncodedPath originalPath() const;
};

class QVSVTrashRecordWriter {
public:
    QVSVTrashRecordWriter() = default;
    ~QVSVTrashRecordWriter();
    QVSVTrashRecordWriter(const QVSVTrashRecordWriter&) = delete;
    QVSVTrashRecordWriter& operator=(const QVSVTrashRecordWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }
    int entryCount() const { return count_; }
    // Creates a new record file in the home Trash (never an existing one); answers 0 or an errno.
    int open();
    // Appends one entry; answers 0 or an errno (the entry is then not in the record).
    int append(const TrashRecordEntry& entry);
    // Leaves out the entry appended as the index-th (from 0): its item did not move and no .trashinfo
    // of it is left. The record is written again without such entries when it is closed.
    void withdraw(int index);
    // Ends the array; a record without entries, or with every entry withdrawn, is removed. Answers 0 or
    // an errno.
    int close();

private:
    int fd_ = -1;
    QString path_;
    int count_ = 0;
    QList<TrashRecordEntry> entries_;  // as appended
    QSet<int> withdrawn_;
};

namespace trash_records {

// True only for the exact form ".Sorvane_" digits [ "." digits ].
bool isRecordFileName(const QString& name);
// The seconds since 2001 in a record's name (0 when the name is not a record's).
double recordTime(const QString& name);
// The folder the records live in: the home Trash folder (empty when it cannot be found, with the
// errno why in *error); made only with create.
QString recordsFolder(bool create = false, int* error = nullptr);
// Whether a record's job still runs (it holds the record; also a job of another process).
bool recordInUse(const QString& path);
// Holds a record for a restore: answers a descriptor to close when done, or -1 when it is in use.
int takeRecord(const QString& path);
// Full paths of the record files, by name.
QStringList recordFiles();

struct ReadResult {
    bool readable = false;  // the file could be read and held a record
    QList<TrashRecordEntry> entries;  // every well-formed entry, in the order written
    int malformedEntries = 0;
    // How many items its job moved: every entry it wrote, also those put back since.
    int movedCount() const;
};
ReadResult readRecord(const QString& path);

// Whether an entry's item is still in a Trash folder, as recorded: its newPath lies directly in the
// files/ folder of the Trash of its volume, its oldPath is a clean absolute path, and the item there
// has the recorded identity (see TrashRecordEntry::trashInfo for volumes whose inode numbers do not last).
bool entryIsInTrash(const TrashRecordEntry& entry);
// The .trashinfo that belongs to an entry's item.
pl::EncodedPath trashInfoPathOf(const TrashRecordEntry& entry);
// Whether the entry's item is told by its place (its name in the Trash, its .trashinfo, its kind, size and
// modification time) rather than by device and inode: a record that holds the .trashinfo, of a volume
// whose inode numbers do not last. Reads the mount table only.
bool entryToldByPlace(const TrashRecordEntry& entry);
// A clean absolute path: no empty, "." or ".." component, no NUL.
bool isCleanAbsolutePath(const QString& path);

// Notes the volume of an entry whose item went into the Trash of another volume than the home's;
// remembers each Trash folder's volume, so that a job asks once per volume.
class VolumeStamps {
public:
    void stamp(TrashRecordEntry* entry);

private:
    struct Stamp {
        pl::EncodedPath top;
        pl::VolumeIdentity volume;
    };
    QHash<QByteArray, Stamp> byTrashFolder_;
};

// Where an entry's item is now.
enum class EntryState {
    InTrash,       // in the Trash as recorded: it can be put back
    // Its .trashinfo still stands under its name, with another item there (of another kind, size or
    // modification time, or where inode numbers last another item): never put back, and it stays
    // recorded while its .trashinfo does.
    Changed,
    Gone,          // its Trash is there and the item is not (emptied, put back by hand, another item)
    VolumeAbsent,  // its Trash cannot be reached: the volume is not mounted; the entry waits for it
};
struct EntryPlace {
    EntryState state = EntryState::Gone;
    TrashRecordEntry entry;  // with the paths and device of the volume where it is mounted now
    QString volumeName;      // for VolumeAbsent: the volume it waits for
    // The .trashinfo under the entry's name in the Trash names it (its original path, and the date the
    // record holds). A Gone entry's .trashinfo that stands has no item under its name: a leftover the
    // sweep removes before its record may go.
    bool infoStands = false;
};
// Looks at the entry's Trash folder and item: it waits as long as their volume does (see PlaceLooks).
EntryPlace placeOf(const TrashRecordEntry& entry);
// The name of the volume an entry's item is on, from the record alone (nothing is looked at).
QString volumeNameOf(const TrashRecordEntry& entry);

// The .trashinfo of an entry whose item never reached the Trash (a job cut short between writing it
// and moving the item) is removed, so that no file manager lists an item that is not there. Only a
// .trashinfo with nothing under its name in files/ and naming the entry's original path goes.
bool removeTrashInfoOfMissingItem(const TrashRecordEntry& entry);
// The same for every entry of every record whose job no longer runs (at start and after each restore),
// with the leftovers of Trash jobs cut short in those Trash folders (pl::removeTrashInfoLeftovers), and
// the records of which nothing is left (every entry gone, and no .trashinfo of theirs standing); answers
// how many .trashinfo files went. The entries of a volume that has not answered within a budget are left for
// another time.
int removeTrashInfosWithoutItems();

// Removes a record of which nothing is left to put back: `looked` is the record as read when each of its
// entries was found gone from the Trash (a record without entries has nothing to put back). The record
// is held meanwhile and goes only while it still holds just those entries; one that cannot be read whole
// stays. Answers whether it went.
bool removeRecordWithNothingLeft(const QString& path, const ReadResult& looked);

// Replaces the record by these entries (written whole, then renamed over it), noting in each how many
// items the job moved; with none the file is removed. Answers 0 or an errno.
int rewriteRecord(const QString& path, QList<TrashRecordEntry> entries, int movedCount);

}  // namespace trash_records
