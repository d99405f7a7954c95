#pragma once
#include <atomic>
#include <chrono>
#include <mutex>

namespace actions {

// What lets a window let go of a job whose worker is stuck in the kernel on a volume that stopped
// answering. The worker holds the gate while it touches its job's state and opens it while it waits
// outside (a system call on an item, a question); the window takes the gate over at such a moment and
// reads the state as a stopped job's. From then on the worker, should it ever come back, parks at the
// gate until the process ends and touches nothing again.
class JobGate {
public:
    // On the worker's thread: the gate is this thread's from enter() to leave().
    void enter();
    void leave();
    // On the window's thread: true when, within bound, the worker was outside its state (or had left);
    // the state is then the caller's.
    bool takeOver(std::chrono::milliseconds bound);
    // Lets go of a worker that holds its state and does not come out: it parks at its next wait.
    void abandon() { abandoned_ = true; }

    // On the worker's thread, around a wait outside its state. Nests; does nothing on a thread that has
    // no gate.
    class Away {
    public:
        Away();
        ~Away();
        Away(const Away&) = delete;
        Away& operator=(const Away&) = delete;
    };
    // Inside an Away, a call back that touches the job's state again (the journal of a Trash move).
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        int awayDepth_ = 0;
    };

private:
    void relock();
    [[noreturn]] static void park();

    std::timed_mutex lock_;
    std::atomic<bool> abandoned_{false};
};

}  // namespace actions
