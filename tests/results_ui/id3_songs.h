#pragma once
// Songs for the drawer's tests: silent MPEG frames (26 ms each) under an ID3v2 tag, written with TagLib.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <functional>

namespace testing_support {

// Written in scratchPath, `tagging` filling the tag; answers the song's bytes (empty when it cannot be written).
inline QByteArray id3Song(const QString& scratchPath, int frameCount, const std::function<void(TagLib::ID3v2::Tag&)>& tagging)
{
    QByteArray frames;
    for (int i = 0; i < frameCount; ++i) {
        QByteArray frame(417, '\0');  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = char(0x64);
        frames.append(frame);
    }
    QFile out(scratchPath);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(frames);
    out.close();
    {
        TagLib::MPEG::File file(QFile::encodeName(scratchPath).constData());
        tagging(*file.ID3v2Tag(true));
        file.save();
    }
    QFile in(scratchPath);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

}  // namespace testing_support
