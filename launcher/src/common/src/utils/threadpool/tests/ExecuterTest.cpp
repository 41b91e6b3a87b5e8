/*
 * Exercises the worker pool through its public calls: order by priority, exceptions, shutdown,
 * batches, wakeups and the collecting of results. Most timing is forced rather than slept for: a
 * task holds the only worker while others queue up, and the stop hook lets it go once the stop
 * flag is set. The futures then show whether a task ran, threw or was dropped. Objects captured by
 * reference must outlive the tasks that use them.
 */
#include "utils/threadpool/Executer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>

namespace {

using threadpool::Executer;

bool isBrokenPromise(const std::future_error& e) {
    return e.code() == std::make_error_code(std::future_errc::broken_promise);
}

// Occupies the single worker of a pool until release() is called.
class Blocker {
public:
    explicit Blocker(Executer& pool) {
        // The task captures this, so the Blocker must stay in place until the task has ended.
        done_ = pool.post<void>(
            [this] {
                started_.set_value();
                release_.get_future().wait();
            },
            -1000);
        // Returns only once the worker is inside the task, so whatever is posted afterwards stays
        // queued.
        started_.get_future().wait();
    }
    // May be called once; a second set_value would throw.
    void release() { release_.set_value(); }
    std::future<void>& done() { return done_; }

private:
    std::promise<void> started_;
    std::promise<void> release_;
    std::future<void> done_;
};

TEST(Executer, QueuedTasksRunInPriorityOrder) {
    Executer pool("order", 1);
    Blocker blocker(pool);
    std::vector<int> order;  // only the single worker touches it
    std::vector<std::future<void>> futures;
    // All five are queued before the worker is free. The priorities differ because equal ones have
    // no defined order.
    for (int priority : {5, 1, 3, -2, 4})
        futures.push_back(pool.post<void>([&order, priority] { order.push_back(priority); }, priority));
    blocker.release();
    // Each get() also makes the worker's writes to order visible to this thread.
    for (auto& f : futures)
        f.get();
    EXPECT_EQ(order, (std::vector<int>{-2, 1, 3, 4, 5}));
}

TEST(Executer, ExceptionsReachTheFutureAndTheWorkerGoesOn) {
    Executer pool("errors", 1);
    auto failing = pool.post<int>([]() -> int { throw std::runtime_error("task failed"); }, 0);
    // Calling an empty std::function throws bad_function_call inside the task, which ends up in
    // the future like any other exception.
    auto empty = pool.post<int>(std::function<int()>(), 0);
    // The larger value puts this behind both failing tasks, so its result shows that the worker
    // survived them.
    auto next = pool.post([] { return 42; }, 1);
    try {
        failing.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
    EXPECT_THROW(empty.get(), std::bad_function_call);
    EXPECT_EQ(next.get(), 42);
}

TEST(Executer, DestructionFinishesRunningTasksAndBreaksQueuedOnes) {
    // Held by pointer so that the pool can be destroyed while the blocker and the futures live on.
    auto pool = std::make_unique<Executer>("stop", 1);
    Blocker blocker(*pool);
    bool queuedRan = false;
    auto queued = pool->post<void>([&queuedRan] { queuedRan = true; }, 0);
    auto queuedValue = pool->post([] { return 1; }, 1);

    // The running task ends only once the stop flag is set, so the worker must see it then.
    pool->setStopHookForTesting([&blocker] { blocker.release(); });
    // The destructor sets the flag, runs the hook, joins the worker and only then drops the queue,
    // which breaks the two promises.
    pool.reset();

    EXPECT_NO_THROW(blocker.done().get());
    EXPECT_FALSE(queuedRan);
    try {
        queued.get();
        ADD_FAILURE() << "queued task ran";
    } catch (const std::future_error& e) {
        EXPECT_TRUE(isBrokenPromise(e)) << e.what();
    }
    EXPECT_THROW(queuedValue.get(), std::future_error);
}

// A long queue is taken in batches; what a batch holds and has not started when the pool stops
// is treated as queued: never run, promise broken.
TEST(Executer, StoppingBreaksTheRestOfATakenBatch) {
    auto pool = std::make_unique<Executer>("batch", 1);
    Blocker blocker(*pool);
    std::promise<void> started;
    std::promise<void> release;
    // Priority 0 puts this task ahead of the 40 that follow with 1, so it leads the batch.
    auto first = pool->post<void>(
        [&] {
            started.set_value();
            release.get_future().wait();
        },
        0);
    std::atomic<int> ran{0};
    std::vector<std::future<void>> rest;
    // With one worker the share is 41 tasks, cut to the limit of 16: the first task and 15 of
    // these are taken, and 25 stay in the queue.
    for (int i = 0; i < 40; ++i)
        rest.push_back(pool->post<void>([&ran] { ++ran; }, 1));
    blocker.release();
    started.get_future().wait();  // the worker holds a batch and runs its first task

    pool->setStopHookForTesting([&release] { release.set_value(); });
    pool.reset();

    EXPECT_NO_THROW(first.get());
    // The hook releases the first task after the flag is set, so the worker sees it before
    // starting the second task of the batch.
    EXPECT_EQ(ran.load(), 0);
    for (auto& f : rest)
        EXPECT_THROW(f.get(), std::future_error);
}

TEST(Executer, PoolWithoutWorkersNeverRunsTasks) {
    std::future<int> future;
    {
        Executer pool("idle", 0);
        // The future is declared outside the block so that it can be read after the pool is gone.
        future = pool.post([] { return 1; }, 0);
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
    try {
        future.get();
        ADD_FAILURE() << "task ran";
    } catch (const std::future_error& e) {
        EXPECT_TRUE(isBrokenPromise(e));
    }
}

TEST(Executer, WorkersAreNamedAfterThePool) {
    std::mutex mutex;
    std::set<std::string> names;
    // Workers may call the observer at the same time, so the set needs its own mutex.
    threadpool::setThreadNameObserverForTesting([&](const std::string& name) {
        std::lock_guard lock(mutex);
        names.insert(name);
    });
    { Executer pool("sha1_worker", 8); }  // joining guarantees every worker has named itself
    // Removed before names and mutex, which the observer holds by reference, go out of scope.
    threadpool::setThreadNameObserverForTesting(nullptr);

    std::set<std::string> expected;
    for (int i = 0; i < 8; ++i)
        expected.insert("threadpool_sha1_worker_" + std::to_string(i));
    EXPECT_EQ(names, expected);
}

// Tasks that can only finish together need every worker: a backlog must wake them all.
TEST(Executer, EveryWorkerTakesPartInABacklog) {
    constexpr int kWorkers = 6;
    Executer pool("together", kWorkers);
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    std::vector<std::future<bool>> futures;
    // Six tasks over six workers give a share of one each. A worker taking two would block in the
    // first and the count could never reach six.
    for (int i = 0; i < kWorkers; ++i)
        futures.push_back(pool.post(
            [&] {
                std::unique_lock lock(mutex);
                ++count;
                arrived.notify_all();
                // The time limit turns a missed wakeup into a failed expectation instead of a test
                // that hangs.
                return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return count == kWorkers; });
            },
            0));
    for (bool allMet : threadpool::collectResults(futures))
        EXPECT_TRUE(allMet);
}

TEST(Executer, ManyPostersAndNestedPosts) {
    Executer pool("busy", 4);
    std::atomic<int> sum{0};
    std::mutex futuresMutex;
    std::vector<std::future<int>> futures;
    std::vector<std::future<void>> nested;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto f = pool.post(
                    [&, i] {
                        // A task may post to its own pool.
                        auto inner = pool.post<void>([&sum] { sum.fetch_add(1); }, 0);
                        std::lock_guard lock(futuresMutex);
                        nested.push_back(std::move(inner));
                        return i;
                    },
                    i % 7);
                std::lock_guard lock(futuresMutex);
                futures.push_back(std::move(f));
            }
        });
    for (auto& p : posters)
        p.join();
    // The posters are joined, so futures is complete and needs no lock here, though workers may
    // still be adding to nested.
    EXPECT_EQ(threadpool::collectResults(futures).size(), 2000u);
    std::lock_guard lock(futuresMutex);  // every outer task has finished: nested is complete
    ASSERT_EQ(nested.size(), 2000u);
    for (auto& f : nested)
        f.get();
    EXPECT_EQ(sum.load(), 2000);
}

TEST(CollectResults, ValuesInOrderAndTheVectorIsCleared) {
    Executer pool("collect", 3);
    std::vector<std::future<std::string>> none;
    EXPECT_TRUE(threadpool::collectResults(none).empty());

    std::vector<std::future<std::string>> futures;
    // Priorities fall from 20 to 1, so later tasks are preferred while the results must still
    // follow the order of the vector.
    for (int i = 0; i < 20; ++i)
        futures.push_back(pool.post([i] { return std::to_string(i); }, 20 - i));
    futures.emplace_back();  // no shared state: skipped
    auto results = threadpool::waitAll(futures);
    ASSERT_EQ(results.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(results[i], std::to_string(i));
    EXPECT_TRUE(futures.empty());
}

TEST(CollectResults, AnExceptionLeavesTheLaterFuturesUntouched) {
    Executer pool("collect", 2);
    std::vector<std::future<int>> futures;
    futures.push_back(pool.post([] { return 1; }, 0));
    futures.push_back(pool.post<int>([]() -> int { throw std::logic_error("second"); }, 0));
    futures.push_back(pool.post([] { return 3; }, 0));
    EXPECT_THROW(threadpool::collectResults(futures), std::logic_error);
    ASSERT_EQ(futures.size(), 3u);
    // get() gives up the shared state even when it throws, so both futures already read are
    // invalid. The vector keeps its three entries because the exception skips the clear.
    EXPECT_FALSE(futures[0].valid());
    EXPECT_FALSE(futures[1].valid());
    ASSERT_TRUE(futures[2].valid());
    EXPECT_EQ(futures[2].get(), 3);
}

}  // namespace
