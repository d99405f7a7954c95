// Drives the box nesting walk, the MP4 metadata search, the tag scan and the cover-art scan with
// arbitrary file bytes.
#include "engine/readers/Mp4BoxNesting.h"
#include "engine/readers/QVSVSongTagController.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    // The bounded walk over the boxes ends on any input, however deep its containers nest.
    mp4_boxes::nestingIsBounded(file);
    file.seek(0);
    QVSVSongTagController reader;
    const QByteArray meta = reader.aacMetaTagsFromDevice(file);
    if (meta.size() > bytes.size())
        std::abort();  // the metadata is a part of the file, never more
    // The scans also get the raw bytes, so that inputs without "meta" reach them too.
    for (const QByteArray* buffer : {&meta, static_cast<const QByteArray*>(&bytes)}) {
        std::unique_ptr<SongInfo>(reader.songTagsWithMetaBuffer(*buffer));
        const QByteArray image = reader.coverArtDataWithMetaBuffer(*buffer);
        if (image.size() > buffer->size())
            std::abort();
    }
    return 0;
}
