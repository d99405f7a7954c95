#pragma once
#include "actions/QVSVMoveItem.h"
#include "platform/volumes.h"

#include <QList>
#include <QString>

#include <atomic>

// Making a copy share the disk space of its group's kept copy, where the volume can share extents. The
// kernel compares the bytes itself before it lets two files share a range, so that a copy whose content
// differs is never changed; every file keeps its place, name, dates, mode and owner, and a later write to
// one of them gives it blocks of its own again.
namespace share_space {

// Why an item was not shared; None for one that was.
enum class Refusal {
    None,
    OtherVolume,    // the kept copy is on another volume
    CannotShare,    // its volume cannot share extents
    AlreadyShared,  // it uses the kept copy's blocks already (or is the same file)
    Changed,        // it changed since the search
    KeptChanged,    // the kept copy changed since the search
    Busy,           // in use (a swap file, a file being written)
    Locked,         // locked (immutable) or open for appending only: nothing may change its blocks
    Differs,        // its bytes are not those of the kept copy
    Gone,           // no longer there
    NoPermission,
    IsKeptCopy,     // the copy the others of its group share
    NotACopy,       // a folder, or an item of no duplicate group
    Stopped,        // the job was stopped before its end (what was shared of it stays shared)
    Failed,         // another error (the error number says which)
};

// The strings table key of a refusal's words.
QString reasonKey(Refusal refusal);

// One copy and the kept copy whose space it is to share.
struct Candidate {
    QVSVMoveItem item;
    QVSVMoveItem kept;
};

// What the mount table alone tells of a candidate, without a look at either file: another volume, a
// volume that cannot share. None when only the job can tell.
Refusal refusalByVolume(const Candidate& candidate, const pl::MountTable& mounts);
// File system types whose files can share extents through the kernel's dedupe call.
bool canShareOnFileSystemType(const QString& fsType);

struct Outcome {
    Refusal refusal = Refusal::None;
    int error = 0;            // the system's error number behind Failed
    quint64 sharedBytes = 0;  // the length the kernel reported as sharing
};

// Shares one candidate's whole length with its kept copy. Stops between two ranges when stop is set (what
// was shared so far stays shared: every range is whole on its own). Restores the access and modification
// times of both files when the call moved them.
Outcome shareOne(const Candidate& candidate, const std::atomic<bool>& stop);

// Free bytes of the file system holding a folder, once what was written and freed is committed (the space a
// file system gives back after a dedupe is counted only then). False when it cannot be read.
bool committedFreeBytes(const QString& folder, quint64* freeBytes);

}  // namespace share_space
