/*
 * Checks that SpinningLock keeps threads out of each other's critical sections, over a plain and a
 * recursive mutex, and that it can serve as the lock of a condition variable. Both tests put plain
 * data behind the lock, so a lapse in exclusion can show as a wrong count or sequence.
 */
#include "engine/walk/SpinningLock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

template <typename Mutex>
void countUnderContention(bool nested)
{
    engine_walk::SpinningLock<Mutex> lock;
    long counter = 0;
    constexpr int kThreads = 6;
    constexpr int kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard outer(lock);
                if (nested) {
                    // Locks again on the thread that already holds it, which std::recursive_mutex
                    // allows and std::mutex does not; nested must therefore stay false for
                    // std::mutex.
                    std::lock_guard inner(lock);
                    ++counter;
                } else {
                    ++counter;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

}  // namespace

TEST(SpinningLock, KeepsOthersOutUnderContentionPlainAndRecursive)
{
    countUnderContention<std::mutex>(false);
    countUnderContention<std::recursive_mutex>(true);
}

TEST(SpinningLock, AConditionWaitHandsEveryItemOverInOrder)
{
    engine_walk::SpinningLock<std::mutex> lock;
    // The _any kind, because std::condition_variable waits only on a unique_lock of std::mutex
    // itself.
    std::condition_variable_any filled;
    std::deque<int> queue;
    constexpr int kItems = 20000;
    std::vector<int> received;
    std::thread consumer([&] {
        std::unique_lock guard(lock);
        while (int(received.size()) < kItems) {
            // The predicate is tested under the lock before sleeping, so a notification sent
            // earlier is not missed.
            filled.wait(guard, [&] { return !queue.empty(); });
            received.push_back(queue.front());
            queue.pop_front();
        }
    });
    for (int i = 0; i < kItems; ++i) {
        {
            std::lock_guard guard(lock);
            queue.push_back(i);
        }
        filled.notify_one();
    }
    consumer.join();
    ASSERT_EQ(int(received.size()), kItems);
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(received[size_t(i)], i);
}
