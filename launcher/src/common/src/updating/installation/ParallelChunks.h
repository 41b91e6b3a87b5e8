#pragma once
// updating::ParallelChunks: fork and join over a few worker threads (a threadpool::Executer) for
// work split by index. The calling thread always takes a share; with no workers (a small job, one
// core, or workers that could not start) it runs everything itself, in the same order.
//
//   forEach(count, task)  task(begin, end) over [0, count) in contiguous chunks of at least
//                         `minimum` items, at most one per thread; returns when all have run
//   start(task)           task on a worker while the caller goes on (at once, inline, without
//                         workers); the future is ready when it has run
//
// Tasks must not throw, and chunks must write disjoint data. Only the thread that made the object
// calls forEach and start (a task that did could wait for itself).
#include <cstddef>
#include <functional>
#include <future>
#include <memory>

namespace threadpool {
class Executer;
}

namespace updating {

class ParallelChunks {
public:
    static constexpr std::size_t kMaxThreads = 8;  // the caller included

    // Starts workers only when `largest`, the biggest count forEach will see, fills two chunks.
    ParallelChunks(std::size_t largest, std::size_t minimum);
    ~ParallelChunks();
    ParallelChunks(const ParallelChunks&) = delete;
    ParallelChunks& operator=(const ParallelChunks&) = delete;

    void forEach(std::size_t count, const std::function<void(std::size_t, std::size_t)>& task);
    [[nodiscard]] std::future<void> start(std::function<void()> task);
    [[nodiscard]] std::size_t threads() const { return threads_; }

private:
    std::size_t minimum_;
    std::size_t threads_ = 1;
    std::unique_ptr<threadpool::Executer> pool_;
};

}  // namespace updating
