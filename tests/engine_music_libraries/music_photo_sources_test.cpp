/*
 * Runs whole duplicate searches over made-up iTunes, iPod and iPhoto libraries, mostly together
 * with plain folders. Each test writes media files and a library database to scratch folders,
 * describes them as locations, and calls runSearch(), which copies what the search delivers into
 * an Outcome. The tests then look at three things: which paths were grouped, which song or photo
 * data came with them, and which library records were reported dead. Files count as duplicates
 * through content(), where an equal seed and size give equal bytes, so the media files need not be
 * real audio or pictures.
 */
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QViPhotoSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/volumes.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace library_fixtures;
using testing_support::folderLocation;
using testing_support::makeScratchFolder;
using testing_support::QuietSearchDelegate;
using testing_support::runSearchToEnd;
using testing_support::SearchRun;
using testing_support::writeFile;

// Plain copy of what the tests need from one tree node. The -1 defaults show that no song data
// came with the file, which 0 could not, since 0 is a real answer for isiTunesTrackID.
struct Found {
    QString path;
    unsigned groupId = 0;
    int label = 0;
    QString songName, songYear;
    QVariant trackID;
    int isiTunesTrackID = -1, isSyncSong = -1;
    QVariant photoId;
};

struct Outcome {
    QVariantMap info;
    std::vector<Found> items;
    std::vector<QStringList> groups() const { return testing_support::groupsOfFoundItems(items); }
    // Returns the first entry with this path, or null. The pointer leads into items, so the
    // Outcome has to be kept in a variable while it is used.
    const Found* item(const QString& path) const
    {
        for (const Found& f : items) {
            if (f.path == path)
                return &f;
        }
        return nullptr;
    }
    QVariantList deadItems() const { return info.value(search_result_keys::deadItems).toList(); }
};

// The callback gets one node at a time and flattens it into a Found; the summary map is taken over
// after the search has ended.
Outcome runSearch(const QVariantMap& criteria, const QVariantList& locations)
{
    QuietSearchDelegate delegate;
    Outcome outcome;
    const SearchRun run = runSearchToEnd(criteria, locations, delegate, [&](const TreeToCheck& node) {
        // Only path, groupId and label are filled by position, so the order of the first three
        // members of Found matters here. The rest keep their defaults unless the node carries song
        // or photo data.
        Found f{node.info.ref.path(), node.groupId, node.info.label};
        if (const SongInfo* song = node.info.songInfo()) {
            f.songName = song->songName;
            f.songYear = song->year;
            f.trackID = song->trackID;
            f.isiTunesTrackID = song->isiTunesTrackID;
            f.isSyncSong = song->isSyncSong;
        }
        if (const AppSuppInfo* app = node.info.appSuppInfo())
            f.photoId = app->info;
        outcome.items.push_back(f);
    });
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns an Outcome.
    EXPECT_TRUE(run.received);
    outcome.info = run.info;
    return outcome;
}

// Asks for files equal in both size and content. Dead records are reported unless the caller turns
// that off.
QVariantMap contentCriteria(bool reportDeads = true)
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}},
            {"isReportDeads", reportDeads}};
}

// The location carries the path of the database file, not that of the volume it lies on.
QVariantMap iPodLocation(const QString& database)
{
    return {{location_keys::isAppSupport, true}, {location_keys::isiPod, true},
            {location_keys::iPodPath, database}, {location_keys::iPodName, "Demo Pod"}};
}

// Without albums the whole library is searched: isAlliPhotoImages is true just when the album list
// is empty.
QVariantMap iPhotoLocation(const QString& albumData, const QVariantList& albums = {})
{
    return {{location_keys::isAppSupport, true},     {location_keys::isiPhoto, true},
            {location_keys::iPhotoPath, albumData},  {location_keys::iPhotoName, "iPhoto"},
            {location_keys::ipAlbums, albums},       {location_keys::isAlliPhotoImages, albums.isEmpty()}};
}

// Byte i is (i * 13 + seed * 7) mod 256. Seed 'a' (97) starts 167, 180, and seed 'c' (99) starts
// 181, 194. Because 7 is odd, two different letters differ at every position, so files of equal
// size are told apart only by reading them.
QByteArray content(char seed, int size = 3000)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + seed * 7) & 0xff);
    return b;
}

QVariantMap track(qint64 id, const QString& name, const QVariant& location, const QString& type = "File")
{
    QVariantMap t{{"Track ID", id}, {"Name", name}, {"Artist", "The Made-Up Trio"}, {"Album", "Invented"},
                  {"Genre", "Jazz"}, {"Year", qint64(2004)}, {"Track Type", type}};
    // An invalid QVariant leaves the Location key out altogether, which is not the same record as
    // one with an empty location.
    if (location.isValid())
        t.insert("Location", location);
    return t;
}

// An iTunes library in the folder root: tracks 1 and 2 have files (1 with spaces and an accent in its
// path), 3 lost its file, 4 is a radio stream, 5 has no location.
struct MusicLibrary {
    QString root, library, songA, songB;

    explicit MusicLibrary(const QString& prefix)
    {
        root = makeScratchFolder(prefix);
        songA = root + QString::fromUtf8("/iTunes Music/The Made-Up Trio/Caf\u00e9 Nights/01 Night Walk.mp3");
        songB = root + "/iTunes Music/The Made-Up Trio/Invented/02 Day Run.mp3";
        writeFile(songA, content('a'));
        // 4000 bytes against the 3000 of song A, so the two songs already differ in size.
        writeFile(songB, content('b', 4000));
        library = root + "/iTunes Music Library.xml";
        const QVariantMap tracks{
            {"1", track(1, "Night Walk", fileURL(songA))},
            {"2", track(2, "Day Run", fileURL(songB))},
            {"3", track(3, "Lost Song", fileURL(root + "/iTunes Music/gone.mp3"))},
            {"4", track(4, "Radio Nowhere", "http://radio.invalid/stream", "URL")},
            {"5", track(5, "No Place", QVariant())},
        };
        writeFile(library, plistXml({{"Tracks", tracks}}));
    }
};

TEST(MusicSources, AnITunesLibraryAndAFolderEndToEnd)
{
    const MusicLibrary music("itunes-e2e");
    const QString folder = makeScratchFolder("downloads-e2e");
    writeFile(folder + "/night walk copy.mp3", content('a'));
    // Same size as the night walk files but other bytes, so comparing sizes alone would wrongly
    // add it to the group.
    writeFile(folder + "/other.mp3", content('c'));

    const Outcome outcome = runSearch(contentCriteria(), {iTunesLocation(music.library), folderLocation(folder)});
    EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{folder + "/night walk copy.mp3", music.songA}}));
    const Found* song = outcome.item(music.songA);
    ASSERT_TRUE(song);
    // The label is the place of the location in the list handed to the search: 0 for the library,
    // 1 for the folder.
    EXPECT_EQ(song->label, 0);
    EXPECT_EQ(outcome.item(folder + "/night walk copy.mp3")->label, 1);
    EXPECT_EQ(song->songName, "Night Walk");
    EXPECT_EQ(song->songYear, "2004");
    EXPECT_EQ(song->trackID, QVariant(qint64(1)));
    EXPECT_EQ(song->isiTunesTrackID, 1);
    EXPECT_EQ(song->isSyncSong, 1);

    // Only the track whose file is gone is dead: not the stream, not the track without a location.
    const QVariantList dead = outcome.deadItems();
    // Has to be fatal, since first() may not be called on an empty list.
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead.first().toMap().value("Track ID"), QVariant(qint64(3)));
    EXPECT_EQ(dead.first().toMap().value(dead_record_keys::isiTunes), QVariant(true));
    EXPECT_TRUE(outcome.info.value(search_result_keys::isiTunes).toBool());
}

TEST(MusicSources, TwoPlaylistsGetLabelsZeroAndOne)
{
    const QString root = makeScratchFolder("playlists");
    QVariantMap tracks;
    // All three files hold the same bytes, so only the choice of playlists can keep song 3 out of
    // the group.
    for (int id : {1, 2, 3}) {
        const QString path = root + QStringLiteral("/song %1.mp3").arg(id);
        writeFile(path, content('p'));
        tracks.insert(QString::number(id), track(id, QStringLiteral("Song %1").arg(id), fileURL(path)));
    }
    const QString library = root + "/iTunes Music Library.xml";
    writeFile(library, plistXml({{"Tracks", tracks}}));
    // One playlist gives its track as a number, the other as text; both have to find the track.
    const QVariantList playlists{QVariantMap{{kContainerChildKey, QVariantList{1}}},
                                 QVariantMap{{kContainerChildKey, QVariantList{"2"}}}};

    const Outcome outcome = runSearch(contentCriteria(), {iTunesLocation(library, playlists)});
    // Track 3 is in no chosen playlist.
    EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{root + "/song 1.mp3", root + "/song 2.mp3"}}));
    ASSERT_TRUE(outcome.item(root + "/song 1.mp3") && outcome.item(root + "/song 2.mp3"));
    // There is just one location here, so the labels follow the place of the playlist in its list
    // instead.
    EXPECT_EQ(outcome.item(root + "/song 1.mp3")->label, 0);
    EXPECT_EQ(outcome.item(root + "/song 2.mp3")->label, 1);
}

TEST(MusicSources, AnExcludedLibraryKeepsItsFilesOutOfAFolderSearch)
{
    const MusicLibrary music("itunes-excluded");
    const QString folder = makeScratchFolder("excluded-folder");
    const QString inFolder = folder + "/Night Walk.mp3";
    writeFile(inFolder, content('a'));

    const QVariantMap entry{{"tag", 1}, {"name", "iTunes"}, {"path", music.library}, {"libraryPath", music.library}};
    QVariantMap excluding = contentCriteria();
    // The two passes differ in this one key. The first proves that the pair is found without it,
    // so the empty result of the second is not just a search that found nothing.
    excluding.insert("ExcludedApps", QVariantList{entry});
    // The library's song is searched as part of the folder, then left out when the library is excluded.
    for (const bool exclude : {false, true}) {
        // The library folder is given as an ordinary folder, not as an iTunes location. Once the
        // library's songs are left out, the copy in the other folder has no partner and no group
        // remains.
        const Outcome outcome = runSearch(exclude ? excluding : contentCriteria(), {folderLocation(music.root),
                                                                                      folderLocation(folder)});
        if (exclude)
            EXPECT_TRUE(outcome.groups().empty());
        else
            EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{inFolder, music.songA}}));
        // Gathering the library's files collects no dead records.
        EXPECT_TRUE(outcome.deadItems().isEmpty());
    }
}

TEST(MusicSources, AnOnlyDeadSearchCountsEveryTrackItLooksAt)
{
    const MusicLibrary music("itunes-only-dead");
    // No size or content is asked for, so no file may be delivered as a duplicate. In the count
    // checked below, the stream and the track without a location add nothing: 1 + 1 + 2 = 4.
    const Outcome outcome = runSearch({{"isReportDeads", true}}, {iTunesLocation(music.library)});
    EXPECT_TRUE(outcome.items.empty());
    EXPECT_EQ(outcome.deadItems().size(), 1);
    // Two live tracks once each, the dead one twice.
    EXPECT_EQ(outcome.info.value(search_result_keys::checkedFilesCount).toInt(), 4);
}

TEST(MusicSources, AnIPodDatabaseNeverReachesOutsideItsVolume)
{
    const QString root = makeScratchFolder("ipod-source");
    const QString volume = root + "/DEMOPOD";
    const QString onPod = volume + "/iPod_Control/Music/F00/SONG.mp3";
    // This file exists and has the same bytes as the song on the pod. If its record were followed,
    // it would show up as a third member of the group.
    const QString outside = root + "/outside.mp3";
    writeFile(onPod, content('q'));
    writeFile(outside, content('q'));
    IPodTrack song;
    song.trackId = 501;
    song.name = "Pocket Song";
    song.year = 1999;
    // Colons separate the folders, starting from the top of the volume, so this names the file
    // written at onPod.
    song.location = ":iPod_Control:Music:F00:SONG.mp3";
    IPodTrack escape = song;
    escape.trackId = 502;
    // Taken literally this is the volume's parent folder, which is where outside.mp3 lies.
    escape.location = ":..:outside.mp3";
    IPodTrack lost = song;
    lost.trackId = 503;
    lost.location = ":iPod_Control:Music:F01:LOST.mp3";
    const QString database = volume + "/iPod_Control/iTunes/iTunesDB";
    writeFile(database, iPodDatabase({song, escape, lost}));
    const QString folder = makeScratchFolder("ipod-folder");
    writeFile(folder + "/pocket song.mp3", content('q'));

    // Leaving the iTunes library out of the search does not leave the iPod out.
    QVariantMap withoutITunes = contentCriteria();
    withoutITunes.insert("ExcludedApps", QVariantList{QVariantMap{{"tag", 1}, {"libraryPath", QString()}}});
    EXPECT_EQ(runSearch(withoutITunes, {iPodLocation(database), folderLocation(folder)}).groups(),
              (std::vector<QStringList>{{folder + "/pocket song.mp3", onPod}}));

    const Outcome outcome = runSearch(contentCriteria(), {iPodLocation(database), folderLocation(folder)});
    EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{folder + "/pocket song.mp3", onPod}}));
    const Found* found = outcome.item(onPod);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->label, 0);
    // This is 1 for a song from the iTunes library and 0 for one from an iPod, which keeps the two
    // sources apart when both supply song data.
    EXPECT_EQ(found->isiTunesTrackID, 0);
    EXPECT_EQ(found->songYear, "1999");
    // Compared as text, so the test does not depend on the number type that the database reader
    // picks for its IDs.
    EXPECT_EQ(found->trackID.toString(), "501");
    const QVariantList dead = outcome.deadItems();
    // Only the lost song counts as dead. The record that points outside the volume is dropped
    // without being reported.
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead.first().toMap().value("Track ID").toString(), "503");
    EXPECT_EQ(dead.first().toMap().value(dead_record_keys::isiTunes), QVariant(false));
    EXPECT_TRUE(outcome.info.value(search_result_keys::isiPod).toBool());
}

// The album list in the file stays empty. Tests that choose albums pass them with the location, so
// this file supplies only the images.
QString writeAlbumData(const QString& root, const QVariantMap& images)
{
    const QString albumData = root + "/iPhoto Library/AlbumData.xml";
    writeFile(albumData, plistXml({{"Master Image List", images}, {"List of Albums", QVariantList()}}));
    return albumData;
}

TEST(PhotoSources, ImagesMissingImagesAndTwoRecordsOfOneFile)
{
    const QString root = makeScratchFolder("iphoto-source");
    const QString master = root + "/iPhoto Library/Masters/2009/harbour.jpg";
    writeFile(master, content('h'));
    // Records 1 and 2 name the same file. It must be searched once, or the picture would be
    // grouped as a duplicate of itself.
    const QVariantMap images{
        {"1", QVariantMap{{"ImagePath", master}, {"Caption", "Harbour"}}},
        {"2", QVariantMap{{"ImagePath", master}, {"Caption", "Harbour again"}}},
        {"3", QVariantMap{{"ImagePath", QString(root + "/iPhoto Library/Masters/2009/lost.jpg")}, {"Caption", "Lost"}}},
        {"4", QVariantMap{{"Caption", "No path"}}},
    };
    const QString folder = makeScratchFolder("iphoto-folder");
    writeFile(folder + "/harbour copy.jpg", content('h'));

    const Outcome outcome = runSearch(contentCriteria(), {iPhotoLocation(writeAlbumData(root, images)),
                                                          folderLocation(folder)});
    EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{folder + "/harbour copy.jpg", master}}));
    const Found* found = outcome.item(master);
    ASSERT_TRUE(found);
    // Either record may supply the ID, as nothing here fixes which of the two is kept.
    EXPECT_TRUE(found->photoId == QVariant(1) || found->photoId == QVariant(2)) << found->photoId.toInt();
    EXPECT_EQ(found->label, 0);

    // The paths are collected and sorted before comparing, so the order of the dead records does
    // not matter.
    QStringList deadPaths;
    for (const QVariant& dead : outcome.deadItems()) {
        const QVariantMap record = dead.toMap();
        EXPECT_EQ(record.value(dead_record_keys::isiPhoto), QVariant(true));
        EXPECT_EQ(record.value(dead_record_keys::isiTunes), QVariant(false));
        deadPaths.append(record.value(dead_record_keys::location).toString());
    }
    deadPaths.sort();
    // The empty entry is image 4. An image record without a path is reported dead, unlike an
    // iTunes track without a location.
    EXPECT_EQ(deadPaths, (QStringList{"", root + "/iPhoto Library/Masters/2009/lost.jpg"}));
    EXPECT_TRUE(outcome.info.value(search_result_keys::isiPhoto).toBool());
}

TEST(PhotoSources, LibrariesOfOneTwoAndThreeImagesAreAllSearched)
{
    // Small libraries are tried one size at a time, so an image dropped at either end of the list
    // shows up. For 3 images the group must have 4 files, the copy in the folder included.
    for (int count : {1, 2, 3}) {
        const QString root = makeScratchFolder(QStringLiteral("iphoto-%1").arg(count));
        QVariantMap images;
        QStringList expected;
        for (int i = 1; i <= count; ++i) {
            const QString path = root + QStringLiteral("/iPhoto Library/Masters/img%1.jpg").arg(i);
            writeFile(path, content('m'));
            images.insert(QString::number(i), QVariantMap{{"ImagePath", path}});
            expected.append(path);
        }
        const QString folder = makeScratchFolder(QStringLiteral("iphoto-folder-%1").arg(count));
        writeFile(folder + "/copy.jpg", content('m'));
        expected.append(folder + "/copy.jpg");
        expected.sort();
        const Outcome outcome = runSearch(contentCriteria(), {iPhotoLocation(writeAlbumData(root, images)),
                                                              folderLocation(folder)});
        EXPECT_EQ(outcome.groups(), std::vector<QStringList>{expected}) << count << " images";
    }
}

TEST(PhotoSources, TwoAlbumsGetLabelsZeroAndOne)
{
    const QString root = makeScratchFolder("iphoto-albums");
    QVariantMap images;
    for (int i = 1; i <= 3; ++i) {
        const QString path = root + QStringLiteral("/p%1.jpg").arg(i);
        writeFile(path, content('z'));
        images.insert(QString::number(i), QVariantMap{{"ImagePath", path}});
    }
    // Image 3 has the same bytes but is in neither album, so it must stay out of the group.
    const QVariantList albums{QVariantMap{{kContainerChildKey, QVariantList{"1"}}},
                              QVariantMap{{kContainerChildKey, QVariantList{"2"}}}};
    const Outcome outcome = runSearch(contentCriteria(), {iPhotoLocation(writeAlbumData(root, images), albums)});
    EXPECT_EQ(outcome.groups(), (std::vector<QStringList>{{root + "/p1.jpg", root + "/p2.jpg"}}));
    ASSERT_TRUE(outcome.item(root + "/p1.jpg") && outcome.item(root + "/p2.jpg"));
    EXPECT_EQ(outcome.item(root + "/p1.jpg")->label, 0);
    EXPECT_EQ(outcome.item(root + "/p2.jpg")->label, 1);
}

TEST(PhotoSources, AnExcludedIPhotoLibraryKeepsItsImagesOutOfAFolderSearch)
{
    const QString root = makeScratchFolder("iphoto-excluded");
    const QString master = root + "/Masters/a.jpg";
    writeFile(master, content('e'));
    // Image 2 has no file. It would be a dead record if the library were searched as a source, but
    // reading the library only to exclude it must not report one.
    const QString albumData = writeAlbumData(root, {{"1", QVariantMap{{"ImagePath", master}}},
                                                   {"2", QVariantMap{{"ImagePath", QString(root + "/Masters/gone.jpg")}}}});
    // Not in the image list, so it stays in the search; with a.jpg left out it has nothing to
    // match.
    writeFile(root + "/Masters/copy of a.jpg", content('e'));
    QVariantMap criteria = contentCriteria();
    criteria.insert("ExcludedApps", QVariantList{QVariantMap{{"tag", 3}, {"libraryPath", albumData}}});
    const Outcome outcome = runSearch(criteria, {folderLocation(root)});
    EXPECT_TRUE(outcome.groups().empty());
    EXPECT_TRUE(outcome.deadItems().isEmpty());
}

}  // namespace
