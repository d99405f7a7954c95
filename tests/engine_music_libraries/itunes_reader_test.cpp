/*
 * Checks the reader that serves both the iTunes library and a mounted iPod. For iTunes it finds
 * the XML file through the preferences or in the standard folder, then turns its track
 * dictionaries into records, optionally narrowed by an identifier tree. For an iPod it searches
 * the mounted volumes for one with an iPod_Control folder and reads the database there. Mounts,
 * home and application folders are replaced by test settings, which must be in place before the
 * reader is asked.
 */
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/volumes.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace library_fixtures;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
namespace k = track_keys;

// The reader is shared by all tests here and keeps no library of its own choosing between them:
// what it finds depends on the platform settings.
class ITunesReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        macHome = makeScratchFolder("mac-home");
        pl::setMacHomeFolder(macHome);
    }
    // The three settings are global, so they are cleared after each test, including those that set
    // only the home; otherwise a fake mount or application folder would leak into the next test.
    void TearDown() override
    {
        pl::setMacHomeFolder(QString());
        pl::setMountInfoForTesting(QByteArray());
        pl::setApplicationFolders({});
    }
    QString defaultLibrary() const { return macHome + "/Music/iTunes/iTunes Music Library.xml"; }

    QVSNBFilesUtilities& reader = QVSNBFilesUtilities::sharedControl();
    QString macHome;
};

// Total Time is there to be ignored: a record takes only the keys it knows.
QVariantMap fileTrack(qint64 id, const QString& name, const QString& path)
{
    return {{"Track ID", id},       {"Name", name},         {"Artist", "Nobody Special"}, {"Album", "First Light"},
            {"Genre", "Ambient"},   {"Year", qint64(2004)}, {"Track Type", "File"},       {"Location", fileURL(path)},
            {"Total Time", qint64(1000)}};
}

TEST_F(ITunesReader, FindsTheLibraryThroughThePreferencesThenTheStandardPlace)
{
    EXPECT_EQ(reader.sourceMusicLocationPathFromOrlimb(), QString());
    EXPECT_FALSE(reader.isFromOrlimb());

    ASSERT_TRUE(writeFile(defaultLibrary(), plistXml({{"Tracks", QVariantMap()}})));
    EXPECT_EQ(reader.sourceMusicLocationPathFromOrlimb(), defaultLibrary());
    EXPECT_EQ(reader.sourceMusicLocationPath(), defaultLibrary());

    // The folder names hold spaces, so the path comes back right only if the URL's %20 escapes are
    // decoded. The file is never written, and of the two entries the first is taken.
    const QString elsewhere = macHome + "/Other Disk/My Music/iTunes Music Library.xml";
    ASSERT_TRUE(writeIAppsPreferences({{"iTunesRecentDatabases", QVariantList{fileURL(elsewhere), "file://localhost/old"}}}));
    EXPECT_TRUE(fileURL(elsewhere).contains("%20"));
    EXPECT_EQ(reader.sourceMusicLocationPath(), elsewhere);

    // A preference file without the key falls back to the standard place.
    ASSERT_TRUE(writeIAppsPreferences({{"iPhotoRecentDatabases", QVariantList{"file://localhost/x.xml"}}}));
    EXPECT_EQ(reader.sourceMusicLocationPath(), defaultLibrary());
}

TEST_F(ITunesReader, SearchesAFolderForTheLibraryFile)
{
    const QString folder = makeScratchFolder("find-library");
    // The argument is both input and output: the folder to search goes in, the file found comes
    // out, and a failed search leaves it as it was.
    QString path = folder;
    EXPECT_FALSE(QVSNBFilesUtilities::searchForXMLFileLibraryAtPath(&path));
    EXPECT_EQ(path, folder);
    ASSERT_TRUE(writeFile(folder + "/a/b/iTunes Music Library.xml", "<plist/>"));
    EXPECT_TRUE(QVSNBFilesUtilities::searchForXMLFileLibraryAtPath(&path));
    EXPECT_EQ(path, folder + "/a/b/iTunes Music Library.xml");
}

TEST_F(ITunesReader, TrackRecordsKeepTheirKeysUpToTheFirstMissingOne)
{
    // A record is filled in a fixed order, identifier, location, then track type, and stops at the
    // first of these that is absent. This track therefore keeps only its identifier, although it
    // has a type and a name.
    QVariantMap noLocation{{"Track ID", qint64(3)}, {"Track Type", "File"}, {"Name", "No place"}};
    // Without an identifier the filling stops at once, which leaves an empty record.
    QVariantMap noId{{"Location", fileURL("/x.mp3")}, {"Track Type", "File"}};
    // All three leading keys are present, so the record is completed, with empty texts for the
    // name and year it lacks.
    QVariantMap bare{{"Track ID", qint64(4)}, {"Location", fileURL("/y.mp3")}, {"Track Type", "File"}};
    QVariantMap textYear = fileTrack(5, "Text year", "/z.mp3");
    textYear.insert("Year", "MMIV");
    const QVariantMap tracks{{"1", fileTrack(1, "First", "/Music/a b.mp3")},
                             {"3", noLocation},
                             {"6", noId},
                             {"4", bare},
                             {"5", textYear}};
    ASSERT_TRUE(writeFile(defaultLibrary(), plistXml({{"Tracks", tracks}})));
    const QVariantList records = reader.iTunesDataArrayWithPath(std::nullopt, nullptr);
    // Incomplete tracks still count: five dictionaries give five records, and the total below is 5
    // as well.
    ASSERT_EQ(records.size(), 5);
    QVariantMap first = records.at(0).toMap();  // keys "1", "3", "4", "5", "6" in file order
    EXPECT_EQ(first.value(k::trackID), QVariant(qint64(1)));
    // The location stays a file URL with its escapes; iPod records hold a plain path instead.
    EXPECT_EQ(first.value(k::location).toString(), fileURL("/Music/a b.mp3"));
    EXPECT_EQ(first.value(k::trackType).toString(), "File");
    EXPECT_EQ(first.value(k::tLabel).toInt(), -2);
    EXPECT_EQ(first.value(k::year), QVariant(qint64(2004)));
    EXPECT_EQ(first.value(k::artist).toString(), "Nobody Special");
    EXPECT_FALSE(first.contains("Total Time"));
    EXPECT_EQ(records.at(1).toMap(), (QVariantMap{{k::trackID, qint64(3)}}));
    const QVariantMap bareRecord = records.at(2).toMap();
    EXPECT_EQ(bareRecord.value(k::name), QVariant(QString()));
    EXPECT_EQ(bareRecord.value(k::year), QVariant(QString()));
    EXPECT_EQ(bareRecord.size(), 9);
    // The year is passed on as stored, with no conversion to a number.
    EXPECT_EQ(records.at(3).toMap().value(k::year).toString(), "MMIV");
    EXPECT_TRUE(records.at(4).toMap().isEmpty());

    EXPECT_EQ(reader.totalNumberOfSongs(), 5u);
    // An empty path is not the same as nullopt: nullopt makes the reader find the library itself,
    // an empty path names no file and gives nothing.
    EXPECT_TRUE(reader.iTunesDataArrayWithPath(QString(), nullptr).isEmpty());
    EXPECT_TRUE(reader.iTunesDataArrayWithPath(macHome + "/none.xml", nullptr).isEmpty());
}

TEST_F(ITunesReader, AFilterTreeKeepsItsTracksWithTheirLabels)
{
    QVariantMap tracks;
    for (qint64 id : {10, 20, 30, 40})
        tracks.insert(QString::number(id), fileTrack(id, QStringLiteral("Song %1").arg(id), "/s.mp3"));
    ASSERT_TRUE(writeFile(defaultLibrary(), plistXml({{"Tracks", tracks}})));

    // Builds a tree from pairs of identifier and label. The nodes come from new and belong to the
    // caller, who frees them once the reader has returned.
    auto tree = [](const QList<std::pair<int, int16_t>>& entries) {
        IdsTree* root = nullptr;
        for (const auto& [id, label] : entries)
            QVSVSearchController::addNodeIdToTree(new IdsTree{id, label, nullptr, nullptr}, &root);
        return root;
    };
    // The entries are out of order, and 99 matches no track. The records still follow the file, 10
    // then 30, each with the label of its own entry.
    IdsTree* some = tree({{30, 1}, {10, 0}, {99, 0}});
    const QVariantList records = reader.iTunesDataArrayWithPath(defaultLibrary(), some);
    QVSVSearchController::freeIDsTreeNodes(some);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toMap().value(k::trackID).toInt(), 10);
    EXPECT_EQ(records.at(0).toMap().value(k::tLabel).toInt(), 0);
    EXPECT_EQ(records.at(1).toMap().value(k::trackID).toInt(), 30);
    EXPECT_EQ(records.at(1).toMap().value(k::tLabel).toInt(), 1);

    IdsTree* none = tree({{1, 0}, {2, 1}});
    EXPECT_TRUE(reader.iTunesDataArrayWithPath(defaultLibrary(), none).isEmpty());
    QVSVSearchController::freeIDsTreeNodes(none);
}

TEST_F(ITunesReader, PlaylistsAsTheLibraryStoresThem)
{
    ASSERT_TRUE(writeFile(defaultLibrary(), plistXml({{"Tracks", QVariantMap()}})));
    // No playlist key gives nullopt, which is distinct from an empty list.
    EXPECT_FALSE(reader.iTunesPlaylists());
    const QVariantList playlists{
        QVariantMap{{"Name", "Library"}, {"Master", true}, {"Playlist ID", qint64(1)}},
        QVariantMap{{"Name", "Road Trip"},
                    {"Playlist ID", qint64(2)},
                    {"Playlist Items", QVariantList{QVariantMap{{"Track ID", qint64(10)}}}}}};
    ASSERT_TRUE(writeFile(defaultLibrary(), plistXml({{"Tracks", QVariantMap()}, {"Playlists", playlists}})));
    // Playlists are returned untouched, nested items and number types included.
    EXPECT_EQ(reader.iTunesPlaylists(), playlists);
}

TEST_F(ITunesReader, ADamagedLibraryGivesNoTracks)
{
    const QVariantMap tracks{{"1", fileTrack(1, "One", "/a.mp3")}, {"2", fileTrack(2, "Two", "/b.mp3")}};
    QByteArray xml = plistXml({{"Tracks", tracks}});
    // The key tag is 12 characters long, so 8 more remain and the cut falls inside the second
    // track. The first track is complete, yet it is not returned either: a file that fails to
    // parse gives nothing.
    xml.truncate(xml.indexOf("<key>2</key>") + 20);
    ASSERT_TRUE(writeFile(defaultLibrary(), xml));
    EXPECT_TRUE(reader.iTunesDataArrayWithPath(defaultLibrary(), nullptr).isEmpty());
    EXPECT_EQ(reader.totalNumberOfSongs(), 0u);
}

TEST_F(ITunesReader, FindsTheIPodOnAMountedVolume)
{
    EXPECT_TRUE(reader.iPodLocation().isEmpty());
    EXPECT_FALSE(reader.iPodDataArray());
    EXPECT_FALSE(reader.iPodPlaylists());

    const QString stick = makeScratchFolder("usb-stick");
    const QString pod = makeScratchFolder("ipod-mount");
    ASSERT_TRUE(QDir().mkpath(pod + "/iPod_Control/Music/F00"));
    // Lines in the layout of Linux's mountinfo: mount point in the fifth field, file system and
    // device after the dash. The stick comes first and has no iPod_Control folder, so taking the
    // first removable volume would fail.
    QByteArray text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
    text += "60 27 8:17 / " + QFile::encodeName(stick) + " rw - vfat /dev/sdb1 rw\n";
    text += "61 27 8:33 / " + QFile::encodeName(pod) + " rw - vfat /dev/sdc1 rw\n";
    pl::setMountInfoForTesting(text, {{"/dev/sdb1", "STICK"}, {"/dev/sdc1", "DEMOPOD"}}, "testhost");

    // The volume is named by its label under /Volumes, not by its real mount point.
    EXPECT_EQ(reader.iPodDiskLocation(), "/Volumes/DEMOPOD");
    EXPECT_EQ(reader.iPodLocation(), "/Volumes/DEMOPOD/iPod_Control");
    EXPECT_TRUE(reader.iPodDBPath().isEmpty());  // no database yet
    // Finding the iPod is not enough: until its database exists there are no records to give.
    EXPECT_FALSE(reader.iPodDataArray());

    IPodTrack song;
    song.trackId = 12;
    song.name = "Mountain";
    song.size = 4096;
    song.location = ":iPod_Control:Music:F00:X.mp3";
    ASSERT_TRUE(writeFile(pod + "/iPod_Control/iTunes/iTunesDB", iPodDatabase({song})));
    EXPECT_EQ(reader.iPodDBPath(), "/Volumes/DEMOPOD/iPod_Control/iTunes/iTunesDB");
    const std::optional<QVariantList> records = reader.iPodDataArray();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->first().toMap().value(k::location).toString(), "/Volumes/DEMOPOD/iPod_Control/Music/F00/X.mp3");
    // The record's path is the /Volumes form, and it must translate back to the file under the
    // real mount point.
    EXPECT_EQ(pl::nativePathFromVolumesPath(records->first().toMap().value(k::location).toString()),
              pod + "/iPod_Control/Music/F00/X.mp3");
    // With an iPod present the answer is an engaged, empty list; without one it was nullopt above.
    EXPECT_EQ(reader.iPodPlaylists(), QVariantList());
}

TEST_F(ITunesReader, TheInstalledITunesVersion)
{
    const QString applications = makeScratchFolder("applications");
    pl::setApplicationFolders({applications});
    EXPECT_EQ(reader.iTunesVersion(), "0");
    // The dots are dropped, so "9.2.1" gives "921", while the two-part "10.1" gains a zero and
    // gives "1010". An empty version or another application's identifier gives "0".
    const struct Case {
        const char* identifier;
        const char* version;
        const char* expected;
    } cases[] = {
        {"com.apple.iTunes", "9.2.1", "921"},
        {"com.apple.iTunes", "10.1", "1010"},
        {"com.apple.iTunes", "", "0"},
        {"com.example.player", "9.2.1", "0"},
    };
    for (const Case& c : cases) {
        const QVariantMap info{{"CFBundleSignature", "hook"},
                               {"CFBundleIdentifier", c.identifier},
                               {"CFBundleVersion", c.version}};
        // Each case overwrites the same Info.plist, so the version has to be read anew on each
        // call.
        ASSERT_TRUE(writeFile(applications + "/iTunes.app/Contents/Info.plist", plistXml(info)));
        EXPECT_EQ(reader.iTunesVersion(), c.expected) << c.version;
    }
}

}  // namespace
