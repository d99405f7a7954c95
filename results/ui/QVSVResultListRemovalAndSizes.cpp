// The result list's background jobs: dropping gone items from the list, and measuring folder and package sizes.

#include "results/ui/QVSVResultList.h"

#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVResultListInternal.h"
#include "results/ui/QVSVResultPanel.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

namespace {

// Runs the list's slow work away from the interface: a thread that drops gone items, one job that
// measures folders and another that measures packages on demand. Removal and folder sizing share
// jobDidTerminate_ and startTime_, which the panel polls to show and end its progress line, so a
// job sets them before it asks for that line and resets them when it ends. Package sizing runs
// without a progress line. Once windowWillClose_ is set no new job starts, and the end handlers
// leave the views alone.
inline const QString kRemoveInProgressKey = QStringLiteral("RemoveInProgress");
inline const QString kCalcFoldersSizeKey = QStringLiteral("CalcFoldersSize");
inline const QString kCalcFolderRemovedKey = QStringLiteral("Calc_Folder_Removed");
// The folder count on the progress line is renewed ten times a second.
constexpr int kFolderSizeTickMs = 100;

}  // namespace

using result_list_internal::kCalculateFoldersSizeNote;
using result_list_internal::formattedNumber;

// False means only that the list is busy and the removal was not taken on. True covers the rest:
// removal started, none of the ids in the list any more, or the window closing.
bool QVSVResultList::removeGoneItems(const QList<quint64>& ids, bool isTrashed, bool notShowStop)
{
    if (!listIsFree() || windowWillClose_)
        return windowWillClose_;
    QVSVFoundItemList items;
    for (const quint64 id : ids)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(id)))
            items.push_back(item);
    if (items.empty())
        return true;
    // A thread that has finished stays joinable until it is joined, and assigning to a joinable
    // std::thread ends the program.
    if (removeThread.joinable())
        removeThread.join();
    // These flags come before the progress call below: the panel reads isRemoving() and
    // notShowStop() there to decide on the Stop button, and its timer ends the line as soon as
    // jobDidTerminate() is true.
    jobDidTerminate_ = false;
    isRemoving_ = true;
    notShowStop_ = notShowStop;
    controller->setJobIsAborted(false);
    startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidStart();
    if (panel)
        panel->installProgressTimerWithMessage(FillPlaceholders(pl::localizedString(kRemoveInProgressKey),
                                                                {formattedNumber(double(items.size()))}));
    // The thread works on its own copy of the item list, which outlives this call.
    removeThread = std::thread([this, items, isTrashed] {
        controller->removeFromList(items, isTrashed);
        if (windowWillClose_)
            return;
        // The end is queued to the list's own thread, because flags, baskets and labels belong to
        // the interface.
        QMetaObject::invokeMethod(this, [this] {
            isRemoving_ = false;
            jobDidTerminate_ = true;
            if (controller->basketCntrl())
                controller->basketCntrl()->jobForDisplayingDidEnd();
            startTime_ = 0;
            groupInfoForGroupId();
            // Sent last, so that a receiver finds the removal flags already reset.
            emit removalDidEnd();
        }, Qt::QueuedConnection);
    });
    return true;
}

// ---- folder sizes ----

bool QVSVResultList::isGatheringSize() const
{
    return folderSizes_ && folderSizes_->isRunning();
}

void QVSVResultList::calculateFoldersSizeSwitch()
{
    // Brings the job in line with the setting: on starts it, off stops one that exists.
    if (QVSVFoundItemServices::current().calculateFolderSize())
        calculateFoldersSize();
    else if (folderSizes_)
        folderSizes_->stop();
}

void QVSVResultList::calculateFoldersSize()
{
    if (controller->excludeFolder() || windowWillClose_ || isGatheringSize())
        return;
    // Job and timer are made at the first use and kept for later runs, so their signals are
    // connected only once.
    if (!folderSizes_) {
        auto measure = [](const QString& path) { return quint64(QVSVFoundItemServices::current().folderSize(path)); };
        // The size goes to the item that still carries the id: one removed meanwhile is not found.
        auto apply = [this](QVSVFoundItemId id, quint64 size) {
            if (QVSVFoundItemPtr item = controller->itemWithId(id))
                item->setFolderSize(size);
        };
        folderSizes_ = std::make_unique<QVSVFolderSizeJob>(measure, apply);
        connect(folderSizes_.get(), &QVSVFolderSizeJob::finished, this,
                [this](const QVSVFolderSizeJob::Result& result) { folderSizesEnded(result.stopped); });
        folderSizeTimer_ = new QTimer(this);
        folderSizeTimer_->setInterval(kFolderSizeTickMs);
        connect(folderSizeTimer_, &QTimer::timeout, this, &QVSVResultList::updateFolderSizeProgress);
    }
    // A copy of the shown list taken now: the job never reads rows that a sort or a removal moves.
    QList<QVSVFolderSizeJob::Entry> entries;
    // An item that is not a plain folder goes in with an empty path, so the entries can outnumber
    // the folder count handed to start().
    for (const QVSVFoundItemPtr& item : controller->items())
        entries.append({item->id(), item->isPlainFolder() ? item->nativePath() : QString()});
    sizeHasActivated_ = false;
    folderSizes_->start(std::move(entries), controller->foldersCount());
    folderSizeTimer_->start();
}

void QVSVResultList::updateFolderSizeProgress()
{
    if (!folderSizes_ || !folderSizes_->isRunning())
        return;
    // The progress line is taken only while no other job of the list holds it.
    if (!sizeHasActivated_ && jobDidTerminate_.load()) {
        // Claimed once per run. While another job holds the line the sizes are measured without a
        // message, and each tick tries again.
        sizeHasActivated_ = true;
        if (controller->basketCntrl())
            controller->basketCntrl()->jobForDisplayingDidStart();
        jobDidTerminate_ = false;
        startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }
    if (sizeHasActivated_ && panel)
        panel->installProgressTimerWithMessage(FillPlaceholders(
            pl::localizedString(kCalcFoldersSizeKey),
            {formattedNumber(folderSizes_->calculatedFolders()), formattedNumber(folderSizes_->foldersCount())}));
}

void QVSVResultList::folderSizesEnded(bool stopped)
{
    if (folderSizeTimer_)
        folderSizeTimer_->stop();
    if (windowWillClose_)
        return;
    // The sizes were set on the items behind the model's back, so all cells are announced as
    // changed. An empty list has no last cell to name and is skipped.
    const int rows = itemsModel->rowCount();
    if (rows > 0)
        emit itemsModel->dataChanged(itemsModel->index(0, 0), itemsModel->index(rows - 1, itemsModel->columnCount() - 1));
    // Only a run that claimed the progress line gives it back; otherwise jobDidTerminate_ may
    // belong to another job, which would be shown as ended while it still runs.
    if (sizeHasActivated_) {
        sizeHasActivated_ = false;
        jobDidTerminate_ = true;
        if (controller->basketCntrl())
            controller->basketCntrl()->jobForDisplayingDidEnd();
        startTime_ = 0;
    }
    if (stopped && panel)
        panel->installInfoTimer(kCalcFolderRemovedKey);
    emit folderSizesDidEnd();
}

quint64 QVSVResultList::shownNoFolderSize(QVSVFoundItem& item)
{
    // A package is never walked for the information line: it counts once its worker has measured it.
    uint64_t bytes = 0;
    // With folder sizing off, an unmeasured package counts as 0 for now and its measuring is
    // requested; the total is made again when the size arrives.
    if (item.isPackage() && !QVSVFoundItemServices::current().calculateFolderSize() && !item.sizeIfKnown(&bytes)) {
        packageSizeWanted(item.id());
        return 0;
    }
    return item.noFolderSize();
}

void QVSVResultList::packageSizeWanted(QVSVFoundItemId id)
{
    if (windowWillClose_ || packageSizesAsked_.contains(id))
        return;
    const QVSVFoundItemPtr item = controller->itemWithId(id);
    if (!item)
        return;
    // Remembering the id keeps later repaints from queuing the same package again.
    packageSizesAsked_.insert(id);
    packageSizesWaiting_.append({id, item->nativePath()});
    if (!packageSizes_) {
        auto measure = [](const QString& path) { return quint64(QVSVFoundItemServices::current().folderSize(path)); };
        auto apply = [this](QVSVFoundItemId measured, quint64 size) {
            if (QVSVFoundItemPtr found = controller->itemWithId(measured))
                found->setPackageSize(size);
        };
        packageSizes_ = std::make_unique<QVSVFolderSizeJob>(measure, apply);
        connect(packageSizes_.get(), &QVSVFolderSizeJob::finished, this, [this] {
            if (windowWillClose_)
                return;
            itemsModel->sizesChanged();
            // The order matters: -1 forces the recount, and the current group is put back after
            // it.
            oldCurrSelectedGroup = -1;  // the group's total is counted again with the sizes now known
            groupInfoForGroupId();
            oldCurrSelectedGroup = currSelectedGroup_;
            if (controller->basketCntrl())
                controller->basketCntrl()->packageSizesKnown();
            // Picks up the packages asked for while this run was under way.
            startPackageSizes();
        });
    }
    // Asked while a cell is painted: the job starts after the paint.
    QMetaObject::invokeMethod(this, &QVSVResultList::startPackageSizes, Qt::QueuedConnection);
}

void QVSVResultList::startPackageSizes()
{
    // A request made during a run simply stays in the waiting list; the end of that run calls this
    // again.
    if (windowWillClose_ || !packageSizes_ || packageSizes_->isRunning() || packageSizesWaiting_.isEmpty())
        return;
    // Counted first, since the exchange in the next statement empties the waiting list.
    const int count = int(packageSizesWaiting_.size());
    packageSizes_->start(std::exchange(packageSizesWaiting_, {}), count);
}

void QVSVResultList::abortJobAction()
{
    // The setting is turned off before the note goes out, so whoever answers the note reads the
    // new value. The job is not stopped here directly.
    result_prefs::setValue(result_prefs::calculateFolderSize, false);
    pl::NotificationCenter::defaultCenter().post(kCalculateFoldersSizeNote, pl::bundleIdentifier());
}
