#pragma once
#include "actions/QVSVFileOps.h"

#include <QString>

#include <cstring>

// What the parts of the move engine share: its file operations, the info texts of its passes, the step
// boundaries of a job (where a test may stop the process) and the text of an errno.
namespace move_engine {

using actions::FileOps;
using actions::ItemIdentity;

// Info texts of the passes (keys of the default strings table).
inline const QString kGrouping = QStringLiteral("Grouping");
inline const QString kTrashing = QStringLiteral("Trashing");
inline const QString kDeleting = QStringLiteral("Deleting");
inline const QString kGroupingMove = QStringLiteral("Grouping_Move");
inline const QString kMoving = QStringLiteral("Moving");
inline const QString kCopying = QStringLiteral("Copying");

// Step boundaries of a job.
inline constexpr char kStepItemStart[] = "item-start";
inline constexpr char kStepInfoWritten[] = "trashinfo-written";
inline constexpr char kStepRecordWritten[] = "record-written";
inline constexpr char kStepItemDone[] = "item-done";
inline constexpr char kStepJobEnd[] = "job-end";

inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace move_engine
