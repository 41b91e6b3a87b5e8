/*
 * Splits an index range into nearly equal contiguous chunks, posts all but the first to a worker
 * pool and runs the first on the calling thread. The constructor fixes the thread count once;
 * forEach divides by it, and start shares the same workers. With no pool the count stays 1, which
 * is what keeps forEach from touching the null pool_.
 */
#include "updating/installation/ParallelChunks.h"

#include "utils/threadpool/Executer.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace updating {

ParallelChunks::ParallelChunks(std::size_t largest, std::size_t minimum) : minimum_(std::max<std::size_t>(minimum, 1)) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // The division rounds down, so each thread has a full minimum to do: largest 1000 with minimum
    // 300 gives at most 3 threads, two of them workers.
    const std::size_t wanted = std::min({kMaxThreads, hardware, largest / minimum_});
    if (wanted <= 1) return;
    try {
        pool_ = std::make_unique<threadpool::Executer>("planner", static_cast<int>(wanted - 1));
        threads_ = wanted;
    } catch (const std::system_error&) {
        pool_.reset();  // the caller works alone
    }
}

ParallelChunks::~ParallelChunks() = default;

void ParallelChunks::forEach(std::size_t count, const std::function<void(std::size_t, std::size_t)>& task) {
    const std::size_t chunks = std::min(threads_, count / minimum_);
    if (chunks <= 1) {
        if (count > 0) task(0, count);
        return;
    }
    // The first count % chunks chunks take one extra item: 10 items in 3 chunks give the bounds 0,
    // 4, 7, 10.
    const auto bound = [&](std::size_t chunk) { return count / chunks * chunk + std::min(chunk, count % chunks); };
    std::vector<std::future<void>> done;
    done.reserve(chunks - 1);
    for (std::size_t chunk = 1; chunk < chunks; ++chunk)
        done.push_back(pool_->post([&task, begin = bound(chunk), end = bound(chunk + 1)] { task(begin, end); }, 0));
    // Every chunk has ended before this returns, even when one failed (running out of memory):
    // the others read the caller's data.
    std::exception_ptr failed;
    try {
        task(0, bound(1));
    } catch (...) {
        failed = std::current_exception();
    }
    for (std::future<void>& chunk : done)
        chunk.wait();
    if (failed) std::rethrow_exception(failed);
    for (std::future<void>& chunk : done)
        chunk.get();
}

std::future<void> ParallelChunks::start(std::function<void()> task) {
    if (pool_) return pool_->post(std::move(task), 0);
    task();
    std::promise<void> ran;
    ran.set_value();
    return ran.get_future();
}

}  // namespace updating
