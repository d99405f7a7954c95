// Drives the classic sound converter with arbitrary bytes: once as a whole resource fork, and once as the
// 'snd ' resource of a well-formed fork, so that the sound headers and packets get most of the mutations.
#include "results/ClassicSound.h"

#include <QtEndian>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>

namespace {

QByteArray be16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A fork of one 'snd ' resource.
QByteArray forkHolding(const QByteArray& resource)
{
    const QByteArray data = be32(quint32(resource.size())) + resource;
    const quint32 dataOffset = 256;
    const quint32 mapOffset = dataOffset + quint32(data.size());
    QByteArray map = QByteArray(16, '\0') + be32(0) + be16(0) + be16(0) + be16(28) + be16(50);
    map += be16(0) + QByteArray("snd ", 4) + be16(0) + be16(10);
    map += be16(128) + be16(0xFFFF) + be32(0) + be32(0);
    QByteArray fork = be32(dataOffset) + be32(mapOffset) + be32(quint32(data.size())) + be32(quint32(map.size()));
    fork += QByteArray(int(dataOffset) - fork.size(), '\0');
    return fork + data + map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)classic_sound::wavFromResourceFork(bytes);
    (void)classic_sound::wavFromResourceFork(forkHolding(bytes));
    return 0;
}
