/*
 * Turns a priority into a nice value and applies it to the calling thread alone, reading the
 * current value first so that it is never lowered.
 */
#include "engine/walk/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine_walk {

int niceValueForPriority(double priority)
{
    constexpr double kDefaultPriority = 0.5;
    constexpr int kLowestNice = 19;
    const double below = kDefaultPriority - std::clamp(priority, 0.0, kDefaultPriority);
    // For 0.4, below is 0.1, and 0.1 / 0.5 * 19 = 3.8 rounds to 4.
    return int(std::lround(below / kDefaultPriority * kLowestNice));
}

int currentThreadNiceValue()
{
    const auto tid = id_t(::syscall(SYS_gettid));
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, tid);
    return errno == 0 ? value : 0;
}

bool lowerCurrentThreadTo(int niceValue)
{
    const auto tid = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current >= niceValue)
        return true;  // already at or below that priority
    return ::setpriority(PRIO_PROCESS, tid, niceValue) == 0;
}

bool setCurrentThreadPriority(double priority)
{
    return lowerCurrentThreadTo(niceValueForPriority(priority));
}

}  // namespace engine_walk
