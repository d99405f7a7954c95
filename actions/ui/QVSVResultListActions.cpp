/*
 * Takes a result list's items to the Trash or to a folder and brings the list in line with what
 * the job did. A request passes a gate, its items are parked in the engine while the move panel
 * asks for options, and continueToMove turns the answer into a job; a drag skips the panel. Before
 * a job starts its items are marked as taken, here and by notification in the other windows. When
 * it ends the marks are given back for what stayed, and what went is queued until the list accepts
 * the removal.
 */
#include "actions/ui/QVSVResultListActions.h"

#include "actions/QVSVFoundItemMoves.h"
#include "actions/ui/QVAliasWindow.h"
#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"
#include "results/QVSVFoundItemsController.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <QAction>
#include <QApplication>

#include <thread>

namespace {
constexpr int kPendingRetryMs = 200;
const QString kNoItemsToMove = QStringLiteral("No_Items_To_Move");

// The items of a window that lie at one of the paths or inside one of the folders.
QVSVFoundItemList itemsAtOrInside(const QVSVFoundItemList& items, const QVariantList& paths, const QVariantList& folders)
{
    // A folder counts as a match itself and also covers what lies below it; a plain path matches
    // only exactly.
    QSet<QByteArray> exact, inside;
    for (const QVariant& path : paths)
        exact.insert(path.toByteArray());
    for (const QVariant& folder : folders) {
        exact.insert(folder.toByteArray());
        inside.insert(folder.toByteArray());
    }
    QVSVFoundItemList found;
    for (const QVSVFoundItemPtr& item : items) {
        const QByteArray path = item->storedRef().nativePath.toByteArray();
        bool covered = exact.contains(path);
        // Walks up the parents: for /a/b/c.txt it looks up /a/b, then /a, and stops before the
        // root. Whole path parts are compared, so folder /a/b does not cover /a/bc.
        for (qsizetype slash = path.lastIndexOf('/'); !covered && !inside.isEmpty() && slash > 0;
             slash = path.lastIndexOf('/', slash - 1))
            covered = inside.contains(path.left(slash));
        if (covered)
            found.push_back(item);
    }
    return found;
}

QString senderOf(const pl::Notification& note)
{
    return note.userInfo.value(kSenderKey).toString();
}
}  // namespace

QVSVResultListActions::QVSVResultListActions(Context context, QObject* parent)
    : QObject(parent), context_(std::move(context))
{
    // The engine is a child of this object and the progress sheet is a child of the engine, so
    // neither is deleted by hand.
    engine_ = new QVSVMoveToTrash(this);
    alerts_ = std::make_unique<QVSVMoveAlerts>(context_.window);
    questions_ = alerts_.get();
    engine_->setQuestions(questions_);
    progress_ = new QVSVMoveProgressSheet(engine_, context_.window);
    // A question of the job stays in front of the sheet that comes up while it waits.
    alerts_->setProgressSheet(progress_->panel(), [this] { progress_->showWithQuestion(); });
    connect(progress_, &QVSVMoveProgressSheet::panelShown, this, [this] { alerts_->bringQuestionForward(); });
    undoAction_ = new QAction(this);
    undoAction_->setEnabled(false);
    undoAction_->setShortcut(QKeySequence::Undo);
    connect(undoAction_, &QAction::triggered, this, [this] {
        if (!engine_->undoMove())
            QApplication::beep();
    });
    connect(engine_, &QVSVMoveToTrash::undoChanged, this, [this](bool available, const QString& name) {
        undoAction_->setEnabled(available);
        undoAction_->setText(name);
    });
    // The progress sheet connected to this signal earlier, in its constructor, and Qt calls slots
    // in the order of connection. So the sheet is hidden before jobFinished puts up a report.
    connect(engine_, &QVSVMoveToTrash::jobFinished, this, &QVSVResultListActions::jobFinished);
    // The marking of library items reads the model's stop flag, not the engine's.
    connect(engine_, &QVSVMoveToTrash::stopRequested, this, [this] {
        if (context_.foundItemsCntrl)
            context_.foundItemsCntrl->abortJob();
    });
    pendingTimer_.setInterval(kPendingRetryMs);
    connect(&pendingTimer_, &QTimer::timeout, this, &QVSVResultListActions::tryPendingRemoval);
}

QVSVResultListActions::~QVSVResultListActions() = default;

void QVSVResultListActions::setQuestions(QVSVMoveQuestions* questions)
{
    // Kept here as well as in the engine, because this class shows some reports itself, such as
    // the one for links that were not made.
    questions_ = questions;
    engine_->setQuestions(questions);
}

QVSVMovePanel* QVSVResultListActions::movePanel()
{
    if (!movePanel_)
        movePanel_ = std::make_unique<QVSVMovePanel>();
    return movePanel_.get();
}

bool QVSVResultListActions::isBusy() const
{
    // A removal still waiting counts as busy: the list then holds rows whose items have already
    // gone.
    return engine_->isBusy() || !pendingRemovals_.isEmpty();
}

bool QVSVResultListActions::gateAllows(const QVSVMoveItems& items)
{
    // Without a listIsFree callback the list counts as free. The other conditions still hold, so
    // an empty selection or a running job is refused with a beep and counted in refusals_.
    const bool listFree = !context_.listIsFree || context_.listIsFree();
    if (items.isEmpty() || !listFree || engine_->isBusy() || !pendingRemovals_.isEmpty()) {
        ++refusals_;
        QApplication::beep();
        return false;
    }
    return true;
}

// True means that the panel was asked for, not that anything was moved; the job starts in
// continueToMove. The items must be parked before the panel opens, since its totals and the final
// request are read from the engine's parked items.
bool QVSVResultListActions::trashItems(const QVSVMoveItems& items, const QString& infoKey)
{
    if (!gateAllows(items))
        return false;
    engine_->parkItemsToMove(items);
    measureParkedSizes(items);
    sendMoveAction(infoKey, true);
    return true;
}

bool QVSVResultListActions::moveItems(const QVSVMoveItems& items, const QString& infoKey, const QString& destination)
{
    if (!gateAllows(items))
        return false;
    engine_->parkItemsToMove(items);
    // Parked beside the items and read back in continueToMove, as the panel's answer does not
    // carry the destination.
    engine_->parkDestination(destination);
    measureParkedSizes(items);
    sendMoveAction(infoKey, false);
    return true;
}

bool QVSVResultListActions::trashDraggedItems(const QVSVMoveItems& items)
{
    if (!gateAllows(items))
        return false;
    QVSVMoveRequest request;
    request.items = items;
    request.isTrash = true;
    request.isSameSearch = context_.isSameSearch;
    // The same last-copy check as the sheet's road: a drag must not take every copy of a file at once.
    request.excludeFolder = context_.excludeFolder;
    request.delegate = context_.listId;
    request.comparedContent = context_.comparedContent;
    addKeptMembers(&request);
    // Marks are set before the engine starts, so that jobFinished finds them however soon it
    // comes.
    takeForJob(request.items);
    if (engine_->moveWithDict(request))
        return true;
    // The engine refused the job, so no jobFinished will undo the marks. A message without ids
    // makes the other windows release all they had marked for this one.
    tellOtherWindows(kFoundItemsMovedByJobNotification, {}, false);
    giveBackAfterJob({});
    return false;
}

void QVSVResultListActions::takeForJob(const QVSVMoveItems& items)
{
    // Marks left from an earlier job are dropped first, so takenByJob_ describes one job at a
    // time.
    giveBackAfterJob({});
    if (!context_.foundItemsCntrl)
        return;
    QHash<QByteArray, quint64> folders;
    QSet<quint64> ids;
    jobPaths_.clear();
    for (const QVSVMoveItem& item : items) {
        ids.insert(item.id);
        if (item.isDirectory && !item.pathBytes.isEmpty())
            folders.insert(item.pathBytes, item.id);
        // The second value says whether other windows must treat the path as a folder with
        // contents. A package is sent as a plain path, so they match the package itself and not
        // what is inside it.
        jobPaths_.insert(item.id, {item.encodedPath().bytes(), item.isDirectory && !item.isPackage});
    }
    // Has to follow the loop above, because the paths to send are looked up in jobPaths_.
    tellOtherWindows(kFoundItemsTakenByJobNotification, QList<quint64>(ids.cbegin(), ids.cend()), false);
    for (const QVSVFoundItemPtr& found : context_.foundItemsCntrl->allItems()) {
        // The id of the job's item that carries this row away, or 0 for none. With folder 7 at
        // /a/b in the job, row 9 at /a/b/c/d.txt tries /a/b/c, then /a/b, and gets cover 7. The
        // row's fate then follows id 7 in giveBackAfterJob, as the job reports the folder and not
        // the row.
        quint64 cover = ids.contains(found->id()) ? found->id() : 0;
        // An item inside a folder that the job takes goes with it.
        QByteArray path = found->storedRef().nativePath.toByteArray();
        for (qsizetype slash = path.lastIndexOf('/'); !cover && !folders.isEmpty() && slash > 0;
             slash = path.lastIndexOf('/', slash - 1))
            cover = folders.value(path.left(slash));
        if (!cover)
            continue;
        found->setTakenByOwnJob(true);
        takenByJob_.append({found, cover});
    }
}

// Gives the engine, for groups where a change of content might not show in the dates, the places
// of the members that stay. One untrusted member is enough, whether it goes or stays: if A goes
// and B and C stay in group 4, and only C is on such a file system, keptMembers gets 4 with B and
// C. Call it once request->items is final, since whatever is not in there counts as kept.
void QVSVResultListActions::addKeptMembers(QVSVMoveRequest* request) const
{
    if (!request->isSameSearch || request->comparedContent == 0 || !context_.foundItemsCntrl)
        return;
    // By the mount table only: the window's thread looks at no item.
    const pl::MountTable mounts = pl::currentMountTable();
    const auto changeTimesTrusted = [&](const QString& path) {
        return pl::changeTimesTrustedOnFileSystemType(mounts.fileSystemTypeForNativePath(path));
    };
    QSet<quint64> inJob;
    QList<QByteArray> folders;
    QSet<int> groups;     // of the job's files
    QSet<int> untrusted;  // those of them with a member whose rewrite may show in no date
    for (const QVSVMoveItem& item : std::as_const(request->items)) {
        inJob.insert(item.id);
        // The added slash makes the prefix test below stop at a whole name: /a/b/ does not match
        // /a/bc/x.
        if (item.isDirectory && !item.pathBytes.isEmpty())
            folders.append(item.pathBytes + '/');
        if (item.groupCount > 0 && !item.isDirectory) {
            groups.insert(item.groupCount);
            if (!changeTimesTrusted(item.path))
                untrusted.insert(item.groupCount);
        }
    }
    if (groups.isEmpty())
        return;
    QHash<int, QList<pl::EncodedPath>> kept;
    for (const QVSVFoundItemPtr& found : context_.foundItemsCntrl->allItems()) {
        const int group = found->groupCount();
        // Rows of other groups, and the job's own items, are not kept copies of anything in
        // question.
        if (!groups.contains(group) || inJob.contains(found->id()))
            continue;
        const QByteArray path = found->storedRef().nativePath.toByteArray();
        // One inside a folder the job takes goes with it.
        if (path.isEmpty() || std::any_of(folders.cbegin(), folders.cend(), [&](const QByteArray& folder) {
                return path.startsWith(folder);
            }))
            continue;
        const pl::EncodedPath place(pl::decodeNativePath(path), path);
        // A kept copy rewritten with its date put back is no copy any more, whichever side is a stick's.
        if (!changeTimesTrusted(place.text()))
            untrusted.insert(group);
        kept[group].append(place);
    }
    // A group with no member left over still gets an entry, with an empty list, which differs from
    // a group that has no entry.
    for (const int group : std::as_const(untrusted))
        request->keptMembers.insert(group, kept.value(group));
}

// Releases the rows whose cover did not go. Rows that went keep their mark, because they stay in
// the list until the removal is accepted; an empty list of ids releases everything.
void QVSVResultListActions::giveBackAfterJob(const QList<quint64>& goneIds)
{
    const QSet<quint64> gone(goneIds.cbegin(), goneIds.cend());
    for (const auto& [item, cover] : std::as_const(takenByJob_))
        if (!gone.contains(cover))
            item->setTakenByOwnJob(false);
    takenByJob_.clear();
}

void QVSVResultListActions::tellOtherWindows(const QString& name, const QList<quint64>& ids, bool isTrashed)
{
    // Empty when no job of this window announced its items, so there is nothing for the others to
    // release.
    if (jobPaths_.isEmpty())
        return;
    QVariantList paths, folders;
    // Ids the job did not announce, or that have no path, are left out. With no ids at all the
    // message is still posted, with empty lists.
    for (const quint64 id : ids) {
        const auto found = jobPaths_.constFind(id);
        if (found == jobPaths_.constEnd() || found->first.isEmpty())
            continue;
        (found->second ? folders : paths).append(found->first);
    }
    pl::NotificationCenter::defaultCenter().post(
        name, pl::bundleIdentifier(),
        {{kSenderKey, context_.listId.toString()}, {kPathsKey, paths}, {kFoldersKey, folders}, {kIsTrashedKey, isTrashed}});
}

void QVSVResultListActions::otherWindowTakes(const pl::Notification& note)
{
    const QString sender = senderOf(note);
    // The notification also reaches the window that posted it; its own rows were marked in
    // takeForJob.
    if (sender == context_.listId.toString() || !context_.foundItemsCntrl)
        return;
    QVSVFoundItemList taken = itemsAtOrInside(context_.foundItemsCntrl->allItems(), note.userInfo.value(kPathsKey).toList(),
                                              note.userInfo.value(kFoldersKey).toList());
    for (const QVSVFoundItemPtr& item : taken)
        item->setTakenByOwnJob(true);
    // Held under the sender, so that the closing message of one window does not release what
    // another window's job still has.
    takenByOthers_.insert(sender, std::move(taken));
}

void QVSVResultListActions::otherWindowMoved(const pl::Notification& note)
{
    const QString sender = senderOf(note);
    if (sender == context_.listId.toString() || !context_.foundItemsCntrl)
        return;
    // Taking the entry out ends the hold. The search below runs over these rows alone: if three
    // were taken and the message names two of them, two are queued for removal and the third is
    // released.
    const QVSVFoundItemList taken = takenByOthers_.take(sender);
    const QVSVFoundItemList moved =
        itemsAtOrInside(taken, note.userInfo.value(kPathsKey).toList(), note.userInfo.value(kFoldersKey).toList());
    QList<quint64> goneIds;
    QSet<const QVSVFoundItem*> gone;
    for (const QVSVFoundItemPtr& item : moved) {
        goneIds.append(item->id());
        gone.insert(item.get());
    }
    // What the other job left in place is this window's to watch again, unless its own job has it.
    QSet<const QVSVFoundItem*> ownJob;
    for (const auto& [item, cover] : std::as_const(takenByJob_))
        ownJob.insert(item.get());
    for (const QVSVFoundItemPtr& item : taken)
        if (!gone.contains(item.get()) && !ownJob.contains(item.get()))
            item->setTakenByOwnJob(false);
    if (goneIds.isEmpty() || !context_.removeGone)
        return;
    // Queued even when the list could take it now, so that removals are made in the order they
    // came.
    pendingRemovals_.append({goneIds, note.userInfo.value(kIsTrashedKey).toBool()});
    tryPendingRemoval();
}

void QVSVResultListActions::sendMoveAction(const QString& infoKey, bool isTrash)
{
    QVariantMap dict;
    dict.insert(move_options_keys::window, QVariant::fromValue(context_.window));
    // Offered for a Trash request in a same search without an excluded folder, and then only if
    // the preference is on.
    dict.insert(move_options_keys::sAvailable, isTrash && context_.isSameSearch && !context_.excludeFolder
                                                  && QVSVMoveSettings::fromPreferences().securityTrash != 0);
    dict.insert(move_options_keys::info, pl::localizedString(infoKey));
    dict.insert(move_options_keys::isLookAlike, context_.isLookAlike);
    dict.insert(move_options_keys::delegate, context_.listId);
    dict.insert(move_options_keys::isTrash, isTrash);
    dict.insert(move_options_keys::isExcludeFolder, context_.excludeFolder);
    dict.insert(move_options_keys::isAperture, context_.isAperture);
    dict.insert(move_options_keys::isMasterImages, context_.isMasterImages);
    dict.insert(move_options_keys::isSameSearch, context_.isSameSearch);
    dict.insert(move_options_keys::flagColumnIsInstalled,
                context_.flagColumnIsInstalled && context_.flagColumnIsInstalled());
    QVSVMovePanel* panel = movePanel();
    // The panel is reused, so a connection left from an earlier opening would deliver one answer
    // twice and start a second job.
    disconnect(answerConnection_);
    answerConnection_ = connect(panel, &QVSVMovePanel::continueToMove, this, &QVSVResultListActions::continueToMove);
    panel->showPanelWithDict(dict, this);
}

QVSVMoveItems QVSVResultListActions::itemsWithFlagOption(const QVSVMoveItems& items, int option)
{
    // Option 1 keeps the items without the user's flag and option 2 those with it; any other value
    // keeps them all. Of five items with two flagged, option 1 gives three, option 2 two and
    // option 0 five.
    if (option != 1 && option != 2)
        return items;
    QVSVMoveItems chosen;
    for (const QVSVMoveItem& item : items)
        if (item.userFlag == (option == 2))
            chosen.append(item);
    return chosen;
}

quint64 QVSVResultListActions::sizeOfParkedItemsWithFlagOption(int option, int* count)
{
    quint64 size = 0;
    for (const QVSVMoveItem& item : itemsWithFlagOption(engine_->itemsToMove(), option)) {
        // A package whose size is still being measured adds 0; refreshTotals has the panel ask
        // again once the sizes arrive.
        size += item.sizeKnown ? item.noFolderSize : measuredSizes_.value(item.id);
        // Adds to the caller's number without resetting it, so it has to start at 0.
        if (count)
            ++*count;
    }
    return size;
}

// Name and path are written only when exactly one item is chosen; on false they keep what the
// caller had.
bool QVSVResultListActions::onlyParkedItemWithFlagOption(int option, QString* name, QString* path)
{
    const auto items = itemsWithFlagOption(engine_->itemsToMove(), option);
    if (items.size() != 1)
        return false;
    *name = items.front().name;
    *path = items.front().path;
    return true;
}

QVSVFoundItemList QVSVResultListActions::foundItemsForIds(const QList<quint64>& ids) const
{
    QVSVFoundItemList found;
    if (!context_.foundItemsCntrl)
        return found;
    // The index avoids a walk through the whole list for each id. The result follows the order of
    // ids, and ids that are no longer in the list are skipped.
    QHash<quint64, QVSVFoundItemPtr> byId;
    for (const QVSVFoundItemPtr& item : context_.foundItemsCntrl->allItems())
        byId.insert(item->id(), item);
    for (const quint64 id : ids)
        if (const QVSVFoundItemPtr item = byId.value(id))
            found.push_back(item);
    return found;
}

QVSVFoundItemList QVSVResultListActions::itemsToSubstituteWithOption(int option)
{
    QList<quint64> ids;
    for (const QVSVMoveItem& item : itemsWithFlagOption(engine_->itemsToMove(), option))
        ids.append(item.id);
    return foundItemsForIds(ids);
}

int QVSVResultListActions::linkTargetsWithFlagOption(int option)
{
    int targets = 0;
    for (const QVSVFoundItemPtr& item : itemsToSubstituteWithOption(option))
        targets += item->isLinkTarget() ? 1 : 0;
    return targets;
}

QVSVMoveItems QVSVResultListActions::mastersOf(const QVariantMap& aliasDict) const
{
    QList<quint64> masterIds;
    for (const QVariant& id : aliasDict.value(kAliasItemsKey).toList())
        masterIds.append(id.toULongLong());
    return moveItemsFromFoundItems(foundItemsForIds(masterIds));
}

int QVSVResultListActions::itemsLeftWithoutMaster(int option, const QVariantMap& aliasDict)
{
    // The same narrowing as the job's request, so that the sheet says what Continue would do.
    QVSVMoveRequest request;
    // A scratch request: the parked items stay as they are, so the panel can ask again for each
    // choice. With ten items, two of them in a group without a master, the answer is 2, or 0 when
    // such items are to be moved anyway.
    request.items = itemsWithFlagOption(engine_->itemsToMove(), option);
    const qsizetype asked = request.items.size();
    applyAliasDict(aliasDict, mastersOf(aliasDict), &request);
    return int(asked - request.items.size());
}

void QVSVResultListActions::applyAliasDict(const QVariantMap& aliasDict, const QVSVMoveItems& masters,
                                          QVSVMoveRequest* request)
{
    // No dictionary means that no links were asked for, and the request keeps its items and their
    // order.
    if (aliasDict.isEmpty())
        return;
    const auto byGroup = [](const QVSVMoveItem& a, const QVSVMoveItem& b) { return a.groupCount < b.groupCount; };
    request->masters = masters;
    // Both lists are put in group order; the stable sort keeps the items of one group in the order
    // they had.
    std::stable_sort(request->masters.begin(), request->masters.end(), byGroup);
    std::stable_sort(request->items.begin(), request->items.end(), byGroup);
    request->createAlias = !masters.isEmpty();
    request->aliasType = aliasDict.value(kAliasTypeKey).toInt();
    // Links were asked for: without "moveMissingMasters" a group without a master stays whole, also
    // when no master was chosen at all.
    if (!aliasDict.value(kAliasMoveMissingMastersKey).toBool()) {
        // With items in groups 1 and 2 and a master in group 1 alone, the items of group 2 are
        // taken out. With no master the set is empty and every item is taken out.
        QSet<int> groups;
        for (const QVSVMoveItem& master : std::as_const(request->masters))
            groups.insert(master.groupCount);
        request->items.removeIf([&](const QVSVMoveItem& item) { return !groups.contains(item.groupCount); });
    }
}

void QVSVResultListActions::measureParkedSizes(const QVSVMoveItems& items)
{
    // Each parking gets its own number, raised even when there is nothing to measure, so that an
    // earlier walk still under way can no longer deliver its sizes.
    const quint64 generation = ++sizeGeneration_;
    measuredSizes_.clear();
    unmeasured_.clear();
    QList<QPair<quint64, std::function<quint64()>>> work;
    for (const QVSVMoveItem& item : items) {
        if (!item.sizeKnown && item.measureSize) {
            work.append({item.id, item.measureSize});
            unmeasured_.insert(item.id);
        }
    }
    if (work.isEmpty())
        return;
    // A package can be large: the walk never holds up the window, and a window closed meanwhile is
    // simply not told.
    QPointer<QVSVResultListActions> self(this);
    // The thread works on its own copies and just carries the pointer along. Whether this object
    // still lives is asked in the queued call, which runs on the application's thread.
    std::thread([self, generation, work = std::move(work)] {
        QHash<quint64, quint64> sizes;
        for (const auto& [id, measure] : work)
            sizes.insert(id, measure());
        // Null once the application object is gone; the sizes are then dropped.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [self, generation, sizes] {
                if (self)
                    self->parkedSizesMeasured(generation, sizes);
            }, Qt::QueuedConnection);
    }).detach();
}

void QVSVResultListActions::parkedSizesMeasured(quint64 generation, const QHash<quint64, quint64>& sizes)
{
    // A walk started for parking 3 that ends after parking 4 began is ignored: its ids belong to
    // items no longer asked about.
    if (generation != sizeGeneration_)
        return;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        measuredSizes_.insert(it.key(), it.value());
        unmeasured_.remove(it.key());
    }
    // The panel is made on first use, so there may be none to refresh.
    if (movePanel_)
        movePanel_->refreshTotals();
}

// Turns the panel's answer into a request: narrow by flag, release the parked items, apply the
// choice of masters, add the kept members, mark what is taken, then start. Every way out,
// cancelling included, releases the parked items.
void QVSVResultListActions::continueToMove(const QVariantMap& answer)
{
    disconnect(answerConnection_);
    const bool isTrash = answer.value(move_options_keys::isTrash).toBool();
    if (answer.contains(move_options_keys::cancel)) {
        engine_->releaseParked();
        return;
    }
    // Items and destination are copied out before releaseParked gives them up.
    const QVSVMoveItems items = itemsWithFlagOption(engine_->itemsToMove(), answer.value(move_options_keys::option).toInt());
    const QString destination = engine_->destination();
    engine_->releaseParked();
    if (items.isEmpty()) {
        QVSVMoveAlerts(context_.window).showStopExecutionError(
            FillPlaceholders(QVSVMoveAlerts::errorsText(kNoItemsToMove),
                             {pl::localizedString(isTrash ? QStringLiteral("Trash_Descr") : QStringLiteral("Move_Move"))}));
        return;
    }
    QVSVMoveRequest request;
    request.items = items;
    request.isTrash = isTrash;
    request.isSameSearch = context_.isSameSearch;
    request.excludeFolder = context_.excludeFolder;
    request.delegate = context_.listId;
    request.reportEmptyFolders = context_.isASearchForEmptyFoldersAfterTrashed ? 0 : answer.value(move_options_keys::reportEmptyFolders).toInt();
    request.neastedEmptied = answer.value(move_options_keys::neastedEmptied).toInt();
    if (!isTrash) {
        request.destination = destination;
        request.renameOption = answer.value(move_options_keys::renameOption).toInt();
        request.preserveDirOption = answer.value(move_options_keys::preserveDirOption).toInt();
    }
    // No link ever stands for a picture that only looked like the one it would lead to.
    const QVariantMap aliasDict = context_.isLookAlike ? QVariantMap() : answer.value(move_options_keys::aliasDict).toMap();
    linksAsked_.clear();
    if (!aliasDict.isEmpty()) {
        applyAliasDict(aliasDict, mastersOf(aliasDict), &request);
        // Counted against the list before narrowing: ten items reduced to eight give 2, and the
        // plural text.
        const int leftWithoutMaster = int(items.size() - request.items.size());
        if (request.createAlias) {
            // Items moved although their group has no master get no link, so they are not
            // remembered; counting them would report links nobody could expect.
            QSet<int> groups;
            for (const QVSVMoveItem& master : std::as_const(request.masters))
                groups.insert(master.groupCount);
            for (const QVSVMoveItem& item : std::as_const(request.items))
                if (groups.contains(item.groupCount))
                    linksAsked_.insert(item.id);
        }
        if (leftWithoutMaster > 0)
            questions_->showErrorReport({{QString::fromLatin1(leftWithoutMaster == 1 ? "No_Master_Kept_Sing" : "No_Master_Kept_Plur"),
                                          leftWithoutMaster}});
        // Nothing has been marked or announced yet, so there is nothing to give back.
        if (request.items.isEmpty())
            return;
    }
    if (QVSVFoundItemsController* model = context_.foundItemsCntrl) {
        // Application library items are marked for their application, never moved as files.
        request.markLibraryItems = [this, model](const QVSVMoveItems& libraryItems, bool trash) {
            QList<quint64> ids;
            for (const QVSVMoveItem& item : libraryItems)
                ids.append(item.id);
            bool masterImages = false;
            return model->markApertureItems(foundItemsForIds(ids), trash, &masterImages) ? 1 : 0;
        };
    }
    request.comparedContent = context_.comparedContent;
    // Follows the narrowing by masters, so that an item taken out of the request counts as one
    // that stays.
    addKeptMembers(&request);
    takeForJob(request.items);
    if (!engine_->moveWithDict(request)) {
        tellOtherWindows(kFoundItemsMovedByJobNotification, {}, false);
        giveBackAfterJob({});
    }
}

// Closes the job in a fixed order: the other windows are told while jobPaths_ still holds the
// paths, then it is cleared, so a later job that did not pass through takeForJob announces
// nothing. Marks are given back before the removal is tried.
void QVSVResultListActions::jobFinished(const QVSVMoveResult& result)
{
    if (!linksAsked_.isEmpty() && (result.kind == QVSVMoveResult::Kind::Trash || result.kind == QVSVMoveResult::Kind::Move)) {
        // An item that went without its link is said, whatever the reason (a deletion, a link that
        // could not be made); those the report already named stayed in place.
        int goneWithLinkAsked = 0;
        for (const quint64 id : result.goneIds)
            goneWithLinkAsked += linksAsked_.contains(id) ? 1 : 0;
        // If five items that were to leave a link have gone and three links were made, 2 are
        // reported. A stopped job reports nothing here.
        const int withoutLink = goneWithLinkAsked - result.aliasesMade;
        if (withoutLink > 0 && !result.stopped)
            questions_->showErrorReport(
                {{QString::fromLatin1(withoutLink == 1 ? "Links_Not_Made_Sing" : "Links_Not_Made_Plur"), withoutLink}});
    }
    linksAsked_.clear();
    tellOtherWindows(kFoundItemsMovedByJobNotification, result.goneIds, result.kind == QVSVMoveResult::Kind::Trash);
    const bool regrouped = noCopiesLeaveTheirGroups(result);
    jobPaths_.clear();
    giveBackAfterJob(result.goneIds);
    if (result.goneIds.isEmpty() || !context_.removeGone) {
        // The removal fills the baskets again; without one, the group rules still see what left its group.
        if (regrouped && context_.basketCntrl)
            context_.basketCntrl->fillSmartBasketsAgainLater();
        return;
    }
    pendingRemovals_.append({result.goneIds, result.kind == QVSVMoveResult::Kind::Trash});
    tryPendingRemoval();
}

// Takes items that the job found to differ from the kept copy out of their groups, and returns
// whether any row changed. The job names them by path, so rows are matched by path.
bool QVSVResultListActions::noCopiesLeaveTheirGroups(const QVSVMoveResult& result)
{
    QSet<QString> noCopies;
    for (const auto& [kind, path] : result.failedPaths)
        if (kind == QVSVFailureKind::NotSameAsKept)
            noCopies.insert(path);
    if (noCopies.isEmpty() || !context_.foundItemsCntrl)
        return false;
    bool left = false;
    // Rows without a group are passed over, so a repeated path causes no second change.
    for (const QVSVFoundItemPtr& item : context_.foundItemsCntrl->allItems())
        if (item->groupCount() > 0 && noCopies.contains(item->storedRef().path())) {
            item->leaveGroup();
            left = true;
        }
    return left;
}

void QVSVResultListActions::tryPendingRemoval()
{
    // Works from the oldest entry and drops it only after the list has accepted it; a refusal
    // leaves it and those behind it for the next tick, 200 ms later. Entries are queued only where
    // removeGone is set, so it is called without a check.
    while (!pendingRemovals_.isEmpty()) {
        const auto& [ids, isTrashed] = pendingRemovals_.first();
        if (!context_.removeGone(ids, isTrashed)) {
            pendingTimer_.start();  // the list is busy: try again shortly
            return;
        }
        pendingRemovals_.removeFirst();
    }
    // Reached when the queue is empty; until then gateAllows turns new requests away.
    pendingTimer_.stop();
}
