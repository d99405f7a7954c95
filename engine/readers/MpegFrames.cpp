/*
 * Works out the bit rate of an MPEG audio stream from its frame headers. The search starts behind
 * a leading ID3 tag and accepts a header only when a matching one follows where its length points.
 * A variable-rate summary in that first frame answers at once if it gives usable counts; otherwise
 * the frames are followed from header to header and their rates compared. The device's read
 * position is moved along the way and not restored.
 */
#include "engine/readers/MpegFrames.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

namespace mpeg_frames {

namespace {

constexpr qint64 kSyncSearchBytes = 65536;  // tags or junk before the first frame
constexpr int kFramesAveraged = 2000;        // about 50 seconds of a 44.1 kHz layer III stream

struct FrameHeader {
    int version = 0;  // 1, 2, or 25 for MPEG 2.5
    int layer = 0;    // 1 to 3
    int bitRate = 0;  // kbit/s
    int sampleRate = 0;
    bool padding = false;
    bool mono = false;

    int samplesPerFrame() const
    {
        if (layer == 1)
            return 384;
        return layer == 3 && version != 1 ? 576 : 1152;
    }
    int length() const
    {
        const int pad = padding ? 1 : 0;
        if (layer == 1)
            return (12 * bitRate * 1000 / sampleRate + pad) * 4;
        const int factor = layer == 3 && version != 1 ? 72 : 144;
        return factor * bitRate * 1000 / sampleRate + pad;
    }
};

bool parseHeader(const uint8_t* b, FrameHeader* header)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = b[2] >> 4;
    const int sampleIndex = (b[2] >> 2) & 3;
    // These values have no usable rate or layer; index 15 and sample index 3 would also read past
    // the ends of the tables below.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    static const int kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, II and III
    };
    static const int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    header->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // The layer bits count downwards: 3 is layer I, 1 is layer III.
    header->layer = 4 - layerBits;
    const int table = header->version == 1 ? header->layer - 1 : header->layer == 1 ? 3 : 4;
    header->bitRate = kRates[table][rateIndex];
    header->sampleRate = kSampleRates[header->version == 1 ? 0 : header->version == 2 ? 1 : 2][sampleIndex];
    header->padding = (b[2] & 0x02) != 0;
    header->mono = (b[3] >> 6) == 3;
    return header->length() >= 4;
}

// Where the audio starts: after an ID3 version 2 tag.
qint64 audioStart(QIODevice& device)
{
    device.seek(0);
    const QByteArray id3 = device.read(10);
    if (id3.size() < 10 || !id3.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    // The tag's size has seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the audio
    // starts at 267, after the 10-byte tag header that the size leaves out.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uint8_t(id3.at(i)) & 0x7F);
    const bool footer = (uint8_t(id3.at(5)) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

bool headerAt(QIODevice& device, qint64 offset, FrameHeader* header)
{
    if (!device.seek(offset))
        return false;
    const QByteArray bytes = device.read(4);
    return bytes.size() == 4 && parseHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), header);
}

uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    // A field outside a cut-off frame reads as 0, which averageRate turns into "no average", so
    // the caller goes on to count frames.
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    return uint32_t(uint8_t(bytes.at(at))) << 24 | uint32_t(uint8_t(bytes.at(at + 1))) << 16
        | uint32_t(uint8_t(bytes.at(at + 2))) << 8 | uint8_t(bytes.at(at + 3));
}

int averageRate(const FrameHeader& header, uint64_t bytes, uint64_t frames)
{
    if (bytes == 0 || frames == 0)
        return 0;
    // For example, 1000 frames of 1152 samples at 44100 Hz last 26.12 s; with 418000 bytes that is
    // 128.01 kbit/s, rounded to 128.
    const double seconds = double(frames) * header.samplesPerFrame() / header.sampleRate;
    return int(double(bytes) * 8.0 / seconds / 1000.0 + 0.5);
}

}  // namespace

int bitRateFromFrames(QIODevice& device)
{
    if (!device.isOpen() || device.isSequential())
        return 0;
    // The first frame: a header followed by another one where its length says.
    const qint64 start = audioStart(device);
    if (!device.seek(start))
        return 0;
    const QByteArray window = device.read(kSyncSearchBytes);
    qint64 first = -1;
    FrameHeader header;
    // Chance bytes can look like a header, so the next one must agree in layer and sample rate.
    // Its bit rate may differ, as it does in variable-rate streams. The second header is read from
    // the device and may lie beyond the window.
    for (qsizetype i = 0; i + 4 <= window.size(); ++i) {
        FrameHeader candidate, next;
        if (parseHeader(reinterpret_cast<const uint8_t*>(window.constData() + i), &candidate)
            && headerAt(device, start + i + candidate.length(), &next) && next.layer == candidate.layer
            && next.sampleRate == candidate.sampleRate) {
            first = start + i;
            header = candidate;
            break;
        }
    }
    if (first < 0)
        return 0;

    // An encoder's header frame: "Info" for a constant rate, "Xing" or "VBRI" for a variable one.
    device.seek(first);
    const QByteArray frame = device.read(header.length());
    // The tag follows the 4 header bytes and the side information, whose size depends on version
    // and channels: offset 36 for MPEG 1 stereo, 21 for MPEG 1 mono.
    const qsizetype xingAt = 4 + (header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17));
    const QByteArray tag = frame.mid(xingAt, 4);
    qint64 audio = first;
    if (tag == "Xing" || tag == "Info") {
        const uint32_t flags = bigEndian32(frame, xingAt + 4);
        qsizetype at = xingAt + 8;
        const uint32_t frames = (flags & 1) ? bigEndian32(frame, at) : 0;
        // The byte count moves up when the frame count is absent: with the tag at 36 it is at 48
        // after a frame count, else at 44.
        at += (flags & 1) ? 4 : 0;
        const uint32_t bytes = (flags & 2) ? bigEndian32(frame, at) : 0;
        // An "Info" frame gives no average here; its stream's rate comes from the frames below.
        if (tag == "Xing") {
            if (const int average = averageRate(header, bytes, frames); average > 0)
                return average;
        }
        audio = first + header.length();  // the header frame holds no audio
    } else if (frame.mid(36, 4) == "VBRI") {
        if (const int average = averageRate(header, bigEndian32(frame, 36 + 10), bigEndian32(frame, 36 + 14));
            average > 0)
            return average;
        audio = first + header.length();
    }

    // The frames themselves: one rate for all, or their average.
    qint64 offset = audio;
    int64_t rateSum = 0;
    int counted = 0;
    bool constant = true;
    int firstRate = 0;
    FrameHeader current;
    // Ends at the frame limit or at the first place without a header, such as the end of the
    // stream or a trailing tag.
    while (counted < kFramesAveraged && headerAt(device, offset, &current)) {
        if (counted == 0)
            firstRate = current.bitRate;
        constant = constant && current.bitRate == firstRate;
        rateSum += current.bitRate;
        ++counted;
        offset += current.length();
    }
    if (counted == 0)
        return header.bitRate;
    // Adding half the count rounds to nearest: 128, 128 and 160 sum to 416, and (416 + 1) / 3
    // gives 139, not 138.
    return constant ? firstRate : int((rateSum + counted / 2) / counted);
}

}  // namespace mpeg_frames
