#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVLinkTargets.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/folders/FolderCopies.h"
#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumetraits.h"
#include "results/QVSVFoundItemsController.h"

#include <algorithm>
#include <cerrno>

namespace {

// True when a file's size or modification date is not what the search saw (or cannot be read).
bool sizeOrDateChanged(const QVSVMoveItem& item)
{
    if (!item.foundSize && !item.foundDateModified)
        return false;
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(item.encodedPath().bytes(), pl::kFSCatInfoContentMod | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes,
                           &info) != 0)
        return true;
    if (item.foundSize && info.dataLogicalSize + info.rsrcLogicalSize != *item.foundSize)
        return true;
    if (item.foundDateModified) {
        bool inRange = false;
        const MacTime modified = QVDateUtilities::macTimeFromUnixSeconds(info.contentModDate.seconds, &inRange);
        if (inRange && modified != *item.foundDateModified)
            return true;
    }
    return false;
}

// True when the item at the item's path is still the one the search found: same device and inode
// and, where the search saw its creation date, the same one (a freed inode is soon given to a new file).
// Where the volume's numbers do not last, its place, kind, size and modification date tell it.
bool isTheFoundItem(const QVSVMoveItem& item, const struct stat& st)
{
    if (!pl::inodeNumbersLastAt(item.path)) {
        if (S_ISDIR(st.st_mode) != item.isDirectory || (!item.isDirectory && sizeOrDateChanged(item)))
            return false;
    } else if (st.st_dev != item.ref.device || st.st_ino != item.ref.inode) {
        return false;
    }
    if (!item.foundDateCreated || S_ISDIR(st.st_mode))
        return true;
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(item.encodedPath().bytes(), pl::kFSCatInfoCreateDate, &info) != 0)
        return false;
    bool inRange = false;
    const MacTime created = QVDateUtilities::macTimeFromUnixSeconds(info.createDate.seconds, &inRange);
    return !inRange || created == *item.foundDateCreated;
}

// True when a file is no longer what the search compared: another size, modification or change time.
bool contentChanged(const QVSVMoveItem& item, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return false;
    if (item.foundChangeTime && qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec != *item.foundChangeTime)
        return true;
    return sizeOrDateChanged(item);
}

using actions::FileOps;

}  // namespace

bool QVSVMoveToTrash::checkSecurity(const QVSVMoveItem& item)
{
    if (!item.itemsInGroup || item.itemsInGroup(0) != 1)
        return true;
    if (settings_.securityTrash == 2) {
        fail(QVSVFailureKind::LastMember, item.loggedPath());
        return false;
    }
    if (settings_.securityTrash == 1) {
        if (securityApplyToAll_)
            return securityChosen_;
        const QVSVMoveQuestions::SecurityAnswer answer = askOnMain(Question::Security, item.name, item.groupCount, item.path);
        if (answer.applyToAll)
            securityApplyToAll_ = true;
        securityChosen_ = answer.trash;
        return answer.trash;
    }
    return true;
}

bool QVSVMoveToTrash::checkLinkTarget(const QVSVMoveItem& item)
{
    if (!linkMasters_.contains(item.path))
        return true;
    struct stat st {};
    int links = 0;
    {
        const actions::JobGate::Away away;
        if (::lstat(item.encodedPath().constData(), &st) != 0)
            return true;
        links = link_targets::linksLeadingTo(item.path, st);
    }
    if (links == 0)
        return true;
    const bool goes =
        askOnMain(Question::LinkTarget, item.name.isEmpty() ? actions::lastComponent(item.path) : item.name, links).trash;
    if (goes)
        linkMastersGoing_.insert(item.path);
    return goes;
}

namespace {

// The engine as the grouping's progress delegate: its info line and examined count, and its Stop.
class GroupingProgress : public QVSVLocationGroupingDelegate {
public:
    GroupingProgress(QString infoKey, std::function<void(const QString&)> setInfo, std::atomic<int>& checked,
                     std::atomic<bool>& stopped)
        : infoKey_(std::move(infoKey)), setInfo_(std::move(setInfo)), checked_(checked), stopped_(stopped)
    {
    }
    QString infoText() const override { return pl::localizedString(infoKey_); }
    void updateFieldInfoWithString(const QString& text) override { setInfo_(text); }
    void setAlreadyCheckedCount(int count) override { checked_ = count; }
    bool wasStopped() const override { return stopped_.load(); }

private:
    QString infoKey_;
    std::function<void(const QString&)> setInfo_;
    std::atomic<int>& checked_;
    std::atomic<bool>& stopped_;
};

bool liesInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

}  // namespace

QVSVMoveItems QVSVMoveToTrash::groupedByLocation(const QVSVMoveItems& items)
{
    if (wasStopped_)
        return {};
    alreadyCheckedCount_ = 0;
    QString infoKey;
    {
        QMutexLocker locker(&infoLock_);
        infoKey = infoKey_;
    }
    GroupingProgress progress(infoKey, [this](const QString& text) { setInfo(text); }, alreadyCheckedCount_, wasStopped_);
    std::vector<QVSVLocationCandidate> candidates;
    candidates.reserve(size_t(items.size()));
    for (const QVSVMoveItem& item : items)
        candidates.push_back({item.encodedPath().bytes(), item.isDirectory && !item.isPackage, item.ref.isValid()});
    // Handled in the order the list gave them (the grouping answers the last first).
    std::vector<size_t> kept = [&] {
        const actions::JobGate::Away away;
        return groupCandidatesByLocation(candidates, &progress);
    }();
    std::reverse(kept.begin(), kept.end());
    QVSVMoveItems grouped;
    for (const size_t index : kept)
        grouped.append(items.at(qsizetype(index)));
    if (wasStopped_)
        return {};
    // A package keeps the items it holds and they are answered for one by one: each goes before the
    // package that would otherwise take it along.
    QStringList packages;
    for (const QVSVMoveItem& item : std::as_const(grouped))
        if (item.isPackage)
            packages.append(item.path);
    if (!packages.isEmpty()) {
        std::stable_partition(grouped.begin(), grouped.end(), [&](const QVSVMoveItem& item) {
            for (const QString& package : std::as_const(packages))
                if (liesInside(item.path, package))
                    return true;
            return false;
        });
    }
    return grouped;
}

int QVSVMoveToTrash::inspectFoundItem(const QVSVMoveItem& item, struct stat* st, bool* changed) const
{
    *changed = false;
    const actions::JobGate::Away away;  // the item's volume may not answer
    if (!item.ref.isValid() || item.path.isEmpty())
        return ENOENT;
    if (const int error = FileOps::inspect(item.encodedPath(), st))
        return error;
    if (!isTheFoundItem(item, *st))
        return ENOENT;  // another item stands where the found one was
    if (contentChanged(item, *st)) {
        *changed = true;
        return ESTALE;
    }
    // A copied folder is looked at whole: anything added, removed or changed in it since the search.
    if (!item.foundHeldDigest.isEmpty() && folder_copies::heldDigest(item.encodedPath().bytes()) != item.foundHeldDigest) {
        *changed = true;
        return ESTALE;
    }
    return 0;
}

QList<quint64> QVSVMoveToTrash::goneItems(const QVSVMoveItems& items) const
{
    QList<quint64> gone;
    const actions::JobGate::Away away;
    for (const QVSVMoveItem& item : items) {
        struct stat st {};
        // One the system cannot name by its path is not gone: the job says why it is left.
        const bool there = ::lstat(item.encodedPath().constData(), &st) == 0;
        if (!there && errno == ENAMETOOLONG && item.ref.isValid())
            continue;
        if (!there || !item.ref.isValid() || !isTheFoundItem(item, st))
            gone.append(item.id);
    }
    return gone;
}

