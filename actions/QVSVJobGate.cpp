#include "actions/QVSVJobGate.h"

#include <cerrno>
#include <thread>

namespace actions {
namespace {
thread_local JobGate* currentGate = nullptr;
thread_local int awayDepth = 0;
}  // namespace

void JobGate::enter()
{
    lock_.lock();
    if (abandoned_) {
        lock_.unlock();
        park();  // let go before it began
    }
    currentGate = this;
    awayDepth = 0;
}

void JobGate::leave()
{
    currentGate = nullptr;
    lock_.unlock();
}

bool JobGate::takeOver(std::chrono::milliseconds bound)
{
    if (!lock_.try_lock_for(bound))
        return false;
    abandoned_ = true;
    lock_.unlock();
    return true;
}

void JobGate::relock()
{
    lock_.lock();
    if (abandoned_) {
        lock_.unlock();
        park();
    }
}

void JobGate::park()
{
    // The window has what this job did; the process ends without this thread.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

JobGate::Away::Away()
{
    JobGate* gate = currentGate;
    if (!gate)
        return;
    if (awayDepth++ > 0) {
        if (gate->abandoned_)
            park();  // came back from one wait of several: goes no further
        return;
    }
    const bool abandoned = gate->abandoned_;
    gate->lock_.unlock();
    if (abandoned)
        park();
}

JobGate::Away::~Away()
{
    JobGate* gate = currentGate;
    if (!gate || --awayDepth > 0)
        return;
    const int error = errno;  // the wait's own, for its caller
    gate->relock();
    errno = error;
}

JobGate::Hold::Hold()
{
    JobGate* gate = currentGate;
    if (!gate || awayDepth == 0)
        return;
    awayDepth_ = awayDepth;
    awayDepth = 0;
    gate->relock();
}

JobGate::Hold::~Hold()
{
    JobGate* gate = currentGate;
    if (!gate || awayDepth_ == 0)
        return;
    awayDepth = awayDepth_;
    gate->lock_.unlock();
}

}  // namespace actions
