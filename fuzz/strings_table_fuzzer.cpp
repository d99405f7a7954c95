// Drives the strings-table parser with arbitrary bytes.
#include "platform/strings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto table = pl::parseStringsTable(bytes, &error);
    if (!table && error.isEmpty())
        std::abort();  // a failure must always say what is wrong
    if (table) {
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            (void)it.key().size();
    }
    return 0;
}
