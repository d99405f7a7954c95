#pragma once
// Running a whole search from a test, as a search window and its result window do.
#include "engine/search/QVSVQuietSearchDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/notify.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace testing_support {

class QuietSearchDelegate : public QVSVQuietSearchDelegate {};

struct SearchRun {
    bool received = false;  // "searchDidTerminate" came
    QVariantMap info;       // its user information
};

// Runs a search of locations with criteria on a fresh engine, waits for its end, and takes the result
// over as a result window does: every node goes to eachNode, then back to the engine. A search that
// does not end within timeoutMs is stopped and fails the test. configure sees the engine before it starts.
inline SearchRun runSearchToEnd(const QVariantMap& criteria, const QVariantList& locations,
                                QVSVSearchDelegate& delegate, const std::function<void(const TreeToCheck&)>& eachNode,
                                int timeoutMs = 120000,
                                const std::function<void(QVSVSearchController&)>& configure = {})
{
    SearchRun run;
    QObject window;
    QVSVSearchController engine(&window, &delegate);
    if (configure)
        configure(engine);
    QObject context;
    QEventLoop loop;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, kSearchDidTerminateNotification, engine.windowObjectId(), [&](const pl::Notification& n) {
            run.info = n.userInfo;
            run.received = true;
            EXPECT_EQ(QVSVSearchController::searchControllerOfResult(n.userInfo), &engine);
            takeOverAndReleaseResult(n.userInfo, eachNode);
            loop.quit();
        });
    QVariantMap request = criteria;
    request.insert(scan_list_keys::listToScan, locations);
    engine.prepareToSearchWithDict(request);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!run.received)
        loop.exec();
    if (!run.received) {
        // A hung search: stop it so that the test program can end and report.
        delegate.stopAction();
        ADD_FAILURE() << "the search did not end within " << timeoutMs << " ms";
    }
    EXPECT_TRUE(engine.waitForSearchThread());
    QCoreApplication::processEvents();
    return run;
}

// A duplicates search by size and content: items of the same size and the same bytes, in both forks.
inline QVariantMap contentCriteria()
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
}

// A folder location as the location list hands it over.
inline QVariantMap folderLocation(const QString& nativePath)
{
    return {{location_keys::path, pl::volumesPathFromNativePath(nativePath)},
            {location_keys::name, QFileInfo(nativePath).fileName()},
            {location_keys::excluded, QVariantList()}};
}

}  // namespace testing_support
