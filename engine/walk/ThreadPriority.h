#pragma once

// Thread priorities of the engine (0.0 … 1.0, a thread's default 0.5) as nice values of the calling
// thread. A priority is never raised above normal, so no privilege is needed: 0.5 and above keep nice 0,
// lower priorities give higher nice values.
namespace engine_walk {

// The nice value for a priority: 1.0, 0.6 and 0.5 → 0, 0.4 → 4, 0.0 → 19.
int niceValueForPriority(double priority);
// Sets the calling thread's nice value for the priority; false when the system refused it. A thread
// that already runs at a higher nice value than asked is left as it is (lowering the nice value back
// would need a privilege and gains nothing).
bool setCurrentThreadPriority(double priority);
// Raises the calling thread's nice value to niceValue; one already higher is left as it is.
bool lowerCurrentThreadTo(int niceValue);
// The calling thread's nice value.
int currentThreadNiceValue();

}  // namespace engine_walk
