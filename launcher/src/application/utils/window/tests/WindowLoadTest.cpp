#include "GuiTest.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Two download workers report 10 000 times a second for five seconds (paced by count): the
// pending idle callbacks stay coalesced, one per kind at most, and the window keeps answering.
TEST_F(GuiTest, ManyUpdatesFromTwoThreadsKeepTheIdleQueueBounded) {
    constexpr int Workers = 2;
    constexpr int CallsPerWorker = 25000;
    constexpr int CallsPerTick = 50;  // every 10 ms: 5000 calls a second per worker
    constexpr int Total = Workers * CallsPerWorker;
    auto window = std::make_shared<WindowGTK>();
    window->showWindow();
    window->setProgress(0);

    std::atomic<int> next{0};
    std::atomic<int> running{Workers};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            auto tick = std::chrono::steady_clock::now();
            for (int i = 0; i < CallsPerWorker; ++i) {
                if (i % CallsPerTick == 0) std::this_thread::sleep_until(tick += std::chrono::milliseconds(10));
                const int n = next.fetch_add(1);
                window->setProgress(100.0 * n / Total);
                if (i % 10 == 0) window->setStatusText("Downloading " + std::to_string(n));
                if (i % 10 == 5) window->setProgressText(std::to_string(w) + ":" + std::to_string(i));
            }
            --running;
        });
    }
    int answered = 0;
    while (running > 0)
        if (probe(*window).built) ++answered;
    for (auto& worker : workers)
        worker.join();

    const WindowGTK::IdleCounts counts = window->idleCountsForTesting();
    // Progress, the two texts and the probe: at most one of each kind waits.
    EXPECT_LE(counts.mostPending, 4);
    EXPECT_GE(counts.mostPending, 1);
    EXPECT_GE(answered, 1);
    // The last value reaches the bar: the highest report is the last accepted one.
    const WindowGTK::Probe last = probe(*window);
    EXPECT_DOUBLE_EQ(last.fraction, (Total - 1) / double(Total));
    window->closeWindow();
    EXPECT_EQ(window->idleCountsForTesting().pending, 0);
}
