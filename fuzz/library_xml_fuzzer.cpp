// Drives the stream reader of the library property lists with arbitrary XML: the walk of a dictionary,
// a whole value and a count, each on its own reader as the library readers use them.
#include "engine/readers/LibraryPlistXml.h"

#include <QBuffer>

#include <cstdint>

namespace {

template <class Read>
void withReader(const uint8_t* data, size_t size, Read read)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LibraryPlistXml reader(&buffer);
    read(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    withReader(data, size, [](LibraryPlistXml& reader) {
        reader.forEachEntry(QStringLiteral("Tracks"), [](const QString&, const QVariant& value) {
            (void)value.toMap().value(QStringLiteral("Location")).toString();
            return true;
        });
    });
    withReader(data, size, [](LibraryPlistXml& reader) { (void)reader.topLevelValue(QStringLiteral("Playlists")); });
    withReader(data, size, [](LibraryPlistXml& reader) { (void)reader.entryCount(QStringLiteral("Tracks")); });
    return 0;
}
