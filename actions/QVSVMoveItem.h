#pragma once
#include "platform/fileref.h"
#include "platform/paths.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the move engine needs of a found item: where it is, which item it was when it was found,
// its duplicate group and the group's shared member counter. The result list hands the engine these,
// made from its found items, and gets back the ids of the items that are gone.
struct QVSVMoveItem {
    quint64 id = 0;          // the found item's stable id
    QString path;            // native path, without a trailing "/"
    QByteArray pathBytes;    // the bytes of path for the system: the found item's, or encoded when it enters a job
    pl::FSRef ref;           // (device, inode) when the item was found; invalid: no reference
    QString name;            // as shown to the user (questions)
    bool isDirectory = false;
    bool isPackage = false;
    bool isLibraryItem = false;  // an item of an application library, marked instead of moved
    bool userFlag = false;
    // Asked by the job, on its worker, when it finds the item gone: true when the job is the one to say
    // so, false when the list told the user already (logged then, not said again). Empty: the job says it.
    std::function<bool()> claimSayingGone;
    int groupCount = 0;          // duplicate group number
    quint64 noFolderSize = 0;  // what the move sheet's total counts, while sizeKnown
    // A package not measured yet: measureSize walks it (never on the main thread), keeps the size on the
    // found item and answers it.
    bool sizeKnown = true;
    std::function<quint64()> measureSize;
    // The creation date the search saw (local Mac time), for items other than folders. A file with
    // the same device and inode but another creation date is a new file that reuses a freed inode.
    std::optional<quint32> foundDateCreated;
    // What the search saw of a file's content: its size (data and resource fork) and its modification
    // date (local Mac time). A file that differs in either is not the content found as a duplicate.
    std::optional<quint64> foundSize;
    std::optional<quint32> foundDateModified;
    // The change time (ctime) the search saw, UTC nanoseconds since 1970: it moves with any change to the
    // file, also one that puts back its size and modification date.
    std::optional<qint64> foundChangeTime;
    // A folder found as a copy: what it held at every depth (folder_copies::heldDigest). It moves only
    // while it still holds just that.
    QByteArray foundHeldDigest;
    // The group's member counter, shared by its items: changes it by delta (-1, 0 or +1) and answers
    // the members now. Empty without a group.
    std::function<qint64(int delta)> itemsInGroup;

    // The path with its bytes; encoded here for an item that has not entered a job.
    pl::EncodedPath encodedPath() const
    {
        return pathBytes.isEmpty() ? pl::EncodedPath(path) : pl::EncodedPath(path, pathBytes);
    }
    // The path as logged and recorded: a folder that is not a package ends in "/".
    QString loggedPath() const { return isDirectory && !isPackage ? path + QLatin1Char('/') : path; }
    pl::EncodedPath encodedLoggedPath() const
    {
        const pl::EncodedPath encoded = encodedPath();
        return isDirectory && !isPackage ? pl::EncodedPath(loggedPath(), encoded.bytes() + '/') : encoded;
    }
};

using QVSVMoveItems = QList<QVSVMoveItem>;
