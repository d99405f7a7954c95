#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVLinkTargets.h"
#include "actions/QVSVMoveToTrashInternal.h"

#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/volumetraits.h"

#include <cerrno>
#include <sys/statfs.h>
#include <unistd.h>

using namespace move_engine;

namespace {

// File systems whose items the Trash of the volume cannot take back for another machine's users.
bool isSharedVolume(const pl::EncodedPath& path)
{
    const actions::JobGate::Away away;
    if (FileOps::fault(actions::FileOp::Step, QStringLiteral("shared:") + path.text()) != 0)
        return true;
    struct statfs fs {};
    if (::statfs(actions::parentOf(path).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564cUL:      // NCP
        return true;
    default:
        return false;
    }
}

// Entries journalled for an item that did not move stay out of the record once no .trashinfo of
// theirs is left (one left stays recorded, so that the sweep finds it).
void withdrawUnmoved(QVSVTrashRecordWriter& record, const QList<std::pair<int, TrashRecordEntry>>& entries)
{
    for (const auto& [index, entry] : entries) {
        struct stat st {};
        const bool infoLeft = [&] {
            const actions::JobGate::Away away;
            return ::lstat(trash_records::trashInfoPathOf(entry).constData(), &st) == 0 || errno != ENOENT;
        }();
        if (!infoLeft)
            record.withdraw(index);
    }
}

bool isLocked(const QByteArray& path)
{
    const actions::JobGate::Away away;
    pl::CatalogInfo info;
    return pl::getCatalogInfo(path, pl::kFSCatInfoNodeFlags, &info) == pl::kNoErr && info.isLocked();
}


}  // namespace

void QVSVMoveToTrash::trashPass(const QVSVMoveRequest& request)
{
    QVSVMoveItems toHandle;
    QVSVMoveItems libraryItems;
    bool sharedAsked = false;
    totToCheck_ = int(request.items.size());
    const bool lowerGroups = request.isSameSearch && request.excludeFolder;
    // Each item is checked against what the search saw before anything is asked. One that changed or
    // went is no copy of its group any more: the last-member checks of this job count the group
    // without it.
    QList<bool> inPlace;
    QVSVMoveItems leftTheirGroup;
    inPlace.reserve(request.items.size());
    for (const QVSVMoveItem& item : request.items) {
        struct stat st {};
        bool changed = false;
        const int error = wasStopped_ ? 0 : inspectFoundItem(item, &st, &changed);
        inPlace.append(error == 0);
        if (changed)
            fail(QVSVFailureKind::Changed, item.loggedPath());
        else if (error != 0)
            failGone(item, error);
        if (error != 0 && lowerGroups && item.itemsInGroup) {
            item.itemsInGroup(-1);
            leftTheirGroup.append(item);
        }
    }
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        const QVSVMoveItem& item = request.items.at(i);
        if (wasStopped_)
            break;
        ++alreadyCheckedCount_;
        if (!inPlace.at(i))
            continue;  // reported above
        if (item.isLibraryItem) {
            libraryItems.append(item);  // marked for its application, never trashed here
            continue;
        }
        const pl::EncodedPath path = item.encodedPath();
        if (isLocked(path.bytes())) {
            fail(QVSVFailureKind::Locked, item.loggedPath());
            continue;
        }
        if (isSharedVolume(path) && !sharedAsked) {
            sharedAsked = true;
            if (askOnMain(Question::Shared).trash) {
                thereAreShared_ = true;
            } else {
                result_.sharedRefused = true;
                break;
            }
        }
        if (request.excludeFolder && !checkSecurity(item))
            continue;
        if (!checkLinkTarget(item))
            continue;  // kept, as the user chose
        if (lowerGroups && item.itemsInGroup)
            item.itemsInGroup(-1);
        toHandle.append(item);
    }
    if (lowerGroups) {
        for (const QVSVMoveItem& item : std::as_const(toHandle))
            if (item.itemsInGroup)
                item.itemsInGroup(+1);
        for (const QVSVMoveItem& item : std::as_const(leftTheirGroup))
            item.itemsInGroup(+1);
    }

    if (!toHandle.isEmpty() && !wasStopped_) {
        if (!request.excludeFolder) {
            setInfo(kGrouping);
            toHandle = groupedByLocation(toHandle);
        }
        if (wasStopped_)
            toHandle.clear();
        result_.deleting = thereAreShared_;
        setInfo(thereAreShared_ ? kDeleting : kTrashing);
        totToManage_ = int(toHandle.size());
        trash_records::VolumeStamps volumeStamps;
        for (const QVSVMoveItem& item : std::as_const(toHandle)) {
            if (wasStopped_ || !result_.stopDescription.isEmpty())
                break;
            FileOps::step(kStepItemStart);
            const QString logged = item.loggedPath();
            const pl::EncodedPath source = item.encodedPath();
            // Again at the last moment: a question may have waited long since the first check.
            struct stat now {};
            bool changed = false;
            int error = inspectFoundItem(item, &now, &changed);
            // Where the volume numbers its items anew (at each lookup, some do), what moved into the Trash
            // is told by its size and time alone.
            const bool byNumber = [&] {
                const actions::JobGate::Away away;
                return pl::inodeNumbersLastAt(item.path);
            }();
            const auto sameNumber = [&](dev_t device, ino_t inode) {
                return !byNumber || (device == now.st_dev && inode == now.st_ino);
            };
            if (changed) {
                fail(QVSVFailureKind::Changed, logged);
                continue;
            }
            if (error != 0) {
                failErrno(error, logged);
                continue;
            }
            // A replaced copy goes to the Trash with its record; a deletion never leaves a link.
            QString aliasText;
            if (request.isCreateAlias() && !thereAreShared_ && !aliasTextFor(item, request, &aliasText))
                continue;
            if (!stillACopy(item, now, request, thereAreShared_ ? kDeleting : kTrashing,
                            aliasText.isEmpty() ? nullptr : currentMaster_))
                continue;
            pl::TrashedItem trashed;
            QList<std::pair<int, TrashRecordEntry>> journalled;  // this item's entries, by their index
            if (thereAreShared_) {
                error = FileOps::removeTree(source);
            } else if ((error = FileOps::fault(actions::FileOp::Trash, item.path)) == 0) {
                int recordError = 0;
                bool changedMeanwhile = false;
                // The record entry is journalled before the .trashinfo is written: every .trashinfo of
                // ours has its entry, so one whose item never moved can be told and removed later.
                const auto journal = [&](const pl::TrashedItem& target) {
                    const actions::JobGate::Hold hold;
                    if (!sameNumber(target.device, target.inode) || target.size != now.st_size
                        || target.modificationSeconds != now.st_mtim.tv_sec
                        || target.modificationNanoseconds != now.st_mtim.tv_nsec) {
                        changedMeanwhile = true;
                        return pl::kFileNotFoundErr;
                    }
                    TrashRecordEntry entry;
                    entry.newPath = target.trashed();
                    entry.oldPath = item.encodedLoggedPath();
                    entry.wasCreatedAlias = !aliasText.isEmpty();
                    entry.aliasText = aliasText;
                    entry.identity.device = target.device;
                    entry.identity.inode = target.inode;
                    entry.identity.size = target.size;
                    entry.identity.modificationSeconds = target.modificationSeconds;
                    entry.identity.modificationNanoseconds = target.modificationNanoseconds;
                    entry.identity.isFolder = target.isFolder;
                    entry.trashInfo = target.infoText;
                    volumeStamps.stamp(&entry);
                    recordError = record_.append(entry);
                    if (recordError != 0)
                        return pl::kIoErr;
                    journalled.append({record_.entryCount() - 1, entry});
                    FileOps::step(kStepRecordWritten);
                    return pl::kNoErr;
                };
                const auto infoWritten = [](const pl::TrashedItem&) {
                    const actions::JobGate::Hold hold;
                    FileOps::step(kStepInfoWritten);
                    return pl::kNoErr;
                };
                const int status = [&] {
                    const actions::JobGate::Away away;
                    return pl::moveToTrash(source, &trashed, infoWritten, pl::TrashNaming::SpacedFromOne, journal);
                }();
                // Entries of names the item did not take leave the record.
                withdrawUnmoved(record_, status == pl::kNoErr ? journalled.mid(0, journalled.size() - 1) : journalled);
                if (changedMeanwhile) {
                    fail(QVSVFailureKind::Changed, logged);
                    continue;
                }
                if (recordError != 0)
                    error = recordError;
                else if (status == pl::kDifferentVolumeErr)
                    error = EXDEV;
                else if (status != pl::kNoErr) {
                    const QVSVFailureKind kind = failureKindForStatus(status);
                    struct stat still {};
                    const bool inPlace = [&] {
                        const actions::JobGate::Away away;
                        return ::lstat(source.constData(), &still) == 0;
                    }() && sameNumber(still.st_dev, still.st_ino);
                    if (kind == QVSVFailureKind::ExecutionStopped || (kind == QVSVFailureKind::NotFound && inPlace)) {
                        // The item stands where it was: what failed is the Trash folder, said as it is.
                        const int cause = pl::errnoFromOsStatus(status);
                        error = cause == ENOENT || cause == 0 ? EIO : cause;
                    } else {
                        fail(kind, logged);
                        continue;
                    }
                }
            }
            if (error != 0) {
                failErrno(error, logged);
                continue;
            }
            if (!aliasText.isEmpty()) {
                const int linkError = leaveAlias(item, aliasText);
                if (linkError != 0) {
                    // No link, no replacement: the item comes back from the Trash at once.
                    if (FileOps::renameNoReplace(trashed.trashed(), source) == 0) {
                        {
                            const actions::JobGate::Away away;
                            ::unlink(trashed.info().constData());
                        }
                        withdrawUnmoved(record_, journalled.mid(journalled.size() - 1));
                        failErrno(linkError, logged);
                        continue;
                    }
                    // It cannot come back (something took its place): it stays in the Trash with its
                    // record, as any trashed item.
                } else {
                    ++result_.aliasesMade;
                }
            }
            ++alreadyManagedCount_;
            ++result_.handledCount;
            doneIds_.append(item.id);
            wentTo_.insert(item.id, thereAreShared_ ? pl::EncodedPath() : trashed.trashed());
            if (linkMastersGoing_.contains(item.path))
                linkChanges_.forget(item.path);
            if (logCntrl_)
                logCntrl_->writeSuccessActionFromPath(logged, QString(), alreadyManagedCount_, thereAreShared_);
            if (request.reportEmptyFolders == 1)
                result_.foldersToCheckForEmpty.append(actions::parentOf(item.path));
            FileOps::step(kStepItemDone);
        }
        result_.recordPath = record_.path();
        record_.close();
    }
    markLibraryItems(libraryItems, request, true);
    result_.stopped = wasStopped_;
    result_.goneIds = goneItems(request.items);
}

