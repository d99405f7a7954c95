/*
 * Runs bodies on joinable pthreads with a chosen stack size. Each thread gets its own heap copy of
 * the body, which it frees itself, and a process-wide atomic count covers it from just before
 * creation until its last step.
 */
#include "engine/walk/EngineThread.h"

#include <atomic>
#include <memory>

namespace engine_walk {
namespace {

std::atomic<int> liveThreads{0};

void* runBody(void* argument)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    // Whatever the body captured is destroyed before the count drops, so a thread no longer
    // counted holds none of it.
    body.reset();
    liveThreads.fetch_sub(1);
    return nullptr;
}

}  // namespace

bool startEngineThread(size_t stackSize, std::function<void()> body, pthread_t* thread)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, stackSize);
    auto* argument = new std::function<void()>(std::move(body));
    // Counted before creation, since a short body could otherwise end first and take the count
    // below zero.
    liveThreads.fetch_add(1);
    const int status = pthread_create(thread, &attributes, runBody, argument);
    pthread_attr_destroy(&attributes);
    // No thread took over the argument, so it is freed here.
    if (status != 0) {
        liveThreads.fetch_sub(1);
        delete argument;
        return false;
    }
    return true;
}

std::vector<pthread_t> startEngineThreads(unsigned count, size_t stackSize, const std::function<void()>& body)
{
    std::vector<pthread_t> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        pthread_t thread{};
        if (!startEngineThread(stackSize, body, &thread))
            break;
        threads.push_back(thread);
    }
    return threads;
}

int liveEngineThreads()
{
    return liveThreads.load();
}

}  // namespace engine_walk
