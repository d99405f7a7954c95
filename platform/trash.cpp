/*
 * Moves items to a trash made of one folder for items and one for .trashinfo texts, which tell
 * where an item came from and when it went. moveToTrash takes the trash on the item's own volume,
 * so that the move is a rename and not a copy. It tries candidate names, writes the .trashinfo for
 * a free one, then renames the item, and removes the .trashinfo again if that fails. Other
 * functions read those texts back and clear away ones without an item. Most work inside the
 * folders goes through open descriptors, so a folder renamed meanwhile does not redirect it.
 */
#include "platform/trash.h"

#include "platform/fileaccess.h"
#include "platform/fileref.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/renames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pl {

namespace {

constexpr mode_t kTrashMode = 0700;
// Bounds the search for a free name; moveToTrash answers kDuplicateNameErr after that many.
constexpr int kMaximumCandidates = 100000;

// Makes a folder (mode 0700) unless it is there; a link in its place is refused.
int ensureFolder(const QString& path, bool create)
{
    const QByteArray p = encodeNativePath(path);
    struct stat st {};
    // lstat looks at the path itself, so a link to a folder is not taken for a folder.
    if (::lstat(p.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? kNoErr : kParamErr;
    if (errno != ENOENT)
        return osStatusFromErrno(errno);
    if (!create)
        return kFileNotFoundErr;
    // Another program may make the folder between the lstat and the mkdir; EEXIST therefore counts
    // as made.
    if (::mkdir(p.constData(), kTrashMode) != 0 && errno != EEXIST)
        return osStatusFromErrno(errno);
    return kNoErr;
}

bool isFolder(const QString& path);

// Makes a folder and every missing folder above it; answers the status of the first that fails.
int makePath(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != path && !isFolder(parent))
        if (const int status = makePath(parent); status != kNoErr)
            return status;
    if (::mkdir(encodeNativePath(path).constData(), kTrashMode) != 0 && errno != EEXIST)
        return osStatusFromErrno(errno);
    return kNoErr;
}

// The trash itself comes first, since mkdir makes one level only. Without create, the first folder
// that is missing ends it with kFileNotFoundErr.
int ensureTrash(const TrashFolder& trash, bool create)
{
    for (const QString& folder : {trash.path, trash.filesFolder(), trash.infoFolder()}) {
        const int status = ensureFolder(folder, create);
        if (status != kNoErr)
            return status;
    }
    return kNoErr;
}

// The canonical form of a path through realpath, so that names of any bytes survive.
QByteArray canonicalBytes(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) == nullptr)
        return QByteArray();
    return QByteArray(resolved);
}

// Empty when the path cannot be resolved, for example because a part of it does not exist.
QString canonicalPath(const QString& path)
{
    const QByteArray canonical = canonicalBytes(encodeNativePath(path));
    return canonical.isEmpty() ? QString() : decodeNativePath(canonical);
}

// Follows links, unlike ensureFolder: a data folder reached through a link counts as a folder.
bool isFolder(const QString& path)
{
    struct stat st {};
    return ::stat(encodeNativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest existing folder at or above a path, canonical.
QString existingFolderOf(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // If only /home/a exists of /home/a/x/y, the loop tries /home/a/x/y and /home/a/x, then
    // answers /home/a.
    while (!current.isEmpty()) {
        const QString canonical = canonicalPath(current);
        if (!canonical.isEmpty() && isFolder(canonical))
            return canonical;
        if (current == QLatin1String("/"))
            break;
        current = QFileInfo(current).absolutePath();
    }
    return QStringLiteral("/");
}

// Leaves *device untouched on failure, with errno from stat for the caller.
bool deviceOf(const QString& path, dev_t* device)
{
    struct stat st {};
    if (::stat(encodeNativePath(path).constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    return true;
}

// The highest folder above `folder` that is still on the same file system.
QString topDirectoryOf(const QString& folder, dev_t device)
{
    // Climbs by text, so the folder must be canonical; a link in it would give a wrong parent.
    // From /media/usb/a on its own volume it reaches /media/usb and stops there, as /media lies on
    // another device.
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).absolutePath();
        dev_t d = 0;
        if (!deviceOf(parent, &d) || d != device)
            break;
        top = parent;
    }
    return top;
}

// The root already ends in a slash, so adding one would give "//name".
QString joined(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// "name", then "name 2.ext", "name 3.ext" ... (or "name  1.ext", "name  2.ext" ...), kept short
// enough for the .trashinfo beside it.
QString candidateName(const QString& name, int n, TrashNaming naming)
{
    QString stem = name;
    QString suffix;
    // The number goes before the last extension: "a.tar.gz" becomes "a.tar 2.gz". A dot at the
    // start is no extension, so ".profile" becomes ".profile 2".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        stem = name.left(dot);
        suffix = name.mid(dot);
    }
    // Stays empty for n = 1, the plain name. For n = 2 the numbered form adds " 2" and the spaced
    // one "  1".
    QString number;
    if (naming == TrashNaming::Numbered && n > 1)
        number = QLatin1Char(' ') + QString::number(n);
    else if (naming == TrashNaming::SpacedFromOne && n > 1)
        number = QStringLiteral("  ") + QString::number(n - 1);
    const int room = NAME_MAX - int(std::strlen(kTrashInfoExtension));
    // The limit is on encoded bytes, not characters: "é" is one QChar but two bytes in UTF-8. The
    // stem is shortened from its end, so number and extension stay whole, and a surrogate pair is
    // cut as one, since half of it could not be encoded.
    while (!stem.isEmpty() && encodeNativePath(stem + number + suffix).size() > room)
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    if (encodeNativePath(stem + number + suffix).size() > room)
        suffix.clear();
    return stem + number + suffix;
}

// A write may take only part of the bytes, so it goes on from where the last one ended, and one
// broken off by a signal is repeated. A write of zero bytes counts as failure and need not set
// errno.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Owns a descriptor and closes it on every way out of a function. A negative one stands for a
// failed open and is not closed; copying is barred because two owners would close the same number
// twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
private:
    int m_fd;
};

// Refuses a link in the last place of the path, so a trash folder swapped for a link after
// ensureTrash is not entered.
int openFolder(const QString& path)
{
    return ::open(encodeNativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The device of the data folder, looked up once per data folder: a job asks it for every item.
bool homeDeviceOf(const QString& data, dev_t* device)
{
    static QMutex lock;
    static QString& cachedFolder = *new QString;
    static dev_t cachedDevice = 0;
    QMutexLocker locker(&lock);
    // Only the last folder asked for is remembered. A failed look-up leaves the old pair as it
    // was, so folder and device still match, and the next call tries again.
    if (cachedFolder != data || cachedFolder.isEmpty()) {
        // The data folder may not be made yet; its nearest existing parent is on the device where
        // it would be made.
        if (!deviceOf(existingFolderOf(data), &cachedDevice))
            return false;
        cachedFolder = data;
    }
    *device = cachedDevice;
    return true;
}

// A .trashinfo being written is named ".sorvane-info-<process>-<serial>" in info/ (no client lists it),
// so that a job killed at any point leaves either no .trashinfo or a whole one.
constexpr char kTemporaryInfoPrefix[] = ".sorvane-info-";
// Keeps temporary names apart between threads, as the process number does between processes.
std::atomic<quint64> infoSerial{0};

// Writes a .trashinfo whole under a temporary name, then gives it its name without replacing any:
// the name is taken as exclusively as an exclusive create would take it. Answers 0 or an errno
// (EEXIST: the name is taken).
int placeTrashInfo(int infoFd, const QByteArray& infoName, const QByteArray& text)
{
    // removeTrashInfoLeftovers reads the process number back from between the prefix and the next
    // '-', so the two must change together.
    const QByteArray temporary = QByteArray(kTemporaryInfoPrefix) + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(++infoSerial);
    const int fd = ::openat(infoFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Cleared so that a write of zero bytes, which may set no errno, shows as 0 below and is
    // answered as EIO rather than as success.
    errno = 0;
    // Written before the item moves, so that a job cut short at any point leaves no trashed item
    // without it; the caller syncs the volume once its job is done.
    const bool ok = writeAll(fd, text);
    // Saved here because close and unlinkat may overwrite it.
    const int writeErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlinkat(infoFd, temporary.constData(), 0);
        return writeErrno ? writeErrno : EIO;
    }
    const int error = renameWithoutReplacing(infoFd, temporary.constData(), infoFd, infoName.constData());
    if (error != 0)
        ::unlinkat(infoFd, temporary.constData(), 0);
    return error;
}

}  // namespace

// *trash is set only on success. topDirectory stays empty, as texts in this trash hold full paths.
int homeTrashFolder(bool create, TrashFolder* trash)
{
    TrashFolder home;
    home.path = dataFolder() + QStringLiteral("/Trash");
    home.isHomeTrash = true;
    // ensureTrash makes the last level only, so the data folder must stand before it.
    if (create && !isFolder(dataFolder()))
        if (const int status = makePath(dataFolder()); status != kNoErr)
            return status;
    const int status = ensureTrash(home, create);
    if (status == kNoErr && trash)
        *trash = home;
    return status;
}

int trashFolderForItem(const QString& nativeItemPath, bool create, TrashFolder* trash)
{
    if (nativeItemPath.isEmpty())
        return kFileNotFoundErr;
    // Only the parent is resolved: an item that is itself a link belongs to the volume where the
    // link stands, not to that of its target.
    const QString parent = QFileInfo(nativeItemPath).absolutePath();
    const QString folder = canonicalPath(parent);
    if (folder.isEmpty())
        return kFileNotFoundErr;
    dev_t itemDevice = 0;
    if (!deviceOf(folder, &itemDevice))
        return osStatusFromErrno(errno);
    // A mount point is the top of another volume, not an item of its parent's: refused.
    struct stat itemStat {};
    // A failed lstat passes, because removeTrashInfoWithoutItem asks about a path whose item has
    // gone.
    if (::lstat(encodeNativePath(nativeItemPath).constData(), &itemStat) == 0 && S_ISDIR(itemStat.st_mode)
        && itemStat.st_dev != itemDevice)
        return kParamErr;

    dev_t homeDevice = 0;
    // When the home device cannot be told, the item gets a trash on its own volume, which a rename
    // can reach in any case.
    if (homeDeviceOf(dataFolder(), &homeDevice) && homeDevice == itemDevice)
        return homeTrashFolder(create, trash);

    const QString top = topDirectoryOf(folder, itemDevice);
    const QString uid = QString::number(::getuid());
    // <top>/.Trash/<uid> when an administrator made a shared, sticky .Trash; else <top>/.Trash-<uid>.
    TrashFolder found;
    found.topDirectory = top;
    struct stat shared {};
    const QString sharedPath = joined(top, QStringLiteral(".Trash"));
    // For user 1000 on /media/usb this gives /media/usb/.Trash/1000, but only if .Trash is a real
    // folder, not a link, and has the sticky bit, which keeps users from removing each other's
    // entries.
    if (::lstat(encodeNativePath(sharedPath).constData(), &shared) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        found.path = sharedPath + QLatin1Char('/') + uid;
        // A failure here is not answered: the user's own .Trash-1000 at the top is tried instead.
        if (ensureTrash(found, create) == kNoErr) {
            if (trash)
                *trash = found;
            return kNoErr;
        }
    }
    found.path = joined(top, QStringLiteral(".Trash-") + uid);
    const int status = ensureTrash(found, create);
    if (status == kNoErr && trash)
        *trash = found;
    return status;
}

// The path is encoded from its bytes, with slashes kept: "/home/a b" is written as "/home/a%20b".
// A line break in a name becomes %0A and so cannot start a new line of the text. The date is local
// time without a zone.
QByteArray trashInfoText(const QString& pathAsWritten, const QDateTime& deletionDate)
{
    QByteArray text("[Trash Info]\nPath=");
    text += encodeNativePath(pathAsWritten).toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += deletionDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

// A volume's trash holds paths relative to the top, so they stay right when it is mounted
// elsewhere: with top /media/usb, /media/usb/docs/a.txt is written as docs/a.txt. The + 1 drops
// the slash after the top; for the top "/" the slash is the top itself, hence mid(1).
QString trashInfoPathAsWritten(const TrashFolder& trash, const QString& originalPath)
{
    if (!trash.isHomeTrash && !trash.topDirectory.isEmpty() && trash.topDirectory != QLatin1String("/"))
        return originalPath.mid(trash.topDirectory.size() + 1);
    if (!trash.isHomeTrash)
        return originalPath.mid(1);
    return originalPath;
}

// Works on bytes, so a name that is not valid text comes back unchanged. The first Path line
// counts, and trimming comes before decoding, so that an encoded blank at the end of a name
// survives. Empty when there is no such line.
QByteArray trashInfoPathBytes(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Path="))
            return QByteArray::fromPercentEncoding(line.mid(5).trimmed());
    }
    return QByteArray();
}

// Answers the date as it is written, without checking that it is one.
QByteArray trashInfoDeletionDate(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("DeletionDate="))
            return line.mid(13).trimmed();
    }
    return QByteArray();
}

// Stops at 1 MiB, which is 256 full reads of 4096 bytes, so a huge file under this name cannot
// fill the memory. A file that cannot be opened gives an empty text, and a read that fails leaves
// what came before it.
QByteArray readTrashInfo(const QByteArray& infoPath)
{
    const int fd = ::open(infoPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 20);)
        text.append(buffer, n);
    ::close(fd);
    return text;
}

// Removes a .trashinfo only after three proofs: the path lies in the trash of its own volume, no
// item stands under the name, and the text names the original path given. Anything in doubt
// answers false and leaves the file.
bool removeTrashInfoWithoutItem(const QString& trashedPath, const QString& originalPath)
{
    const QString name = QFileInfo(trashedPath).fileName();
    const QString filesFolder = QFileInfo(trashedPath).absolutePath();
    if (name.isEmpty() || QFileInfo(filesFolder).fileName() != QLatin1String(kTrashFilesFolder))
        return false;
    TrashFolder trash;
    // Nothing is made here. The canonical forms are compared, since the path given may reach the
    // same folder through a link.
    if (trashFolderForItem(trashedPath, false, &trash) != kNoErr
        || canonicalPath(trash.filesFolder()) != canonicalPath(filesFolder))
        return false;
    const Fd filesFd(openFolder(trash.filesFolder()));
    const Fd infoFd(openFolder(trash.infoFolder()));
    if (filesFd.get() < 0 || infoFd.get() < 0)
        return false;
    const QByteArray encodedName = encodeNativePath(name);
    struct stat there {};
    // Only ENOENT proves that the item is gone; with any other error it may still be there.
    if (::fstatat(filesFd.get(), encodedName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;  // an item stands under that name: its .trashinfo belongs to it
    const QByteArray infoName = encodedName + kTrashInfoExtension;
    const int fd = ::openat(infoFd.get(), infoName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 20);)
        text.append(buffer, n);
    ::close(fd);
    if (trashInfoPathBytes(text) != encodeNativePath(trashInfoPathAsWritten(trash, originalPath)))
        return false;  // another item's, written under a name that was free again
    return ::unlinkat(infoFd.get(), infoName.constData(), 0) == 0;
}

// Answers kNoErr with *trashed filled in, or a status with the item still in its place. beforeInfo
// is called before the .trashinfo exists and beforeMove once it stands; either can stop the move
// by its status. Both may be called again with another target when a name turns out to be taken.
int moveToTrash(const EncodedPath& itemPath, TrashedItem* trashed, const BeforeTrashMove& beforeMove,
                TrashNaming naming, const BeforeTrashInfo& beforeInfo)
{
    // The item's folder and name are cut from its bytes; only the names made here are encoded.
    const QByteArray& bytes = itemPath.bytes();
    const QByteArray encodedName = bytes.mid(bytes.lastIndexOf('/') + 1);
    if (encodedName.isEmpty() || encodedName == "." || encodedName == "..")
        return kParamErr;
    // The parent is resolved but the item is not, so trashing a link moves the link and leaves its
    // target alone.
    const QByteArray parentBytes = canonicalBytes(holdingFolderPath(bytes));
    if (parentBytes.isEmpty())
        return kFileNotFoundErr;
    // The look at the item and the later rename both go through this descriptor, so they act in
    // the same folder even if its path changes meanwhile.
    const Fd parentFd(::open(parentBytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parentFd.get() < 0)
        return osStatusFromErrno(errno);
    const QString name = itemPath.text().mid(itemPath.text().lastIndexOf(QLatin1Char('/')) + 1);
    const QString parent = decodeNativePath(parentBytes);
    struct stat item {};
    if (::fstatat(parentFd.get(), encodedName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return osStatusFromErrno(errno);

    TrashFolder trash;
    int status = trashFolderForItem(joined(parent, name), true, &trash);
    if (status != kNoErr)
        return status;
    const Fd filesFd(openFolder(trash.filesFolder()));
    const Fd infoFd(openFolder(trash.infoFolder()));
    if (filesFd.get() < 0 || infoFd.get() < 0)
        return osStatusFromErrno(errno);
    struct stat files {};
    if (::fstat(filesFd.get(), &files) != 0)
        return osStatusFromErrno(errno);
    // The trash was chosen by the parent's device, but its files folder may be a mount or the item
    // may have changed; a rename cannot cross devices.
    if (files.st_dev != item.st_dev)
        return kDifferentVolumeErr;

    const QString originalPath = joined(parent, name);
    // Made once, so every candidate name carries the same path and date.
    const QByteArray info = trashInfoText(trashInfoPathAsWritten(trash, originalPath), QDateTime::currentDateTime());

    const QByteArray filesBytes = encodeNativePath(trash.filesFolder());
    const QByteArray infoBytes = encodeNativePath(trash.infoFolder());
    for (int n = 1; n <= kMaximumCandidates; ++n) {
        const QString candidate = candidateName(name, n, naming);
        // The unchanged name keeps its original bytes and does not go through text and back.
        const QByteArray encodedCandidate = candidate == name ? encodedName : encodeNativePath(candidate);
        struct stat taken {};
        // Only a quick test to skip names in use. One taken after it is caught by placeTrashInfo
        // or by the rename, which both refuse to replace.
        if (::fstatat(filesFd.get(), encodedCandidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const QByteArray infoName = encodedCandidate + kTrashInfoExtension;
        // A .trashinfo without an item takes the name too; it may belong to a move by another
        // program that is still under way.
        if (::fstatat(infoFd.get(), infoName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        TrashedItem target;
        target.trashedPath = trash.filesFolder() + QLatin1Char('/') + candidate;
        target.infoPath = trash.infoFolder() + QLatin1Char('/') + candidate + QLatin1String(kTrashInfoExtension);
        target.trashedPathBytes = filesBytes + '/' + encodedCandidate;
        target.infoPathBytes = infoBytes + '/' + infoName;
        target.originalPath = originalPath;
        // Taken from the look before the move, so the caller can later tell whether the file in
        // the trash is still the same one.
        target.device = item.st_dev;
        target.inode = item.st_ino;
        target.size = item.st_size;
        target.modificationSeconds = item.st_mtim.tv_sec;
        target.modificationNanoseconds = item.st_mtim.tv_nsec;
        target.isFolder = S_ISDIR(item.st_mode);
        target.infoText = info;
        if (beforeInfo) {
            // Nothing is on disk for this candidate yet, so a refusal has nothing to undo.
            const int status = beforeInfo(target);
            if (status != kNoErr)
                return status;
        }
        const int placed = placeTrashInfo(infoFd.get(), infoName, info);
        if (placed == EEXIST)
            continue;
        if (placed != 0)
            return osStatusFromErrno(placed);
        if (beforeMove) {
            // The .trashinfo is already in place here, so a refusal has to take it away again.
            const int status = beforeMove(target);
            if (status != kNoErr) {
                ::unlinkat(infoFd.get(), infoName.constData(), 0);
                return status;
            }
        }
        const int renameErrno =
            renameWithoutReplacing(parentFd.get(), encodedName.constData(), filesFd.get(), encodedCandidate.constData());
        if (renameErrno == 0) {
            if (trashed)
                *trashed = target;
            return kNoErr;
        }
        ::unlinkat(infoFd.get(), infoName.constData(), 0);
        // EEXIST means that the name was taken since the test above, so the next one is tried.
        // Another error, such as a missing permission, would come back for each name and ends the
        // search.
        if (renameErrno != EEXIST)
            return osStatusFromErrno(renameErrno);
    }
    return kDuplicateNameErr;
}

// Signal 0 is not delivered and only tests for the process; EPERM means that it exists but belongs
// to another user. Zero and negative numbers are kept out because kill takes them as groups of
// processes.
bool processIsRunning(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Removes temporary files of ended processes and old .trashinfo files that have neither an item
// nor a path. Answers how many went, 0 also when the folders cannot be opened.
int removeTrashInfoLeftovers(const TrashFolder& trash, qint64 olderThanSeconds)
{
    noteFileAccess(FileAccess::FolderListing, encodeNativePath(trash.infoFolder()));
    const Fd filesFd(openFolder(trash.filesFolder()));
    const Fd infoFd(openFolder(trash.infoFolder()));
    if (filesFd.get() < 0 || infoFd.get() < 0)
        return 0;
    // closedir closes the descriptor it was given, so it gets a duplicate; infoFd is still needed
    // below.
    DIR* dir = ::fdopendir(::dup(infoFd.get()));
    if (!dir)
        return 0;
    // The names are gathered first, as removing entries while readdir runs may change what it
    // lists.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QByteArray& name : std::as_const(names)) {
        struct stat st {};
        // Drops ".", ".." and links, and files that went away since the listing.
        if (::fstatat(infoFd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (name.startsWith(kTemporaryInfoPrefix)) {
            // One being written by a running program stays.
            const qint64 pid = name.mid(int(std::strlen(kTemporaryInfoPrefix))).split('-').value(0).toLongLong();
            // Age plays no part for these: ".sorvane-info-4321-7" goes as soon as process 4321 has
            // ended. If that number is in use again, the file waits for a later call. A name
            // without a readable number gives 0, which counts as ended.
            if (pid != ::getpid() && !processIsRunning(pid) && ::unlinkat(infoFd.get(), name.constData(), 0) == 0)
                ++removed;
            continue;
        }
        // A name that is the extension alone has no item name before it.
        if (!name.endsWith(kTrashInfoExtension) || name.size() <= qsizetype(std::strlen(kTrashInfoExtension)))
            continue;
        // Another program may be halfway through writing one: only an old one is judged.
        if (now - qint64(st.st_mtim.tv_sec) < olderThanSeconds)
            continue;
        // "a.txt.trashinfo" is judged by whether "a.txt" stands in the files folder.
        const QByteArray itemName = name.left(name.size() - qsizetype(std::strlen(kTrashInfoExtension)));
        struct stat there {};
        if (::fstatat(filesFd.get(), itemName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;  // its item is there: it belongs to it
        QByteArray text;
        // An empty file is not opened; its empty text has no path, so it is removed below.
        if (st.st_size > 0) {
            const int fd = ::openat(infoFd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            // What cannot be read cannot be judged, so it stays.
            if (fd < 0)
                continue;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 20);)
                text.append(buffer, n);
            ::close(fd);
        }
        if (!trashInfoPathBytes(text).isEmpty())
            continue;  // a whole one; whether its item went is for its owner's record to tell
        if (::unlinkat(infoFd.get(), name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace pl
