/*
 * Finds a disk's row by passing the shown rows that rank no later than it in the listing; equal
 * ranks go before it.
 */
#include "locations/DiskRowOrder.h"

#include <limits>

namespace {

qsizetype rankOf(const QStringList& listedDisks, const QString& disk)
{
    const qsizetype at = listedDisks.indexOf(disk);
    return at < 0 ? std::numeric_limits<qsizetype>::max() : at;
}

}  // namespace

qsizetype diskRowIndex(const QStringList& shownDisks, const QStringList& listedDisks, const QString& disk)
{
    const qsizetype rank = rankOf(listedDisks, disk);
    // With A, B, C listed and A, C shown, B has rank 1: A (0) is passed, C (2) is not, so the
    // index is 1.
    qsizetype index = 0;
    while (index < shownDisks.size() && rankOf(listedDisks, shownDisks.at(index)) <= rank)
        ++index;
    return index;
}
