#pragma once
#include <chrono>

namespace pl {

// Turns SIGINT, SIGTERM and SIGHUP into a clean QCoreApplication::quit() on the main thread. Should the
// main thread not end the program within kSignalEndSeconds of the first signal (it waits for a worker
// stuck in the kernel), the process ends then all the same.
inline constexpr unsigned kSignalEndSeconds = 10;
void quitOnTerminationSignals();

// Called when the event loop has ended and what the main thread holds is saved: the rest of the ending
// (windows and workers let go, joined) may take at most bound; a worker that cannot return (stuck on a
// volume that stopped answering) is then left to the kernel and the process ends with exitCode.
void endWithin(std::chrono::milliseconds bound, int exitCode);

}  // namespace pl
