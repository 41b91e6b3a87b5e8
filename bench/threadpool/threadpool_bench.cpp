// Posts 100,000 trivial tasks to an 8-worker pool and waits for all of them; prints the seconds
// from the first post to the last result, beside the same calls made directly on one thread.
#include "utils/threadpool/Executer.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int kTasks = 100000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    std::atomic<long> sum{0};
    auto task = [&sum](int i) { sum.fetch_add(i, std::memory_order_relaxed); return i; };

    threadpool::Executer pool("bench", 8);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<int>> futures;
    futures.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        futures.push_back(pool.post([&task, i] { return task(i); }, i % 1000));
    const double posted = secondsSince(start);
    const auto results = threadpool::collectResults(futures);
    const double drained = secondsSince(start);

    const auto directStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kTasks; ++i)
        (void)std::function<int()>([&task, i] { return task(i); })();
    const double direct = secondsSince(directStart);

    if (results.size() != size_t(kTasks))
        return 1;
    std::printf("100000 trivial tasks on 8 workers: posted in %.3fs, all results in %.3fs (goal < 1s) | "
                "the same calls on one thread without the pool: %.4fs\n",
                posted, drained, direct);
}
