/*
 * Creates the start-up baskets once the found items are listed, then gathers and counts their
 * contents on worker threads. startFill marks a basket as filling, its job collects and counts the
 * items, and a queued call brings the result to the row on the window's thread. A generation
 * number taken before the work lets a basket refuse a result that was overtaken by a change, after
 * which it is evaluated again. columnLock guards the basket vector, the controller's notification
 * lock guards the links from items to baskets, and the closing flag makes jobs and queued calls
 * stop early.
 */
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketCntrlInternal.h"

#include "baskets/QVSVBasketJobs.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/state/ApplicationState.h"
#include "core/state/BoundedWait.h"
#include "core/ui_text/FillPlaceholders.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"
#include "smart_baskets/SmartBasketSaving.h"

#include <algorithm>
#include <chrono>

#include <QPointer>

// The basket column's filling jobs: the baskets made when the list is made, and their items counted or
// evaluated on worker threads.

using namespace basket_cntrl;

namespace {
// The info line when a saved basket names playlists, albums or mailboxes its library no longer holds.
const QString kMissingContainersKey = QStringLiteral("Missing_Containers");

const QString kLabelBasketToolTipKey = QStringLiteral("Label_Basket_ToolTip");

// The Aperture application and its library's version, as the list was given them: the window's thread
// never reads them itself.
label_baskets::ApertureFacts apertureFacts(const QVSVFoundItemsController& controller)
{
    const QVSVSearchedAperture aperture = controller.searchedAperture();
    return {aperture.applicationPath, aperture.libraryVersion};
}

}  // namespace

// The baskets are all appended first, then the ids to wait for are recorded, and the fills start
// last. startUpBasketsFilled follows when the last recorded fill has ended.
void QVSVBasketCntrl::listCreated()
{
    if (!controller || closing.load())
        return;
    listMade = true;
    if (result_prefs::boolValue(result_prefs::showSorvaneLabel, true)) {
        // One basket per label the search gave out; a search of one place gave out none.
        const std::vector<label_baskets::Entry> entries =
            label_baskets::labelBasketRecords(controller->searchedLocations(), apertureFacts(*controller));
        if (entries.size() > 1) {
            const QString toolTipBase = pl::localizedString(kLabelBasketToolTipKey);
            for (const label_baskets::Entry& entry : entries) {
                label_baskets::LabelBasketInfo info = label_baskets::readLabelBasketRecord(entry.record);
                auto basket = std::make_shared<QVSVLabelBasketController>(int16_t(entry.label), info.name);
                basket->setToolTip(label_baskets::labelBasketToolTip(toolTipBase, info));
                basket->setLabelInfo(std::move(info));
                appendBasket(basket);
            }
        }
    }
    // The default baskets and those marked to load always, by "Basket id"; filled at once.
    for (const QVariant& value : saved_baskets::sortedByIdBasketsDictionary(savedBaskets())) {
        if (saved_baskets::isLoadedAtStart(value.toMap()))
            addSavedSmartBasket(value.toMap(), false);
    }
    if (!controller->strategyBasketCriteria().isEmpty())
        createStrategyBasket(controller->strategyBasketCriteria());
    std::vector<std::shared_ptr<QVSVBasketController>> toFill;
    {
        // The lock is held just for the copy. The loops below work on shared pointers, which keep
        // the baskets alive without holding up other users of the column.
        std::lock_guard guard(columnLock);
        toFill = baskets;
    }
    startUpEndPending = true;
    for (const auto& basket : toFill) {
        // Manual and search baskets are given their items directly, so there is no fill to wait
        // for.
        if (basket->kind() != QVSVBasketKind::Manual && basket->kind() != QVSVBasketKind::Search)
            startUpFills.insert(basket->basketId());
    }
    // With no fill to wait for, no fill end would trigger the final step. It is queued so that it
    // runs after this method has returned to the event loop.
    if (startUpFills.empty())
        QMetaObject::invokeMethod(this, [this] { startUpBasketsFilled(); }, Qt::QueuedConnection);
    for (const auto& basket : toFill) {
        if (basket->kind() == QVSVBasketKind::Manual || basket->kind() == QVSVBasketKind::Search)
            continue;
        if (auto* smart = qobject_cast<QVSVSmartBasket*>(viewAt(indexOfBasketId(basket->basketId())))) {
            // Filled at start-up: greyed and not selectable until it holds its items.
            smart->setLoadDefaultIsWorking(true);
            showBasketIcon(smart->imageBtn(), QStringLiteral("Empty_Smart_Basket_Disabled"));
        }
        startFill(basket);
    }
}

// Runs the work on a thread of its own. The jobs vector is changed without a lock, so calls must
// not overlap. The work must not let an exception escape, as that would end the process.
void QVSVBasketCntrl::startJob(std::function<void()> work)
{
    if (closing.load())
        return;
    // The threads of jobs that have ended are joined here, so that a long session does not keep them.
    std::erase_if(jobs, [](Job& job) {
        // Joining a thread that is still working would block the caller, so just those that have
        // raised their flag are joined.
        if (!job.ended->load())
            return false;
        job.thread.join();
        return true;
    });
    // Counted before the thread exists, so that the decrement at its end cannot come first.
    ++runningJobs;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    jobs.push_back({std::thread([this, ended, work = std::move(work)] {
                        // A job that gets its turn after closing skips the work but still lowers
                        // the count and raises its flag.
                        if (!closing.load())
                            work();
                        --runningJobs;
                        *ended = true;
                    }),
                    ended});
}

void QVSVBasketCntrl::startFill(const std::shared_ptr<QVSVBasketController>& basket)
{
    // Set before the thread starts, so that deleteBasketAtIndex refuses the basket from now on and
    // fillAgainIfDropped starts no second fill.
    basket->setFilling(true);
    refreshBasket(basket->basketId());
    QVSVFoundItemsController* foundItems = controller;
    // Read before the job starts, so that a change made while the thread is still starting also
    // counts as newer than this fill.
    const int generation = basket->generation();
    // The job holds the basket by shared pointer, so it outlives its removal from the column.
    startJob([this, basket, foundItems, generation] {
        QVSVFoundItemList items;
        std::shared_ptr<const QVSVFoundItemList> allItems;  // the list itself, read in place
        switch (basket->kind()) {
        case QVSVBasketKind::All:
            allItems = foundItems->sharedAllItems();
            break;
        case QVSVBasketKind::Label:
            items = foundItems->itemsForLabel(basket->theSorvaneLabel());
            break;
        case QVSVBasketKind::Smart:
        {
            items = evaluateSmartBasket(basket, *foundItems);
            if (!basket->setItemsOfGeneration(items, generation)) {
                // Its criteria changed meanwhile: this result is of the old ones; it is computed again.
                {
                    // The refused items may already carry a link to this basket; it is taken off,
                    // or they would claim a basket that does not hold them.
                    std::lock_guard itemsGuard(foundItems->notificationLock());
                    for (const QVSVFoundItemPtr& item : items)
                        item->removeBasket(basket.get());
                }
                // Cleared before the retry is queued, because the retry passes over a basket that
                // is still filling.
                basket->setFilling(false);
                QMetaObject::invokeMethod(
                    this,
                    [this, basket] {
                        // By the time this runs the basket may be deleted, filled by another job
                        // or filling again; in each case there is nothing to start.
                        if (!closing.load() && indexOfBasketId(basket->basketId()) >= 0 && !basket->isComputed()
                            && !basket->isFilling())
                            startFill(basket);
                    },
                    Qt::QueuedConnection);
                // The start-up id stays recorded here: the fill that takes over reports the end.
                return;
            }
            break;
        }
        default:
            // These baskets already hold their items, so the job just counts them.
            items = basket->items();
        }
        if (closing.load())
            return;
        // Counted before the flag drops, so that the refresh queued below finds the totals ready.
        countBasket(*basket, allItems ? *allItems : items);
        basket->setFilling(false);
        // The id travels rather than the row index, since rows may shift before the queued call
        // runs.
        const int basketId = basket->basketId();
        QMetaObject::invokeMethod(
            this,
            [this, basketId] {
                if (closing.load())
                    return;  // a fill let go at Quit that came back: its window is gone
                if (auto* smart = qobject_cast<QVSVSmartBasket*>(viewAt(indexOfBasketId(basketId))))
                    smart->setLoadDefaultIsWorking(false);
                refreshBasket(basketId);
                // If the items were dropped after the result was stored, a new fill has begun, and
                // that one reports the end of start-up and shows the basket.
                if (fillAgainIfDropped(basketId))
                    return;
                startUpFillEnded(basketId);
                if (indexOfBasketId(basketId) == currSelected() && basketId != kAllItemsBasketId)
                    showSelectedBasket();
            },
            Qt::QueuedConnection);
    });
}

void QVSVBasketCntrl::letGoOfStuckFills()
{
    // Turning the event loop below may destroy a column; its QPointer then becomes null and the
    // column is passed over.
    std::vector<QPointer<QVSVBasketCntrl>> filling;
    for (QVSVBasketCntrl* column : liveColumns()) {
        column->fillsLetGo = false;
        if (column->isWorking())
            filling.emplace_back(column);
    }
    if (filling.empty())
        return;
    const auto anyFills = [&filling] {
        return std::any_of(filling.cbegin(), filling.cend(),
                           [](const QPointer<QVSVBasketCntrl>& column) { return column && column->isWorking(); });
    };
    // The loop is turned instead of sleeping because a fill may itself be waiting for a call
    // queued to this thread, as in criteriaWithLibrariesOfThisWindow. The wait ends early once no
    // column is working.
    turnEventLoopWhile(anyFills, std::chrono::milliseconds(kStuckFillGraceMs));
    for (const QPointer<QVSVBasketCntrl>& column : filling) {
        if (column && column->isWorking()) {
            column->fillsLetGo = true;
            qWarning("A basket fill did not end within the grace of Quit (a volume does not answer): it is left to "
                     "the end of the process");
        }
    }
}

// A working column holds its window unless its fills were let go and the application is
// terminating. The mark alone is not enough, so a column let go in a Quit that does not go through
// holds its window again.
bool QVSVBasketCntrl::fillsHoldTheWindow() const
{
    return isWorking() && !(fillsLetGo.load() && ApplicationTerminatedNow());
}

void QVSVBasketCntrl::startUpFillEnded(int basketId)
{
    // Ids that are not awaited are ignored, so later fills do not count. With 3 and 5 recorded,
    // the end of 3 leaves 5 and returns; the end of 5 empties the set and goes on.
    if (!startUpEndPending || !startUpFills.erase(basketId) || !startUpFills.empty())
        return;
    startUpBasketsFilled();
}

void QVSVBasketCntrl::startUpBasketsFilled()
{
    if (!startUpEndPending || closing.load() || !controller)
        return;
    // Cleared before the controller is called, so that the steps below run once for each
    // listCreated.
    startUpEndPending = false;
    if (controller->isDeads() && !controller->deadItems().isEmpty())
        controller->showDeads(controller->deadItems());
    if (controller->isPlaylist())
        controller->createPlaylistWithName(controller->playlistName());
}

// Returns true when a new fill was started, which tells the caller to leave the closing steps to
// that fill. A basket that is computed or already filling is left as it is.
bool QVSVBasketCntrl::fillAgainIfDropped(int basketId)
{
    // A removal dropped the items while this fill ran: the basket is evaluated over what is left.
    std::shared_ptr<QVSVBasketController> basket = basketWithId(basketId);
    if (closing.load() || !basket || basket->kind() != QVSVBasketKind::Smart || basket->isComputed()
        || basket->isFilling())
        return false;
    startFill(basket);
    return true;
}

// Must run on a worker thread: it waits for an answer that is requested through a call queued to
// the window's thread. When no refresh is needed or possible, or closing cuts the wait short, the
// basket's criteria come back unchanged.
QVariantMap QVSVBasketCntrl::criteriaWithLibrariesOfThisWindow(const QVSVBasketController& basket,
                                                               QVSVFoundItemsController& foundItems)
{
    const QVariantMap criteria = basket.criteria();
    const sb_saving::CoveredLibraries covered{foundItems.isiTunes() || foundItems.isiPod(), foundItems.isiPhoto(),
                                              foundItems.isAperture(), foundItems.isMail()};
    if (!sb_saving::needsLibraryRefresh(criteria, covered) || !smart_basket_editor::isInstalled())
        return criteria;
    // One refresh runs at a time, and the lock is kept until this method returns, so that answers
    // to two baskets do not mix. It is tried in steps of 50 ms so that closing is noticed while
    // another basket has its turn.
    std::unique_lock refreshGuard(appSuppRefreshLock, std::defer_lock);
    while (!refreshGuard.try_lock_for(std::chrono::milliseconds(50)))
        if (closing.load())
            return criteria;
    // Begun before the request is queued, so that no answer can arrive ahead of it.
    foundItems.beginAppSuppRefresh();
    QPointer<QVSVBasketCntrl> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, criteria] {
            if (!self || self->closing.load() || !self->controller)
                return;
            // Without an editor the criteria are handed to the controller as they are.
            if (QVSVSmartBasketEditor* editor = self->smartEditor())
                editor->criteriaAppSuppIsIn(criteria, self->controller);
            else
                self->controller->updateAppSuppDictCriteria(criteria);
        },
        Qt::QueuedConnection);
    const std::optional<QVariantMap> answer =
        foundItems.waitForAppSuppDictCriteria([this] { return closing.load(); });
    if (!answer)
        return criteria;
    const sb_saving::RefreshedCriteria refreshed = sb_saving::mergeRefreshedCriteria(criteria, *answer);
    if (!refreshed.description.isEmpty()) {
        // The description tells this window's counts of the containers gathered again.
        QMetaObject::invokeMethod(this, [self, basketId = basket.basketId(), description = refreshed.description,
                                         rules = refreshed.criteria] {
            if (!self || self->closing.load())
                return;
            // Looked up again by id, because the basket may have been deleted since the call was
            // queued.
            if (std::shared_ptr<QVSVBasketController> shown = self->basketWithId(basketId)) {
                shown->setDescription(saved_baskets::descriptionForCriteria(description, rules, self->labelNames()));
                self->refreshBasket(basketId);
            }
        }, Qt::QueuedConnection);
    }
    if (!refreshed.missingContainers.isEmpty()) {
        // Two missing containers A and B fill the second placeholder as "A, B"; the first takes
        // the basket's title.
        const QString text = FillPlaceholders(pl::localizedString(kMissingContainersKey),
                                              {basket.title(), refreshed.missingContainers.join(QStringLiteral(", "))});
        QMetaObject::invokeMethod(this, [self, text] {
            if (self)
                emit self->infoText(text);
        }, Qt::QueuedConnection);
    }
    return refreshed.criteria;
}

// The criteria are refreshed first and then have their basket ids replaced by pointers, which the
// collection step uses to leave those baskets out.
QVSVFoundItemList QVSVBasketCntrl::evaluateSmartBasket(const std::shared_ptr<QVSVBasketController>& basket,
                                                       QVSVFoundItemsController& foundItems)
{
    // The left-out baskets are those of this window now; they stay alive while the evaluation runs.
    std::vector<std::shared_ptr<QVSVBasketController>> leftOut;
    const QVariantMap criteria =
        saved_baskets::resolveBasketArray(criteriaWithLibrariesOfThisWindow(*basket, foundItems), [this, &leftOut](int id) -> QVSVItemBasket* {
            std::shared_ptr<QVSVBasketController> found = basketWithId(id);
            // An id that is gone, or whose basket does not hold its own items, resolves to null.
            if (!found || !found->holdsOwnItems())
                return nullptr;
            leftOut.push_back(found);
            return found.get();
        });
    return basket_jobs::collectSmartItems(foundItems, *basket, criteria, [this] { return allNotEmptyUsersBaskets(); });
}

void QVSVBasketCntrl::fillSmartBasketsAgainLater()
{
    // One job handles the baskets in turn, and the current list is displayed again after the last
    // of them.
    startJob([this] {
        evaluateSmartBasketsAgain();
        if (controller && !closing.load())
            controller->displayCurrentList(currSelected());
    });
}

// Runs on the job's thread. Smart baskets that are neither computed nor filling are passed over,
// as they have no result that could be out of date.
void QVSVBasketCntrl::evaluateSmartBasketsAgain()
{
    if (!controller || closing.load())
        return;
    std::vector<std::shared_ptr<QVSVBasketController>> smart;
    {
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets)
            if (basket->kind() == QVSVBasketKind::Smart && (basket->isComputed() || basket->isFilling()))
                smart.push_back(basket);
    }
    // In column order, so that a basket that leaves out another one sees its new content.
    for (const auto& basket : smart) {
        if (closing.load())
            return;
        // startFilling tells whether a fill was already under way. If so, the filling flag belongs
        // to that job, and this loop leaves it alone when it moves on.
        const bool fillRuns = basket->startFilling();
        const QVSVFoundItemList held = basket->forgetItems();  // a running fill's result is dropped
        {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : held)
                item->removeBasket(basket.get());
        }
        if (fillRuns) {
            // That fill's result is of the items before: whichever ends last starts it again.
            const int basketId = basket->basketId();
            QMetaObject::invokeMethod(this, [this, basketId] { fillAgainIfDropped(basketId); }, Qt::QueuedConnection);
            continue;
        }
        // Read after forgetItems, so that dropping the old items does not make this evaluation's
        // own result look outdated.
        const int generation = basket->generation();
        QVSVFoundItemList items = evaluateSmartBasket(basket, *controller);
        // A refusal means the basket changed again during the evaluation: its totals are not
        // counted from these items, and their links are taken off.
        if (basket->setItemsOfGeneration(items, generation)) {
            countBasket(*basket, items);
        } else {
            std::lock_guard itemsGuard(controller->notificationLock());
            for (const QVSVFoundItemPtr& item : items)
                item->removeBasket(basket.get());
        }
        basket->setFilling(false);
        const int basketId = basket->basketId();
        QMetaObject::invokeMethod(this, [this, basketId] { refreshBasket(basketId); }, Qt::QueuedConnection);
    }
}

void QVSVBasketCntrl::changeAllBasketIcon(int)
{
    // Totals are recounted from the store: the items really held, never a figure handed in.
    if (!controller || closing.load())
        return;
    // The basket of all items sits at index 0.
    auto all = basketAtIndex(0);
    QVSVFoundItemsController* foundItems = controller;
    // Queued to the window's thread, since the row is refreshed and startJob is called there. The
    // row is drawn twice: as filling before the count, and with its totals after it.
    QMetaObject::invokeMethod(
        this,
        [this, all, foundItems] {
            if (closing.load())
                return;
            all->setFilling(true);
            refreshBasket(kAllItemsBasketId);
            startJob([this, all, foundItems] {
                countBasket(*all, foundItems->allItems());
                all->setFilling(false);
                QMetaObject::invokeMethod(this, [this] { refreshBasket(kAllItemsBasketId); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

// Counts until the totals are complete or no size arrived during the count. If packageAnswers is 7
// before and after a count that leaves two packages unmeasured, their sizes are requested and the
// method ends; if it has become 8, the items are counted again.
void QVSVBasketCntrl::countBasket(QVSVBasketController& basket, const QVSVFoundItemList& items)
{
    // A package measured while the items were counted may have been read before its size came: counted
    // again then, so that no total stays short of an answer already given.
    for (;;) {
        // Read before the count: read afterwards, an answer that came during the count would go
        // unnoticed.
        const int answers = packageAnswers.load();
        const std::vector<QVSVFoundItemId> unmeasured = basket.countAndSize(items);
        if (unmeasured.empty())
            return;
        if (packageAnswers.load() == answers) {
            if (controller)
                controller->wantPackageSizes(unmeasured);
            return;
        }
    }
}

void QVSVBasketCntrl::packageSizesKnown()
{
    // Raised before the column is searched. A count still running then sees the new number and
    // repeats itself, while a finished one is found below by its unmeasured mark.
    ++packageAnswers;
    if (!controller || closing.load())
        return;
    std::vector<std::shared_ptr<QVSVBasketController>> waiting;
    {
        std::lock_guard guard(columnLock);
        for (const auto& basket : baskets)
            if (basket->countedUnmeasured())
                waiting.push_back(basket);
    }
    // No thread is started when no basket lacks a size.
    if (waiting.empty())
        return;
    QVSVFoundItemsController* foundItems = controller;
    // One job recounts the waiting baskets in turn, and each row is refreshed as soon as its own
    // count is done.
    startJob([this, waiting, foundItems] {
        for (const auto& basket : waiting) {
            if (closing.load())
                return;
            switch (basket->kind()) {
            case QVSVBasketKind::All:
                countBasket(*basket, *foundItems->sharedAllItems());
                break;
            case QVSVBasketKind::Label:
                // The label's items are asked for again from the found items, as in startFill; the
                // default case counts what the basket itself holds.
                countBasket(*basket, foundItems->itemsForLabel(basket->theSorvaneLabel()));
                break;
            default:
                countBasket(*basket, basket->items());
            }
            QMetaObject::invokeMethod(
                this,
                [this, basketId = basket->basketId()] {
                    if (!closing.load())
                        refreshBasket(basketId);
                },
                Qt::QueuedConnection);
        }
    });
}
