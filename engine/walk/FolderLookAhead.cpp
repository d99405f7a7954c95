/*
 * Worker threads list queued folders and ask for the status of each entry, leaving the results in
 * the system's caches for the walker. ask() turns away unsuitable devices and passes the rest to
 * queue(), which starts the threads when first needed. work() takes one folder at a time, and the
 * subfolders readAhead() returns go back into the same queue. lock_ guards the queue and the
 * per-device answers, while quit_ is also read without it to leave early.
 */
#include "engine/walk/FolderLookAhead.h"

#include "platform/paths.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

// Past this, a folder's entries came from the disk: a status in memory takes a few microseconds.
constexpr int64_t kDiskNanosecondsPerEntry = 25000;
// Folders waiting at most: a wide tree read cold should not hold a list of its every folder.
constexpr size_t kMostWaiting = 4096;

int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FolderLookAhead::FolderLookAhead(unsigned threads) : wanted_(threads) {}

FolderLookAhead::~FolderLookAhead()
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();  // a thread in a read ends it, then sees the end
    // Joined without lock_, which the workers need to wake and leave. The list cannot grow
    // meanwhile, as queue() starts no thread once quit_ is set.
    for (std::thread& thread : threads_)
        thread.join();
}

bool FolderLookAhead::cameFromDisk(int64_t nanoseconds, size_t count)
{
    // The limit grows with the count: 100 entries must take over 2.5 ms, and an empty folder is
    // measured as one entry.
    return nanoseconds > kDiskNanosecondsPerEntry * int64_t(std::max<size_t>(count, 1));
}

bool FolderLookAhead::servesDevice(uint64_t device, const QByteArray& folder)
{
    {
        std::lock_guard guard(lock_);
        if (const auto known = served_.find(device); known != served_.end())
            return known->second;
    }
    // Worked out without holding lock_, so the workers are not held up. Two callers may both get
    // here for one device; emplace keeps the first answer.
    const QString fsType = pl::currentMountTable().fileSystemTypeForNativePath(pl::decodeNativePath(folder));
    const bool served = !fsType.isEmpty() && !pl::isPseudoFileSystemType(fsType) && pl::inodeNumbersLastOnFileSystemType(fsType);
    std::lock_guard guard(lock_);
    served_.emplace(device, served);
    return served;
}

void FolderLookAhead::ask(uint64_t device, std::vector<QByteArray> folders)
{
    if (folders.empty() || quit_ || !servesDevice(device, folders.front()))
        return;
    queue(device, folders);
}

void FolderLookAhead::queue(uint64_t device, std::vector<QByteArray>& folders)
{
    {
        std::lock_guard guard(lock_);
        if (quit_)
            return;
        for (QByteArray& folder : folders) {
            // Folders that do not fit are dropped: with 4090 waiting, 6 of 10 are taken and the
            // walker reads the other 4 unaided.
            if (queue_.size() >= kMostWaiting)
                break;
            queue_.emplace_back(device, std::move(folder));
        }
        try {
            // A new worker waits for lock_ until this block ends. After a failed start, the next
            // call tries again for the missing threads.
            while (threads_.size() < wanted_)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads: the walk goes on as without them.
        }
    }
    wake_.notify_all();
}

void FolderLookAhead::work()
{
    std::vector<QByteArray> inside;
    for (;;) {
        std::pair<uint64_t, QByteArray> next;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        inside.clear();
        readAhead(next.first, next.second, &inside);
        if (!inside.empty())
            queue(next.first, inside);
    }
}

void FolderLookAhead::readAhead(uint64_t device, const QByteArray& folder, std::vector<QByteArray>* inside)
{
    const int64_t start = nowNanoseconds();
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[16384];
    size_t entries = 0;
    std::vector<QByteArray> folders;
    for (;;) {
        const long read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (read <= 0)
            break;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Advanced before the checks below, so that a skipped entry cannot be met again
            // forever.
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct statx status {};
            if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &status) != 0)
                continue;
            ++entries;
            // Never across a mount point: the folder's own volume only.
            if (S_ISDIR(status.stx_mode) && makedev(status.stx_dev_major, status.stx_dev_minor) == device)
                folders.push_back(folder + '/' + entry->d_name);
        }
        // Looked at after each buffer, so the destructor need not wait for the whole of a large
        // folder.
        if (quit_)
            break;
    }
    ::close(fd);
    // The time covers the list and the statuses together. For a folder found in memory, inside
    // stays empty, which ends the descent on that branch.
    if (cameFromDisk(nowNanoseconds() - start, entries))
        *inside = std::move(folders);
}
