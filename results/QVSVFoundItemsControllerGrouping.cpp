/*
 * Reduces a list of found items to those that do not lie inside a plain folder of the same list.
 * groupItemsByLocation turns each item into a candidate at the same index;
 * groupCandidatesByLocation reads inode and volume of each from disk, marks the records that have
 * a listed folder among their ancestors, and answers the indexes of the rest, last candidate
 * first. A delegate, when given, gets the progress and can stop either pass, and the answer is
 * then drawn from what was done so far.
 */
#include "results/QVSVFoundItemsController.h"

#include "platform/strings.h"
#include "platform/system.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

// Items grouped by the searched locations that hold them.

namespace {

inline const QString kGatheringDataKey = QStringLiteral("gathering data");
inline const QString kComparingKey = QStringLiteral("comparing");

struct LocationRecord {
    std::vector<ino_t> ancestors;
    bool inside = false;
    ino_t nodeID = 0;
    dev_t volume = 0;
    bool isPlainFolder = false;
    size_t index = 0;
};

// The folders above a native path up to the root, as (inode) of each parent; false when a level
// cannot be read.
bool ancestorsOf(const QByteArray& nativePath, dev_t device, std::vector<ino_t>* ancestors)
{
    // For /A/B/c the loop reads /A/B, /A and /, nearest first. The root is handled apart because
    // cutting at slash 0 would leave an empty path.
    QByteArray at = nativePath;
    while (true) {
        const qsizetype slash = at.lastIndexOf('/');
        if (slash < 0)
            return true;
        at = slash == 0 ? QByteArray("/") : at.left(slash);
        struct stat info {};
        if (::lstat(at.constData(), &info) != 0) {
            pl::systemLog(QStringLiteral("groupItemsByLocation->FSGetCatalogInfo error: %1").arg(-errno));
            return false;
        }
        if (info.st_dev != device)
            return true;  // above the item's file system nothing can be a chosen folder of the same volume
        ancestors->push_back(info.st_ino);
        if (at == "/")
            return true;
    }
}
}  // namespace

std::vector<size_t> groupCandidatesByLocation(const std::vector<QVSVLocationCandidate>& candidates,
                                              QVSVLocationGroupingDelegate* delegate)
{
    const QString firstText = delegate ? delegate->infoText() : QString();
    if (delegate)
        delegate->updateFieldInfoWithString(
            QStringLiteral("%1 %2").arg(firstText, pl::localizedString(kGatheringDataKey)));
    std::vector<LocationRecord> records;  // newest last; read back to front
    int folders = 0;
    int looked = 0;
    for (size_t index = 0; index < candidates.size(); ++index) {
        const QVSVLocationCandidate& candidate = candidates[index];
        if (delegate && delegate->wasStopped())
            break;
        if (delegate)
            delegate->setAlreadyCheckedCount(++looked);
        struct stat info {};
        if (!candidate.isKnown || ::lstat(candidate.nativePath.constData(), &info) != 0)
            continue;
        LocationRecord record;
        record.nodeID = info.st_ino;
        record.volume = info.st_dev;
        record.isPlainFolder = candidate.isPlainFolder;
        record.index = index;
        // A chain that could not be read to its end is thrown away, so this record is never marked
        // as inside another; it can still hold others if it is a plain folder.
        if (!ancestorsOf(candidate.nativePath, info.st_dev, &record.ancestors))
            record.ancestors.clear();
        if (record.isPlainFolder)
            ++folders;
        records.push_back(std::move(record));
    }
    if (!records.empty()) {
        if (delegate)
            delegate->updateFieldInfoWithString(QStringLiteral("%1 %2").arg(firstText, pl::localizedString(kComparingKey)));
        if (folders > 0) {
            if (delegate)
                delegate->setAlreadyCheckedCount(0);
            int counted = 0;
            for (auto a = records.rbegin(); a != records.rend(); ++a) {
                if (delegate && delegate->wasStopped())
                    break;
                if (delegate)
                    delegate->setAlreadyCheckedCount(++counted);
                if (!a->isPlainFolder)
                    continue;
                for (LocationRecord& b : records) {
                    // The volume is compared because inode numbers repeat between file systems. A
                    // record already marked needs no second look, and two records of one item
                    // leave each other alone.
                    if (&b == &*a || b.inside || b.volume != a->volume || b.nodeID == a->nodeID)
                        continue;
                    if (std::find(b.ancestors.begin(), b.ancestors.end(), a->nodeID) != b.ancestors.end())
                        b.inside = true;
                }
            }
        }
    }
    // With the plain folder /A at 0, /A/x at 1 and /B/y at 2, record 1 has the inode of /A among
    // its ancestors and drops out, so the answer is {2, 0}. Candidates that were not known or
    // could not be read have no record and are missing too.
    std::vector<size_t> answer;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!record->inside)
            answer.push_back(record->index);
    }
    return answer;
}

QVSVFoundItemList QVSVFoundItemsController::groupItemsByLocation(const QVSVFoundItemList& items,
                                                                QVSVLocationGroupingDelegate* delegate)
{
    // The first call asks every item for its path before the stored references are read; the flag
    // spares later calls this pass.
    if (!allPathsAreGot) {
        for (const QVSVFoundItemPtr& item : allItems())
            item->path();
        allPathsAreGot = true;
    }
    std::vector<QVSVLocationCandidate> candidates;
    candidates.reserve(items.size());
    for (const QVSVFoundItemPtr& item : items)
        candidates.push_back({item->storedRef().nativePath.toByteArray(), item->isPlainFolder(), item->presentRef().has_value()});
    QVSVFoundItemList answer;
    for (const size_t index : groupCandidatesByLocation(candidates, delegate))
        answer.push_back(items[index]);
    return answer;
}
