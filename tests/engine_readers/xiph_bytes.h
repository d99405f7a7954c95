#pragma once
// Builders of small FLAC, Ogg Vorbis and Opus files: their headers, Vorbis comments ("KEY=value") and a
// last page or block that says how long the audio is, so that two files with the same tags and another
// length hold different audio.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace xiph_bytes {

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Vendor text and "KEY=value" fields, as Vorbis comments are written.
inline QByteArray vorbisComments(const QList<QByteArray>& fields)
{
    QByteArray out = le32(4) + "test" + le32(quint32(fields.size()));
    for (const QByteArray& field : fields)
        out += le32(quint32(field.size())) + field;
    return out;
}

// 44.1 kHz stereo 16-bit; the stream info names `seconds` of samples.
inline QByteArray flacFile(const QList<QByteArray>& fields, int seconds = 10)
{
    QByteArray info;
    info += QByteArray::fromHex("10001000");  // block sizes 4096
    info += QByteArray(6, '\0');               // frame sizes unknown
    const quint64 packed =
        (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36) | quint64(44100) * quint64(seconds);
    QByteArray word(8, '\0');
    qToBigEndian(packed, word.data());
    info += word + QByteArray(16, '\0');  // no signature
    const QByteArray comments = vorbisComments(fields);
    QByteArray out = "fLaC";
    out += char(0x00) + be32(quint32(info.size())).mid(1) + info;
    out += char(0x84) + be32(quint32(comments.size())).mid(1) + comments;
    return out + QByteArray(64, char(seconds));  // stands for the frames
}

inline quint32 oggCrc(const QByteArray& page)
{
    quint32 crc = 0;
    for (const char byte : page) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

inline QByteArray oggPage(const QByteArray& packet, quint32 sequence, char type, quint64 granule)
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

// 44.1 kHz stereo at a nominal 128 kbit/s; the last page ends after `seconds`.
inline QByteArray oggVorbisFile(const QList<QByteArray>& fields, int seconds = 1)
{
    QByteArray identification = QByteArray("\x01vorbis", 7) + le32(0) + char(2) + le32(44100) + le32(0)
        + le32(128000) + le32(0) + char(0xB8) + char(1);
    const QByteArray comment = QByteArray("\x03vorbis", 7) + vorbisComments(fields) + char(1);
    return oggPage(identification, 0, 0x02, 0) + oggPage(comment, 1, 0x00, 0)
        + oggPage(QByteArray(8, char(seconds)), 2, 0x04, quint64(44100) * quint64(seconds));
}

// 48 kHz stereo with 312 samples of pre-skip; the last page ends after `seconds`.
inline QByteArray opusFile(const QList<QByteArray>& fields, int seconds = 1)
{
    QByteArray head = QByteArray("OpusHead") + char(1) + char(2) + QByteArray::fromHex("3801") + le32(48000)
        + QByteArray(2, '\0') + char(0);
    const QByteArray tags = QByteArray("OpusTags") + vorbisComments(fields);
    return oggPage(head, 0, 0x02, 0) + oggPage(tags, 1, 0x00, 0)
        + oggPage(QByteArray(8, char(seconds)), 2, 0x04, quint64(48000) * quint64(seconds) + 312);
}

}  // namespace xiph_bytes
