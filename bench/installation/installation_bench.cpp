// Installation inspection and planning, timed. Prints one line per measurement:
//   inspect <folder> <log file>   "first <s> <files> <hashed>" then "second <s> <files> <hashed>"
//                                 (the second inspection runs through the same cacher)
//   walkplan <folder> <log file>  "walkplan <s> <files> <operations>": a memory-only inspection
//                                 and the plan against a release listing the same files
//   plan <files> <folders>        "fresh <s> <ops> <rss KiB>" and "current <s> <ops> <rss KiB>"
#include "updating/installation/InstallationInspection.h"
#include "updating/installation/RegularFileHash.h"
#include "updating/installation/Sha1Cacher.h"
#include "updating/installation/UpdatePlanner.h"
#include "utils/logging/LogSystem.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using orvane::filesystem::path;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the status file word by word until the word "VmRSS:" turns up, then takes the number after
// it, which Linux gives in kB. If the file can't be opened or has no such entry, the loop runs out
// and the result is 0.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
    }
    return 0;
}

// Wraps the hash function in a lambda that counts its calls, so the last printed figure is the
// number of files the cacher really had hashed. The cacher lives across both rounds while the
// counter is reset, so the second line shows what was still hashed with the first round's results
// at hand.
int inspect(const path& folder) {
    std::atomic<int> hashed{0};
    Sha1Cacher cacher(std::nullopt, [&hashed](const path& file, std::error_code& ec) {
        ++hashed;
        return updating::sha1OfRegularFile(file, ec);
    });
    for (const char* round : {"first", "second"}) {
        hashed = 0;
        std::error_code ec;
        const auto start = Clock::now();
        const auto contents = updating::fromInspectedFolderInternal(folder, cacher, ec);
        const double seconds = since(start);
        if (!contents.valid) return 1;
        std::printf("%s %.3f %zu %d\n", round, seconds, contents.files.size(), hashed.load());
    }
    return 0;
}

// The target starts as a copy of the inspected contents, so both sides list the same files and
// digests. Only the download sources are added, keyed by digest. The time covers the inspection,
// this preparation and the planning. Validity is checked after the clock is read.
int walkPlan(const path& folder) {
    std::error_code ec;
    const auto start = Clock::now();
    const auto current = updating::fromInspectedFolder(folder, ec);
    updating::ReleaseContents target = current;
    for (auto& [name, entry] : target.files) {
        updating::DownloadSource source;
        source.sha1 = entry.sha1;
        source.url = "https://u.invalid/" + entry.sha1;
        target.sources[entry.sha1].insert(source);
    }
    const auto solution = updating::computeUpdateSolution("/staging", current, target, updating::PackageSet::Complete);
    const double seconds = since(start);
    if (!current.valid || !solution.valid) return 1;
    std::printf("walkplan %.3f %zu %zu\n", seconds, current.files.size(), solution.operations.size());
    return 0;
}

// Pads n with zeros to 40 hex digits, the length of a SHA-1 digest; the 41st char holds the
// terminator. 255 gives 38 zeros and "ff". Different numbers give different digests, so no two
// generated files share a source.
std::string hexOf(std::size_t n) {
    char text[41];
    std::snprintf(text, sizeof text, "%040zx", n);
    return text;
}

// Builds a release in memory, with files dealt out to the folders in turn. With 500 folders, file
// 1234 gets d = 234 and the path d34/s234/f1234. Nothing is read from or written to the folders
// named here.
int plan(std::size_t files, std::size_t folders) {
    updating::ReleaseContents target;
    target.valid = true;
    target.directories.insert(path());
    for (std::size_t d = 0; d < folders; ++d)
        target.directories.insert(path("d" + std::to_string(d % 100) + "/s" + std::to_string(d)));
    // Adds the parents of the s folders. d % 100 yields at most 100 names, and with fewer folders
    // only that many: 30 folders use d0 to d29.
    for (std::size_t d = 0; d < 100 && d < folders; ++d)
        target.directories.insert(path("d" + std::to_string(d)));
    for (std::size_t f = 0; f < files; ++f) {
        const std::size_t d = f % folders;
        const std::string sha1 = hexOf(f);
        target.files[path("d" + std::to_string(d % 100) + "/s" + std::to_string(d) + "/f" + std::to_string(f))] =
            updating::FileEntry{sha1, f % 10 == 0, 1000};
        updating::DownloadSource source;
        source.sha1 = sha1;
        source.url = "https://u.invalid/" + sha1;
        source.size = 1000;
        target.sources[sha1].insert(source);
    }
    updating::ReleaseContents empty;
    empty.valid = true;
    empty.directories.insert(path());
    // "fresh" plans from a folder holding only its root, "current" from the target itself, where
    // both sides are the same object.
    for (const auto& [name, current] :
         {std::pair<const char*, const updating::ReleaseContents*>{"fresh", &empty}, {"current", &target}}) {
        const long before = residentKiB();
        const auto start = Clock::now();
        const auto solution =
            updating::computeUpdateSolution("/staging", *current, target, updating::PackageSet::Complete);
        const double seconds = since(start);
        // The solution is still alive here, so the growth in resident memory includes it. The
        // second case may reuse memory freed by the first.
        std::printf("%s %.3f %zu %ld\n", name, seconds, solution.operations.size(), residentKiB() - before);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "inspect" || mode == "walkplan") && argc == 4) {
        // Records go to a file, as in an update run.
        if (!logging::open(path(argv[3]), false)) return 2;
        return mode == "inspect" ? inspect(path(argv[2])) : walkPlan(path(argv[2]));
    }
    if (mode == "plan" && argc == 4) return plan(std::stoul(argv[2]), std::stoul(argv[3]));
    std::fprintf(stderr, "usage: %s inspect|walkplan <folder> <log file> | plan <files> <folders>\n", argv[0]);
    return 2;
}
