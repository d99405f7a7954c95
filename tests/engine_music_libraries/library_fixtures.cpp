/*
 * Builds the library files the tests read, from the inside out: text objects go into track
 * records, these into a track list, the list into a data set and the sets into a database. One
 * function lays out the tagged binary records, so lengths follow from the content and a test
 * breaks them only on purpose. The rest writes property lists, file URLs and search locations.
 */
#include "tests/engine_music_libraries/library_fixtures.h"

#include "engine/readers/MediaLibraryFiles.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QUrl>
#include <QtEndian>

namespace library_fixtures {

QByteArray le32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The tag must have four characters. Total length is header plus body, so a 24-byte header with 18
// bytes of body states 42.
QByteArray record(const char* tag, uint32_t headerLength, bool withTotal, const QList<uint32_t>& fields,
                  const QByteArray& body)
{
    QByteArray header(tag, 4);
    header += le32(headerLength);
    if (withTotal)
        header += le32(uint32_t(headerLength + body.size()));
    for (uint32_t field : fields)
        header += le32(field);
    // Padding only fills up: the caller must choose a header length that covers its fields, or the
    // stated length would be too small.
    if (header.size() < qsizetype(headerLength))
        header += QByteArray(qsizetype(headerLength) - header.size(), '\0');
    return header + body;
}

QByteArray stringObject(uint32_t type, const QString& text)
{
    QByteArray utf16;
    for (QChar c : text) {
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    // The length is in bytes, two for each UTF-16 unit, so "Alpha" states 10.
    const QByteArray body = le32(1) + le32(uint32_t(utf16.size())) + le32(0) + le32(0) + utf16;
    return record("mhod", 24, true, {type, 0, 0}, body);
}

QByteArray trackRecord(const IPodTrack& track)
{
    QByteArray objects;
    uint32_t count = 0;
    const QList<std::pair<uint32_t, QString>> strings{{IPodDatabase::kTitle, track.name},
                                                      {IPodDatabase::kLocation, track.location},
                                                      {IPodDatabase::kAlbum, track.album},
                                                      {IPodDatabase::kArtist, track.artist},
                                                      {IPodDatabase::kGenre, track.genre}};
    for (const auto& [type, text] : strings) {
        // Skipped texts are not counted either, which keeps the object count in the header equal
        // to the objects that follow.
        if (text.isEmpty())
            continue;
        objects += stringObject(type, text);
        ++count;
    }
    // Fields from offset 12: object count, id, visible, file type, flags, modified, size, length,
    // track number, track count, year.
    return record("mhit", 156, true, {count, track.trackId, 1, 0, 0, 0, track.size, 200000, track.trackNumber, 12,
                                      track.year},
                  objects);
}

QByteArray dataSet(uint32_t type, const QByteArray& content) { return record("mhsd", 96, true, {type}, content); }

QByteArray trackList(const QList<IPodTrack>& tracks)
{
    QByteArray items;
    for (const IPodTrack& track : tracks)
        items += trackRecord(track);
    // The items stay outside the record because this header states a track count in place of a
    // total length.
    return record("mhlt", 92, false, {uint32_t(tracks.size())}) + items;
}

QByteArray database(const QList<QByteArray>& dataSets)
{
    QByteArray body;
    for (const QByteArray& set : dataSets)
        body += set;
    return record("mhbd", 104, true, {1, 0x19, uint32_t(dataSets.size())}, body);
}

QByteArray iPodDatabase(const QList<IPodTrack>& tracks)
{
    // With the playlists first, a reader must go by the set's type and not its position.
    return database({dataSet(2, record("mhlp", 92, false, {0})), dataSet(1, trackList(tracks))});
}

QByteArray plistXml(const QVariantMap& root) { return pl::writePlist(root, pl::PlistFormat::Xml); }

QString fileURL(const QString& path)
{
    // Slashes are left alone so the path keeps its shape: "/Music/a b.mp3" ends as
    // "/Music/a%20b.mp3". Other characters are escaped as UTF-8 bytes, so the result is plain
    // ASCII.
    return QStringLiteral("file://localhost") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

bool writeIAppsPreferences(const QVariantMap& contents)
{
    // The Mac home must already be set, as the file goes wherever it points at this moment.
    return testing_support::writeFile(QDir(pl::macHomeFolder()).filePath(media_library::kIAppsPreferencesFile),
                                      plistXml(contents));
}

QVariantMap iTunesLocation(const QString& library, const QVariantList& playlists)
{
    // The library is given as a plain path, not as a file URL.
    return {{location_keys::isAppSupport, true},  {location_keys::isiTunes, true},
            {location_keys::iTunesPath, library}, {location_keys::iTunesName, "iTunes"},
            {location_keys::itPlaylists, playlists}, {location_keys::isAlliTunesSongs, playlists.isEmpty()}};
}

}  // namespace library_fixtures
