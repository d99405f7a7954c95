#pragma once
#include "platform/nativepath.h"

#include <QString>

#include <cstdint>

// Which copy of a duplicate group stays when a group rule keeps one ("all but one", "one item"): the
// group is put in keep order, and its first member that is still there is the one kept.
namespace keep_order {

enum class Order {
    BestCopyFirst = 0,  // the copy a person would keep first (below)
    PathOrder = 1,      // the first in the order of the paths
};

// The preference that chooses the order, and its value in force (BestCopyFirst without a preferences object).
inline const QString kKeepOrderKey = QStringLiteral("Keep Order");
Order orderInForce();
// Posted (object: the bundle identifier) when the preference changed: every result window fills its
// smart baskets again.
inline const QString kKeepOrderDidChange = QStringLiteral("keepOrderDidChange");

// What the order looks at of one member; a value not known is left at its default.
struct Member {
    pl::NativePath path;
    bool isLinkTarget = false;  // a symbolic link found in the same search leads to it
    bool isLossless = false;
    uint32_t bitRate = 0;       // kbit/s
    uint64_t pixels = 0;        // width × height
    int64_t modified = 0;       // any clock, earlier is smaller
    uint64_t id = 0;            // last tie-breaker, so that the order is total
};

// Best copy first: the target of a found link; outside folders named like backups, archives, copies or a
// Trash; lossless before lossy, then the higher bit rate; the larger picture; the older modification
// date; the shorter path; then the order of the paths.
bool keepsBefore(const Member& a, const Member& b, Order order);

// A path with a folder named like a backup, archive, copy or Trash ("Backup", "old", "Copy of …",
// "… copy", ".Trash-1000"), or whose own name says it is a copy ("Copy of …", "… copy", "… copy 2").
bool isInCopyPlace(QByteArrayView nativePath);
// A sound file whose extension names a lossless format (FLAC, WAV, AIFF, Monkey's Audio, WavPack, ALAC).
bool isLosslessSound(QByteArrayView nativePath);
bool isSound(QByteArrayView nativePath);

}  // namespace keep_order
