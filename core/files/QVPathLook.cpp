#include "core/files/QVPathLook.h"

#include "platform/backgroundlook.h"
#include "platform/paths.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/stat.h>

namespace path_look {
namespace {

QMutex callLock;
StatusCall& statusCall = *new StatusCall;

Status systemStatus(const QString& path)
{
    struct stat info {};
    const QByteArray bytes = pl::encodeNativePath(path);
    if (bytes.isEmpty() || pl::holdsNul(bytes) || ::stat(bytes.constData(), &info) != 0)
        return {};
    return {true, S_ISDIR(info.st_mode)};
}

struct Answer {
    QMutex lock;
    std::optional<Found> found;  // under lock
};

StatusCall currentCall()
{
    QMutexLocker locker(&callLock);
    return statusCall;
}

}  // namespace

void setStatusCallForTests(StatusCall call)
{
    QMutexLocker locker(&callLock);
    statusCall = std::move(call);
}

void lookWithin(QObject* owner, const QStringList& paths, int budgetMs, std::function<void(const Found&)> take)
{
    // Whichever comes first, the answer or the budget's end, is the one taken.
    auto taken = std::make_shared<bool>(false);
    auto once = [taken, take = std::move(take)](const Found& found) {
        if (*taken)
            return;
        *taken = true;
        take(found);
    };
    // The worker keeps its answer here too: a window's thread busy past the budget finds at its end an
    // answer still on its way, which the volume gave in time, and takes it.
    auto answer = std::make_shared<Answer>();
    // The call is copied here: a test seam changed later never reaches a worker already out.
    pl::lookOffMainThread(
        owner,
        [paths, call = currentCall(), answer] {
            Found found;
            found.answered = true;
            for (const QString& path : paths)
                found.statuses.append(call ? call(path) : systemStatus(path));
            QMutexLocker locker(&answer->lock);
            answer->found = found;
            return found;
        },
        [once](QObject&, const Found& found) { once(found); });
    QTimer::singleShot(budgetMs, owner, [once, answer] {
        std::optional<Found> found;
        {
            QMutexLocker locker(&answer->lock);
            found = answer->found;
        }
        once(found.value_or(Found{}));
    });
}

}  // namespace path_look
