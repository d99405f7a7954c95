/*
 * Serves two windows of a file through pread: from 0 to headEnd_, and from tailStart_ to length_.
 * The constructor fixes these bounds once from the file's size and its leading tag. After that
 * seek only moves position_, and readBlock picks the window from it and advances it by the bytes
 * obtained.
 */
#include "engine/readers/TagWindowStream.h"

#include "engine/readers/RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace found_files {

namespace {

// The bytes of a leading ID3 version 2 tag, its header and footer included; 0 when the file has none.
long leadingTagBytes(int fd)
{
    unsigned char header[10];
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) || header[0] != 'I' || header[1] != 'D'
        || header[2] != '3')
        return 0;
    // Each of the four size bytes carries seven bits, the highest first: 0, 0, 2, 1 gives 2 * 128
    // + 1 = 257, so 267 with the header and 277 with a footer too.
    long size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (header[i] & 0x7F);
    const bool footer = header[5] & 0x10;
    return size + 10 + (footer ? 10 : 0);
}

}  // namespace

TagWindowStream::TagWindowStream(int fd, const QByteArray& nativePath) : fd_(fd), name_(nativePath)
{
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return;
    }
    length_ = long(status.st_size);
    // The extra quarter, 1 MiB, covers what follows the tag: a 10 MiB tag gives a head of 11 MiB,
    // a missing one 4 MiB, and one over the cap 33 MiB.
    const long head = std::max(kHeadBytes, std::min(leadingTagBytes(fd_), kMaxTagBytes) + kHeadBytes / 4);
    headEnd_ = std::min(length_, head);
    // The windows never overlap: a 6 MiB file without a tag has its head end at 4 MiB and its tail
    // start there, leaving no gap.
    tailStart_ = std::max(headEnd_, length_ - kTailBytes);
}

TagWindowStream::~TagWindowStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TagLib::ByteVector TagWindowStream::readBlock(unsigned long length)
{
    if (fd_ < 0 || length == 0 || position_ < 0 || position_ >= length_)
        return {};
    long end;
    if (position_ < headEnd_)
        end = headEnd_;
    else if (position_ >= tailStart_)
        end = length_;
    else
        return {};  // between the head and the tail: nothing, as at the end of the file
    // A read stops at the end of its window even where the tail follows at once; the next read
    // goes on from there.
    const long wanted = long(std::min<unsigned long>(length, static_cast<unsigned long>(end - position_)));
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), '\0');
    long got = 0;
    while (got < wanted) {
        const ssize_t read = ::pread(fd_, bytes.data() + got, size_t(wanted - got), off_t(position_ + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += long(read);
    }
    // Cuts off the zeros that an early end or a read error left unfilled.
    bytes.resize(static_cast<unsigned int>(got));
    position_ += got;
    return bytes;
}

void TagWindowStream::seek(long offset, Position p)
{
    switch (p) {
    case Beginning:
        position_ = offset;
        break;
    case Current:
        position_ += offset;
        break;
    case End:
        position_ = length_ + offset;
        break;
    }
    // Only the lower side is limited; a position past the end stays, and readBlock then returns
    // nothing.
    position_ = std::max(0L, position_);
}

std::unique_ptr<TagWindowStream> openTagWindowStream(const QByteArray& nativePath)
{
    RegularFile regular(nativePath);
    if (!regular.isOpen())
        return nullptr;
    auto stream = std::make_unique<TagWindowStream>(regular.release(), nativePath);
    return stream->isOpen() ? std::move(stream) : nullptr;
}

}  // namespace found_files
