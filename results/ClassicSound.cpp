/*
 * Turns the first 'snd ' resource of a file's resource fork into the bytes of a WAV file.
 * wavFromFile reads the fork from an extended attribute, and wavFromResourceFork finds the
 * resource and, in its command list, the offset of a sound header. soundFromHeader then chooses by
 * the header's encoding byte how the samples are copied, converted or decoded, and wavBytes puts
 * the WAV header before them. Offsets and counts taken from the fork go through Reader's bounds
 * checks, and a failure at any step gives an empty array.
 */
#include "results/ClassicSound.h"

#include "results/ClassicSoundDecoder.h"

#include "platform/catalog.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"

#include <QtEndian>

#include <sys/xattr.h>

#include <cmath>
#include <optional>

namespace classic_sound {
namespace {

constexpr quint32 kSoundType = 0x736E6420;  // 'snd '
constexpr quint16 kSoundCmd = 80;
constexpr quint16 kBufferCmd = 81;
// Set in a command's code when its parameter is the offset of a sound header in the resource:
// 0x8051 is command 81 with such an offset.
constexpr quint16 kDataPointerFlag = 0x8000;
constexpr quint8 kStandardHeader = 0x00;
constexpr quint8 kExtendedHeader = 0xFF;
constexpr quint8 kCompressedHeader = 0xFE;
// The distance from the start of each kind of header to its first byte of samples.
constexpr int kStandardHeaderBytes = 22;
constexpr int kExtendedHeaderBytes = 64;
constexpr int kCompressedHeaderBytes = 64;

// Formats a compressed header may name, and its older compression numbers.
constexpr quint32 kMace3Format = 0x4D414333;     // 'MAC3'
constexpr quint32 kMace6Format = 0x4D414336;     // 'MAC6'
constexpr quint32 kIma4Format = 0x696D6134;      // 'ima4'
constexpr quint32 kBigEndianFormat = 0x74776F73;     // 'twos'
constexpr quint32 kLittleEndianFormat = 0x736F7774;  // 'sowt'
constexpr quint32 kOffsetBinaryFormat = 0x72617720;  // 'raw '
constexpr qint16 kThreeToOneId = 3;
constexpr qint16 kSixToOneId = 4;
constexpr qint16 kTwoToOneId = 1;
constexpr qint16 kEightToThreeId = 2;

// Big-endian reads that fail, instead of reading past the end, on a short or crafted buffer.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool has(qint64 offset, qint64 count) const
    {
        // Compares the count with the room left after the offset, so no sum can overflow. In 10
        // bytes, 2 at offset 8 fit and 3 do not.
        return offset >= 0 && count >= 0 && offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::optional<quint32> u32(qint64 offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return qFromBigEndian<quint32>(bytes_.constData() + offset);
    }
    std::optional<quint16> u16(qint64 offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return qFromBigEndian<quint16>(bytes_.constData() + offset);
    }
    std::optional<quint8> u8(qint64 offset) const
    {
        if (!has(offset, 1))
            return std::nullopt;
        return quint8(bytes_.at(offset));
    }
    // An empty result means a range outside the buffer or a count of zero; callers treat both as
    // no sound.
    QByteArray slice(qint64 offset, qint64 count) const { return has(offset, count) ? bytes_.mid(offset, count) : QByteArray(); }

private:
    // Only a reference, so the array must outlive the reader.
    const QByteArray& bytes_;
};

// The data of the first resource of a type, or nothing.
std::optional<QByteArray> firstResource(const QByteArray& fork, quint32 type)
{
    const Reader r(fork);
    const auto dataOffset = r.u32(0), mapOffset = r.u32(4);
    if (!dataOffset || !mapOffset)
        return std::nullopt;
    // Held in 64 bits so that adding offsets from the fork cannot wrap around to a place inside
    // the buffer.
    const qint64 map = *mapOffset;
    const auto typeListOffset = r.u16(map + 24);
    if (!typeListOffset)
        return std::nullopt;
    // The type list's offset counts from the start of the map, not of the fork.
    const qint64 typeList = map + *typeListOffset;
    const auto typeCount = r.u16(typeList);
    if (!typeCount)
        return std::nullopt;
    // The stored count is one less than the number of types: 0 means one type, hence the "<=".
    for (int i = 0; i <= int(*typeCount); ++i) {
        // After the 2-byte count come entries of 8 bytes: the type in 4, a count in 2, and in the
        // last 2 the offset of its references from the start of the type list.
        const qint64 entry = typeList + 2 + qint64(i) * 8;
        const auto entryType = r.u32(entry);
        const auto refOffset = r.u16(entry + 6);
        if (!entryType || !refOffset)
            return std::nullopt;
        if (*entryType != type)
            continue;
        // The type's first reference; its last 4 bytes are one byte of attributes and a 3-byte
        // data offset. The mask below removes the attributes, so 0x20000100 means offset 0x100.
        const auto dataField = r.u32(typeList + *refOffset + 4);
        if (!dataField)
            return std::nullopt;
        const qint64 data = qint64(*dataOffset) + (*dataField & 0x00FFFFFF);
        // The data starts with its own length in 4 bytes, which are not part of the result.
        const auto length = r.u32(data);
        if (!length || !r.has(data + 4, *length))
            return std::nullopt;
        return r.slice(data + 4, *length);
    }
    return std::nullopt;
}

// Expects samples already in WAV's form, 8-bit as offset binary and 16-bit as signed
// little-endian, and copies them unchanged after a header of 44 bytes.
QByteArray wavBytes(const QByteArray& samples, int channels, int bits, quint32 rate)
{
    QByteArray wav;
    auto put32 = [&wav](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    auto put16 = [&wav](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    // The bytes of one frame: 2 channels of 16 bits make 4, and at a rate of 22050 that is 88200
    // bytes a second.
    const quint16 blockAlign = quint16(channels * bits / 8);
    wav.append("RIFF");
    // The size counts what follows this field: 1000 bytes of samples give 1036 in a file of 1044.
    put32(quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);  // PCM
    put16(quint16(channels));
    put32(rate);
    put32(rate * blockAlign);
    put16(blockAlign);
    put16(quint16(bits));
    wav.append("data");
    put32(quint32(samples.size()));
    wav.append(samples);
    return wav;
}

// Samples held as they are; a count that runs past the resource, or past the cap, gives nothing.
QByteArray pcmSlice(const Reader& r, qint64 offset, qint64 frames, qint64 channels, int bytesPerSample)
{
    // Cannot overflow: the callers pass a 32-bit frame count, at most 8 channels and at most 2
    // bytes, so the product stays below 2 to the 36th.
    const qint64 bytes = frames * channels * bytesPerSample;
    if (bytes <= 0 || bytes > kMaxSoundBytes)
        return {};
    return r.slice(offset, bytes);
}

void swapByteOrder16(QByteArray& samples)
{
    for (qint64 i = 0; i + 1 < samples.size(); i += 2)
        std::swap(samples[i], samples[i + 1]);
}

// Turns signed samples into offset binary by moving the zero line: silence, 0x00, becomes 0x80,
// and the lowest value, 0x80, becomes 0x00.
void flipSign8(QByteArray& samples)
{
    for (char& sample : samples)
        sample = char(quint8(sample) ^ 0x80);
}

// The compression a header names by its compression number or, for the numbers that defer to it, its format.
std::optional<Compression> compressionOf(quint32 format, qint16 compressionId)
{
    // These two numbers decide alone, whatever the format field says.
    if (compressionId == kThreeToOneId)
        return Compression::mace3;
    if (compressionId == kSixToOneId)
        return Compression::mace6;
    // No decoder is chosen for these two, even when the format names one.
    if (compressionId == kTwoToOneId || compressionId == kEightToThreeId)
        return std::nullopt;
    switch (format) {
    case kMace3Format:
        return Compression::mace3;
    case kMace6Format:
        return Compression::mace6;
    case kIma4Format:
        return Compression::ima4;
    // No compression is not yet a failure: the caller goes on to see whether the format is one of
    // plain samples.
    default:
        return std::nullopt;
    }
}

// A compressed header (which may also name plain sample formats); its frame count counts packets for the
// compressions and sample frames for the plain formats.
QByteArray compressedSound(const Reader& r, qint64 header, quint32 channels, quint32 rate)
{
    const auto frames = r.u32(header + 22);
    const auto format = r.u32(header + 40);
    const auto compressionId = r.u16(header + 56);
    const auto sampleSize = r.u16(header + 62);
    // Each field must lie within the resource. The limit on channels also keeps the size products
    // below small enough for 64 bits.
    if (!frames || !format || !compressionId || !sampleSize || *frames == 0 || channels > 8)
        return {};
    const qint64 data = header + kCompressedHeaderBytes;
    const std::optional<Compression> compression = compressionOf(*format, qint16(*compressionId));
    if (compression) {
        const PacketShape shape = packetShape(*compression);
        // Each packet holds one channel. With a shape of 34 bytes and 64 samples, 100 packets in 2
        // channels take 6800 bytes and decode to 25600, at 2 bytes a sample.
        const qint64 bytes = qint64(*frames) * channels * shape.bytes;
        const qint64 decoded = qint64(*frames) * channels * shape.samples * 2;
        // The decoded size is checked before decoding starts, so a large count in the header costs
        // neither time nor memory.
        if (decoded > kMaxSoundBytes || !r.has(data, bytes))
            return {};
        const QByteArray pcm = decodeToPcm16(*compression, r.slice(data, bytes), int(channels), int(rate), kMaxSoundBytes);
        return pcm.isEmpty() ? QByteArray() : wavBytes(pcm, int(channels), 16, rate);
    }
    const bool signedFormat = *format == kBigEndianFormat || *format == kLittleEndianFormat;
    // Byte order means nothing for single bytes, so both signed formats are handled alike here.
    if (*sampleSize == 8 && (signedFormat || *format == kOffsetBinaryFormat)) {
        QByteArray samples = pcmSlice(r, data, *frames, channels, 1);
        if (samples.isEmpty())
            return {};
        if (signedFormat)
            flipSign8(samples);  // WAV's 8-bit samples are offset binary
        return wavBytes(samples, int(channels), 8, rate);
    }
    if (*sampleSize == 16 && signedFormat) {
        QByteArray samples = pcmSlice(r, data, *frames, channels, 2);
        if (samples.isEmpty())
            return {};
        // The little-endian format is already in WAV's order and is copied as it is.
        if (*format == kBigEndianFormat)
            swapByteOrder16(samples);
        return wavBytes(samples, int(channels), 16, rate);
    }
    return {};
}

// The sampled sound whose header starts at `header` in the resource.
QByteArray soundFromHeader(const QByteArray& resource, qint64 header)
{
    const Reader r(resource);
    // These fields lie at the same offsets in all three kinds of header, but the one at 4 is the
    // number of samples in a standard header and the number of channels in the other two.
    const auto samplePtr = r.u32(header), lengthOrChannels = r.u32(header + 4), rateFixed = r.u32(header + 8);
    const auto encode = r.u8(header + 20);
    // A sample pointer of 0 means that the samples follow the header; with any other value there
    // is no sound.
    if (!samplePtr || !lengthOrChannels || !rateFixed || !encode || *samplePtr != 0)
        return {};
    // The rate is 16.16 fixed point: 0x56EE8BA3 is about 22254.55 and becomes 22255. A rate below
    // half a hertz rounds to 0 and is turned away next.
    const quint32 rate = quint32(std::lround(double(*rateFixed) / 65536.0));
    if (rate == 0)
        return {};
    if (*encode == kStandardHeader) {
        // 8-bit mono, offset binary: WAV's own 8-bit form.
        const QByteArray samples = pcmSlice(r, header + kStandardHeaderBytes, *lengthOrChannels, 1, 1);
        return samples.isEmpty() ? QByteArray() : wavBytes(samples, 1, 8, rate);
    }
    const quint32 channels = *lengthOrChannels;
    if (channels == 0)
        return {};
    if (*encode == kCompressedHeader)
        return compressedSound(r, header, channels, rate);
    if (*encode != kExtendedHeader)
        return {};
    const auto frames = r.u32(header + 22);
    const auto sampleSize = r.u16(header + 48);
    if (!frames || !sampleSize || channels > 8 || (*sampleSize != 8 && *sampleSize != 16))
        return {};
    // The samples of all channels lie interleaved, as in WAV. Those of 8 bits are taken as offset
    // binary and need no change.
    QByteArray samples = pcmSlice(r, header + kExtendedHeaderBytes, *frames, channels, *sampleSize / 8);
    if (samples.isEmpty())
        return {};
    if (*sampleSize == 16)
        swapByteOrder16(samples);  // big-endian signed to WAV's little-endian signed
    return wavBytes(samples, int(channels), *sampleSize, rate);
}

}  // namespace

// Only the first sound resource and its first fitting command count; if that sound cannot be
// converted, no later one is tried.
QByteArray wavFromResourceFork(const QByteArray& fork)
{
    const std::optional<QByteArray> found = firstResource(fork, kSoundType);
    if (!found)
        return {};
    const QByteArray& resource = *found;
    const Reader r(resource);
    const auto format = r.u16(0);
    if (!format)
        return {};
    // Format 1: modifier count and modifiers (6 bytes each); format 2: a reference count. Then the
    // command count and the commands (8 bytes each).
    qint64 countOffset = 0;
    if (*format == 1) {
        const auto modifiers = r.u16(2);
        if (!modifiers)
            return {};
        // With one modifier the command count is at 10 and the first command at 12; in format 2
        // they are at 4 and 6.
        countOffset = 4 + qint64(*modifiers) * 6;
    } else if (*format == 2) {
        countOffset = 4;
    } else {
        return {};
    }
    const qint64 commands = countOffset + 2;
    const auto commandCount = r.u16(countOffset);
    if (!commandCount)
        return {};
    // A command is a 2-byte code, a 2-byte parameter and a 4-byte parameter, read here as the
    // header's offset. A list that runs past the resource before a sound is found gives nothing.
    for (int i = 0; i < int(*commandCount); ++i) {
        const qint64 command = commands + qint64(i) * 8;
        const auto code = r.u16(command);
        const auto offset = r.u32(command + 4);
        if (!code || !offset)
            return {};
        const quint16 plain = *code & ~kDataPointerFlag;
        // A sound command without the flag carries no offset into the resource, so the search goes
        // on.
        if ((plain == kBufferCmd || plain == kSoundCmd) && (*code & kDataPointerFlag))
            return soundFromHeader(resource, *offset);
    }
    return {};
}

QByteArray wavFromFile(const QString& nativePath)
{
    const QByteArray path = pl::encodeNativePath(nativePath);
    pl::noteFileAccess(pl::FileAccess::Attributes, path);
    // The first call asks only for the size, to check it before memory is taken. A link is not
    // followed: the attribute is looked for on the link itself.
    const ssize_t size = ::lgetxattr(path.constData(), pl::kResourceForkAttribute, nullptr, 0);
    if (size <= 0 || size > kMaxForkBytes)
        return {};
    QByteArray fork(size, Qt::Uninitialized);
    const ssize_t got = ::lgetxattr(path.constData(), pl::kResourceForkAttribute, fork.data(), size_t(fork.size()));
    // Also the way out when the fork has grown since its size was asked: the buffer is then too
    // small and the call fails.
    if (got <= 0)
        return {};
    // If the fork has shrunk between the two calls, the end of the buffer was never written and
    // must go.
    fork.truncate(got);
    return wavFromResourceFork(fork);
}

}  // namespace classic_sound
