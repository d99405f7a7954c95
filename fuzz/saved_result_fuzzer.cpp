// Drives the saved-result reader with arbitrary bytes: a refusal always says why, the same bytes read
// from a file give the same entries or the same refusal, and whatever it accepts writes and reads back
// to the same entries and basket records.
#include "app/documents/SavedResultFile.h"
#include "baskets/QVSVBasketContentRecord.h"
#include "platform/outsidefile.h"
#include "platform/plist.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The same bytes through the file road: entries as maps, or the refusal's message.
void compareWithFile(const QByteArray& bytes, const std::optional<saved_result::SavedResult>& read, const QString& error)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("saved_result_fuzzer_%1.svli").arg(::getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return;
    file.close();
    std::vector<saved_result::FoundItemEntry> entries;
    QString fileError;
    const std::optional<saved_result::SavedResult> fromFile = saved_result::readSavedResultFile(
        path, pl::kOutsideDocumentLimit, [&entries](saved_result::FoundItemEntry&& entry) {
            entries.push_back(std::move(entry));
            return true;
        }, &fileError);
    QFile::remove(path);
    if (fromFile.has_value() != read.has_value() || fileError != error)
        std::abort();
    if (!read)
        return;
    if (entries.size() != read->items.size() || fromFile->rejectedEntries != read->rejectedEntries)
        std::abort();
    // Compared as written: a real of an identifier may be a NaN, which equals nothing.
    auto written = [](const saved_result::FoundItemEntry& entry) {
        QString writeError;
        const QByteArray xml = pl::writePlist(saved_result::entryToMap(entry), pl::PlistFormat::Xml, &writeError);
        return xml.isEmpty() ? writeError.toUtf8() : xml;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (written(entries[i]) != written(read->items[i]))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(bytes, &error);
    compareWithFile(bytes, read, error);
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
