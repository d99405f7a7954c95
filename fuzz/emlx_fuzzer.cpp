// Drives the message-file layout reader with arbitrary bytes: whatever it accepts must describe bytes
// inside the file, right after the count line; whatever it refuses must say why.
#include "engine/readers/EmlxMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The reader sees the file's first bytes and its length, as it does on disk.
    const EmlxMessage layout = emlx::parseEmlxHeader(bytes.left(emlx::kMaxCountLineLength + 1), uint64_t(size));
    EmlxError error = EmlxError::None;
    const QByteArray message = emlx::messageBytes(bytes, &error);
    if (error != layout.error)
        std::abort();  // the two entries must agree
    if (!layout.isValid()) {
        if (emlx::errorText(layout.error).isEmpty() || layout.size != 0 || !message.isEmpty())
            std::abort();
        return 0;
    }
    if (layout.offset != uint64_t(layout.countLineLength) + 1 || layout.countLineLength > emlx::kMaxCountLineLength
        || bytes[qsizetype(layout.countLineLength)] != '\n')
        std::abort();
    if (layout.offset + layout.size > size || uint64_t(message.size()) != layout.size)
        std::abort();
    return 0;
}
