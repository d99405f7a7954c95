#pragma once
#include "actions/QVSVShareSpace.h"
#include "results/QVSVFoundItem.h"

#include <QList>

// What sharing the space of a window's chosen items would do, from what the search saw and the mount
// table alone (the window's thread looks at no file): each item with the kept copy of its group, or the
// reason it cannot be shared.
namespace share_space {

struct PlanRow {
    QVSVFoundItemPtr item;
    QString path;      // native
    QString keptPath;  // native; empty without a kept copy
    Refusal refusal = Refusal::None;
    quint64 size = 0;
};

struct Plan {
    QList<PlanRow> rows;  // every chosen item, in the order given
    QList<Candidate> candidates;  // those that can be tried, in the same order
    quint64 bytesToShare = 0;     // their sizes together: the space the job may give back
};

// chosen: the selection or the basket; all: every item of the window (the kept copies may lie outside
// chosen).
Plan planSharing(const QVSVFoundItemList& chosen, const QVSVFoundItemList& all, const pl::MountTable& mounts);

// The copy of a group the window keeps: the one the baskets marked, else the first in the keep order in
// force. nullptr for an empty list.
QVSVFoundItemPtr keptCopyOf(const QVSVFoundItemList& members);

}  // namespace share_space
