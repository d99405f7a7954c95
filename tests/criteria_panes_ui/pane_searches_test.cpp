// Searches with what each pane says, on files the tests make: the panes are set by clicks, the window's
// criteria go to the engine, and the groups found are exactly the expected ones.
#include "pane_window.h"

#include "platform/catalog.h"
#include "tests/common/test_support.h"
#include "tests/engine_cleanup/cleanup_support.h"
#include "tests/engine_photo/photo_fixtures.h"
#include "tests/engine_readers/tag_bytes.h"
#include "tests/engine_readers/xiph_bytes.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

using special_support::location;
using special_support::Outcome;
using special_support::runSearch;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Builds an ID3v2.3 tag in front of silent audio. The frame count changes just the audio, so two
// files can agree in all their tags and still differ in bytes and size.
QByteArray mp3(const QByteArray& title, const QByteArray& artist, const QByteArray& album, int frames)
{
    using namespace tag_bytes;
    // The zero byte before each text is the encoding mark that ID3v2 text frames begin with;
    // without it the first letter would be read as that mark.
    const QByteArray frames23 =
        frame23("TIT2", '\0' + title) + frame23("TPE1", '\0' + artist) + frame23("TALB", '\0' + album);
    return id3v2(3, frames23) + silentMp3(frames);
}

QByteArray m4a(const QByteArray& title, const QByteArray& artist, const QByteArray& audio)
{
    using namespace tag_bytes;
    // The second item name is split into two literals because a hex escape takes every hex digit
    // that follows, and the A of ART would be taken into it. The n of nam is no hex digit, so the
    // first name can stay whole.
    return mp4File(item("\xA9nam", title) + item("\xA9" "ART", artist)) + box("mdat", audio);
}

// The album is the same in each file built from these tags, so a pair can be told from its lone
// song by title or artist alone.
QList<QByteArray> xiphTags(const QByteArray& title, const QByteArray& artist)
{
    return {"TITLE=" + title, "ARTIST=" + artist, "ALBUM=Same Album"};
}

// Writes the label into the file's Finder info attribute. False means that the attribute could not
// be written, for example on a file system without user attributes, and the caller then skips its
// test.
bool setFinderFlags(const QString& path, int label)
{
    pl::FinderInfo info;
    info.setLabel(label);
    const QByteArray bytes = info.toBytes();
    return ::setxattr(QFile::encodeName(path).constData(), pl::kFinderInfoAttribute, bytes.constData(),
                      size_t(bytes.size()), 0) == 0;
}

// The immutable flag; false where the file system or the user may not set it.
bool setLocked(const QString& path, bool locked)
{
    // Reading rights are enough for the flag calls, and an immutable file can still be opened this
    // way, so the same function also unlocks.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first and one bit is changed in them, because the set call
    // replaces the whole set and would otherwise clear the file's other flags.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

Outcome searchWithWindow(PaneWindow& w, const QString& root)
{
    // Passing true reads the panes as a real search does: a row without a valid value is switched
    // off in the window too, not just left out of the dictionary. A window searched twice keeps
    // that state.
    return runSearch(w.hosting.criteriaDictionary(true), {location(root)});
}

}  // namespace

TEST(PaneSearches, MusicPaneSameSongNameAndArtist)
{
    const QString root = makeScratchFolder(QStringLiteral("music_pane"));
    QDir(root).mkpath(QStringLiteral("a/b"));
    // The first two songs share title and artist but differ in album and length. The third shares
    // just the title with them, the fourth just the artist, and the text file has the words but is
    // no song.
    ASSERT_TRUE(writeFile(root + "/a/one.mp3", mp3("Blue Moon", "The Band", "First", 12)));
    ASSERT_TRUE(writeFile(root + "/a/b/two.mp3", mp3("Blue Moon", "The Band", "Live", 20)));
    ASSERT_TRUE(writeFile(root + "/a/cover.mp3", mp3("Blue Moon", "Other Band", "First", 12)));
    ASSERT_TRUE(writeFile(root + "/a/other.mp3", mp3("Red Sun", "The Band", "First", 12)));
    ASSERT_TRUE(writeFile(root + "/a/notes.txt", "Blue Moon by The Band"));

    PaneWindow w;
    w.s().sNameCheck->click();
    w.s().artistCheck->click();
    const Outcome same = searchWithWindow(w, root);
    ASSERT_TRUE(same.received);
    // Paths within a group are expected in path order, so a/b/two.mp3 comes before a/one.mp3.
    EXPECT_EQ(same.groups(), (std::vector<QStringList>{{root + "/a/b/two.mp3", root + "/a/one.mp3"}}));

    // By value: the album starts with "Fi", songs of the same artist.
    PaneWindow byValue;
    // The title row stays off here. Three songs have the album First, but cover.mp3 is by another
    // artist and is left alone, while two.mp3 has the right artist and fails on its album Live.
    byValue.s().artistCheck->click();
    byValue.s().albumCheck->click();
    clickCell(byValue.s().albumMtx, 2);
    choose(byValue.s().albumPopup, 2);
    typeInto(byValue.s().albumField, QStringLiteral("Fi"));
    const Outcome filtered = searchWithWindow(byValue, root);
    EXPECT_EQ(filtered.groups(), (std::vector<QStringList>{{root + "/a/one.mp3", root + "/a/other.mp3"}}));
}

TEST(PaneSearches, MusicPaneFindsSongsOfEveryFormatTheTagReaderReads)
{
    using namespace xiph_bytes;
    const QString root = makeScratchFolder(QStringLiteral("music_pane_formats"));
    // Each pair has the same tags and other audio; every format has one more song of other tags.
    const std::vector<std::pair<QString, QByteArray>> files{
        {"one.mp3", mp3("Live Track", "Band", "Same Album", 12)},
        {"two.mp3", mp3("Live Track", "Band", "Same Album", 20)},
        {"lone.mp3", mp3("Studio Track", "Band", "Same Album", 12)},
        {"one.m4a", m4a("Night", "Band", "first audio")},
        {"two.m4a", m4a("Night", "Band", "other audio")},
        {"lone.m4a", m4a("Day", "Band", "first audio")},
        {"one.flac", flacFile(xiphTags("Harbour", "Band"), 10)},
        {"two.FLAC", flacFile(xiphTags("Harbour", "Band"), 12)},
        {"lone.flac", flacFile(xiphTags("Harbour", "Other Band"), 10)},
        {"one.ogg", oggVorbisFile(xiphTags("Tide", "Band"), 1)},
        {"two.oga", oggVorbisFile(xiphTags("Tide", "Band"), 2)},
        {"lone.ogg", oggVorbisFile(xiphTags("Ebb", "Band"), 1)},
        {"one.opus", opusFile(xiphTags("Wind", "Band"), 1)},
        {"two.opus", opusFile(xiphTags("Wind", "Band"), 2)},
        {"lone.opus", opusFile(xiphTags("Wind", "Nobody"), 1)},
        {"notes.txt", "TITLE=Harbour ARTIST=Band"},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(writeFile(root + "/" + name, bytes)) << name.toStdString();
    const auto pair = [&](const QString& one, const QString& two) { return QStringList{root + one, root + two}; };
    const QStringList mp3s = pair("/one.mp3", "/two.mp3");
    const QStringList aacs = pair("/one.m4a", "/two.m4a");
    // The capital extension here and the .ogg with .oga pair below check that a format is
    // recognised under different spellings of its extension.
    const QStringList flacs = pair("/one.flac", "/two.FLAC");
    const QStringList vorbis = pair("/one.ogg", "/two.oga");
    const QStringList opus = pair("/one.opus", "/two.opus");

    // Cell 0 takes songs of every format, cell 1 MP3 alone and cell 2 AAC alone. The same files
    // are searched each time, so the groups that drop out show what the choice does.
    const struct {
        int cell;
        std::vector<QStringList> groups;
    } cases[] = {
        {0, {flacs, aacs, vorbis, opus, mp3s}},
        {1, {mp3s}},
        {2, {aacs}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh window, since a click toggles a check box and a second round on
        // the same window would switch the rows off again.
        PaneWindow w;
        w.s().sNameCheck->click();
        w.s().artistCheck->click();
        clickCell(w.s().optionsMtx, c.cell);
        const Outcome same = searchWithWindow(w, root);
        ASSERT_TRUE(same.received) << c.cell;
        std::vector<QStringList> groups = same.groups();
        // Both lists are sorted because the order of groups between formats is not part of what is
        // tested; the order of paths inside a group still is.
        std::sort(groups.begin(), groups.end());
        std::vector<QStringList> expected = c.groups;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(groups, expected) << "song option " << c.cell;
    }
    // The choice that takes every format says which.
    PaneWindow w;
    const QString tip = w.s().optionsCell0->toolTip();
    for (const char* format : {"MP3", "AAC", "FLAC", "Ogg Vorbis", "Opus"})
        EXPECT_TRUE(tip.contains(QLatin1String(format))) << format;
}

TEST(PaneSearches, PhotoPaneSameDateTakenCameraAndPlace)
{
    using photo_fixtures::Property;
    const QString root = makeScratchFolder(QStringLiteral("photo_pane"));
    QDir(root).mkpath(QStringLiteral("trip/edited"));
    // Make and longitude are fixed, so photos differ by date, model and latitude. Latitude is
    // given as degrees, minutes and seconds in fractions: 48/1 51/1 30/1 is 48 + 51/60 + 30/3600,
    // about 48.858 degrees.
    const auto shot = [](const char* when, const char* model, const char* latitude) {
        return std::vector<Property>{{"Exif.Photo.DateTimeOriginal", when},
                                     {"Exif.Image.Make", "Acme"},
                                     {"Exif.Image.Model", model},
                                     {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                     {"Exif.GPSInfo.GPSLatitude", latitude},
                                     {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                     {"Exif.GPSInfo.GPSLongitude", "2/1 20/1 0/1"}};
    };
    using photo_fixtures::writeImage;
    ASSERT_TRUE(writeImage(root + "/trip/a.jpg", QSize(40, 30), shot("2008:07:14 10:22:05", "Z1", "48/1 51/1 30/1")));
    ASSERT_TRUE(writeImage(root + "/trip/edited/a2.jpg", QSize(40, 30), shot("2008:07:14 10:22:05", "Z1", "48/1 51/1 30/1")));
    ASSERT_TRUE(writeImage(root + "/trip/b.jpg", QSize(40, 30), shot("2008:07:14 10:22:05", "Z9", "48/1 51/1 30/1")));
    ASSERT_TRUE(writeImage(root + "/trip/c.jpg", QSize(40, 30), shot("2009:01:01 08:00:00", "Z1", "40/1 0/1 0/1")));
    ASSERT_TRUE(writeImage(root + "/trip/d.jpg", QSize(40, 30), shot("2009:01:01 08:00:00", "Z1", "40/1 0/1 0/1")));

    // Same date taken and the same camera model.
    PaneWindow w;
    w.p().dateTakenCheck->click();
    w.p().cameraModelCheck->click();
    clickCell(w.p().cameraModelMakeMtx, 1);  // the model only
    const Outcome same = searchWithWindow(w, root);
    ASSERT_TRUE(same.received);
    // b.jpg has the date of the first group but model Z9, so it is in no group.
    EXPECT_EQ(same.groups(), (std::vector<QStringList>{{root + "/trip/a.jpg", root + "/trip/edited/a2.jpg"},
                                                       {root + "/trip/c.jpg", root + "/trip/d.jpg"}}));

    // Same date taken among photos taken north of 45 degrees.
    PaneWindow north;
    north.p().dateTakenCheck->click();
    north.p().locationCheck->click();
    clickCell(north.p().locationMtx, 2);
    north.p().locationLatCheck->click();
    choose(north.p().locationLatPopup1, 3);
    typeInto(north.p().locationLatDegressFld1, QStringLiteral("45"));
    const Outcome northern = searchWithWindow(north, root);
    // With the camera row off, b.jpg joins the photos of its date. c.jpg and d.jpg also share a
    // date, but at 40 degrees they fall below the limit of 45.
    EXPECT_EQ(northern.groups(), (std::vector<QStringList>{{root + "/trip/a.jpg", root + "/trip/b.jpg",
                                                             root + "/trip/edited/a2.jpg"}}));
}

TEST(PaneSearches, MiscellaneousPaneLabelsVisibilityLocksAndEmptyFolders)
{
    const QString root = makeScratchFolder(QStringLiteral("misc_pane"));
    for (const char* folder : {"x", "y", "z", "empty", "holder/inner"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    for (const char* folder : {"x", "y", "z"})
        ASSERT_TRUE(writeFile(root + "/" + folder + "/report.txt", "r"));
    // x and y get a hidden copy and z does not, so the hidden group has two paths where the
    // visible one has three.
    ASSERT_TRUE(writeFile(root + "/x/.report.txt", "hidden"));
    ASSERT_TRUE(writeFile(root + "/y/.report.txt", "hidden"));
    if (!setFinderFlags(root + "/x/report.txt", 6) || !setFinderFlags(root + "/y/report.txt", 6))
        GTEST_SKIP() << "no user extended attributes on this file system";

    // Same name among red items.
    PaneWindow red;
    red.c().nameCheck->click();
    red.m().labelCheck->click();
    // The pop-up's tag for red is 12, which is not the label number 6 written to the files.
    choose(red.m().labelPopup2, 12);
    EXPECT_EQ(searchWithWindow(red, root).groups(),
              (std::vector<QStringList>{{root + "/x/report.txt", root + "/y/report.txt"}}));

    // Without the visibility row the hidden copies are not searched; with "visible and invisible" they are.
    PaneWindow visible;
    visible.c().nameCheck->click();
    EXPECT_EQ(searchWithWindow(visible, root).groups(),
              (std::vector<QStringList>{{root + "/x/report.txt", root + "/y/report.txt", root + "/z/report.txt"}}));
    // The window is used again with its name row still on; clicking that row once more would
    // switch it off.
    visible.m().visibilityCheck->click();
    choose(visible.m().visibilityPopup, 2);
    EXPECT_EQ(searchWithWindow(visible, root).groups(),
              (std::vector<QStringList>{{root + "/x/.report.txt", root + "/y/.report.txt"},
                                        {root + "/x/report.txt", root + "/y/report.txt", root + "/z/report.txt"}}));

    // Empty folders, a folder of empty folders counting as empty.
    PaneWindow folders;
    folders.m().folderEmptyCheck->click();
    folders.m().neastedEmptiedCheck->click();
    // The outer folder holder is reported and not the inner one that makes it count as empty. x, y
    // and z hold files and stay out.
    EXPECT_EQ(searchWithWindow(folders, root).paths(), (QStringList{root + "/empty", root + "/holder"}));

    // Locked copies only.
    if (!setLocked(root + "/z/report.txt", true))
        GTEST_SKIP() << "the immutable flag cannot be set here";
    // The result is kept and asserted only after both files are unlocked. A failed assertion
    // leaves the test at once, and an immutable file left behind could not be deleted or rewritten
    // by a later run.
    const bool lockedY = setLocked(root + "/y/report.txt", true);
    PaneWindow locked;
    locked.c().nameCheck->click();
    locked.m().lockedCheck->click();
    const Outcome found = searchWithWindow(locked, root);
    setLocked(root + "/z/report.txt", false);
    setLocked(root + "/y/report.txt", false);
    ASSERT_TRUE(lockedY);
    EXPECT_EQ(found.groups(), (std::vector<QStringList>{{root + "/y/report.txt", root + "/z/report.txt"}}));
}

TEST(PaneSearches, SpecialPaneCompressedFilesOfTheSameName)
{
    const QString root = makeScratchFolder(QStringLiteral("special_pane"));
    QDir(root).mkpath(QStringLiteral("one"));
    QDir(root).mkpath(QStringLiteral("two"));
    for (const char* folder : {"one", "two"}) {
        // The content is the zip signature followed by plain text, not an archive that could be
        // unpacked.
        ASSERT_TRUE(writeFile(root + "/" + folder + "/backup.zip", "PK\x03\x04 zip"));
        ASSERT_TRUE(writeFile(root + "/" + folder + "/backup.txt", "text"));
    }
    PaneWindow w;
    w.c().nameCheck->click();
    w.sp().searchForCheck->click();
    clickCell(w.sp().specialMtx, 0);
    const Outcome found = searchWithWindow(w, root);
    ASSERT_TRUE(found.received);
    // The two backup.txt files share a name as well, so their absence shows that the compressed
    // choice narrows the search and the name row alone does not decide.
    EXPECT_EQ(found.groups(), (std::vector<QStringList>{{root + "/one/backup.zip", root + "/two/backup.zip"}}));
}
