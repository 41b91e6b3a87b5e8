/*
 * Puts the annotated lock types to work with one thread counting and another waiting, and checks
 * that NoDestructor leaves its object undestroyed.
 */
#include "utils/support/NoDestructor.h"
#include "utils/support/ThreadAnnotations.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <string>
#include <thread>

namespace {

class Counter {
public:
    void add() {
        util::MutexLock lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    void waitFor(int wanted) {
        util::UniqueLock lock(mutex_);
        // The wait must release the mutex while it sleeps, which MutexLock cannot do. The
        // predicate is tested first, so a worker that has already reached the count causes no
        // endless wait.
        changed_.wait(lock, [&]() REQUIRES(mutex_) { return count_ >= wanted; });
    }

private:
    util::Mutex mutex_;
    std::condition_variable_any changed_;
    int count_ GUARDED_BY(mutex_) = 0;
};

TEST(ThreadAnnotations, GuardedCounterWaitsOnItsMutex) {
    Counter counter;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            counter.add();
    });
    counter.waitFor(100);
    // Joined before `worker` goes out of scope, because destroying a joinable std::thread
    // terminates the program.
    worker.join();
}

struct Tracked {
    explicit Tracked(std::string v) : value(std::move(v)) {}
    ~Tracked() { ++destroyed; }
    std::string value;
    static inline int destroyed = 0;
};

TEST(NoDestructor, BuildsOnceAndNeverDestroys) {
    {
        util::NoDestructor<Tracked> kept("kept");
        EXPECT_EQ(kept->value, "kept");
        EXPECT_EQ((*kept).value, "kept");
    }
    // Read after the block has ended, where an ordinary local would have raised the count to 1.
    EXPECT_EQ(Tracked::destroyed, 0);
}

}  // namespace
