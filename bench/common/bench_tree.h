// The set-up the benches of the move engine share: a tree of small files, the items of a request for it,
// a private home Trash and state folder beside the trees, and the median of the runs.
#pragma once

#include "actions/QVSVMoveItem.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace bench {

// FILES small files (each with its own bytes) in folders of PER_FOLDER, under ROOT/dN; their paths in order.
QStringList makeSmallFiles(const QString& root, int files, int perFolder, const QString& stem = QStringLiteral("file"));

QVSVMoveItem moveItemFor(const QString& path, quint64 id, int group = 0);

// One item a path, ids from FIRST_ID on; GROUPED gives each its own group, numbered from 1.
QVSVMoveItems moveItemsOf(const QStringList& paths, quint64 firstId, bool grouped);

// The home Trash (XDG_DATA_HOME) and the state folder (XDG_STATE_HOME) inside SCRATCH, on the same
// volume as the trees. Before the program's QCoreApplication.
void usePrivateTrash(const QString& scratch);

// An empty home Trash for the next job; WITH_STATE also drops the records kept in the state folder.
void emptyPrivateTrash(const QString& scratch, bool withState);

double median(QList<double> values);

}  // namespace bench
