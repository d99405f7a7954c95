#pragma once
#include <chrono>
#include <functional>

// Turns the event loop while busy() answers true, at most for bound: the reports of jobs asked to stop
// come through the loop, and one stuck in the kernel is not waited for beyond it. Main thread only.
void turnEventLoopWhile(const std::function<bool()>& busy, std::chrono::milliseconds bound);
