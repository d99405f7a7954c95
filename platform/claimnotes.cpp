#include "platform/claimnotes.h"

#include "platform/checkedfilewriter.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/renames.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace pl {

namespace claim_faults {
namespace {
std::mutex hookLock;
std::function<void(Step, const QByteArray&)>& hook = *new std::function<void(Step, const QByteArray&)>;
std::atomic<int> killStep{-1};
std::atomic<int> killCountdown{0};
}  // namespace

void killAt(Step step, int nth)
{
    killCountdown = nth;
    killStep = int(step);
}

void setHook(std::function<void(Step step, const QByteArray& path)> newHook)
{
    const std::lock_guard lock(hookLock);
    hook = std::move(newHook);
}

void clear()
{
    killStep = -1;
    setHook({});
}

void reach(Step step, const QByteArray& path)
{
    if (killStep.load() == int(step) && --killCountdown <= 0)
        ::raise(SIGKILL);
    std::function<void(Step, const QByteArray&)> current;
    {
        const std::lock_guard lock(hookLock);
        current = hook;
    }
    if (current)
        current(step, path);
}
}  // namespace claim_faults

namespace {

// A note is named "<process>-<serial>" in the claims folder, and is no larger than this.
constexpr qint64 kNoteLimit = 64 * 1024;
// A claim follows its synced note at once: an empty item made more than this after the note (or more
// than the two seconds of a FAT time before it) is not the placeholder a note without its identity
// lines speaks of; a note that took longer to write is given up, and its name not claimed.
constexpr time_t kClaimWindowSeconds = 30;
// How long a rename onto a taken name waits for another judge of the very note of that name.
constexpr int kTakeWaitMs = 2000;

const char kFolderName[] = "claims";
// statx's mask bit (Linux 6.8) for the mount's serial: a number no other mount takes while the system runs.
constexpr unsigned kStatxUniqueMountId = 0x4000U;

QString notesFolderPath()
{
    return stateFolder() + QLatin1Char('/') + QLatin1String(kFolderName);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The claims folder, never through a link: one there (a dotfiles tool, a moved folder) may lead to a
// folder of the user's, whose files are no notes. A folder of another user's is not ours either.
// Answers its descriptor, or -1 with errno set.
int openNotesFolder(bool create)
{
    if (create)
        QDir().mkpath(stateFolder());
    const Fd state(::open(encodeNativePath(stateFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (state.get() < 0)
        return -1;
    if (create && ::mkdirat(state.get(), kFolderName, 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(state.get(), kFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

QString folderRefusal(int error)
{
    if (error == ELOOP || error == ENOTDIR)
        return QStringLiteral("it is a symbolic link or no folder");
    if (error == EPERM)
        return QStringLiteral("it belongs to another user");
    return QString::fromLocal8Bit(std::strerror(error));
}

std::atomic<quint64> noteSerial{0};

// The notes of this process whose claim is under way: theirs to finish, nobody else's to judge.
QMutex& inFlightLock = *new QMutex;
QSet<QByteArray>& inFlight = *new QSet<QByteArray>;

thread_local QStringList leftOnThisThread;

bool isDigits(QByteArrayView text, qsizetype most)
{
    if (text.isEmpty() || text.size() > most || text.front() == '0')
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "<process>-<serial>", as openNote names a note.
bool isNoteName(const QByteArray& name)
{
    const qsizetype dash = name.indexOf('-');
    return dash > 0 && isDigits(QByteArrayView(name).first(dash), 10) && isDigits(QByteArrayView(name).sliced(dash + 1), 20);
}

QByteArray timeText(const struct timespec& time)
{
    return QByteArray::number(qint64(time.tv_sec)) + '.' + QByteArray::number(qint64(time.tv_nsec));
}

struct timespec timeOf(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('.');
    return {time_t(parts.value(0).toLongLong()), long(parts.value(1).toLong())};
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a time falls in the claim's window after a note written at noted.
bool withinClaimWindow(const struct timespec& time, const struct timespec& noted)
{
    return time.tv_sec + 2 >= noted.tv_sec && time.tv_sec <= noted.tv_sec + kClaimWindowSeconds;
}

QByteArray encoded(const QByteArray& bytes)
{
    return bytes.toPercentEncoding("/");
}

QByteArray folderOf(const QByteArray& path)
{
    return path.left(qMax<qsizetype>(1, path.lastIndexOf('/')));
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// An absolute path as the system gives it: no empty, "." or ".." part. Only such paths are noted.
bool isPlainAbsolutePath(const QByteArray& path)
{
    if (!path.startsWith('/') || path.size() < 2 || path.endsWith('/') || path.contains('\0'))
        return false;
    for (const QByteArray& part : path.mid(1).split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

// A path as a note keeps it: empty and "." parts dropped; empty when it is not absolute or goes up a
// folder (what ".." leads to depends on links).
QByteArray plainPath(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return QByteArray();
    QByteArray plain;
    for (const QByteArray& part : path.split('/')) {
        if (part == "..")
            return QByteArray();
        if (!part.isEmpty() && part != ".")
            plain += '/' + part;
    }
    return plain;
}

// The serial of the mount the item at path (or open as fd) lies on, where the system gives one.
std::optional<quint64> mountSerialAt(int fd, const char* path)
{
    struct statx st {};
    if (::statx(fd, path, AT_SYMLINK_NOFOLLOW | (*path ? 0 : AT_EMPTY_PATH), kStatxUniqueMountId, &st) != 0
        || !(st.stx_mask & kStatxUniqueMountId))
        return std::nullopt;
    return quint64(st.stx_mnt_id);
}

// The volume a path lies on, when it is not the startup one: its mount point and identity, so that the
// clean-up finds the volume again wherever it is mounted next. Looked up once per device.
struct VolumeOfNote {
    QByteArray mountPoint;
    VolumeIdentity identity;
};

VolumeOfNote volumeOf(const QByteArray& path, dev_t device)
{
    static QMutex lock;
    static QHash<dev_t, VolumeOfNote>& known = *new QHash<dev_t, VolumeOfNote>;
    std::optional<VolumeOfNote> cached;
    {
        QMutexLocker locker(&lock);
        if (const auto found = known.constFind(device); found != known.constEnd())
            cached = *found;
    }
    // Looked at outside the lock: the mount point is on the volume, which may not answer.
    struct stat top {};
    if (cached
        && (cached->mountPoint.isEmpty() || (::stat(cached->mountPoint.constData(), &top) == 0 && top.st_dev == device)))
        return *cached;
    VolumeOfNote volume;
    const MountTable table = currentMountTable();
    if (const Volume* mounted = table.volumeForNativePath(decodeNativePath(path)); mounted && !mounted->isStartup) {
        volume.mountPoint = encodeNativePath(mounted->mountPoint);
        volume.identity = volumeIdentityAt(mounted->mountPoint);
    }
    QMutexLocker locker(&lock);
    known.insert(device, volume);
    return volume;
}

// What a note says, read back.
struct Note {
    QByteArray aside;    // an item set aside under this hidden name, to go back to path (or newPath)
    QByteArray newPath;
    QByteArray path;
    QByteArray kind;
    bool isFolder = false;
    dev_t device = 0;  // of the folder holding the name, when noted
    QByteArray sourcePath;
    ino_t sourceInode = 0;
    QByteArray sourceKind;
    bool sourceIsFolder = false;
    qint64 sourceSize = 0;
    struct timespec sourceModified {};
    struct timespec noted {};
    QByteArray mountPoint;
    VolumeIdentity identity;
    std::optional<quint64> mountSerial;  // of a volume known by its label alone
    bool placed = false;  // the placeholder's identity was noted
    ino_t inode = 0;
    dev_t placeholderDevice = 0;
    struct timespec modified {};
    bool hasModified = false;
};

void parseLine(const QByteArray& line, Note* note)
{
    if (line == "End") {
        note->placed = true;  // the placeholder's identity is whole: a note cut before says none
        return;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return;
    const QByteArray key = line.left(equals);
    const QByteArray value = line.mid(equals + 1);
    if (key == "Path")
        note->path = QByteArray::fromPercentEncoding(value);
    else if (key == "Aside")
        note->aside = QByteArray::fromPercentEncoding(value);
    else if (key == "NewPath")
        note->newPath = QByteArray::fromPercentEncoding(value);
    else if (key == "Kind")
        note->kind = value;
    else if (key == "Device")
        note->device = dev_t(value.toULongLong());
    else if (key == "Source")
        note->sourcePath = QByteArray::fromPercentEncoding(value);
    else if (key == "SourceInode")
        note->sourceInode = ino_t(value.toULongLong());
    else if (key == "SourceKind")
        note->sourceKind = value;
    else if (key == "SourceSize")
        note->sourceSize = value.toLongLong();
    else if (key == "SourceModified")
        note->sourceModified = timeOf(value);
    else if (key == "Noted")
        note->noted = timeOf(value);
    else if (key == "Volume")
        note->mountPoint = QByteArray::fromPercentEncoding(value);
    else if (key == "VolumeUUID")
        note->identity.uuid = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    else if (key == "VolumeLabel")
        note->identity.label = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    else if (key == "VolumeMountSerial")
        note->mountSerial = value.toULongLong();
    else if (key == "Inode")
        note->inode = ino_t(value.toULongLong());
    else if (key == "PlaceholderDevice")
        note->placeholderDevice = dev_t(value.toULongLong());
    else if (key == "Modified") {
        note->modified = timeOf(value);
        note->hasModified = true;
    }
}

bool isKind(const QByteArray& kind)
{
    return kind == "file" || kind == "folder";
}

// Whether the paths of a note lie where its volume lines say, when it has them.
bool onItsVolume(const Note& note, std::initializer_list<const QByteArray*> paths)
{
    if (note.mountPoint.isEmpty())
        return note.identity.isEmpty();
    if (!isPlainAbsolutePath(note.mountPoint) || note.identity.isEmpty())
        return false;
    for (const QByteArray* path : paths)
        if (!path->startsWith(QByteArray(note.mountPoint + '/')))
            return false;
    return true;
}

// Whether a note says what this program writes: anything else (a file of the user's, a note of another
// program, one copied from another home) is never acted on.
bool isWellFormed(const Note& note)
{
    if (!note.aside.isEmpty()) {
        // A case-only rename's: the three names in one folder, the hidden one of our form, the new one
        // the old one in another case.
        return isPlainAbsolutePath(note.aside) && isPlainAbsolutePath(note.path) && isPlainAbsolutePath(note.newPath)
            && nameOf(note.aside).startsWith(kAsideNamePrefix) && folderOf(note.aside) == folderOf(note.path)
            && folderOf(note.path) == folderOf(note.newPath)
            && decodeNativePath(nameOf(note.path)).compare(decodeNativePath(nameOf(note.newPath)), Qt::CaseInsensitive) == 0
            && onItsVolume(note, {&note.aside, &note.path, &note.newPath});
    }
    if (!isPlainAbsolutePath(note.path) || !isPlainAbsolutePath(note.sourcePath) || !isKind(note.kind)
        || !isKind(note.sourceKind) || note.noted.tv_sec <= 0 || !onItsVolume(note, {&note.path, &note.sourcePath}))
        return false;
    return !note.placed || note.hasModified;
}

enum class NoteRead {
    Note,     // a note of ours, whole
    Torn,     // ours, cut while its first lines were written: nothing was claimed under it
    NotANote  // anything else: left as it is
};

// Reads the note of that name in the claims folder as an outside file: a regular file of the user's own
// with one link and of a note's size, opened without blocking (a named pipe never holds the reader).
// Answers its descriptor in fd, open while the note is judged.
NoteRead readNote(int folderFd, const QByteArray& name, Note* note, Fd* fd, QString* why)
{
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return NoteRead::NotANote;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 || st.st_size > kNoteLimit) {
        *why = !S_ISREG(st.st_mode) ? QStringLiteral("it is no regular file")
            : st.st_uid != ::geteuid() ? QStringLiteral("it belongs to another user")
            : st.st_nlink != 1         ? QStringLiteral("it has other links")
                                       : QStringLiteral("it is larger than a note");
        return NoteRead::NotANote;
    }
    Fd opened(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat at {};
    if (opened.get() < 0 || ::fstat(opened.get(), &at) != 0 || !S_ISREG(at.st_mode) || at.st_ino != st.st_ino
        || at.st_dev != st.st_dev) {
        *why = QStringLiteral("it changed while it was read");
        return NoteRead::NotANote;
    }
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(opened.get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, n);
        if (text.size() > kNoteLimit) {
            *why = QStringLiteral("it is larger than a note");
            return NoteRead::NotANote;
        }
    }
    *fd = std::move(opened);
    const bool isClaim = text.startsWith("Path=");
    const bool isAside = text.startsWith("Aside=");
    if (text.isEmpty())
        return NoteRead::Torn;
    if (!isClaim && !isAside) {
        *why = QStringLiteral("it is not a note");
        return NoteRead::NotANote;
    }
    // Only whole lines count: a line cut short says nothing.
    const QList<QByteArray> lines = text.left(text.lastIndexOf('\n') + 1).split('\n');
    const QByteArray lastOfHead = isClaim ? "Noted=" : "NewPath=";
    if (std::none_of(lines.begin(), lines.end(), [&](const QByteArray& line) { return line.startsWith(lastOfHead); }))
        return NoteRead::Torn;
    for (const QByteArray& line : lines)
        parseLine(line, note);
    note->isFolder = note->kind == "folder";
    note->sourceIsFolder = note->sourceKind == "folder";
    if (!isWellFormed(*note)) {
        *why = QStringLiteral("it does not say what a note says");
        return NoteRead::NotANote;
    }
    return NoteRead::Note;
}

// Whether the note open as fd is still in the folder under its name: a judge that held it before may
// have removed it.
bool stillNamed(int folderFd, const QByteArray& name, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0
        && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino
        && named.st_dev == held.st_dev;
}

// Takes the note's lock without waiting; false while another judge has it. A home whose file system
// keeps no locks (some network shares) has notes judged as before locks: by one sweep at a time.
bool lockNote(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
}

// Holds a note for this judge alone, while it is still there: another thread's or process's judge of it
// goes on without waiting (the hold goes with the descriptor).
bool holdNote(int folderFd, const QByteArray& name, int fd)
{
    return lockNote(fd) && stillNamed(folderFd, name, fd);
}

void removeNote(int folderFd, const QByteArray& name)
{
    ::unlinkat(folderFd, name.constData(), 0);
}

// Where the volume of a note is mounted now, and the note's paths moved there; false while it is not.
// A label alone does not tell two volumes apart (two sticks of one name): such a note is never moved
// to another mount point, and is judged only on the very mount it was written on (isOnItsOwnMount).
bool relocate(Note* note)
{
    if (note->identity.isEmpty() || note->mountPoint.isEmpty())
        return true;
    if (note->identity.uuid.isEmpty())
        return volumeIdentityAt(decodeNativePath(note->mountPoint)).label == note->identity.label;
    const QString mountedAt = mountPointOfVolume(note->identity);
    if (mountedAt.isEmpty())
        return false;
    const QByteArray now = encodeNativePath(mountedAt);
    for (QByteArray* path : {&note->path, &note->sourcePath, &note->aside, &note->newPath})
        if (path->startsWith(QByteArray(note->mountPoint + '/')))
            *path = now + path->mid(note->mountPoint.size());
    note->mountPoint = now;
    return true;
}

bool processOfNoteRuns(const QByteArray& name)
{
    const qint64 pid = name.split('-').value(0).toLongLong();
    if (pid == ::getpid()) {
        QMutexLocker locker(&inFlightLock);
        return inFlight.contains(name);
    }
    return processIsRunning(pid);
}

bool isEmptyOfKind(const struct stat& st, bool isFolder)
{
    return isFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_size == 0;
}

// Whether the source still stands at its own path as the item noted: then the rename never happened and
// the name holds no item of the user's.
bool sourceStillInPlace(const Note& note, bool inodesLast)
{
    struct stat st {};
    if (note.sourcePath.isEmpty() || ::lstat(note.sourcePath.constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode) != note.sourceIsFolder || !sameTime(st.st_mtim, note.sourceModified))
        return false;
    if (!note.sourceIsFolder && st.st_size != note.sourceSize)
        return false;
    return !inodesLast || st.st_ino == note.sourceInode;
}

// Whether the item now at the noted name is the placeholder made for it, still empty. By its inode where
// the volume's numbers last; elsewhere by what lasts: an empty item of the kind made with the
// modification time it had once made, which no other item there shares (the source's own time is
// noted, and an item of the user's with that very time is never taken for ours).
bool isTheNotedPlaceholder(const Note& note, const struct stat& st)
{
    if (!isEmptyOfKind(st, note.isFolder))
        return false;
    const bool inodesLast = inodeNumbersLastAt(decodeNativePath(note.path));
    if (note.placed) {
        if (!sameTime(st.st_mtim, note.modified))
            return false;
        if (inodesLast)
            return st.st_ino == note.inode && (!note.identity.isEmpty() || st.st_dev == note.placeholderDevice);
        // The source's own time: the item there may be the source itself, renamed.
        return !sameTime(note.modified, note.sourceModified) || sourceStillInPlace(note, false);
    }
    // Cut before its identity was noted: only while the source stands where it was, and made right
    // after the note (an empty item made there later is the user's).
    return sourceStillInPlace(note, inodesLast) && withinClaimWindow(st.st_mtim, note.noted);
}

// Whether the folder open as fd lies on the note's own volume, as far as can be told: a volume known by its
// label alone is told only by the serial of the mount the note was written on; until the system gives
// that serial for it, the note waits.
bool isOnItsOwnMount(const Note& note, int fd, const char* path = "")
{
    if (note.identity.isEmpty() || !note.identity.uuid.isEmpty())
        return true;
    const std::optional<quint64> serial = mountSerialAt(fd, path);
    return note.mountSerial && serial && *serial == *note.mountSerial;
}

enum class Outcome { Removed, NotThere, NotOurs, Waits, Refused };

// Judges and removes the placeholder of one note (its paths where its volume is now), in its folder as
// one descriptor: what is judged is what goes.
Outcome removePlaceholderOf(const Note& note)
{
    const Fd folder(::open(folderOf(note.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || !isOnItsOwnMount(note, folder.get()))
        return Outcome::Waits;  // an absent folder may be a volume not mounted
    const QByteArray name = nameOf(note.path);
    struct stat st {};
    if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::NotThere : Outcome::Waits;
    if (!isTheNotedPlaceholder(note, st))
        return Outcome::NotOurs;
    if (::unlinkat(folder.get(), name.constData(), note.isFolder ? AT_REMOVEDIR : 0) == 0)
        return Outcome::Removed;
    if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == EISDIR || errno == ENOTDIR)
        return Outcome::NotOurs;  // filled or taken meanwhile: another's now
    return Outcome::Refused;
}

// Puts an item set aside back under its name, or under the new one when its own is taken meanwhile;
// answers whether the note is done with.
bool putBack(const Note& note)
{
    if (!isOnItsOwnMount(note, AT_FDCWD, folderOf(note.aside).constData()))
        return false;
    struct stat st {};
    if (::lstat(note.aside.constData(), &st) != 0)
        return errno == ENOENT && ::stat(folderOf(note.aside).constData(), &st) == 0;
    for (const QByteArray& name : {note.path, note.newPath})
        if (renameWithoutReplacing(AT_FDCWD, note.aside.constData(), AT_FDCWD, name.constData()) == 0)
            return true;
    return false;
}

// A note of a process that no longer runs, read.
struct StaleNote {
    QByteArray name;
    Note note;
    std::shared_ptr<Fd> fd;
};

// The names the claims folder lists, "." and ".." aside.
QList<QByteArray> listedNames(int folderFd)
{
    QList<QByteArray> names;
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// The stale notes of the folder. Torn ones go at once; with `logged`, whatever is no note is said.
QList<StaleNote> staleNotes(int folderFd, bool logged)
{
    QList<StaleNote> notes;
    for (const QByteArray& name : listedNames(folderFd)) {
        QString why = QStringLiteral("its name is not a note's");
        if (isNoteName(name)) {
            if (processOfNoteRuns(name))
                continue;
            StaleNote stale{name, {}, std::make_shared<Fd>()};
            switch (readNote(folderFd, name, &stale.note, stale.fd.get(), &why)) {
            case NoteRead::Note:
                notes.append(std::move(stale));
                continue;
            case NoteRead::Torn:
                if (holdNote(folderFd, name, stale.fd->get()))
                    removeNote(folderFd, name);
                continue;
            case NoteRead::NotANote:
                break;
            }
        }
        if (logged)
            qWarning("The claims folder holds %s, left as it is: %s", name.constData(), qUtf8Printable(why));
    }
    return notes;
}

struct SweepTally {
    std::mutex lock;
    std::condition_variable done;
    int volumesLeft = 0;
    int removed = 0;
    QStringList left;
};

// Judges the notes of one volume, in order.
void judgeNotesOfVolume(const std::shared_ptr<Fd>& folder, QList<StaleNote> notes, const std::shared_ptr<SweepTally>& tally)
{
    int removed = 0;
    QStringList left;
    for (const StaleNote& stale : notes) {
        if (!holdNote(folder->get(), stale.name, stale.fd->get()))
            continue;  // another judge has it
        const Note& note = stale.note;
        if (!note.aside.isEmpty()) {
            if (putBack(note))
                removeNote(folder->get(), stale.name);
            continue;
        }
        switch (removePlaceholderOf(note)) {
        case Outcome::Removed:
            ++removed;
            [[fallthrough]];
        case Outcome::NotThere:
        case Outcome::NotOurs:
            removeNote(folder->get(), stale.name);
            break;
        case Outcome::Refused:
            left.append(decodeNativePath(note.path));
            break;
        case Outcome::Waits:
            break;
        }
    }
    // Let go of the notes before the sweep is told it is over: a judge that comes next finds them free.
    notes.clear();
    const std::lock_guard lock(tally->lock);
    tally->removed += removed;
    tally->left += left;
    --tally->volumesLeft;
    tally->done.notify_all();
}

// The mount a note's names lie on now, as the mount table says (asking the volume nothing).
QString volumeKeyOf(const Note& note)
{
    return currentMountTable().mountPointForNativePath(decodeNativePath(note.aside.isEmpty() ? note.path : note.aside));
}

}  // namespace

namespace {

// The lines that find a path's volume again wherever it is mounted next.
QByteArray volumeLines(const QByteArray& path, dev_t device)
{
    const VolumeOfNote volume = volumeOf(path, device);
    if (volume.mountPoint.isEmpty() || volume.identity.isEmpty())
        return QByteArray();
    QByteArray lines = "Volume=" + encoded(volume.mountPoint) + "\nVolumeUUID=" + encoded(volume.identity.uuid.toUtf8())
        + "\nVolumeLabel=" + encoded(volume.identity.label.toUtf8()) + '\n';
    if (volume.identity.uuid.isEmpty())
        if (const std::optional<quint64> serial = mountSerialAt(AT_FDCWD, folderOf(path).constData()))
            lines += "VolumeMountSerial=" + QByteArray::number(*serial) + '\n';
    return lines;
}

bool writeSynced(int fd, const QByteArray& text)
{
    return ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fdatasync(fd) == 0;
}

// Writes a new note, synced, under a name of this process's own (in flight until
// closeNote); answers its descriptor, or -1 with *error saying why it cannot be kept.
int openNote(const QByteArray& text, QByteArray* name, int* folderFd, int* error)
{
    *folderFd = openNotesFolder(true);
    if (*folderFd < 0) {
        *error = errno;
        qWarning("No name is claimed: the claims folder %s cannot hold notes (%s)", qUtf8Printable(notesFolderPath()),
                 qUtf8Printable(folderRefusal(*error)));
        return -1;
    }
    QString why;
    int fd = -1;
    // A note a process of the same number left long ago may hold a name: the next serial is taken.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        if (!name->isEmpty()) {
            QMutexLocker locker(&inFlightLock);
            inFlight.remove(*name);
        }
        *name = QByteArray::number(::getpid()) + '-' + QByteArray::number(++noteSerial);
        {
            QMutexLocker locker(&inFlightLock);
            inFlight.insert(*name);
        }
        why.clear();
        fd = openRegularFileAt(*folderFd, *name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0600, &why);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0 && writeSynced(fd, text))
        return fd;
    *error = errno != 0 ? errno : EIO;
    if (why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(*error));
    qWarning("No name is claimed: a note could not be written in %s (%s)", qUtf8Printable(notesFolderPath()),
             qUtf8Printable(why));
    if (fd >= 0) {
        ::close(fd);
        ::unlinkat(*folderFd, name->constData(), 0);
    }
    return -1;
}

void closeNote(int fd, int folderFd, const QByteArray& name, bool keep)
{
    if (fd >= 0) {
        ::close(fd);
        if (!keep)
            ::unlinkat(folderFd, name.constData(), 0);
    }
    if (folderFd >= 0)
        ::close(folderFd);
    if (!name.isEmpty()) {
        QMutexLocker locker(&inFlightLock);
        inFlight.remove(name);
    }
}

}  // namespace

AsideNote::AsideNote(const QByteArray& hiddenPathGiven, const QByteArray& originalPathGiven, const QByteArray& newPathGiven)
{
    struct stat holder {};
    const QByteArray hiddenPath = plainPath(hiddenPathGiven);
    const QByteArray originalPath = plainPath(originalPathGiven);
    const QByteArray newPath = plainPath(newPathGiven);
    if (!isPlainAbsolutePath(hiddenPath) || !isPlainAbsolutePath(originalPath) || !isPlainAbsolutePath(newPath)) {
        error_ = ENOENT;
        return;
    }
    if (::stat(folderOf(originalPath).constData(), &holder) != 0) {
        error_ = errno;
        return;
    }
    const QByteArray text = "Aside=" + encoded(hiddenPath) + "\nPath=" + encoded(originalPath) + "\nNewPath="
        + encoded(newPath) + '\n' + volumeLines(originalPath, holder.st_dev);
    fd_ = openNote(text, &name_, &folderFd_, &error_);
}

AsideNote::~AsideNote()
{
    closeNote(fd_, folderFd_, name_, false);
}

ClaimNote::ClaimNote(const QByteArray& pathGiven, bool isFolder, const QByteArray& sourcePathGiven, const struct stat& source)
{
    const QByteArray path = plainPath(pathGiven);
    const QByteArray sourcePath = plainPath(sourcePathGiven);
    if (!isPlainAbsolutePath(path) || !isPlainAbsolutePath(sourcePath)) {
        error_ = ENOENT;
        return;
    }
    struct stat holder {};
    ::stat(folderOf(path).constData(), &holder);
    struct timespec noted {};
    ::clock_gettime(CLOCK_REALTIME, &noted);
    QByteArray text = "Path=" + encoded(path) + "\nKind=" + (isFolder ? "folder" : "file") + "\nDevice="
        + QByteArray::number(quint64(holder.st_dev)) + "\nSource=" + encoded(sourcePath) + "\nSourceInode="
        + QByteArray::number(quint64(source.st_ino)) + "\nSourceKind=" + (S_ISDIR(source.st_mode) ? "folder" : "file")
        + "\nSourceSize=" + QByteArray::number(qint64(source.st_size)) + "\nSourceModified="
        + timeText(source.st_mtim) + '\n' + volumeLines(path, holder.st_dev) + "Noted=" + timeText(noted) + '\n';
    // Synced before the claim, so that no placeholder is ever made without its note.
    fd_ = openNote(text, &name_, &folderFd_, &error_);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (fd_ >= 0 && now.tv_sec > noted.tv_sec + kClaimWindowSeconds / 2) {
        // Written too slowly for the claim to follow within its window.
        qWarning("No name is claimed: the note took %lld seconds to be written in %s", qint64(now.tv_sec - noted.tv_sec),
                 qUtf8Printable(notesFolderPath()));
        closeNote(fd_, folderFd_, name_, false);
        fd_ = folderFd_ = -1;
        name_.clear();
        error_ = ETIMEDOUT;
    }
}

bool ClaimNote::placed(const struct stat& placeholder)
{
    if (fd_ < 0)
        return false;
    // Synced: a note that lost these lines would judge only by its window. Only with its last line is
    // the identity whole.
    const QByteArray text = "Inode=" + QByteArray::number(quint64(placeholder.st_ino)) + "\nPlaceholderDevice="
        + QByteArray::number(quint64(placeholder.st_dev)) + "\nModified=" + timeText(placeholder.st_mtim) + "\nEnd\n";
    if (writeSynced(fd_, text))
        return true;
    error_ = errno != 0 ? errno : EIO;
    qWarning("A claimed name is given up: its note in %s could not be completed (%s)", qUtf8Printable(notesFolderPath()),
             std::strerror(error_));
    return false;
}

void ClaimNote::left()
{
    kept_ = true;
}

ClaimNote::~ClaimNote()
{
    closeNote(fd_, folderFd_, name_, kept_);
}

int removeClaimLeftovers(QStringList* left)
{
    const auto folder = std::make_shared<Fd>(openNotesFolder(false));
    if (folder->get() < 0) {
        const int error = errno;
        if (error != ENOENT)
            qWarning("The claims folder %s is left as it is: %s", qUtf8Printable(notesFolderPath()),
                     qUtf8Printable(folderRefusal(error)));
        return 0;
    }
    // Each volume's notes on a thread of their own: one that does not answer holds up only its own.
    QMap<QString, QList<StaleNote>> byVolume;
    for (StaleNote& stale : staleNotes(folder->get(), true))
        if (relocate(&stale.note))  // its volume is not mounted: the note waits for it
            byVolume[volumeKeyOf(stale.note)].append(std::move(stale));
    const auto tally = std::make_shared<SweepTally>();
    tally->volumesLeft = int(byVolume.size());
    for (const QList<StaleNote>& notes : std::as_const(byVolume))
        std::thread(judgeNotesOfVolume, folder, notes, tally).detach();
    std::unique_lock lock(tally->lock);
    tally->done.wait_for(lock, std::chrono::milliseconds(kClaimSweepWaitMs), [&] { return tally->volumesLeft == 0; });
    if (left)
        *left += tally->left;
    return tally->removed;
}

bool takeNotedPlaceholder(const QByteArray& path)
{
    const QByteArray wanted = plainPath(path);
    const Fd folder(openNotesFolder(false));
    if (wanted.isEmpty() || folder.get() < 0)
        return false;
    for (StaleNote& stale : staleNotes(folder.get(), false)) {
        Note& note = stale.note;
        if (!note.aside.isEmpty() || !relocate(&note) || note.path != wanted)
            continue;
        // Another judge of this very note is at that volume: it is waited for, a while.
        QElapsedTimer waited;
        waited.start();
        bool locked = lockNote(stale.fd->get());
        for (; !locked && waited.elapsed() < kTakeWaitMs; locked = lockNote(stale.fd->get()))
            QThread::msleep(20);
        if (!locked || !stillNamed(folder.get(), stale.name, stale.fd->get()))
            continue;
        const Outcome outcome = removePlaceholderOf(note);
        if (outcome == Outcome::Removed || outcome == Outcome::NotThere || outcome == Outcome::NotOurs)
            removeNote(folder.get(), stale.name);
        if (outcome == Outcome::Removed)
            return true;
    }
    return false;
}

QStringList takeLeftPlaceholders()
{
    return std::exchange(leftOnThisThread, {});
}

void noteLeftPlaceholder(const QByteArray& path)
{
    leftOnThisThread.append(decodeNativePath(path));
}

}  // namespace pl
