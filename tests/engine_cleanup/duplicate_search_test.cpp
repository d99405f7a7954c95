// Music and photo duplicates end to end: files with tags written by the test, the criteria of the
// committed criteria-set files, through the search controller and through the headless driver.
#include "tests/engine_cleanup/cleanup_support.h"

#include "tests/common/test_support.h"
#include "tests/engine_photo/photo_fixtures.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Makes a song from an ID3v2.3 tag followed by silent audio. The number of frames changes the
// length of the audio but not the tags, so two songs can match by tag and still differ as files.
QByteArray mp3(const QByteArray& title, const QByteArray& artist, int frames)
{
    using namespace tag_bytes;
    // The zero byte in front of each text is the encoding mark of an ID3 text frame, here Latin-1;
    // without it the first letter would be taken for the mark.
    const QByteArray frames23 = frame23("TIT2", '\0' + title) + frame23("TPE1", '\0' + artist);
    return id3v2(3, frames23) + silentMp3(frames);
}

// The groups the driver prints: blank-line separated, each sorted.
std::vector<QStringList> driverGroups(const QString& criteriaFile, const QStringList& folders)
{
    QProcess driver;
    driver.start(QStringLiteral(SORVANE_DRIVER_PATH), QStringList{"--criteria", criteriaFile} + folders);
    EXPECT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().constData();
    std::vector<QStringList> groups;
    QStringList current;
    // Each line is a path and a blank line closes a group. For example, "a", "b", blank, "c" gives
    // the groups {a, b} and {c}.
    for (const QString& line : QString::fromUtf8(driver.readAllStandardOutput()).split('\n')) {
        if (line.isEmpty()) {
            // Several blank lines in a row, or the empty piece that split() leaves after the last
            // newline, must not add empty groups.
            if (!current.isEmpty())
                groups.push_back(current);
            current.clear();
        } else {
            current.append(line);
        }
    }
    // The last group may end with the output and not with a blank line.
    if (!current.isEmpty())
        groups.push_back(current);
    return groups;
}

const QString kFixtures = QStringLiteral(SORVANE_FIXTURES_DIR "/criteria/");

TEST(DuplicateSearches, SongsWithTheSameNameAndArtist)
{
    const QString root = makeScratchFolder("music");
    QDir(root).mkpath("album/disc2");
    ASSERT_TRUE(writeFile(root + "/album/one.mp3", mp3("Blue Moon", "The Band", 12)));
    // Twenty frames against twelve make the two files differ in content, so only the tags can
    // bring them together.
    ASSERT_TRUE(writeFile(root + "/album/disc2/copy.mp3", mp3("blue moon", "THE BAND", 20)));  // case ignored
    ASSERT_TRUE(writeFile(root + "/album/cover.mp3", mp3("Blue Moon", "Other Band", 12)));
    ASSERT_TRUE(writeFile(root + "/album/other.mp3", mp3("Red Sun", "The Band", 12)));
    ASSERT_TRUE(writeFile(root + "/album/notes.txt", "Blue Moon by The Band"));
    // These two files have identical bytes but no tags: two missing names must not count as the
    // same name.
    ASSERT_TRUE(writeFile(root + "/album/untagged.mp3", tag_bytes::silentMp3(12)));
    ASSERT_TRUE(writeFile(root + "/album/untagged2.mp3", tag_bytes::silentMp3(12)));

    const std::vector<QStringList> expected{{root + "/album/disc2/copy.mp3", root + "/album/one.mp3"}};
    const Outcome outcome = runSearch(criteriaOfFixture("music_duplicates.svcri"), {location(root)});
    ASSERT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.info.value("isSearchSong").toBool());
    EXPECT_EQ(outcome.groups(), expected);
    // The driver must print the same groups in the same order, since its output is compared as
    // printed.
    EXPECT_EQ(driverGroups(kFixtures + "music_duplicates.svcri", {root}), expected);
}

TEST(DuplicateSearches, PhotosWithTheSameDateTakenAndPixelSize)
{
    using photo_fixtures::writeImage;
    const QString root = makeScratchFolder("photos");
    QDir(root).mkpath("trip/edited");
    const std::vector<photo_fixtures::Property> july{{"Exif.Photo.DateTimeOriginal", "2008:07:14 10:22:05"}};
    const std::vector<photo_fixtures::Property> august{{"Exif.Photo.DateTimeOriginal", "2008:08:01 09:00:00"}};
    ASSERT_TRUE(writeImage(root + "/trip/a.jpg", QSize(40, 30), july));
    ASSERT_TRUE(writeImage(root + "/trip/edited/a-copy.jpg", QSize(40, 30), july));
    // Shares the date but not the pixel size, while later.jpg shares the size but not the date;
    // neither may join the group, so both conditions have to hold.
    ASSERT_TRUE(writeImage(root + "/trip/smaller.jpg", QSize(20, 15), july));
    ASSERT_TRUE(writeImage(root + "/trip/later.jpg", QSize(40, 30), august));
    // Two photos of equal size without a date must not pair up, just as untagged songs do not.
    ASSERT_TRUE(writeImage(root + "/trip/no-date.jpg", QSize(40, 30), {}));
    ASSERT_TRUE(writeImage(root + "/trip/no-date2.jpg", QSize(40, 30), {}));
    ASSERT_TRUE(writeFile(root + "/trip/notes.txt", "not a photo"));

    const std::vector<QStringList> expected{{root + "/trip/a.jpg", root + "/trip/edited/a-copy.jpg"}};
    const Outcome outcome = runSearch(criteriaOfFixture("photo_duplicates.svcri"), {location(root)});
    ASSERT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.info.value("isSearchExif").toBool());
    EXPECT_EQ(outcome.groups(), expected);
    // Runs the same criteria file in a separate process, so loading, searching and printing are
    // checked together.
    EXPECT_EQ(driverGroups(kFixtures + "photo_duplicates.svcri", {root}), expected);
}

}  // namespace
