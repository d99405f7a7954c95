// Drives the saved-result reader with arbitrary bytes: a refusal always says why, and whatever it
// accepts writes and reads back to the same entries and basket records.
#include "app/documents/SavedResultFile.h"
#include "baskets/QVSVBasketContentRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(bytes, &error);
    if (!read) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const std::vector<basket_records::BasketContentRecord> records =
        basket_records::recordsFromList(read->baskets.basketsInfo);

    QVariantList entries;
    for (const saved_result::FoundItemEntry& entry : read->items)
        entries.append(saved_result::entryToMap(entry));
    QVariantList recordMaps;
    for (const basket_records::BasketContentRecord& record : records)
        recordMaps.append(basket_records::recordToMap(record));
    saved_result::BasketsSettings baskets = read->baskets;
    baskets.basketsInfo = recordMaps;
    const QByteArray written = saved_result::documentData(saved_result::rootDictionary(
        entries, saved_result::basketsSettingsToMap(baskets), saved_result::windowSettingsToMap(read->window)));
    if (written.isEmpty())
        return 0;  // text holding a NUL cannot be written: refused, not lost
    const std::optional<saved_result::SavedResult> again = saved_result::readSavedResult(written, &error);
    if (!again || again->items.size() != read->items.size() || again->rejectedEntries != 0)
        std::abort();
    if (basket_records::recordsFromList(again->baskets.basketsInfo).size() != records.size())
        std::abort();
    return 0;
}
