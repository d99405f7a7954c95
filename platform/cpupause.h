#pragma once
#include <thread>

namespace pl {

// One turn of a short busy wait: tells the processor that the thread spins, so that it gives the other
// thread of its core the time (x86 pause, Arm yield); elsewhere the system gets the turn.
inline void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

}  // namespace pl
