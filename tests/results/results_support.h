#pragma once
// Runs real searches whose result goes into a found-items model, as a result window does.
#include "engine/records/GroupCounter.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/handles.h"
#include "results/QVSVFoundItemsController.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>

namespace results_testing {

// A duplicates search by size and content.
inline QVariantMap duplicateCriteria()
{
    return testing_support::contentCriteria();
}

// A search for unique items by size and content.
inline QVariantMap uniqueCriteria()
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", false}, {"isUnique", true}, {"isSameData", true},
                                       {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
}

// A folder with files (relative path -> content).
inline QString makeTree(const std::map<QString, QByteArray>& files)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("tree"));
    for (const auto& [relative, bytes] : files)
        testing_support::writeFile(root + QLatin1Char('/') + relative, bytes);
    return root;
}

// Waits, running events, until done() answers true or timeoutMs passed; answers done().
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

struct SearchIntoModel {
    QVariantMap info;  // the "searchDidTerminate" user information
    std::shared_ptr<QVSVSearchController> engine;
};

// Runs a search and waits for its end; the result is not taken over yet.
inline SearchIntoModel runSearch(const QVariantMap& criteria, const QVariantList& locations,
                                 testing_support::QuietSearchDelegate& delegate, QObject& window)
{
    SearchIntoModel run;
    run.engine = std::make_shared<QVSVSearchController>(&window, &delegate);
    QObject context;
    bool received = false;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, kSearchDidTerminateNotification, run.engine->windowObjectId(), [&](const pl::Notification& n) {
            run.info = n.userInfo;
            received = true;
        });
    QVariantMap request = criteria;
    request.insert(scan_list_keys::listToScan, locations);
    run.engine->prepareToSearchWithDict(request);
    waitUntil([&] { return received; }, 60000);
    run.engine->waitForSearchThread();
    return run;
}

// A duplicates search over the folder, run to its end; its result is not taken over yet.
inline SearchIntoModel runDuplicatesSearch(const QString& root)
{
    QObject window;
    testing_support::QuietSearchDelegate progress;
    return runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
}

// A result as the search hands it over, without a search: the nodes in the order they were found, each
// pushed at the head of the list as the engine does; members of one group share one engine counter.
struct FoundNode {
    QString name;
    uint32_t group = 0;  // 0: none
    uint64_t size = 0;
    QString nativePath;
};

inline QVariantMap resultOfNodes(const std::vector<FoundNode>& foundInOrder, QVSVSearchController& engine)
{
    std::map<uint32_t, GroupCounter*> counters;
    for (const FoundNode& found : foundInOrder)
        if (found.group && !counters.count(found.group))
            counters[found.group] = new GroupCounter{0};
    ArrayCStyle* head = nullptr;
    for (const FoundNode& found : foundInOrder) {
        auto* node = new TreeToCheck;
        node->info.originalName = found.name;
        node->info.dataSize = found.size;
        if (!found.nativePath.isEmpty())
            node->info.ref.setPath(found.nativePath);
        node->groupId = found.group;
        if (found.group) {
            node->groupCount = counters[found.group];
            ++node->groupCount->members;
        }
        head = new ArrayCStyle{node, head};
    }
    QVariantMap info;
    info.insert(search_result_keys::result, QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head)));
    info.insert(search_result_keys::resultCount, int(foundInOrder.size()));
    info.insert(search_result_keys::isSameSearch, true);
    info.insert(search_result_keys::groupCount, int(counters.size()));
    info.insert(search_result_keys::searchDelegate,
                QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<QVSVSearchController>(&engine)));
    return info;
}

// Paths below root of the current list's items, with their groups: "group:relative path" sorted.
inline QStringList groupedPaths(const QVSVFoundItemsController& model, const QString& root)
{
    QStringList lines;
    std::map<int32_t, QStringList> groups;
    for (const QVSVFoundItemPtr& item : model.allItems())
        groups[item->groupCount()].append(item->storedRef().path().mid(root.size() + 1));
    for (auto& [group, paths] : groups) {
        paths.sort();
        lines.append(paths.join(QLatin1Char(',')));
    }
    lines.sort();
    return lines;
}

}  // namespace results_testing
