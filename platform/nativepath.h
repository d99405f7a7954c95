#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// A native path in 24 bytes. A walk finds hundreds of thousands of items, nearly all with short names:
// every item of one folder shares one record of the folder's bytes, and keeps its own name inline. A
// path made from whole bytes, or one whose name is too long to keep inline, holds one record of all of
// its bytes. The bytes are those of the system (every name, UTF-8 or not, kept exactly); records are
// immutable and their counts atomic, so copies may pass between threads.
namespace pl {

class NativePath {
    struct Record;

public:
    // The longest last component kept inline.
    static constexpr qsizetype kInlineName = 15;

    // The bytes every entry of one folder starts with: the folder's path and, unless it ends with one
    // already, a separator. An empty folder path gives "/".
    class Folder {
    public:
        Folder() noexcept = default;
        explicit Folder(QByteArrayView folderPath);
        explicit Folder(const NativePath& folderPath);
        Folder(const Folder& other) noexcept;
        Folder(Folder&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
        Folder& operator=(Folder other) noexcept;
        ~Folder();

    private:
        friend class NativePath;
        Record* record_ = nullptr;
    };

    NativePath() noexcept = default;
    // A path of its own bytes, unshared.
    explicit NativePath(QByteArrayView whole);
    // The path of the entry `name` of a folder: the folder's bytes, then the name.
    NativePath(const Folder& folder, QByteArrayView name);
    NativePath(const NativePath& other) noexcept;
    NativePath(NativePath&& other) noexcept;
    NativePath& operator=(const NativePath& other) noexcept;
    NativePath& operator=(NativePath&& other) noexcept;
    ~NativePath();

    bool isEmpty() const { return size() == 0; }
    qsizetype size() const;
    // The bytes, in one allocation; for a system call or a file class.
    QByteArray toByteArray() const;
    // The bytes after the last separator (all of them when there is none, none when the path ends
    // with one). A view into this path: only while it lives and is not changed.
    QByteArrayView lastComponent() const&;
    QByteArrayView lastComponent() const&& = delete;
    // The bytes before lastComponent(), its separator included: the holding folder's path. A view, as above.
    QByteArrayView folderPart() const&;
    QByteArrayView folderPart() const&& = delete;
    // True when the path shares its folder's record with the other entries of that folder.
    bool sharesFolder() const { return (tag_ & kShared) != 0; }

    // Equal bytes; paths of one folder with one name are known equal without reading the folder.
    friend bool operator==(const NativePath& a, const NativePath& b);
    friend bool operator==(const NativePath& a, QByteArrayView b);
    // The order of the bytes, as unsigned values (a prefix first).
    static int compare(const NativePath& a, const NativePath& b);
    // The order of the decoded texts, as compareNativePaths gives it; decodes only paths that differ
    // first in a byte that is not ASCII.
    static int compareAsText(const NativePath& a, const NativePath& b);
    // A hash of the bytes, equal for equal bytes whatever their form.
    size_t hash(size_t seed = 0) const noexcept;

private:
    static constexpr uint8_t kLengthMask = 0x1F;
    static constexpr uint8_t kShared = 0x20;

    // At most two pieces: the record's bytes and the inline name.
    struct Pieces {
        QByteArrayView head;
        QByteArrayView tail;
    };
    Pieces pieces() const&;
    qsizetype inlineLength() const { return tag_ & kLengthMask; }
    void release() noexcept;

    Record* record_ = nullptr;
    char name_[kInlineName] = {};
    uint8_t tag_ = 0;  // the inline name's length, and kShared when the record is the folder's
};

static_assert(sizeof(NativePath) == 24);

inline size_t qHash(const NativePath& path, size_t seed = 0) noexcept
{
    return path.hash(seed);
}

}  // namespace pl
