// Drives the iPod database reader with arbitrary file bytes, and the volume check with every location read.
#include "engine/readers/IPodDatabase.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<QList<IPodTrack>> tracks = IPodDatabase::readTracks(bytes, &error);
    if (!tracks)
        return 0;
    // A volume that does not exist: the check stays lexical and touches no real folder.
    for (const IPodTrack& track : *tracks) {
        const QString path = IPodDatabase::pathInVolume(QStringLiteral("/nonexistent-fuzz-volume"), track.location);
        if (!path.isEmpty() && !path.startsWith(QStringLiteral("/nonexistent-fuzz-volume/")))
            __builtin_trap();
    }
    return 0;
}
