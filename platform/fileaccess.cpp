#include "platform/fileaccess.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace pl {
namespace {

std::atomic<bool> watched{false};
std::mutex watcherLock;
std::shared_ptr<FileAccessWatcher> installed;

std::shared_ptr<FileAccessWatcher> currentWatcher()
{
    std::lock_guard guard(watcherLock);
    return installed;
}

}  // namespace

void setFileAccessWatcher(FileAccessWatcher watcher)
{
    std::lock_guard guard(watcherLock);
    installed = watcher ? std::make_shared<FileAccessWatcher>(std::move(watcher)) : nullptr;
    watched = installed != nullptr;
}

void noteFileAccess(FileAccess access, const QByteArray& path)
{
    if (!watched.load(std::memory_order_relaxed))
        return;
    if (const auto watcher = currentWatcher())
        (*watcher)(access, path);
}

void noteFileAccessAt(FileAccess access, int dirFd, const char* name)
{
    if (!watched.load(std::memory_order_relaxed))
        return;
    QByteArray path;
    if (dirFd != AT_FDCWD) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link, target, sizeof target);
        if (length > 0)
            path = QByteArray(target, int(length));
    }
    if (name && *name && !(name[0] == '.' && name[1] == '\0')) {
        if (!path.isEmpty())
            path.append('/');
        path.append(name);
    }
    noteFileAccess(access, path);
}

}  // namespace pl
