/*
 * Forwards the panes' questions to the shared date and file services, and works out application
 * names itself. It also keeps one process-wide read hook, guarded by a mutex because it may be set
 * on one thread and called on another.
 */
#include "core/ui/views/ViewServices.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui_text/QVDateUtilities.h"
#include "platform/launchservices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace ViewServices {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
constexpr int kShortDateStyle = 1;

std::mutex readHookLock;
// Callers must hold readHookLock while they use the returned reference.
std::function<void(const QString&)>& readHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

QString shortDateDaysBeforeToday(int days)
{
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    // The cast comes before the multiplication: 30000 days are 2,592,000,000 seconds, too many for
    // a 32-bit int.
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(days) * kSecondsPerDay);
    const MacTime dayStart = dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(then));
    return dates.stringWithSeconds(dayStart, kShortDateStyle, true, false);
}

QVariantMap kindNamesWithTypes(const QString& types, const QString& extensions)
{
    return QVFilesUtilities::sharedControl().kindNamesWithTypes(types, extensions);
}

QString multiTypesFromPath(const QString& path, bool kindOfType)
{
    return QVFilesUtilities::sharedControl().multiTypesFromURL(QUrl::fromLocalFile(path), kindOfType);
}

QIcon iconForItemPath(const QString& path)
{
    return QVFilesUtilities::sharedControl().iconForItemPath(path);
}

QString applicationName(const QString& path)
{
    if (QFileInfo(path).suffix() == QLatin1String("desktop")) {
        if (const auto entry = pl::readDesktopEntry(path); entry && !entry->name.isEmpty())
            return entry->name;
    }
    // Also reached when a desktop entry cannot be read or has no name. Only the last extension is
    // dropped: "a.b.app" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

void setApplicationReadHookForTesting(std::function<void(const QString& path)> hook)
{
    std::lock_guard guard(readHookLock);
    readHook() = std::move(hook);
}

void applicationWillBeRead(const QString& path)
{
    std::function<void(const QString&)> hook;
    {
        std::lock_guard guard(readHookLock);
        // Copied under the lock but called after its release, so a hook that blocks does not hold
        // up the setter.
        hook = readHook();
    }
    if (hook)
        hook(path);
}

}  // namespace ViewServices
