#pragma once
#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>

// Every look into a file on disk passes here first: its status, its extended attributes or flags, an
// open of its content, an open of a folder to list it. Nothing is done with it unless a watcher is
// installed (tests install one to see which thread looks into which file) or the thread counts its looks.
namespace pl {

enum class FileAccess { Status, Attributes, Content, FolderListing };

// While it lives, the looks this thread begins are counted into `count`: another thread that sees the
// count move knows that the look before returned, and tells a long walk from a call stuck on its volume.
class CountFileAccesses {
public:
    explicit CountFileAccesses(std::atomic<std::uint64_t>& count);
    ~CountFileAccesses();
    CountFileAccesses(const CountFileAccesses&) = delete;
    CountFileAccesses& operator=(const CountFileAccesses&) = delete;

private:
    std::atomic<std::uint64_t>* outer_;
};

// path is the native path as far as it is known (a folder's descriptor is named by its path).
using FileAccessWatcher = std::function<void(FileAccess access, const QByteArray& path)>;

// Installs the watcher (an empty one removes it); called before the accesses it should see.
void setFileAccessWatcher(FileAccessWatcher watcher);

// Answers 0, or the error the look is to fail with on a failing volume (see failLooksUnder).
int noteFileAccess(FileAccess access, const QByteArray& path);
// The same for an entry of an open folder (dirFd may be AT_FDCWD, name may be empty for the folder).
int noteFileAccessAt(FileAccess access, int dirFd, const char* name);

// A test seam: the volume under a folder fails as one that went away or is dying does (ENOTCONN, EIO):
// the status looks and folder listings of paths under `under` fail with error, without looking. An
// empty `under` ends it.
void failLooksUnder(const QByteArray& under, int error);

}  // namespace pl
