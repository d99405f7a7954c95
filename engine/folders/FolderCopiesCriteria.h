#pragma once
#include "engine/folders/FolderCopies.h"

#include <QVariantMap>

#include <optional>

// The criterion "folders that are copies" in a criteria dictionary: isFolderCopies, and in
// folderCopiesStruct its whichItem (kSameNames or kAnyNames).
namespace folder_copies {

inline constexpr int kSameNames = 1;
inline constexpr int kAnyNames = 2;

// How folders are compared when the criteria ask for folder copies; nullopt otherwise.
std::optional<Match> matchOfCriteria(const QVariantMap& criteria);
// The criteria of the content search that folder copies are found from: the same sizes and bytes of
// every file, hidden items too when the criteria take visible and hidden items alike.
QVariantMap fileSearchCriteria(const QVariantMap& criteria);

}  // namespace folder_copies
