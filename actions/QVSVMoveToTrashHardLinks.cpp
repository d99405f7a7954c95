#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVMoveToTrashInternal.h"

#include "platform/paths.h"

#include <cerrno>
#include <sys/stat.h>

using namespace move_engine;

namespace {

const QString kHardLinking = QStringLiteral("Hard_Linking");

qint64 changeTimeOf(const struct stat& st)
{
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

int QVSVMoveToTrash::inspectForHardLink(const QVSVMoveItem& item, bool isMaster, struct stat* now)
{
    QVSVMoveItem seen = item;
    // Each link this job made of a master moved its change time: that one is the job's, not a rewrite.
    if (const auto linked = linkedMasterChangeTimes_.constFind(item.id); isMaster && linked != linkedMasterChangeTimes_.constEnd())
        seen.foundChangeTime = *linked;
    bool changed = false;
    const int error = inspectFoundItem(seen, now, &changed);
    if (error == 0 && S_ISREG(now->st_mode))
        return 0;
    return changed ? ESTALE : error != 0 ? error : EISDIR;
}

bool QVSVMoveToTrash::readyForHardLink(const QVSVMoveItem& item, const QVSVMoveItem* master,
                                       const QVSVMoveRequest& request, struct stat* masterNow)
{
    const QString logged = item.loggedPath();
    // A file whose bytes nobody compared is never given up for another's: they may differ.
    if ((request.comparedContent & 1) == 0) {
        fail(QVSVFailureKind::NotCompared, logged);
        return false;
    }
    if (item.isLibraryItem) {
        fail(QVSVFailureKind::NotMarked, logged);  // its application's, never changed here
        return false;
    }
    struct stat now {};
    if (const int error = inspectForHardLink(item, false, &now)) {
        if (error == ESTALE)
            fail(QVSVFailureKind::Changed, logged);
        else if (error == EISDIR)
            fail(QVSVFailureKind::NotCopied, logged);  // only a file is hard-linked, never a folder or a link
        else
            failGone(item, error);
        return false;
    }
    if (!master || inspectForHardLink(*master, true, masterNow) != 0) {
        fail(QVSVFailureKind::MasterChanged, logged);
        return false;
    }
    if (now.st_dev != masterNow->st_dev) {
        fail(QVSVFailureKind::OtherVolume, logged);
        return false;
    }
    if (now.st_ino == masterNow->st_ino) {
        fail(QVSVFailureKind::SameAsMaster, logged);
        return false;
    }
    return stillACopy(item, now, request, kHardLinking, master);
}

void QVSVMoveToTrash::hardLinkPass(const QVSVMoveRequest& request)
{
    setInfo(kHardLinking);
    totToCheck_ = int(request.items.size());
    totToManage_ = int(request.items.size());
    linkedMasterChangeTimes_.clear();
    for (const QVSVMoveItem& item : request.items) {
        if (wasStopped_ || !result_.stopDescription.isEmpty())
            break;
        ++alreadyCheckedCount_;
        FileOps::step(kStepItemStart);
        const QVSVMoveItem* master = alias_links::masterForGroup(request.masters, &masterIndex_, item.groupCount);
        struct stat masterNow {};
        if (!readyForHardLink(item, master, request, &masterNow))
            continue;
        // Again at the last moment, once the new name stands: what is replaced is what was checked.
        int itemError = 0;
        const int error = FileOps::replaceByHardLink(master->encodedPath(), masterNow, item.encodedPath(), [&] {
            struct stat again {};
            bool changed = false;
            itemError = inspectFoundItem(item, &again, &changed);
            if (changed)
                itemError = ESTALE;
            return itemError;
        });
        const QString logged = item.loggedPath();
        if (itemError == ESTALE) {
            fail(QVSVFailureKind::Changed, logged);
            continue;
        }
        if (itemError != 0) {
            failGone(item, itemError);
            continue;
        }
        if (error == ENOENT) {
            fail(QVSVFailureKind::MasterChanged, logged);  // another file stands at the master's place now
            continue;
        }
        if (error == EXDEV) {
            fail(QVSVFailureKind::OtherVolume, logged);
            continue;
        }
        if (error != 0) {
            failErrno(error, logged);
            continue;
        }
        struct stat linked {};
        if ([&] { const actions::JobGate::Away away; return ::lstat(master->encodedPath().constData(), &linked); }() == 0)
            linkedMasterChangeTimes_.insert(master->id, changeTimeOf(linked));
        ++alreadyManagedCount_;
        ++result_.handledCount;
        ++result_.aliasesMade;
        doneIds_.append(item.id);
        if (logCntrl_)
            logCntrl_->writeSuccessActionFromPath(logged, master->loggedPath(), alreadyManagedCount_, false);
        FileOps::step(kStepItemDone);
    }
    result_.stopped = wasStopped_;
    // A replaced item is gone as the search saw it, even where its place alone tells it (same size and date).
    result_.goneIds = goneItems(request.items);
    const QSet<quint64> saidGone(result_.goneIds.cbegin(), result_.goneIds.cend());
    for (const quint64 id : std::as_const(doneIds_))
        if (!saidGone.contains(id))
            result_.goneIds.append(id);
}
