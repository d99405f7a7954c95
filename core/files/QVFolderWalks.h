#pragma once
#include "platform/fileref.h"

#include <QtGlobal>

class QObject;

// Sizes of everything below a folder: resource forks and data forks summed apart.
struct ItemSizeInfo {
    quint64 resourceForkSize = 0;
    quint64 dataForkSize = 0;
};

// What the stoppable walk counts (the caller sets both to 0; the walk only adds).
struct ItemCountInfo {
    qint64 folderCount = 0;
    qint64 fileCount = 0;  // a package counts as one file
};

// Folder walks that measure a folder's content: bulk reads of 56 entries relative to the open folder,
// never following symbolic links and staying on the folder's file system. Keeps no state.
class QVFolderWalks {
public:
    static constexpr int kBulkCount = 56;

    // Every item below the folder is counted in *itemsFound (when given).
    ItemSizeInfo iterateFolderForSize(const pl::FSRef& folder, qint64* itemsFound) const;
    // The stoppable walk: the delegate may have an invokable `wasStopped()` answering a value whose
    // boolean is true to stop. With incrementCount, folders and files are counted into *itemsFound;
    // a package counts as one file and nothing inside it is counted.
    ItemSizeInfo iterateFolderForSizeWithDelegateItemsFoundIncrementCount(const pl::FSRef& folder, QObject* delegate,
                                                                          ItemCountInfo* itemsFound,
                                                                          bool incrementCount) const;

    // The delegate's answer to `wasStopped()`; false when it has no such method.
    static bool delegateWasStopped(QObject* delegate);
};
