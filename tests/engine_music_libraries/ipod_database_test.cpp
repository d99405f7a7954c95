/*
 * Checks the iPod database parser on databases built in memory by the fixtures, then the steps
 * that turn its tracks into records. A database is nested records, each with a tag and lengths, so
 * the tests either read back what was written or change one length or tag and expect a refusal
 * with a message. Track locations use colons as separators and must resolve to a path inside the
 * volume; a track whose location does not is left out of the records. The last test runs the whole
 * path from a file on disk.
 */
#include "engine/readers/IPodDatabase.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace library_fixtures;

// Only the identifier, name and location vary. The fixed values are the ones the record test below
// expects, such as year 2004 and size 4096.
IPodTrack track(uint32_t id, const QString& name, const QString& location)
{
    IPodTrack t;
    t.trackId = id;
    t.name = name;
    t.artist = QStringLiteral("The Imaginary Band");
    t.album = QStringLiteral("Songs Nobody Wrote");
    t.genre = QStringLiteral("Rock");
    t.location = location;
    t.year = 2004;
    t.trackNumber = 3;
    t.size = 4096;
    return t;
}

// EXPECT rather than ASSERT lets one run report each field that differs.
void expectSameTrack(const IPodTrack& a, const IPodTrack& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.artist, b.artist);
    EXPECT_EQ(a.album, b.album);
    EXPECT_EQ(a.genre, b.genre);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.trackId, b.trackId);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.trackNumber, b.trackNumber);
    EXPECT_EQ(a.size, b.size);
}

// The character outside the BMP takes two UTF-16 units, so it also shows that text lengths are
// counted in bytes of UTF-16 and not in characters.
TEST(IPodDatabase, ReadsTracksWithTextsThatHoldAnything)
{
    // Titles with the separators of a text format, accents and a character outside the BMP.
    const QList<IPodTrack> tracks{
        track(41, QStringLiteral("One *_* Two #_# Three"), QStringLiteral(":iPod_Control:Music:F00:ABCD.mp3")),
        track(42, QString::fromUtf8("Ch\u00e2teau \u00e9t\u00e9 \U0001F3B5"), QStringLiteral(":iPod_Control:Music:F01:EFGH.m4a")),
    };
    QString error;
    const std::optional<QList<IPodTrack>> read = IPodDatabase::readTracks(iPodDatabase(tracks), &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->size(), 2);
    expectSameTrack(read->at(0), tracks.at(0));
    expectSameTrack(read->at(1), tracks.at(1));
}

TEST(IPodDatabase, TracksWithoutSomeTextsAndEmptyDatabases)
{
    // The fixture writes no text object for an empty string, so this track holds a single object,
    // its location. The absent name must read as empty and not fail the track.
    IPodTrack bare;
    bare.trackId = 9;
    bare.location = QStringLiteral(":iPod_Control:Music:F02:X.mp3");
    const std::optional<QList<IPodTrack>> read = IPodDatabase::readTracks(iPodDatabase({bare}));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_TRUE(read->at(0).name.isEmpty());
    EXPECT_EQ(read->at(0).location, bare.location);

    // An engaged optional with an empty list means a valid database without tracks; nullopt is
    // kept for damaged data.
    const std::optional<QList<IPodTrack>> empty = IPodDatabase::readTracks(iPodDatabase({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // A database with no track set at all.
    const std::optional<QList<IPodTrack>> none = IPodDatabase::readTracks(database({dataSet(3, QByteArray(8, '\0'))}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    // A list that claims more tracks than it holds ends with its set.
    QByteArray list = trackList({track(1, "A", ":a.mp3")});
    // The list record carries no total length, so its track count sits at offset 8, where other
    // records keep their total. It now claims 50 tracks while the set has room for 1.
    qToLittleEndian<uint32_t>(50, list.data() + 8);
    const std::optional<QList<IPodTrack>> fewer = IPodDatabase::readTracks(database({dataSet(1, list)}));
    ASSERT_TRUE(fewer);
    EXPECT_EQ(fewer->size(), 1);
}

// Overwrites a 32-bit field of a copy of the data.
QByteArray patched(QByteArray data, qsizetype at, uint32_t value)
{
    // The data arrives by value, so the caller's database stays intact for the next case. Four
    // bytes must exist from the given offset on.
    qToLittleEndian(value, data.data() + at);
    return data;
}

TEST(IPodDatabase, DamagedDatabasesAreRefusedWithAMessage)
{
    const QByteArray good = iPodDatabase({track(1, "Alpha", ":iPod_Control:Music:F00:A.mp3")});
    // The first set holds the playlists, so the search restarts past its tag. With a 104-byte
    // database header and a 188-byte playlist set, the track set starts at 292.
    const qsizetype trackSet = good.indexOf("mhsd", good.indexOf("mhsd") + 4);
    const qsizetype item = good.indexOf("mhit");
    // This is the title, the first text written for a track. Its text length lies 4 bytes into the
    // body that follows the 24-byte header, hence the 24 + 4 below.
    const qsizetype object = good.indexOf("mhod");
    ASSERT_GT(trackSet, 0);
    // In each record offset 4 holds the header length and, in those patched here, offset 8 the
    // total length. Values near the top of the range matter because a 32-bit sum would wrap: 292 +
    // 0xfffffff0 gives 276, which looks like a place inside the file.
    const struct Case {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"another file", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00 and music", 20)},
        {"a database longer than the file", patched(good, 8, uint32_t(good.size() + 1))},
        {"a database header longer than the database", patched(good, 4, uint32_t(good.size() + 1))},
        {"a database header too short", patched(good, 4, 4)},
        {"a set shorter than its header", patched(good, trackSet + 8, 20)},
        {"a set longer than the database", patched(good, trackSet + 8, 0xfffffff0)},
        {"a track longer than its set", patched(good, item + 8, 0x7fffffff)},
        {"a track header too short for its fields", patched(good, item + 4, 40)},
        {"a data object outside its track", patched(good, object + 8, 0x10000)},
        {"a text longer than its object", patched(good, object + 24 + 4, 0x1000)},
        {"a text length near the top of the range", patched(good, object + 24 + 4, 0xffffffff)},
        {"something else where a track belongs", patched(good, item, 0x78787878)},
        {"the first set is no set", patched(good, 104, 0x78787878)},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by an earlier one cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(IPodDatabase::readTracks(c.data, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Every shorter piece of a good database is refused, never read beyond its end.
    for (qsizetype size = 0; size < good.size(); ++size)
        EXPECT_FALSE(IPodDatabase::readTracks(good.left(size))) << size;
}

TEST(IPodDatabase, TrackLocationsStayInsideTheVolume)
{
    const QString volume = testing_support::makeScratchFolder("ipod-volume");
    const QString outside = testing_support::makeScratchFolder("ipod-outside");
    ASSERT_TRUE(QDir().mkpath(volume + "/iPod_Control/Music"));
    // A link inside the volume that leads out of it: the text of a location through it looks
    // harmless, so only resolving the link can tell.
    ASSERT_TRUE(QFile::link(outside, volume + "/iPod_Control/Music/Elsewhere"));
    // Empty parts and "." are dropped, while "..", a NUL or a location with no parts left is
    // refused. Slashes separate too, so ".." between slashes is also caught. The accepted files do
    // not exist on disk, so a missing file is no ground for refusal.
    const struct Case {
        QString location;
        QString expected;  // relative to the volume; empty: refused
    } cases[] = {
        {":iPod_Control:Music:F00:X.mp3", "/iPod_Control/Music/F00/X.mp3"},
        {"iPod_Control:Music:F00:X.mp3", "/iPod_Control/Music/F00/X.mp3"},
        {"::iPod_Control::Music:.:Y.mp3", "/iPod_Control/Music/Y.mp3"},
        {"/etc/passwd", "/etc/passwd"},  // joined under the volume like any other location
        {":..:..:etc:passwd", ""},
        {":iPod_Control:..:..:..:etc:passwd", ""},
        {":iPod_Control/../../x.mp3", ""},
        {"..", ""},
        {":iPod_Control:Music:Elsewhere:song.mp3", ""},
        {QStringLiteral(":iPod_Control:Music:A") + QChar(0) + "B.mp3", ""},
        {"", ""},
        {":::", ""},
    };
    for (const Case& c : cases) {
        const QString path = IPodDatabase::pathInVolume(volume, c.location);
        EXPECT_EQ(path, c.expected.isEmpty() ? QString() : volume + c.expected) << c.location.toStdString();
    }
}

TEST(IPodDatabase, RecordsOfTracksOnTheVolume)
{
    const QString volume = testing_support::makeScratchFolder("ipod-records");
    const QVariantList records = QVSNBFilesUtilities::songsArrayFromRawArray(
        {track(77, "Song", ":iPod_Control:Music:F00:X.mp3"), track(78, "Escape", ":..:..:etc:passwd"),
         track(79, "Nowhere", QString())},
        volume);
    // Track 78 climbs out of the volume and 79 has no location; both are left out without spoiling
    // track 77.
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records.first().toMap();
    namespace k = track_keys;
    EXPECT_EQ(record.value(k::size), QVariant(qint64(4096)));
    EXPECT_EQ(record.value(k::location).toString(), volume + "/iPod_Control/Music/F00/X.mp3");
    EXPECT_EQ(record.value(k::trackID).toString(), "77");
    EXPECT_EQ(record.value(k::year).toString(), "2004");
    EXPECT_EQ(record.value(k::trackNumber).toString(), "3");
    EXPECT_EQ(record.value(k::name).toString(), "Song");
    EXPECT_EQ(record.value(k::artist).toString(), "The Imaginary Band");
    EXPECT_EQ(record.value(k::album).toString(), "Songs Nobody Wrote");
    EXPECT_EQ(record.value(k::genre).toString(), "Rock");
    EXPECT_TRUE(record.value(k::isiPodItem).toBool());
    // Unlike the iTunes records, these carry neither a track type nor a label.
    EXPECT_FALSE(record.contains(k::trackType));
    EXPECT_FALSE(record.contains(k::tLabel));
}

TEST(IPodDatabase, FilesAreReadAndRefusedWhenUnreadable)
{
    const QString folder = testing_support::makeScratchFolder("ipod-file");
    const QString path = folder + "/iPod_Control/iTunes/iTunesDB";
    ASSERT_TRUE(testing_support::writeFile(path, iPodDatabase({track(5, "Five", ":iPod_Control:Music:F00:5.mp3")})));
    QString error;
    const std::optional<QList<IPodTrack>> tracks = IPodDatabase::readTracksFromFile(path, &error);
    ASSERT_TRUE(tracks) << error.toStdString();
    EXPECT_EQ(tracks->size(), 1);
    // The message must name the path that could not be read.
    EXPECT_FALSE(IPodDatabase::readTracksFromFile(folder + "/missing", &error));
    EXPECT_TRUE(error.contains("missing"));

    // The reader finds the volume from the database's own place.
    const QVariantList records = QVSNBFilesUtilities::sharedControl().getiPodDataWithPath(path);
    // The volume is the folder that holds iPod_Control, three levels above the database file. The
    // song itself was never written, yet its record is made.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().toMap().value(track_keys::location).toString(), folder + "/iPod_Control/Music/F00/5.mp3");
    EXPECT_TRUE(QVSNBFilesUtilities::sharedControl().getiPodDataWithPath(folder + "/missing").isEmpty());
}

}  // namespace
