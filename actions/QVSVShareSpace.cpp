#include "actions/QVSVShareSpace.h"

#include "actions/QVSVJobGate.h"
#include "core/ui_text/QVDateUtilities.h"
#include "platform/catalog.h"
#include "platform/volumetraits.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace share_space {
namespace {

// One call shares at most this much, so that Stop is heard within a fraction of a second.
constexpr quint64 kRangeLength = 16ull * 1024 * 1024;
constexpr int kExtentsPerCall = 256;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opened for reading only: the dedupe call needs no more of a file its caller owns or may write, and a
// descriptor that cannot write cannot harm the file. Without touching its access time where allowed. What
// stands at the path is looked at before it is opened for reading: a device or a pipe put in a file's place
// is never opened, as opening one may act on it. -errno on failure; -ELOOP for what is not a file.
int openForSharing(const QVSVMoveItem& item)
{
    const pl::EncodedPath path = item.encodedPath();
    const actions::JobGate::Away away;
    const Descriptor placed(::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (placed.get() < 0)
        return -errno;
    struct stat st {};
    if (::fstat(placed.get(), &st) != 0)
        return -errno;
    if (!S_ISREG(st.st_mode))
        return -ELOOP;
    const QByteArray same = "/proc/self/fd/" + QByteArray::number(placed.get());
    int fd = ::open(same.constData(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(same.constData(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

Refusal refusalOfOpen(int error, Refusal changed)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Refusal::Gone;
    case EACCES:
    case EPERM: return Refusal::NoPermission;
    case ELOOP: return changed;  // a link, a folder or a device now stands in its place
    case ETXTBSY:
    case EBUSY: return Refusal::Busy;
    default: return Refusal::Failed;
    }
}

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// True when the open file is not the one the search compared: another inode, kind, size or date.
bool changedSinceSearch(const QVSVMoveItem& item, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return true;
    if (item.ref.isValid() && pl::inodeNumbersLastAt(item.path)
        && (st.st_dev != item.ref.device || st.st_ino != item.ref.inode))
        return true;
    if (item.foundChangeTime && nanoseconds(st.st_ctim) != *item.foundChangeTime)
        return true;
    if (item.foundDateModified) {
        bool inRange = false;
        const MacTime modified = QVDateUtilities::macTimeFromUnixSeconds(st.st_mtim.tv_sec, &inRange);
        if (inRange && modified != *item.foundDateModified)
            return true;
    }
    if (item.foundSize && quint64(st.st_size) != *item.foundSize) {
        // The size the search saw counts a resource fork too.
        pl::CatalogInfo info;
        const actions::JobGate::Away away;
        if (pl::getCatalogInfo(item.encodedPath().bytes(), pl::kFSCatInfoRsrcSizes, &info) != 0
            || quint64(st.st_size) + info.rsrcLogicalSize != *item.foundSize)
            return true;
    }
    return false;
}

struct Extent {
    quint64 logical = 0;
    quint64 physical = 0;
    quint64 length = 0;
    bool operator==(const Extent&) const = default;
};

// The file's extents as the file system maps them; false when it cannot tell.
bool extentsOf(int fd, quint64 size, std::vector<Extent>* extents)
{
    std::vector<char> buffer(sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    quint64 start = 0;
    while (start < size) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = size - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtentsPerCall;
        const actions::JobGate::Away away;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return false;
        if (map->fm_mapped_extents == 0)
            return true;
        bool last = false;
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            // Data the file system keeps inline or not yet placed has no blocks to compare.
            if (e.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED))
                return false;
            extents->push_back({e.fe_logical, e.fe_physical, e.fe_length});
            start = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last)
            return true;
    }
    return true;
}

// True when both files already use the same blocks for their whole length.
bool shareTheirBlocks(int itemFd, int keptFd, quint64 size)
{
    std::vector<Extent> ours, kept;
    if (!extentsOf(itemFd, size, &ours) || !extentsOf(keptFd, size, &kept) || ours.empty())
        return false;
    return ours == kept;
}

Refusal refusalOfDedupe(int error)
{
    switch (error) {
    case EXDEV: return Refusal::OtherVolume;
    case EOPNOTSUPP:
    case ENOTTY:
    case ENOSYS: return Refusal::CannotShare;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return Refusal::Busy;  // btrfs: a send reads the volume
    case EPERM:
    case EACCES: return Refusal::NoPermission;
    default: return Refusal::Failed;
    }
}

// Locked (immutable) or append-only: the kernel lets no sharing change its blocks.
bool isLocked(int fd)
{
    int flags = 0;
    const actions::JobGate::Away away;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
}

// Whether the file is open for writing elsewhere now (a program writing it, a writable mapping, the system's
// swap): the kernel refuses a read lease then. Where no lease can be had (another user's file, a volume
// without leases) nothing tells, and the job goes on: the kernel compares the bytes whatever comes.
bool isOpenForWriting(int fd)
{
    const actions::JobGate::Away away;
    // A lease broken while it is held is told with a signal, by default one that ends the process: told
    // instead with one whose default is to be ignored, and held only for the look.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

// Shares [offset, offset + length) of the item with the kept copy; answers the length shared, or a refusal.
Outcome shareRange(int keptFd, int itemFd, quint64 offset, quint64 length)
{
    std::vector<char> buffer(sizeof(struct file_dedupe_range) + sizeof(struct file_dedupe_range_info), 0);
    auto* range = reinterpret_cast<struct file_dedupe_range*>(buffer.data());
    range->src_offset = offset;
    range->src_length = length;
    range->dest_count = 1;
    range->info[0].dest_fd = itemFd;
    range->info[0].dest_offset = offset;
    Outcome outcome;
    int result = 0;
    {
        const actions::JobGate::Away away;
        result = ::ioctl(keptFd, FIDEDUPERANGE, range);
    }
    if (result != 0) {
        outcome.error = errno;
        outcome.refusal = refusalOfDedupe(outcome.error);
        return outcome;
    }
    const struct file_dedupe_range_info& info = range->info[0];
    if (info.status == FILE_DEDUPE_RANGE_DIFFERS) {
        outcome.refusal = Refusal::Differs;
    } else if (info.status < 0) {
        outcome.error = -info.status;
        outcome.refusal = refusalOfDedupe(outcome.error);
    } else if (info.bytes_deduped == 0) {
        outcome.error = EIO;  // a call that shares nothing would never end
        outcome.refusal = Refusal::Failed;
    }
    outcome.sharedBytes = info.bytes_deduped;
    return outcome;
}

// Two devices are two volumes, but for the subvolumes of one btrfs volume (which the dedupe call itself
// tells apart from another btrfs volume).
bool onOtherVolumes(int itemFd, const struct stat& item, int keptFd, const struct stat& kept)
{
    if (item.st_dev == kept.st_dev)
        return false;
    struct statfs itemVolume {}, keptVolume {};
    if (::fstatfs(itemFd, &itemVolume) != 0 || ::fstatfs(keptFd, &keptVolume) != 0)
        return true;
    return itemVolume.f_type != keptVolume.f_type || itemVolume.f_type != BTRFS_SUPER_MAGIC;
}

// Puts the access and modification times back where reading or sharing moved them.
void keepTimes(int fd, const struct stat& before)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return;
    if (nanoseconds(now.st_atim) == nanoseconds(before.st_atim) && nanoseconds(now.st_mtim) == nanoseconds(before.st_mtim))
        return;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    const actions::JobGate::Away away;
    ::futimens(fd, times);
}

}  // namespace

QString reasonKey(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return QStringLiteral("Share_Done");
    case Refusal::OtherVolume: return QStringLiteral("Share_Other_Volume");
    case Refusal::CannotShare: return QStringLiteral("Share_Volume_Cannot_Share");
    case Refusal::AlreadyShared: return QStringLiteral("Share_Already_Shared");
    case Refusal::Changed: return QStringLiteral("Share_Changed");
    case Refusal::KeptChanged: return QStringLiteral("Share_Kept_Changed");
    case Refusal::Busy: return QStringLiteral("Share_Busy");
    case Refusal::Locked: return QStringLiteral("Share_Locked");
    case Refusal::Differs: return QStringLiteral("Share_Differs");
    case Refusal::Gone: return QStringLiteral("Share_Gone");
    case Refusal::NoPermission: return QStringLiteral("Share_No_Permission");
    case Refusal::IsKeptCopy: return QStringLiteral("Share_Is_Kept_Copy");
    case Refusal::NotACopy: return QStringLiteral("Share_Not_A_Copy");
    case Refusal::Stopped: return QStringLiteral("Share_Stopped");
    case Refusal::Failed: break;
    }
    return QStringLiteral("Share_Failed");
}

bool canShareOnFileSystemType(const QString& fsType)
{
    static const QStringList sharing{QStringLiteral("btrfs"), QStringLiteral("xfs"), QStringLiteral("bcachefs"),
                                     QStringLiteral("ocfs2")};
    return sharing.contains(fsType);
}

Refusal refusalByVolume(const Candidate& candidate, const pl::MountTable& mounts)
{
    const QString itemMount = mounts.mountPointForNativePath(candidate.item.path);
    const QString keptMount = mounts.mountPointForNativePath(candidate.kept.path);
    const bool otherDevice = candidate.item.ref.isValid() && candidate.kept.ref.isValid()
        && candidate.item.ref.device != candidate.kept.ref.device;
    if (itemMount != keptMount || (otherDevice && mounts.fileSystemTypeForNativePath(candidate.item.path) != QLatin1String("btrfs")))
        return Refusal::OtherVolume;
    if (!canShareOnFileSystemType(mounts.fileSystemTypeForNativePath(candidate.item.path)))
        return Refusal::CannotShare;
    return Refusal::None;
}

Outcome shareOne(const Candidate& candidate, const std::atomic<bool>& stop)
{
    Outcome outcome;
    const int itemOpened = openForSharing(candidate.item);
    if (itemOpened < 0) {
        outcome.error = -itemOpened;
        outcome.refusal = refusalOfOpen(outcome.error, Refusal::Changed);
        return outcome;
    }
    const Descriptor item(itemOpened);
    const int keptOpened = openForSharing(candidate.kept);
    if (keptOpened < 0) {
        outcome.error = -keptOpened;
        const Refusal refusal = refusalOfOpen(outcome.error, Refusal::KeptChanged);
        outcome.refusal = refusal == Refusal::Gone ? Refusal::KeptChanged : refusal;
        return outcome;
    }
    const Descriptor kept(keptOpened);
    struct stat itemBefore {}, keptBefore {};
    if (::fstat(item.get(), &itemBefore) != 0 || ::fstat(kept.get(), &keptBefore) != 0) {
        outcome.error = errno;
        outcome.refusal = Refusal::Failed;
        return outcome;
    }
    if (changedSinceSearch(candidate.item, itemBefore)) {
        outcome.refusal = Refusal::Changed;
        return outcome;
    }
    if (changedSinceSearch(candidate.kept, keptBefore)) {
        outcome.refusal = Refusal::KeptChanged;
        return outcome;
    }
    if (itemBefore.st_dev == keptBefore.st_dev && itemBefore.st_ino == keptBefore.st_ino) {
        outcome.refusal = Refusal::AlreadyShared;  // a hard link of the kept copy
        return outcome;
    }
    if (onOtherVolumes(item.get(), itemBefore, kept.get(), keptBefore)) {
        outcome.refusal = Refusal::OtherVolume;
        return outcome;
    }
    if (itemBefore.st_size != keptBefore.st_size) {
        outcome.refusal = Refusal::Differs;
        return outcome;
    }
    const quint64 size = quint64(itemBefore.st_size);
    if (size == 0 || shareTheirBlocks(item.get(), kept.get(), size)) {
        outcome.refusal = Refusal::AlreadyShared;
        return outcome;
    }
    if (isLocked(item.get())) {
        outcome.refusal = Refusal::Locked;
        return outcome;
    }
    if (isOpenForWriting(item.get())) {
        outcome.refusal = Refusal::Busy;
        return outcome;
    }
    quint64 offset = 0;
    while (offset < size) {
        if (stop.load()) {
            outcome.refusal = Refusal::Stopped;
            break;
        }
        const Outcome range = shareRange(kept.get(), item.get(), offset, std::min(kRangeLength, size - offset));
        outcome.sharedBytes += range.sharedBytes;
        if (range.refusal != Refusal::None) {
            // Locked since the look above.
            outcome.refusal = range.refusal == Refusal::NoPermission && isLocked(item.get()) ? Refusal::Locked : range.refusal;
            outcome.error = range.error;
            break;
        }
        offset += range.sharedBytes;
    }
    keepTimes(item.get(), itemBefore);
    keepTimes(kept.get(), keptBefore);
    return outcome;
}

bool committedFreeBytes(const QString& folder, quint64* freeBytes)
{
    const actions::JobGate::Away away;
    const Descriptor held(::open(pl::encodeNativePath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_DIRECTORY));
    if (held.get() < 0)
        return false;
    ::syncfs(held.get());
    struct statvfs st {};
    if (::fstatvfs(held.get(), &st) != 0)
        return false;
    *freeBytes = quint64(st.f_bfree) * quint64(st.f_frsize);
    return true;
}

}  // namespace share_space
