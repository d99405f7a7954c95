/*
 * Fills SongInfo records with title, artist, album, genre and year, and separately with duration
 * and bit rate. MP3 files go through the ID3 parser written out here, first version 2 from the
 * head of the file, then version 1 from its tail; other files are tried as FLAC or Ogg through
 * TagLib and then handed to the QuickTime reader. Durations come from TagLib, with its MP4 reader
 * as the fallback. The tag readers here allocate the record they return and the caller takes it
 * over; null means that no usable tag was found. The controller in shared use is guarded by one
 * mutex.
 */
#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/Mp4BoxNesting.h"
#include "engine/readers/MpegFrames.h"
#include "engine/readers/RegularFile.h"
#include "engine/readers/TagWindowStream.h"
#include "platform/paths.h"

#include "platform/strings.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVariantMap>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/tfilestream.h>

#include <climits>
#include <memory>
#include <unistd.h>
#include <mutex>

namespace {

constexpr qsizetype kId3v1Size = 128;
constexpr qsizetype kId3v2HeaderSize = 10;
// Frames larger than this (pictures, lyrics) are passed over: no text tag is that long.
constexpr qint64 kMaxFrameSize = 1024;

// Recursive because sharedControl() holds it while it constructs a controller, whose constructor
// locks it again; a plain mutex would deadlock there.
std::recursive_mutex& sharedMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
// The controller constructed last, or null once that one is destroyed. Read and written under
// sharedMutex().
QVSVSongTagController* sharedReader = nullptr;

// Exactly n bytes at pos, or false when the device does not hold them.
bool readAt(QIODevice& device, qint64 pos, qint64 n, QByteArray* out)
{
    // A negative position is an expected input: id3v1FromDevice passes size - 128, which is below
    // zero for a file shorter than the tag.
    if (pos < 0 || n < 0)
        return false;
    // The length is compared with what is left after pos instead of adding pos and n, so a huge n
    // cannot overflow the sum.
    const qint64 size = device.size();
    if (pos > size || n > size - pos || !device.seek(pos))
        return false;
    *out = device.read(n);
    return out->size() == n;
}

// The integer value of a text the way a number is read from the front of it: leading white space, a sign,
// digits; 0 when there is none.
qint64 intValue(const QString& text)
{
    // Reading stops at the first character that is no digit, so " 12/20" gives 12 and "(17)" gives
    // 0. The limit is tested after each digit, which keeps value far from overflowing and pins
    // "99999999999" to INT_MAX.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return negative ? -value : value;
}

// Strips characters of set from both ends and leaves those inside alone: with the set "() ",
// "(Rock)" becomes "Rock" and "(17)Rock" becomes "17)Rock".
QString trimmedOf(const QString& text, QStringView set)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && set.contains(text.at(start)))
        ++start;
    while (end > start && set.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// One invalid byte rejects the whole text: the result is then a null string, not a text with
// replacement characters.
QString strictUtf8(const uint8_t* bytes, qsizetype count)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, count));
    if (decoder.hasError())
        return {};
    return text;
}

// Joins byte pairs into code units, so 00 41 read big-endian and 41 00 read little-endian both
// give "A". Surrogate halves are appended as they come and form their pair in the string. An odd
// last byte is ignored.
QString utf16(const uint8_t* bytes, qsizetype count, bool bigEndian)
{
    QString text;
    text.reserve(count / 2);
    for (qsizetype i = 0; i + 1 < count; i += 2) {
        const char16_t unit = bigEndian ? char16_t((bytes[i] << 8) | bytes[i + 1])
                                        : char16_t((bytes[i + 1] << 8) | bytes[i]);
        text.append(QChar(unit));
    }
    return text;
}

// UTF-16 led by its byte-order mark; big-endian when the mark is missing.
QString utf16WithBom(const uint8_t* bytes, qsizetype count)
{
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return utf16(bytes + 2, count - 2, false);
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return utf16(bytes + 2, count - 2, true);
    return utf16(bytes, count, true);
}

// Text encodings of ID3 version 2 frames.
enum : uint8_t { kLatin1 = 0, kUtf16WithBom = 1, kUtf16BigEndian = 2, kUtf8 = 3 };

bool isUnicodeEncoding(uint8_t encoding)
{
    return encoding == kUtf16WithBom || encoding == kUtf16BigEndian || encoding == kUtf8;
}

// The text of a frame whose first byte is its encoding. An unknown encoding byte is taken as the
// frame's first Latin-1 character, as some writers leave the encoding out.
QString frameText(const uint8_t* frame, qsizetype count)
{
    // Needs at least one byte; id3v2FromDevice skips frames that are empty after trimming.
    const uint8_t encoding = frame[0];
    const uint8_t* text = frame + 1;
    const qsizetype textCount = count - 1;
    switch (encoding) {
    case kLatin1:
        return QString::fromLatin1(reinterpret_cast<const char*>(text), textCount);
    case kUtf16WithBom:
        return utf16WithBom(text, textCount);
    case kUtf16BigEndian:
        return utf16(text, textCount, true);
    case kUtf8:
        return QString::fromUtf8(reinterpret_cast<const char*>(text), textCount);
    default:
        return QString::fromLatin1(reinterpret_cast<const char*>(frame), count);
    }
}

// Reverses the unsynchronisation scheme: every FF 00 pair stands for FF.
QByteArray resynchronised(const QByteArray& bytes)
{
    // Only the one zero right after FF is dropped, so FF 00 00 becomes FF 00 and a zero that
    // belongs to the data survives.
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes.at(i));
        if (uint8_t(bytes.at(i)) == 0xFF && i + 1 < bytes.size() && bytes.at(i + 1) == 0)
            ++i;
    }
    return out;
}

// Seven bits count in each byte and the top bit is masked off: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t synchsafe(const uint8_t* b)
{
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) | (uint32_t(b[2] & 0x7F) << 7)
        | uint32_t(b[3] & 0x7F);
}

uint32_t bigEndian32(const uint8_t* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

const uint8_t* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const uint8_t*>(data.constData());
}

// Reports no result of its own; callers test file->isOpen() afterwards.
void openForReading(const pl::FSRef& ref, QFile* file)
{
    found_files::openRegularFile(ref.nativePath.toByteArray(), file);
}

// The stream a tag library reads a found item through: a regular file only, whose MP4 boxes (when it has
// any) nest within bounds. Null when the file is not to be read; its duration is then unknown.
std::unique_ptr<TagLib::IOStream> streamForTagLibrary(const pl::FSRef& ref)
{
    // Every TagLib reader here gets its input through this function, so the regular-file and
    // nesting checks come before any parsing.
    found_files::RegularFile regular(ref.nativePath.toByteArray());
    if (!regular.isOpen())
        return nullptr;
    {
        // The QFile only borrows the descriptor: DontCloseHandle and the inner scope let it go
        // away while the descriptor stays open for the stream that takes it over below.
        QFile boxes;
        if (!boxes.open(regular.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
            || !mp4_boxes::nestingIsBounded(boxes))
            return nullptr;
    }
    // Only the head and the tail are read: a scan for frames never walks a huge file.
    auto stream = std::make_unique<found_files::TagWindowStream>(regular.release(), ref.nativePath.toByteArray());
    return stream->isOpen() ? std::move(stream) : nullptr;
}

// Blank text becomes a null string, because xiphTagsFromFSRef tests isNull() to see whether a
// field was found.
QString tagText(const TagLib::String& text)
{
    const QString value = QString::fromStdWString(text.toWString()).trimmed();
    return value.isEmpty() ? QString() : value;
}

// The tags of a FLAC, Ogg Vorbis, Ogg FLAC or Opus file (Vorbis comments), told by its content; null for
// any other file or when the file has none of the five fields. With isDuration a record is answered for
// such a file even without tags.
SongInfo* xiphTagsFromFSRef(const pl::FSRef& ref, bool isDuration)
{
    QFile head;
    found_files::openRegularFile(ref.nativePath.toByteArray(), &head);
    // 64 bytes cover both the leading magic and the codec signature at byte 28.
    const QByteArray start = head.isOpen() ? head.read(64) : QByteArray();
    head.close();
    const bool flac = start.startsWith("fLaC");
    const bool ogg = start.startsWith("OggS");
    if (!flac && !ogg)
        return nullptr;
    // Declared before file, so that it is destroyed after it: the TagLib file works on this raw
    // stream pointer.
    const std::unique_ptr<TagLib::IOStream> stream = streamForTagLibrary(ref);
    if (!stream)
        return nullptr;
    // An Ogg page header takes 27 bytes plus one for each segment. The first page of these codecs
    // has a single segment, so the first packet, which names the codec, starts at byte 28. Another
    // codec leaves file null. The false passed to each reader skips the audio properties, which
    // are not used here.
    std::unique_ptr<TagLib::File> file;
    if (flac)
        file = std::make_unique<TagLib::FLAC::File>(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    else if (start.mid(28, 7) == QByteArray("\x01vorbis", 7))
        file = std::make_unique<TagLib::Ogg::Vorbis::File>(stream.get(), false);
    else if (start.mid(28, 8) == "OpusHead")
        file = std::make_unique<TagLib::Ogg::Opus::File>(stream.get(), false);
    else if (start.mid(28, 5) == QByteArray("\x7f" "FLAC", 5))
        file = std::make_unique<TagLib::Ogg::FLAC::File>(stream.get(), false);
    if (!file || !file->isValid())
        return nullptr;
    const TagLib::Tag* tag = file->tag();
    auto info = std::make_unique<SongInfo>();
    if (tag) {
        info->songName = tagText(tag->title());
        info->artist = tagText(tag->artist());
        info->album = tagText(tag->album());
        info->genre = tagText(tag->genre());
        // TagLib answers 0 for a missing year, which leaves the field null.
        if (tag->year() > 0)
            info->year = QString::number(tag->year());
    }
    const bool any = !info->songName.isNull() || !info->artist.isNull() || !info->album.isNull()
        || !info->genre.isNull() || !info->year.isNull();
    return any || isDuration ? info.release() : nullptr;
}

}  // namespace

// The newest controller takes over as the shared one.
QVSVSongTagController::QVSVSongTagController()
{
    std::lock_guard lock(sharedMutex());
    sharedReader = this;
}

// Only the controller in shared use clears the pointer; destroying an older one changes nothing.
// An older one still alive does not move up again, and sharedControl() falls back to its own
// instance.
QVSVSongTagController::~QVSVSongTagController()
{
    std::lock_guard lock(sharedMutex());
    if (sharedReader == this)
        sharedReader = nullptr;
}

QVSVSongTagController* QVSVSongTagController::sharedControl()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedReader) {
        static QVSVSongTagController* const made = new QVSVSongTagController;  // lives for the process
        // Needed as well as the constructor's assignment: the static is constructed just once, so
        // when a later controller has come and gone, this line puts the lasting one back.
        sharedReader = made;
    }
    return sharedReader;
}

void QVSVSongTagController::initializeSongInfo(SongInfo* info) const
{
    if (info)
        *info = SongInfo{};
}

// The first reader that answers a record wins and the results are not merged, so fields absent
// from a version 2 tag are not filled from a version 1 tag. Each ID3 attempt opens the file anew
// and starts from a fresh position.
SongInfo* QVSVSongTagController::songTagsFromFSRef(const pl::FSRef& ref, bool isDuration, bool isMp3) const
{
    if (!isMp3) {
        if (SongInfo* info = xiphTagsFromFSRef(ref, isDuration))
            return info;
        return songTagsWithQuicktimeFromFSRef(ref, isDuration);
    }
    if (SongInfo* info = id3v20FromFSRef(ref))
        return info;
    if (SongInfo* info = id3v23FromFSRef(ref))
        return info;
    return id3v1FromFSRef(ref);
}

SongInfo* QVSVSongTagController::id3v20FromFSRef(const pl::FSRef& ref) const
{
    QFile file;
    openForReading(ref, &file);
    return file.isOpen() ? id3v20FromDevice(file) : nullptr;
}

SongInfo* QVSVSongTagController::id3v23FromFSRef(const pl::FSRef& ref) const
{
    QFile file;
    openForReading(ref, &file);
    return file.isOpen() ? id3v23FromDevice(file) : nullptr;
}

SongInfo* QVSVSongTagController::id3v1FromFSRef(const pl::FSRef& ref) const
{
    QFile file;
    openForReading(ref, &file);
    return file.isOpen() ? id3v1FromDevice(file) : nullptr;
}

SongInfo* QVSVSongTagController::id3v20FromDevice(QIODevice& device) const
{
    return id3v2FromDevice(device, true);
}

// Takes version 2.4 as well as 2.3; id3v2FromDevice tells them apart by the major number.
SongInfo* QVSVSongTagController::id3v23FromDevice(QIODevice& device) const
{
    return id3v2FromDevice(device, false);
}

SongInfo* QVSVSongTagController::id3v1FromDevice(QIODevice& device) const
{
    QByteArray tag;
    if (!readAt(device, device.size() - kId3v1Size, kId3v1Size, &tag))
        return nullptr;
    return tagFromData(bytesOf(tag));
}

// data must hold the full 128 bytes. After "TAG" come title, artist and album of 30 bytes each at
// 3, 33 and 63, the year of 4 bytes at 93 and the genre byte at 127; the bytes from 97 to 126 are
// not read.
SongInfo* QVSVSongTagController::tagFromData(const uint8_t* data) const
{
    if (!data || data[0] != 'T' || data[1] != 'A' || data[2] != 'G')
        return nullptr;
    auto* info = new SongInfo;
    initializeSongInfo(info);

    static constexpr QStringView kBlank = u" \n";
    const auto textField = [&](qsizetype offset, qsizetype width) -> QString {
        qsizetype count = width;
        // Leading padding goes first, and count shrinks with the moved pointer so that the field's
        // end stays where it was. The trailing zeros are then cut, and the blanks before them
        // after decoding.
        const uint8_t* start = deleteUnusedSpaces(data + offset, &count);
        cleanFromNullCharsFromEnd(start, &count);
        if (count == 0)
            return {};
        const QString text = strictUtf8(start, count);
        if (text.isEmpty())
            return {};
        const QString trimmed = trimmedOf(text, kBlank);
        return trimmed.isEmpty() ? QString() : trimmed;
    };
    info->songName = textField(3, 30);
    info->artist = textField(33, 30);
    info->album = textField(63, 30);

    qsizetype yearCount = 4;
    const uint8_t* year = deleteUnusedSpaces(data + 93, &yearCount);
    cleanFromNullCharsFromEnd(year, &yearCount);
    const QString yearText = QString::fromLatin1(reinterpret_cast<const char*>(year), yearCount);
    // The number only decides whether there is a year: "0000" leaves the field null, "1999" is
    // stored as text.
    if (intValue(yearText) > 0)
        info->year = trimmedOf(yearText, kBlank);

    const uint8_t genreByte = data[127];
    // A byte of 126 or more leaves the genre null.
    if (genreByte < 126)
        info->genre = genreForNumber(genreByte);
    return info;
}

// Walks the frames from the head of the tag and keeps the five text fields. The record is created
// at the first non-empty frame within the size limit, whatever its id, so it may come back with no
// field set. When a frame id occurs twice, the later text replaces the earlier one.
SongInfo* QVSVSongTagController::id3v2FromDevice(QIODevice& device, bool version22) const
{
    QByteArray headerBytes;
    if (!readAt(device, 0, kId3v2HeaderSize, &headerBytes))
        return nullptr;
    const uint8_t* header = bytesOf(headerBytes);
    const uint8_t major = header[3];
    const uint8_t revision = header[4];
    const uint8_t flags = header[5];
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || major == 0xFF || revision == 0xFF)
        return nullptr;
    // The size bytes carry seven bits each, so a set top bit shows that this is no valid header.
    for (int i = 6; i < 10; ++i)
        if (header[i] >= 0x80)
            return nullptr;
    if (version22 ? major != 2 : (major != 3 && major != 4))
        return nullptr;
    // The stored size leaves out the header itself: a size of 257 puts the end at 267.
    const qint64 tagEnd = kId3v2HeaderSize + qint64(synchsafe(header + 6));

    // A version 2.2/2.3 tag written unsynchronised is read back from its resynchronised copy, so that the
    // frame sizes (which count the original bytes) line up again.
    constexpr uint8_t kUnsynchronised = 0x80;
    constexpr uint8_t kExtendedHeader = 0x40;
    if (major < 4 && (flags & kUnsynchronised)) {
        // readAt wants the exact length, so the tag is clamped to the device; a file cut off
        // inside its tag can still be read up to the cut.
        const qint64 available = std::min(tagEnd, device.size()) - kId3v2HeaderSize;
        QByteArray body;
        if (available <= 0 || !readAt(device, kId3v2HeaderSize, available, &body))
            return nullptr;
        QByteArray copy = headerBytes;
        // With the flag cleared, the nested call takes the normal path and does not recurse again.
        // The header still holds the old size, larger than the shortened copy, so the frame loop
        // there may end on a failed read instead of on tagEnd.
        copy[5] = char(flags & ~kUnsynchronised);
        copy += resynchronised(body);
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        return id3v2FromDevice(buffer, version22);
    }

    qint64 pos = kId3v2HeaderSize;
    if (major >= 3 && (flags & kExtendedHeader)) {
        QByteArray sizeBytes;
        if (!readAt(device, pos, 4, &sizeBytes))
            return nullptr;
        // Version 2.3 counts the size after its own four bytes, version 2.4 counts the whole header.
        pos += major == 3 ? 4 + qint64(bigEndian32(bytesOf(sizeBytes))) : qint64(synchsafe(bytesOf(sizeBytes)));
    }

    // Version 2.2 frames have a 3-byte id and a 3-byte size; later ones a 4-byte id, a 4-byte size
    // and two flag bytes.
    const qint64 frameHeaderSize = version22 ? 6 : 10;
    const qsizetype idSize = version22 ? 3 : 4;
    const bool allFramesUnsynchronised = major == 4 && (flags & kUnsynchronised);
    SongInfo* info = nullptr;
    while (pos < tagEnd) {
        QByteArray frameHeaderBytes;
        if (!readAt(device, pos, frameHeaderSize, &frameHeaderBytes))
            break;
        pos += frameHeaderSize;
        const uint8_t* frameHeader = bytesOf(frameHeaderBytes);
        // An id of zeros only marks the padding that fills the rest of the tag.
        bool padding = true;
        for (qsizetype i = 0; i < idSize; ++i)
            padding = padding && frameHeader[i] == 0;
        if (padding)
            break;
        // The same size bytes mean different lengths by version: 00 00 02 01 is 513 in version 2.3
        // and 257 in version 2.4.
        qint64 size = 0;
        if (version22)
            size = (qint64(frameHeader[3]) << 16) | (qint64(frameHeader[4]) << 8) | qint64(frameHeader[5]);
        else if (major == 3)
            size = bigEndian32(frameHeader + 4);
        else
            size = synchsafe(frameHeader + 4);

        if (size > kMaxFrameSize) {
            // Skipped by moving pos alone, so the content of a large picture is never read into
            // memory.
            pos += size;
            continue;
        }
        if (size == 0)
            continue;
        if (!info) {
            info = new SongInfo;
            initializeSongInfo(info);
        }
        QByteArray frame;
        // A frame that runs past the end stops the walk, and the fields found so far are kept.
        if (!readAt(device, pos, size, &frame))
            break;
        // Advanced by the stored size before the frame is resynchronised, since the result may be
        // shorter than what lies in the file.
        pos += size;
        constexpr uint8_t kFrameUnsynchronised = 0x02;
        if (major == 4 && (allFramesUnsynchronised || (frameHeader[9] & kFrameUnsynchronised)))
            frame = resynchronised(frame);

        const QByteArray id = frameHeaderBytes.left(idSize);
        const uint8_t* bytes = bytesOf(frame);
        const uint8_t encoding = bytes[0];
        qsizetype count = frame.size();
        // UTF-16 terminators are cut in pairs. In 01 FF FE 41 00 00 00 only the last two bytes go;
        // cutting single zeros would also take the high byte of the "A". In the other encodings
        // single zeros can go, and a Latin-1 frame of nothing but zeros loses even its encoding
        // byte and is skipped.
        if (encoding == kUtf16WithBom || encoding == kUtf16BigEndian) {
            while (count >= 2 && bytes[count - 1] == 0 && bytes[count - 2] == 0)
                count -= 2;
        } else {
            cleanFromNullCharsFromEnd(bytes, &count);
        }
        if (count == 0)
            continue;

        const bool isTitle = id == (version22 ? "TT2" : "TIT2");
        const bool isArtist = id == (version22 ? "TP1" : "TPE1");
        const bool isAlbum = id == (version22 ? "TAL" : "TALB");
        const bool isYear = id == (version22 ? "TYE" : "TYER");
        const bool isGenre = id == (version22 ? "TCO" : "TCON");
        if (isTitle || isArtist || isAlbum || isYear) {
            const QString text = frameText(bytes, count);
            (isTitle ? info->songName : isArtist ? info->artist : isAlbum ? info->album : info->year) = text;
        } else if (isGenre) {
            if (encoding == kLatin1)
                info->genre = genre(bytes + 1, count - 1);
            else if (isUnicodeEncoding(encoding)) {
                // genre() reads single bytes, so Unicode text is decoded first and narrowed to
                // Latin-1: a UTF-16 "(17)" arrives there as four bytes.
                const QByteArray latin1 = frameText(bytes, count).toLatin1();
                info->genre = genre(bytesOf(latin1), latin1.size());
            } else {
                // An unknown encoding byte counts as the first character of the genre, as in
                // frameText, so no byte is skipped.
                info->genre = genre(bytes, count);
            }
        }
    }
    return info;
}

// Skips leading zeros, tabs and spaces. Nothing is copied: the result points into the caller's
// buffer, and *count is reduced to match.
const uint8_t* QVSVSongTagController::deleteUnusedSpaces(const uint8_t* bytes, qsizetype* count)
{
    while (*count > 0 && (*bytes == 0 || *bytes == 9 || *bytes == 32)) {
        ++bytes;
        --*count;
    }
    return bytes;
}

// Only *count changes; the pointer comes back as it was given, which is why callers may ignore it.
const uint8_t* QVSVSongTagController::cleanFromNullCharsFromEnd(const uint8_t* bytes, qsizetype* count)
{
    while (*count > 0 && bytes[*count - 1] == 0)
        --*count;
    return bytes;
}

// The table's keys start at 1 while genre numbers start at 0, so 17 is looked up as "18". The sum
// is made in 64 bits because intValue can answer INT_MAX.
QString QVSVSongTagController::genreForNumber(int number)
{
    const QString key = QString::number(qint64(number) + 1);
    return pl::localizedString(key, kGenreTable);
}

QString QVSVSongTagController::genre(const uint8_t* bytes, qsizetype size) const
{
    if (!bytes || size < 1)
        return {};
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(bytes), size);
    if (text.isEmpty())
        return {};
    QString result;
    const qint64 value = intValue(text);
    if (value > 0) {
        // A bare number ("17") is the genre number, as "(17)" is.
        result = genreForNumber(int(value));
    } else {
        // Reached when the text does not start with a positive number. "(17)" and "(17)Rock" both
        // lead to 17, "(0)" to genre 0, and "Rock" is kept as the name.
        const QString trimmed = trimmedOf(text, u"() ");
        if (!trimmed.isEmpty() && trimmed.at(0).isDigit() && trimmed.at(0).unicode() < 128)
            result = genreForNumber(int(intValue(trimmed)));
        else
            result = trimmed;
    }
    return result.isEmpty() ? QString() : result;
}

// Leaves info as it was when the file cannot be opened for reading, so callers should initialize
// it first.
void QVSVSongTagController::songDurationWithFSRef(const pl::FSRef& ref, SongInfo* info,
                                                  const QString& fileExtension) const
{
    if (!info || !ref.hasPath())
        return;
    const QString extension = fileExtension.isEmpty() ? QFileInfo(ref.path()).suffix() : fileExtension;
    // These extensions go straight to the MP4 reader without letting TagLib choose a file type.
    if (extension == u"m4p" || extension == u"m4b") {
        songDurationForMpaWithFSRef(ref, info);
        return;
    }
    const std::unique_ptr<TagLib::IOStream> stream = streamForTagLibrary(ref);
    if (!stream)
        return;
    // The stream is only borrowed and has to outlive file; properties in turn belongs to file.
    const TagLib::FileRef file(stream.get(), true, TagLib::AudioProperties::Average);
    const TagLib::AudioProperties* properties = file.isNull() ? nullptr : file.audioProperties();
    // A file TagLib opens by its name but finds no audio in counts as one it cannot open.
    if (!properties || (properties->lengthInMilliseconds() <= 0 && properties->bitrate() <= 0)) {
        songDurationForMpaWithFSRef(ref, info);
        return;
    }
    info->bitRate = properties->bitrate();
    // Whole seconds, rounded down: 185999 ms gives 185.
    info->duration = properties->lengthInMilliseconds() / 1000;
    // The frames name an MPEG stream's rate; the size over the duration misses it by the tags and the
    // encoder's header frame (129 for 128).
    if (dynamic_cast<TagLib::MPEG::File*>(file.file())) {
        QFile frames;
        openForReading(ref, &frames);
        // A rate of 0 means that none was found in the frames, and TagLib's value stays.
        if (const int rate = frames.isOpen() ? mpeg_frames::bitRateFromFrames(frames) : 0; rate > 0)
            info->bitRate = rate;
    }
}

void QVSVSongTagController::songDurationForMpaWithFSRef(const pl::FSRef& ref, SongInfo* info) const
{
    if (!info || !ref.hasPath())
        return;
    const std::unique_ptr<TagLib::IOStream> stream = streamForTagLibrary(ref);
    if (!stream)
        return;
    TagLib::MP4::File file(stream.get(), true, TagLib::AudioProperties::Average);
    const TagLib::AudioProperties* properties = file.isValid() ? file.audioProperties() : nullptr;
    if (!properties)
        return;
    const int seconds = properties->lengthInSeconds();
    // A length under one second counts as unknown: neither duration nor bit rate is then touched,
    // which keeps what the caller had in info.
    if (seconds > 0) {
        info->duration = seconds;
        if (properties->bitrate() > 0)
            info->bitRate = properties->bitrate();
    }
}

// Answers one entry for each path in the same order, so both lists can be matched by index. A path
// that cannot be read still gets an entry, holding the initial values.
QVariantList QVSVSongTagController::songsTimeWithArray(const QStringList& paths) const
{
    QVariantList times;
    times.reserve(paths.size());
    for (const QString& path : paths) {
        SongInfo info;
        initializeSongInfo(&info);
        const pl::FSRef ref = pl::makeFSRef(path);
        if (ref.isValid())
            songDurationWithFSRef(ref, &info, QFileInfo(path).suffix());
        times.append(QVariantMap{{kDurationKey, info.duration}, {kBitRateKey, info.bitRate}});
    }
    return times;
}
