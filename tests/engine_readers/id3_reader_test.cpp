/*
 * Builds ID3 tags byte by byte, has the shared reader parse them and checks the SongInfo records
 * that come back. The parser tests wrap the bytes in a QBuffer and call one version's parser
 * directly, while the SongTags tests write a scratch file so that songTagsFromFSRef has to choose
 * between versions. Two outcomes are kept apart throughout: a null Song means no usable tag was
 * found, and a record with null fields means a tag was found without those texts. The tests reach
 * the reader through sharedControl(), so they share one global whose target the last test changes.
 */
#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>
#include <memory>

using namespace tag_bytes;
using Song = std::unique_ptr<SongInfo>;

namespace {

// Asks for the shared reader on every call instead of keeping a reference, because constructing
// another controller replaces the shared one, as the last test shows.
QVSVSongTagController& reader()
{
    return *QVSVSongTagController::sharedControl();
}

// Takes the bytes by value because QBuffer needs a non-const array that outlives it. The returned
// record belongs to the caller, so it goes straight into a unique_ptr, which also turns a null
// result into a false Song.
Song readV22(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Song(reader().id3v20FromDevice(buffer));
}

Song readV23(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Song(reader().id3v23FromDevice(buffer));
}

Song readV1(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Song(reader().id3v1FromDevice(buffer));
}

// Checks the write with EXPECT_TRUE because the ASSERT macros return void and cannot be used in a
// function that returns a value.
pl::FSRef fileWith(const QByteArray& bytes, const QString& name = QStringLiteral("song.mp3"))
{
    const QString path = QDir(testing_support::makeScratchFolder()).filePath(name);
    EXPECT_TRUE(testing_support::writeFile(path, bytes));
    return pl::makeFSRef(path);
}

// Puts the encoding byte 0 (ISO-8859-1) in front of the text. The text ends at its first zero
// byte, so data with embedded zeros has to be built with an explicit length instead.
QByteArray latin1(const char* text)
{
    return QByteArray(1, '\0') + text;
}

}  // namespace

TEST(Id3v1, ReadsFieldsYearAndGenre)
{
    // The tag starts at offset 300 of 428 bytes, so it is found only by counting 128 back from the
    // end. The blanks around title and artist must be trimmed.
    const Song song = readV1(QByteArray(300, 'x') + id3v1("  Title", "Artist ", "Album", "1999", 17));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songName, "Title");
    EXPECT_EQ(song->artist, "Artist");
    EXPECT_EQ(song->album, "Album");
    EXPECT_EQ(song->year, "1999");
    EXPECT_EQ(song->genre, "Rock");  // genre 17, key 18
    EXPECT_EQ(song->duration, 0);
    EXPECT_TRUE(song->trackID.isNull());
}

TEST(Id3v1, EdgeFieldsAndGenreBytes)
{
    struct Case {
        quint8 genreByte;
        QByteArray year;
        int track;
        const char* genre;  // nullptr: none
    };
    // Genre bytes 125 and 126 lie on either side of the end of the known genres. A year of "0000"
    // or four blanks counts as no year, just like an empty one.
    const Case cases[] = {
        {0, "", 0, "Blues"}, {125, "0000", 5, "Dance Hall"}, {126, "2001", 0, nullptr}, {255, "    ", 3, nullptr},
    };
    for (const Case& c : cases) {
        // The explicit length 7 keeps the three zero bytes in the title. In the album the tab and
        // the blank are trimmed, but \x01 is not white space and stays.
        const Song song = readV1(id3v1(QByteArray("Name\0\0\0", 7), "", "\t \x01", c.year, c.genreByte, c.track));
        ASSERT_TRUE(song);
        EXPECT_EQ(song->songName, "Name");
        EXPECT_TRUE(song->artist.isNull());
        EXPECT_EQ(song->album, "\x01");
        if (c.year == "2001")
            EXPECT_EQ(song->year, "2001");
        else
            EXPECT_TRUE(song->year.isNull()) << c.year.constData();
        if (c.genre)
            EXPECT_EQ(song->genre, c.genre);
        else
            EXPECT_TRUE(song->genre.isNull()) << int(c.genreByte);
    }
}

TEST(Id3v1, InvalidUtf8FieldStaysEmptyAndShortFilesHaveNoTag)
{
    // A lone E9 opens a multi-byte UTF-8 sequence that the zero padding after it cannot complete,
    // so the title is dropped. The artist holds the same word in valid UTF-8 and is unaffected by
    // its neighbour.
    const Song song = readV1(id3v1("Caf\xe9", "Caf\xc3\xa9", "", "", 255));
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->songName.isNull());
    EXPECT_EQ(song->artist, QString::fromUtf8("Caf\xc3\xa9"));
    // Dropping the first byte leaves 127, one short of a tag. The last case below has the full 128
    // bytes but no "TAG" mark.
    EXPECT_FALSE(readV1(id3v1("a", "b", "c", "", 1).mid(1)));
    EXPECT_FALSE(readV1("TAG"));
    EXPECT_FALSE(readV1(QByteArray(128, 'T')));
}

TEST(Id3v2, ReadsEachVersionsFrames)
{
    // Version 2.2 frames have three-letter codes and three-byte sizes without flags, which is why
    // they need a parser of their own.
    const Song v22 = readV22(id3v2(2, frame22("TT2", latin1("Two")) + frame22("TP1", latin1("Art"))
                                          + frame22("TAL", latin1("Alb")) + frame22("TYE", latin1("1987"))
                                          + frame22("TCO", latin1("(17)"))));
    ASSERT_TRUE(v22);
    EXPECT_EQ(v22->songName, "Two");
    EXPECT_EQ(v22->artist, "Art");
    EXPECT_EQ(v22->album, "Alb");
    EXPECT_EQ(v22->year, "1987");
    EXPECT_EQ(v22->genre, "Rock");

    const Song v23 = readV23(id3v2(3, frame23("TIT2", latin1("Three")) + frame23("TPE1", latin1("A"))
                                          + frame23("TALB", latin1("B")) + frame23("TYER", latin1("2003"))
                                          + frame23("TCON", latin1("Jazz"))));
    ASSERT_TRUE(v23);
    EXPECT_EQ(v23->songName, "Three");
    EXPECT_EQ(v23->year, "2003");
    EXPECT_EQ(v23->genre, "Jazz");

    // Version 2.4 goes through the same parser as 2.3, which must switch to the 2.4 way of reading
    // frame sizes.
    const Song v24 = readV23(id3v2(4, frame24("TIT2", latin1("Four")) + frame24("TCON", latin1("17"))));
    ASSERT_TRUE(v24);
    EXPECT_EQ(v24->songName, "Four");
    EXPECT_EQ(v24->genre, "Rock");

    // Each reader takes only its own versions.
    EXPECT_FALSE(readV22(id3v2(3, frame23("TIT2", latin1("x")))));
    EXPECT_FALSE(readV23(id3v2(2, frame22("TT2", latin1("x")))));
}

TEST(Id3v2, FrameSizesOfEachVersion)
{
    // A 2.4 frame of 200 bytes has the size bytes 00 00 01 48; a 2.2 frame of 300 bytes 00 01 2C.
    const QByteArray title200 = latin1("") + QByteArray(199, 'a');
    // 200 is 1 * 128 + 72, hence 01 48. Read as a plain number those bytes give 328, which runs
    // past the TPE1 frame, so finding "After" proves the right decoding.
    const QByteArray v24 = id3v2(4, frame24("TIT2", title200) + frame24("TPE1", latin1("After")));
    // Offset 14 is the 10-byte tag header plus the 4-letter frame code.
    EXPECT_EQ(v24.mid(14, 4), QByteArray::fromHex("00000148"));
    const Song song24 = readV23(v24);
    ASSERT_TRUE(song24);
    EXPECT_EQ(song24->songName.size(), 199);
    EXPECT_EQ(song24->artist, "After");

    const QByteArray title300 = latin1("") + QByteArray(299, 'b');
    const QByteArray v22 = id3v2(2, frame22("TT2", title300) + frame22("TP1", latin1("After")));
    // Offset 13 is the 10-byte header plus the 3-letter code. These sizes are plain numbers:
    // 0x012C is 300, while seven bits per byte would give 128 + 44 = 172 and lose the next frame.
    EXPECT_EQ(v22.mid(13, 3), QByteArray::fromHex("00012c"));
    const Song song22 = readV22(v22);
    ASSERT_TRUE(song22);
    EXPECT_EQ(song22->songName.size(), 299);
    EXPECT_EQ(song22->artist, "After");
}

TEST(Id3v2, TextEncodings)
{
    struct Case {
        QByteArray frame;
        QString title;
    };
    // Lengths are explicit because the data contains zeros. Literals are split where a letter such
    // as C or e would otherwise be taken as another digit of the hex escape before it.
    const Case cases[] = {
        {QByteArray("\x00" "Caf\xe9\x00", 6), QStringLiteral(u"Café")},                        // ISO-8859-1
        {QByteArray("\x01\xff\xfe" "C\0a\0f\0\xe9\0\0\0", 13), QStringLiteral(u"Café")},       // UTF-16 LE mark
        {QByteArray("\x01\xfe\xff\0C\0a\0f\0\xe9", 11), QStringLiteral(u"Café")},              // UTF-16 BE mark
        {QByteArray("\x01\xff\xfe" "e\0", 5), QStringLiteral(u"e")},       // its last letter's zero byte stays
        {QByteArray("\x02\0C\0a\0f\0\xe9\0\0", 11), QStringLiteral(u"Café")},                  // UTF-16BE
        {QByteArray("\x03" "Caf\xc3\xa9\0", 7), QStringLiteral(u"Café")},                       // UTF-8
        {QByteArray("\x07" "Cafe", 5), QStringLiteral(u"\u0007Cafe")},  // unknown encoding: all bytes, Latin-1
    };
    for (const Case& c : cases) {
        const Song song = readV23(id3v2(3, frame23("TIT2", c.frame)));
        ASSERT_TRUE(song);
        EXPECT_EQ(song->songName, c.title) << c.frame.toHex().constData();
    }
    // The zeros are written \000 because an octal escape takes up to three digits; a shorter \0
    // would swallow the year's next digit.
    const Song year = readV23(id3v2(4, frame24("TYER", QByteArray("\x01\xff\xfe" "2\0000\0001\0009\0", 11))));
    ASSERT_TRUE(year);
    EXPECT_EQ(year->year, "2019");
}

TEST(Id3v2, GenreTexts)
{
    struct Case {
        QByteArray text;
        const char* genre;  // nullptr: none
    };
    // Numbers are looked up with or without brackets, and blanks around them are ignored.
    // Bracketed text that is no number loses its brackets, and an empty pair gives no genre.
    const Case cases[] = {
        {"(17)", "Rock"}, {"17", "Rock"}, {"Rock", "Rock"}, {"(17)Rock", "Rock"}, {"(0)", "Blues"},
        {"0", "Blues"}, {" (32) ", "Classical"}, {"Synthwave", "Synthwave"}, {"()", nullptr}, {"(RX)", "RX"},
    };
    for (const Case& c : cases) {
        const Song song = readV23(id3v2(3, frame23("TCON", latin1(c.text.constData()))));
        ASSERT_TRUE(song);
        if (c.genre)
            EXPECT_EQ(song->genre, c.genre) << c.text.constData();
        else
            EXPECT_TRUE(song->genre.isNull()) << c.text.constData();
    }
    // The number must be looked up after decoding: the stored bytes are 31 00 37 00, not "17".
    const Song utf16 = readV23(id3v2(3, frame23("TCON", QByteArray("\x01\xff\xfe" "1\0007\0", 7))));
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->genre, "Rock");
    // A null pointer with a length and a valid pointer with length zero must both give a null
    // string.
    EXPECT_TRUE(reader().genre(nullptr, 3).isNull());
    EXPECT_TRUE(reader().genre(reinterpret_cast<const uint8_t*>("17"), 0).isNull());
}

TEST(Id3v2, FramesPaddingAndRepeats)
{
    // Zero-size and large frames are passed over, a field met twice keeps the later value, padding ends.
    const QByteArray frames = frame23("TIT2", QByteArray()) + frame23("APIC", QByteArray(2000, 'p'))
        + frame23("TIT2", latin1("First")) + frame23("TIT2", latin1("Second")) + frame23("TXXX", latin1("x"));
    // The TPE1 frame after the ten zeros is well formed, so a null artist shows that reading
    // stopped at the padding.
    const Song song = readV23(id3v2(3, frames + QByteArray(10, '\0') + frame23("TPE1", latin1("Hidden"))));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songName, "Second");
    EXPECT_TRUE(song->artist.isNull());

    // A tag of other frames only answers an empty record; one of large frames only answers none.
    const Song other = readV23(id3v2(3, frame23("COMM", latin1("note"))));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->songName.isNull());
    // 1025 bytes already counts as large. Unlike the COMM tag above, this gives no record at all,
    // which lets songTagsFromFSRef go on to a version 1 tag.
    EXPECT_FALSE(readV23(id3v2(3, frame23("APIC", QByteArray(1025, 'p')))));
    // An empty text frame is read as nothing.
    const Song blank = readV23(id3v2(3, frame23("TIT2", QByteArray(3, '\0'))));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->songName.isNull());
}

TEST(Id3v2, MalformedAndTruncatedTags)
{
    const QByteArray good = id3v2(3, frame23("TIT2", latin1("Kept")) + frame23("TPE1", latin1("Cut off here")));
    // Cut inside the second frame: the first frame's text is kept.
    const Song truncated = readV23(good.left(good.size() - 12));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->songName, "Kept");
    EXPECT_TRUE(truncated->artist.isNull());
    // A header size far beyond the file.
    const Song oversized = readV23(id3v2(3, frame23("TIT2", latin1("Big")), 0, 0, 0x0FFFFFFF));
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->songName, "Big");
    // A frame that claims more bytes than there are.
    QByteArray liar = id3v2(3, frame23("TIT2", latin1("x")), 0, 0);
    // Byte 14 is the highest byte of the first frame's size. No frame came before this one, so
    // there is nothing to keep and no record, unlike the truncated tag above.
    liar[14] = char(0x03);  // frame size 0x03000002
    EXPECT_FALSE(readV23(liar));

    // Nine bytes are one short of the tag header.
    EXPECT_FALSE(readV23(good.left(9)));
    EXPECT_FALSE(readV23(QByteArray()));
    QByteArray badSize = good;
    // Bytes 6 to 9 hold the tag size with seven bits each, so a set top bit makes the header
    // invalid.
    badSize[8] = char(0x80);
    EXPECT_FALSE(readV23(badSize));
    QByteArray badVersion = good;
    // Byte 3 is the major version and byte 4 the revision; FF is refused in either.
    badVersion[3] = char(0xFF);
    EXPECT_FALSE(readV23(badVersion));
    QByteArray badRevision = good;
    badRevision[4] = char(0xFF);
    EXPECT_FALSE(readV23(badRevision));
}

TEST(Id3v2, UnsynchronisationAndExtendedHeaders)
{
    // Version 2.3, whole tag unsynchronised: FF 00 is read as FF; frame sizes count the bytes before the scheme.
    QByteArray frames = frame23("TIT2", QByteArray("\x00\xff\xe9t", 4)) + frame23("TPE1", latin1("Next"));
    // Done after the frames are built, so the TIT2 size stays 4 while 5 bytes are stored. A reader
    // that counted stored bytes would lose the final "t" and look for TPE1 one byte too early.
    frames.replace(QByteArray("\xff\xe9"), QByteArray("\xff\x00\xe9", 3));
    const QByteArray v23 = id3v2(3, frames, char(0x80));
    const Song song23 = readV23(v23);
    ASSERT_TRUE(song23);
    EXPECT_EQ(song23->songName, QStringLiteral(u"ÿét"));
    EXPECT_EQ(song23->artist, "Next");
    // Version 2.4, one frame unsynchronised by its own flag; its size counts the bytes as stored.
    const Song song24 = readV23(id3v2(4, frame24("TIT2", QByteArray("\x00\xff\x00\xe9", 4), 0x02)
                                          + frame24("TPE1", latin1("Next"))));
    ASSERT_TRUE(song24);
    EXPECT_EQ(song24->songName, QStringLiteral(u"ÿé"));
    EXPECT_EQ(song24->artist, "Next");

    // In 2.3 the extended header's size leaves out its own four bytes: 6 means 10 bytes to skip.
    const QByteArray ext23 = bigEndian(6, 4) + QByteArray(6, '\0');
    const Song withExt23 = readV23(id3v2(3, ext23 + frame23("TIT2", latin1("Ext")), char(0x40)));
    ASSERT_TRUE(withExt23);
    EXPECT_EQ(withExt23->songName, "Ext");
    // In 2.4 the size includes itself: 4 size bytes and 2 more make 6. Mixing up the two rules
    // would start the frame search at the wrong byte.
    const QByteArray ext24 = synchsafe(6) + bytesOf({'\x01', '\0'});
    const Song withExt24 = readV23(id3v2(4, ext24 + frame24("TIT2", latin1("Ext")), char(0x40)));
    ASSERT_TRUE(withExt24);
    EXPECT_EQ(withExt24->songName, "Ext");
}

TEST(SongTags, VersionOrderForMp3Files)
{
    auto& tags = reader();
    // A 2.3 tag wins over a version 1 tag even without a title.
    const pl::FSRef both = fileWith(id3v2(3, frame23("TPE1", latin1("V2 artist"))) + silentMp3(2)
                                    + id3v1("V1 title", "V1 artist", "", "", 1));
    const Song fromV2 = Song(tags.songTagsFromFSRef(both, false, true));
    ASSERT_TRUE(fromV2);
    // Versions are not merged: the title stays null although the version 1 tag has one.
    EXPECT_TRUE(fromV2->songName.isNull());
    EXPECT_EQ(fromV2->artist, "V2 artist");
    // Only a large picture frame: the version 1 tag is read.
    const pl::FSRef picture = fileWith(id3v2(3, frame23("APIC", QByteArray(1500, 'p'))) + silentMp3(2)
                                       + id3v1("V1 title", "", "", "", 1));
    const Song fromV1 = Song(tags.songTagsFromFSRef(picture, false, true));
    ASSERT_TRUE(fromV1);
    EXPECT_EQ(fromV1->songName, "V1 title");
    EXPECT_EQ(fromV1->genre, "Classic Rock");
    // 2.2 is tried first.
    const Song fromV22 = Song(tags.songTagsFromFSRef(fileWith(id3v2(2, frame22("TT2", latin1("Old")))), false, true));
    ASSERT_TRUE(fromV22);
    EXPECT_EQ(fromV22->songName, "Old");
    // No tag, or no file.
    EXPECT_FALSE(Song(tags.songTagsFromFSRef(fileWith(silentMp3(3)), false, true)));
    EXPECT_FALSE(Song(tags.songTagsFromFSRef(pl::FSRef{}, true, true)));
    // The file has tags but no picture, and the answer is a null image.
    EXPECT_TRUE(tags.coverArtWithFSRef(both, true).isNull());
}

TEST(SongTags, EveryNewReaderBecomesTheSharedOne)
{
    QVSVSongTagController* before = QVSVSongTagController::sharedControl();
    ASSERT_TRUE(before);
    {
        // The constructor alone makes this reader the shared one; nothing is registered by hand.
        QVSVSongTagController walkerReader;
        EXPECT_EQ(QVSVSongTagController::sharedControl(), &walkerReader);
    }
    // The reader in the block is destroyed by now, so sharedControl() must not still return its
    // address. The call to initializeSongInfo below uses the pointer for real, which a null check
    // alone would not do.
    QVSVSongTagController* after = QVSVSongTagController::sharedControl();
    ASSERT_TRUE(after);
    SongInfo info;
    info.songName = "x";
    info.duration = 3;
    after->initializeSongInfo(&info);
    EXPECT_TRUE(info.songName.isNull());
    EXPECT_EQ(info.duration, 0);
}
