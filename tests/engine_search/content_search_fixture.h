#pragma once
// The bytes of the files that the whole content searches of these tests compare.
#include <QByteArray>

#include <cstdint>

namespace content_search_fixture {

// Bytes of a sequence of their own for each seed.
inline QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = uint32_t(seed) * 2654435761u + 1u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// The same bytes but the one at `at`.
inline QByteArray changedAt(QByteArray bytes, int at)
{
    bytes[at] = char(bytes[at] ^ 0x3c);
    return bytes;
}

}  // namespace content_search_fixture
