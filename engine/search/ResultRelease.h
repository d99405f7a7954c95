#pragma once
#include "engine/records/TreeToCheck.h"

#include <QVariantMap>
#include <functional>

class QVSVSearchController;

// The result list of a "searchDidTerminate", taken over from its engine. Only the first caller of a
// result gets its list. Reading the nodes and letting them go are two steps, so that a reader that has
// copied what it needs may let the list go on another thread while it goes on with the copies.
struct TakenOverResult {
    QVSVSearchController* engine = nullptr;
    ArrayCStyle* cells = nullptr;
};
TakenOverResult takeOverResult(const QVariantMap& searchResultInfo);
// Every node of the list in its order.
void visitResult(const TakenOverResult& result, const std::function<void(const TreeToCheck& node)>& visit);
// Each node is handed back to its engine and its cell freed; a group's shared member counter is freed
// with its last member. Touches only the list's own records and the engine's node count. beforeEach(i),
// when given, runs before the node of the i-th cell (from 0) is let go: a reader still at that cell on
// another thread may be waited for there.
void releaseResult(TakenOverResult result, const std::function<void(size_t index)>& beforeEach = {});

// Takes over the result list and lets it go at once, as a result window does that closes right after
// it has read it: every node is shown to visit, then released.
void takeOverAndReleaseResult(const QVariantMap& searchResultInfo,
                              const std::function<void(const TreeToCheck& node)>& visit);
