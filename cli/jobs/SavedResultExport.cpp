/*
 * Writes a search result to a saved-result document. Each item still present is turned into an
 * entry with an alias record and a file identity, then the entries and the search's flags are
 * serialized in memory and written through a checked writer. Items that cannot be found again are
 * counted and skipped, and the save fails only if none remains or if building or writing the
 * document fails.
 */
#include "cli/jobs/SavedResultExport.h"

#include "app/documents/SavedResultFile.h"
#include "app/documents/SavedResultItems.h"
#include "platform/catalog.h"
#include "platform/checkedfilewriter.h"
#include "results/QVSVFoundItemEntry.h"

namespace find_cli {

SaveOutcome saveResult(const FoundResult& result, const QString& path, const QString& windowName)
{
    SaveOutcome outcome;
    std::vector<saved_result::FoundItemEntry> entries;
    for (const FoundGroup& group : result.groups) {
        for (const QVSVFoundItemPtr& item : group.items) {
            const std::optional<pl::FSRef> ref = item->presentRef();
            const QByteArray alias = ref ? pl::makeAliasRecord(*ref) : QByteArray();
            // Catches two cases at once: the item is no longer present, or no alias record could
            // be made for it. Past this test ref holds a value, so it may be dereferenced below.
            if (alias.isEmpty()) {
                ++outcome.leftOut;
                continue;
            }
            saved_result::FoundItemEntry entry = foundItemEntryOf(*item, alias);
            entry.identity = saved_result::identityOf(*ref);
            entries.push_back(std::move(entry));
        }
    }
    // Set before anything is written, so it counts the entries prepared; whether they reached the
    // disk is told by written alone.
    outcome.saved = int(entries.size());
    if (entries.empty()) {
        outcome.error = QStringLiteral("nothing to save: no item of the result is still there");
        return outcome;
    }
    saved_result::WindowSettings settings;
    settings.windowName = windowName;
    settings.searchedLocations = result.flags.locations;
    settings.isSameSearch = result.flags.isSameSearch;
    settings.isSizeCompared = result.flags.isSizeCompared;
    settings.comparedContent = result.flags.comparedContent;
    settings.excludeFolder = result.flags.excludeFolder;
    settings.isSearchSong = result.flags.isSearchSong;
    settings.isSearchExif = result.flags.isSearchExif;
    saved_result::BasketsSettings baskets;
    baskets.itemsCheckedCount = 0;
    QString error;
    // documentData() takes a stop flag; this one is never set, so nothing here interrupts the
    // building.
    const std::atomic<bool> stop{false};
    const QByteArray data = saved_result::documentData(entries, saved_result::basketsSettingsToMap(baskets),
                                                       saved_result::windowSettingsToMap(settings), &stop, &error);
    // Empty data means the document could not be built; returning here leaves the target path
    // untouched.
    if (data.isEmpty()) {
        outcome.error = error;
        return outcome;
    }
    pl::CheckedFileWriter file(path);
    // The steps run in this order and end at the first failure, whose error text is passed on;
    // written becomes true only after commit() succeeds.
    if (!file.open() || !file.write(data) || !file.commit()) {
        outcome.error = file.errorString();
        return outcome;
    }
    outcome.written = true;
    return outcome;
}

}  // namespace find_cli
