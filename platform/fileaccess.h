#pragma once
#include <QByteArray>

#include <functional>

// Every look into a file on disk passes here first: its status, its extended attributes or flags, an
// open of its content, an open of a folder to list it. Nothing is done with it unless a watcher is
// installed: tests install one to see which thread looks into which file.
namespace pl {

enum class FileAccess { Status, Attributes, Content, FolderListing };

// path is the native path as far as it is known (a folder's descriptor is named by its path).
using FileAccessWatcher = std::function<void(FileAccess access, const QByteArray& path)>;

// Installs the watcher (an empty one removes it); called before the accesses it should see.
void setFileAccessWatcher(FileAccessWatcher watcher);

void noteFileAccess(FileAccess access, const QByteArray& path);
// The same for an entry of an open folder (dirFd may be AT_FDCWD, name may be empty for the folder).
void noteFileAccessAt(FileAccess access, int dirFd, const char* name);

}  // namespace pl
