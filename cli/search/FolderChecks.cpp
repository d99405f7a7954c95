/*
 * Tests each folder by opening it and reading one entry, on a detached thread that the caller
 * waits for only within a time bound. Both sides hold the Shared block through a shared_ptr, so a
 * worker that answers after the caller has left still writes to live memory. The messages are
 * published together at the end, so a timeout returns none.
 */
#include "cli/search/FolderChecks.h"

#include "platform/paths.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace find_cli {
namespace {

// Why the folder cannot be searched; empty when it can (it is a folder whose entries can be read).
QString problemOf(const QString& folder)
{
    const QByteArray path = pl::encodeNativePath(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == ENOTDIR)
            return QStringLiteral("not a folder");
        if (error == ENOENT)
            return QStringLiteral("no such folder");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    // On success the stream owns the descriptor and closedir() closes it; on failure it is still
    // ours to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    // readdir() returns null at the end as well as on an error; clearing errno first tells them
    // apart.
    errno = 0;
    const bool read = ::readdir(dir) != nullptr || errno == 0;
    const int error = errno;
    ::closedir(dir);
    return read ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QStringList messages;
};

}  // namespace

FolderProblems checkFolders(const QStringList& folders, int boundSeconds)
{
    auto shared = std::make_shared<Shared>();
    std::thread([shared, folders] {
        QStringList messages;
        for (const QString& folder : folders)
            if (const QString problem = problemOf(folder); !problem.isEmpty())
                messages.append(pl::displayPath(folder) + QStringLiteral(": ") + problem);
        std::lock_guard guard(shared->lock);
        shared->messages = messages;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock guard(shared->lock);
    FolderProblems problems;
    // The predicate also covers a worker that finished before this wait began.
    if (!shared->done.wait_for(guard, std::chrono::seconds(boundSeconds), [&] { return shared->finished; })) {
        problems.answered = false;
        return problems;
    }
    problems.messages = shared->messages;
    return problems;
}

}  // namespace find_cli
