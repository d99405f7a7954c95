/*
 * Lets each look into a file be counted, watched or made to fail. A look first bumps the thread's
 * counter, if it has one, and returns 0 at once unless the watched flag is set; otherwise the
 * watcher runs and failureFor() picks the answer. The setters change the watcher, the failing
 * folder and the flag together under one lock.
 */
#include "platform/fileaccess.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace pl {
namespace {

std::atomic<bool> watched{false};
std::mutex watcherLock;
std::shared_ptr<FileAccessWatcher>& installed = *new std::shared_ptr<FileAccessWatcher>;
QByteArray& failingUnder = *new QByteArray;  // under watcherLock, as the error
int failingError = 0;
// Per thread, so counting needs no lock; CountFileAccesses saves the outer counter and puts it
// back, which lets scopes nest.
thread_local std::atomic<std::uint64_t>* countedHere = nullptr;

void countAccess()
{
    if (countedHere)
        countedHere->fetch_add(1, std::memory_order_relaxed);
}

int failureFor(FileAccess access, const QByteArray& path)
{
    if (access != FileAccess::Status && access != FileAccess::FolderListing)
        return 0;
    std::lock_guard guard(watcherLock);
    const qsizetype length = failingUnder.size();
    // The match ends at a path component: "/mnt/a" covers "/mnt/a" and "/mnt/a/x" but not
    // "/mnt/ab".
    const bool under = length > 0 && path.startsWith(failingUnder) && (path.size() == length || path.at(length) == '/');
    return under ? failingError : 0;
}

std::shared_ptr<FileAccessWatcher> currentWatcher()
{
    std::lock_guard guard(watcherLock);
    // The copy keeps the watcher alive while it runs outside the lock, even if another thread
    // replaces it meanwhile.
    return installed;
}

}  // namespace

CountFileAccesses::CountFileAccesses(std::atomic<std::uint64_t>& count) : outer_(std::exchange(countedHere, &count)) {}

CountFileAccesses::~CountFileAccesses() { countedHere = outer_; }

void setFileAccessWatcher(FileAccessWatcher watcher)
{
    std::lock_guard guard(watcherLock);
    installed = watcher ? std::make_shared<FileAccessWatcher>(std::move(watcher)) : nullptr;
    watched = installed != nullptr || !failingUnder.isEmpty();
}

void failLooksUnder(const QByteArray& under, int error)
{
    std::lock_guard guard(watcherLock);
    failingUnder = under.endsWith('/') ? under.chopped(1) : under;
    failingError = error;
    watched = installed != nullptr || !failingUnder.isEmpty();
}

int noteFileAccess(FileAccess access, const QByteArray& path)
{
    countAccess();
    if (!watched.load(std::memory_order_relaxed))
        return 0;
    if (const auto watcher = currentWatcher())
        (*watcher)(access, path);
    return failureFor(access, path);
}

int noteFileAccessAt(FileAccess access, int dirFd, const char* name)
{
    countAccess();
    if (!watched.load(std::memory_order_relaxed))
        return 0;
    QByteArray path;
    // The kernel names an open folder through /proc; for AT_FDCWD the path stays relative.
    if (dirFd != AT_FDCWD) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link, target, sizeof target);
        if (length > 0)
            path = QByteArray(target, int(length));
    }
    // An empty name or "." stands for the folder itself.
    if (name && *name && !(name[0] == '.' && name[1] == '\0')) {
        if (!path.isEmpty())
            path.append('/');
        path.append(name);
    }
    return noteFileAccess(access, path);
}

}  // namespace pl
