#include "actions/QVSVFileOps.h"

#include "actions/QVSVJobGate.h"

#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/renames.h"
#include "platform/trash.h"
#include "platform/unheldattributes.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QCryptographicHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace actions {

namespace {

QMutex hookLock;
FaultHook& currentHook = *new FaultHook;

// Paths are cut and joined alike in both forms: a separator is the same byte in the text and on disk.
template <class Text>
Text withoutSlashesAtEnd(const Text& path);

template <class Text>
Text cutToParent(const Text& path)
{
    const Text p = withoutSlashesAtEnd(path);
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0)
        return Text(".");
    if (slash == 0)
        return Text("/");
    return p.left(slash);
}

template <class Text>
Text withoutSlashesAtEnd(const Text& path)
{
    Text p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

template <class Text>
Text cutToName(const Text& path)
{
    const Text p = withoutSlashesAtEnd(path);
    if (p == Text("/"))
        return Text();
    return p.mid(p.lastIndexOf('/') + 1);
}

template <class Text>
Text joined(const Text& folder, const Text& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

int errnoOr(int result) { return result == 0 ? 0 : (errno ? errno : EIO); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { const int fd = fd_; fd_ = -1; return fd; }
private:
    int fd_;
};

}  // namespace

int folderEntries(const pl::EncodedPath& path, QList<pl::EncodedPath>* names)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(pl::EncodedPath(pl::decodeNativePath(name), name));
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

namespace {

int writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

// The names of an open item's extended attributes; the access lists are among them
// (system.posix_acl_access, system.posix_acl_default).
int attributeNames(int fd, QList<QByteArray>* names)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno;  // a volume without attributes: there are none
        std::vector<char> list(size_t(size) + 1);
        const ssize_t n = ::flistxattr(fd, list.data(), list.size());
        if (n < 0 && errno == ERANGE)
            continue;  // it grew meanwhile
        if (n < 0)
            return errno;
        for (const QByteArray& name : QByteArray(list.data(), n).split('\0'))
            if (!name.isEmpty())
                names->append(name);
        return 0;
    }
    return EIO;
}

// The security labels of a file are the target system's to give; every other attribute is the item's.
bool isTargetsOwn(const QByteArray& name)
{
    return name.startsWith("security.");
}

int copyAttributes(int from, int to, const pl::EncodedPath& target)
{
    QList<QByteArray> names;
    if (const int error = attributeNames(from, &names))
        return error;
    for (const QByteArray& name : std::as_const(names)) {
        std::vector<char> value;
        ssize_t n = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size_t(size) + 1);
            n = ::fgetxattr(from, name.constData(), value.data(), value.size());
            if (n >= 0 || errno != ERANGE)
                break;
        }
        if (n < 0) {
            if (errno == ENODATA)
                continue;  // removed meanwhile
            return errno;
        }
        int error = FileOps::fault(FileOp::CopyAttributes, target.text());
        if (error == 0 && ::fsetxattr(to, name.constData(), value.data(), size_t(n), 0) != 0)
            error = errno;
        if (error == 0 || isTargetsOwn(name))
            continue;
        // The target cannot keep what the item carries: the copy is not made.
        return pl::volumeHoldsNone(error) || error == E2BIG || error == ENOSPC ? ENOTSUP : error;
    }
    return 0;
}

// A volume that holds no modes or times of its own (FAT, exFAT, many shares) gives the copy its own: the
// copy is still made. What the item carries beyond them, its attributes and access lists, it keeps or is
// not made (copyAttributes).
int keepModeOf(int fd, const struct stat& source)
{
    if (::fchmod(fd, source.st_mode & 07777) != 0 && !pl::volumeHoldsNone(errno))
        return errno;
    return 0;
}

int keepTimesOf(int fd, const struct stat& source)
{
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(fd, times) != 0 && !pl::volumeHoldsNone(errno))
        return errno;
    return 0;
}

int hashOf(int fd, QByteArray* hash, qint64* size)
{
    QCryptographicHash sum(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        sum.addData(QByteArrayView(buffer.data(), n));
        total += n;
    }
    *hash = sum.result();
    *size = total;
    return 0;
}

bool sameState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Appends the item just made to the copy's list; answers its index.
qsizetype noteMade(CopyManifest* made, const pl::EncodedPath& relative, const struct stat& st)
{
    made->append({relative, ItemIdentity::fromStat(st)});
    return made->size() - 1;
}

int copyFile(const pl::EncodedPath& from, const pl::EncodedPath& to, const struct stat& source, CopyManifest* made,
             const pl::EncodedPath& relative)
{
    Fd in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return errno;
    if (const int error = FileOps::fault(FileOp::CopyData, to.text()))
        return error;
    Fd out(::open(to.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  source.st_mode & 07777));
    if (out.get() < 0)
        return errno;
    struct stat made0 {};
    if (::fstat(out.get(), &made0) != 0)
        return errno;
    const qsizetype index = noteMade(made, relative, made0);
    std::vector<char> buffer(1 << 20);
    QCryptographicHash sum(QCryptographicHash::Sha256);
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (const int error = writeAll(out.get(), buffer.data(), n))
            return error;
        sum.addData(QByteArrayView(buffer.data(), n));
        copied += n;
    }
    if (copied != source.st_size)
        return EIO;  // the source changed while it was read
    if (const int error = keepModeOf(out.get(), source))
        return error;
    if (const int error = copyAttributes(in.get(), out.get(), to))
        return error;
    if (const int error = keepTimesOf(out.get(), source))
        return error;
    if (::fsync(out.get()) != 0)
        return errno;
    // Read back: the copy holds the bytes that were read, and the source did not change meanwhile.
    QByteArray written;
    qint64 writtenSize = 0;
    if (const int error = hashOf(out.get(), &written, &writtenSize))
        return error;
    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        return errno;
    if (written != sum.result() || writtenSize != copied || !sameState(source, after))
        return EIO;
    struct stat done {};
    if (::fstat(out.get(), &done) != 0)
        return errno;
    (*made)[index].identity = ItemIdentity::fromStat(done);
    if (::close(out.release()) != 0)
        return errno;
    return 0;
}

int copyInto(const pl::EncodedPath& from, const pl::EncodedPath& to, CopyManifest* made,
             const pl::EncodedPath& relative)
{
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size) + 1 + 4096);
        const ssize_t n = ::readlink(from.constData(), target.data(), target.size() - 1);
        if (n < 0)
            return errno;
        target[size_t(n)] = 0;
        if (::symlink(target.data(), to.constData()) != 0)
            return errno;
        struct stat link {};
        if (::lstat(to.constData(), &link) != 0)
            return errno;
        noteMade(made, relative, link);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.constData(), 0700) != 0)
            return errno;
        const Fd target(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat folder {};
        if (target.get() < 0 || ::fstat(target.get(), &folder) != 0)
            return errno;
        noteMade(made, relative, folder);
        QList<pl::EncodedPath> names;
        if (const int error = folderEntries(from, &names))
            return error;
        for (const pl::EncodedPath& name : std::as_const(names))
            if (const int error = copyInto(joinPath(from, name), joinPath(to, name), made,
                                           relative.bytes().isEmpty() ? name : joinPath(relative, name)))
                return error;
        const Fd source(::open(from.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (source.get() < 0)
            return errno;
        if (const int error = keepModeOf(target.get(), st))
            return error;
        // The default access list a folder hands to new items is set last: the copies inside keep their own.
        if (const int error = copyAttributes(source.get(), target.get(), to))
            return error;
        if (const int error = keepTimesOf(target.get(), st))
            return error;
        if (::fsync(target.get()) != 0)
            return errno;
        return 0;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st, made, relative);
    return ENOTSUP;  // devices, sockets and pipes are not copied
}

// A copy being written, or a link about to replace an item, is named ".sorvane-part-<process>-<serial>"
// in its folder, and a
// note of that path stays in the state folder until the copy is in place or removed.
const QString kTemporaryCopyPrefix = QStringLiteral(".sorvane-part-");
std::atomic<quint64> copySerial{0};

QString copyNotesFolder()
{
    return pl::stateFolder() + QStringLiteral("/copies");
}

// A note holds the temporary's path and, when it lies on another volume than the startup one, that
// volume's mount point and identity, each after a NUL (no path holds one): the clean-up finds the volume
// again wherever it is mounted, and waits while it is not.
QByteArray copyNoteText(const pl::EncodedPath& temporary)
{
    QByteArray text = temporary.bytes();
    const pl::MountTable table = pl::currentMountTable();
    const pl::Volume* volume = table.volumeForNativePath(temporary.text());
    if (volume && !volume->isStartup) {
        const pl::VolumeIdentity identity = pl::volumeIdentityAt(volume->mountPoint);
        text += '\0' + pl::encodeNativePath(volume->mountPoint) + '\0' + identity.uuid.toUtf8() + '\0'
            + identity.label.toUtf8();
    }
    return text;
}

// Writes the note of a copy about to be made; answers its path (empty when it cannot be kept: the copy
// is still made whole or not at all, only what a kill would leave is not found at the next start).
pl::EncodedPath writeCopyNote(const pl::EncodedPath& temporary, const QString& serial)
{
    const QString folder = copyNotesFolder();
    if (!QDir().mkpath(folder))
        return pl::EncodedPath();
    const pl::EncodedPath note(folder + QLatin1Char('/') + serial);
    Fd fd(::open(note.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return pl::EncodedPath();
    const QByteArray text = copyNoteText(temporary);
    if (writeAll(fd.get(), text.constData(), text.size()) != 0) {
        ::unlink(note.constData());
        return pl::EncodedPath();
    }
    return note;
}

// Where the temporary of a note is now: on its volume wherever that is mounted; false while the volume
// is not mounted.
bool temporaryOfNote(const QByteArray& text, pl::EncodedPath* temporary)
{
    const QList<QByteArray> fields = text.split('\0');
    QByteArray path = fields.value(0);
    if (fields.size() >= 4) {
        const QByteArray top = fields.at(1);
        const pl::VolumeIdentity identity{QString::fromUtf8(fields.at(2)), QString::fromUtf8(fields.at(3))};
        if (!identity.isEmpty()) {
            const QString mountedAt = pl::mountPointOfVolume(identity);
            if (mountedAt.isEmpty())
                return false;
            if (!top.isEmpty() && path.startsWith(QByteArray(top + '/')))
                path = pl::encodeNativePath(mountedAt) + path.mid(top.size());
        }
    }
    *temporary = pl::EncodedPath(pl::decodeNativePath(path), path);
    return true;
}

void syncFolder(const pl::EncodedPath& folder)
{
    const Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Puts a finished copy under its name without replacing anything there.
int renameIntoPlace(const pl::EncodedPath& temporary, const pl::EncodedPath& to)
{
    return pl::renameWithoutReplacing(AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData());
}

void removeWithoutFaults(const pl::EncodedPath& path)
{
    const FaultHook saved = [] { QMutexLocker locker(&hookLock); return currentHook; }();
    FileOps::setFaultHook({});
    FileOps::removeTree(path);
    FileOps::setFaultHook(saved);
}

}  // namespace

void FileOps::setFaultHook(FaultHook hook)
{
    QMutexLocker locker(&hookLock);
    currentHook = std::move(hook);
}

int FileOps::fault(FileOp op, const QString& path)
{
    FaultHook hook;
    {
        QMutexLocker locker(&hookLock);
        hook = currentHook;
    }
    if (!hook)
        return 0;
    const JobGate::Away away;  // a test's hook may stand for a volume that does not answer
    return hook(op, path);
}

void FileOps::step(const char* name)
{
    fault(FileOp::Step, QString::fromLatin1(name));
}

int FileOps::inspect(const pl::EncodedPath& path, struct stat* st)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::Inspect, path.text()))
        return error;
    return errnoOr(::lstat(path.constData(), st));
}

bool FileOps::samePlacedItem(const pl::EncodedPath& path, const struct stat& st)
{
    struct stat there {};
    return ::lstat(path.constData(), &there) == 0 && (there.st_mode & S_IFMT) == (st.st_mode & S_IFMT)
           && there.st_size == st.st_size && there.st_mtim.tv_sec == st.st_mtim.tv_sec
           && there.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

int FileOps::renameNoReplace(const pl::EncodedPath& from, const pl::EncodedPath& to)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::Rename, from.text()))
        return error;
    return pl::renameWithoutReplacing(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

int FileOps::makeFolder(const pl::EncodedPath& path, mode_t mode)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::MakeFolder, path.text()))
        return error;
    return errnoOr(::mkdir(path.constData(), mode));
}

int FileOps::makeFolders(const pl::EncodedPath& path, QList<pl::EncodedPath>* created)
{
    const JobGate::Away away;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const pl::EncodedPath parent = parentOf(path);
    if (parent.bytes() != path.bytes())
        if (const int error = makeFolders(parent, created))
            return error;
    const int error = makeFolder(path);
    if (error == 0 && created)
        created->append(path);
    return error == EEXIST ? 0 : error;
}

int FileOps::removeFile(const pl::EncodedPath& path)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::RemoveFile, path.text()))
        return error;
    return errnoOr(::unlink(path.constData()));
}

int FileOps::removeEmptyFolder(const pl::EncodedPath& path)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::RemoveFolder, path.text()))
        return error;
    return errnoOr(::rmdir(path.constData()));
}

int FileOps::removeTree(const pl::EncodedPath& path)
{
    const JobGate::Away away;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return removeFile(path);
    QList<pl::EncodedPath> names;
    if (const int error = folderEntries(path, &names))
        return error;
    for (const pl::EncodedPath& name : std::as_const(names))
        if (const int error = removeTree(joinPath(path, name)))
            return error;
    return removeEmptyFolder(path);
}

int FileOps::copyTree(const pl::EncodedPath& from, const pl::EncodedPath& to, CopyManifest* made)
{
    const JobGate::Away away;
    CopyManifest own;
    CopyManifest* parts = made ? made : &own;
    parts->clear();
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    const pl::EncodedPath folder = parentOf(to);
    pl::EncodedPath temporary;
    pl::EncodedPath note;
    int error = EEXIST;
    // A temporary name taken already (a leftover of an earlier process of the same id) is passed by.
    for (int attempt = 0; attempt < 100 && error == EEXIST && parts->isEmpty(); ++attempt) {
        if (!note.bytes().isEmpty())
            ::unlink(note.constData());
        const QString serial = QStringLiteral("%1-%2").arg(::getpid()).arg(++copySerial);
        temporary = joinPath(folder, pl::EncodedPath(kTemporaryCopyPrefix + serial));
        note = writeCopyNote(temporary, serial);
        if (note.bytes().isEmpty())
            qWarning("The note of a copy in progress could not be written");
        error = copyInto(from, temporary, parts, pl::EncodedPath());
    }
    if (error == 0) {
        syncFolder(folder);
        step("copy-written");
        error = renameIntoPlace(temporary, to);
    }
    if (error == 0) {
        syncFolder(folder);
    } else if (!parts->isEmpty() && ::lstat(temporary.constData(), &st) == 0) {
        // Only what this copy made is removed: the item under the temporary name it created itself.
        // Where the volume's numbers do not last, the item under that name is known by its kind, size and time.
        const ItemIdentity top = parts->first().identity;
        if (pl::inodeNumbersLastAt(temporary.text()) ? st.st_dev == top.device && st.st_ino == top.inode
                                                     : ItemIdentity::fromStat(st).sameItemInPlace(top))
            removeWithoutFaults(temporary);
    }
    if (!note.bytes().isEmpty())
        ::unlink(note.constData());
    if (error != 0)
        parts->clear();
    return error;
}

int FileOps::replaceByHardLink(const pl::EncodedPath& master, const struct stat& masterNow, const pl::EncodedPath& item,
                               const std::function<int()>& stillTheItem)
{
    const JobGate::Away away;
    if (const int error = fault(FileOp::MakeLink, item.text()))
        return error;
    const pl::EncodedPath folder = parentOf(item);
    pl::EncodedPath temporary;
    pl::EncodedPath note;
    int error = EEXIST;
    // A temporary name taken already (a leftover of an earlier process of the same id) is passed by.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        if (!note.bytes().isEmpty())
            ::unlink(note.constData());
        const QString serial = QStringLiteral("%1-%2").arg(::getpid()).arg(++copySerial);
        temporary = joinPath(folder, pl::EncodedPath(kTemporaryCopyPrefix + serial));
        note = writeCopyNote(temporary, serial);
        if (note.bytes().isEmpty())
            qWarning("The note of a link in progress could not be written");
        error = errnoOr(::link(master.constData(), temporary.constData()));
    }
    struct stat made {};
    const bool madeHere = error == 0 && ::lstat(temporary.constData(), &made) == 0;
    if (error == 0) {
        // Where the volume numbers its items anew, master's file is told by its kind, size and time.
        const bool isMasters = madeHere && S_ISREG(made.st_mode)
                               && (pl::inodeNumbersLastAt(temporary.text())
                                       ? made.st_dev == masterNow.st_dev && made.st_ino == masterNow.st_ino
                                       : FileOps::samePlacedItem(temporary, masterNow));
        step("hard-link-made");
        error = !isMasters ? ENOENT : stillTheItem ? stillTheItem() : 0;
    }
    if (error == 0 && (error = fault(FileOp::Rename, item.text())) == 0)
        error = errnoOr(::rename(temporary.constData(), item.constData()));
    if (error == 0) {
        syncFolder(folder);
    } else if (madeHere) {
        // Only the name made here goes: another name of master's file, never the item.
        struct stat there {};
        if (::lstat(temporary.constData(), &there) == 0 && there.st_dev == made.st_dev && there.st_ino == made.st_ino)
            ::unlink(temporary.constData());
    }
    if (!note.bytes().isEmpty())
        ::unlink(note.constData());
    return error;
}

int FileOps::removeCopy(const pl::EncodedPath& path, const CopyManifest& made, QList<LeftItem>* left)
{
    const JobGate::Away away;
    const bool inodeNumbersLast = pl::inodeNumbersLastAt(path.text());
    int firstError = 0;
    QSet<QByteArray> madeHere;
    QSet<QByteArray> said;
    for (const CopiedPart& part : made)
        madeHere.insert(part.relativePath.bytes());
    // Deeper items were written after their folder: taken from the last, each folder comes after what
    // it held.
    for (qsizetype i = made.size() - 1; i >= 0; --i) {
        const CopiedPart& part = made.at(i);
        const pl::EncodedPath item = part.relativePath.bytes().isEmpty() ? path : joinPath(path, part.relativePath);
        struct stat st {};
        if (::lstat(item.constData(), &st) != 0)
            continue;  // gone already
        if (!ItemIdentity::fromStat(st).sameItem(part.identity, inodeNumbersLast)) {
            left->append({item.text(), LeftItem::Why::Changed, 0});
            said.insert(part.relativePath.bytes());
            continue;
        }
        const int error = part.identity.isFolder ? removeEmptyFolder(item) : removeFile(item);
        if (error == 0 || (part.identity.isFolder && (error == ENOTEMPTY || error == EEXIST)))
            continue;  // a folder that still holds something stays, and what it holds is said below
        left->append({item.text(), LeftItem::Why::Failed, error});
        said.insert(part.relativePath.bytes());
        if (firstError == 0)
            firstError = error;
    }
    // What stands in the copy now and was not made by it (nor said already) was put there since.
    std::function<void(const pl::EncodedPath&)> sayAdded = [&](const pl::EncodedPath& relative) {
        const pl::EncodedPath folder = relative.bytes().isEmpty() ? path : joinPath(path, relative);
        QList<pl::EncodedPath> names;
        if (folderEntries(folder, &names) != 0)
            return;
        std::sort(names.begin(), names.end(),
                  [](const pl::EncodedPath& a, const pl::EncodedPath& b) { return a.text() < b.text(); });
        for (const pl::EncodedPath& name : std::as_const(names)) {
            const pl::EncodedPath inner = relative.bytes().isEmpty() ? name : joinPath(relative, name);
            if (said.contains(inner.bytes()))
                continue;
            if (!madeHere.contains(inner.bytes())) {
                left->append({joinPath(path, inner).text(), LeftItem::Why::Added, 0});
                continue;
            }
            sayAdded(inner);
        }
    };
    struct stat top {};
    if (!made.isEmpty() && made.first().identity.isFolder && !said.contains(QByteArray())
        && ::lstat(path.constData(), &top) == 0 && ItemIdentity::fromStat(top).sameItem(made.first().identity, inodeNumbersLast))
        sayAdded(pl::EncodedPath());
    return firstError;
}

int FileOps::removeLeftoverCopies()
{
    const pl::EncodedPath folder(copyNotesFolder());
    QList<pl::EncodedPath> notes;
    if (folderEntries(folder, &notes) != 0)
        return 0;
    int removed = 0;
    for (const pl::EncodedPath& serial : std::as_const(notes)) {
        const qint64 pid = serial.text().section(QLatin1Char('-'), 0, 0).toLongLong();
        if (pid == ::getpid() || pl::processIsRunning(pid))
            continue;  // a copy of a running program
        const pl::EncodedPath note = joinPath(folder, serial);
        QFile file;
        const int fd = ::open(note.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        QByteArray bytes;
        if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            bytes = file.read(1 << 16);
        else if (fd >= 0)
            ::close(fd);
        pl::EncodedPath temporary;
        if (!temporaryOfNote(bytes, &temporary))
            continue;  // its volume is not mounted: the note waits for it
        // Only the item of the very name the note gives, which only a copy uses.
        if (temporary.text().startsWith(QLatin1Char('/'))
            && lastComponent(temporary.text()) == kTemporaryCopyPrefix + serial.text()) {
            struct stat st {};
            if (::lstat(temporary.constData(), &st) == 0) {
                removeWithoutFaults(temporary);
                ++removed;
            } else {
                // Gone only when its folder is there to say so: an absent folder may be a volume
                // that is not mounted, or one that cannot be read now.
                struct stat folder {};
                if (errno != ENOENT || ::stat(parentOf(temporary).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
                    continue;
            }
        }
        ::unlink(note.constData());
    }
    return removed;
}

int FileOps::appendBytes(int fd, const QByteArray& bytes, const QString& path)
{
    if (const int error = fault(FileOp::WriteRecord, path))
        return error;
    return writeAll(fd, bytes.constData(), bytes.size());
}

QString parentOf(const QString& path)
{
    return cutToParent(path);
}

QString lastComponent(const QString& path)
{
    return cutToName(path);
}

pl::EncodedPath lastComponent(const pl::EncodedPath& path)
{
    return pl::EncodedPath(cutToName(path.text()), cutToName(path.bytes()));
}

pl::EncodedPath withoutTrailingSlashes(const pl::EncodedPath& path)
{
    return pl::EncodedPath(withoutSlashesAtEnd(path.text()), withoutSlashesAtEnd(path.bytes()));
}

QString joinPath(const QString& folder, const QString& name)
{
    return joined(folder, name);
}

pl::EncodedPath parentOf(const pl::EncodedPath& path)
{
    return pl::EncodedPath(cutToParent(path.text()), cutToParent(path.bytes()));
}

pl::EncodedPath joinPath(const pl::EncodedPath& folder, const pl::EncodedPath& name)
{
    return pl::EncodedPath(joined(folder.text(), name.text()), joined(folder.bytes(), name.bytes()));
}

ItemIdentity ItemIdentity::fromStat(const struct stat& st)
{
    ItemIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modificationSeconds = st.st_mtim.tv_sec;
    identity.modificationNanoseconds = st.st_mtim.tv_nsec;
    identity.isFolder = S_ISDIR(st.st_mode);
    return identity;
}

}  // namespace actions
