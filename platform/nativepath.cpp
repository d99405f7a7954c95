/*
 * Keeps a path in one of two forms: a record with all its bytes, or a folder's record shared with
 * other paths plus a short name stored in the object. A Folder builds or borrows a record ending
 * in a slash, and paths made from it take a counted reference instead of copying. A record's bytes
 * do not change once made. Comparison and hashing read either form as a head and a tail, so the
 * same bytes are the same path in both.
 */
#include "platform/nativepath.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>

namespace pl {

// The count and the length in eight bytes, then the bytes: a path's record asks for little more than
// its bytes.
struct NativePath::Record {
    std::atomic<uint32_t> references{0};
    uint32_t size = 0;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    QByteArrayView view() const { return {bytes(), qsizetype(size)}; }
    static_assert(sizeof(std::atomic<uint32_t>) == 4);  // the bytes follow eight bytes on

    // A record of the pieces' bytes in turn.
    static Record* make(std::initializer_list<QByteArrayView> pieces)
    {
        size_t length = 0;
        for (const QByteArrayView piece : pieces)
            length += size_t(piece.size());
        // The size field has 32 bits; a larger total would be cut short there, so it is refused.
        if (length > UINT32_MAX)
            throw std::bad_alloc();
        auto* record = ::new (::operator new(sizeof(Record) + length)) Record();
        record->references.store(1, std::memory_order_relaxed);
        record->size = uint32_t(length);
        char* at = record->bytes();
        for (const QByteArrayView piece : pieces) {
            // An empty view may hold a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!piece.isEmpty())
                std::memcpy(at, piece.data(), size_t(piece.size()));
            at += piece.size();
        }
        return record;
    }
    static Record* take(Record* record) noexcept
    {
        // Relaxed is enough because the caller reads the pointer from an owner whose reference
        // keeps the count above zero.
        if (record)
            record->references.fetch_add(1, std::memory_order_relaxed);
        return record;
    }
    static void drop(Record* record) noexcept
    {
        // Whoever drops the last reference must see the other threads' uses finished before it
        // frees the bytes, hence acquire and release together.
        if (record && record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            record->~Record();
            ::operator delete(record);
        }
    }
};


// ---- Folder ----

NativePath::Folder::Folder(QByteArrayView folderPath)
{
    record_ = Record::make({folderPath, folderPath.endsWith('/') ? QByteArrayView() : QByteArrayView("/")});
}

NativePath::Folder::Folder(const NativePath& folderPath)
{
    // Head /a/ with tail b needs a new record /a/b/, while the whole path /a/ lends its own. An
    // empty path has no pieces and gives the root, /.
    const Pieces parts = folderPath.pieces();
    if (parts.tail.isEmpty() && parts.head.endsWith('/')) {
        record_ = Record::take(folderPath.record_);  // its bytes are the folder's bytes already
        return;
    }
    const bool separated = parts.tail.isEmpty() ? parts.head.endsWith('/') : parts.tail.endsWith('/');
    record_ = Record::make({parts.head, parts.tail, separated ? QByteArrayView() : QByteArrayView("/")});
}

NativePath::Folder::Folder(const Folder& other) noexcept : record_(Record::take(other.record_)) {}

NativePath::Folder& NativePath::Folder::operator=(Folder other) noexcept
{
    // The parameter holds its own reference; after the swap its destructor drops the old record,
    // even on self-assignment.
    std::swap(record_, other.record_);
    return *this;
}

NativePath::Folder::~Folder()
{
    Record::drop(record_);
}

// ---- NativePath ----

NativePath::NativePath(QByteArrayView whole)
{
    if (!whole.isEmpty())
        record_ = Record::make({whole});
}

NativePath::NativePath(const Folder& folder, QByteArrayView name)
{
    if (!folder.record_) {
        record_ = Record::make({QByteArrayView("/"), name});  // as the folder of an empty path
        return;
    }
    // A name with a separator would move the last component into the folder's part.
    if (name.size() > kInlineName || name.contains('/')) {
        // With folder /a/ and name b/c the whole /a/b/c is stored, so lastComponent() finds c by
        // searching.
        record_ = Record::make({folder.record_->view(), name});
        return;
    }
    record_ = Record::take(folder.record_);
    if (!name.isEmpty())
        std::memcpy(name_, name.data(), size_t(name.size()));
    // The flag and the inline length share this byte. An empty name still gives the shared form:
    // the path is then the folder's bytes with their final slash.
    tag_ = uint8_t(kShared | uint8_t(name.size()));
}

NativePath::NativePath(const NativePath& other) noexcept : record_(Record::take(other.record_)), tag_(other.tag_)
{
    std::memcpy(name_, other.name_, sizeof name_);
}

NativePath::NativePath(NativePath&& other) noexcept : record_(other.record_), tag_(other.tag_)
{
    std::memcpy(name_, other.name_, sizeof name_);
    // The reference has moved without touching the count, so the source must forget it or the
    // record would be dropped twice.
    other.record_ = nullptr;
    other.tag_ = 0;
}

NativePath& NativePath::operator=(const NativePath& other) noexcept
{
    if (this != &other) {
        Record* taken = Record::take(other.record_);
        release();
        record_ = taken;
        std::memcpy(name_, other.name_, sizeof name_);
        tag_ = other.tag_;
    }
    return *this;
}

NativePath& NativePath::operator=(NativePath&& other) noexcept
{
    if (this != &other) {
        release();
        record_ = other.record_;
        std::memcpy(name_, other.name_, sizeof name_);
        tag_ = other.tag_;
        other.record_ = nullptr;
        other.tag_ = 0;
    }
    return *this;
}

NativePath::~NativePath()
{
    Record::drop(record_);
}

void NativePath::release() noexcept
{
    Record::drop(record_);
    record_ = nullptr;
    tag_ = 0;
}

NativePath::Pieces NativePath::pieces() const&
{
    if (!record_)
        return {};
    // The tail points into this object, not into the record, so the views end with this path or
    // its next assignment.
    return {record_->view(), QByteArrayView(name_, inlineLength())};
}

qsizetype NativePath::size() const
{
    return record_ ? qsizetype(record_->size) + inlineLength() : 0;
}

QByteArray NativePath::toByteArray() const
{
    const Pieces parts = pieces();
    QByteArray bytes(parts.head.size() + parts.tail.size(), Qt::Uninitialized);
    if (!parts.head.isEmpty())
        std::memcpy(bytes.data(), parts.head.data(), size_t(parts.head.size()));
    if (!parts.tail.isEmpty())
        std::memcpy(bytes.data() + parts.head.size(), parts.tail.data(), size_t(parts.tail.size()));
    return bytes;
}

QByteArrayView NativePath::lastComponent() const&
{
    if (sharesFolder())
        return QByteArrayView(name_, inlineLength());  // the folder's bytes end with the separator
    if (!record_)
        return {};
    // Together with folderPart() this splits the path without loss: /a/b gives /a/ and b, /a/
    // gives /a/ and nothing, and b gives no folder.
    const QByteArrayView bytes = record_->view();
    const void* slash = ::memrchr(bytes.data(), '/', size_t(bytes.size()));
    return slash ? bytes.sliced(static_cast<const char*>(slash) - bytes.data() + 1) : bytes;
}

QByteArrayView NativePath::folderPart() const&
{
    if (!record_)
        return {};
    const QByteArrayView bytes = record_->view();
    if (sharesFolder())
        return bytes;
    const void* slash = ::memrchr(bytes.data(), '/', size_t(bytes.size()));
    return slash ? bytes.first(static_cast<const char*>(slash) - bytes.data() + 1) : QByteArrayView();
}

namespace {

// The bytes of two pieces in turn, from a position on.
struct Cursor {
    QByteArrayView head;
    QByteArrayView tail;

    QByteArrayView at(qsizetype position) const
    {
        return position < head.size() ? head.sliced(position) : tail.sliced(position - head.size());
    }
};

// The first position where the bytes of two paths of size sizeA and sizeB differ (the shorter size
// when one begins the other).
qsizetype firstDifference(const Cursor& a, qsizetype sizeA, const Cursor& b, qsizetype sizeB)
{
    qsizetype position = 0;
    const qsizetype common = std::min(sizeA, sizeB);
    while (position < common) {
        const QByteArrayView one = a.at(position);
        const QByteArrayView two = b.at(position);
        // The step is the shortest run left in either path, at least one byte. For /a/ plus bc
        // against the whole /a/bd, the first step matches three bytes, the second finds c against
        // d, and the answer is 3 + 1 = 4.
        const qsizetype length = std::min({one.size(), two.size(), common - position});
        const auto mismatch = std::mismatch(one.begin(), one.begin() + length, two.begin());
        if (mismatch.first != one.begin() + length)
            return position + (mismatch.first - one.begin());
        position += length;
    }
    return common;
}

uchar byteAt(const Cursor& cursor, qsizetype position)
{
    // Unsigned, so that bytes from 0x80 up sort after ASCII where char is signed.
    return uchar(cursor.at(position).front());
}

// The order of the bytes of two paths of size sizeA and sizeB.
int compareBytes(const Cursor& a, qsizetype sizeA, const Cursor& b, qsizetype sizeB)
{
    const qsizetype at = firstDifference(a, sizeA, b, sizeB);
    if (at < sizeA && at < sizeB)
        return byteAt(a, at) < byteAt(b, at) ? -1 : 1;
    return sizeA == sizeB ? 0 : (sizeA < sizeB ? -1 : 1);
}

}  // namespace

bool operator==(const NativePath& a, const NativePath& b)
{
    const qsizetype length = a.inlineLength();
    // The same record and tag leave only the inline names to differ, and equal tags let a's length
    // serve for both.
    if (a.record_ == b.record_ && a.tag_ == b.tag_)
        return std::memcmp(a.name_, b.name_, size_t(length)) == 0;
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    const NativePath::Pieces one = a.pieces();
    const NativePath::Pieces two = b.pieces();
    return compareBytes({one.head, one.tail}, size, {two.head, two.tail}, size) == 0;
}

bool operator==(const NativePath& a, QByteArrayView b)
{
    const NativePath::Pieces parts = a.pieces();
    // The sizes must agree first: then the prefix and the suffix cover each byte of b once.
    // Without that, /a/ plus b would equal /a/xb.
    return parts.head.size() + parts.tail.size() == b.size() && b.startsWith(parts.head) && b.endsWith(parts.tail);
}

int NativePath::compare(const NativePath& a, const NativePath& b)
{
    if (a.record_ == b.record_ && a.tag_ == b.tag_ && std::memcmp(a.name_, b.name_, size_t(a.inlineLength())) == 0)
        return 0;
    const Pieces one = a.pieces();
    const Pieces two = b.pieces();
    return compareBytes({one.head, one.tail}, a.size(), {two.head, two.tail}, b.size());
}

int NativePath::compareAsText(const NativePath& a, const NativePath& b)
{
    const Pieces one = a.pieces();
    const Pieces two = b.pieces();
    const qsizetype sizeA = a.size();
    const qsizetype sizeB = b.size();
    const Cursor x{one.head, one.tail};
    const Cursor y{two.head, two.tail};
    const qsizetype at = firstDifference(x, sizeA, y, sizeB);
    // As in compareNativePaths: bytes equal up to an ASCII byte (or an end) decode alike before it.
    const bool asciiX = at == sizeA || byteAt(x, at) < 0x80;
    const bool asciiY = at == sizeB || byteAt(y, at) < 0x80;
    if (asciiX && asciiY) {
        if (at == sizeA || at == sizeB)
            return int(sizeA > sizeB) - int(sizeA < sizeB);
        // The sign carries the order, not the amount: b against d gives 0x62 - 0x64 = -2.
        return int(byteAt(x, at)) - int(byteAt(y, at));
    }
    // A differing byte of 0x80 or more cannot be judged alone as text, so only this case pays for
    // joining both paths.
    return compareNativePaths(a.toByteArray(), b.toByteArray());
}

size_t NativePath::hash(size_t seed) const noexcept
{
    // FNV-1a over the bytes of both pieces, then mixed: the same for a path's every form.
    uint64_t h = 0xCBF29CE484222325ull ^ uint64_t(seed);
    const Pieces parts = pieces();
    // The value runs on from head to tail, so /a/ plus b feeds the same four bytes as the whole
    // /a/b; paths equal by operator== must hash alike.
    for (const QByteArrayView piece : {parts.head, parts.tail}) {
        for (const char c : piece) {
            h ^= uchar(c);
            h *= 0x100000001B3ull;
        }
    }
    // Multiplication carries only upward, so the shifts bring high bits down to the low ones,
    // which hash tables often pick buckets from.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h);
}

}  // namespace pl
