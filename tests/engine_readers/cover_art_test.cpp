// One reader of covers for every window: an MP3's attached picture, a FLAC file's picture block, an MP4
// "covr" item.
#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace tag_bytes;

namespace {

// A failed write is recorded as a test failure, but the path is still returned and the test goes
// on.
QString writeSong(const QByteArray& bytes, const QString& name)
{
    const QString path = QDir(testing_support::makeScratchFolder("covers")).filePath(name);
    EXPECT_TRUE(testing_support::writeFile(path, bytes));
    return path;
}

QByteArray flacWithPicture(const QByteArray& png)
{
    // The stream info block must be 34 bytes long: 4 + 6 here and 8 + 16 on the next line.
    QByteArray info = QByteArray::fromHex("10001000") + QByteArray(6, '\0');
    info += QByteArray::fromHex("0AC442F000000000") + QByteArray(16, '\0');  // 44.1 kHz, 2 channels, 16 bits
    // Each text or data field is preceded by its length in 4 bytes: 9 for "image/png", 0 for the
    // empty description, then the size of the image.
    QByteArray picture = bigEndian(3, 4) + bigEndian(9, 4) + "image/png" + bigEndian(0, 4) + bigEndian(1, 4)
        + bigEndian(1, 4) + bigEndian(32, 4) + bigEndian(0, 4) + bigEndian(quint32(png.size()), 4) + png;
    // Each block header is one byte of type and a 3-byte length. The top bit of 0x86 marks the
    // last block, and the remaining 6 is the picture type.
    return QByteArray("fLaC") + char(0x00) + bigEndian(quint32(info.size()), 3) + info + char(0x86)
        + bigEndian(quint32(picture.size()), 3) + picture;
}

TEST(CoverArt, EachFormatsPictureThroughTheOneReader)
{
    QVSVSongTagController* reader = QVSVSongTagController::sharedControl();
    // The zero bytes after the MIME type and after the picture type end two strings, the second
    // being an empty description.
    const QByteArray apic = QByteArray(1, '\0') + "image/png" + QByteArray(1, '\0') + char(3) + QByteArray(1, '\0')
        + tinyPng();
    // Each audio frame is a 4-byte header plus 413 bytes, 417 in all, so the second header lies
    // exactly where the first frame ends.
    const QByteArray mp3 = id3v2(3, frame23("APIC", apic)) + QByteArray::fromHex("fffb9000")
        + QByteArray(413, '\0') + QByteArray::fromHex("fffb9000") + QByteArray(413, '\0');
    EXPECT_EQ(reader->coverArtWithFSRef(pl::makeFSRef(writeSong(mp3, "song.mp3")), true).size(), QSize(1, 1));
    EXPECT_EQ(reader->coverArtWithFSRef(pl::makeFSRef(writeSong(flacWithPicture(tinyPng()), "song.flac")), false).size(),
              QSize(1, 1));
    EXPECT_EQ(reader->coverArtWithFSRef(pl::makeFSRef(writeSong(mp4File(item("covr", tinyPng(), 14)), "song.m4a")), false)
                  .size(),
              QSize(1, 1));
    // Without a picture, or not a song at all: no cover.
    EXPECT_TRUE(reader->coverArtWithFSRef(pl::makeFSRef(writeSong(flacWithPicture({}), "bare.flac")), false).isNull());
    EXPECT_TRUE(reader->coverArtWithFSRef(pl::makeFSRef(writeSong("text", "notes.mp3")), true).isNull());
    EXPECT_TRUE(reader->coverArtWithFSRef(pl::makeFSRef(writeSong("text", "notes.flac")), false).isNull());
}

}  // namespace
