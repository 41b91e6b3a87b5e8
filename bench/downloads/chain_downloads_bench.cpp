// Downloads BASE/f0 .. BASE/f<COUNT-1> into OUTDIR through CurlNetQueue, each request with the
// update file chain (SHA-1 check, retry 3, file saving, progress), all enqueued at once, and
// prints the wall time from the first enqueue to the last completion.
// Usage: chain_downloads_bench BASE COUNT SHA1 OUTDIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/path.h"
#include "net/ChainedNetHandler.h"
#include "net/CurlNetQueue.h"
#include "net/NetRequest.h"

int main(int argc, char** argv) {
    using orvane::net::ChainedNetHandler;
    using orvane::net::NetRequest;
    if (argc != 5 || !orvane::net::CurlNetQueue::initialize()) {
        std::fprintf(stderr, "usage: chain_downloads_bench BASE COUNT SHA1 OUTDIR (needs libcurl)\n");
        return 2;
    }
    const std::string base = argv[1];
    const int count = std::atoi(argv[2]);
    const std::string sha = argv[3];
    const std::string outDir = argv[4];

    auto queue = std::make_shared<orvane::net::CurlNetQueue>("ChainBench/1.0");
    queue->start();

    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        auto handler = std::make_shared<ChainedNetHandler>();
        handler->WithShaChecking(sha)
            .WithRetry(3, {})
            .WithFileSaving(orvane::filesystem::path(outDir + "/f" + std::to_string(i)))
            .WithProgress(i, {});
        auto request = std::make_shared<NetRequest>(NetRequest::GET, base + "/f" + std::to_string(i), "");
        request->setHandler(handler);
        done.push_back(request->completion.get_future());
        requests.push_back(request);
        queue->enqueue(request);
    }
    for (auto& f : done)
        f.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int failed = 0;
    for (const auto& r : requests)
        failed += r->response.status != NetRequest::Success;
    queue->shutdown();
    std::printf("files=%d failed=%d seconds=%.3f\n", count, failed, seconds);
    return failed == 0 ? 0 : 1;
}
