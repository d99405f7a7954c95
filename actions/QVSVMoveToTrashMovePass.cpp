#include "actions/QVSVMoveToTrash.h"
#include "actions/QVSVJobGate.h"

#include "actions/QVSVLinkTargets.h"
#include "actions/QVSVMoveToTrashInternal.h"

#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <cerrno>

using namespace move_engine;

namespace {

// "base  n.ext": the n-th free name for a taken one, made alike in the text and in the bytes (the dot is
// the same byte in both).
template <class Text>
Text freeName(const Text& name, int n)
{
    const qsizetype dot = name.lastIndexOf('.');
    const Text base = dot > 0 ? name.left(dot) : name;
    const Text extension = dot > 0 ? name.mid(dot + 1) : Text();
    Text candidate = base + "  " + Text::number(n);
    if (!extension.isEmpty())
        candidate += '.' + extension;
    return candidate;
}

pl::EncodedPath freeName(const pl::EncodedPath& name, int n)
{
    return pl::EncodedPath(freeName(name.text(), n), freeName(name.bytes(), n));
}

// The folder path an item's folder gets under the destination when the folder structure is kept: on
// the startup volume its path, on another volume its path inside that volume behind the volume's name
// ("/media/u/Data/Photos" of the volume "Data" is "/Data/Photos"). Empty for the root folder.
QString rebuiltFolderPath(const QString& nativeFolder)
{
    const QString stored = pl::volumesPathFromNativePath(nativeFolder);
    const QString volumes = QLatin1String(pl::kVolumesFolder) + QLatin1Char('/');
    QString path = stored != nativeFolder && stored.startsWith(volumes) ? stored.mid(volumes.size() - 1) : nativeFolder;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}


}  // namespace

void QVSVMoveToTrash::movePass(const QVSVMoveRequest& request)
{
    if (request.items.isEmpty())
        return;
    // The destination, as the user chose it, is encoded once here.
    const pl::EncodedPath destinationPath(request.destination);
    struct stat destination {};
    const int destinationError = FileOps::inspect(destinationPath, &destination);
    if (destinationError != 0 || !S_ISDIR(destination.st_mode)) {
        // A destination that cannot be used is said, never passed over in silence.
        result_.stopDescription = destinationError ? errnoText(destinationError) : errnoText(ENOTDIR);
        result_.failures[QVSVFailureKind::ExecutionStopped] += 1;
        return;
    }
    QVSVMoveItems sameVolume;
    QVSVMoveItems otherVolume;
    QVSVMoveItems libraryItems;
    totToCheck_ = int(request.items.size());
    for (const QVSVMoveItem& item : request.items) {
        ++alreadyCheckedCount_;
        if (wasStopped_)
            break;
        struct stat st {};
        bool changed = false;
        const int error = inspectFoundItem(item, &st, &changed);
        if (changed) {
            fail(QVSVFailureKind::Changed, item.loggedPath());
            continue;
        }
        if (error != 0) {
            failGone(item, error);
            continue;
        }
        if (item.isLibraryItem) {
            libraryItems.append(item);
            continue;
        }
        const bool copy = st.st_dev != destination.st_dev;
        if (!copy && !checkLinkTarget(item))
            continue;  // kept, as the user chose (a copy leaves it where it is)
        (copy ? otherVolume : sameVolume).append(item);
    }
    alreadyCheckedCount_ = 0;
    for (const bool copy : {false, true}) {
        QVSVMoveItems list = copy ? otherVolume : sameVolume;
        if (list.isEmpty() || wasStopped_ || !result_.stopDescription.isEmpty())
            continue;
        if (!request.excludeFolder) {
            setInfo(kGroupingMove);
            list = groupedByLocation(list);
        }
        setInfo(copy ? kCopying : kMoving);
        totToManage_ = int(list.size());
        alreadyManagedCount_ = 0;
        masterIndex_ = 0;
        for (const QVSVMoveItem& item : std::as_const(list)) {
            if (wasStopped_ || !result_.stopDescription.isEmpty())
                break;
            FileOps::step(kStepItemStart);
            struct stat now {};
            bool changed = false;
            const int error = inspectFoundItem(item, &now, &changed);
            if (changed)
                fail(QVSVFailureKind::Changed, item.loggedPath());
            else if (error != 0)
                failErrno(error, item.loggedPath());
            else
                handleOneMove(item, now, copy, destinationPath, request);
            FileOps::step(kStepItemDone);
        }
    }
    markLibraryItems(libraryItems, request, false);
    result_.stopped = wasStopped_;
    result_.goneIds = goneItems(request.items);
}

void QVSVMoveToTrash::handleOneMove(const QVSVMoveItem& item, const struct stat& now, bool copy,
                                    const pl::EncodedPath& destination, const QVSVMoveRequest& request)
{
    const QString logged = item.loggedPath();
    // A copy never leaves a link: the item stays in place.
    QString aliasText;
    if (request.isCreateAlias() && !copy && !aliasTextFor(item, request, &aliasText))
        return;
    if (!copy && !stillACopy(item, now, request, kMoving, aliasText.isEmpty() ? nullptr : currentMaster_))
        return;
    const pl::EncodedPath source = item.encodedPath();
    pl::EncodedPath folder = destination;
    if (request.preserveDirOption == 1) {
        // The item's folder path below the destination, each folder made on the way an undo entry.
        const QString below = rebuiltFolderPath(actions::parentOf(item.path));
        const pl::EncodedPath rebuilt(destination.text() + below, destination.bytes() + pl::encodeNativePath(below));
        QList<pl::EncodedPath> created;
        const int error = FileOps::makeFolders(rebuilt, &created);
        for (const pl::EncodedPath& made : std::as_const(created)) {
            struct stat st {};
            const int statError = [&] {
                const actions::JobGate::Away away;
                return ::lstat(made.constData(), &st);
            }();
            if (statError == 0)
                undoCArray_.prepend({QVSVUndoEntry::Kind::CreatedFolder, pl::EncodedPath(), made,
                                     ItemIdentity::fromStat(st)});
        }
        if (error == 0)
            folder = rebuilt;
        else
            pl::beep();  // the item goes into the destination itself
    }
    const pl::EncodedPath name = actions::lastComponent(source);
    pl::EncodedPath target = actions::joinPath(folder, name);
    actions::CopyManifest copiedParts;
    auto attempt = [&](const pl::EncodedPath& to) {
        if (copy)
            return FileOps::copyTree(source, to, &copiedParts);
        return FileOps::renameNoReplace(source, to);
    };
    int error = attempt(target);
    if (!copy && error == EXDEV) {
        // Another file system after all: copied, and the original stays where it was.
        copy = true;
        error = attempt(target);
    }
    if (error == EEXIST) {
        if (request.renameOption == 0) {
            fail(QVSVFailureKind::SameName, logged);
            return;
        }
        for (int n = 1; error == EEXIST && n < 100000; ++n) {
            target = actions::joinPath(folder, freeName(name, n));
            error = attempt(target);
        }
    }
    if (error != 0) {
        failErrno(error, logged);
        return;
    }
    if (copy)
        aliasText.clear();
    if (!aliasText.isEmpty()) {
        const int linkError = leaveAlias(item, aliasText);
        if (linkError != 0) {
            // No link, no replacement: the item goes back where it was at once.
            if (FileOps::renameNoReplace(target, source) == 0) {
                failErrno(linkError, logged);
                return;
            }
            aliasText.clear();  // it stays moved, with its undo entry
        } else {
            ++result_.aliasesMade;
        }
    }
    struct stat st {};
    {
        const actions::JobGate::Away away;
        ::lstat(target.constData(), &st);
    }
    undoCArray_.prepend({copy ? QVSVUndoEntry::Kind::Copied : QVSVUndoEntry::Kind::Moved,
                         copy ? pl::EncodedPath() : item.encodedLoggedPath(), target, ItemIdentity::fromStat(st), aliasText,
                         copiedParts});
    ++validUndoItemsCount_;
    ++alreadyManagedCount_;
    ++result_.handledCount;
    if (!copy) {
        doneIds_.append(item.id);
        wentTo_.insert(item.id, target);
    }
    if (!copy && linkMastersGoing_.contains(item.path))
        linkChanges_.forget(item.path);
    if (logCntrl_)
        logCntrl_->writeSuccessActionFromPath(logged, target.text(), result_.handledCount, false);
    if (!copy && request.reportEmptyFolders == 1)
        result_.foldersToCheckForEmpty.append(actions::parentOf(item.path));
}

