#pragma once
#include <QString>

#include <cstring>

// What the parts of the move engine share: the step boundaries of a job, where a test may stop the
// process, and the text of an errno.
namespace move_engine {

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
