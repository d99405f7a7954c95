#pragma once
// Builders of small ID3 tags, MP4 boxes and MPEG audio frames for the reader tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <initializer_list>

namespace tag_bytes {

inline QByteArray bytesOf(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}

inline QByteArray bigEndian(quint32 value, int width)
{
    QByteArray out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

inline QByteArray synchsafe(quint32 n)
{
    return bytesOf({char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)});
}

// A 128-byte version 1 tag; track > 0 writes the version 1.1 track byte.
inline QByteArray id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                        const QByteArray& year, quint8 genre, int track = 0)
{
    auto field = [](const QByteArray& text, int width) { return text.left(width).leftJustified(width, '\0'); };
    QByteArray comment = field("a comment", 30);
    if (track > 0) {
        comment[28] = 0;
        comment[29] = char(track);
    }
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + comment
        + QByteArray(1, char(genre));
}

inline QByteArray frame22(const QByteArray& id, const QByteArray& data)
{
    return id + bigEndian(quint32(data.size()), 3) + data;
}
inline QByteArray frame23(const QByteArray& id, const QByteArray& data)
{
    return id + bigEndian(quint32(data.size()), 4) + QByteArray(2, '\0') + data;
}
inline QByteArray frame24(const QByteArray& id, const QByteArray& data, char formatFlags = 0)
{
    return id + synchsafe(quint32(data.size())) + bytesOf({'\0', formatFlags}) + data;
}

// A version 2 tag: header, frames, padding. sizeOverride replaces the size written in the header.
inline QByteArray id3v2(int major, const QByteArray& frames, char flags = 0, int padding = 8, int sizeOverride = -1)
{
    const QByteArray body = frames + QByteArray(padding, '\0');
    const quint32 size = sizeOverride >= 0 ? quint32(sizeOverride) : quint32(body.size());
    return "ID3" + bytesOf({char(major), '\0', flags}) + synchsafe(size) + body;
}

inline QByteArray box(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(8 + data.size()), 4) + type + data;
}

// An iTunes metadata item: the code's box around a "data" box (type, locale, value).
inline QByteArray item(const QByteArray& code, const QByteArray& value, quint32 type = 1)
{
    return box(code, box("data", bigEndian(type, 4) + QByteArray(4, '\0') + value));
}

inline QByteArray metaBox(const QByteArray& items)
{
    return box("meta", QByteArray(4, '\0') + box("hdlr", QByteArray(25, '\0')) + box("ilst", items));
}

inline QByteArray mp4File(const QByteArray& items)
{
    return box("ftyp", QByteArray("M4A ") + QByteArray(4, '\0')) + box("moov", box("udta", metaBox(items)));
}

// A 1x1 PNG image.
inline QByteArray tinyPng()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz, stereo, without padding: 417 bytes and 1152 samples
// each. Zero side information and main data decode as silence.
inline QByteArray silentMp3(int frames)
{
    QByteArray frame = QByteArray::fromHex("fffb9000");
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(frames);
}

}  // namespace tag_bytes
