// Songs in the formats of this system's players (FLAC, Ogg Vorbis, Opus) beside MP3, and the bit rate of
// constant-rate MP3s, with small files made here.
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/readers/QVSVSongTagController.h"
#include "tests/common/test_support.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Vendor text and "KEY=value" fields, as Vorbis comments are written.
QByteArray vorbisComments(const QList<QByteArray>& fields)
{
    QByteArray out = le32(4) + "test" + le32(quint32(fields.size()));
    for (const QByteArray& field : fields)
        out += le32(quint32(field.size())) + field;
    return out;
}

QByteArray flacFile(const QList<QByteArray>& fields)
{
    QByteArray info;
    info += QByteArray::fromHex("10001000");  // block sizes 4096
    info += QByteArray(6, '\0');               // frame sizes unknown
    const quint64 packed = (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36) | 441000;
    QByteArray word(8, '\0');
    qToBigEndian(packed, word.data());
    info += word + QByteArray(16, '\0');  // no signature
    const QByteArray comments = vorbisComments(fields);
    QByteArray out = "fLaC";
    out += char(0x00) + be32(quint32(info.size())).mid(1) + info;
    out += char(0x84) + be32(quint32(comments.size())).mid(1) + comments;
    return out;
}

quint32 oggCrc(const QByteArray& page)
{
    quint32 crc = 0;
    for (const char byte : page) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

QByteArray oggPage(const QByteArray& packet, quint32 sequence, char type, quint64 granule)
{
    QByteArray page = "OggS";
    page += char(0) + QByteArray(1, type);
    QByteArray position(8, '\0');
    qToLittleEndian(granule, position.data());
    page += position + le32(0x5eed) + le32(sequence) + le32(0);
    QByteArray segments;
    qsizetype left = packet.size();
    while (left >= 255) {
        segments += char(255);
        left -= 255;
    }
    segments += char(left);
    page += char(segments.size()) + segments + packet;
    const QByteArray crc = le32(oggCrc(page));
    page.replace(22, 4, crc);
    return page;
}

QByteArray oggVorbisFile(const QList<QByteArray>& fields)
{
    QByteArray identification = QByteArray("\x01vorbis", 7) + le32(0) + char(2) + le32(44100) + le32(0)
        + le32(128000) + le32(0) + char(0xB8) + char(1);
    const QByteArray comment = QByteArray("\x03vorbis", 7) + vorbisComments(fields) + char(1);
    return oggPage(identification, 0, 0x02, 0) + oggPage(comment, 1, 0x00, 0)
        + oggPage(QByteArray(8, '\0'), 2, 0x04, 44100);
}

QByteArray opusFile(const QList<QByteArray>& fields)
{
    QByteArray head = QByteArray("OpusHead") + char(1) + char(2) + QByteArray::fromHex("3801") + le32(48000)
        + QByteArray(2, '\0') + char(0);
    const QByteArray tags = QByteArray("OpusTags") + vorbisComments(fields);
    return oggPage(head, 0, 0x02, 0) + oggPage(tags, 1, 0x00, 0) + oggPage(QByteArray(8, '\0'), 2, 0x04, 48000);
}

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
