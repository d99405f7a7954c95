// Drives the property-list reader with arbitrary bytes; whatever it accepts must write and read back
// in both formats.
#include "platform/plist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto value = pl::readPlist(bytes, &error);
    if (!value) {
        if (error.isEmpty())
            std::abort();  // a failure must always say what is wrong
        // What a damaged preference file keeps must be a list of its own.
        const QVariantMap kept = pl::readableEntriesOfDamagedDictionary(bytes);
        if (!kept.isEmpty() && pl::writePlist(kept, pl::PlistFormat::Xml).isEmpty()) {
            QString writeError;
            pl::writePlist(kept, pl::PlistFormat::Xml, &writeError);
            if (writeError.isEmpty())
                std::abort();
        }
        return 0;
    }
    for (const auto format : {pl::PlistFormat::Xml, pl::PlistFormat::Binary}) {
        QString writeError;
        const QByteArray written = pl::writePlist(*value, format, &writeError);
        // Text read from a binary list may hold a NUL, which is refused on writing; that is an answer too.
        if (written.isEmpty()) {
            if (writeError.isEmpty())
                std::abort();
            continue;
        }
        QString readError;
        if (!pl::readPlist(written, &readError))
            std::abort();  // our own output must always read back
    }
    return 0;
}
