#include "actions/QVSVMoveToTrash.h"
#include "actions/QVSVJobGate.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVMoveToTrashInternal.h"
#include "actions/QVSVTrashPlaceLooks.h"

#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QScopeGuard>

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

using namespace move_engine;

namespace {
// How long a restore waits for a volume of its entries that gives no answer; the entries of one that has
// not answered stay in the record, as those of a volume that is not mounted.
constexpr std::chrono::milliseconds kRestoreLookBudget{3000};

// One more entry of this volume; the entries are met from the last to the first, so that a volume met
// for the first time goes in front and the volumes end in the order of the record.
void countFirst(QList<QPair<QString, int>>& byVolume, const QString& volume)
{
    for (auto& [name, count] : byVolume)
        if (name == volume) {
            ++count;
            return;
        }
    byVolume.prepend({volume, 1});
}

bool inodeNumbersLastAt(const pl::EncodedPath& path)
{
    const actions::JobGate::Away away;  // reads the mount table
    return pl::inodeNumbersLastAt(path.text());
}

// The top item of a copy, before its parts are looked at: the same item where inode numbers last, else
// the same kind at its place (a copied folder's own size and time follow what it holds).
bool isTheCopy(const ItemIdentity& now, const ItemIdentity& made, bool inodeNumbersLast)
{
    if (inodeNumbersLast)
        return now.device == made.device && now.inode == made.inode;
    return now.isFolder == made.isFolder;
}
}  // namespace

int QVSVMoveToTrash::mergeFolder(const pl::EncodedPath& from, const pl::EncodedPath& to)
{
    // Entries of `from` go into the folder at `to`; nothing is replaced and no link is followed.
    const actions::JobGate::Away away;  // touches nothing but the items
    int left = 0;
    QList<pl::EncodedPath> names;
    if (actions::folderEntries(from, &names) != 0)
        return -1;
    for (const pl::EncodedPath& name : std::as_const(names)) {
        const pl::EncodedPath source = actions::joinPath(from, name);
        const pl::EncodedPath target = actions::joinPath(to, name);
        const int error = FileOps::renameNoReplace(source, target);
        if (error == 0)
            continue;
        struct stat a {};
        struct stat b {};
        if (error == EEXIST && ::lstat(source.constData(), &a) == 0
            && ::lstat(target.constData(), &b) == 0 && S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)
            && mergeFolder(source, target) == 0)
            continue;
        ++left;
    }
    if (left == 0 && FileOps::removeEmptyFolder(from) == 0)
        return 0;
    return -1;
}

int QVSVMoveToTrash::putBack(const pl::EncodedPath& source, const pl::EncodedPath& target,
                             const ItemIdentity& identity, const QString& aliasText, bool byPlace)
{
    const actions::JobGate::Away away;  // touches nothing but the items
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return ENOENT;
    if (!ItemIdentity::fromStat(st).sameItem(identity, !byPlace))
        return kChangedSince;  // not the item that was moved, or changed since
    if (!aliasText.isEmpty() && alias_links::isOurLink(target, aliasText)) {
        const int error = alias_links::removeOurLink(target, aliasText);
        if (error != 0)
            return error;
        const int back = putBack(source, target, identity, QString(), byPlace);
        if (back != 0)
            alias_links::makeLink(target, aliasText);  // the item stays where it is: so does its link
        return back;
    }
    const pl::EncodedPath parent = actions::parentOf(target);
    if (const int error = FileOps::makeFolders(parent, nullptr))
        return error;
    struct stat parentStat {};
    if (::stat(parent.constData(), &parentStat) != 0)
        return errno;
    if (parentStat.st_dev != st.st_dev)
        return kNotRestored;  // an item cannot come back across volumes
    const int error = FileOps::renameNoReplace(source, target);
    if (error != EEXIST)
        return error;
    struct stat there {};
    if (S_ISDIR(st.st_mode) && ::lstat(target.constData(), &there) == 0 && S_ISDIR(there.st_mode))
        return mergeFolder(source, target) == 0 ? 0 : kNotRestored;
    return kNotRestored;  // something else stands at the old path: both stay
}

void QVSVMoveToTrash::playBack(QList<QVSVUndoEntry> entries)
{
    openLogs(QVSVLogController::Restore, false);
    QList<pl::EncodedPath> createdFolders;
    totToCheck_ = 0;
    for (const QVSVUndoEntry& entry : std::as_const(entries))
        if (entry.kind != QVSVUndoEntry::Kind::CreatedFolder)
            ++totToCheck_;
    for (const QVSVUndoEntry& entry : std::as_const(entries)) {
        FileOps::step(kStepItemStart);
        switch (entry.kind) {
        case QVSVUndoEntry::Kind::CreatedFolder:
            createdFolders.append(entry.currentPath);
            continue;
        case QVSVUndoEntry::Kind::Copied: {
            struct stat st {};
            if ([&] { const actions::JobGate::Away away; return ::lstat(entry.currentPath.constData(), &st); }() != 0
                || !isTheCopy(ItemIdentity::fromStat(st), entry.identity, inodeNumbersLastAt(entry.currentPath))) {
                fail(QVSVFailureKind::NotFound, entry.currentPath.text());
                break;
            }
            // Only what the copy wrote and what is unchanged since goes; the user's own stays, and is said.
            actions::CopyManifest parts = entry.copiedParts;
            if (parts.isEmpty())
                parts.append({pl::EncodedPath(), entry.identity});
            QList<actions::LeftItem> left;
            FileOps::removeCopy(entry.currentPath, parts, &left);
            for (const actions::LeftItem& kept : std::as_const(left)) {
                if (kept.why == actions::LeftItem::Why::Changed)
                    fail(QVSVFailureKind::CopyChanged, kept.path);
                else if (kept.why == actions::LeftItem::Why::Added)
                    fail(QVSVFailureKind::CopyAdded, kept.path);
                else
                    failErrno(kept.error, kept.path);
            }
            break;
        }
        case QVSVUndoEntry::Kind::Moved: {
            const int error = putBack(entry.currentPath, actions::withoutTrailingSlashes(entry.oldPath), entry.identity,
                                      entry.aliasText, !inodeNumbersLastAt(entry.currentPath));
            if (error == 0) {
                ++result_.restoredCount;
                if (logCntrl_)
                    logCntrl_->writeSuccessActionFromPath(entry.currentPath.text(), entry.oldPath.text(),
                                                          result_.restoredCount, false);
            } else if (error == kChangedSince) {
                fail(QVSVFailureKind::MovedChanged, entry.currentPath.text());
            } else if (error == kNotRestored) {
                fail(QVSVFailureKind::NotRestored, entry.currentPath.text());
            } else {
                failErrno(error, entry.currentPath.text());
            }
            break;
        }
        }
        ++alreadyCheckedCount_;
        FileOps::step(kStepItemDone);
    }
    // Deeper folders come first; a folder that still holds anything stays.
    for (const pl::EncodedPath& folder : std::as_const(createdFolders))
        FileOps::removeEmptyFolder(folder);
}

void QVSVMoveToTrash::restoreRecord(const QString& recordPath)
{
    result_.recordPath = recordPath;
    if (!trash_records::isRecordFileName(actions::lastComponent(recordPath))) {
        result_.recordKept = true;
        return;
    }
    // A record whose job still runs is that job's until it ends: nothing of it is put back now.
    int held = trash_records::takeRecord(recordPath);
    if (held < 0 && trash_records::recordInUse(recordPath)) {
        result_.recordKept = true;
        fail(QVSVFailureKind::NotRestored, recordPath);
        return;
    }
    auto release = qScopeGuard([&held] {
        if (held >= 0)
            ::close(std::exchange(held, -1));
    });
    const trash_records::ReadResult read = trash_records::readRecord(recordPath);
    if (!read.readable) {
        // Never removed: a record that cannot be read now may be the only way back later.
        result_.recordKept = true;
        fail(QVSVFailureKind::NotRestored, recordPath);
        return;
    }
    openLogs(QVSVLogController::Restore, false);
    QList<TrashRecordEntry> remaining;
    totToCheck_ = int(read.entries.size());
    const trash_records::PlaceLooks looks(read.entries);
    {
        const actions::JobGate::Away away;  // the entries' volumes may not answer
        // Quitting stops the job: what has not answered by then stays recorded.
        looks.waitForAnswers(kRestoreLookBudget, [this] { return wasStopped_.load(); });
    }
    for (qsizetype i = read.entries.size() - 1; i >= 0; --i) {
        const TrashRecordEntry& recorded = read.entries.at(i);
        FileOps::step(kStepItemStart);
        ++alreadyCheckedCount_;
        const std::optional<trash_records::EntryPlace> answer = looks.answer(i);
        // A volume that is not mounted, or does not answer, keeps its entries: its items come back when it does.
        if (!answer || answer->state == trash_records::EntryState::VolumeAbsent) {
            remaining.prepend(recorded);
            if (answer)
                countFirst(result_.waitingForVolume, answer->volumeName);
            else
                countFirst(result_.waitingForAnswer, trash_records::volumeNameOf(recorded));
            continue;
        }
        // An entry whose item is not in the Trash as recorded (emptied, put back by hand, never moved,
        // or another file under that name) moves nothing.
        const trash_records::EntryPlace& place = *answer;
        const TrashRecordEntry& entry = place.entry;
        if (place.state == trash_records::EntryState::Changed) {
            // Another item stands under its name beside its .trashinfo: never put back in its place.
            remaining.prepend(recorded);
            fail(QVSVFailureKind::ChangedInTrash, entry.newPath.text());
            continue;
        }
        if (place.state == trash_records::EntryState::Gone) {
            const bool infoRemoved = [&] {
                const actions::JobGate::Away away;
                return trash_records::removeTrashInfoOfMissingItem(entry);
            }();
            // A .trashinfo of it that could not go keeps it recorded, so that a later sweep finds it.
            if (place.infoStands && !infoRemoved)
                remaining.prepend(recorded);
            fail(QVSVFailureKind::GoneFromTrash, entry.originalPath().text());
            continue;
        }
        // Where the volume numbers its items anew at each mount, the item was told by its place (its name
        // in the Trash and its .trashinfo), and is so again at the last moment.
        const bool byPlace = [&] {
            const actions::JobGate::Away away;  // reads the mount table
            return trash_records::entryToldByPlace(entry);
        }();
        const int error = putBack(entry.newPath, entry.originalPath(), entry.identity,
                                  entry.wasCreatedAlias ? entry.aliasText : QString(), byPlace);
        if (error == 0) {
            {
                const actions::JobGate::Away away;
                ::unlink(trash_records::trashInfoPathOf(entry).constData());
            }
            ++result_.restoredCount;
            if (logCntrl_)
                logCntrl_->writeSuccessActionFromPath(entry.newPath.text(), entry.oldPath.text(), result_.restoredCount,
                                                      false);
        } else {
            remaining.prepend(recorded);
            if (error == kChangedSince)
                fail(QVSVFailureKind::ChangedInTrash, entry.newPath.text());
            else if (error == kNotRestored)
                fail(QVSVFailureKind::NotRestored, entry.newPath.text());
            else
                failErrno(error, entry.newPath.text());
        }
        FileOps::step(kStepItemDone);
    }
    if (remaining.size() == read.entries.size() && read.malformedEntries == 0) {
        result_.recordKept = true;  // nothing changed: the record stays as it was
    } else {
        const int error = trash_records::rewriteRecord(recordPath, remaining, read.movedCount());
        result_.recordKept = !remaining.isEmpty() || error != 0;
    }
    release.dismiss();
    if (held >= 0)
        ::close(held);
    if (wasStopped_)
        return;  // the sweep is left to the next start
    const actions::JobGate::Away away;  // the sweep looks at the Trash folders of every record
    trash_records::removeTrashInfosWithoutItems();
}