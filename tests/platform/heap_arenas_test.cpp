#include "platform/heaparenas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

// The heaps the C library reports, one "<heap nr=" element each.
int heapsInUse()
{
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = ::open_memstream(&text, &length);
    if (!stream)
        return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const std::string report(text, length);
    std::free(text);
    int heaps = 0;
    for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}

// Heaps the process made before the limit stay; the threads start in a fresh process of their own so
// that no earlier test's heaps are counted.
int heapsOfThreadsAllocatingTogether()
{
    pl::limitHeapArenas();
    constexpr int kThreads = 8;
    std::latch allocated(kThreads);
    std::latch counted(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Live together, so that no thread's heap is handed on to the next one.
            std::vector<void*> blocks;
            for (int n = 0; n < 1000; ++n)
                blocks.push_back(std::malloc(64 + n % 200));
            allocated.count_down();
            counted.wait();
            for (void* block : blocks)
                std::free(block);
        });
    }
    allocated.wait();
    const int heaps = heapsInUse();
    counted.count_down();
    for (std::thread& thread : threads)
        thread.join();
    return heaps;
}

TEST(HeapArenas, ThreadsAllocatingTogetherShareTheLimitedHeaps)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int heaps = heapsOfThreadsAllocatingTogether();
            std::fprintf(stderr, "%d heaps\n", heaps);
            std::_Exit(heaps >= 1 && heaps <= pl::kHeapArenas ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
