// Songs in the formats of this system's players (FLAC, Ogg Vorbis, Opus) beside MP3, and the bit rate of
// constant-rate MP3s, with small files made here.
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/xiph_bytes.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
using xiph_bytes::be32;
using xiph_bytes::flacFile;
using xiph_bytes::oggVorbisFile;
using xiph_bytes::opusFile;

// A constant-rate 44.1 kHz stereo layer III stream as encoders write it: an ID3 tag, an "Info" frame
// naming the frames and bytes, then frames padded so that their average is the exact rate.
QByteArray constantRateMp3(int kbps, int frames)
{
    const int rateIndex = kbps == 128 ? 9 : kbps == 192 ? 11 : kbps == 320 ? 14 : 0;
    const double exact = 144.0 * kbps * 1000 / 44100;
    QByteArray stream;
    double carried = 0;
    auto frame = [&](const QByteArray& body) {
        carried += exact - int(exact);
        const bool pad = carried >= 1.0;
        if (pad)
            carried -= 1.0;
        const int length = int(exact) + (pad ? 1 : 0);
        QByteArray bytes = QByteArray::fromHex("fffb") + char((rateIndex << 4) | (pad ? 2 : 0)) + char(0);
        bytes += body.left(length - 4);
        bytes += QByteArray(length - bytes.size(), '\0');
        return bytes;
    };
    const QByteArray id3 = QByteArray("ID3\x03\0\0\0\0\x08\0", 10) + QByteArray(1024, '\0');
    QByteArray infoFrame = frame(QByteArray());
    QByteArray audio;
    for (int i = 0; i < frames; ++i)
        audio += frame(QByteArray());
    // The encoder counts the bytes of the whole file, its tag included.
    const QByteArray info = QByteArray(32, '\0') + "Info" + be32(3) + be32(quint32(frames))
        + be32(quint32(id3.size() + infoFrame.size() + audio.size()));
    infoFrame.replace(4, info.size(), info);
    return id3 + infoFrame + audio;
}

QVariantMap artistIs(const QString& artist)
{
    return {{"isArtist", true}, {"artistStruct", QVariantMap{{"whichItem", 4}, {"string", artist}}}};
}

TEST(FreeFormatSongs, VorbisCommentsAreReadLikeId3Tags)
{
    const QString root = makeScratchFolder("linux-songs");
    const QList<QByteArray> tags{"TITLE=Morning", "ARTIST=Bo Jelly", "ALBUM=Tides", "GENRE=Folk", "DATE=2009-04-01"};
    ASSERT_TRUE(writeFile(root + "/morning.flac", flacFile(tags)));
    ASSERT_TRUE(writeFile(root + "/morning.ogg", oggVorbisFile(tags)));
    ASSERT_TRUE(writeFile(root + "/morning.opus", opusFile(tags)));
    // The content tells the format, not the name.
    ASSERT_TRUE(writeFile(root + "/renamed.oga", opusFile(tags)));
    ASSERT_TRUE(writeFile(root + "/other.flac", flacFile({"ARTIST=Someone Else"})));
    ASSERT_TRUE(writeFile(root + "/bare.ogg", oggVorbisFile({})));

    QVSVSongTagController* reader = QVSVSongTagController::sharedControl();
    for (const char* name : {"morning.flac", "morning.ogg", "morning.opus", "renamed.oga"}) {
        std::unique_ptr<SongInfo> song(reader->songTagsFromFSRef(pl::makeFSRef(root + "/" + name), false, false));
        ASSERT_TRUE(song) << name;
        EXPECT_EQ(song->songName, "Morning") << name;
        EXPECT_EQ(song->artist, "Bo Jelly") << name;
        EXPECT_EQ(song->album, "Tides") << name;
        EXPECT_EQ(song->genre, "Folk") << name;
        EXPECT_EQ(song->year, "2009") << name;
    }
    // Without tags there is nothing to compare, unless durations are asked for.
    EXPECT_EQ(reader->songTagsFromFSRef(pl::makeFSRef(root + "/bare.ogg"), false, false), nullptr);
    std::unique_ptr<SongInfo> forDuration(reader->songTagsFromFSRef(pl::makeFSRef(root + "/bare.ogg"), true, false));
    EXPECT_TRUE(forDuration);

    // The artist row of the music pane finds them.
    const Outcome outcome = runSearch(artistIs("bo jelly"), {location(root)});
    EXPECT_EQ(outcome.paths(), (QStringList{root + "/morning.flac", root + "/morning.ogg", root + "/morning.opus",
                                            root + "/renamed.oga"}));
}

// The Music pane's "same duration" as its slider starts, at 0, and further along.
TEST(FreeFormatSongs, SameDurationGroupsByteCopiesAtToleranceZero)
{
    const QString root = makeScratchFolder("linux-durations");
    ASSERT_TRUE(writeFile(root + "/song.flac", flacFile({"TITLE=Morning"}, 10)));
    ASSERT_TRUE(writeFile(root + "/copy/song.flac", flacFile({"TITLE=Morning"}, 10)));
    ASSERT_TRUE(writeFile(root + "/longer.flac", flacFile({"TITLE=Evening"}, 11)));
    const struct {
        int tolerance;
        QStringList found;
    } cases[] = {
        {0, {root + "/copy/song.flac", root + "/song.flac"}},
        {1, {root + "/copy/song.flac", root + "/song.flac"}},
        {2, {root + "/copy/song.flac", root + "/longer.flac", root + "/song.flac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        const QVariantMap sameDuration{
            {"isDuration", true},
            {"durationStruct", QVariantMap{{"isSame", true}, {"isUnique", false}, {"whichItem", false},
                                           {"duration", false}, {"tolerance", c.tolerance}}}};
        const Outcome outcome = runSearch(sameDuration, {location(root)});
        ASSERT_TRUE(outcome.received);
        QStringList paths = outcome.paths();
        paths.sort();
        EXPECT_EQ(paths, c.found);
    }
}

TEST(Mp3BitRate, AConstantRateIsTheRateItsFramesName)
{
    const QString root = makeScratchFolder("linux-bitrates");
    QVSVSongTagController* reader = QVSVSongTagController::sharedControl();
    for (const int kbps : {128, 192, 320}) {
        const QString path = root + QStringLiteral("/cbr%1.mp3").arg(kbps);
        ASSERT_TRUE(writeFile(path, constantRateMp3(kbps, 400)));
        SongInfo song;
        reader->songDurationWithFSRef(pl::makeFSRef(path), &song);
        EXPECT_EQ(song.bitRate, kbps) << kbps;
        EXPECT_EQ(song.duration, 10) << kbps;  // 400 frames of 1152 samples at 44.1 kHz: 10.4 seconds
        const QVariantList times = reader->songsTimeWithArray({path});
        ASSERT_EQ(times.size(), 1);
        EXPECT_EQ(times[0].toMap().value(QVSVSongTagController::kBitRateKey).toInt(), kbps);
    }
}

}  // namespace
