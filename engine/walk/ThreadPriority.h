#pragma once

// Thread priorities of the engine (0.0 … 1.0, 1.0 the normal priority) as nice values of the calling
// thread. A priority is never raised above normal, so no privilege is needed: 1.0 keeps nice 0, lower
// priorities give higher nice values.
namespace engine_walk {

// The nice value for a priority: 1.0 → 0, 0.6 → 8, 0.4 → 12, 0.0 → 19.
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
