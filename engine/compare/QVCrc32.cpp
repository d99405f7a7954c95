#include "engine/compare/QVCrc32.h"
#include "platform/fileaccess.h"
#include "platform/longpath.h"

#include "platform/paths.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <sys/uio.h>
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
//
// The word just before entry 0 is the state word in either of two forms of header. The full form (five
// words: length low and high, start offset, capacity, state) serves any bytes. The compact form is the
// state word alone, holding the length in its upper bits: for the common cache of a data fork from its
// start, of fewer than 2^27 bytes, sized for all its blocks. A one-block cache then takes a 32-byte
// chunk instead of 48, and most caches are of one or a few blocks.
constexpr uint32_t kHeaderWords = 5;  // of the full form, the larger one
enum HeaderWord { kLengthLow = 0, kLengthHigh = 1, kStartOffset = 2, kCapacity = 3, kResourceState = 4 };
// Bits of the state word.
enum ResourceState : uint32_t {
    kResourceUnknown = 0,
    kResourceEmpty = 1,
    kUnreadable = 2,
    kLinkItem = 4,
    kCompactForm = 8,
    kLent = 16,  // a compact cache lent by the comparison for the sums held in a pointer (see below)
};
constexpr uint32_t kItemFlags = kResourceEmpty | kUnreadable | kLinkItem;
constexpr unsigned kCompactLengthShift = 5;
constexpr uint64_t kCompactLengthLimit = uint64_t(1) << (32 - kCompactLengthShift);

uint32_t& stateWord(uint32_t* cache) { return cache[-1]; }
bool isCompact(const uint32_t* cache) { return (cache[-1] & kCompactForm) != 0; }
uint32_t* allocationOf(uint32_t* cache) { return cache - (isCompact(cache) ? 1 : kHeaderWords); }

// The cache of a one-block item that stays in the duplicate tree needs no allocation: its count, its
// sum, its length and the item's flags fit in the pointer itself, told from an address by its low bit.
// Only this file reads such a value; for a comparison it is unpacked into a compact cache the
// comparison lends (state kLent: never freed), and packed again after.
constexpr uintptr_t kInlineTag = 1;
constexpr unsigned kInlineKnownShift = 1, kInlineFlagsShift = 2, kInlineLengthShift = 5, kInlineSumShift = 32;
static_assert(sizeof(uintptr_t) == 8, "the sums held in a pointer need 64 bits");

bool isInline(const uint32_t* cache) { return (reinterpret_cast<uintptr_t>(cache) & kInlineTag) != 0; }

// The pointer value holding what a compact cache of at most one block holds.
uint32_t* packedCache(const uint32_t* cache)
{
    const uint32_t state = cache[-1];
    const uint64_t packed = kInlineTag | (uint64_t(cache[0] != 0) << kInlineKnownShift)
                            | (uint64_t(state & kItemFlags) << kInlineFlagsShift)
                            | (uint64_t(state >> kCompactLengthShift) << kInlineLengthShift)
                            | (uint64_t(cache[0] != 0 ? cache[1] : 0) << kInlineSumShift);
    return reinterpret_cast<uint32_t*>(uintptr_t(packed));
}

// What a cache of at most one block holds: its item's flags, its length, whether its sum is known, and
// the sum.
struct OneBlock {
    uint32_t flags = 0;
    uint32_t length = 0;
    bool known = false;
    uint32_t sum = 0;
};

// What a pointer value made by packedCache holds.
OneBlock unpackedCache(const uint32_t* cache)
{
    const auto packed = uint64_t(reinterpret_cast<uintptr_t>(cache));
    return {uint32_t(packed >> kInlineFlagsShift) & kItemFlags, uint32_t(packed >> kInlineLengthShift) & 0x1FFF,
            ((packed >> kInlineKnownShift) & 1) != 0, uint32_t(packed >> kInlineSumShift)};
}

uint64_t blockCountFor(uint64_t length)
{
    // An empty fork is one empty block, whose checksum is 0.
    return length == 0 ? 1 : (length + QVCrc32::kBlockSize - 1) / QVCrc32::kBlockSize;
}

// The bytes a cache describes: [offset, offset + length), and how many block sums it can hold.
struct CachedBytes {
    uint64_t length;
    uint32_t offset;
    uint32_t capacity;
};

CachedBytes cachedBytes(const uint32_t* cache)
{
    const uint32_t state = cache[-1];
    if (state & kCompactForm) {
        const uint64_t length = state >> kCompactLengthShift;
        return {length, 0, uint32_t(blockCountFor(length))};
    }
    const uint32_t* header = cache - kHeaderWords;
    return {uint64_t(header[kLengthLow]) | (uint64_t(header[kLengthHigh]) << 32), header[kStartOffset], header[kCapacity]};
}

bool fitsCompactForm(uint64_t length, uint32_t offset, uint32_t blocks)
{
    return offset == 0 && length < kCompactLengthLimit && blocks == blockCountFor(length);
}

// Makes sure *slot is a cache for `blocks` blocks of the bytes [offset, offset + length); a cache
// made for other bytes starts over. Null when memory is short.
uint32_t* prepareCache(uint32_t** slot, uint64_t length, uint32_t offset, uint32_t blocks)
{
    if (*slot) {
        uint32_t* cache = *slot;
        const CachedBytes held = cachedBytes(cache);
        if (held.length == length && held.offset == offset && held.capacity >= blocks)
            return cache;
        // Room enough for the new bytes, in a form that can describe them: kept, with only the flags
        // that belong to the item rather than to its bytes.
        const bool compact = isCompact(cache);
        if (held.capacity >= blocks && (!compact || fitsCompactForm(length, offset, blocks))) {
            const uint32_t flags = stateWord(cache) & (kUnreadable | kLinkItem | kLent);
            if (compact) {
                stateWord(cache) = uint32_t(length << kCompactLengthShift) | kCompactForm | flags;
            } else {
                uint32_t* header = cache - kHeaderWords;
                header[kLengthLow] = uint32_t(length);
                header[kLengthHigh] = uint32_t(length >> 32);
                header[kStartOffset] = offset;
                header[kResourceState] = flags;
            }
            cache[0] = 0;
            return cache;
        }
        releaseCRCsMemory(slot);
    }
    if (fitsCompactForm(length, offset, blocks)) {
        auto* base = new (std::nothrow) uint32_t[1 + 1 + size_t(blocks)];
        if (!base)
            return nullptr;
        base[0] = uint32_t(length << kCompactLengthShift) | kCompactForm | kResourceUnknown;
        *slot = base + 1;
        (*slot)[0] = 0;
        return *slot;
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

// Opens an item for reading without touching its access time where we may, without ever blocking on a
// FIFO, and without following a symbolic link: a link is an item of its own, whose bytes are its target
// text. Answers the descriptor, or -1 with *linkText filled for a link, or -1 on failure.
int openForReading(const QByteArray& native, QByteArray* linkText = nullptr)
{
    if (native.isEmpty() || native.contains('\0'))
        return -1;
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    pl::noteFileAccess(pl::FileAccess::Content, native);
    int fd;
    do {
        fd = pl::openLongPath(native, flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        do {
            fd = pl::openLongPath(native, flags);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0 && errno == ELOOP && linkText) {
        QByteArray text(256, Qt::Uninitialized);
        for (;;) {
            ssize_t n = ::readlink(native.constData(), text.data(), size_t(text.size()));
            if (n < 0 && errno == ENAMETOOLONG) {
                QByteArray name;
                const int folder = pl::openHoldingFolder(native, O_PATH, &name);
                n = folder < 0 ? -1 : ::readlinkat(folder, name.constData(), text.data(), size_t(text.size()));
                if (folder >= 0)
                    ::close(folder);
            }
            if (n < 0)
                return -1;
            if (n < text.size()) {
                text.truncate(n);
                break;
            }
            text.resize(text.size() * 2);
        }
        *linkText = text;
        return -1;
    }
    return fd;
}

// Where a link leads, as the bytes a comparison of links compares: the whole path it resolves to, or
// for a link that leads nowhere its text read from the real path of its folder (an absolute text as it
// stands). Two links with the same text in different folders lead to different places. Null when even
// the link's folder cannot be resolved.
QByteArray linkDestination(const QByteArray& native, const QByteArray& text)
{
    const auto taken = [](char* resolved) {
        QByteArray path(resolved);
        std::free(resolved);
        return path;
    };
    if (char* resolved = ::realpath(native.constData(), nullptr))
        return "=" + taken(resolved);
    if (text.startsWith('/'))
        return "?" + text;
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    char* resolvedFolder = ::realpath(folder.constData(), nullptr);
    if (!resolvedFolder)
        return {};
    QByteArray destination = "?" + taken(resolvedFolder);
    if (!destination.endsWith('/'))
        destination += '/';
    return destination + text;
}

// Reads exactly `count` bytes at `offset`; false on an error or when the file ends early.
bool readFully(int fd, unsigned char* buffer, size_t count, uint64_t offset);

// The same from the start of the file, taking first what the page cache holds without waiting for the
// disk (RWF_NOWAIT); `uncached` is set when the disk had to be waited for.
bool readFullyTellingUncached(int fd, unsigned char* buffer, size_t count, std::atomic<bool>* uncached)
{
    iovec piece{buffer, count};
    ssize_t got;
    do {
        got = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT);
    } while (got < 0 && errno == EINTR);
    if (got == ssize_t(count))
        return true;
    if (got < 0 && errno != EAGAIN && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return false;
    if (got < 0 ? errno == EAGAIN : size_t(got) < count)
        uncached->store(true, std::memory_order_relaxed);
    const size_t done = got > 0 ? size_t(got) : 0;
    return readFully(fd, buffer + done, count - done, done);
}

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
    const pl::NativePath* path = nullptr;
    FileDescriptor file;
    bool opened = false;      // an open was tried
    bool isLink = false;      // the bytes are linkText
    bool unreadable = false;  // a needed byte could not be had: never read again
    bool message = false;     // a mail message: the file is longer than the bytes compared
    QByteArray linkText;
    uint64_t offset = 0;  // where the compared bytes begin in the file
    uint64_t length = 0;  // how many bytes are compared
    uint64_t walked = QVCrc32::kLengthUnknown;  // the length the walk found
    bool resourceKnownEmpty = false;            // the walk found no resource fork
    uint32_t blocks = 0;
    uint32_t* cache = nullptr;
    uint32_t** slot = nullptr;
};

void releaseCRCsMemory(uint32_t** crcs)
{
    if (!crcs || !*crcs)
        return;
    if (!isInline(*crcs) && !(stateWord(*crcs) & kLent))
        delete[] allocationOf(*crcs);
    *crcs = nullptr;
}

bool QVCrc32::firstBlockSum(const uint32_t* crcs, uint32_t* sum)
{
    if (!crcs || isInline(crcs) || (crcs[-1] & kUnreadable) || crcs[0] == 0 || cachedBytes(crcs).offset != 0)
        return false;
    *sum = crcs[1];
    return true;
}

bool QVCrc32::knownSums(const uint32_t* crcs, uint64_t* length, bool* resourceEmpty, std::vector<uint32_t>* sums)
{
    if (!crcs)
        return false;
    if (isInline(crcs)) {
        const OneBlock held = unpackedCache(crcs);
        if ((held.flags & (kUnreadable | kLinkItem)) || !held.known)
            return false;
        *length = held.length;
        *resourceEmpty = (held.flags & kResourceEmpty) != 0;
        sums->assign(1, held.sum);
        return true;
    }
    const uint32_t state = crcs[-1];
    const CachedBytes held = cachedBytes(crcs);
    if ((state & (kUnreadable | kLinkItem)) || held.offset != 0 || crcs[0] == 0)
        return false;
    const uint32_t count = std::min<uint64_t>({crcs[0], held.capacity, blockCountFor(held.length)});
    *length = held.length;
    *resourceEmpty = (state & kResourceEmpty) != 0;
    sums->assign(crcs + 1, crcs + 1 + count);
    return true;
}

bool QVCrc32::cacheKnownSums(uint64_t length, bool resourceEmpty, const uint32_t* sums, uint32_t count, uint32_t** crcs)
{
    const uint64_t allBlocks = blockCountFor(length);
    if (!crcs || *crcs || count == 0 || count > allBlocks || allBlocks >= UINT32_MAX - kHeaderWords - 1)
        return false;
    uint32_t* cache = prepareCache(crcs, length, 0, uint32_t(allBlocks));
    if (!cache)
        return false;
    if (resourceEmpty)
        stateWord(cache) |= kResourceEmpty;
    std::memcpy(cache + 1, sums, size_t(count) * sizeof(uint32_t));
    cache[0] = count;
    return true;
}

void QVCrc32::holdInline(uint32_t** crcs)
{
    if (!crcs || !*crcs || isInline(*crcs))
        return;
    uint32_t* cache = *crcs;
    const uint32_t state = stateWord(cache);
    if (!(state & kCompactForm) || (state & kLent) || (state >> kCompactLengthShift) > kBlockSize)
        return;
    uint32_t* packed = packedCache(cache);
    releaseCRCsMemory(crcs);
    *crcs = packed;
}

namespace {

bool readOneBlock(const uint32_t* cache, OneBlock* side)
{
    if (isInline(cache)) {
        *side = unpackedCache(cache);
        return true;
    }
    const uint32_t state = cache[-1];
    if (!(state & kCompactForm) || (state & kLent) || (state >> kCompactLengthShift) > QVCrc32::kBlockSize)
        return false;
    side->flags = state & kItemFlags;
    side->length = state >> kCompactLengthShift;
    side->known = cache[0] != 0;
    side->sum = side->known ? cache[1] : 0;
    return true;
}

void markResourceEmpty(uint32_t** slot)
{
    if (isInline(*slot))
        *slot = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(*slot) | (uintptr_t(kResourceEmpty) << kInlineFlagsShift));
    else
        stateWord(*slot) |= kResourceEmpty;
}

// Two items of at most one block whose sums are known, the tree's many small items: answered from the
// sums as the block-by-block comparison answers, without its set-up. Nothing when that comparison must
// open or read a side, or mark one that cannot be read.
std::optional<int16_t> compareKnownOneBlockItems(uint32_t** slotOne, uint32_t** slotTwo, bool compareResource,
                                                 bool resourceKnownEmptyOne, bool resourceKnownEmptyTwo)
{
    OneBlock one, two;
    if (!readOneBlock(*slotOne, &one) || !readOneBlock(*slotTwo, &two) || ((one.flags | two.flags) & kUnreadable))
        return std::nullopt;
    if (one.length != two.length)
        return one.length < two.length ? 1 : -1;
    if (!one.known || !two.known)
        return std::nullopt;
    const bool linkOne = (one.flags & kLinkItem) != 0;
    const bool linkTwo = (two.flags & kLinkItem) != 0;
    if (linkOne != linkTwo)
        return linkOne ? -1 : 1;
    if (compareResource) {
        const auto forkKnownEmpty = [](const OneBlock& side, bool knownEmpty) {
            return (side.flags & kResourceEmpty) || (knownEmpty && !(side.flags & kLinkItem));
        };
        if (!forkKnownEmpty(one, resourceKnownEmptyOne) || !forkKnownEmpty(two, resourceKnownEmptyTwo))
            return std::nullopt;
        markResourceEmpty(slotOne);
        markResourceEmpty(slotTwo);
    }
    if (one.sum == two.sum)
        return 0;
    return one.sum <= two.sum ? 1 : -1;
}

}  // namespace

// For one comparison: a slot holding sums in its pointer gets a compact cache of the object's instead,
// packed back into the pointer at the end if the comparison left it there.
class QVCrc32::LentCache {
public:
    LentCache(uint32_t** slot, uint32_t* storage) : slot_(slot), storage_(storage)
    {
        if (!slot || !*slot || !isInline(*slot))
            return;
        const OneBlock held = unpackedCache(*slot);
        storage[0] = (held.length << kCompactLengthShift) | kCompactForm | kLent | held.flags;
        storage[1] = held.known ? 1 : 0;
        storage[2] = held.sum;
        *slot = storage + 1;
        lent_ = true;
    }
    ~LentCache()
    {
        if (!lent_ || *slot_ != storage_ + 1)
            return;  // not lent, or left for a cache of other bytes
        *slot_ = packedCache(storage_ + 1);
    }
    LentCache(const LentCache&) = delete;
    LentCache& operator=(const LentCache&) = delete;

private:
    uint32_t** slot_;
    uint32_t* storage_;
    bool lent_ = false;
};

void QVCrc32::AlignedFree::operator()(unsigned char* p) const
{
    ::operator delete[](p, std::align_val_t(kBlockSize));
}

QVCrc32::ChunkBuffer::ChunkBuffer(size_t bytes)
    : data(static_cast<unsigned char*>(::operator new[](bytes, std::align_val_t(kBlockSize))))
{
}

QVCrc32::ChunkBuffer::~ChunkBuffer()
{
    ::operator delete[](data, std::align_val_t(kBlockSize));
}

QVCrc32::QVCrc32()
    : crcTable(new uint32_t[256]),
      readBuffer(static_cast<unsigned char*>(::operator new[](size_t(kComparisonChunkBlocks) * kBlockSize, std::align_val_t(kBlockSize))))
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

// Opens the item of a side once; false when it cannot be read as a regular file or a link. A side whose
// length is known already (from its cache) must still have that many bytes.
bool QVCrc32::openSource(DataSource& source, bool lengthKnown, bool messages)
{
    if (source.opened)
        return source.file.get() >= 0 || source.isLink;
    source.opened = true;
    source.file.reset(openForReading(source.path->toByteArray(), &source.linkText));
    if (source.file.get() < 0) {
        source.isLink = !source.linkText.isNull();
        if (!source.isLink)
            return false;
        if (source.walked != kLengthUnknown && source.walked != uint64_t(source.linkText.size()))
            return false;
        source.linkText = linkDestination(source.path->toByteArray(), source.linkText);
        if (source.linkText.isNull())
            return false;
        const auto destinationLength = uint64_t(source.linkText.size());
        if (lengthKnown && (source.offset != 0 || source.length != destinationLength))
            return false;
        if (!lengthKnown)
            source.length = destinationLength;
        return source.offset == 0;
    }
    struct stat info {};
    if (::fstat(source.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        source.file.reset(-1);
        return false;
    }
    const auto fileLength = uint64_t(info.st_size);
    if (!messages && source.walked != kLengthUnknown && fileLength != source.walked) {
        source.file.reset(-1);  // changed since the walk: its bytes are not the item's
        return false;
    }
    if (lengthKnown && !messages && fileLength != source.length) {
        source.file.reset(-1);  // changed since its first bytes were read
        return false;
    }
    if (!lengthKnown && !messages)
        source.length = fileLength;
    return true;
}

// Reads the blocks after the known ones, as many as the growing chunk allows, and records their
// running sums. Only blocks up to `block` are needed now; the rest spare later reads.
bool QVCrc32::fillCache(DataSource& source, uint32_t block)
{
    unsigned char* buffer = readBuffer.get();
    if (source.unreadable || !openSource(source, true, source.message))
        return false;
    uint32_t* cache = source.cache;
    const uint32_t known = cache[0];
    // The first block alone (most files of equal size differ there), then large chunks: files that
    // agree on their first block mostly agree to the end.
    const uint32_t chunk = std::min(std::max(known == 0 ? 1u : kComparisonChunkBlocks, block - known), kComparisonChunkBlocks);
    const uint32_t count = std::min(source.blocks - known, chunk);
    const uint64_t start = uint64_t(known) * kBlockSize;
    const uint64_t bytes = std::min<uint64_t>(uint64_t(count) * kBlockSize, source.length - start);
    if (bytes > 0) {
        if (source.isLink) {
            if (start + bytes > uint64_t(source.linkText.size()))
                return false;
            std::memcpy(buffer, source.linkText.constData() + start, size_t(bytes));
        } else if (!readFully(source.file.get(), buffer, size_t(bytes), source.offset + start)) {
            return false;
        }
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

bool QVCrc32::readBlocksAhead(const QByteArray& path, uint64_t walkedLength, uint32_t upTo, uint32_t** crcs,
                              unsigned char* buffer, const std::atomic<bool>* stop, bool firstBlockAlone,
                              bool resourceKnownEmpty, const std::function<uint32_t(uint32_t)>& afterFirst,
                              std::atomic<bool>* uncached)
{
    const uint64_t allBlocks = blockCountFor(walkedLength);
    if (!crcs || allBlocks >= UINT32_MAX - kHeaderWords - 1)
        return false;
    const auto blocks = uint32_t(allBlocks);
    FileDescriptor file(openForReading(path));  // a link fails here: it is left to the comparison
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) != walkedLength)
        return false;
    const bool fresh = *crcs == nullptr;
    uint32_t* cache = prepareCache(crcs, walkedLength, 0, blocks);
    if (!cache)
        return false;
    if (fresh && resourceKnownEmpty) {
        stateWord(cache) |= kResourceEmpty;
    } else if (fresh) {
        const ssize_t fork = ::fgetxattr(file.get(), kResourceForkAttribute, nullptr, 0);
        if (fork == 0 || (fork < 0 && (errno == ENODATA || errno == ENOTSUP)))
            stateWord(cache) |= kResourceEmpty;
    }
    upTo = std::min(upTo, blocks);
    bool restAsked = false;
    while (cache[0] < upTo) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const uint32_t known = cache[0];
        const uint32_t count = known == 0 && firstBlockAlone ? 1u : std::min(upTo - known, kMaxChunkBlocks);
        const uint64_t start = uint64_t(known) * kBlockSize;
        const uint64_t bytes = std::min<uint64_t>(uint64_t(count) * kBlockSize, walkedLength - start);
        if (uncached && known == 0 && bytes > 0 && !uncached->load(std::memory_order_relaxed)) {
            if (!readFullyTellingUncached(file.get(), buffer, size_t(bytes), uncached))
                return false;
        } else if (bytes > 0 && !readFully(file.get(), buffer, size_t(bytes), start)) {
            return false;
        }
        if (uncached && !restAsked && upTo - known > count && uncached->load(std::memory_order_relaxed)) {
            // Cold: every block still to read is asked for in one request, which the disk serves far
            // faster than the chunks one after another.
            restAsked = true;
            ::posix_fadvise(file.get(), off_t(start), off_t(std::min<uint64_t>(uint64_t(upTo - known) * kBlockSize,
                                                                             walkedLength - start)),
                            POSIX_FADV_WILLNEED);
        }
        uint32_t sum = known == 0 ? 0 : cache[known];
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t blockStart = uint64_t(i) * kBlockSize;
            const size_t blockBytes = blockStart < bytes ? size_t(std::min<uint64_t>(kBlockSize, bytes - blockStart)) : 0;
            sum += blockCrc(buffer + blockStart, blockBytes);
            cache[known + 1 + i] = sum;
        }
        cache[0] = known + count;
        if (known == 0 && afterFirst)
            upTo = std::min(afterFirst(cache[1]), blocks);
    }
    return true;
}

void QVCrc32::askDiskFor(const QByteArray& path, uint64_t offset, uint64_t length)
{
    const FileDescriptor file(openForReading(path));
    if (file.get() >= 0)
        ::posix_fadvise(file.get(), off_t(offset), off_t(length), POSIX_FADV_WILLNEED);
}

bool QVCrc32::cacheWholeItem(const unsigned char* bytes, uint64_t length, bool resourceEmpty, uint32_t** crcs)
{
    const uint64_t allBlocks = blockCountFor(length);
    if (!crcs || *crcs || allBlocks >= UINT32_MAX - kHeaderWords - 1)
        return false;
    const auto blocks = uint32_t(allBlocks);
    uint32_t* cache = prepareCache(crcs, length, 0, blocks);
    if (!cache)
        return false;
    if (resourceEmpty)
        stateWord(cache) |= kResourceEmpty;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint64_t blockStart = uint64_t(i) * kBlockSize;
        const size_t blockBytes = blockStart < length ? size_t(std::min<uint64_t>(kBlockSize, length - blockStart)) : 0;
        sum += blockCrc(bytes + blockStart, blockBytes);
        cache[1 + i] = sum;
    }
    cache[0] = blocks;
    return true;
}

void QVCrc32::markChanged(uint32_t** crcs)
{
    if (!crcs)
        return;
    if (*crcs && isInline(*crcs)) {
        *crcs = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(*crcs) | (uintptr_t(kUnreadable) << kInlineFlagsShift));
        return;
    }
    if (!*crcs && !prepareCache(crcs, 0, 0, 0))
        return;
    stateWord(*crcs) |= kUnreadable;
}

// The first item could not give what the comparison needs: it is marked so that it is never read again,
// and every later comparison orders it by the sums it had already given, then before the newcomer.
void QVCrc32::markUnreadable(DataSource& source)
{
    source.unreadable = true;
    lastFailure_ = Failure::First;
    if (!source.slot)
        return;
    if (!*source.slot && !prepareCache(source.slot, 0, uint32_t(source.offset), 0))
        return;
    stateWord(*source.slot) |= kUnreadable;
}

int16_t QVCrc32::compareContentOfFile(const pl::FSRef& fileOne, const pl::FSRef& fileTwo, bool compareData,
                                      bool compareResource, uint32_t messageSizeOne, uint32_t messageSizeTwo,
                                      int16_t messageCharsCountOne, int16_t messageCharsCountTwo,
                                      uint32_t** crc32One, uint32_t** crc32Two, uint64_t walkedLengthOne,
                                      uint64_t walkedLengthTwo, bool resourceKnownEmptyOne,
                                      bool resourceKnownEmptyTwo)
{
    lastFailure_ = Failure::None;
    if (!compareData && !compareResource)
        return 0;

    if (compareData && (!crc32One || !crc32Two))
        return -2;
    if (compareData && *crc32One && *crc32Two && messageSizeOne == 0 && messageSizeTwo == 0 && messageCharsCountOne <= 0
        && messageCharsCountTwo <= 0) {
        if (const auto answer = compareKnownOneBlockItems(crc32One, crc32Two, compareResource, resourceKnownEmptyOne,
                                                          resourceKnownEmptyTwo))
            return *answer;
    }
    const LentCache lentOne(crc32One, lentStorage_[0]);
    const LentCache lentTwo(crc32Two, lentStorage_[1]);
    const bool messages = messageSizeOne != 0 && messageSizeTwo != 0;
    DataSource one, two;
    one.path = &fileOne.nativePath;
    two.path = &fileTwo.nativePath;
    one.slot = crc32One;
    two.slot = crc32Two;
    one.walked = walkedLengthOne;
    two.walked = walkedLengthTwo;
    one.resourceKnownEmpty = resourceKnownEmptyOne;
    two.resourceKnownEmpty = resourceKnownEmptyTwo;
    // A message proper starts after its byte-count line (the digits and a line feed) and is compared
    // over its own size, so that the last bytes of a message are compared too.
    one.offset = messageCharsCountOne > 0 ? uint64_t(messageCharsCountOne) + 1 : 0;
    two.offset = messageCharsCountTwo > 0 ? uint64_t(messageCharsCountTwo) + 1 : 0;
    if (crc32One && *crc32One && (stateWord(*crc32One) & kUnreadable))
        one.unreadable = true;
    one.message = two.message = messages;

    // The length of a side whose cache describes its bytes is known without opening it; it is opened
    // only when a block past its cache is needed. Any other side is opened now.
    const auto establish = [&](DataSource& source, uint32_t messageSize) {
        uint32_t* cache = compareData ? *source.slot : nullptr;
        if (cache) {
            const CachedBytes held = cachedBytes(cache);
            const uint32_t state = stateWord(cache);
            if ((state & kUnreadable) || (held.offset == source.offset && (!messages || held.length == messageSize))) {
                source.length = held.length;
                source.cache = cache;
                source.isLink = (state & kLinkItem) != 0;
                source.blocks = uint32_t(std::min<uint64_t>(held.capacity, blockCountFor(held.length)));
                return true;
            }
        }
        if (!openSource(source, false, messages))
            return false;
        if (messages)
            source.length = messageSize;
        return true;
    };
    if (!establish(one, messageSizeOne)) {
        markUnreadable(one);
        return -1;
    }
    if (!establish(two, messageSizeTwo)) {
        lastFailure_ = Failure::Second;
        return -2;
    }

    if (compareData) {
        if (!one.unreadable && one.length != two.length) {
            // Both readable: different lengths are different contents, in the order of their lengths.
            return one.length < two.length ? 1 : -1;
        }
        const uint64_t blocks = blockCountFor(two.length);
        if (blocks >= UINT32_MAX - kHeaderWords - 1) {
            lastFailure_ = Failure::Second;
            return -2;
        }
        if (!one.cache && !one.unreadable) {
            one.blocks = uint32_t(blocks);
            one.cache = prepareCache(crc32One, one.length, uint32_t(one.offset), one.blocks);
        }
        if (!two.cache) {
            two.blocks = uint32_t(blocks);
            two.cache = prepareCache(crc32Two, two.length, uint32_t(two.offset), two.blocks);
        }
        if (!two.cache || (!one.cache && !one.unreadable)) {
            lastFailure_ = Failure::Second;
            return -2;
        }
        for (DataSource* source : {&one, &two}) {
            if (source->cache && source->isLink)
                stateWord(source->cache) |= kLinkItem;
        }
        for (DataSource* source : {&one, &two}) {
            if (source->file.get() >= 0 && source->cache[0] < source->blocks
                && source->length - uint64_t(source->cache[0]) * kBlockSize > 65536)
                ::posix_fadvise(source->file.get(), off_t(source->offset), off_t(source->length), POSIX_FADV_SEQUENTIAL);
        }
    }
    // A link is never equal to a file, whatever its text: links order after files, by kind alone.
    if (one.isLink != two.isLink)
        return one.isLink ? -1 : 1;
    uint64_t resourceBlocks = 0;
    bool resourceCompared = compareResource;
    if (compareResource) {
        // A side whose fork is known to be empty need not be opened; a link has none.
        const auto forkOf = [&](DataSource& source, std::vector<unsigned char>& fork) {
            if (compareData && source.cache && (stateWord(source.cache) & kResourceEmpty))
                return fork.clear(), true;
            if (source.resourceKnownEmpty && !source.isLink && !source.message) {
                if (compareData && source.cache)
                    stateWord(source.cache) |= kResourceEmpty;
                return fork.clear(), true;
            }
            if (!openSource(source, compareData, messages))
                return false;
            if (source.isLink)
                return fork.clear(), true;
            if (!readResourceFork(source.file.get(), fork))
                return false;
            if (compareData && fork.empty())
                stateWord(source.cache) |= kResourceEmpty;
            return true;
        };
        if (!one.unreadable && !forkOf(one, resourceBufferOne))
            markUnreadable(one);
        if (!forkOf(two, resourceBufferTwo)) {
            lastFailure_ = Failure::Second;
            return -2;
        }
        if (one.unreadable) {
            resourceCompared = false;
        } else {
            if (resourceBufferOne.size() != resourceBufferTwo.size()) {
                lastFailure_ = Failure::Second;
                return -2;
            }
            resourceBlocks = blockCountFor(resourceBufferOne.size());
        }
    }

    // Block by block, data then resource, until a part differs or both parts are done. The data sums
    // come from the caches where known, else from reads that fill them. A first item that cannot give a
    // block orders before the newcomer from there on.
    bool dataDone = !compareData;
    bool resourceDone = !resourceCompared;
    uint32_t dataSumOne = 0, dataSumTwo = 0, resourceSumOne = 0, resourceSumTwo = 0;
    for (uint64_t block = 1; !dataDone || !resourceDone; ++block) {
        if (!dataDone) {
            const auto k = uint32_t(block);
            if (one.cache == nullptr || (one.cache[0] < k && (one.unreadable || !fillCache(one, k)))) {
                markUnreadable(one);
                return -1;
            }
            if (two.cache[0] < k && !fillCache(two, k)) {
                lastFailure_ = Failure::Second;
                return -2;
            }
            dataSumOne = one.cache[k];
            dataSumTwo = two.cache[k];
            if (dataSumOne != dataSumTwo)
                break;
            if (k >= two.blocks)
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

    if (dataSumOne == dataSumTwo && resourceSumOne == resourceSumTwo) {
        if (one.unreadable) {
            lastFailure_ = Failure::First;
            return -1;  // an item that could not be read is never equal to another
        }
        return 0;
    }
    if (compareData)
        return dataSumOne <= dataSumTwo ? 1 : -1;
    return resourceSumOne <= resourceSumTwo ? 1 : -1;
}

namespace {

bool filesEqual(const std::filesystem::path& a, const std::filesystem::path& b)
{
    FileDescriptor one(openForReading(QByteArray::fromStdString(a.string())));
    FileDescriptor two(openForReading(QByteArray::fromStdString(b.string())));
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
    return contentsEqualAtPath(pl::encodeNativePath(pathOne), pl::encodeNativePath(pathTwo));
}

bool contentsEqualAtPath(const QByteArray& pathOne, const QByteArray& pathTwo)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, fs::path>> pending{{fs::path(pathOne.toStdString()), fs::path(pathTwo.toStdString())}};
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
