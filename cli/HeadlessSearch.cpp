/*
 * Runs the search engine without a window and turns its end notification into a FoundResult. The
 * caller's thread waits in a local event loop, which either the notification or the time limit
 * ends; the flag set by the notification decides which of the two it was. Meanwhile the delegate
 * passes the engine's counts to the caller's atomics and carries the stop request. The engine's
 * nodes are visited twice, first to size the groups and then to make the items, and are released
 * before the groups are sorted.
 */
#include "cli/HeadlessSearch.h"

#include "engine/criteria/CriteriaKeys.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/volumes.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

namespace find_cli {
namespace {

// Takes the place of a window towards the engine: only the counts and the stop flag have an
// effect, and the other calls are left empty because there is nothing to display.
class HeadlessDelegate final : public QVSVSearchDelegate {
public:
    explicit HeadlessDelegate(SearchCounts* counts) : counts_(counts) {}
    void prepareToSearch() override {}
    bool wasStopped() override { return stop.load(); }
    void stopAction() override { stop = true; }
    void setIsSearching(bool) override {}
    void setLocationName(const QVariantMap&) override {}
    void setMainInfoName(const QString&) override {}
    void setFoundCount(uint32_t count) override { counts_->found = count; }
    void setCheckedCount(uint32_t count) override { counts_->checked = count; }
    void setItemsToCheckCount(uint32_t) override {}
    std::atomic<bool> stop{false};

private:
    // Not owned; it points to the counts the caller passed in.
    SearchCounts* counts_;
};

bool pathBefore(const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b)
{
    return pl::NativePath::compareAsText(a->storedRef().nativePath, b->storedRef().nativePath) < 0;
}

// The found items of the result, each group's members sharing one counter, the groups in order.
void takeOver(const QVariantMap& info, FoundResult* result)
{
    const TakenOverResult taken = takeOverResult(info);
    std::unordered_map<uint32_t, qsizetype> groupAt;
    std::vector<FoundGroup>& groups = result->groups;
    std::vector<size_t> members;
    visitResult(taken, [&](const TreeToCheck& node) {
        // Each node without a group gets an entry of its own with one member. Nodes with the ids
        // 5, 0, 5, 7 give the groups 5, 0, 7 with 2, 1 and 1 members.
        if (node.groupId == 0) {
            groups.push_back({0, {}});
            members.push_back(1);
            return;
        }
        // The index offered is that of the entry about to be appended; for an id already known,
        // try_emplace keeps the earlier index.
        const auto [at, added] = groupAt.try_emplace(node.groupId, qsizetype(groups.size()));
        if (added) {
            groups.push_back({int(node.groupId), {}});
            members.push_back(0);
        }
        ++members[size_t(at->second)];
    });
    std::vector<std::shared_ptr<QVSVGroupCounter>> counters(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        // Items outside any group keep a null counter.
        if (groups[g].number == 0)
            continue;
        counters[g] = std::make_shared<QVSVGroupCounter>();
        counters[g]->members = int64_t(members[g]);
    }
    size_t ungrouped = 0;
    QVSVFoundItemId nextId = 0;
    std::vector<size_t> ungroupedAt;
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].number == 0)
            ungroupedAt.push_back(g);
    visitResult(taken, [&](const TreeToCheck& node) {
        // Id 0 says nothing about which entry is meant, so the ungrouped nodes take theirs by
        // position: in the example above the first one goes to index 1.
        const size_t g = node.groupId == 0 ? ungroupedAt[ungrouped++] : size_t(groupAt.at(node.groupId));
        groups[g].items.push_back(QVSVFoundItem::itemWithTreeNode(node, counters[g], ++nextId, false));
    });
    // Has to come after the second visit, which still reads the nodes.
    releaseResult(taken);
    // Members are sorted first because the order of the groups depends on each one's first item.
    // No group is empty here, as each was created for a node that the second visit put into it.
    // The groups themselves move last, since the indices used above are void afterwards.
    for (FoundGroup& group : groups)
        std::sort(group.items.begin(), group.items.end(), pathBefore);
    std::sort(groups.begin(), groups.end(), [](const FoundGroup& a, const FoundGroup& b) {
        return pathBefore(a.items.front(), b.items.front());
    });
}

}  // namespace

QVariantList locationsOfFolders(const QStringList& folders)
{
    QVariantList locations;
    for (const QString& folder : folders) {
        // Cleaning resolves the dots as text and drops a trailing slash: "../b" from /home/a
        // becomes /home/b, and "/data/pics/" keeps "pics" as its name, where the slash would leave
        // the name empty.
        const QString native = QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder)
                                                             : QDir::cleanPath(QDir::currentPath() + u'/' + folder);
        locations.append(QVariantMap{{location_keys::path, pl::volumesPathFromNativePath(native)},
                                     {location_keys::name, QFileInfo(native).fileName()},
                                     {location_keys::excluded, QVariantList()}});
    }
    return locations;
}

SearchEnd runHeadlessSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutSeconds,
                            SearchCounts* counts, FoundResult* result)
{
    QVariantMap request = criteria;
    // Replaces any list of locations already in the criteria; the caller's map stays as it was.
    request.insert(scan_list_keys::listToScan, locations);
    result->locations = locations;

    // Made on the heap: a search that does not end in time is left running to the end of the process.
    auto* delegate = new HeadlessDelegate(counts);
    auto* engine = new QVSVSearchController(nullptr, delegate);
    QEventLoop loop;
    bool ended = false;
    QObject context;
    // Registered before the search starts, so that an end posted while the request is being handed
    // over is not missed.
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, kSearchDidTerminateNotification, engine->windowObjectId(), [&](const pl::Notification& n) {
            namespace k = search_result_keys;
            const QVariantMap& info = n.userInfo;
            result->missing = info.value(k::missingLocations).toStringList();
            result->isSameSearch = info.value(k::isSameSearch).toBool();
            // A missing key counts as true here, unlike the plain flags, which fall back to false.
            // For comparedContent a missing key gives 3, and a present value keeps its two lowest
            // bits, so 6 becomes 2.
            result->isSizeCompared = !info.contains(k::isSizeCompared) || info.value(k::isSizeCompared).toBool();
            result->comparedContent = info.contains(k::comparedContent) ? info.value(k::comparedContent).toInt() & 3 : 3;
            result->excludeFolder = info.value(k::excludeFolder).toBool();
            result->isSearchSong = info.value(k::isSearchSong).toBool();
            result->isSearchExif = info.value(k::isSearchExif).toBool();
            takeOver(info, result);
            ended = true;
            loop.quit();
        });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
        delegate->stopAction();
        loop.quit();
    });
    // Started ahead of the request, so the time spent handing it over counts towards the limit.
    if (timeoutSeconds > 0)
        bound.start(timeoutSeconds * 1000);
    engine->prepareToSearchWithDict(request);
    // quit() has no effect on a loop that is not running yet, so entering it after an early end
    // would wait for a notification that has already come.
    if (!ended)
        loop.exec();
    // The observer refers to locals of this function and to the caller's result, so it must be
    // gone before the return, above all after a timeout, when the search may still end later.
    pl::NotificationCenter::defaultCenter().removeObservers(&context);
    if (!ended)
        return SearchEnd::TimedOut;
    // Reached only after a normal end. After a timeout this wait could last as long as the stuck
    // volume does.
    engine->waitForSearchThread();
    // Every node went back to it; what it still holds the kernel takes back when the process ends.
    return SearchEnd::Done;
}

}  // namespace find_cli
