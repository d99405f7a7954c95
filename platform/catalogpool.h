#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// A few helper threads that share out one caller's independent calls (the catalog reads of a bulk
// read's entries): on this kernel each entry costs two system calls, and one thread making them one
// after another is what bounds a walk.
namespace pl {

class CatalogReadPool {
public:
    using Task = void (*)(void* context, std::size_t index);

    // helpers: threads beside the caller; 0 makes every call on the caller's thread.
    explicit CatalogReadPool(unsigned helpers = helpersForMachine());
    ~CatalogReadPool();  // ends and joins the helpers
    CatalogReadPool(const CatalogReadPool&) = delete;
    CatalogReadPool& operator=(const CatalogReadPool&) = delete;

    // The helpers worth having here: none on one or two cores, else a few.
    static unsigned helpersForMachine();
    static unsigned helpersFor(unsigned cores);

    unsigned helpers() const { return m_wanted; }
    // Helper threads running now (they start with the first call that has work for them).
    unsigned runningHelpers() const;

    // Calls task(context, i) for every i below count, on the calling thread and the helpers, and
    // returns once every call has returned. One caller at a time. The helpers are started by the first
    // caller and so run at its priority.
    void forEach(std::size_t count, Task task, void* context);

private:
    void startHelpers();
    void helperLoop();
    void drain(std::size_t count, Task task, void* context);

    unsigned m_wanted = 0;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_quit = false;
    // The job under way, read under m_lock; m_open stays true until every helper in it has left.
    bool m_open = false;
    unsigned long long m_generation = 0;
    Task m_task = nullptr;
    void* m_context = nullptr;
    std::size_t m_count = 0;
    std::atomic<unsigned> m_inJob{0};  // joined under m_lock
    std::atomic<std::size_t> m_next{0};
};

}  // namespace pl
