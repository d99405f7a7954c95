/*
 * Replaces a file by writing the new bytes to a temporary in the same folder and renaming it over
 * the name. A writer is used in the order open, write, commit: open settles the real target and
 * makes the temporary, write appends to it, and commit syncs, closes and renames it. Failing steps
 * go through fail(), which keeps the error and discards the temporary, so the old file stays until
 * the rename. Temporaries left by ended processes are known by the pattern of their names and
 * swept before a file's first write. Injected faults at the top make chosen steps fail, and
 * openRegularFileAt opens existing or new regular files without following a final link.
 */
#include "platform/checkedfilewriter.h"

#include "platform/paths.h"
#include "platform/unheldattributes.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace pl {

namespace checked_write_faults {
namespace {
// remaining counts down the calls left until the failing one; 0 means that no fault is set.
struct Fault {
    std::atomic<int> remaining{0};
    std::atomic<int> error{0};
};
// Indexed by the value of the Step, so a new step needs a slot here.
Fault faults[4];
std::atomic<bool> unnamedRefused{false};
std::mutex hookLock;
// Allocated and not freed, so that a write made while static objects are destroyed still finds it
// alive.
std::function<void(const QString&)>& openHook = *new std::function<void(const QString&)>;
QByteArray& killAtCommitOf = *new QByteArray;  // under hookLock
}  // namespace

// With nth 1 the next call of the step fails; with 3 two calls pass, the third fails and later
// ones pass again. The error is stored before the count, so a thread that sees the count also
// finds its error.
void failAt(Step step, int nth, int error)
{
    Fault& fault = faults[int(step)];
    fault.error = error;
    fault.remaining = nth;
}

void refuseUnnamedTemporaries(bool refuse)
{
    unnamedRefused = refuse;
}

void setOpenHook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard lock(hookLock);
    openHook = std::move(hook);
}

void killAtCommit(const QByteArray& fileName)
{
    const std::lock_guard lock(hookLock);
    killAtCommitOf = fileName;
}

void clear()
{
    for (Fault& fault : faults)
        fault.remaining = 0;
    unnamedRefused = false;
    setOpenHook({});
    killAtCommit({});
}

// The hook is copied under the lock and called outside it, so it may itself call setOpenHook
// without a deadlock.
static void opening(const QString& path)
{
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard lock(hookLock);
        hook = openHook;
    }
    if (hook)
        hook(path);
}

// SIGKILL cannot be caught and no destructor runs, so the named temporary stays in the folder as
// after a real crash. An empty name switches this off.
static void committing(const QByteArray& fileName)
{
    bool kill = false;
    {
        const std::lock_guard lock(hookLock);
        kill = !killAtCommitOf.isEmpty() && killAtCommitOf == fileName;
    }
    if (kill)
        ::raise(SIGKILL);
}

// The error a step must fail with now, or 0.
static int injected(Step step)
{
    Fault& fault = faults[int(step)];
    // Each call takes one count even when threads race: a failed exchange reloads remaining and
    // the loop tries again. A count of 3 becomes 2 and answers 0; a count of 1 becomes 0 and
    // answers the error.
    int remaining = fault.remaining.load();
    while (remaining > 0) {
        if (fault.remaining.compare_exchange_weak(remaining, remaining - 1))
            return remaining == 1 ? fault.error.load() : 0;
    }
    return 0;
}
}  // namespace checked_write_faults

namespace {

using checked_write_faults::Step;

QString kindOfSpecial(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Without a slash lastIndexOf answers -1, so mid starts at 0 and the whole path is the name.
QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString errnoWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr char kTemporaryMark[] = ".sorvane-";
constexpr int kTemporaryDigits = 16;
// "." + name + mark + digits fits NAME_MAX: a longer name is cut.
constexpr int kLongestNamePart = NAME_MAX - 1 - int(sizeof kTemporaryMark - 1) - kTemporaryDigits;

// With a NAME_MAX of 255 the cut comes at 255 - 1 - 9 - 16 = 229 bytes. Making and recognising a
// temporary both cut here, so the temporary of a longer name still matches its file.
QByteArray namePartOf(const QByteArray& fileName)
{
    return fileName.left(kLongestNamePart);
}

// Padding with zeros keeps the digits at 16, which lets isWriterTemporaryName find the mark by
// counting from the end: 0x1f is written as 000000000000001f.
QByteArray newTemporaryName(const QByteArray& fileName)
{
    return "." + namePartOf(fileName) + kTemporaryMark
           + QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(kTemporaryDigits, '0');
}

// The files whose old temporaries this process has already removed before its first write of them.
std::mutex sweptLock;
QSet<QByteArray>& sweptFiles = *new QSet<QByteArray>;

// Answers true once per path in this process. The path is entered before the sweep, so a second
// writer of the same file does not sweep as well.
bool firstWriteOf(const QByteArray& path)
{
    const std::lock_guard lock(sweptLock);
    if (sweptFiles.contains(path))
        return false;
    sweptFiles.insert(path);
    return true;
}

int removeLeftoversAt(int folderFd, const QByteArray& fileName, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // A fresh descriptor is opened because closedir closes the one it was given, while folderFd
    // stays the caller's and is still needed.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return 0;
    DIR* dir = ::fdopendir(listFd);
    // Without a DIR nothing has taken over listFd, so it is closed by hand.
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    // A younger temporary may belong to a writer still at work in another process.
    const time_t oldest = ::time(nullptr) - kWriterLeftoverAgeSeconds;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // The time limit is checked before each entry; what a large folder has left then simply
        // stays.
        if (clock.elapsed() > qint64(seconds * 1000))
            break;
        const QByteArray name(entry->d_name);
        if (!isWriterTemporaryName(name, fileName))
            continue;
        // Only an old regular file of this user with a single name is removed; a link is judged as
        // itself, not by its target.
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_nlink != 1 || st.st_mtime > oldest)
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace

bool isWriterTemporaryName(const QByteArray& name, const QByteArray& fileName)
{
    // For ".a.sorvane-" and 16 digits, 27 bytes, markAt is 27 - 16 - 9 = 2. A value below 2 leaves
    // no room for the dot and at least one byte of the file's name.
    const qsizetype markAt = name.size() - kTemporaryDigits - qsizetype(sizeof kTemporaryMark - 1);
    if (markAt < 2 || name.at(0) != '.' || QByteArrayView(name).sliced(markAt, sizeof kTemporaryMark - 1) != kTemporaryMark)
        return false;
    // Capitals are refused, since QByteArray::number writes hexadecimal in small letters.
    for (qsizetype i = name.size() - kTemporaryDigits; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // An empty fileName accepts the temporaries of any file.
    return fileName.isEmpty() || QByteArrayView(name).sliced(1, markAt - 1) == namePartOf(fileName);
}

int removeWriterLeftovers(const QString& folder, const QByteArray& fileName, double seconds)
{
    const int fd = ::open(encodeNativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int removed = removeLeftoversAt(fd, fileName, seconds);
    ::close(fd);
    return removed;
}

int removeWriterLeftoversOf(const QString& path)
{
    // A path that ends in a slash names no file, so there is nothing to look for.
    const QByteArray native = encodeNativePath(path);
    if (native.isEmpty() || native.endsWith('/'))
        return 0;
    return removeWriterLeftovers(decodeNativePath(folderOf(native)), nameOf(native));
}

CheckedFileWriter::CheckedFileWriter(QString path, LinkRule rule) : path_(std::move(path)), rule_(rule) {}

CheckedFileWriter::~CheckedFileWriter()
{
    // discard unlinks relative to folderFd_, so the folder must be closed after it.
    if (!committed_)
        discard();
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

// The error comes in by value because the close and unlink in discard may change errno. The answer
// is false so that callers can return it directly.
bool CheckedFileWriter::fail(int error, const QString& why)
{
    errorNumber_ = error;
    error_ = why.isEmpty() ? errnoWords(error) : why;
    discard();
    return false;
}

// Error number 0 marks a refusal by rule, not a failed system call, so why must not be empty.
bool CheckedFileWriter::refuse(const QString& why)
{
    return fail(0, why);
}

bool CheckedFileWriter::open()
{
    checked_write_faults::opening(path_);
    const QByteArray native = encodeNativePath(path_);
    if (native.isEmpty() || native.endsWith('/'))
        return fail(EISDIR);
    QByteArray target = native;
    struct stat st {};
    bool exists = false;
    // lstat sees a link as itself. ENOENT is no failure: the file is new and exists stays false.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(errno);
    } else if (S_ISLNK(st.st_mode) && rule_ == LinkRule::SetAside) {
        // exists stays false, so the new file does not take over the link's mode or owner. The
        // link is moved only in commit, when the new bytes are complete.
        linkInTheWay_ = true;
    } else if (S_ISLNK(st.st_mode)) {
        // st now describes the file behind the link, whose mode and owner are the ones to keep.
        if (::stat(native.constData(), &st) != 0)
            return fail(errno, errno == ENOENT ? QStringLiteral("it is a symbolic link that leads to no file")
                                               : errnoWords(errno));
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("it is a symbolic link to %1").arg(kindOfSpecial(st.st_mode)));
        char resolved[PATH_MAX];
        if (!::realpath(native.constData(), resolved))
            return fail(errno);
        // Writing to the resolved path replaces the file behind the link and leaves the link
        // standing.
        target = QByteArray(resolved);
        exists = true;
    } else if (!S_ISREG(st.st_mode)) {
        return refuse(QStringLiteral("it is %1").arg(kindOfSpecial(st.st_mode)));
    } else {
        exists = true;
    }
    folder_ = folderOf(target);
    name_ = nameOf(target);
    // Later steps work relative to this descriptor, so the temporary and the target stay in one
    // folder even if that folder is renamed meanwhile.
    folderFd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return fail(errno);
    if (firstWriteOf(folder_ + '/' + name_))
        removeLeftoversAt(folderFd_, name_, 5.0);
    // A new file gets 0666 less the umask, as a file a program creates; a replacement starts with no more
    // than the old file's own bits, which are then put back whole where the volume keeps modes.
    const mode_t createMode = exists ? (st.st_mode & 0777) : 0666;
    // An unnamed file vanishes with its last descriptor, so a crash during writing leaves nothing
    // behind. O_EXCL must not be added: it would forbid giving the file a name later.
    if (!checked_write_faults::unnamedRefused)
        fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    else
        errno = EOPNOTSUPP;
    if (fd_ >= 0) {
        unnamed_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS) {
        // A file system (or a kernel) without unnamed files.
        if (!createNamedTemporary(createMode))
            return false;
    } else {
        return failToCreate(errno);
    }
    return !exists || keepModeAndOwner(st);
}

bool CheckedFileWriter::keepModeAndOwner(const struct stat& old)
{
    // The umask does not apply to fchmod: an old 0664 made as 0644 under umask 022 becomes 0664
    // again.
    if (::fchmod(fd_, old.st_mode & 07777) != 0 && !volumeHoldsNone(errno))
        return fail(errno);
    // Only root can give a file back to its owner; anyone else writes files it owns or shares. A volume
    // that keeps no owners leaves the file as it makes it.
    if (::geteuid() == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    return true;
}

// No new file can be made beside the one written: said as the folder's permission when it is one, for
// there is nowhere else to write the new bytes without putting the old ones at risk.
bool CheckedFileWriter::failToCreate(int error)
{
    if (error == EACCES || error == EPERM)
        return fail(error, QStringLiteral("you have no permission to create files in the folder “%1”")
                               .arg(displayPath(decodeNativePath(folder_))));
    return fail(error);
}

bool CheckedFileWriter::createNamedTemporary(mode_t mode)
{
    // O_EXCL refuses a name already there, and only that case is worth another random name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = newTemporaryName(name_);
        fd_ = ::openat(folderFd_, temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        // Cleared so that discard does not unlink a name this writer did not create.
        temporary_.clear();
        return failToCreate(error);
    }
    return true;
}

// A link cannot replace a file: the whole file gets a free temporary name first, the rename then puts
// it in place.
bool CheckedFileWriter::nameUnnamedTemporary()
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = newTemporaryName(name_);
        int error = checked_write_faults::injected(Step::Link);
        // linkat does not replace an existing name, so EEXIST leads to another try; temporary_ is
        // set only once the link stands.
        if (!error && ::linkat(AT_FDCWD, procPath.constData(), folderFd_, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
            // Without /proc: the descriptor itself, which needs the right to look up any file.
            if (error == ENOENT)
                error = ::linkat(fd_, "", folderFd_, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        }
        if (!error) {
            temporary_ = name;
            return true;
        }
        if (error != EEXIST)
            return fail(error);
    }
    return fail(EEXIST);
}

bool CheckedFileWriter::write(const char* data, qsizetype size)
{
    // After a failure fd_ is -1 and the first error is kept; a writer that was never opened
    // answers EBADF.
    if (fd_ < 0)
        return error_.isEmpty() ? fail(EBADF) : false;
    qsizetype done = 0;
    while (done < size) {
        if (const int error = checked_write_faults::injected(Step::Write))
            return fail(error);
        // The kernel may take fewer bytes than asked: if 4 of 10 are taken, the next turn writes 6
        // from offset 4.
        const ssize_t n = ::write(fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        // No progress and no error would otherwise keep the loop going forever.
        if (n == 0)
            return fail(EIO);
        done += n;
    }
    return true;
}

bool CheckedFileWriter::commit()
{
    if (fd_ < 0)
        return error_.isEmpty() ? fail(EBADF) : false;
    // A full volume often shows only here, when the kernel places the bytes.
    if (const int error = checked_write_faults::injected(Step::Sync))
        return fail(error);
    // The bytes must be on disk before the rename, or a crash could leave the new name with
    // incomplete contents.
    if (::fsync(fd_) != 0)
        return fail(errno);
    if (unnamed_ && !nameUnnamedTemporary())
        return false;
    const int fd = fd_;
    // Forgotten before the close, because Linux releases the descriptor even when close reports an
    // error; a second close in discard could hit a number already reused.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (linkInTheWay_) {
        struct stat st {};
        // Looked at again, since the link may have gone or been replaced since open.
        if (::fstatat(folderFd_, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // The names tried are name.link, name.link-2 and so on to name.link-999;
            // RENAME_NOREPLACE keeps links set aside earlier.
            for (int n = 1; n < 1000; ++n) {
                QByteArray aside = name_ + ".link";
                if (n > 1)
                    aside += "-" + QByteArray::number(n);
                if (::renameat2(folderFd_, name_.constData(), folderFd_, aside.constData(), RENAME_NOREPLACE) == 0) {
                    setAside_ = aside;
                    break;
                }
                if (errno != EEXIST)
                    return fail(errno);
            }
            if (setAside_.isEmpty())
                return fail(EEXIST);
        }
    }
    checked_write_faults::committing(name_);
    int renameError = checked_write_faults::injected(Step::Rename);
    if (!renameError && ::renameat(folderFd_, temporary_.constData(), folderFd_, name_.constData()) != 0)
        renameError = errno;
    if (renameError) {
        // Puts the link back, unless something else has taken the name meanwhile.
        if (!setAside_.isEmpty())
            ::renameat2(folderFd_, setAside_.constData(), folderFd_, name_.constData(), RENAME_NOREPLACE);
        setAside_.clear();
        return fail(renameError);
    }
    // The temporary's name went with the rename, so there is nothing left for discard to unlink.
    temporary_.clear();
    committed_ = true;
    if (!setAside_.isEmpty())
        qWarning("A symbolic link stood in place of %s: it was set aside as %s and the file written anew",
                 qUtf8Printable(path_), qUtf8Printable(setAsidePath()));
    // The new name must last too: without this a crash may bring the old file back. The file is in place
    // and its bytes are synced by now, so a folder that cannot be synced is said, not answered as a failure.
    if (::fsync(folderFd_) != 0)
        qWarning("The folder of %s could not be synced: %s", qUtf8Printable(path_), std::strerror(errno));
    return true;
}

// Can be called repeatedly, as each part resets what it released. An unnamed temporary is gone
// with the close; a named one needs the unlink.
void CheckedFileWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty() && folderFd_ >= 0)
        ::unlinkat(folderFd_, temporary_.constData(), 0);
    temporary_.clear();
}

QString CheckedFileWriter::setAsidePath() const
{
    return setAside_.isEmpty() ? QString() : decodeNativePath(folder_ + "/" + setAside_);
}

bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* error, LinkRule rule)
{
    CheckedFileWriter writer(path, rule);
    // The first step that fails stops the chain, and its message is copied before the writer is
    // destroyed. On success error is left untouched.
    if (writer.open() && writer.write(bytes) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

int openRegularFile(const QByteArray& nativePath, int flags, mode_t mode, QString* why)
{
    return openRegularFileAt(AT_FDCWD, nativePath, flags, mode, why);
}

int openRegularFileAt(int folderFd, const QByteArray& name, int flags, mode_t mode, QString* why)
{
    // O_NONBLOCK keeps the open of a named pipe from waiting for its other end. It is taken off
    // again once the file proves regular, even if the caller's flags held it.
    const int fd = ::openat(folderFd, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    // Zeroed so that a mode of 0 later means that no stat succeeded.
    struct stat st {};
    if (fd < 0) {
        const int error = errno;
        if (why) {
            if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                *why = QStringLiteral("it is a symbolic link");
            else if (st.st_mode != 0 && !S_ISREG(st.st_mode))
                *why = QStringLiteral("it is %1").arg(kindOfSpecial(st.st_mode));
            else
                *why = errnoWords(error);
        }
        // Set last, because the fstatat for the message may have changed errno.
        errno = error;
        return -1;
    }
    // Checked on the open descriptor, so the file judged is the very one handed out, whatever
    // happens to the name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = st.st_mode == 0 ? errno : EINVAL;
        if (why)
            *why = st.st_mode == 0 ? errnoWords(error) : QStringLiteral("it is %1").arg(kindOfSpecial(st.st_mode));
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace pl
