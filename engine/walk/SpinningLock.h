#pragma once
#include "platform/cpupause.h"

// A lock that tries for a few microseconds before it sleeps. The engine's queues are held for a few
// instructions at a time by the search thread, the walkers and the readers; a thread put to sleep on a
// held lock and woken again costs tens of microseconds, on a virtual machine far more than the holder
// keeps it. Used with std::condition_variable_any.
namespace engine_walk {

template <typename Mutex>
class SpinningLock {
public:
    void lock()
    {
        for (int tries = 0; tries < kTries; ++tries) {
            if (mutex_.try_lock())
                return;
            pl::pauseBriefly();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    // About 5 to 25 microseconds, as long as a holder keeps the lock at most.
    static constexpr int kTries = 1000;
    Mutex mutex_;
};

}  // namespace engine_walk
