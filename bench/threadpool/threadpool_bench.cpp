// 100,000 trivial tasks through an 8-worker pool, in interleaved rounds of two cases:
//   streamed: posted one after another while the workers run them (first post to last result);
//   backlog:  all queued while the workers are held, then released (release to last result).
// Prints medians and spreads beside the same calls made directly on one thread, then
// "FIGURE threadpool-streamed-100k <seconds> <=1" and "FIGURE threadpool-backlog-100k <seconds> <=1".
#include "utils/threadpool/Executer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

namespace {

constexpr int kTasks = 100000;
constexpr int kWorkers = 8;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::atomic<long> sum{0};
int task(int i) {
    sum.fetch_add(i, std::memory_order_relaxed);
    return i;
}

double streamed() {
    threadpool::Executer pool("bench", kWorkers);
    const auto start = Clock::now();
    std::vector<std::future<int>> futures;
    futures.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        futures.push_back(pool.post([i] { return task(i); }, i % 1000));
    const auto results = threadpool::collectResults(futures);
    return results.size() == size_t(kTasks) ? secondsSince(start) : -1;
}

double backlog() {
    threadpool::Executer pool("bench", kWorkers);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> held{0};
    std::vector<std::future<void>> holders;
    for (int i = 0; i < kWorkers; ++i)
        holders.push_back(pool.post<void>(
            [&held, open] {
                ++held;
                open.wait();
            },
            -1));
    while (held.load() < kWorkers)
        std::this_thread::yield();
    std::vector<std::future<int>> futures;
    futures.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        futures.push_back(pool.post([i] { return task(i); }, i % 1000));
    const auto start = Clock::now();
    gate.set_value();
    const auto results = threadpool::collectResults(futures);
    return results.size() == size_t(kTasks) ? secondsSince(start) : -1;
}

double direct() {
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i)
        (void)std::function<int()>([i] { return task(i); })();
    return secondsSince(start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void print(const char* label, const std::vector<double>& v) {
    std::printf("  %-34s median %.4fs, spread %.4f-%.4fs\n", label, median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main() {
    std::vector<double> s, b, d;
    for (int round = 0; round < kRounds; ++round) {
        // Rotate the order so no case always runs first.
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                s.push_back(streamed());
                break;
            case 1:
                b.push_back(backlog());
                break;
            case 2:
                d.push_back(direct());
                break;
            }
        }
    }
    if (*std::min_element(s.begin(), s.end()) < 0 || *std::min_element(b.begin(), b.end()) < 0) return 1;
    std::printf("%d trivial tasks on %d workers, %d interleaved rounds:\n", kTasks, kWorkers, kRounds);
    print("streamed (post to last result)", s);
    print("backlog (release to last result)", b);
    print("direct calls on one thread", d);
    std::printf("FIGURE threadpool-streamed-100k %.3f <=1\n", median(s));
    std::printf("FIGURE threadpool-backlog-100k %.3f <=1\n", median(b));
}
