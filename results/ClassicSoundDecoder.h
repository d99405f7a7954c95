#pragma once
#include <QByteArray>
#include <QtGlobal>

// The compressions of classic Mac sampled sounds, expanded by FFmpeg's decoders into 16-bit PCM.
namespace classic_sound {

enum class Compression { mace3, mace6, ima4 };

// The packet of one channel: its size in bytes and the samples it expands to.
struct PacketShape {
    int bytes;
    int samples;
};
PacketShape packetShape(Compression compression);

// Expands `packets` (one packet per channel after another, frame after frame) into interleaved signed
// 16-bit little-endian samples. Empty when the decoder refuses the stream or when more than `maxBytes`
// would come out.
QByteArray decodeToPcm16(Compression compression, const QByteArray& packets, int channels, int rate,
                         qint64 maxBytes);

}  // namespace classic_sound
