/*
 * Checks that the process-wide registry turns ids back into pointers only for live objects of the
 * type they were added as. One test walks through the rules on a single thread; the other has
 * eight threads add, look up and remove at the same time. Both use the same shared registry, so
 * each removes its ids before its objects go out of scope.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

struct Window {
    int number = 0;
};
struct Controller {
    int number = 0;
};

TEST(HandleRegistry, LooksUpOnlyLiveObjectsOfTheirOwnType)
{
    auto& registry = pl::HandleRegistry::shared();
    Window window{7};
    Controller controller{8};
    const pl::HandleId windowId = registry.add(&window);
    const pl::HandleId controllerId = registry.add(&controller);
    EXPECT_GE(windowId, 1u);
    // Ids rise across types, since both kinds of object draw on one sequence.
    EXPECT_GT(controllerId, windowId);

    EXPECT_EQ(registry.lookup<Window>(windowId), &window);
    EXPECT_EQ(registry.lookup<Controller>(controllerId), &controller);
    EXPECT_EQ(registry.lookup<Controller>(windowId), nullptr);
    EXPECT_EQ(registry.lookup<Window>(controllerId), nullptr);
    EXPECT_EQ(registry.lookup<Window>(pl::kNoHandle), nullptr);
    // An id well past the newest one, so it has not been handed out yet.
    EXPECT_EQ(registry.lookup<Window>(controllerId + 1000), nullptr);
    EXPECT_EQ(registry.add<Window>(nullptr), pl::kNoHandle);

    registry.remove(windowId);
    EXPECT_EQ(registry.lookup<Window>(windowId), nullptr);
    registry.remove(windowId);  // twice is harmless
    EXPECT_EQ(registry.lookup<Controller>(controllerId), &controller);

    // The same object added again gets a new id; the removed one stays dead.
    const pl::HandleId again = registry.add(&window);
    EXPECT_GT(again, controllerId);
    EXPECT_EQ(registry.lookup<Window>(windowId), nullptr);
    EXPECT_EQ(registry.lookup<Window>(again), &window);
    // The registry outlives these locals, and an id left in it would lead to a dead object.
    registry.remove(again);
    registry.remove(controllerId);
}

TEST(HandleRegistry, IdsStayUniqueAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // Sized once and never grown, because the registry holds pointers to the elements.
    std::vector<Window> windows(kThreads * kPerThread);
    // Each thread writes only its own slot here and in the mismatches, so neither needs a lock.
    std::vector<std::vector<pl::HandleId>> ids(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            auto& registry = pl::HandleRegistry::shared();
            for (int i = 0; i < kPerThread; ++i) {
                // Every thread has its own stretch of windows: thread 2 at i = 5 takes index 4005.
                Window* window = &windows[t * kPerThread + i];
                const pl::HandleId id = registry.add(window);
                ids[t].push_back(id);
                if (registry.lookup<Window>(id) != window)
                    ++mismatches[t];
                if (i % 2) {  // half are removed again, while the other threads keep adding
                    registry.remove(id);
                    if (registry.lookup<Window>(id) != nullptr)
                        ++mismatches[t];
                }
            }
        }));
        threads.back()->start();
    }
    // The results may be read only after every thread has ended.
    for (auto& thread : threads)
        thread->wait();

    std::set<pl::HandleId> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0);
        // is_sorted lets equal neighbours pass; the size of the set below, 16000, is what rules
        // out duplicates within a thread or between threads.
        EXPECT_TRUE(std::is_sorted(ids[t].begin(), ids[t].end()));
        all.insert(ids[t].begin(), ids[t].end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(all.count(pl::kNoHandle), 0u);

    auto& registry = pl::HandleRegistry::shared();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            // Odd ones were removed in their thread, so those ids must stay dead; even ones must
            // still lead to their own window. Removing the odd ones again does no harm.
            Window* expected = (i % 2) ? nullptr : &windows[t * kPerThread + i];
            EXPECT_EQ(registry.lookup<Window>(ids[t][i]), expected);
            registry.remove(ids[t][i]);
        }
    }
}

}  // namespace
