/*
 * Decides whether the checked rows may be searched and gathers their records. build takes the rows
 * in order and returns at the first refusal, using entriesOfAppSupportRecord to weigh a libraries
 * record against the entry limit.
 */
#include "locations/ScanListRequest.h"

#include "engine/search/QVSVSearchController.h"

namespace scan_list_request {

int entriesOfAppSupportRecord(const QVariantMap& record)
{
    namespace k = location_keys;
    const bool iTunes = record.value(k::isiTunes).toBool();
    const bool iPod = record.value(k::isiPod).toBool();
    const bool iPhoto = record.value(k::isiPhoto).toBool();
    const bool aperture = record.value(k::isAperture).toBool();
    int entries = 0;
    if (iTunes || iPod)
        entries += iTunes && iPod ? 2 : 1;
    if (iPhoto)
        entries += 1;
    if (aperture) {
        if (record.value(k::isAllProjects).toBool())
            entries += 1;
        else
            entries += int(record.value(k::apProjects).toList().size());
    }
    if (record.value(k::isMail).toBool())
        entries += 1;
    // At least 1, so that build's subtraction of one cannot go negative.
    return qMax(entries, 1);
}

Result build(const QList<RowAnswer>& rows, bool labelPreferenceOn, bool isStrategy)
{
    Result result;
    int extraEntries = 0;
    int smartFolders = 0;
    for (const RowAnswer& row : rows) {
        if (row.record.isEmpty())
            continue;
        if (row.isAppSupport) {
            if (row.record.contains(kErrorKey)) {
                result.outcome = Outcome::AppSupportError;
                return result;
            }
            // The record itself is counted through records.size(), so only the surplus is added.
            extraEntries += entriesOfAppSupportRecord(row.record) - 1;
            if (row.record.value(location_keys::isMail).toBool())
                result.isMail = true;
        }
        if (row.record.value(kIsSmartFolderKey).toBool() && ++smartFolders > kMaxSmartFolders) {
            result.outcome = Outcome::SmartFolderLimit;
            return result;
        }
        // The surplus already includes this row. After five records, one worth 3 gives 5 + 2 = 7
        // and is taken; one worth 4 gives 8 and is refused, as the total would be 9.
        if (labelPreferenceOn && result.records.size() + extraEntries >= kMaxEntriesWithLabels) {
            result.outcome = Outcome::EntriesLimit;
            return result;
        }
        result.records.append(row.record);
        if (isStrategy)
            result.views.append(row.view);
    }
    result.outcome = result.records.isEmpty() ? Outcome::NoLocation : Outcome::Accepted;
    return result;
}

}  // namespace scan_list_request
