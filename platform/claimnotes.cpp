#include "platform/claimnotes.h"

#include "platform/checkedfilewriter.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/renames.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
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

// A note is named "<process>-<serial>" in the claims folder.
QString notesFolder()
{
    return stateFolder() + QStringLiteral("/claims");
}

std::atomic<quint64> noteSerial{0};

// The notes of this process whose claim is under way: theirs to finish, nobody else's to judge.
QMutex& inFlightLock = *new QMutex;
QSet<QByteArray>& inFlight = *new QSet<QByteArray>;

thread_local QStringList leftOnThisThread;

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

QByteArray encoded(const QByteArray& bytes)
{
    return bytes.toPercentEncoding("/");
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
    {
        QMutexLocker locker(&lock);
        if (const auto found = known.constFind(device); found != known.constEnd()) {
            struct stat top {};
            if (found->mountPoint.isEmpty()
                || (::stat(found->mountPoint.constData(), &top) == 0 && top.st_dev == device))
                return *found;
        }
    }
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
    bool isFolder = false;
    dev_t device = 0;  // of the folder holding the name, when noted
    QByteArray sourcePath;
    ino_t sourceInode = 0;
    bool sourceIsFolder = false;
    qint64 sourceSize = 0;
    struct timespec sourceModified {};
    struct timespec noted {};
    QByteArray mountPoint;
    VolumeIdentity identity;
    bool placed = false;  // the placeholder's identity was noted
    ino_t inode = 0;
    dev_t placeholderDevice = 0;
    struct timespec modified {};
};

bool parseNote(const QByteArray& text, Note* note)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line == "End") {
            note->placed = true;  // the placeholder's identity is whole: a note cut before says none
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "Path")
            note->path = QByteArray::fromPercentEncoding(value);
        else if (key == "Aside")
            note->aside = QByteArray::fromPercentEncoding(value);
        else if (key == "NewPath")
            note->newPath = QByteArray::fromPercentEncoding(value);
        else if (key == "Kind")
            note->isFolder = value == "folder";
        else if (key == "Device")
            note->device = dev_t(value.toULongLong());
        else if (key == "Source")
            note->sourcePath = QByteArray::fromPercentEncoding(value);
        else if (key == "SourceInode")
            note->sourceInode = ino_t(value.toULongLong());
        else if (key == "SourceKind")
            note->sourceIsFolder = value == "folder";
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
        else if (key == "Inode")
            note->inode = ino_t(value.toULongLong());
        else if (key == "PlaceholderDevice")
            note->placeholderDevice = dev_t(value.toULongLong());
        else if (key == "Modified")
            note->modified = timeOf(value);
    }
    return note->path.startsWith('/');
}

bool readNote(const QByteArray& notePath, Note* note)
{
    const int fd = ::open(notePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 16);)
        text.append(buffer, n);
    ::close(fd);
    return parseNote(text, note);
}

// Where the volume of a note is mounted now, and the note's paths moved there; false while it is not.
bool relocate(Note* note)
{
    if (note->identity.isEmpty() || note->mountPoint.isEmpty())
        return true;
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
    // Cut before its identity was noted: only while the source stands where it was, and made no earlier
    // than the note (by up to the two seconds of a FAT time).
    return sourceStillInPlace(note, inodesLast) && st.st_mtim.tv_sec + 2 >= note.noted.tv_sec;
}

enum class Outcome { Removed, NotThere, NotOurs, Waits, Refused };

// Judges and removes the placeholder of one note (its paths where its volume is now).
Outcome removePlaceholderOf(const Note& note)
{
    struct stat st {};
    if (::lstat(note.path.constData(), &st) != 0) {
        const int lookError = errno;
        struct stat folder {};
        const QByteArray parent = note.path.left(qMax<qsizetype>(1, note.path.lastIndexOf('/')));
        // Gone only when its folder is there to say so: an absent folder may be a volume not mounted.
        if (lookError == ENOENT && ::stat(parent.constData(), &folder) == 0 && S_ISDIR(folder.st_mode))
            return Outcome::NotThere;
        return Outcome::Waits;
    }
    if (!isTheNotedPlaceholder(note, st))
        return Outcome::NotOurs;
    if ((note.isFolder ? ::rmdir(note.path.constData()) : ::unlink(note.path.constData())) == 0)
        return Outcome::Removed;
    if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT)
        return Outcome::NotOurs;  // filled or taken meanwhile: another's now
    return Outcome::Refused;
}

// Puts an item set aside back under its name, or under the new one when its own is taken meanwhile;
// answers whether the note is done with.
bool putBack(const Note& note)
{
    struct stat st {};
    if (::lstat(note.aside.constData(), &st) != 0)
        return errno == ENOENT
            && ::stat(note.aside.left(qMax<qsizetype>(1, note.aside.lastIndexOf('/'))).constData(), &st) == 0;
    for (const QByteArray& name : {note.path, note.newPath})
        if (name.startsWith('/') && renameWithoutReplacing(AT_FDCWD, note.aside.constData(), AT_FDCWD, name.constData()) == 0)
            return true;
    return false;
}

QStringList staleNoteNames()
{
    QStringList names;
    DIR* dir = ::opendir(encodeNativePath(notesFolder()).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || processOfNoteRuns(name))
            continue;
        names.append(QString::fromLatin1(name));
    }
    ::closedir(dir);
    return names;
}

// One note at a time: the start's clean-up and a rename taking a name's place may meet on one.
QRecursiveMutex& judgeLock = *new QRecursiveMutex;

}  // namespace

namespace {

// The lines that find a path's volume again wherever it is mounted next.
QByteArray volumeLines(const QByteArray& path, dev_t device)
{
    const VolumeOfNote volume = volumeOf(path, device);
    if (volume.mountPoint.isEmpty() || volume.identity.isEmpty())
        return QByteArray();
    return "Volume=" + encoded(volume.mountPoint) + "\nVolumeUUID=" + encoded(volume.identity.uuid.toUtf8())
        + "\nVolumeLabel=" + encoded(volume.identity.label.toUtf8()) + '\n';
}

// Writes a new note, synced, under a name of this process's own (in flight until closeNote); answers
// its descriptor, or -1 when it cannot be kept.
int openNote(const QByteArray& text, QByteArray* name)
{
    const QString folder = notesFolder();
    if (!QDir().mkpath(folder))
        return -1;
    *name = QByteArray::number(::getpid()) + '-' + QByteArray::number(++noteSerial);
    {
        QMutexLocker locker(&inFlightLock);
        inFlight.insert(*name);
    }
    const QByteArray notePath = encodeNativePath(folder) + '/' + *name;
    const int fd = openRegularFile(notePath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0600);
    if (fd < 0)
        return -1;
    if (::write(fd, text.constData(), size_t(text.size())) != text.size() || ::fdatasync(fd) != 0) {
        ::close(fd);
        ::unlink(notePath.constData());
        return -1;
    }
    return fd;
}

void closeNote(int fd, const QByteArray& name, bool keep)
{
    if (fd >= 0) {
        ::close(fd);
        if (!keep)
            ::unlink(QByteArray(encodeNativePath(notesFolder()) + '/' + name).constData());
    }
    if (!name.isEmpty()) {
        QMutexLocker locker(&inFlightLock);
        inFlight.remove(name);
    }
}

}  // namespace

AsideNote::AsideNote(const QByteArray& hiddenPath, const QByteArray& originalPath, const QByteArray& newPath)
{
    struct stat holder {};
    if (!hiddenPath.startsWith('/') || !originalPath.startsWith('/')
        || ::stat(originalPath.left(qMax<qsizetype>(1, originalPath.lastIndexOf('/'))).constData(), &holder) != 0)
        return;
    const QByteArray text = "Aside=" + encoded(hiddenPath) + "\nPath=" + encoded(originalPath) + "\nNewPath="
        + encoded(newPath) + '\n' + volumeLines(originalPath, holder.st_dev);
    fd_ = openNote(text, &name_);
}

AsideNote::~AsideNote()
{
    closeNote(fd_, name_, false);
}

ClaimNote::ClaimNote(const QByteArray& path, bool isFolder, const QByteArray& sourcePath, const struct stat& source)
{
    if (!path.startsWith('/'))
        return;
    struct stat holder {};
    const QByteArray parent = path.left(qMax<qsizetype>(1, path.lastIndexOf('/')));
    ::stat(parent.constData(), &holder);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    QByteArray text = "Path=" + encoded(path) + "\nKind=" + (isFolder ? "folder" : "file") + "\nDevice="
        + QByteArray::number(quint64(holder.st_dev)) + "\nSource=" + encoded(sourcePath) + "\nSourceInode="
        + QByteArray::number(quint64(source.st_ino)) + "\nSourceKind=" + (S_ISDIR(source.st_mode) ? "folder" : "file")
        + "\nSourceSize=" + QByteArray::number(qint64(source.st_size)) + "\nSourceModified="
        + timeText(source.st_mtim) + "\nNoted=" + timeText(now) + '\n';
    text += volumeLines(path, holder.st_dev);
    // Synced before the claim, so that no placeholder is ever made without its note.
    fd_ = openNote(text, &name_);
}

void ClaimNote::placed(const struct stat& placeholder)
{
    if (fd_ < 0)
        return;
    // Not synced: a note that lost these lines still judges by the source left in its place. Only
    // with its last line is the identity whole.
    const QByteArray text = "Inode=" + QByteArray::number(quint64(placeholder.st_ino)) + "\nPlaceholderDevice="
        + QByteArray::number(quint64(placeholder.st_dev)) + "\nModified=" + timeText(placeholder.st_mtim) + "\nEnd\n";
    if (::write(fd_, text.constData(), size_t(text.size())) != text.size())
        return;
}

void ClaimNote::left()
{
    kept_ = true;
}

ClaimNote::~ClaimNote()
{
    closeNote(fd_, name_, kept_);
}

int removeClaimLeftovers(QStringList* left)
{
    const QByteArray folder = encodeNativePath(notesFolder());
    int removed = 0;
    for (const QString& name : staleNoteNames()) {
        const QByteArray notePath = folder + '/' + name.toLatin1();
        QMutexLocker locker(&judgeLock);
        Note note;
        if (!readNote(notePath, &note)) {
            ::unlink(notePath.constData());  // cut while written, before anything was claimed
            continue;
        }
        if (!relocate(&note))
            continue;  // its volume is not mounted: the note waits for it
        if (!note.aside.isEmpty()) {
            if (putBack(note))
                ::unlink(notePath.constData());
            continue;
        }
        switch (removePlaceholderOf(note)) {
        case Outcome::Removed:
            ++removed;
            [[fallthrough]];
        case Outcome::NotThere:
        case Outcome::NotOurs:
            ::unlink(notePath.constData());
            break;
        case Outcome::Refused:
            if (left)
                left->append(decodeNativePath(note.path));
            break;
        case Outcome::Waits:
            break;
        }
    }
    return removed;
}

bool takeNotedPlaceholder(const QByteArray& path)
{
    const QByteArray folder = encodeNativePath(notesFolder());
    for (const QString& name : staleNoteNames()) {
        const QByteArray notePath = folder + '/' + name.toLatin1();
        QMutexLocker locker(&judgeLock);
        Note note;
        if (!readNote(notePath, &note) || !note.aside.isEmpty() || !relocate(&note) || note.path != path)
            continue;
        const Outcome outcome = removePlaceholderOf(note);
        if (outcome == Outcome::Removed || outcome == Outcome::NotThere || outcome == Outcome::NotOurs)
            ::unlink(notePath.constData());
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
