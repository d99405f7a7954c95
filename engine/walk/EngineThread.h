#pragma once
#include <cstddef>
#include <functional>
#include <pthread.h>
#include <vector>

// Threads of the engine: joinable pthreads with the stack size the engine's recursive walks and tree
// operations are made for. Every thread started here is counted until it has ended.
namespace engine_walk {

// Starts body on a new thread with a stack of stackSize bytes; false (nothing started) on failure.
bool startEngineThread(size_t stackSize, std::function<void()> body, pthread_t* thread);
// Starts up to count threads running the same body; as many as could be started (possibly none).
std::vector<pthread_t> startEngineThreads(unsigned count, size_t stackSize, const std::function<void()>& body);
// Engine threads started and not yet ended, in the whole process.
int liveEngineThreads();

}  // namespace engine_walk
