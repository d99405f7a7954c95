#pragma once
#include "platform/fileref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Content comparison of two files by running sums of the CRC-32 of their 4096-byte blocks. One object
// per search, used on the search thread only; its buffers are reused for every comparison.
//
// Answers: 0 same content, 1 when file two's sum at the first differing block is greater or equal
// (see compareContentOfFile), -1 when smaller, -2 when the pair cannot be compared. An item that
// cannot be opened, is neither a regular file nor a symbolic link, or cannot be read in full (a read
// error, a short read, a changed length) is never equal to anything. The order stays total whatever
// fails: when the second item (the newcomer) fails the answer is -2 and it is set apart; when the first
// (an item of the duplicate tree) fails, it is marked in its cache and never read again, and from then
// on it orders by the sums it had already given, then before every newcomer (-1). So an item that
// cannot be read never changes which readable items meet. A symbolic link is compared by where it leads
// (the path it resolves to, or for a link that leads nowhere its text read from its folder), never by
// its text alone nor by the bytes there. An item whose compared bytes are all in its cache is not
// opened again.
class QVCrc32 {
public:
    static constexpr uint32_t kBlockSize = 4096;
    // Most blocks read at once: a file's first block is read alone, so that files which differ early
    // cost one block, and the rest in reads of up to this many blocks. Each reader thread holds a
    // buffer of this size for the whole search, and the chunk stays in the CPU's cache between the
    // kernel's copy and the checksum that reads it again. With six readers 64 KiB reads as fast as
    // 96 KiB, and 48 KiB a few per cent slower.
    static constexpr uint32_t kMaxChunkBlocks = 16;
    // The comparison's own reads, of up to this many blocks: it reads what the readers ahead have not
    // reached, a small share of the bytes, so a smaller buffer costs it few more reads.
    static constexpr uint32_t kComparisonChunkBlocks = 8;
    // The extended attribute that holds a file's resource fork.
    static constexpr const char* kResourceForkAttribute = "user.com.apple.ResourceFork";

    // walkedLengthOne/Two of compareContentOfFile: the data lengths the walk found, when known. A file
    // whose length changed since is an item that cannot be read; readable items of different lengths
    // order by their lengths.
    static constexpr uint64_t kLengthUnknown = UINT64_MAX;

    QVCrc32();
    ~QVCrc32();
    QVCrc32(const QVCrc32&) = delete;
    QVCrc32& operator=(const QVCrc32&) = delete;

    // Fills the 256 entries of the reflected CRC-32 table (polynomial 0xEDB88320); false for null.
    static bool buildTableCrc32(uint32_t* table);
    // The table-driven step over length bytes from a start value, without a final complement.
    uint32_t calculate_buffer_crc(uint64_t length, uint32_t crc32, const unsigned char* data) const;
    // The standard CRC-32 of one block, zlib's crc32 value; equals ~calculate_buffer_crc(n, ~0u, data).
    static uint32_t blockCrc(const unsigned char* data, size_t length);

    // Compares the data forks (when compareData) and the resource forks (when compareResource) of two
    // files, block by block. messageSizeOne/Two: the sizes of two mail messages (used as the data lengths
    // when both are non-zero); messageCharsCountOne/Two: the digits of their byte-count lines, the message
    // proper starting after that line. crc32One/crc32Two: the two files' checksum caches (made here when
    // null), so that a later comparison of the same item reads only what it has not seen yet.
    int16_t compareContentOfFile(const pl::FSRef& fileOne, const pl::FSRef& fileTwo, bool compareData,
                                 bool compareResource, uint32_t messageSizeOne, uint32_t messageSizeTwo,
                                 int16_t messageCharsCountOne, int16_t messageCharsCountTwo,
                                 uint32_t** crc32One, uint32_t** crc32Two,
                                 uint64_t walkedLengthOne = kLengthUnknown, uint64_t walkedLengthTwo = kLengthUnknown,
                                 bool resourceKnownEmptyOne = false, bool resourceKnownEmptyTwo = false);

    // Reads, on any thread, the data blocks after those *crcs holds, up to block upTo, of the regular file
    // at path, into the checksum cache compareContentOfFile keeps for an item of walkedLength bytes
    // (made when null). Reads go in the same chunks a comparison would make; the first read also notes
    // an empty resource fork. buffer holds kMaxChunkBlocks blocks. False when the file is not a regular
    // file of walkedLength bytes or a read fails: the sums already in the cache stay true.
    // Stops between reads (answering false) once *stop is set. Unless firstBlockAlone, the first read
    // takes as many blocks as the later ones: for an item read whole. resourceKnownEmpty: the walk found
    // no resource fork, so the fork is not asked for again.
    // afterFirst, when given, is called once the first block's sum is known (with that sum) and answers
    // how far to go on: the rest is then read through the same descriptor.
    // uncached, when given, is set once a first block is found outside the page cache (the disk is being
    // read); while it is set the rest of an item is asked of the disk at once, before it is read.
    static bool readBlocksAhead(const QByteArray& path, uint64_t walkedLength, uint32_t upTo, uint32_t** crcs,
                                unsigned char* buffer, const std::atomic<bool>* stop = nullptr,
                                bool firstBlockAlone = true, bool resourceKnownEmpty = false,
                                const std::function<uint32_t(uint32_t)>& afterFirst = {},
                                std::atomic<bool>* uncached = nullptr);

    // Asks the disk for `length` bytes of an item at `offset` without waiting for them, so that a later
    // read finds them in the page cache; nothing when it cannot be opened.
    static void askDiskFor(const QByteArray& path, uint64_t offset, uint64_t length);

    // For a reader that has read an item's whole data itself (length bytes at bytes, the length checked
    // against the walk's): makes *crcs, null on entry, the cache readBlocksAhead would have made with
    // every block. resourceEmpty: the item has no resource fork. False when memory is short.
    static bool cacheWholeItem(const unsigned char* bytes, uint64_t length, bool resourceEmpty, uint32_t** crcs);

    // For an item of the duplicate tree found changed since the walk once its bytes were read: from now
    // on it is an item that cannot be read, never equal to anything (see the class comment).
    static void markChanged(uint32_t** crcs);

    // What a cache knows of a regular file's data from its start: its length, whether its resource fork
    // was found empty, and the running sums of its leading blocks. False for a link, a mail message, an
    // item that could not be read and a cache that knows no block.
    static bool knownSums(const uint32_t* crcs, uint64_t* length, bool* resourceEmpty, std::vector<uint32_t>* sums);
    // Makes *crcs, null on entry, the cache of an item of `length` bytes whose first count sums are known
    // (as knownSums gave them): the comparison then reads only the blocks after them. False when the
    // sums cannot be those of such an item, or memory is short.
    static bool cacheKnownSums(uint64_t length, bool resourceEmpty, const uint32_t* sums, uint32_t count, uint32_t** crcs);

    // The sum of an item's first data block, when its cache (made by a comparison or a reader) holds it.
    static bool firstBlockSum(const uint32_t* crcs, uint32_t* sum);

    // For a cache that stays with a node of the duplicate tree: the sums of a one-block item move into
    // the pointer itself, which then only this class reads (compareContentOfFile takes it as before) and
    // releaseCRCsMemory clears. Any other cache stays as it is.
    static void holdInline(uint32_t** crcs);

    // A buffer of kMaxChunkBlocks blocks (or of `bytes`, for a reader of shorter items), aligned to a
    // block, for readBlocksAhead on a worker thread.
    struct ChunkBuffer {
        explicit ChunkBuffer(size_t bytes = size_t(kMaxChunkBlocks) * kBlockSize);
        ~ChunkBuffer();
        ChunkBuffer(const ChunkBuffer&) = delete;
        ChunkBuffer& operator=(const ChunkBuffer&) = delete;
        unsigned char* data;
    };

    // Bytes read from disk by this object so far (data forks); the benchmark and tests look at it.
    uint64_t bytesRead() const { return bytesRead_; }

    // Which item of the last comparison could not be read.
    enum class Failure { None, First, Second };
    Failure lastFailure() const { return lastFailure_; }

private:
    struct DataSource;
    class LentCache;
    bool openSource(DataSource& source, bool lengthKnown, bool messages);
    bool fillCache(DataSource& source, uint32_t block);
    void markUnreadable(DataSource& source);

    std::unique_ptr<uint32_t[]> crcTable;
    struct AlignedFree {
        void operator()(unsigned char* p) const;
    };
    // One buffer for both sides: a chunk's bytes are checksummed as soon as they are read, then unused.
    std::unique_ptr<unsigned char[], AlignedFree> readBuffer;
    std::vector<unsigned char> resourceBufferOne;
    std::vector<unsigned char> resourceBufferTwo;
    // The compact caches lent to the two sides of a comparison whose sums were held in a pointer.
    uint32_t lentStorage_[2][3] = {};
    uint64_t bytesRead_ = 0;
    Failure lastFailure_ = Failure::None;
};

// Frees a checksum cache made by the content comparison and clears the pointer; null is fine.
void releaseCRCsMemory(uint32_t** crcs);

// Whether the two folders hold equal contents: the same names, kinds, file bytes and link targets,
// all the way down. Symbolic links are compared, never followed.
bool contentsEqualAtPath(const QString& pathOne, const QString& pathTwo);
bool contentsEqualAtPath(const QByteArray& pathOne, const QByteArray& pathTwo);
