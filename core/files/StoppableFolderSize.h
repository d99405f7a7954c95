#pragma once
#include "core/files/QVFolderWalks.h"

#include <atomic>

// The size walk of QVFolderWalks::iterateFolderForSize for a caller that can be stopped: once stop is
// set, the walk ends at its next folder read with the sizes summed so far.
ItemSizeInfo folderSizeUntilStopped(const pl::FSRef& folder, qint64* itemsFound, const std::atomic<bool>& stop);
