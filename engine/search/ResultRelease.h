#pragma once
#include "engine/records/TreeToCheck.h"

#include <QVariantMap>
#include <functional>

// Takes over the result list of a "searchDidTerminate" and lets it go at once, as a result window does
// that closes right after it has read it: every node is shown to visit, then each is handed back to its engine and its
// cell freed; a group's shared member counter is freed with its last member. Only the first caller of a
// result gets its list.
void takeOverAndReleaseResult(const QVariantMap& searchResultInfo,
                              const std::function<void(const TreeToCheck& node)>& visit);
