// Drives the raw-query parser and evaluator with arbitrary text: parsing answers a tree or a message,
// and a tree evaluates against a few fixed items without a crash.
#include "fuzz/query_fuzz_items.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QueryParseResult parsed = parseRawQuery(text, query_fuzz::fixedNow());
    if (!parsed.root) {
        if (parsed.error.isEmpty())
            std::abort();  // a failure must always say what is wrong
        return 0;
    }
    query_fuzz::evaluateOnFixedItems(std::move(*parsed.root));
    return 0;
}
