#include "engine/walk/EngineThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <sys/mman.h>

namespace engine_walk {
namespace {

std::atomic<int> liveThreads{0};

void* runBody(void* argument)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    body.reset();
    liveThreads.fetch_sub(1);
    return nullptr;
}

// The large stacks of the search's threads. The C library frees a stack above its cache's size (40 MiB)
// as soon as its thread is joined, and clears it when its thread ends: each is a change of the whole
// process's address space that every core running one of its threads has to take in, and a search
// starts a walker for every folder it hands over. Kept here and given to the next thread instead.
struct Stack {
    void* mapping = nullptr;  // the guard first, then the stack
    size_t size = 0;          // of the stack, without the guard
};

constexpr size_t kKeptStackMinimum = size_t(1) << 20;
constexpr size_t kGuardBytes = 64 * 1024;
// As many as one search runs at once: the search thread, two walkers and a query or library worker.
constexpr size_t kStacksKept = 4;
// What a thread leaves touched at the top of its stack stays; anything deeper is given back.
constexpr size_t kStackTopKept = 256 * 1024;

class StackPool {
public:
    static StackPool& shared()
    {
        static StackPool* pool = new StackPool;  // never destroyed: engine threads may outlive statics
        return *pool;
    }

    Stack take(size_t size)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto at = free_.begin(); at != free_.end(); ++at) {
                if (at->size == size) {
                    const Stack stack = *at;
                    free_.erase(at);
                    return stack;
                }
            }
        }
        void* mapping = ::mmap(nullptr, kGuardBytes + size, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED)
            return {};
        if (::mprotect(mapping, kGuardBytes, PROT_NONE) != 0) {
            ::munmap(mapping, kGuardBytes + size);
            return {};
        }
        return {mapping, size};
    }

    void lend(pthread_t thread, const Stack& stack)
    {
        std::lock_guard<std::mutex> guard(lock_);
        lent_[thread] = stack;
    }

    // The thread has been joined: its stack is kept for the next one, or freed.
    void giveBack(pthread_t thread)
    {
        Stack stack;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto at = lent_.find(thread);
            if (at == lent_.end())
                return;
            stack = at->second;
            lent_.erase(at);
        }
        giveBack(stack);
    }

    void giveBack(const Stack& stack)
    {
        // Pages never touched cost nothing here; a deep recursion's pages go back to the system.
        if (stack.size > kStackTopKept)
            ::madvise(static_cast<char*>(stack.mapping) + kGuardBytes, stack.size - kStackTopKept, MADV_DONTNEED);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (free_.size() < kStacksKept) {
                free_.push_back(stack);
                return;
            }
        }
        ::munmap(stack.mapping, kGuardBytes + stack.size);
    }

private:
    std::mutex lock_;
    std::vector<Stack> free_;
    std::unordered_map<pthread_t, Stack> lent_;
};

}  // namespace

bool startEngineThread(size_t stackSize, std::function<void()> body, pthread_t* thread)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    Stack stack;
    if (stackSize >= kKeptStackMinimum)
        stack = StackPool::shared().take(stackSize);
    if (stack.mapping)
        pthread_attr_setstack(&attributes, static_cast<char*>(stack.mapping) + kGuardBytes, stackSize);
    else
        pthread_attr_setstacksize(&attributes, stackSize);
    auto* argument = new std::function<void()>(std::move(body));
    liveThreads.fetch_add(1);
    const int status = pthread_create(thread, &attributes, runBody, argument);
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        liveThreads.fetch_sub(1);
        delete argument;
        if (stack.mapping)
            StackPool::shared().giveBack(stack);
        return false;
    }
    if (stack.mapping)
        StackPool::shared().lend(*thread, stack);
    return true;
}

void joinEngineThread(pthread_t thread)
{
    pthread_join(thread, nullptr);
    StackPool::shared().giveBack(thread);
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
