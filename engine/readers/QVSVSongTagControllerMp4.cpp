// The MP4 side of the music-tag reader. The metadata is not parsed as an atom tree: the bytes after the
// first "meta" are scanned as texts separated by zero bytes, and the iTunes items are told by their codes.
// Every offset computed from the file's bytes is checked against the buffer before it is used.
#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/RegularFile.h"

#include "platform/strings.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr qint64 kBlockSize = 4096;
constexpr char kMetaMarker[] = "meta";

uint8_t byteAt(const QByteArray& buffer, qsizetype i)
{
    return i >= 0 && i < buffer.size() ? uint8_t(buffer.at(i)) : 0;
}

qsizetype zerosAt(const QByteArray& buffer, qsizetype position)
{
    qsizetype count = 0;
    while (position + count >= 0 && position + count < buffer.size() && buffer.at(position + count) == 0)
        ++count;
    return count;
}

struct SearchText {
    const char* text;
    qsizetype length;
    uint32_t code;
};
// The search texts of the item codes, in the order they are tried.
constexpr std::array<SearchText, 13> kSearchTexts{{
    {"nam", 3, QVSVSongTagController::kCodeName},
    {"ART", 3, QVSVSongTagController::kCodeArtist},
    {"alb", 3, QVSVSongTagController::kCodeAlbum},
    {"gnre", 4, QVSVSongTagController::kCodeGenreNumber},
    {"gen", 3, QVSVSongTagController::kCodeGenre},
    {"day", 3, QVSVSongTagController::kCodeYear},
    {"trkn", 4, QVSVSongTagController::kCodeTrack},
    {"cpil", 4, QVSVSongTagController::kCodeCompilation},
    {"tmpo", 4, QVSVSongTagController::kCodeTempo},
    {"too", 3, QVSVSongTagController::kCodeTool},
    {"wrt", 3, QVSVSongTagController::kCodeWriter},
    {"covr", 4, QVSVSongTagController::kCodeCover},
    {"----", 4, QVSVSongTagController::kCodeFreeForm},
}};
constexpr qsizetype kFreeNeedle = 13;
constexpr qsizetype kDataNeedle = 14;
constexpr qsizetype kNeedleCount = 15;

// The metadata seen as texts that end at zero bytes, looked at from positions that only ever grow. Each
// search remembers where its text lies next, so that a scan costs one pass over the buffer per search text
// however the items overlap (a hostile buffer without zero bytes would otherwise cost its length squared).
class MetaTexts {
public:
    explicit MetaTexts(const QByteArray& buffer) : m_buffer(buffer), m_lower(buffer.toLower())
    {
        for (qsizetype i = 0; i < qsizetype(kSearchTexts.size()); ++i)
            m_needles[i] = QByteArray(kSearchTexts[i].text, kSearchTexts[i].length).toLower();
        m_needles[kFreeNeedle] = "free";
        m_needles[kDataNeedle] = "data";
        m_found.fill(kUnknown);
    }

    // The end of the text that starts at position: the next zero byte or the buffer's end.
    qsizetype textEnd(qsizetype position)
    {
        if (m_zero < position) {
            const qsizetype from = std::clamp<qsizetype>(position, 0, m_buffer.size());
            const void* zero = memchr(m_buffer.constData() + from, 0, size_t(m_buffer.size() - from));
            m_zero = zero ? static_cast<const char*>(zero) - m_buffer.constData() : m_buffer.size();
        }
        return std::max(m_zero, position);
    }

    // Where a needle lies inside the text that starts at position (case ignored), or -1.
    qsizetype find(qsizetype needle, qsizetype position)
    {
        qsizetype& found = m_found[needle];
        if (found != kNone && found < position)
            found = m_lower.indexOf(m_needles[needle], std::max<qsizetype>(position, 0));
        if (found < 0 || found + m_needles[needle].size() > textEnd(position))
            return -1;
        return found - position;
    }

    // The item code of the text at position and its range, as QVSVSongTagController::tag answers them.
    uint32_t codeAt(qsizetype position, QVSVSongTagController::Range* range)
    {
        for (qsizetype i = 0; i < qsizetype(kSearchTexts.size()); ++i) {
            const qsizetype at = find(i, position);
            if (at >= 0) {
                *range = {at, kSearchTexts[i].length};
                return kSearchTexts[i].code;
            }
        }
        *range = {};
        return QVSVSongTagController::kCodeNone;
    }

private:
    static constexpr qsizetype kUnknown = -2;
    static constexpr qsizetype kNone = -1;
    const QByteArray& m_buffer;
    const QByteArray m_lower;
    std::array<QByteArray, kNeedleCount> m_needles;
    std::array<qsizetype, kNeedleCount> m_found{};
    qsizetype m_zero = kUnknown;
};

}  // namespace

QByteArray QVSVSongTagController::aacMetaTags(const pl::FSRef& ref) const
{
    if (!ref.hasPath())
        return {};
    QFile file;
    if (!found_files::openRegularFile(ref.nativePath.toByteArray(), &file))
        return {};
    return aacMetaTagsFromDevice(file);
}

QByteArray QVSVSongTagController::aacMetaTagsFromDevice(QIODevice& device) const
{
    const qint64 end = device.size();
    qint64 blockStart = 0;
    qint64 found = -1;
    while (found < 0 && blockStart < end && device.seek(blockStart)) {
        const QByteArray block = device.read(std::min(kBlockSize, end - blockStart));
        if (block.isEmpty())
            break;
        const bool lastBlock = blockStart + block.size() >= end;
        qint64 next = blockStart + block.size();
        for (qsizetype i = 0; i < block.size(); ++i) {
            if (block.size() - i < 4) {
                // The tail is looked at again at the start of the next block, unless nothing follows.
                next = lastBlock ? end : blockStart + i;
                break;
            }
            if (memcmp(block.constData() + i, kMetaMarker, 4) == 0) {
                found = blockStart + i;
                break;
            }
        }
        if (next <= blockStart)
            break;
        blockStart = next;
    }
    // The box size sits in the four bytes before the marker; without them there is no box.
    if (found < 4 || !device.seek(found - 4))
        return {};
    const QByteArray sizeBytes = device.read(4);
    if (sizeBytes.size() != 4)
        return {};
    qint64 size = (qint64(uint8_t(sizeBytes[1])) << 16) | (qint64(uint8_t(sizeBytes[2])) << 8)
        | qint64(uint8_t(sizeBytes[3]));
    size = std::min(size, end - found);
    QByteArray buffer = device.read(size);
    if (buffer.size() != size)
        return {};
    if (buffer.isEmpty())
        return {};
    return buffer;
}

uint32_t QVSVSongTagController::tag(const QString& text, Range* range)
{
    for (const SearchText& item : kSearchTexts) {
        const qsizetype at = text.indexOf(QLatin1StringView(item.text, item.length), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            if (range)
                *range = {at, item.length};
            return item.code;
        }
    }
    if (range)
        *range = {};
    return kCodeNone;
}

uint32_t QVSVSongTagController::metaLenghtWithBuffer(const QByteArray& buffer, qsizetype position,
                                                    qsizetype bytesToRead)
{
    if (bytesToRead < 0)
        return 0;
    if (bytesToRead == 0)
        return byteAt(buffer, position);
    if (bytesToRead == 1)
        return (uint32_t(byteAt(buffer, position - 1)) << 8) | byteAt(buffer, position);
    const qsizetype last = position + bytesToRead - 1;
    return (uint32_t(byteAt(buffer, last - 2)) << 16) | (uint32_t(byteAt(buffer, last - 1)) << 8)
        | byteAt(buffer, last);
}

void QVSVSongTagController::cleanFromNullChars(const QByteArray& buffer, qsizetype* position, int64_t* count)
{
    const qsizetype zeros = zerosAt(buffer, *position);
    *position += zeros;
    *count -= zeros;
}

SongInfo* QVSVSongTagController::songTagsWithQuicktimeFromFSRef(const pl::FSRef& ref, bool isDuration) const
{
    SongInfo* info = songTagsWithMetaBuffer(aacMetaTags(ref));
    if (!info && isDuration) {
        info = new SongInfo;
        initializeSongInfo(info);
    }
    return info;
}

SongInfo* QVSVSongTagController::songTagsWithMetaBuffer(const QByteArray& buffer) const
{
    const qsizetype size = buffer.size();
    if (size < 1)
        return nullptr;
    auto* info = new SongInfo;
    initializeSongInfo(info);

    MetaTexts texts(buffer);
    qsizetype cursor = 0;
    qsizetype consumed = 0;
    int found = 0;
    while (consumed <= size && found < 5) {
        const qsizetype zeros = zerosAt(buffer, cursor);
        const qsizetype at = cursor + zeros;
        if (consumed + zeros >= size || at < 0 || at >= size)
            break;
        const qsizetype textLength = texts.textEnd(at) - at;
        // The low byte of the size field that ends here: the item's size when it is below 256.
        const qsizetype itemSize = byteAt(buffer, at);
        if (texts.find(kFreeNeedle, at) >= 0)
            break;
        Range range;
        const uint32_t code = texts.codeAt(at, &range);

        qsizetype advance = textLength;
        qsizetype next = at + textLength;
        if (code == kCodeNone) {
            // an unknown text: passed over
        } else if (code == kCodeGenreNumber) {
            // The genre number is the last byte of the item's data, 22 bytes on.
            constexpr qsizetype kGenreOffset = 22;
            if (at + kGenreOffset < size) {
                info->genre = pl::localizedString(QString::number(int8_t(byteAt(buffer, at + kGenreOffset))),
                                                  kGenreTable);
                ++found;
            }
            advance = itemSize;
            next = at + itemSize;
        } else if (code == kCodeCover) {
            const qsizetype sizeStart = range.location >= 3 ? at : at + range.location - 3;
            const qsizetype boxSize = metaLenghtWithBuffer(buffer, sizeStart, 3);
            if (boxSize > 0) {
                advance = boxSize;
                next = std::max<qsizetype>(sizeStart + boxSize, at + 1);
            }
        } else {
            // The item's bytes after its code, without zero bytes, as UTF-8.
            QByteArray itemBytes;
            const qsizetype from = at + range.location;
            const qsizetype count = std::min(itemSize - range.location, size - from);
            for (qsizetype i = 0; i < count; ++i)
                if (buffer.at(from + i) != 0)
                    itemBytes.append(buffer.at(from + i));
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString item = decoder.decode(itemBytes);
            const bool valid = !decoder.hasError();
            const qsizetype dataAt = valid ? item.indexOf(u"data", 0, Qt::CaseInsensitive) : -1;
            const bool hasData = dataAt >= 0;
            if (hasData && dataAt + 4 == item.size())
                break;
            if (code == kCodeFreeForm) {
                advance = itemSize;
                next = at + itemSize;
            } else if (code == kCodeName || code == kCodeArtist || code == kCodeAlbum || code == kCodeGenre
                       || code == kCodeYear) {
                QString& field = code == kCodeName ? info->songName
                    : code == kCodeArtist          ? info->artist
                    : code == kCodeAlbum           ? info->album
                    : code == kCodeGenre           ? info->genre
                                                   : info->year;
                if (hasData && field.isNull()) {
                    // One character after "data" is the item's type byte; the value follows it.
                    const qsizetype valueLength = item.size() - (dataAt + 4) - 1;
                    field = valueLength > 0 ? item.mid(dataAt + 5, valueLength) : QStringLiteral("");
                    ++found;
                }
                if (hasData) {
                    advance = itemSize;
                    next = at + itemSize;
                }
            } else {
                // trkn, cpil, tmpo, " too", " wrt"
                if (hasData) {
                    advance = itemSize;
                    next = at + itemSize;
                } else {
                    advance = itemSize + textLength;
                    next = at + itemSize + textLength;
                }
            }
        }
        // Every step moves on, so the scan ends on any input.
        if (advance <= 0 || next <= at) {
            advance = textLength;
            next = at + textLength;
        }
        cursor = next;
        consumed += zeros + advance;
    }
    return info;
}

QByteArray QVSVSongTagController::coverArtDataWithMetaBuffer(const QByteArray& buffer) const
{
    const qsizetype size = buffer.size();
    MetaTexts texts(buffer);
    qsizetype cursor = 0;
    while (cursor < size) {
        cursor += zerosAt(buffer, cursor);
        if (cursor >= size)
            break;
        if (texts.find(kFreeNeedle, cursor) >= 0)
            break;
        Range range;
        if (texts.codeAt(cursor, &range) != kCodeCover) {
            cursor = texts.textEnd(cursor);
            continue;
        }
        // The image length is worked out from the box sizes, then bounded by the bytes that are there; a
        // length that runs below zero means the item is malformed.
        int64_t length = int64_t(metaLenghtWithBuffer(buffer, cursor, range.location)) - range.location
            - range.length;
        cursor += range.location + range.length;
        cleanFromNullChars(buffer, &cursor, &length);
        const qsizetype dataAt = texts.find(kDataNeedle, cursor);
        if (dataAt >= 0) {
            length -= dataAt + 4;
            cursor += dataAt + 4;
        }
        cleanFromNullChars(buffer, &cursor, &length);
        length -= 1;
        cursor += 1;  // the type byte
        cleanFromNullChars(buffer, &cursor, &length);
        if (length > 0 && cursor < size)
            return buffer.mid(cursor, std::min<int64_t>(length, size - cursor));
    }
    return {};
}

