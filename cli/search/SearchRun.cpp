/*
 * Runs one engine search from the calling thread and waits for its outcome in a local event loop.
 * Folders become location dictionaries, which join the criteria in one request; the engine's end
 * notification fills the flags, hands the result on and quits the loop, unless the timer quits it
 * first. The observer has to be in place before the search starts and gone before the function
 * returns, because its lambda refers to local variables.
 */
#include "cli/search/SearchRun.h"

#include "engine/criteria/CriteriaKeys.h"
#include "engine/search/QVSVQuietSearchDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/notify.h"
#include "platform/volumes.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace find_cli {

QVariantList locationsOfFolders(const QStringList& folders)
{
    QVariantList locations;
    for (const QString& folder : folders) {
        // From /home/u, "../x/" becomes "/home/x". Cleaning also drops the trailing slash, with
        // which fileName() below would give an empty name.
        const QString native = QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder)
                                                             : QDir::cleanPath(QDir::currentPath() + u'/' + folder);
        locations.append(QVariantMap{{location_keys::path, pl::volumesPathFromNativePath(native)},
                                     {location_keys::name, QFileInfo(native).fileName()},
                                     {location_keys::excluded, QVariantList()}});
    }
    return locations;
}

SearchEnd runSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutSeconds,
                    QVSVQuietSearchDelegate* delegate, SearchFlags* flags,
                    const std::function<void(const QVariantMap& info)>& takeOver)
{
    QVariantMap request = criteria;
    request.insert(scan_list_keys::listToScan, locations);
    flags->locations = locations;

    // Made on the heap and never torn down, as its delegate: a search that does not end in time is left
    // running to the end of the process, and a finished one has nothing left to free that the kernel does
    // not take back.
    auto* engine = new QVSVSearchController(nullptr, delegate);
    QEventLoop loop;
    bool ended = false;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, kSearchDidTerminateNotification, engine->windowObjectId(), [&](const pl::Notification& n) {
            namespace k = search_result_keys;
            const QVariantMap& info = n.userInfo;
            flags->missing = info.value(k::missingLocations).toStringList();
            flags->isSameSearch = info.value(k::isSameSearch).toBool();
            // A missing key counts as true here and as 3 on the next line, like the defaults of
            // SearchFlags; a plain toBool() would turn it into false.
            flags->isSizeCompared = !info.contains(k::isSizeCompared) || info.value(k::isSizeCompared).toBool();
            // Only the two lowest bits are kept: 7 gives 3, and 4 gives 0.
            flags->comparedContent = info.contains(k::comparedContent) ? info.value(k::comparedContent).toInt() & 3 : 3;
            flags->excludeFolder = info.value(k::excludeFolder).toBool();
            flags->isSearchSong = info.value(k::isSearchSong).toBool();
            flags->isSearchExif = info.value(k::isSearchExif).toBool();
            flags->picturesLeftOut = info.value(k::lookAlikeLeftOut).toUInt();
            takeOver(info);
            ended = true;
            loop.quit();
        });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
        delegate->stopAction();
        loop.quit();
    });
    // With 0 the timer never starts, and only the notification ends the wait.
    if (timeoutSeconds > 0)
        bound.start(timeoutSeconds * 1000);
    engine->prepareToSearchWithDict(request);
    // The end may already have been posted during the call above. A quit() before exec() has no
    // effect, so entering the loop then would wait for something that is already past.
    if (!ended)
        loop.exec();
    // After a timeout the engine may still post its end, when the flags, the loop and the callback
    // of this call are no longer there to use.
    pl::NotificationCenter::defaultCenter().removeObservers(&context);
    if (!ended)
        return SearchEnd::TimedOut;
    // Joined only after the end was announced; on the timeout path this wait could last as long as
    // the stuck volume.
    engine->waitForSearchThread();
    return SearchEnd::Done;
}

}  // namespace find_cli
