// One whole update run of a single release package into an empty component folder, as the
// launcher performs it: package fetch, inspection, downloads into the staging folder (SHA-1
// checked), verified copies into place. Prints the run's result, its seconds and the process's
// peak resident memory.
// Usage: update_run_bench MANIFEST_URL MANIFEST_SHA1 TARGET STAGING
#include "application/tasks/Updating.h"
#include "net/CurlNetQueue.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 5 || !orvane::net::CurlNetQueue::initialize()) {
        std::fprintf(stderr, "usage: update_run_bench MANIFEST_URL MANIFEST_SHA1 TARGET STAGING (needs libcurl)\n");
        return 2;
    }
    UpdateEntry entry;
    entry.version = "1.0.0";
    entry.manifestUrl = argv[1];
    entry.manifestSha1 = argv[2];
    entry.component = UpdateEntry::Component::Core;
    entry.componentName = "core";
    entry.versionFile = orvane::filesystem::path(std::string(argv[3]) + "/.version");
    entry.valid = true;

    auto queue = std::make_shared<orvane::net::CurlNetQueue>("UpdateRunBench/1.0");
    queue->start();
    const auto start = std::chrono::steady_clock::now();
    const UpdateResult result =
        applyUpdate(queue, {entry}, orvane::filesystem::path(argv[3]), orvane::filesystem::path(argv[4]), {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    queue->shutdown();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("result=%d seconds=%.3f peak_kib=%ld\n", static_cast<int>(result), seconds, usage.ru_maxrss);
    return isUpdateSuccess(result) ? 0 : 1;
}
