#pragma once
#include <QByteArray>

#include <sys/types.h>

// Paths longer than the system's limit (PATH_MAX, 4,096 bytes) name real files: a folder tree may grow
// deeper than one call can name. These open such a path a piece at a time, each piece under the limit
// and relative to the folder the pieces before it opened, so that it means what the whole path would.
namespace pl {

// open(2) of `path`; a path the system finds too long is opened in pieces. -1 with errno on failure.
int openLongPath(const QByteArray& path, int flags, mode_t mode = 0);

// The folder that holds the last component of `path`, opened with `flags` (O_DIRECTORY is added), for
// the *at() calls on *name; -1 with errno on failure. A path without a "/" is relative to the working
// folder (AT_FDCWD is never answered: the caller always closes what it gets).
int openHoldingFolder(const QByteArray& path, int flags, QByteArray* name);

}  // namespace pl
