// Smart-folder locations: one private query runner per location; its results become the location's
// content, files as items and folders walked like folder locations.
#include "engine/search/QVSVSearchController.h"
#include "platform/paths.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/QVMDQuery.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kManagingSmartFolderKey = QStringLiteral("managingSmartFolder");
const QString kScanningKey = QStringLiteral("scanning");
const QString kGroupItemsError = QStringLiteral("groupItemsByLocation->FSGetCatalogInfo error: %1");
const QString kResultPathKey = QStringLiteral("path");
const QString kResultIsAFolderKey = QStringLiteral("isAFolder");
constexpr quint32 kItemFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoVolume
                                | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;

// Device and inode together name one object, however its path is written; an inode number alone is
// unique only within its volume.
struct Identity {
    dev_t volume = 0;
    ino_t node = 0;
    bool operator==(const Identity&) const = default;
};

// lstat does not follow a link in the last part of the path, so a symbolic link is identified as
// itself. *error is written only on failure.
bool identityOf(const QString& path, Identity* identity, int* error)
{
    struct stat st {};
    if (::lstat(pl::encodeNativePath(path).constData(), &st) != 0) {
        *error = errno;
        return false;
    }
    *identity = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

// The engine's receiver of one runner's end.
struct QVSVSearchController::SmartFolderLink final : QVMDQueryDelegate {
    // Holds the engine by reference, so the engine has to outlive the runner that reports here.
    SmartFolderLink(QVSVSearchController& owner, int16_t label) : engine(owner), sorvaneLabel(label) {}
    bool respondsToQueryDoneQvQuery() const override { return true; }
    void queryDoneQvQuery(const SmartFolderQueryRef& query, QVMDQuery* runner) override
    {
        engine.queryDone(query, runner, sorvaneLabel);
    }
    QVSVSearchController& engine;
    const int16_t sorvaneLabel;
};

void QVSVSearchController::showMainInfoText(const QString& text)
{
    if (!delegate)
        return;
    pl::performOnMainThread(QVSVSearchDelegate::guarded(delegate, [text](QVSVSearchDelegate* d) { d->setMainInfoName(text); }));
}

// When no translation exists the lookup gives back the key itself; an empty text is shown then
// instead of the raw key.
QString QVSVSearchController::managingSmartFolderText(int step)
{
    QString format = pl::localizedString(kManagingSmartFolderKey);
    if (format == kManagingSmartFolderKey)
        format = QString();
    return format.replace(QLatin1String("%d"), QString::number(step));
}

void QVSVSearchController::gatherSmartFolderItemsWithDict(const QVariantMap& location, int16_t sorvaneLabel)
{
    const QString native = pl::nativePathFromVolumesPath(location.value(location_keys::path).toString());
    std::shared_ptr<QVMDQuery> runner = QVMDQuery::create();
    {
        // The runner is listed and counted before it starts, so its end finds both in place. The
        // block releases the lock first because queryDone takes the same one.
        std::lock_guard lock(notificationLock);
        queries.push_back(runner);
        ++queryisWorking;
    }
    runner->queryWithSmartFolderPath(native, std::make_shared<SmartFolderLink>(*this, sorvaneLabel));
}

// Ends the runners only; threads already working on results notice the stop through
// searchIsStopped().
void QVSVSearchController::stopQueries()
{
    std::lock_guard lock(notificationLock);
    for (const auto& runner : queries)
        runner->stop();
}

void QVSVSearchController::queryDone(const SmartFolderQueryRef& query, QVMDQuery* runner, int16_t sorvaneLabel)
{
    std::lock_guard lock(notificationLock);
    pthread_t thread{};
    // The count raised at the start of the query passes on to this thread, and doQuerySearch
    // lowers it at its end. The lambda holds its own reference to the query, so the results last
    // as long as the thread needs them.
    if (engine_walk::startEngineThread(kThreadStackSize, [this, query, sorvaneLabel] { doQuerySearch(query, sorvaneLabel); },
                                       &thread)) {
        queryThreads.push_back(thread);
    } else {
        pl::systemLog(QStringLiteral("queryDone: the smart-folder thread could not be started"));
        // No thread will lower the count now, so it is done here and waiters are woken; otherwise
        // they would go on counting this query as working.
        --queryisWorking;
        wakeCondition.notify_all();
    }
    // The runner keeps itself alive until its own end has returned.
    std::erase_if(queries, [runner](const std::shared_ptr<QVMDQuery>& r) { return r.get() == runner; });
}

// Runs on its own thread: copies the results out of the query, drops those nested in other
// results, then processes files directly and walks folders. A null query counts as zero results
// and still reaches the final count and wake-up.
void QVSVSearchController::doQuerySearch(SmartFolderQueryRef query, int16_t sorvaneLabel)
{
    const qsizetype count = query ? query->resultCount() : 0;
    showMainInfoText(managingSmartFolderText(1));
    setItemsToCheckProgress(uint32_t(count));
    QVariantList entries;
    bool anyFolder = false;
    for (qsizetype i = 0; i < count; ++i) {
        const SmartFolderQuery::Result& result = query->resultAt(i);
        if (!result.path.isEmpty()) {
            entries.append(QVariantMap{{kResultPathKey, result.path}, {kResultIsAFolderKey, result.isAFolder}});
            anyFolder = anyFolder || result.isAFolder;
        }
        setItemsCheckedProgress(uint32_t(i));
        if (searchIsStopped())
            break;
    }
    if (!searchIsStopped()) {
        // Only a folder can contain another result, so a list of files alone skips the costly
        // grouping.
        if (anyFolder) {
            setItemsCheckedProgress(0);
            entries = groupItemsByLocation(entries);
        }
        showMainInfoText([] {
            const QString text = pl::localizedString(kScanningKey);
            return text == kScanningKey ? QString() : text;
        }());
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            int status = 0;
            const pl::FSRef ref = pl::makeFSRef(entry.value(kResultPathKey).toString(), &status);
            // A result may have vanished since the query ran; it is passed over and the rest go
            // on.
            if (status != pl::kNoErr || !ref.valid)
                continue;
            if (!entry.value(kResultIsAFolderKey).toBool()) {
                pl::CatalogInfo info;
                if (pl::getCatalogInfo(ref, kItemFields, &info) == pl::kNoErr) {
                    SearchItemInfo item;
                    item.ref = ref;
                    if (setCurrVariables(&item, info, sorvaneLabel)) {
                        item.originalName = QFileInfo(ref.path()).fileName();
                        processFileItem(std::move(item));
                    }
                }
            } else {
                searchForRef(ref, ExcludedInfo(), sorvaneLabel);
            }
            if (searchIsStopped())
                break;
        }
    }
    // Reached after a stop as well. The count goes down before the wake-up, so the woken thread
    // sees the new value.
    --queryisWorking;
    wakeSearchThread();
}

// Drops each result that lies inside another result folder, because the walk of that folder would
// meet it again. With the folder /a, /a/b/c.txt and /d.txt on one volume, c.txt has /a among its
// ancestors and goes. The kept entries come back in reverse order.
QVariantList QVSVSearchController::groupItemsByLocation(const QVariantList& entries)
{
    struct LocationNode {
        Identity identity;
        QVariantMap entry;
        bool removed = false;
        bool isAFolder = false;
        std::vector<ino_t> ancestors;
    };
    showMainInfoText(managingSmartFolderText(2));
    std::vector<LocationNode> nodes;  // front of the list = back of the vector
    size_t folders = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        const QString path = QFileInfo(entry.value(kResultPathKey).toString()).absoluteFilePath();
        setItemsCheckedProgress(uint32_t(i + 1));
        if (searchIsStopped())
            break;
        LocationNode node;
        int error = 0;
        if (!identityOf(path, &node.identity, &error))
            continue;
        node.entry = entry;
        node.isAFolder = entry.value(kResultIsAFolderKey).toBool();
        // Every containing folder up to the file system's root.
        for (QString at = path; at != QLatin1String("/");) {
            // Cuts one name per turn: /a/b/c gives /a/b, then /a, then "/", where the loop ends.
            // This needs the absolute path made above.
            const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
            at = slash <= 0 ? QStringLiteral("/") : at.left(slash);
            Identity parent;
            if (!identityOf(at, &parent, &error)) {
                pl::systemLog(kGroupItemsError.arg(long(error)));
                // With an incomplete chain the entry is treated as lying in no other result, so it
                // is kept rather than dropped.
                node.ancestors.clear();
                break;
            }
            // Only inode numbers are stored, so ancestors on another volume are left out. A result
            // on a mounted volume is therefore not removed by a folder outside that volume.
            if (parent.volume == node.identity.volume)
                node.ancestors.push_back(parent.node);
        }
        if (node.isAFolder)
            ++folders;
        nodes.push_back(std::move(node));
    }
    if (!nodes.empty() && folders > 0) {
        showMainInfoText(managingSmartFolderText(3));
        uint32_t handled = 0;
        for (auto a = nodes.rbegin(); a != nodes.rend() && !searchIsStopped(); ++a) {
            setItemsCheckedProgress(handled);
            if (!a->isAFolder)
                continue;
            ++handled;
            for (LocationNode& b : nodes) {
                // The volumes have to agree before inode numbers can be compared. Entries for the
                // same node do not remove each other.
                if (b.removed || b.identity.volume != a->identity.volume || b.identity.node == a->identity.node)
                    continue;
                if (std::find(b.ancestors.begin(), b.ancestors.end(), a->identity.node) != b.ancestors.end())
                    b.removed = true;
            }
        }
    }
    QVariantList kept;
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
        if (!n->removed)
            kept.append(n->entry);
    }
    return kept;
}

void QVSVSearchController::joinQueryThreads()
{
    std::vector<pthread_t> threads;
    {
        std::lock_guard lock(notificationLock);
        // Taking the list under the lock means no thread is joined twice, and joining after its
        // release lets others use the lock while the threads finish.
        threads.swap(queryThreads);
    }
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
}
