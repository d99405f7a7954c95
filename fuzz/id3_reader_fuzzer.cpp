// Drives the ID3 readers (versions 2.2, 2.3/2.4 and 1) with arbitrary file bytes held in memory.
#include "engine/readers/QVSVSongTagController.h"

#include <QBuffer>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QVSVSongTagController reader;
    std::unique_ptr<SongInfo>(reader.id3v20FromDevice(buffer));
    std::unique_ptr<SongInfo>(reader.id3v23FromDevice(buffer));
    std::unique_ptr<SongInfo>(reader.id3v1FromDevice(buffer));
    // The genre text parser on its own, since any frame text can reach it.
    (void)reader.genre(data, qsizetype(size));
    return 0;
}
