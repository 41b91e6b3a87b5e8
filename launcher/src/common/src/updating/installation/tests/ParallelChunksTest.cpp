/*
 * Checks how ParallelChunks divides the indexes from 0 up to a count into contiguous ranges and
 * runs a callback on them from several threads. The callbacks write to shared state from more than
 * one thread, so the tests guard it with a mutex or atomics and read it after forEach has
 * returned. Single tasks given to start are checked through their future. Two tests are skipped on
 * one core, since they need a second thread.
 */
#include "updating/installation/ParallelChunks.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

using updating::ParallelChunks;

TEST(ParallelChunks, EveryIndexRunsOnceInContiguousChunks) {
    // The triples cover a count of zero, a minimum of zero, a minimum above the count (7 by at
    // least 100), and counts far below or above the largest count given to the constructor.
    const struct {
        std::size_t largest;
        std::size_t count;
        std::size_t minimum;
    } cases[] = {{0, 0, 1}, {1, 1, 1},      {7, 7, 1},         {7, 7, 100}, {1000, 1000, 10}, {100001, 100001, 4096},
                 {5, 5, 0}, {100000, 3, 1}, {10, 100000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " by at least " << c.minimum << ", largest " << c.largest);
        ParallelChunks parallel(c.largest, c.minimum);
        EXPECT_LE(parallel.threads(), ParallelChunks::kMaxThreads);
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex mutex;
        std::set<std::pair<std::size_t, std::size_t>> chunks;
        parallel.forEach(c.count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                ++runs[i];
            std::lock_guard lock(mutex);
            chunks.emplace(begin, end);
        });
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << i;
        // The set sorts chunks by their begin, so each one must start where the one before ended.
        // A gap, an overlap or an empty chunk fails here.
        std::size_t next = 0;
        for (const auto& [begin, end] : chunks) {
            EXPECT_EQ(begin, next);
            EXPECT_LT(begin, end);
            next = end;
        }
        EXPECT_EQ(next, c.count);
        EXPECT_LE(chunks.size(), parallel.threads());
        // A lone chunk may be shorter than the minimum, as with 7 indexes and a minimum of 100.
        if (chunks.size() > 1) {
            for (const auto& [begin, end] : chunks) {
                EXPECT_GE(end - begin, c.minimum);
            }
        }
    }
}

TEST(ParallelChunks, LargeCountsSpreadOverThreadsWhenThereAreCores) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    ParallelChunks parallel(64, 8);
    ASSERT_GT(parallel.threads(), 1u);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    parallel.forEach(64, [&](std::size_t, std::size_t) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_GT(threads.size(), 1u);
    // The calling thread must work on a chunk too instead of just waiting.
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

TEST(ParallelChunks, StartedTaskHasRunWhenItsFutureIsReady) {
    for (const std::size_t largest : {std::size_t{0}, std::size_t{1} << 20}) {
        ParallelChunks parallel(largest, 1024);
        int value = 0;
        std::future<void> done = parallel.start([&value] { value = 42; });
        // The value is a plain int, so the read below depends on get() returning after the task
        // has written it.
        done.get();
        EXPECT_EQ(value, 42);
    }
}

TEST(ParallelChunks, AFailingChunkLeavesOnlyAfterTheOthersEnded) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    ParallelChunks parallel(1000, 100);
    ASSERT_GT(parallel.threads(), 1u);
    std::atomic<std::size_t> ended{0};
    EXPECT_THROW(parallel.forEach(1000,
                                  [&](std::size_t begin, std::size_t end) {
                                      if (begin == 0) throw std::bad_alloc();
                                      ended += end - begin;
                                  }),
                 std::bad_alloc);
    // The first chunk is the caller's; every other one has run to its end.
    const std::size_t first = 1000 / parallel.threads() + (1000 % parallel.threads() ? 1 : 0);
    // With 3 threads the first chunk has 333 + 1 = 334 indexes, so 666 must have been counted. A
    // smaller sum would mean that forEach threw while another chunk was still running.
    EXPECT_EQ(ended.load(), 1000 - first);
}

}  // namespace
