#pragma once
#include <QStringList>

// Where a disk's row goes among the disk rows shown: in the order the volumes are listed (the startup
// volume first, then by name), whenever each was mounted, so that the list a person learnt stays the
// same. A disk the listing does not hold goes after the disks it holds.
qsizetype diskRowIndex(const QStringList& shownDisks, const QStringList& listedDisks, const QString& disk);
