// SHA-1 bench tool.
//   tundrel_sha1_bench [--routine R] <file>
//       Hashes the file with util::sha1OfFile and prints "SHA1(<file>)= <digest>", as
//       `openssl sha1` does, so the two compare as whole processes.
//   tundrel_sha1_bench [--routine R] --file-vs-memory <rounds> <file>
//       In one process, interleaved rounds of util::sha1OfFile on the file and of the same code
//       over the file's bytes held in memory; prints medians, spreads, then
//       "FIGURE sha1-file-vs-memory <file rate / memory rate> >=0.95".
// R: auto (default: what SHA1 picks), hardware, software (best routine without SHA
// instructions), avx2, ssse3, portable.
#include "filesystem/path.h"
#include "utils/sha1/SHA1.h"
#include "utils/sha1/SHA1Backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using util::sha1::CompressFn;

bool chooseRoutine(const std::string& name) {
    namespace s = util::sha1;
    struct Choice {
        const char* name;
        CompressFn routine;
        bool available;
    };
    const Choice choices[] = {
        {"auto", nullptr, true},
        {"hardware", s::compressHardware, s::hardwareAvailable()},
        {"software", s::softwareCompress(), true},
        {"avx2", s::compressAvx2, s::avx2Available()},
        {"ssse3", s::compressSsse3, s::ssse3Available()},
        {"portable", s::compressPortable, true},
    };
    for (const auto& c : choices) {
        if (name != c.name) continue;
        if (!c.available) {
            std::fprintf(stderr, "routine %s: not available on this CPU\n", c.name);
            return false;
        }
        s::forceRoutineForTesting(c.routine);
        return true;
    }
    std::fprintf(stderr, "unknown routine %s\n", name.c_str());
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename F>
double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printSeries(const char* label, const std::vector<double>& s, double mib) {
    std::printf("  %-22s median %.3fs (%.0f MiB/s), spread %.3f-%.3fs over %zu rounds\n", label, median(s),
                mib / median(s), *std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()),
                s.size());
}

int fileVsMemory(int rounds, const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double mib = double(bytes.size()) / (1 << 20);
    const std::string expected = util::sha1OfString(bytes);
    std::vector<double> fromFile, fromMemory;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first so neither always inherits the other's cache state.
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == (round % 2 == 0)) {
                std::error_code ec;
                std::optional<std::string> digest;
                fromFile.push_back(seconds([&] { digest = util::sha1OfFile(orvane::filesystem::path(file), ec); }));
                if (digest != expected) {
                    std::fprintf(stderr, "file digest differs: %s\n", ec.message().c_str());
                    return 1;
                }
            } else {
                std::string digest;
                fromMemory.push_back(seconds([&] { digest = util::sha1OfString(bytes); }));
                if (digest != expected) return 1;
            }
        }
    }
    std::printf("SHA-1 of a cached %.0f MiB file beside the same bytes in memory, in one process:\n", mib);
    printSeries("sha1OfFile", fromFile, mib);
    printSeries("in memory", fromMemory, mib);
    const double ratio = median(fromMemory) / median(fromFile);
    std::printf("  file rate / memory rate: %.3f (goal >= 0.95)\n", ratio);
    std::printf("FIGURE sha1-file-vs-memory %.3f >=0.95\n", ratio);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--routine") {
        if (!chooseRoutine(args[1])) return 2;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 3 && args[0] == "--file-vs-memory")
        return fileVsMemory(std::max(1, std::atoi(args[1].c_str())), args[2].c_str());
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tundrel_sha1_bench [--routine R] [--file-vs-memory <rounds>] <file>\n");
        return 2;
    }
    std::error_code ec;
    const auto digest = util::sha1OfFile(orvane::filesystem::path(args[0]), ec);
    if (!digest) {
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("SHA1(%s)= %s\n", args[0].c_str(), digest->c_str());
    return 0;
}
