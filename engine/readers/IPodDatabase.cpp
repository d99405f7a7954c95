/*
 * Turns the bytes of an iPod database into a list of tracks, and a track's stored location into a
 * path on the mounted volume. The parser descends from the database record through its sets and
 * the track list to the tracks and their strings, each level passing down the end of its own
 * record as the bound for those inside. Fields are read only after the record's header has been
 * found to fit, and the position advances by the checked total length. A record that does not fit
 * ends the whole parse with a message and no tracks.
 */
#include "engine/readers/IPodDatabase.h"

#include <QDir>
#include "platform/outsidefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

constexpr uint32_t kTrackListSetType = 1;
// Header fields of a track record.
constexpr qint64 kTrackIdOffset = 16;
constexpr qint64 kSizeOffset = 36;
constexpr qint64 kTrackNumberOffset = 44;
constexpr qint64 kYearOffset = 52;
// The year is the last header field read, four bytes at 52, so a header of at least 56 bytes
// covers the other fixed fields too.
constexpr uint32_t kTrackHeaderMinimum = kYearOffset + 4;
// A string object: its header, then position, length and two unknown words, then the text.
constexpr uint32_t kDataObjectHeaderMinimum = 24;
constexpr qint64 kStringPreamble = 16;
constexpr qint64 kStringLengthOffset = 4;

// One record's place in the data: [offset, offset + totalLength), its header [offset, offset + headerLength).
struct Chunk {
    // The lengths are 32-bit in the file but kept in 64 bits, so sums of offsets and lengths do
    // not overflow.
    qint64 offset = 0;
    qint64 headerLength = 0;
    qint64 totalLength = 0;
};

// Keeps a reference to the data, not a copy, so the byte array must outlive the parser.
class DatabaseParser {
public:
    explicit DatabaseParser(const QByteArray& data) : m_data(data) {}

    std::optional<QList<IPodTrack>> parse()
    {
        const qint64 size = m_data.size();
        const std::optional<Chunk> database = chunk(0, size, "mhbd", 12, true);
        if (!database)
            return std::nullopt;
        QList<IPodTrack> tracks;
        bool sawTrackList = false;
        // The database record starts at offset 0, so its lengths serve directly as positions.
        // Bytes after its total length are ignored.
        qint64 pos = database->headerLength;
        const qint64 end = database->totalLength;
        while (pos < end) {
            const std::optional<Chunk> set = chunk(pos, end, "mhsd", 16, true);
            if (!set)
                return std::nullopt;
            // Only the first set of this type is read. Later ones are stepped over like sets of
            // other types, though their headers must still fit.
            if (u32(pos + 12) == kTrackListSetType && !sawTrackList) {
                sawTrackList = true;
                if (!readTrackList(pos + set->headerLength, pos + set->totalLength, tracks))
                    return std::nullopt;
            }
            // A total length is never below the header minimum of 16, so the position grows on
            // each turn and the loop ends.
            pos += set->totalLength;
        }
        return tracks;
    }

    QString error() const { return m_error; }

private:
    // Does no bounds check: the caller must first have established, through chunk() or a length
    // test, that four bytes lie at this position. The read works at unaligned addresses and on
    // either byte order.
    uint32_t u32(qint64 at) const { return qFromLittleEndian<uint32_t>(m_data.constData() + at); }

    // Keeps the first message and returns false, so that a bool method can report and leave in one
    // statement.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // The record with this tag at `at`, which must lie inside [at, end). Records without a total length
    // (the lists) are checked for their header only.
    std::optional<Chunk> chunk(qint64 at, qint64 end, const char* tag, uint32_t minimumHeader, bool hasTotal)
    {
        const QString where = QStringLiteral("%1 at offset %2").arg(QLatin1String(tag)).arg(at);
        // The tag and the header length take 8 bytes, the total length 4 more; these must be
        // present before they can be read.
        const qint64 needed = hasTotal ? 12 : 8;
        if (at < 0 || end > m_data.size() || end - at < needed) {
            fail(QStringLiteral("%1: the record is cut short").arg(where));
            return std::nullopt;
        }
        if (std::memcmp(m_data.constData() + at, tag, 4) != 0) {
            fail(QStringLiteral("%1: another record was found").arg(where));
            return std::nullopt;
        }
        Chunk c;
        c.offset = at;
        c.headerLength = u32(at + 4);
        c.totalLength = hasTotal ? qint64(u32(at + 8)) : c.headerLength;
        // With at = 100 and end = 300, a total length of 200 is accepted and 201 refused.
        // Comparing with end - at confines the record to its parent, not merely to the data.
        if (c.headerLength < minimumHeader || c.totalLength < c.headerLength || c.totalLength > end - at) {
            fail(QStringLiteral("%1: its lengths do not fit").arg(where));
            return std::nullopt;
        }
        return c;
    }

    bool readTrackList(qint64 at, qint64 end, QList<IPodTrack>& tracks)
    {
        const std::optional<Chunk> list = chunk(at, end, "mhlt", 12, false);
        if (!list)
            return false;
        // A list has no total length; its third word is the number of tracks, which the header
        // minimum of 12 covers.
        const uint32_t count = u32(at + 8);
        qint64 pos = at + list->headerLength;
        // The count is only an upper limit. If it promises more tracks than the set has room for,
        // the loop stops at the end of the set and keeps those found.
        for (uint32_t i = 0; i < count && pos < end; ++i) {
            const std::optional<Chunk> item = chunk(pos, end, "mhit", kTrackHeaderMinimum, true);
            if (!item)
                return false;
            IPodTrack track;
            track.trackId = u32(pos + kTrackIdOffset);
            track.size = u32(pos + kSizeOffset);
            track.trackNumber = u32(pos + kTrackNumberOffset);
            track.year = u32(pos + kYearOffset);
            if (!readDataObjects(*item, track))
                return false;
            tracks.append(track);
            pos += item->totalLength;
        }
        return true;
    }

    bool readDataObjects(const Chunk& item, IPodTrack& track)
    {
        const uint32_t count = u32(item.offset + 12);
        qint64 pos = item.offset + item.headerLength;
        const qint64 end = item.offset + item.totalLength;
        for (uint32_t i = 0; i < count && pos < end; ++i) {
            const std::optional<Chunk> object = chunk(pos, end, "mhod", kDataObjectHeaderMinimum, true);
            if (!object)
                return false;
            // Null for a string type that is not kept; such an object is stepped over by its
            // length without its text being looked at.
            QString* field = fieldFor(u32(pos + 12), track);
            if (field && !readString(*object, field))
                return false;
            pos += object->totalLength;
        }
        return true;
    }

    static QString* fieldFor(uint32_t type, IPodTrack& track)
    {
        switch (type) {
        case IPodDatabase::kTitle: return &track.name;
        case IPodDatabase::kLocation: return &track.location;
        case IPodDatabase::kAlbum: return &track.album;
        case IPodDatabase::kArtist: return &track.artist;
        case IPodDatabase::kGenre: return &track.genre;
        default: return nullptr;
        }
    }

    bool readString(const Chunk& object, QString* out)
    {
        const qint64 start = object.offset + object.headerLength;
        const qint64 end = object.offset + object.totalLength;
        if (end - start < kStringPreamble)
            return fail(QStringLiteral("mhod at offset %1: its text is cut short").arg(object.offset));
        const qint64 length = u32(start + kStringLengthOffset);
        // The length is compared with the room left after the preamble, which the test above has
        // shown not to be negative.
        if (length > end - start - kStringPreamble)
            return fail(QStringLiteral("mhod at offset %1: its text is longer than the record").arg(object.offset));
        const char* text = m_data.constData() + start + kStringPreamble;
        const qsizetype units = qsizetype(length / 2);  // an odd last byte is no character
        // Left uninitialized because the loop writes each character. A length of 7 bytes gives 3
        // characters, read from offsets 0, 2 and 4 of the text.
        QString value(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i)
            value[i] = QChar(qFromLittleEndian<char16_t>(text + 2 * i));
        *out = value;
        return true;
    }

    const QByteArray& m_data;
    QString m_error;
};

// The slash makes this a test of whole components: "/Volumes/iPod2/a" is not inside
// "/Volumes/iPod".
bool isInsideFolder(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

std::optional<QList<IPodTrack>> IPodDatabase::readTracks(const QByteArray& data, QString* error)
{
    DatabaseParser parser(data);
    std::optional<QList<IPodTrack>> tracks = parser.parse();
    if (!tracks && error)
        *error = parser.error();
    return tracks;
}

std::optional<QList<IPodTrack>> IPodDatabase::readTracksFromFile(const QString& path, QString* error)
{
    const std::optional<QByteArray> data = pl::readOutsideFile(path, kMaxFileSize, error);
    if (!data)
        return std::nullopt;
    std::optional<QList<IPodTrack>> tracks = readTracks(*data, error);
    // The parser's message names only a record and its offset, so the path is put in front here.
    if (!tracks && error)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return tracks;
}

// For the volume "/Volumes/IPOD", the location ":Music:F00:a.mp3" gives
// "/Volumes/IPOD/Music/F00/a.mp3". The text is checked first, then the folders that exist on disk.
QString IPodDatabase::pathInVolume(const QString& volumePath, const QString& location)
{
    if (volumePath.isEmpty() || location.isEmpty() || location.contains(QChar(0)))
        return {};
    QString relative = location;
    relative.replace(QLatin1Char(':'), QLatin1Char('/'));
    // Dropping empty parts removes the leading separator and doubled ones. Only a whole ".."
    // component is refused, so a name such as "a..b" passes.
    const QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty() || components.contains(QStringLiteral("..")))
        return {};
    const QString volume = QDir::cleanPath(volumePath);
    const QString path = QDir::cleanPath(volume + QLatin1Char('/') + components.join(QLatin1Char('/')));
    // A location made of "." components alone cleans to the volume itself and is refused here.
    if (!isInsideFolder(path, volume))
        return {};
    // A folder on the way may be a link that leads elsewhere; where it exists, it must resolve inside.
    const QString realVolume = QFileInfo(volume).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the check of the text above
    // then decides alone.
    const QString realFolder = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    // A volume that resolves to "/" is passed as an empty string, so that the prefix compared is
    // "/" and not "//".
    if (!realVolume.isEmpty() && !realFolder.isEmpty() && realFolder != realVolume
        && !isInsideFolder(realFolder, realVolume == QLatin1String("/") ? QString() : realVolume))
        return {};
    return path;
}
