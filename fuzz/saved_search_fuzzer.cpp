// Drives the saved-search reader with arbitrary bytes as a property list; whatever it accepts is parsed
// as a raw query and, when that succeeds, evaluated against a few fixed items. No file walk.
#include "engine/walk/SavedSearch.h"
#include "fuzz/query_fuzz_items.h"
#include "platform/plist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto plist = pl::readPlist(bytes);
    if (!plist)
        return 0;
    QString error;
    const auto savedSearch = savedSearchFromPlist(*plist, &error);
    if (!savedSearch) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    (void)nativeScopeFolders(savedSearch->searchScopes);
    QueryParseResult parsed = parseRawQuery(savedSearch->rawQuery, query_fuzz::fixedNow());
    if (!parsed.root) {
        if (parsed.error.isEmpty())
            std::abort();
        return 0;
    }
    query_fuzz::evaluateOnFixedItems(std::move(*parsed.root));
    return 0;
}
