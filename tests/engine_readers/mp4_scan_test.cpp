#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>
#include <memory>

using namespace tag_bytes;
using Song = std::unique_ptr<SongInfo>;
using Tags = QVSVSongTagController;

namespace {

QVSVSongTagController& reader()
{
    return *QVSVSongTagController::sharedControl();
}

QByteArray metaOf(QByteArray file)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    return reader().aacMetaTagsFromDevice(buffer);
}

Song scan(const QByteArray& file)
{
    return Song(reader().songTagsWithMetaBuffer(metaOf(file)));
}

pl::FSRef fileWith(const QByteArray& bytes, const QString& name = QStringLiteral("song.m4a"))
{
    const QString path = QDir(testing_support::makeScratchFolder()).filePath(name);
    EXPECT_TRUE(testing_support::writeFile(path, bytes));
    return pl::makeFSRef(path);
}

const QByteArray kName = "\xa9nam";
const QByteArray kArtist = "\xa9" "ART";
const QByteArray kAlbum = "\xa9" "alb";
const QByteArray kDay = "\xa9" "day";
const QByteArray kGen = "\xa9gen";

QByteArray gnre(quint8 number)
{
    return item("gnre", bytesOf({'\0', char(number)}), 0);
}

}  // namespace

TEST(Mp4Scan, ReadsTheItunesItemsAndTheCover)
{
    const QByteArray file = mp4File(item(kName, "Title") + item(kArtist, "Artist") + item("trkn", QByteArray(8, '\x01'), 0)
                                    + item(kAlbum, "Album") + gnre(18) + item(kDay, "2004")
                                    + item("covr", tinyPng(), 14));
    const pl::FSRef ref = fileWith(file);
    const Song song = Song(reader().songTagsFromFSRef(ref, false, false));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songName, "Title");
    EXPECT_EQ(song->artist, "Artist");
    EXPECT_EQ(song->album, "Album");
    EXPECT_EQ(song->genre, "Rock");  // gnre counts from 1: 18 is genre 17
    EXPECT_EQ(song->year, "2004");

    EXPECT_EQ(reader().coverArtDataWithMetaBuffer(reader().aacMetaTags(ref)), tinyPng());
    const QImage cover = reader().coverArtWithFSRef(ref, false);
    EXPECT_EQ(cover.size(), QSize(1, 1));
    EXPECT_TRUE(reader().coverArtWithFSRef(ref, true).isNull());
}

TEST(Mp4Scan, FirstTextWinsAndGnreAlwaysSetsTheGenre)
{
    const Song twice = scan(mp4File(item(kName, "First") + item(kName, "Second")));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->songName, "First");

    const Song numberThenText = scan(mp4File(gnre(1) + item(kGen, "Own genre")));
    ASSERT_TRUE(numberThenText);
    EXPECT_EQ(numberThenText->genre, "Blues");
    const Song textThenNumber = scan(mp4File(item(kGen, "Own genre") + gnre(1)));
    ASSERT_TRUE(textThenNumber);
    EXPECT_EQ(textThenNumber->genre, "Blues");
    const Song textOnly = scan(mp4File(item(kGen, "Own genre")));
    ASSERT_TRUE(textOnly);
    EXPECT_EQ(textOnly->genre, "Own genre");
}

TEST(Mp4Scan, LongItemsAndFreeSpace)
{
    // An item of 256 bytes or more: the low byte of its size is not its size.
    const QByteArray longTitle(300, 'a');
    const Song song = scan(mp4File(item(kName, longTitle) + item(kArtist, "After")));
    ASSERT_TRUE(song);
    EXPECT_NE(song->songName, QString::fromLatin1(longTitle));
    EXPECT_EQ(song->artist, "After");

    // A "free" text before the items ends the scan.
    const QByteArray withFree = box("meta", QByteArray(4, '\0') + box("free", QByteArray(8, '\0'))
                                                 + box("ilst", item(kName, "Hidden")));
    const Song freed = scan(box("moov", withFree));
    ASSERT_TRUE(freed);
    EXPECT_TRUE(freed->songName.isNull());
    EXPECT_TRUE(reader().coverArtDataWithMetaBuffer(metaOf(withFree + item("covr", tinyPng(), 14))).isEmpty());
}

TEST(Mp4Scan, FindsMetaAcrossBlocksAndBoundsItsSize)
{
    // "meta" starts at 4094: its bytes lie across the first 4096-byte boundary.
    const QByteArray meta = metaBox(item(kName, "Across"));
    const QByteArray across = QByteArray(4090, 'x') + meta;
    ASSERT_EQ(across.indexOf("meta"), 4094);
    const Song song = scan(across);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songName, "Across");

    // A size larger than the file: the buffer ends at the end of the file.
    QByteArray oversized = QByteArray("abcd") + meta;
    oversized.replace(4, 4, QByteArray::fromHex("00ffffff"));
    EXPECT_EQ(metaOf(oversized), oversized.mid(8));
    // The first byte of the size is not used.
    QByteArray highByte = QByteArray("abcd") + meta;
    highByte[4] = char(0x7F);
    EXPECT_EQ(metaOf(highByte).size(), meta.size() - 4);

    // No size field before "meta", no "meta", no bytes.
    EXPECT_TRUE(metaOf(QByteArray("meta") + meta.mid(8)).isEmpty());
    EXPECT_TRUE(metaOf(QByteArray(9000, 'm')).isEmpty());
    EXPECT_TRUE(metaOf(QByteArray()).isEmpty());
    EXPECT_FALSE(reader().songTagsWithMetaBuffer(QByteArray()));
}

TEST(Mp4Scan, FilesWithoutMetadata)
{
    const pl::FSRef plain = fileWith(QByteArray(5000, 'z'));
    EXPECT_FALSE(Song(reader().songTagsWithQuicktimeFromFSRef(plain, false)));
    const Song cleared = Song(reader().songTagsWithQuicktimeFromFSRef(plain, true));
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->songName.isNull());
    EXPECT_TRUE(reader().coverArtWithAACFSRef(plain).isNull());
    EXPECT_TRUE(reader().coverArtWithAACFSRef(pl::FSRef{}).isNull());
    EXPECT_TRUE(reader().aacMetaTags(pl::FSRef{}).isEmpty());
}

TEST(Mp4Cover, WithoutDataTextAndHostileSizes)
{
    // Without "data" the image follows the code, its type byte and zero bytes.
    const QByteArray noData = box("covr", QByteArray::fromHex("00000d0000") + tinyPng());
    EXPECT_EQ(reader().coverArtDataWithMetaBuffer(metaOf(metaBox(noData))), tinyPng());

    // A covr size far beyond the buffer: the image is cut at the buffer's end.
    QByteArray huge = metaBox(item("covr", tinyPng(), 14));
    const qsizetype covrAt = huge.indexOf("covr");
    huge.replace(covrAt - 4, 4, QByteArray::fromHex("00ffffff"));
    const QByteArray meta = metaOf(huge);
    const QByteArray image = reader().coverArtDataWithMetaBuffer(meta);
    EXPECT_FALSE(image.isEmpty());
    EXPECT_TRUE(meta.endsWith(image));

    // A covr size smaller than its own header runs below zero: no image.
    QByteArray tiny = metaBox(item("covr", tinyPng(), 14));
    tiny.replace(covrAt - 4, 4, QByteArray::fromHex("00000005"));
    EXPECT_TRUE(reader().coverArtDataWithMetaBuffer(metaOf(tiny)).isEmpty());
    // Cut right after the code, or right after "data".
    EXPECT_TRUE(reader().coverArtDataWithMetaBuffer(QByteArray("\x5b" "covr", 5)).isEmpty());
    EXPECT_TRUE(reader().coverArtDataWithMetaBuffer(QByteArray("\x5b" "covr\0\0\0\x53" "data\0\0\0\x0e", 17)).isEmpty());
}

TEST(Mp4Scan, HostileItemsStayInsideTheBuffer)
{
    // A gnre item cut before its number: no genre.
    const Song cut = Song(reader().songTagsWithMetaBuffer(QByteArray("\x1a" "gnre\0\0\0\x12" "data", 13)));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->genre.isNull());
    // A covr code at the very start (its size would lie before the buffer), or with a zero size.
    const Song atStart = Song(reader().songTagsWithMetaBuffer(QByteArray("covr\0\0\0\0covr", 12)));
    ASSERT_TRUE(atStart);
    // A text item whose value is cut off, and one whose "data" ends the item.
    const Song cutText = Song(reader().songTagsWithMetaBuffer(QByteArray("\x40\xa9nam\0\0\0\x30" "data\0\0\0\x01" "Ti", 19)));
    ASSERT_TRUE(cutText);
    EXPECT_EQ(cutText->songName, "Ti");
    const Song dataAtEnd = Song(reader().songTagsWithMetaBuffer(QByteArray("\x0d\xa9nam\0\0\0\x05" "data", 13)));
    ASSERT_TRUE(dataAtEnd);
    EXPECT_TRUE(dataAtEnd->songName.isNull());
    // Invalid UTF-8 leaves the field empty.
    const Song invalid = scan(mp4File(item(kName, "\xff\xfe") + item(kArtist, "Fine")));
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->songName.isNull());
    EXPECT_EQ(invalid->artist, "Fine");
}

TEST(Mp4Scan, ItemCodesAndBoxSizes)
{
    struct Case {
        const char* text;
        uint32_t code;
        qsizetype location;
    };
    const Case cases[] = {
        {"\x19\xa9nam", Tags::kCodeName, 2}, {"xart", Tags::kCodeArtist, 1}, {"gnre", Tags::kCodeGenreNumber, 0},
        {"\x10\xa9gen", Tags::kCodeGenre, 2}, {"tmpo", Tags::kCodeTempo, 0}, {" too", Tags::kCodeTool, 1},
        {"COVR", Tags::kCodeCover, 0}, {"x----", Tags::kCodeFreeForm, 1}, {"moov", Tags::kCodeNone, -1},
    };
    for (const Case& c : cases) {
        Tags::Range range;
        EXPECT_EQ(Tags::tag(QString::fromLatin1(c.text), &range), c.code) << c.text;
        EXPECT_EQ(range.location, c.location) << c.text;
    }
    const QByteArray bytes = QByteArray::fromHex("0102030405");
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, 1, 3), 0x020304u);
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, 2, 1), 0x0203u);
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, 4, 0), 0x05u);
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, 1, -1), 0u);
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, -2, 3), 0x01u);  // bytes before the buffer count as zero
    EXPECT_EQ(Tags::metaLenghtWithBuffer(bytes, 4, 3), 0x05u << 16);
}

TEST(Mp4Scan, LongBuffersWithoutZeroBytesScanInLinearTime)
{
    // Items that overlap one long text (no zero byte anywhere): each step is short, the text is not.
    // Found by fuzzing: a scan that re-read the whole text at every step took minutes on a few megabytes.
    const QByteArray unit = "\x10\xa9namdata\x01XYZWVU";
    ASSERT_EQ(unit.size(), 16);
    const QByteArray buffer = unit.repeated(256 * 1024);
    const Song song = Song(reader().songTagsWithMetaBuffer(buffer));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songName, "XYZWVU");
    EXPECT_TRUE(reader().coverArtDataWithMetaBuffer(buffer + "\x05covr" + buffer).isEmpty());
}
