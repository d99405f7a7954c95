/*
 * Lists this user's processes from /proc and names the ones whose executable is known. The caller
 * walks them by passing the same process value back in, so no state is kept between calls; the one
 * shared variable is the installed window check.
 */
#include "platform/processes.h"

#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pl {
namespace {

std::atomic<bool (*)()> activeWindowCheck{nullptr};

std::vector<quint32> userProcessIds()
{
    std::vector<quint32> ids;
    const uid_t me = getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // Drops entries of /proc that are not processes, such as "self" or "sys".
        bool isNumber = false;
        const quint32 pid = entry.toUInt(&isNumber);
        if (!isNumber || pid == 0)
            continue;
        struct stat info {};
        // A process that ended since the listing fails here and is skipped.
        if (stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 || info.st_uid != me)
            continue;
        ids.push_back(pid);
    }
    // The search in getNextProcess needs numeric order, while the folder lists names as text, with
    // "1000" before "200".
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString executableName(quint32 pid)
{
    const QString base = QStringLiteral("/proc/") + QString::number(pid);
    const QString target = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        // The kernel marks a replaced executable " (deleted)".
        name.remove(QStringLiteral(" (deleted)"));
        return name;
    }
    // Used when the link cannot be read. The kernel cuts this name to 15 characters, which both
    // known names fit.
    QFile comm(base + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromUtf8(comm.readAll()).trimmed();
    return {};
}

}  // namespace

std::optional<QString> bundleIdentifierForExecutable(const QString& executableName)
{
    if (executableName == kSorvaneExecutable)
        return kSorvaneBundleIdentifier;
    if (executableName == kUpdaterExecutable)
        return kUpdaterBundleIdentifier;
    return std::nullopt;
}

bool getNextProcess(ProcessSerialNumber& psn)
{
    const std::vector<quint32> ids = userProcessIds();
    const quint32 after = psn.highLongOfPSN == 0 ? psn.lowLongOfPSN : 0;
    // Searches for the first id above the given one, so the walk goes on even if that process has
    // ended: with 120, 450 and 900 running, 450 and 500 both lead to 900. Starting from 0 gives
    // 120, and after the end the reset value starts over.
    const auto next = std::upper_bound(ids.begin(), ids.end(), after);
    if (next == ids.end()) {
        psn = {};  // the end of the list: no process
        return false;
    }
    psn = {0, *next};
    return true;
}

std::optional<QString> processBundleIdentifier(const ProcessSerialNumber& psn)
{
    if (psn.highLongOfPSN != 0 || psn.lowLongOfPSN == 0)
        return std::nullopt;
    if (psn.lowLongOfPSN == quint32(getpid()))
        return bundleIdentifier();
    const QString name = executableName(psn.lowLongOfPSN);
    if (name.isEmpty())
        return std::nullopt;
    return bundleIdentifierForExecutable(name);
}

void setHasActiveWindow(bool (*hasActiveWindow)()) { activeWindowCheck.store(hasActiveWindow); }

bool getFrontProcess(ProcessSerialNumber& psn)
{
    // Loaded once, so that the pointer tested is the pointer called even if another thread
    // replaces it. On false, psn is left as it was, unlike in getNextProcess.
    const auto hasActiveWindow = activeWindowCheck.load();
    if (!hasActiveWindow || !hasActiveWindow())
        return false;
    psn = {0, quint32(getpid())};
    return true;
}

}  // namespace pl
