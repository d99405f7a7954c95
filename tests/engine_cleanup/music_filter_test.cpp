/*
 * Feeds hand-built items and criteria to the music filter and compares each verdict with a table
 * row, without a real song on disk. The kind and duration tests call the filter's small predicates
 * directly. The tag tests go through isRightSong, either with a tag record already attached to the
 * item or with a path that has nothing behind it. The criteria and the files helper are made
 * before the filter that is built on them, and each tested item starts without traces of an
 * earlier check.
 */
#include "core/files/QVFilesUtilities.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/tests/QVSVMusicFilter.h"
#include "platform/launchservices.h"
#include "tests/common/finder_info.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using pl::fourCharCode;

// The default type names no kind, so the verdict then rests on the extension alone. The item gets
// a name and a type but no path.
SearchItemInfo fileNamed(const QString& name, pl::OSType type = fourCharCode("????"))
{
    SearchItemInfo item;
    item.originalName = name;
    item.setFInfo(testing_support::finderInfo(type));
    return item;
}

// A known type decides even where the name has no extension: "anything" with MPG3 is an MP3.
// Otherwise the spelling must match exactly, and the predicates differ in what they accept:
// "song.MP3" is an MP3 file but no sound item, "song.Mp3" is neither, and "movie.m4v" counts as
// AAC but not as sound.
TEST(MusicFilter, AudioFilesByTypeThenExactExtension)
{
    struct Case {
        const char* name;
        pl::OSType type;
        bool mp3, aac, sound;
    } cases[] = {
        {"anything", fourCharCode("MPG3"), true, false, true},
        {"song.Mp3", fourCharCode("????"), false, false, false},
        {"song.mp3", fourCharCode("????"), true, false, true},
        {"song.MP3", fourCharCode("????"), true, false, false},
        {"track.M4A", fourCharCode("????"), false, false, false},
        {"track.m4a", fourCharCode("????"), false, true, true},
        {"movie.m4v", fourCharCode("????"), false, true, false},
        {"book", fourCharCode("M4B "), false, true, true},
        {"noise.AIFF", 0, false, false, true},
        {"noise.wav", 0, false, false, true},
        {"no-extension", 0, false, false, false},
        {"voice", fourCharCode("Sd2f"), false, false, true},
    };
    QVSVSearchCriteria criteria;
    QVFilesUtilities files;
    const QVSVMusicFilter filter(criteria, files);
    for (const Case& c : cases) {
        // The predicates take a pointer to the item, so each gets its own copy and cannot see what
        // another one may have left in it.
        SearchItemInfo a = fileNamed(c.name, c.type), b = a, s = a;
        EXPECT_EQ(filter.isMP3File(&a), c.mp3) << c.name;
        EXPECT_EQ(filter.isAACFile(&b), c.aac) << c.name;
        EXPECT_EQ(filter.isSoundItem(&s), c.sound) << c.name;
    }
}

// A tolerance above 0 is an open bound. For 180 with tolerance 2, "is" passes 179 and 181 but not
// 178 or 182, "less" passes below 182, and "greater" passes above 178. At tolerance 0 "is" needs
// the exact second, and "greater" rejects 180 itself.
TEST(MusicFilter, DurationOperatorsWithTolerance)
{
    struct Case {
        int op;  // 0 is, 1 less, 2 greater
        int time, tolerance, duration;
        bool passes;
    } cases[] = {
        {0, 180, 0, 180, true},  {0, 180, 0, 181, false}, {0, 180, 2, 179, true}, {0, 180, 2, 181, true},
        {0, 180, 2, 178, false}, {0, 180, 2, 182, false}, {1, 180, 2, 181, true}, {1, 180, 2, 182, false},
        {2, 180, 2, 179, true},  {2, 180, 2, 178, false}, {2, 180, 0, 180, false},
    };
    QVFilesUtilities files;
    for (const Case& c : cases) {
        QVSVSearchCriteria criteria;
        // Just one of the three flags is true in each round, so a verdict belongs to a single
        // operator.
        criteria.isDurationIs = c.op == 0;
        criteria.isDurationLess = c.op == 1;
        criteria.isDurationGreater = c.op == 2;
        criteria.durationTime = c.time;
        criteria.durationTolerance = c.tolerance;
        SongInfo song;
        song.duration = c.duration;
        EXPECT_EQ(QVSVMusicFilter(criteria, files).passesDuration(song), c.passes)
            << c.op << " " << c.time << "±" << c.tolerance << " for " << c.duration;
    }
}

// A song with these tags tested by the first pass of a filter with these criteria.
bool firstPass(const std::function<void(QVSVSearchCriteria&)>& set, SongInfo tags, SongInfo* after = nullptr)
{
    QVSVSearchCriteria criteria;
    set(criteria);
    // Set here, after the callback, so that a table row names only the test it is about.
    criteria.isSongTags = true;
    QVFilesUtilities files;
    SearchItemInfo item = fileNamed("song.mp3");
    // With the record attached beforehand the tags come from the table; the item has no path from
    // which they could be read.
    item.setSongInfo(new SongInfo(tags));
    const bool passes = QVSVMusicFilter(criteria, files)
                            .isRightSong(&item, *QVSVSongTagController::sharedControl(), false, false);
    // The copy must be taken before the record is deleted below, and it shows what the filter
    // changed in it.
    if (after)
        *after = *item.songInfo();
    // The record was allocated in this function for the item and is released here, once the
    // verdict and the copy are taken.
    delete item.songInfo();
    return passes;
}

// A missing text field compares like an empty string: "is not Someone" and "is empty" pass,
// "contains S" fails. "Same artist" still rejects it, since there is nothing to group by. A
// missing year equals 0 for "is", yet "less than 2000" fails, so it is not simply treated as the
// number 0.
TEST(MusicFilter, YearAndTextTests)
{
    SongInfo full;
    full.songName = "Blue Moon";
    full.artist = "The Band";
    full.album = "Nights";
    full.genre = "Jazz";
    full.year = "1999";
    SongInfo bare;

    using C = QVSVSearchCriteria;
    struct Case {
        const char* what;
        std::function<void(C&)> set;
        SongInfo tags;
        bool passes;
    } cases[] = {
        {"year is", [](C& c) { c.isYearIs = true; c.year = 1999; }, full, true},
        {"year less", [](C& c) { c.isYearLess = true; c.year = 2000; }, full, true},
        {"year greater fails", [](C& c) { c.isYearGreater = true; c.year = 1999; }, full, false},
        {"no year, year less", [](C& c) { c.isYearLess = true; c.year = 2000; }, bare, false},
        {"no year, year is 0", [](C& c) { c.isYearIs = true; c.year = 0; }, bare, true},
        {"no year, year is 1999", [](C& c) { c.isYearIs = true; c.year = 1999; }, bare, false},
        {"name contains, case ignored", [](C& c) { c.isSongNameContains = true; c.songName = "MOON"; }, full, true},
        {"name starts longer than the name",
         [](C& c) { c.isSongNameStart = true; c.songName = "Blue Moon Rising"; }, full, false},
        {"artist ends", [](C& c) { c.isArtistEnd = true; c.artistName = "band"; }, full, true},
        {"album is not", [](C& c) { c.isAlbumIsNot = true; c.albumName = "Nights"; }, full, false},
        {"genre doesn't contain", [](C& c) { c.isGenreDoesntContain = true; c.genreName = "Rock"; }, full, true},
        {"no artist, artist is not", [](C& c) { c.isArtistIsNot = true; c.artistName = "Someone"; }, bare, true},
        {"no artist, artist contains", [](C& c) { c.isArtistContains = true; c.artistName = "S"; }, bare, false},
        {"no artist, artist is empty", [](C& c) { c.isArtistIs = true; c.artistName = ""; }, bare, true},
        {"no artist, same artist", [](C& c) { c.isSameArtist = true; }, bare, false},
        {"artist fails before genre",
         [](C& c) {
             // Two tests are active and only the genre matches, so one failed test is enough to
             // reject the song.
             c.isArtistIs = true;
             c.artistName = "Other";
             c.isGenreIs = true;
             c.genreName = "Jazz";
         },
         full, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstPass(c.set, c.tags), c.passes) << c.what;

    // The empty string compared for a missing field stays with the record.
    SongInfo after;
    // The artist in this record was never set; the comparison is what gives it a value that is
    // empty but no longer null.
    ASSERT_TRUE(firstPass([](C& c) { c.isArtistIsNot = true; c.artistName = "X"; }, bare, &after));
    EXPECT_FALSE(after.artist.isNull());
}

TEST(MusicFilter, KindRestrictionAndUnreadableTags)
{
    QVFilesUtilities files;
    QVSVSearchCriteria mp3Only;
    mp3Only.isMP3 = true;
    mp3Only.isSongTags = true;
    // The restriction to MP3 rejects this name by its kind; no tags are attached and no path is
    // set.
    SearchItemInfo aac = fileNamed("track.m4a");
    EXPECT_FALSE(QVSVMusicFilter(mp3Only, files).isRightSong(&aac, *QVSVSongTagController::sharedControl(), false, false));

    // No tags could be read: rejected, unless the search only compares durations.
    QVSVSearchCriteria durations;
    durations.isSameDuration = true;
    durations.isSongTags = true;
    QVSVSearchCriteria names;
    names.isSongNameSame = true;
    names.isSongTags = true;
    SearchItemInfo missing = fileNamed("gone.mp3");
    // Nothing exists at this path, so reading the tags must fail, while the name still counts as
    // an MP3.
    missing.ref.setPath("/nonexistent/gone.mp3");
    // Copied before the first call, so the second filter also meets an item that has not been
    // through a read.
    SearchItemInfo missing2 = missing;
    EXPECT_TRUE(QVSVMusicFilter(durations, files).isRightSong(&missing, *QVSVSongTagController::sharedControl(), false, false));
    EXPECT_FALSE(QVSVMusicFilter(names, files).isRightSong(&missing2, *QVSVSongTagController::sharedControl(), false, false));
    // The item that passed still has no record, so code that handles accepted songs must expect a
    // null songInfo.
    EXPECT_EQ(missing.songInfo(), nullptr);
}

}  // namespace
