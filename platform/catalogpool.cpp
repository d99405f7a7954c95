#include "platform/catalogpool.h"
#include "platform/cpupause.h"

#include <algorithm>
#include <system_error>

namespace pl {

namespace {
constexpr unsigned kMostHelpers = 3;
}

unsigned CatalogReadPool::helpersFor(unsigned cores)
{
    // Two walkers and the search thread share the machine: each walker's helpers take a quarter of it.
    // Past two helpers the walk hardly gains; the search thread becomes what bounds it.
    if (cores <= 2)
        return 0;
    return std::clamp(cores / 4, 1u, kMostHelpers);
}

unsigned CatalogReadPool::helpersForMachine()
{
    return helpersFor(std::thread::hardware_concurrency());
}

CatalogReadPool::CatalogReadPool(unsigned helpers)
    : m_wanted(helpers)
{
}

CatalogReadPool::~CatalogReadPool()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

unsigned CatalogReadPool::runningHelpers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return unsigned(m_threads.size());
}

void CatalogReadPool::startHelpers()
{
    m_threads.reserve(m_wanted);
    try {
        while (m_threads.size() < m_wanted)
            m_threads.emplace_back([this] { helperLoop(); });
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the caller still does all that is left.
    }
    if (m_threads.size() < m_wanted) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wanted = unsigned(m_threads.size());
    }
}

void CatalogReadPool::drain(std::size_t count, Task task, void* context)
{
    for (std::size_t i; (i = m_next.fetch_add(1, std::memory_order_relaxed)) < count;)
        task(context, i);
}

void CatalogReadPool::helperLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    unsigned long long seen = 0;
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || (m_open && m_generation != seen); });
        if (m_quit)
            return;
        seen = m_generation;
        const Task task = m_task;
        void* const context = m_context;
        const std::size_t count = m_count;
        m_inJob.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        drain(count, task, context);
        lock.lock();
        if (m_inJob.fetch_sub(1, std::memory_order_release) == 1)
            m_done.notify_one();
    }
}

void CatalogReadPool::forEach(std::size_t count, Task task, void* context)
{
    if (m_wanted == 0 || count < 2) {
        for (std::size_t i = 0; i < count; ++i)
            task(context, i);
        return;
    }
    if (m_threads.empty())
        startHelpers();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_task = task;
        m_context = context;
        m_count = count;
        m_next.store(0, std::memory_order_relaxed);
        m_open = true;
        ++m_generation;
    }
    m_wake.notify_all();
    drain(count, task, context);
    // Every index has been taken; what is left is the helpers still inside a call, most often for less
    // time than a sleep and a wake-up take.
    for (int spin = 0; spin < 4000 && m_inJob.load(std::memory_order_acquire) != 0; ++spin)
        pl::pauseBriefly();
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [&] { return m_inJob.load(std::memory_order_acquire) == 0; });
    m_open = false;
    m_task = nullptr;
    m_context = nullptr;
}

}  // namespace pl
