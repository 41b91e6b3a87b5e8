// Hashes one file with util::sha1OfFile and prints "<digest> <seconds>".
// Usage: tundrel_sha1_bench <file> [portable]
#include "filesystem/path.h"
#include "utils/sha1/SHA1.h"
#include "utils/sha1/SHA1Backend.h"

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    util::sha1::forcePortableForTesting(argc > 2 && std::strcmp(argv[2], "portable") == 0);
    const auto start = std::chrono::steady_clock::now();
    std::error_code ec;
    auto digest = util::sha1OfFile(orvane::filesystem::path(argv[1]), ec);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!digest) {
        std::fprintf(stderr, "%s\n", ec.message().c_str());
        return 1;
    }
    std::printf("%s %.3f\n", digest->c_str(), elapsed.count());
}
