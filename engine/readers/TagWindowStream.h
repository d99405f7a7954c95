#pragma once
#include <QByteArray>

#include <taglib/tiostream.h>

#include <memory>

// What the tag library reads of a found item: the file keeps its whole length, but only its head (with
// the whole of a leading ID3 version 2 tag) and its tail are served. A read anywhere between finds
// nothing, as at the end of a file, so that a scan of a huge or crafted file (frames sought through 2 GB
// of zeros) ends within those bounds instead of walking the whole file.
namespace found_files {

class TagWindowStream : public TagLib::IOStream {
public:
    // At least this much of the head is served, and this much of the tail.
    static constexpr long kHeadBytes = 4L << 20;
    static constexpr long kTailBytes = 4L << 20;
    // A leading ID3 version 2 tag is served whole up to this size (its pictures are in it).
    static constexpr long kMaxTagBytes = 32L << 20;

    // Takes the descriptor of an open regular file.
    TagWindowStream(int fd, const QByteArray& nativePath);
    ~TagWindowStream() override;
    TagWindowStream(const TagWindowStream&) = delete;
    TagWindowStream& operator=(const TagWindowStream&) = delete;

    TagLib::FileName name() const override { return name_.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

private:
    int fd_ = -1;
    QByteArray name_;
    long length_ = 0;
    long position_ = 0;
    long headEnd_ = 0;
    long tailStart_ = 0;
};

// The stream of a regular file (never through a final link); null when it is not one or cannot be opened.
std::unique_ptr<TagWindowStream> openTagWindowStream(const QByteArray& nativePath);

}  // namespace found_files
