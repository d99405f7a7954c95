#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// The one road by which Sorvane writes a whole file. The bytes go to an unnamed file in the file's folder
// (O_TMPFILE), so that a kill, a crash or a power cut while they are written leaves nothing; every write,
// the sync and the close are checked; then the file gets a temporary name, is renamed into place and the
// folder synced. Where the file system has no unnamed files the bytes go to the named temporary from the
// start. On any failure before the rename the old file stays whole and the temporary goes, and the
// caller gets the real cause. A temporary a kill left between its naming and the rename is found again
// by its name (removeWriterLeftovers).
//
// A file replaced keeps its mode (and, written by root, its owner) where the volume keeps them; on one
// that keeps none (FAT, many shares) it has what the volume gives it. In a folder where no new file may
// be made the write is refused for the folder's permission: a file is never written over in place.
//
// Only regular files are written. A file the user owns may be a symbolic link to a regular file (linked
// dotfiles): it is written through and the link stays. A special file, a folder or a link to one of
// those is refused with its reason. Sorvane's own state and record files are never written through a
// link: a link in their place is set aside (renamed beside it) and the file written anew.
namespace pl {

enum class LinkRule {
    WriteThrough,  // a user's file: a link to a regular file is followed and kept
    SetAside       // Sorvane's own state or record file: a link in the way is renamed aside
};

class CheckedFileWriter {
public:
    explicit CheckedFileWriter(QString path, LinkRule rule = LinkRule::WriteThrough);
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    // Looks at what is at the path and makes the temporary.
    bool open();
    bool write(const char* data, qsizetype size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Syncs, closes and renames into place. False with the cause when any step fails.
    bool commit();
    // Drops the temporary; the old file was never touched.
    void discard();

    // Why the last step failed, in words ("No space left on device", "it is a named pipe").
    QString errorString() const { return error_; }
    // The errno behind it (0 when the refusal has no errno).
    int errorNumber() const { return errorNumber_; }
    // Where a link that stood in the way of a state file was set aside (empty when none was).
    QString setAsidePath() const;

private:
    bool fail(int error, const QString& why = {});
    bool failToCreate(int error);
    bool createNamedTemporary(mode_t mode);
    bool keepModeAndOwner(const struct stat& old);
    bool nameUnnamedTemporary();
    bool refuse(const QString& why);

    QString path_;
    LinkRule rule_;
    QByteArray folder_;      // the folder of the file written
    QByteArray name_;        // its name in that folder
    QByteArray temporary_;   // the temporary's name in that folder, once it has one
    QByteArray setAside_;    // the set-aside link's name in that folder
    int folderFd_ = -1;
    int fd_ = -1;
    bool unnamed_ = false;   // fd_ is an O_TMPFILE file, named only at the commit
    bool linkInTheWay_ = false;
    bool committed_ = false;
    QString error_;
    int errorNumber_ = 0;
};

// Writes bytes as the whole content of path. On failure *error holds the cause and the old file is whole.
bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    LinkRule rule = LinkRule::WriteThrough);

// Opens an append-only or create-only file (a log, a new note) with flags (O_WRONLY, O_APPEND, O_CREAT,
// O_EXCL...): never through a link, never on a special file (a named pipe would hold the open for good).
// Answers the descriptor, or -1 with errno set and *why saying what was in the way.
int openRegularFile(const QByteArray& nativePath, int flags, mode_t mode, QString* why = nullptr);
// The same, of a name in a folder given as a descriptor (or AT_FDCWD).
int openRegularFileAt(int folderFd, const QByteArray& name, int flags, mode_t mode, QString* why = nullptr);

// The writer's temporaries are named "." + the file's name + ".sorvane-" + 16 hexadecimal digits. One a
// kill left behind is removed once it is older than this: a write still under way keeps its own.
inline constexpr int kWriterLeftoverAgeSeconds = 5 * 60;

// Whether name is the writer's temporary (of the file named fileName, when one is given).
bool isWriterTemporaryName(const QByteArray& name, const QByteArray& fileName = {});

// Removes from folder the writer's temporaries that a kill left: by their exact name, a regular file of
// ours with one link, unchanged for kWriterLeftoverAgeSeconds; only those of fileName when one is
// given. Gives up once `seconds` have gone by. Answers how many went.
int removeWriterLeftovers(const QString& folder, const QByteArray& fileName = {}, double seconds = 5.0);
// The same, of the file at path, beside it: what a document's next save or open does.
int removeWriterLeftoversOf(const QString& path);

// A test seam: the n-th write, sync or rename (counted from now, 1 for the next) fails with error, as on
// a full volume, so that every caller's failure road can be driven without one.
namespace checked_write_faults {
enum class Step { Write, Sync, Rename, Link };
void failAt(Step step, int nth, int error);
// Every unnamed temporary is refused (EOPNOTSUPP) while on, as by a file system without them.
void refuseUnnamedTemporaries(bool refuse);
// Called with the path as each whole-file write opens, on the thread that writes: a test records the
// thread, or holds the write there as a volume that does not answer would.
void setOpenHook(std::function<void(const QString& path)> hook);
// The write of the file named fileName (in any folder) kills its own process at the commit, once the
// file is whole under its temporary name and just before the rename into place.
void killAtCommit(const QByteArray& fileName);
// Ends the faults, the hook and the kill.
void clear();
}  // namespace checked_write_faults

}  // namespace pl
