/*
 * Prepares and makes the link that takes a moved item's place: aliasTextFor checks the master and
 * builds the link text before the move, and leaveAlias creates and verifies the link afterwards,
 * relying on the currentMaster_ set by the first call.
 */
#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVLinkTargets.h"
#include "actions/QVSVFileOps.h"

#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <cerrno>

bool QVSVMoveToTrash::aliasTextFor(const QVSVMoveItem& item, const QVSVMoveRequest& request, QString* text)
{
    text->clear();
    currentMaster_ = alias_links::masterForGroup(request.masters, &masterIndex_, item.groupCount);
    // True with an empty text means the group has no master: handleOneMove then moves the item and
    // leaves no link.
    if (!currentMaster_)
        return true;
    struct stat st {};
    bool changed = false;
    if (inspectFoundItem(*currentMaster_, &st, &changed) == 0 && !S_ISLNK(st.st_mode))
        *text = alias_links::linkTextFor(item.path, currentMaster_->path, request.aliasType);
    if (!text->isEmpty())
        return true;
    fail(QVSVFailureKind::MasterChanged, item.loggedPath());
    return false;
}

int QVSVMoveToTrash::leaveAlias(const QVSVMoveItem& item, const QString& text)
{
    const pl::EncodedPath link = item.encodedPath();
    const QVSVMoveItem* master = currentMaster_;
    struct stat st {};
    bool leads = false;
    {
        const actions::JobGate::Away away;
        if (const int error = alias_links::makeLink(link, text))
            return error;
        // The link must lead to the very master that was checked.
        // Where the master's volume numbers its items anew, what stands at its place, unchanged, is it.
        leads = master && ::stat(link.constData(), &st) == 0
                && (pl::inodeNumbersLastAt(master->path)
                        ? st.st_dev == master->ref.device && st.st_ino == master->ref.inode
                        : actions::FileOps::samePlacedItem(master->encodedPath(), st));
    }
    if (leads) {
        // stat followed the link, so st holds the master's device and inode, not the link's own.
        linkChanges_.addLink(currentMaster_->path, st.st_dev, st.st_ino, item.path);
        return 0;
    }
    // The name must be free again, because handleOneMove answers the error by moving the item back
    // with a rename that replaces nothing.
    alias_links::removeOurLink(link, text);
    return ENOENT;
}

