#include "engine/compare/QVCrc32.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>
#ifdef SORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace {

// A checksum cache is one allocation: a hidden header that says which bytes of the item the sums
// describe and how many blocks fit, followed by the part every caller sees: entry 0 holds how many
// leading blocks are known, entry k the running sum of the checksums of blocks 1 to k. The header
// also remembers that the item's resource fork was found empty, so that an item whose data sums are
// all known and whose fork holds nothing need not be opened again just to look at the fork (most files
// have none; an empty fork is one block whose checksum is 0).
constexpr uint32_t kHeaderWords = 5;
enum HeaderWord { kLengthLow = 0, kLengthHigh = 1, kStartOffset = 2, kCapacity = 3, kResourceState = 4 };
enum ResourceState : uint32_t { kResourceUnknown = 0, kResourceEmpty = 1 };

uint32_t* cacheHeader(uint32_t* cache) { return cache - kHeaderWords; }

uint64_t blockCountFor(uint64_t length)
{
    // An empty fork is one empty block, whose checksum is 0.
    return length == 0 ? 1 : (length + QVCrc32::kBlockSize - 1) / QVCrc32::kBlockSize;
}

// Makes sure *slot is a cache for `blocks` blocks of the bytes [offset, offset + length); a cache
// made for other bytes starts over. Null when memory is short.
uint32_t* prepareCache(uint32_t** slot, uint64_t length, uint32_t offset, uint32_t blocks)
{
    if (*slot) {
        uint32_t* header = cacheHeader(*slot);
        const bool sameBytes = header[kLengthLow] == uint32_t(length) && header[kLengthHigh] == uint32_t(length >> 32)
                               && header[kStartOffset] == offset;
        if (sameBytes && header[kCapacity] >= blocks)
            return *slot;
        if (header[kCapacity] >= blocks) {
            header[kLengthLow] = uint32_t(length);
            header[kLengthHigh] = uint32_t(length >> 32);
            header[kStartOffset] = offset;
            header[kResourceState] = kResourceUnknown;
            (*slot)[0] = 0;
            return *slot;
        }
        releaseCRCsMemory(slot);
    }
    auto* base = new (std::nothrow) uint32_t[kHeaderWords + 1 + size_t(blocks)];
    if (!base)
        return nullptr;
    base[kLengthLow] = uint32_t(length);
    base[kLengthHigh] = uint32_t(length >> 32);
    base[kStartOffset] = offset;
    base[kCapacity] = blocks;
    base[kResourceState] = kResourceUnknown;
    *slot = base + kHeaderWords;
    (*slot)[0] = 0;
    return *slot;
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Opens an item for reading without touching its access time where we may, and without ever
// blocking on a FIFO.
int openForReading(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return -1;
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        do {
            fd = ::open(native.constData(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

// Reads exactly `count` bytes at `offset`; false on an error or when the file ends early.
bool readFully(int fd, unsigned char* buffer, size_t count, uint64_t offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// The whole resource fork of an open file; a file without one has an empty fork.
bool readResourceFork(int fd, std::vector<unsigned char>& fork)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, QVCrc32::kResourceForkAttribute, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                return fork.clear(), true;
            return false;
        }
        fork.resize(size_t(size));
        if (size == 0)
            return true;
        const ssize_t got = ::fgetxattr(fd, QVCrc32::kResourceForkAttribute, fork.data(), fork.size());
        if (got == size)
            return true;
        if (got < 0 && errno != ERANGE)
            return false;
    }
    return false;
}

uint32_t resourceBlockCrc(const std::vector<unsigned char>& fork, uint64_t block)
{
    const uint64_t start = (block - 1) * QVCrc32::kBlockSize;
    if (start >= fork.size())
        return 0;
    return QVCrc32::blockCrc(fork.data() + start, std::min<size_t>(QVCrc32::kBlockSize, fork.size() - start));
}

}  // namespace

struct QVCrc32::DataSource {
    int fd = -1;
    uint64_t offset = 0;  // where the compared bytes begin in the file
    uint64_t length = 0;  // how many bytes are compared
    uint32_t blocks = 0;
    uint32_t* cache = nullptr;
};

void releaseCRCsMemory(uint32_t** crcs)
{
    if (!crcs || !*crcs)
        return;
    delete[] cacheHeader(*crcs);
    *crcs = nullptr;
}

QVCrc32::QVCrc32()
    : crcTable(new uint32_t[256]),
      dataBufferOne(new unsigned char[size_t(kMaxChunkBlocks) * kBlockSize]),
      dataBufferTwo(new unsigned char[size_t(kMaxChunkBlocks) * kBlockSize])
{
    buildTableCrc32(crcTable.get());
}

QVCrc32::~QVCrc32() = default;

bool QVCrc32::buildTableCrc32(uint32_t* table)
{
    if (!table)
        return false;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return true;
}

uint32_t QVCrc32::calculate_buffer_crc(uint64_t length, uint32_t crc32, const unsigned char* data) const
{
    uint32_t c = crc32;
    for (uint64_t i = 0; i < length; ++i)
        c = crcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t QVCrc32::blockCrc(const unsigned char* data, size_t length)
{
#ifdef SORVANE_HAVE_ISAL
    return ::crc32_gzip_refl(0, data, length);
#else
    return uint32_t(::crc32_z(0, data, length));
#endif
}

// Reads the blocks after the known ones, as many as the growing chunk allows, and records their
// running sums. Only blocks up to `block` are needed now; the rest spare later reads.
bool QVCrc32::fillCache(DataSource& source, uint32_t block, unsigned char* buffer)
{
    uint32_t* cache = source.cache;
    const uint32_t known = cache[0];
    // The first block alone (most files of equal size differ there), then large chunks: files that
    // agree on their first block mostly agree to the end.
    const uint32_t chunk = std::min(std::max(known == 0 ? 1u : kMaxChunkBlocks, block - known), kMaxChunkBlocks);
    const uint32_t count = std::min(source.blocks - known, chunk);
    if (source.fd < 0)
        return false;
    const uint64_t start = uint64_t(known) * kBlockSize;
    const uint64_t bytes = std::min<uint64_t>(uint64_t(count) * kBlockSize, source.length - start);
    if (bytes > 0) {
        if (!readFully(source.fd, buffer, size_t(bytes), source.offset + start))
            return false;
        bytesRead_ += bytes;
    }
    uint32_t sum = known == 0 ? 0 : cache[known];
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t blockStart = uint64_t(i) * kBlockSize;
        const size_t blockBytes = blockStart < bytes ? size_t(std::min<uint64_t>(kBlockSize, bytes - blockStart)) : 0;
        sum += blockCrc(buffer + blockStart, blockBytes);  // wraps, as the sums are meant to
        cache[known + 1 + i] = sum;
    }
    cache[0] = known + count;
    return true;
}

int16_t QVCrc32::compareContentOfFile(const pl::FSRef& fileOne, const pl::FSRef& fileTwo, bool compareData,
                                      bool compareResource, uint32_t messageSizeOne, uint32_t messageSizeTwo,
                                      int16_t messageCharsCountOne, int16_t messageCharsCountTwo,
                                      uint32_t** crc32One, uint32_t** crc32Two)
{
    if (!compareData && !compareResource)
        return 0;

    if (compareData && (!crc32One || !crc32Two))
        return -2;
    const bool messages = messageSizeOne != 0 && messageSizeTwo != 0;
    DataSource one, two;
    // A message proper starts after its byte-count line (the digits and a line feed) and is compared
    // over its own size, so that the last bytes of a message are compared too.
    one.offset = messageCharsCountOne > 0 ? uint64_t(messageCharsCountOne) + 1 : 0;
    two.offset = messageCharsCountTwo > 0 ? uint64_t(messageCharsCountTwo) + 1 : 0;

    // An item whose compared bytes are all in its cache already is not opened again: every sum it can
    // give is known (with the resource fork compared too, when the fork was found empty). Any other
    // item is opened, and must be a regular file.
    FileDescriptor fdOne, fdTwo;
    const auto lengthOf = [&](const pl::FSRef& ref, uint32_t* cache, uint64_t offset, uint32_t messageSize,
                              FileDescriptor& fd, uint64_t& length) {
        if (compareData && cache && (!compareResource || cacheHeader(cache)[kResourceState] == kResourceEmpty)) {
            const uint32_t* header = cacheHeader(cache);
            const uint64_t cached = uint64_t(header[kLengthLow]) | (uint64_t(header[kLengthHigh]) << 32);
            if (header[kStartOffset] == offset && (!messages || cached == messageSize)
                && cache[0] >= blockCountFor(cached)) {
                length = cached;
                return true;
            }
        }
        fd.reset(openForReading(ref.path));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        length = messages ? messageSize : uint64_t(info.st_size);
        return true;
    };
    if (!lengthOf(fileOne, compareData ? *crc32One : nullptr, one.offset, messageSizeOne, fdOne, one.length)
        || !lengthOf(fileTwo, compareData ? *crc32Two : nullptr, two.offset, messageSizeTwo, fdTwo, two.length))
        return -2;

    if (compareData) {
        one.fd = fdOne.get();
        two.fd = fdTwo.get();
        if (one.length != two.length)
            return -2;
        const uint64_t blocks = blockCountFor(one.length);
        if (blocks >= UINT32_MAX - kHeaderWords - 1)
            return -2;
        one.blocks = two.blocks = uint32_t(blocks);
        one.cache = prepareCache(crc32One, one.length, uint32_t(one.offset), one.blocks);
        two.cache = prepareCache(crc32Two, two.length, uint32_t(two.offset), two.blocks);
        if (!one.cache || !two.cache)
            return -2;
        for (const DataSource* source : {&one, &two}) {
            if (source->fd >= 0 && source->cache[0] < source->blocks
                && source->length - uint64_t(source->cache[0]) * kBlockSize > 65536)
                ::posix_fadvise(source->fd, off_t(source->offset), off_t(source->length), POSIX_FADV_SEQUENTIAL);
        }
    }
    uint64_t resourceBlocks = 0;
    if (compareResource) {
        // A side left closed above has a fork known to be empty.
        const auto forkOf = [&](const FileDescriptor& fd, const DataSource& source, std::vector<unsigned char>& fork) {
            if (fd.get() < 0 && compareData)
                return fork.clear(), true;
            if (!readResourceFork(fd.get(), fork))
                return false;
            if (compareData && fork.empty())
                cacheHeader(source.cache)[kResourceState] = kResourceEmpty;
            return true;
        };
        if (!forkOf(fdOne, one, resourceBufferOne) || !forkOf(fdTwo, two, resourceBufferTwo))
            return -2;
        if (resourceBufferOne.size() != resourceBufferTwo.size())
            return -2;
        resourceBlocks = blockCountFor(resourceBufferOne.size());
    }

    // Block by block, data then resource, until a part differs or both parts are done. The data sums
    // come from the caches where known, else from reads that fill them.
    bool dataDone = !compareData;
    bool resourceDone = !compareResource;
    uint32_t dataSumOne = 0, dataSumTwo = 0, resourceSumOne = 0, resourceSumTwo = 0;
    for (uint64_t block = 1; !dataDone || !resourceDone; ++block) {
        if (!dataDone) {
            const auto k = uint32_t(block);
            if (one.cache[0] < k && !fillCache(one, k, dataBufferOne.get()))
                return -2;
            if (two.cache[0] < k && !fillCache(two, k, dataBufferTwo.get()))
                return -2;
            dataSumOne = one.cache[k];
            dataSumTwo = two.cache[k];
            if (dataSumOne != dataSumTwo)
                break;
            if (k >= one.blocks)
                dataDone = true;
        }
        if (!resourceDone) {
            resourceSumOne += resourceBlockCrc(resourceBufferOne, block);
            resourceSumTwo += resourceBlockCrc(resourceBufferTwo, block);
            if (resourceSumOne != resourceSumTwo)
                break;
            if (block >= resourceBlocks)
                resourceDone = true;
        }
    }

    if (dataSumOne == dataSumTwo && resourceSumOne == resourceSumTwo)
        return 0;
    if (compareData)
        return dataSumOne <= dataSumTwo ? 1 : -1;
    return resourceSumOne <= resourceSumTwo ? 1 : -1;
}

namespace {

bool filesEqual(const std::filesystem::path& a, const std::filesystem::path& b)
{
    FileDescriptor one(openForReading(QString::fromStdString(a.string())));
    FileDescriptor two(openForReading(QString::fromStdString(b.string())));
    struct stat sa {}, sb {};
    if (one.get() < 0 || two.get() < 0 || ::fstat(one.get(), &sa) != 0 || ::fstat(two.get(), &sb) != 0)
        return false;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    constexpr size_t kChunk = 1 << 16;
    std::unique_ptr<unsigned char[]> bufA(new unsigned char[kChunk]), bufB(new unsigned char[kChunk]);
    for (uint64_t at = 0; at < uint64_t(sa.st_size); at += kChunk) {
        const size_t n = size_t(std::min<uint64_t>(kChunk, uint64_t(sa.st_size) - at));
        if (!readFully(one.get(), bufA.get(), n, at) || !readFully(two.get(), bufB.get(), n, at))
            return false;
        if (std::memcmp(bufA.get(), bufB.get(), n) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool contentsEqualAtPath(const QString& pathOne, const QString& pathTwo)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, fs::path>> pending{{fs::path(QFile::encodeName(pathOne).toStdString()),
                                                        fs::path(QFile::encodeName(pathTwo).toStdString())}};
    while (!pending.empty()) {
        auto [a, b] = std::move(pending.back());
        pending.pop_back();
        std::error_code errorA, errorB;
        const fs::file_status statusA = fs::symlink_status(a, errorA), statusB = fs::symlink_status(b, errorB);
        if (errorA || errorB || statusA.type() != statusB.type())
            return false;
        switch (statusA.type()) {
        case fs::file_type::directory: {
            std::vector<fs::path> namesA, namesB;
            for (auto [dir, names] : {std::pair{&a, &namesA}, std::pair{&b, &namesB}}) {
                std::error_code error;
                for (fs::directory_iterator it(*dir, error), end; !error && it != end; it.increment(error))
                    names->push_back(it->path().filename());
                if (error)
                    return false;
                std::sort(names->begin(), names->end());
            }
            if (namesA != namesB)
                return false;
            for (const fs::path& name : namesA)
                pending.emplace_back(a / name, b / name);
            break;
        }
        case fs::file_type::regular:
            if (!filesEqual(a, b))
                return false;
            break;
        case fs::file_type::symlink: {
            std::error_code e1, e2;
            if (fs::read_symlink(a, e1) != fs::read_symlink(b, e2) || e1 || e2)
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}
