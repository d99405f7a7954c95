#include "engine/compare/SmallItemReadAhead.h"

#include "engine/compare/QVCrc32.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/ThreadPriority.h"
#include "platform/fileaccess.h"
#include "platform/longpath.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t kWorkerStackSize = 256 * 1024;
// Requests a worker takes at once: enough that the workers seldom meet on the lock and, on a cold disk,
// how many of a worker's reads are under way at once (4 gave a third more time there than 16; from the
// page cache the two were alike).
constexpr size_t kClaim = 16;
// A worker's buffer: the longest item and the byte more.
constexpr size_t kBufferBytes = size_t(SmallItemReadAhead::kLongestItem) + 1;

// The folders of the items last read, held open for the search's comparison, so that the next items of
// these folders are opened by their names alone rather than by their whole paths. A batch goes by
// size, not by folder, and the two walkers fill it from two folders at once: a few are held.
class HeldFolders {
public:
    HeldFolders() = default;
    ~HeldFolders() { close(); }
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;

    // A descriptor of the folder with these bytes; -1 when it cannot be opened.
    int open(QByteArrayView folder)
    {
        ++clock_;
        for (size_t i = 0; i < used_; ++i) {
            if (folders_[i].path == folder) {
                folders_[i].lastUse = clock_;
                return folders_[i].fd;
            }
        }
        // The one used longest ago makes room: an earlier item of the tree read along with the batch
        // must not push out the folders the walkers are in.
        Folder* slot = &folders_[0];
        if (used_ < kHeld) {
            slot = &folders_[used_++];
        } else {
            for (Folder& candidate : folders_) {
                if (candidate.lastUse < slot->lastUse)
                    slot = &candidate;
            }
        }
        if (slot->fd >= 0)
            ::close(slot->fd);
        slot->path = folder.toByteArray();
        slot->fd = pl::openLongPath(slot->path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        slot->lastUse = clock_;
        return slot->fd;
    }
    void close()
    {
        for (size_t i = 0; i < used_; ++i) {
            if (folders_[i].fd >= 0)
                ::close(folders_[i].fd);
            folders_[i].fd = -1;
        }
        used_ = 0;
    }

private:
    static constexpr size_t kHeld = 8;
    struct Folder {
        QByteArray path;
        int fd = -1;
        uint64_t lastUse = 0;
    };
    Folder folders_[kHeld];
    size_t used_ = 0;
    uint64_t clock_ = 0;
};

// Opens the entry `name` of the folder for reading as the comparison does: never following a link,
// never blocking on a FIFO, the access time left alone where we may.
int openEntry(int folder, const char* name)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
    pl::noteFileAccessAt(pl::FileAccess::Content, folder, name);
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        do {
            fd = ::openat(folder, name, flags);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

// One read from the start of the item, one byte longer than its walked length: a file of that length
// answers exactly its length, so a file grown or shrunk since the walk shows without a status call.
// Without waiting for the disk (RWF_NOWAIT) when asked and the system has it; EAGAIN when the page
// cache does not hold the bytes.
ssize_t readWithOneByteMore(int fd, unsigned char* buffer, uint64_t length, bool withoutWaiting)
{
    iovec piece{buffer, size_t(length) + 1};
    ssize_t got;
    do {
        got = withoutWaiting ? ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT) : ::pread(fd, buffer, size_t(length) + 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && withoutWaiting && (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL))
        return readWithOneByteMore(fd, buffer, length, false);
    return got;
}

// The sums of an item whose data was read whole; an item with a resource fork is left for the
// comparison to read the fork.
void cacheRead(int fd, const unsigned char* bytes, SmallItemReadAhead::Request& request)
{
    bool resourceEmpty = request.resourceKnownEmpty;
    if (!resourceEmpty) {
        const ssize_t fork = ::fgetxattr(fd, QVCrc32::kResourceForkAttribute, nullptr, 0);
        resourceEmpty = fork == 0 || (fork < 0 && (errno == ENODATA || errno == ENOTSUP));
    }
    if (!QVCrc32::cacheWholeItem(bytes, request.length, resourceEmpty, &request.crcs)) {
        releaseCRCsMemory(&request.crcs);
        return;
    }
    // After the last read: a file written since the walk (grown back to its length, or rewritten with
    // its modification time put back) moved its change time. It is left for the comparison, which
    // reads it again and finds it changed.
    struct stat after {};
    if (::fstat(fd, &after) == 0 && uint64_t(after.st_size) == request.length
        && (request.changeTime == 0
            || int64_t(after.st_ctim.tv_sec) * 1000000000 + int64_t(after.st_ctim.tv_nsec) == request.changeTime))
        request.unchanged = true;
    else
        releaseCRCsMemory(&request.crcs);
}

// Reads the claimed requests. Each is opened by name from its held folder and read first without
// waiting for the disk: what the page cache holds is read at once, and for the others the reads are
// started together and waited for afterwards, so that on a cold disk a worker has several reads under
// way rather than one.
void readClaim(SmallItemReadAhead::Request* requests, size_t count, HeldFolders& held, unsigned char* buffer)
{
    struct Waiting {
        SmallItemReadAhead::Request* request;
        int fd;
    };
    Waiting waiting[kClaim];
    size_t waitingCount = 0;
    for (size_t i = 0; i < count; ++i) {
        SmallItemReadAhead::Request& request = requests[i];
        if (request.length > SmallItemReadAhead::kLongestItem)
            continue;  // more than the buffer holds
        const QByteArrayView name = request.path.lastComponent();
        const QByteArrayView folder = request.path.folderPart();
        char entry[NAME_MAX + 1];
        const bool byName = !name.isEmpty() && name.size() <= NAME_MAX
                            && !folder.isEmpty() && !name.contains('\0') && name != "." && name != "..";
        const int folderFd = byName ? held.open(folder) : -1;
        if (folderFd < 0) {
            // Odd names and folders that cannot be held go the comparison's own road, whose reads of an
            // item this short fit the buffer.
            if (!QVCrc32::readBlocksAhead(request.path.toByteArray(), request.length, UINT32_MAX, &request.crcs, buffer,
                                          nullptr, false, request.resourceKnownEmpty))
                releaseCRCsMemory(&request.crcs);
            continue;
        }
        std::memcpy(entry, name.data(), size_t(name.size()));
        entry[name.size()] = '\0';
        const int fd = openEntry(folderFd, entry);  // a link fails here: it is left to the comparison
        if (fd < 0)
            continue;
        const ssize_t got = readWithOneByteMore(fd, buffer, request.length, true);
        if (got == ssize_t(request.length)) {
            cacheRead(fd, buffer, request);
        } else if ((got >= 0 && got < ssize_t(request.length)) || (got < 0 && errno == EAGAIN)) {
            // Not all in the page cache (or a file shorter now, which the waiting read tells).
            ::posix_fadvise(fd, 0, off_t(request.length), POSIX_FADV_WILLNEED);
            waiting[waitingCount++] = {&request, fd};
            continue;
        }
        ::close(fd);
    }
    for (size_t i = 0; i < waitingCount; ++i) {
        SmallItemReadAhead::Request& request = *waiting[i].request;
        if (readWithOneByteMore(waiting[i].fd, buffer, request.length, false) == ssize_t(request.length))
            cacheRead(waiting[i].fd, buffer, request);
        ::close(waiting[i].fd);
    }
}

}  // namespace

SmallItemReadAhead::SmallItemReadAhead(unsigned workers, int niceValue)
{
    // Fewer workers when threads run short; with none, nothing is submitted and the comparison reads alone.
    workers_ = engine_walk::startEngineThreads(workers, kWorkerStackSize, [this, niceValue] { work(niceValue); });
}

SmallItemReadAhead::~SmallItemReadAhead()
{
    {
        std::lock_guard<Lock> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t worker : workers_)
        pthread_join(worker, nullptr);
    for (auto& batch : batches_) {
        for (Request& request : batch->requests)
            releaseCRCsMemory(&request.crcs);
    }
}

void SmallItemReadAhead::submit(std::vector<Request> requests)
{
    if (requests.empty() || workers_.empty())
        return;
    auto batch = std::make_unique<Batch>();
    batch->requests = std::move(requests);
    {
        std::lock_guard<Lock> guard(lock_);
        batches_.push_back(std::move(batch));
    }
    wake_.notify_all();
}

size_t SmallItemReadAhead::batchesOut() const
{
    std::lock_guard<Lock> guard(lock_);
    return batches_.size();
}

std::vector<SmallItemReadAhead::Request> SmallItemReadAhead::takeOldest()
{
    std::unique_lock<Lock> guard(lock_);
    if (batches_.empty())
        return {};
    Batch* oldest = batches_.front().get();
    finished_.wait(guard, [oldest] { return oldest->done == oldest->requests.size(); });
    std::vector<Request> requests = std::move(oldest->requests);
    batches_.pop_front();
    return requests;
}

void SmallItemReadAhead::work(int niceValue)
{
    engine_walk::lowerCurrentThreadTo(niceValue);
    QVCrc32::ChunkBuffer buffer(kBufferBytes);
    HeldFolders held;
    std::unique_lock<Lock> guard(lock_);
    const auto unclaimed = [this]() -> Batch* {
        for (auto& batch : batches_) {
            if (batch->claimed < batch->requests.size())
                return batch.get();
        }
        return nullptr;
    };
    for (;;) {
        Batch* batch = nullptr;
        wake_.wait(guard, [&] { return stop_ || (batch = unclaimed()) != nullptr; });
        if (stop_)
            return;
        const size_t first = batch->claimed;
        const size_t end = std::min(batch->requests.size(), first + kClaim);
        batch->claimed = end;
        // Claimed requests are this thread's alone until they are counted done: the batch is not
        // taken before then, and nobody else touches them.
        guard.unlock();
        readClaim(batch->requests.data() + first, end - first, held, buffer.data);
        guard.lock();
        batch->done += end - first;
        if (batch->done == batch->requests.size())
            finished_.notify_all();
    }
}
