#pragma once
#include <functional>

// "Perform on the main thread" and "... and wait".
namespace pl {

bool isMainThread();
// Queues fn on the main thread's event loop and returns at once.
void performOnMainThread(std::function<void()> fn);
// Runs fn on the main thread and returns when it has run; runs it at once when called on the main thread.
void performOnMainThreadAndWait(const std::function<void()>& fn);

}  // namespace pl
