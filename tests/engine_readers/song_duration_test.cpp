#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QDir>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace tag_bytes;
using Tags = QVSVSongTagController;

namespace {

QString writeSong(const QByteArray& bytes, const QString& name)
{
    const QString path = QDir(testing_support::makeScratchFolder()).filePath(name);
    EXPECT_TRUE(testing_support::writeFile(path, bytes));
    return path;
}

// 100 frames of 1152 samples at 44100 Hz: 2.6 seconds.
QByteArray twoSecondMp3()
{
    return id3v2(3, frame23("TIT2", QByteArray(1, '\0') + "Silence")) + silentMp3(100);
}

}  // namespace

TEST(SongDuration, ReadsDurationAndBitRateOfAnMp3)
{
    const QString path = writeSong(twoSecondMp3(), QStringLiteral("silence.mp3"));
    SongInfo info;
    Tags::sharedControl()->songDurationWithFSRef(pl::makeFSRef(path), &info);
    EXPECT_EQ(info.duration, 2);
    EXPECT_EQ(info.bitRate, 128);

    // Protected songs and audiobooks are read as MP4 files only: MPEG audio under such a name gives nothing.
    const QString book = writeSong(twoSecondMp3(), QStringLiteral("silence.m4b"));
    SongInfo bookInfo;
    Tags::sharedControl()->songDurationWithFSRef(pl::makeFSRef(book), &bookInfo);
    EXPECT_EQ(bookInfo.duration, 0);
    EXPECT_EQ(bookInfo.bitRate, 0);
    // The extension given wins over the file's own.
    SongInfo asMp3;
    Tags::sharedControl()->songDurationWithFSRef(pl::makeFSRef(book), &asMp3, QStringLiteral("mp3"));
    EXPECT_EQ(asMp3.duration, 2);

    // Not audio at all: left as it was.
    SongInfo other;
    other.duration = 7;
    Tags::sharedControl()->songDurationWithFSRef(pl::makeFSRef(writeSong("not audio", QStringLiteral("x.mp3"))), &other);
    EXPECT_EQ(other.duration, 7);
}

TEST(SongDuration, OneEntryPerPathInOrder)
{
    const QString song = writeSong(twoSecondMp3(), QStringLiteral("silence.mp3"));
    const QString missing = QDir(testing_support::makeScratchFolder()).filePath(QStringLiteral("gone.mp3"));
    const QVariantList times = Tags::sharedControl()->songsTimeWithArray({missing, song, missing});
    ASSERT_EQ(times.size(), 3);
    // A path that cannot be read keeps its place with zeros, so the later songs keep theirs.
    EXPECT_EQ(times[0].toMap().value(Tags::kDurationKey).toInt(), 0);
    EXPECT_EQ(times[0].toMap().value(Tags::kBitRateKey).toInt(), 0);
    EXPECT_EQ(times[1].toMap().value(Tags::kDurationKey).toInt(), 2);
    EXPECT_EQ(times[1].toMap().value(Tags::kBitRateKey).toInt(), 128);
    EXPECT_EQ(times[2].toMap().value(Tags::kDurationKey).toInt(), 0);
    EXPECT_TRUE(Tags::sharedControl()->songsTimeWithArray({}).isEmpty());
}
