/*
 * Reads and changes the metadata of files and folders, lists folders in batches, and makes and
 * resolves alias records. Lookups by path open the enclosing folder and end in getCatalogInfoAt,
 * which the batch reader also calls for each name it lists. A DirectoryReader must be opened
 * first; it then keeps a queue of entries read ahead, from which each readBulk call takes its
 * batch. Resolving an alias tries the recorded path, then walks outward from the old folder with
 * DirectoryReaders, looking for the recorded inode. Failed system calls are turned from errno into
 * status codes by osStatusFromErrno, so errno has to survive until then.
 */
#include "platform/catalog.h"
#include "platform/longpath.h"
#include "platform/aliasrecordpath.h"
#include "platform/catalogpool.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"

#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pl {

// ---- Finder information ------------------------------------------------------------------------

FinderInfo FinderInfo::fromBytes(const QByteArray& bytes)
{
    // Starts zeroed, so a value shorter than kFinderInfoSize reads as if padded with zeros; a
    // longer one is cut. The numbers are big-endian at fixed offsets: 4 + 4 + 2 + 2 + 2 + 2 = 16
    // bytes, then the 16 extended bytes as they are. Bytes 0x40 0x00 at offset 8 thus give
    // finderFlags 0x4000 on any processor.
    unsigned char raw[kFinderInfoSize] = {};
    std::memcpy(raw, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), kFinderInfoSize)));
    FinderInfo info;
    info.fileType = qFromBigEndian<quint32>(raw);
    info.fileCreator = qFromBigEndian<quint32>(raw + 4);
    info.finderFlags = qFromBigEndian<quint16>(raw + 8);
    info.locationV = qFromBigEndian<qint16>(raw + 10);
    info.locationH = qFromBigEndian<qint16>(raw + 12);
    info.reservedField = qFromBigEndian<quint16>(raw + 14);
    std::memcpy(info.extended.data(), raw + 16, 16);
    return info;
}

// The inverse of fromBytes: the offsets and byte order must stay the same in both, or information
// written earlier is read back wrongly. The result is kFinderInfoSize long whatever the fields
// hold.
QByteArray FinderInfo::toBytes() const
{
    QByteArray bytes(kFinderInfoSize, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    qToBigEndian<quint32>(fileType, raw);
    qToBigEndian<quint32>(fileCreator, raw + 4);
    qToBigEndian<quint16>(finderFlags, raw + 8);
    qToBigEndian<qint16>(locationV, raw + 10);
    qToBigEndian<qint16>(locationH, raw + 12);
    qToBigEndian<quint16>(reservedField, raw + 14);
    std::memcpy(raw + 16, extended.data(), 16);
    return bytes;
}

// Tested on the byte form, so that every stored field counts, the reserved and extended ones too.
// writeFinderInfo removes the attribute when this answers true.
bool FinderInfo::isZero() const
{
    return toBytes().count('\0') == kFinderInfoSize;
}

// The mode is read without following links, so a link shows here as itself and not as the item it
// points to.
bool CatalogInfo::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

bool CatalogInfo::isRegularFile() const
{
    return S_ISREG(mode);
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

// Extended attributes of an entry of an open folder: anchored on the folder's descriptor through
// /proc, so that no path is rebuilt and nothing is opened; the open-and-read form serves when /proc
// is not there.
ssize_t getAttributeAt(int dirFd, const char* name, const char* attribute, void* buffer, size_t size)
{
    noteFileAccessAt(FileAccess::Attributes, dirFd, name);
    // The prefix needs at most 26 bytes: 14 for "/proc/self/fd/", 10 digits, a slash and the
    // closing NUL. That leaves ample room for a name of NAME_MAX bytes.
    char anchored[64 + NAME_MAX];
    // AT_FDCWD is no real descriptor and has no entry under /proc/self/fd; the name is then
    // resolved as an ordinary path.
    if (dirFd == AT_FDCWD) {
        return ::lgetxattr(name, attribute, buffer, size);
    }
    std::snprintf(anchored, sizeof anchored, "/proc/self/fd/%d/%s", dirFd, name);
    // The kernel follows the descriptor's link in the middle of the path, but the l form leaves a
    // link in the last place unfollowed.
    const ssize_t result = ::lgetxattr(anchored, attribute, buffer, size);
    // ENOENT may mean that /proc is not mounted, so only this and ENAMETOOLONG lead on to the open
    // below. Others, such as ENODATA or ERANGE, are real answers about the attribute.
    if (result >= 0 || (errno != ENOENT && errno != ENAMETOOLONG))
        return result;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no other end, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_NOFOLLOW makes a link fail instead of
    // giving its target's attributes.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    const ssize_t fallback = ::fgetxattr(fd, attribute, buffer, size);
    // close may overwrite errno, and getCatalogInfoAt still looks at it to tell a missing
    // attribute from a failed read.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fallback;
}

// The names of an entry's extended attributes, NUL-separated, in `list`; the length, or -1 with errno
// (ERANGE when the list is longer than `size`). Anchored on the folder's descriptor with listxattrat
// where the kernel has it (Linux 6.13), else through /proc as above.
#ifndef SYS_listxattrat
#define SYS_listxattrat 465  // one number on every architecture
#endif
// Set once the kernel has answered ENOSYS and never cleared, as the kernel does not change while
// the process runs. Relaxed order is enough: a thread that still sees false merely makes one more
// failing call.
std::atomic<bool> listAtMissing{false};

ssize_t listAttributesAt(int dirFd, const char* name, char* list, size_t size)
{
    noteFileAccessAt(FileAccess::Attributes, dirFd, name);
    if (!listAtMissing.load(std::memory_order_relaxed)) {
        const long result = ::syscall(SYS_listxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, list, size);
        // Only ENOSYS says that the call itself is missing. ERANGE and other failures are answers
        // about this item and go back to the caller with errno as it is.
        if (result >= 0 || errno != ENOSYS)
            return ssize_t(result);
        listAtMissing.store(true, std::memory_order_relaxed);
    }
    if (dirFd == AT_FDCWD)
        return ::llistxattr(name, list, size);
    char anchored[64 + NAME_MAX];
    std::snprintf(anchored, sizeof anchored, "/proc/self/fd/%d/%s", dirFd, name);
    const ssize_t result = ::llistxattr(anchored, list, size);
    // The same two errors as in getAttributeAt lead to opening the item itself.
    if (result >= 0 || (errno != ENOENT && errno != ENAMETOOLONG))
        return result;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    const ssize_t fallback = ::flistxattr(fd, list, size);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fallback;
}

// Whether a NUL-separated list of attribute names holds `attribute`.
bool listHolds(const char* list, size_t length, const char* attribute)
{
    // For "user.a" and "user.b", each with its NUL, length is 14: at goes 0, 7, 14 and the loop
    // ends. Whole names are compared, so a name that merely begins with the wanted one does not
    // match. An empty list answers false.
    for (size_t at = 0; at < length;) {
        const size_t n = ::strnlen(list + at, length - at);
        if (std::strcmp(list + at, attribute) == 0)
            return true;
        at += n + 1;
    }
    return false;
}

// Asks for the immutable flag through a descriptor, for file systems that do not report it in
// statx. It costs an open for each item, and an item that cannot be opened or has no such flags
// counts as not locked.
bool isLockedByIoctl(int dirFd, const char* name)
{
    noteFileAccessAt(FileAccess::Attributes, dirFd, name);
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    return locked;
}

CatalogTime timeOf(const struct statx_timestamp& t)
{
    return CatalogTime{qint64(t.tv_sec), t.tv_nsec};
}

// Keeps the status read to what was asked for. Type and mode are always included, because telling
// files from folders, and with it the flags and attribute reads, depends on them.
unsigned statxMaskFor(quint32 which)
{
    unsigned mask = STATX_TYPE | STATX_MODE;
    if (which & (kFSCatInfoNodeID | kFSCatInfoParentDirID))
        mask |= STATX_INO;
    // The modification time comes along because getCatalogInfoAt uses it as the creation date
    // where no birth time is kept.
    if (which & kFSCatInfoCreateDate)
        mask |= STATX_BTIME | STATX_MTIME;
    if (which & kFSCatInfoContentMod)
        mask |= STATX_MTIME;
    if (which & kFSCatInfoAttrMod)
        mask |= STATX_CTIME;
    if (which & kFSCatInfoAccessDate)
        mask |= STATX_ATIME;
    if (which & kFSCatInfoPermissions)
        mask |= STATX_UID | STATX_GID;
    if (which & kFSCatInfoDataSizes)
        mask |= STATX_SIZE | STATX_BLOCKS;
    return mask;
}

}  // namespace

// Reads one entry below the open folder dirFd; an empty name stands for that folder itself. Mode,
// volume and the directory flag are filled in on every successful read, while dates and owner can
// be relied on only when `which` asked for them, since statx need not fill in fields outside its
// mask.
int getCatalogInfoAt(int dirFd, const QByteArray& name, quint32 which, CatalogInfo* info)
{
    struct statx sx {};
    const char* cname = name.isEmpty() ? "" : name.constData();
    // A link is described as itself, and looking at an automount point does not mount it.
    // AT_EMPTY_PATH is what lets the empty name mean dirFd.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.isEmpty() ? AT_EMPTY_PATH : 0);
    // A nonzero answer is an errno value and ends the read before the disk is asked.
    if (const int failure = noteFileAccessAt(FileAccess::Status, dirFd, cname))
        return osStatusFromErrno(failure);
    if (::statx(dirFd, cname, flags, statxMaskFor(which), &sx) != 0)
        return osStatusFromErrno(errno);
    // Without info the caller learns from the status alone whether the item can be read. Otherwise
    // *info is reset first, so that nothing remains from an earlier item when the same object is
    // used again.
    if (!info)
        return kNoErr;
    *info = CatalogInfo();
    info->mode = sx.stx_mode;
    info->volume = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info->nodeID = sx.stx_ino;
    const bool isDirectory = S_ISDIR(sx.stx_mode);
    const bool isRegular = S_ISREG(sx.stx_mode);
    if (isDirectory)
        info->nodeFlags |= kFSNodeIsDirectoryMask;
    if (which & kFSCatInfoNodeFlags) {
        bool locked = false;
        // The mask says whether the file system reports this attribute at all; without that a
        // clear bit would mean "not known", not "unlocked". The fallback opens the item, so it is
        // kept to files and folders: opening a device or pipe can have effects of its own.
        if (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
            locked = sx.stx_attributes & STATX_ATTR_IMMUTABLE;
        else if (isDirectory || isRegular)
            locked = isLockedByIoctl(dirFd, name.isEmpty() ? "." : cname);
        if (locked)
            info->nodeFlags |= kFSNodeLockedMask;
    }
    info->contentModDate = timeOf(sx.stx_mtime);
    // stx_mask tells whether a birth time was really delivered; a zero time would otherwise pass
    // for a date.
    info->createDate = (sx.stx_mask & STATX_BTIME) ? timeOf(sx.stx_btime) : info->contentModDate;
    info->attributeModDate = timeOf(sx.stx_ctime);
    info->accessDate = timeOf(sx.stx_atime);
    info->userID = sx.stx_uid;
    info->groupID = sx.stx_gid;
    if (which & kFSCatInfoDataSizes) {
        info->dataLogicalSize = sx.stx_size;
        // stx_blocks counts units of 512 bytes whatever the block size of the file system: 8
        // blocks are 4096 bytes. A sparse file can therefore have a physical size below its
        // logical one.
        info->dataPhysicalSize = quint64(sx.stx_blocks) * 512;
    }
    // Only files and folders carry user attributes; links, devices and pipes cannot. Most items have no
    // attribute at all: one listing that answers nothing spares the reads.
    const char* target = name.isEmpty() ? "." : cname;
    const bool wantsFinderInfo = (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) && (isDirectory || isRegular);
    const bool wantsRsrcSize = (which & kFSCatInfoRsrcSizes) && isRegular;
    // Both start as wanted, so that a failed listing leaves them set and the attributes are asked
    // for one by one. Only a successful listing can turn them off.
    bool hasFinderInfo = wantsFinderInfo, hasRsrc = wantsRsrcSize;
    if (wantsFinderInfo || wantsRsrcSize) {
        char list[1024];
        const ssize_t length = listAttributesAt(dirFd, target, list, sizeof list);
        if (length >= 0) {
            hasFinderInfo = wantsFinderInfo && listHolds(list, size_t(length), kFinderInfoAttribute);
            hasRsrc = wantsRsrcSize && listHolds(list, size_t(length), kResourceForkAttribute);
        }
        // Any failure (a longer list, no attribute support): each attribute is asked for by itself.
    }
    if (hasFinderInfo) {
        char bytes[kFinderInfoSize] = {};
        // A stored value longer than the buffer fails with ERANGE, and the Finder information then
        // stays zero; a shorter one is padded by fromBytes.
        const ssize_t n = getAttributeAt(dirFd, target, kFinderInfoAttribute, bytes, sizeof bytes);
        if (n > 0)
            info->finderInfo = FinderInfo::fromBytes(QByteArray(bytes, int(n)));
    }
    if (hasRsrc) {
        // A size of 0 asks only for the length of the value, so that a large resource fork is not
        // read into memory.
        const ssize_t n = getAttributeAt(dirFd, target, kResourceForkAttribute, nullptr, 0);
        if (n > 0)
            info->rsrcLogicalSize = info->rsrcPhysicalSize = quint64(n);
        // ENODATA and ENOTSUP both mean that there is no fork, so the size 0 is a known one. After
        // any other failure the 0 says nothing, and the size is marked as unknown.
        info->rsrcSizeKnown = n >= 0 || errno == ENODATA || errno == ENOTSUP;
    } else {
        // Here either the listing showed that the fork is absent, which makes 0 a known size, or
        // the size was not asked for or the item is no regular file, which leaves it unknown.
        info->rsrcSizeKnown = wantsRsrcSize;
    }
    return kNoErr;
}

int getCatalogInfo(const QString& nativePath, quint32 which, CatalogInfo* info)
{
    return getCatalogInfo(pl::encodeNativePath(nativePath), which, info);
}

// Reads by path in two steps, folder and then entry, so that a single item goes through the same
// code as one met in a listing.
int getCatalogInfo(const QByteArray& encoded, quint32 which, CatalogInfo* info)
{
    if (encoded.isEmpty())
        return kFileNotFoundErr;
    // A NUL inside the path would end the C string early, and another item would be read than the
    // one named.
    if (holdsNul(encoded))
        return kBadNameErr;
    const QByteArray parent = holdingFolderPath(encoded);
    // Without a slash lastIndexOf gives -1 and the whole path is the name. "/a/b" gives "b", and
    // "/a/b/" gives an empty name, which the next test catches.
    const QByteArray name = encoded.mid(encoded.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        // A folder named by a trailing "/" or a dot: read it itself.
        const int fd = openLongPath(encoded, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return osStatusFromErrno(errno);
        const int status = getCatalogInfoAt(fd, QByteArray(), which, info);
        ::close(fd);
        return status;
    }
    // O_PATH needs no read permission on the folder itself, so an item can be described even in a
    // folder that may be passed through but not listed.
    const int dirFd = openLongPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return osStatusFromErrno(errno);
    const int status = getCatalogInfoAt(dirFd, name, which, info);
    ::close(dirFd);
    return status;
}

int getCatalogInfo(const FSRef& ref, quint32 which, CatalogInfo* info)
{
    if (!ref.valid)
        return kFileNotFoundErr;
    return getCatalogInfo(ref.nativePath.toByteArray(), which, info);
}

// ---- writing ------------------------------------------------------------------------------------

int readFinderInfo(const QString& nativePath, FinderInfo* info)
{
    return readFinderInfo(pl::encodeNativePath(nativePath), info);
}

// *info is changed only on success. An item that is neither file nor folder answers kNoErr with
// all-zero information, as its attributes are not asked for.
int readFinderInfo(const QByteArray& nativePath, FinderInfo* info)
{
    CatalogInfo catalog;
    const int status = getCatalogInfo(nativePath, kFSCatInfoFinderInfo, &catalog);
    if (status == kNoErr && info)
        *info = catalog.finderInfo;
    return status;
}

int writeFinderInfo(const QString& nativePath, const FinderInfo& info)
{
    return writeFinderInfo(pl::encodeNativePath(nativePath), info);
}

// All-zero information is stored as no attribute at all, which reads back the same. Both calls
// work on a link itself and not on its target.
int writeFinderInfo(const QByteArray& path, const FinderInfo& info)
{
    if (info.isZero()) {
        // ENODATA means that the attribute was already absent, which is the wanted state.
        if (::lremovexattr(path.constData(), kFinderInfoAttribute) != 0 && errno != ENODATA)
            return osStatusFromErrno(errno);
        return kNoErr;
    }
    const QByteArray bytes = info.toBytes();
    // The flags value 0 creates the attribute or replaces it. A file system without attributes is
    // reported to the caller as EPERM would be.
    if (::lsetxattr(path.constData(), kFinderInfoAttribute, bytes.constData(), size_t(bytes.size()), 0) != 0)
        return osStatusFromErrno(errno == ENOTSUP ? EPERM : errno);
    return kNoErr;
}

// Reads the whole record first, so that type, creator, position and the other flags are kept; a
// failed read writes nothing.
int changeFinderFlags(const QString& nativePath, quint16 setMask, quint16 clearMask)
{
    FinderInfo info;
    const int status = readFinderInfo(nativePath, &info);
    if (status != kNoErr)
        return status;
    // Clearing comes first, so a bit in both masks ends up set. Flags 0x0006 with clearMask 0x0004
    // and setMask 0x0001 become 0x0003.
    info.finderFlags = quint16((info.finderFlags & ~clearMask) | setMask);
    return writeFinderInfo(nativePath, info);
}

// As in changeFinderFlags, the stored information is read first, and nothing is written when that
// fails.
int setFinderLabel(const QString& nativePath, int label)
{
    FinderInfo info;
    const int status = readFinderInfo(nativePath, &info);
    if (status != kNoErr)
        return status;
    info.setLabel(label);
    return writeFinderInfo(nativePath, info);
}

// ---- bulk reads ---------------------------------------------------------------------------------

DirectoryReader::~DirectoryReader()
{
    close();
}

// May be called on a closed reader. closedir also closes the duplicate descriptor that readdir
// uses, so m_fd is closed apart from it. The queue and the end status are reset too, or the next
// folder opened would seem to hold the old entries or to have ended.
void DirectoryReader::close()
{
    if (m_dir)
        ::closedir(static_cast<DIR*>(m_dir));
    if (m_fd >= 0)
        ::close(m_fd);
    m_dir = nullptr;
    m_fd = -1;
    m_ahead.clear();
    m_aheadAt = 0;
    m_aheadEnd = kNoErr;
}

// Takes over fd: it is kept on success and closed on each later failure, so callers must not close
// it. A folder opened earlier is closed first in either case.
int DirectoryReader::adopt(int fd)
{
    close();
    if (fd < 0)
        return osStatusFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int status = osStatusFromErrno(errno);
        ::close(fd);
        return status;
    }
    // readdir gets a descriptor of its own, so that fd() stays usable for *at() calls.
    const int readFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // fdopendir takes over readFd only when it succeeds; until then it has to be closed here. A
    // duplicate shares its read position with fd, so listing through fd() would disturb readdir.
    DIR* dir = readFd >= 0 ? ::fdopendir(readFd) : nullptr;
    if (!dir) {
        const int status = osStatusFromErrno(errno);
        if (readFd >= 0)
            ::close(readFd);
        ::close(fd);
        return status;
    }
    m_fd = fd;
    m_dir = dir;
    // Device and inode come from the open descriptor, so they describe the very folder being
    // listed even if its path is renamed meanwhile. resolveAliasRecord relies on both.
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return kNoErr;
}

int DirectoryReader::open(const QString& nativePath)
{
    return open(pl::encodeNativePath(nativePath));
}

// Whatever goes wrong, the reader ends up closed, also when it held another folder before.
// O_NOFOLLOW refuses a folder path that ends in a link.
int DirectoryReader::open(const QByteArray& nativePath)
{
    if (holdsNul(nativePath)) {
        close();
        return kBadNameErr;
    }
    if (const int failure = noteFileAccess(FileAccess::FolderListing, nativePath)) {
        close();
        return osStatusFromErrno(failure);
    }
    return adopt(openLongPath(nativePath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int DirectoryReader::open(const NativePath& nativePath)
{
    return open(nativePath.toByteArray());
}

// Opens a subfolder through its parent's descriptor, so a walk goes on correctly when a folder
// above is renamed. The parent has to be open still.
int DirectoryReader::openAt(const DirectoryReader& parent, const QByteArray& name)
{
    if (!parent.isOpen()) {
        close();
        return kParamErr;
    }
    if (const int failure = noteFileAccessAt(FileAccess::FolderListing, parent.fd(), name.constData())) {
        close();
        return osStatusFromErrno(failure);
    }
    return adopt(::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Fills entries with the next batch. A status other than kNoErr can come together with the last
// entries, so callers must use the batch before they look at the status. A pool without helpers is
// treated as none, which keeps the read serial.
int DirectoryReader::readBulk(int maximum, quint32 which, std::vector<Entry>* entries, CatalogReadPool* pool)
{
    return takeAhead(maximum, which, entries, pool && pool->helpers() > 0 ? pool : nullptr);
}

namespace {
// Names listed ahead by a pooled read: four of the walk's batches. Fewer wake-ups of the helpers, and so
// fewer batches kept waiting by a helper that the scheduler (or the host of a virtual machine) has put
// aside.
constexpr size_t kNamesAhead = 224;
}

// Fills in the information for count named entries and gives each a status of its own, so that one
// failure does not stop the others. Each index touches only its own entry and status, which is why
// the pool needs no lock here. The job lives on this stack frame, so forEach has to have finished
// every index when it returns.
void DirectoryReader::readCatalogs(Entry* entries, size_t count, int fd, quint32 which, CatalogReadPool* pool,
                                   std::vector<int>* statuses)
{
    struct Job {
        int fd;
        quint32 which;
        Entry* entries;
        int* statuses;
    };
    // Sized before data() is taken, since growing the vector later would leave the job with a
    // stale pointer.
    statuses->assign(count, kNoErr);
    Job job{fd, which, entries, statuses->data()};
    auto read = [](void* context, size_t i) {
        auto* j = static_cast<Job*>(context);
        j->statuses[i] = getCatalogInfoAt(j->fd, j->entries[i].name, j->which, &j->entries[i].info);
    };
    if (pool) {
        pool->forEach(count, read, &job);
    } else {
        for (size_t i = 0; i < count; ++i)
            read(&job, i);
    }
}

// Tops up the queue to target entries, or to the end of the listing. Entries already handed out
// are dropped first. The outer loop is needed because unreadable entries fall out: with a target
// of 56 and 2 of 56 names gone, a second round lists 2 more.
void DirectoryReader::readAhead(size_t target, quint32 which, CatalogReadPool* pool)
{
    auto* dir = static_cast<DIR*>(m_dir);
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + qsizetype(m_aheadAt));
    m_aheadAt = 0;
    std::vector<int> statuses;
    while (m_ahead.size() < target && m_aheadEnd == kNoErr) {
        // The names first, as many as are still missing; then their catalog information at once.
        const size_t first = m_ahead.size();
        while (m_ahead.size() < target) {
            // readdir answers null both at the end and on failure; only an errno cleared
            // beforehand tells the two apart.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                // Kept until the reader is closed, so that no later call reads on past the end,
                // and handed to the caller once the queue can no longer fill a batch.
                m_aheadEnd = errno != 0 ? osStatusFromErrno(errno) : kNoMoreItemsErr;
                break;
            }
            const char* n = entry->d_name;
            // Skips exactly "." and ".."; hidden names such as ".x" stay in.
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            m_ahead.emplace_back().name = QByteArray(n);
        }
        const size_t fresh = m_ahead.size() - first;
        if (fresh == 0)
            break;
        readCatalogs(m_ahead.data() + first, fresh, m_fd, which, pool, &statuses);
        // Entries gone since the listing was made are left out, the others keep their order.
        size_t kept = first;
        for (size_t i = 0; i < fresh; ++i) {
            if (statuses[i] != kNoErr)
                continue;
            // Closes the gaps in place: if the middle one of three fresh entries failed, the third
            // moves to the second slot and kept ends at first + 2. The test avoids moving an entry
            // onto itself.
            if (kept != first + i)
                m_ahead[kept] = std::move(m_ahead[first + i]);
            ++kept;
        }
        m_ahead.resize(kept);
    }
}

int DirectoryReader::takeAhead(int maximum, quint32 which, std::vector<Entry>* entries, CatalogReadPool* pool)
{
    entries->clear();
    if (!m_dir)
        return kParamErr;
    // A maximum of 0 or less takes nothing and still answers kNoErr, because the empty batch
    // counts as a full one.
    const size_t wanted = maximum > 0 ? size_t(maximum) : 0;
    // Queued entries hold only what an earlier call asked for, so a changed `which` cannot be
    // served from them. Their names cannot be listed a second time, as readdir has moved past
    // them.
    if (which != m_aheadWhich && m_aheadAt < m_ahead.size()) {
        // Asked for other information than what was read ahead: those entries are read again.
        std::vector<Entry> waiting(std::make_move_iterator(m_ahead.begin() + qsizetype(m_aheadAt)),
                                   std::make_move_iterator(m_ahead.end()));
        std::vector<int> statuses;
        readCatalogs(waiting.data(), waiting.size(), m_fd, which, pool, &statuses);
        m_ahead.clear();
        m_aheadAt = 0;
        for (size_t i = 0; i < waiting.size(); ++i)
            if (statuses[i] == kNoErr)
                m_ahead.push_back(std::move(waiting[i]));
    }
    m_aheadWhich = which;
    // Without helpers nothing is gained by reading ahead: just the batch asked for.
    if (m_ahead.size() - m_aheadAt < wanted)
        readAhead(pool ? std::max(wanted, kNamesAhead) : wanted, which, pool);
    // With a pool and batches of 56, one read of 224 entries serves four calls before the folder
    // is read again.
    const size_t n = std::min(wanted, m_ahead.size() - m_aheadAt);
    entries->reserve(n);
    for (size_t i = 0; i < n; ++i)
        entries->push_back(std::move(m_ahead[m_aheadAt + i]));
    // Moving an index forward spares shifting the rest of the queue for each batch; the slots are
    // freed when the queue is empty or at the next readAhead.
    m_aheadAt += n;
    if (m_aheadAt == m_ahead.size()) {
        m_ahead.clear();
        m_aheadAt = 0;
    }
    // A full batch answers "more may follow" as the serial read does, even when the listing has ended.
    return n == wanted ? kNoErr : m_aheadEnd;
}

// ---- alias records ------------------------------------------------------------------------------

namespace {

// Written first in each record and compared before any other field is used, so that foreign data
// is turned away.
constexpr quint32 kAliasMagic = 0x53564131;  // "SVA1"

// The birth time tells a moved item from a new one that was given the inode number of a deleted one;
// {0, 0} when the file system keeps none.
std::pair<qint64, quint32> birthTimeOf(const QString& path)
{
    const QByteArray native = pl::encodeNativePath(path);
    struct statx buffer {};
    if (noteFileAccess(FileAccess::Status, native) != 0
        || ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &buffer) != 0
        || !(buffer.stx_mask & STATX_BTIME))
        return {0, 0};
    return {buffer.stx_btime.tv_sec, buffer.stx_btime.tv_nsec};
}

// The root already ends in a slash: "/" and "etc" give "/etc", while "/home" and "a" give
// "/home/a".
QString childPath(const QString& folder, const QByteArray& name)
{
    const QString n = pl::decodeNativePath(name);
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + n) : QString(folder + QLatin1Char('/') + n);
}

// Looks for an inode below a folder, staying on its file system and never following links; the
// subfolder `skipInode` (already searched) is left out.
bool findInode(DirectoryReader& folder, const QString& folderPath, dev_t device, quint64 inode,
               std::pair<qint64, quint32> birthTime, ino_t skipInode, FSRef* found, int depth)
{
    // Every level keeps its folder open during the descent, at two descriptors each, so a very
    // deep tree has to be cut off somewhere.
    if (depth > 256)
        return false;
    std::vector<DirectoryReader::Entry> batch;
    std::vector<QByteArray> subfolders;
    for (;;) {
        const int status = folder.readBulk(56, kFSCatInfoNodeID, &batch);
        for (const auto& e : batch) {
            // An inode number is unique only within its file system, so the device must match as
            // well.
            if (e.info.volume == device && quint64(e.info.nodeID) == inode) {
                const QString candidate = childPath(folderPath, e.name);
                // A recorded time of {0, 0} means that none was known, and then the number alone
                // decides.
                if (birthTime != std::pair<qint64, quint32>{0, 0} && birthTimeOf(candidate) != birthTime)
                    return false;  // the inode number now belongs to another item
                *found = makeFSRef(candidate);
                return found->valid;
            }
            // A folder with another device is a mount point and is not entered. Links never count
            // as directories here, and a skipInode of 0 leaves nothing out.
            if (e.info.isDirectory() && e.info.volume == device && (skipInode == 0 || e.info.nodeID != skipInode))
                subfolders.push_back(e.name);
        }
        // Tested only after the entries were looked at, because the last batch arrives together
        // with the end status.
        if (status != kNoErr)
            break;
    }
    // Going down only after the whole folder was listed finds a nearby item before a deep one is
    // searched for. The skipped folder lies directly below the starting folder, so deeper levels
    // pass 0.
    for (const QByteArray& name : subfolders) {
        DirectoryReader sub;
        if (sub.openAt(folder, name) == kNoErr
            && findInode(sub, childPath(folderPath, name), device, inode, birthTime, 0, found, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

// Writes magic, path, device, inode, volume name and birth time, in this order and with these
// widths; the three readers below depend on both. An invalid ref gives an empty record, and an
// item on no listed volume gets an empty volume name.
QByteArray makeAliasRecord(const FSRef& ref)
{
    if (!ref.valid)
        return {};
    const MountTable table = currentMountTable();
    const QString path = ref.path();
    const Volume* volume = table.volumeForNativePath(path);
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    // The stream format is pinned here and in each reader, so that a record stays readable when
    // the program runs with a later Qt.
    out.setVersion(QDataStream::Qt_6_0);
    const auto [birthSeconds, birthNanoseconds] = birthTimeOf(path);
    out << kAliasMagic << path << quint64(ref.device) << quint64(ref.inode)
        << (volume ? volume->name : QString()) << birthSeconds << birthNanoseconds;
    return record;
}

// Stops after the path, so a record cut off behind it still gives its path.
QString aliasRecordPath(const QByteArray& record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QString path;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != kAliasMagic)
        return {};
    in >> path;
    return in.status() == QDataStream::Ok ? path : QString();
}

// Stricter than aliasRecordPath: all fields must be there and the path must not be empty.
// Otherwise the defaults come back, never a half-filled result.
AliasRecordFields aliasRecordFields(const QByteArray& record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    AliasRecordFields fields;
    quint32 magic = 0;
    QString volumeName;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != kAliasMagic)
        return {};
    in >> fields.path >> fields.device >> fields.inode >> volumeName >> fields.birthSeconds >> fields.birthNanoseconds;
    fields.ok = in.status() == QDataStream::Ok && !fields.path.isEmpty();
    return fields.ok ? fields : AliasRecordFields();
}

// Answers the item's present place, or an invalid FSRef with the reason in *status, which may be
// null: kParamErr for unusable data, kNoSuchVolumeErr for a volume that is not mounted,
// kFileNotFoundErr when the search is ruled out or finds nothing.
FSRef resolveAliasRecord(const QByteArray& record, int* status)
{
    auto fail = [status](int code) {
        if (status)
            *status = code;
        return FSRef();
    };
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    QString volumeName;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
    in >> magic >> path >> device >> inode >> volumeName >> birthSeconds >> birthNanoseconds;
    if (in.status() != QDataStream::Ok || magic != kAliasMagic || path.isEmpty())
        return fail(kParamErr);
    const std::pair<qint64, quint32> birthTime{birthSeconds, birthNanoseconds};

    // By path first: whatever is there now.
    int found = 0;
    FSRef byPath = makeFSRef(path, &found);
    if (found == kNoErr) {
        if (status)
            *status = kNoErr;
        return byPath;
    }

    // Then by inode, on the volume the item was on: first its old folder, then the whole volume.
    const MountTable table = currentMountTable();
    const Volume* volume = volumeName.isEmpty() ? nullptr : table.volumeNamed(volumeName);
    if (!volume && !volumeName.isEmpty()) {
        // The volume the item was on is not mounted (neither its name nor its device is listed).
        const auto& volumes = table.volumes();
        // A volume whose name is unknown but whose device is listed may just have been renamed;
        // the search then goes on with the volume that holds the old path.
        const bool deviceMounted = std::any_of(volumes.begin(), volumes.end(),
                                               [device](const Volume& v) { return quint64(v.device) == device; });
        if (!deviceMounted)
            return fail(kNoSuchVolumeErr);
    }
    if (!volume)
        volume = table.volumeForNativePath(path);
    if (!volume)
        return fail(kFileNotFoundErr);
    // Sticks, cards and shares number their items anew: there the number may be another item's.
    if (!inodeNumbersLastAt(path) || !inodeNumbersLastOnFileSystemType(volume->fsType))
        return fail(kFileNotFoundErr);
    // Nearest first: the old folder's tree, then each enclosing folder's up to the volume's top,
    // leaving out the part already searched.
    FSRef result;
    // The old enclosing folder: "/a/b/c" gives "/a/b". For "/c" the slash is at 0, and qMax keeps
    // one character, so the result is "/" and not an empty path.
    QString current = path.left(qMax(1, int(path.lastIndexOf(QLatin1Char('/')))));
    ino_t searched = 0;
    for (;;) {
        DirectoryReader folder;
        // The old folder may be gone, or another file system may be mounted there now; in both
        // cases the search moves one folder outward.
        if (folder.open(current) == kNoErr && quint64(folder.device()) == device) {
            if (findInode(folder, current, folder.device(), inode, birthTime, searched, &result, 0)) {
                if (status)
                    *status = kNoErr;
                return result;
            }
            // Lets the next round, one folder up, leave out this tree, which would otherwise be
            // searched again at every level.
            searched = folder.inode();
        }
        // With the mount point "/mnt/disk" and the path "/mnt/disk/a/b/f", the rounds search
        // "/mnt/disk/a/b", "/mnt/disk/a" and "/mnt/disk", then stop. The other two tests end the
        // loop at the root and for a path outside the volume.
        if (current == volume->mountPoint || current == QLatin1String("/") || !current.startsWith(volume->mountPoint))
            break;
        current = current.left(qMax(1, int(current.lastIndexOf(QLatin1Char('/')))));
    }
    return fail(kFileNotFoundErr);
}

}  // namespace pl
