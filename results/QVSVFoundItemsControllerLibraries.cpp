/*
 * Picks the found items that belong to a media or mail library, hands track IDs to AppleScript
 * calls, and passes dead records to a panel handler. The list getters share libraryItems, which
 * filters allItems() and sorts by name. A separate exchange under appSuppLock carries one criteria
 * map between threads: beginAppSuppRefresh empties the slot, updateAppSuppDictCriteria fills it
 * and waitForAppSuppDictCriteria takes it out, so the refresh has to begin before the answer can
 * arrive.
 */
#include "results/QVSVFoundItemsController.h"

#include "core/ui/bridges/QVSVApplescript.h"
#include "platform/strings.h"
#include "platform/system.h"

// The found items that are records of the iTunes, iPod, iPhoto, Aperture and Mail libraries, and what
// those libraries are told.

namespace {

inline const QString kApertureTable = QStringLiteral("Aperture");

// Created on first use and never destroyed, so it can still be called while other statics are torn
// down at exit. It is empty until setDeadRecordsHandler is called.
QVSVFoundItemsController::DeadRecordsHandler& deadRecordsHandler()
{
    static QVSVFoundItemsController::DeadRecordsHandler& handler = *new QVSVFoundItemsController::DeadRecordsHandler;
    return handler;
}

}  // namespace

// ---- library items ----

static QVSVFoundItemList libraryItems(const QVSVFoundItemList& all, const std::function<bool(const QVSVFoundItem&)>& keep)
{
    QVSVFoundItemList kept;
    for (const QVSVFoundItemPtr& item : all) {
        if (keep(*item))
            kept.push_back(item);
    }
    // The comparison heeds case, so "Zoo" comes before "ant"; items of equal name keep their order
    // from allItems().
    std::stable_sort(kept.begin(), kept.end(), [](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) {
        return a->name().compare(b->name()) < 0;
    });
    return kept;
}

void QVSVFoundItemsController::beginAppSuppRefresh()
{
    std::lock_guard guard(appSuppLock);
    appSuppAnswer.reset();
}

std::optional<QVariantMap> QVSVFoundItemsController::waitForAppSuppDictCriteria(const std::function<bool()>& cancelled)
{
    // An answer already there is taken even if the wait is cancelled. The 50 ms limit is needed
    // because nothing signals the condition when cancelled() turns true; without that function
    // only an answer ends the wait. cancelled() runs with appSuppLock held, so it must not call
    // the other two methods of this exchange.
    std::unique_lock guard(appSuppLock);
    while (!appSuppAnswer) {
        if (cancelled && cancelled())
            return std::nullopt;
        appSuppAnswered.wait_for(guard, std::chrono::milliseconds(50));
    }
    std::optional<QVariantMap> answer = std::move(appSuppAnswer);
    // Moving from an optional leaves it engaged; without the reset the next wait would return at
    // once with a moved-from map.
    appSuppAnswer.reset();
    return answer;
}

void QVSVFoundItemsController::updateAppSuppDictCriteria(const QVariantMap& criteria)
{
    {
        std::lock_guard guard(appSuppLock);
        appSuppAnswer = criteria;
    }
    appSuppAnswered.notify_all();
}

QVSVFoundItemList QVSVFoundItemsController::iTunesItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isSyncSong() && item.isiTunesTrackID(); });
}

QVSVFoundItemList QVSVFoundItemsController::iPodItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isSyncSong() && !item.isiTunesTrackID(); });
}

QVSVFoundItemList QVSVFoundItemsController::iPhotoItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isPhotoItem(); });
}

QVSVFoundItemList QVSVFoundItemsController::apertureItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isApertureItem(); });
}

QVSVFoundItemList QVSVFoundItemsController::mailItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isMailItem(); });
}

void QVSVFoundItemsController::createPlaylistWithName(const QString& name)
{
    QVSVApplescript scripts;
    const QVSVFoundItemList all = allItems();
    if (isiPhoto_) {
        // The IDs go one to a line, and the last one is closed by a newline too.
        QString ids;
        for (const QVSVFoundItemPtr& item : all) {
            if (item->isPhotoItem())
                ids += item->trackID().toString() + QLatin1Char('\n');
        }
        if (!ids.isEmpty())
            scripts.createiPhotoAlbum(ids, name);
        return;
    }
    QString iTunesIds, iPodIds;
    for (const QVSVFoundItemPtr& item : all) {
        if (!item->isSyncSong())
            continue;
        (item->isiTunesTrackID() ? iTunesIds : iPodIds) += item->trackID().toString() + QLatin1Char('\n');
    }
    if (!iTunesIds.isEmpty())
        scripts.createPlaylist(iTunesIds, true, name);
    if (!iPodIds.isEmpty())
        scripts.createPlaylist(iPodIds, false, name);
}

bool QVSVFoundItemsController::markApertureItems(const QVSVFoundItemList& items, bool trash, bool* masterImage)
{
    const QString key = trash ? (isMasterImages_ ? QStringLiteral("Duplicate_Master_to_trash")
                                                 : QStringLiteral("Duplicate_Version_to_trash"))
                              : (isMasterImages_ ? QStringLiteral("Duplicate_Master_to_move")
                                                 : QStringLiteral("Duplicate_Version_to_move"));
    // Clears an abort left from an earlier job. One that arrives while the IDs are collected makes
    // the method return false before Aperture is told anything; once the script call has begun,
    // the flag is not tested again in this method.
    jobIsAborted_ = false;
    QString ids;
    for (const QVSVFoundItemPtr& item : items) {
        if (jobIsAborted_.load())
            break;
        ids += item->trackID().toString() + QLatin1Char('\n');
    }
    // Filled in for an aborted job as well.
    if (masterImage)
        *masterImage = isMasterImages_;
    if (jobIsAborted_.load())
        return false;
    const bool done = QVSVApplescript().markApertureItems(ids, pl::localizedString(key, kApertureTable));
    if (done) {
        jobIsAborted_ = false;  // the marks are made: the list follows them whole
        removeFromList(items, false);
    }
    return done;
}

void QVSVFoundItemsController::showDeads(const QVariantList& deadRecords)
{
    showDeadRecordsPanel(deadRecords, isiPhoto_);
}

void QVSVFoundItemsController::showDeadRecordsPanel(const QVariantList& deadRecords, bool isiPhoto)
{
    if (deadRecordsHandler())
        deadRecordsHandler()(deadRecords, isiPhoto);
    else
        pl::systemLog(QStringLiteral("%1 dead library records found; no panel to show them").arg(deadRecords.size()));
}

void QVSVFoundItemsController::setDeadRecordsHandler(DeadRecordsHandler handler)
{
    deadRecordsHandler() = std::move(handler);
}
