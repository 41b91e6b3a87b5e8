#pragma once
// threadpool::Executer: a named pool of worker threads running posted tasks in order of priority
// (smaller values first; no order among equal values) and handing each caller a future.
//
// post() may be called from any thread, workers included. A task's exception is stored in its
// future. The destructor lets running tasks finish, joins every worker and breaks the promise of
// every task still queued (std::future_error, broken_promise). It must not run on a worker.
//
// One mutex guards the heap and the wakeup state; tasks run outside it. When more than two tasks
// per worker are queued, a worker takes its share (at most kMaxBatch) under one lock and runs
// them in priority order; a task posted meanwhile waits at most for the rest of that batch. Taken
// tasks that have not started when the pool stops count as queued. threads_ belongs to the
// owning thread (constructor, addThreads, destructor). A post wakes at most one sleeping worker, and
// none while an earlier wakeup is still on its way; idle workers sleep in 30-second timed waits.
#include "utils/support/ThreadAnnotations.h"
#include "utils/threadpool/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace threadpool {

class Executer {
public:
    struct Task {
        class IPromise {
        public:
            virtual ~IPromise() = default;
            virtual void run() = 0;
        };
        std::unique_ptr<IPromise> promise;
        int64_t priority = 0;
    };

    template <typename T>
    class Promise : public Task::IPromise {
    public:
        Promise(std::promise<T> promise, std::function<T()> function)
            : promise_(std::move(promise)), function_(std::move(function)) {}

        void run() override {
            try {
                if constexpr (std::is_void_v<T>) {
                    function_();
                    promise_.set_value();
                } else {
                    promise_.set_value(function_());
                }
            } catch (...) {
                promise_.set_exception(std::current_exception());
            }
        }

    private:
        std::promise<T> promise_;
        std::function<T()> function_;
    };

    // Starts threadCount workers (none when below 1: tasks then wait until destruction).
    Executer(std::string name, int threadCount);
    ~Executer();
    Executer(const Executer&) = delete;
    Executer& operator=(const Executer&) = delete;

    // Starts count more workers named "threadpool_<name>_<i>", i from 0 on each call. If a thread
    // cannot be started, the workers of this pool are stopped and joined before the error leaves.
    void addThreads(int count);

    // Test seam: called once, on the destroying thread, right after the stop flag is set and
    // before the workers are joined. Set it from the owning thread before destruction.
    void setStopHookForTesting(std::function<void()> hook) { stopHook_ = std::move(hook); }

    template <typename T>
    std::future<T> post(std::function<T()> function, int64_t priority) {
        std::promise<T> promise;
        std::future<T> future = promise.get_future();
        auto work = std::make_unique<Promise<T>>(std::move(promise), std::move(function));
        bool wake;
        {
            util::MutexLock lock(mutex_);
            tasks_.push_back(Task{std::move(work), priority});
            std::push_heap(tasks_.begin(), tasks_.end(), lowerPriority);
            wake = claimWakeup();
        }
        if (wake) wakeup_.notify_one();
        return future;
    }

    // Deduces T from any callable.
    template <typename F, typename T = std::invoke_result_t<F&>>
    requires(!std::is_same_v<std::decay_t<F>, std::function<T()>>) std::future<T> post(F&& function, int64_t priority) {
        return post<T>(std::function<T()>(std::forward<F>(function)), priority);
    }

private:
    static constexpr size_t kMaxBatch = 16;

    static bool lowerPriority(const Task& a, const Task& b) { return a.priority > b.priority; }
    // Under the mutex: true when a sleeping worker should be woken, i.e. one sleeps and none has
    // been woken that has not yet looked at the heap. A woken worker that leaves tasks behind
    // wakes the next one, so a backlog still spreads over the whole pool.
    bool claimWakeup() REQUIRES(mutex_) {
        if (sleeping_ == 0 || wakeupPending_) return false;
        wakeupPending_ = true;
        return true;
    }
    void workerLoop(const std::string& threadName);
    void stopAndJoin();

    std::string name_;
    std::vector<std::thread> threads_;
    std::function<void()> stopHook_;
    util::Mutex mutex_;
    std::condition_variable_any wakeup_;
    bool stop_ GUARDED_BY(mutex_) = false;
    std::vector<Task> tasks_ GUARDED_BY(mutex_);
    int sleeping_ GUARDED_BY(mutex_) = 0;            // workers waiting on wakeup_
    size_t workers_ GUARDED_BY(mutex_) = 0;          // workers started
    std::atomic<bool> stopping_{false};              // stop_, readable without the mutex
    bool wakeupPending_ GUARDED_BY(mutex_) = false;  // a worker was woken and has not yet taken the mutex
};

// Waits for the futures in order and returns their values; futures without a shared state are
// skipped. A stored exception is rethrown (earlier results are dropped, later futures untouched).
// On success the argument vector is cleared.
template <typename T>
std::vector<T> collectResults(std::vector<std::future<T>>& futures) {
    std::vector<T> results;
    results.reserve(futures.size());
    for (auto& future : futures) {
        if (!future.valid()) continue;
        results.push_back(future.get());
    }
    futures.clear();
    return results;
}

// Same as collectResults (the name some callers use).
template <typename T>
std::vector<T> waitAll(std::vector<std::future<T>>& futures) {
    return collectResults(futures);
}

}  // namespace threadpool
